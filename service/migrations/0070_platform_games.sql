-- The trading platforms' own game catalogues as the platform's login machine last read them, and how each 螃蟹
-- game stands towards the shared catalogue: status disabled (未启用) → enabled (待适配, linked to a catalogue
-- game) → adapted (已适配). The 盼之 catalogue is kept alongside (channel_code 'panzhi') to offer matches by
-- name. Platform records: no tenant_id. icon_image_id points into catalog_images when the machine sent the icon.
CREATE TABLE platform_games (
    id TEXT PRIMARY KEY,
    channel_code TEXT NOT NULL,
    platform_game_id TEXT NOT NULL,
    name TEXT NOT NULL,
    icon_url TEXT NOT NULL DEFAULT '',
    icon_image_id TEXT NOT NULL DEFAULT '',
    opened INTEGER NOT NULL DEFAULT 0,
    -- NULL: the platform did not say
    batch_import INTEGER,
    template_url TEXT NOT NULL DEFAULT '',
    template_updated_at TEXT NOT NULL DEFAULT '',
    panzhi_game_id TEXT NOT NULL DEFAULT '',
    status TEXT NOT NULL DEFAULT 'disabled',
    game_id TEXT NOT NULL DEFAULT '',
    error TEXT NOT NULL DEFAULT '',
    -- the last sync that listed the game
    seen_at BIGINT NOT NULL,
    created_at BIGINT NOT NULL,
    updated_at BIGINT NOT NULL
);
CREATE UNIQUE INDEX platform_games_key ON platform_games (channel_code, platform_game_id);
CREATE INDEX platform_games_status ON platform_games (channel_code, status);

-- The outcome of the last catalogue sync per trading platform.
CREATE TABLE platform_game_syncs (
    channel_code TEXT PRIMARY KEY,
    checked_at BIGINT NOT NULL,
    game_count BIGINT NOT NULL DEFAULT 0,
    opened_count BIGINT NOT NULL DEFAULT 0,
    error TEXT NOT NULL DEFAULT '',
    warning TEXT NOT NULL DEFAULT ''
);
