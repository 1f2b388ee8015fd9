-- The game catalogue the platform keeps for every tenant: games with their account types, the two-level server
-- tree, the attribute schemas, the stored icon and cover images, and the index of what accounts refer to.
-- Platform records carry no tenant_id. Times are UTC milliseconds; deleted_at marks soft-deleted rows, and codes
-- are unique among the rows that are not deleted.

CREATE TABLE games (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    code TEXT NOT NULL,
    enabled INTEGER NOT NULL DEFAULT 1,
    vendor TEXT NOT NULL DEFAULT '',
    icon_image_id TEXT NOT NULL DEFAULT '',
    cover_image_id TEXT NOT NULL DEFAULT '',
    -- {key: {required?, visible?}} for the fixed account fields
    field_settings TEXT NOT NULL DEFAULT '{}',
    version BIGINT NOT NULL DEFAULT 1,
    created_at BIGINT NOT NULL,
    updated_at BIGINT NOT NULL,
    created_by TEXT NOT NULL DEFAULT '',
    updated_by TEXT NOT NULL DEFAULT '',
    deleted_at BIGINT
);
CREATE UNIQUE INDEX games_code ON games (code) WHERE deleted_at IS NULL;

-- Accounts store the type's code, so the code is the type's identity within its game. platforms: {code: bool}.
CREATE TABLE game_account_types (
    game_id TEXT NOT NULL,
    code TEXT NOT NULL,
    name TEXT NOT NULL,
    enabled INTEGER NOT NULL DEFAULT 1,
    sort_order BIGINT NOT NULL DEFAULT 0,
    platforms TEXT NOT NULL DEFAULT '{}',
    PRIMARY KEY (game_id, code)
);

-- parent_id '' = a region; otherwise the region the server belongs to.
CREATE TABLE game_servers (
    id TEXT PRIMARY KEY,
    game_id TEXT NOT NULL,
    parent_id TEXT NOT NULL DEFAULT '',
    name TEXT NOT NULL,
    code TEXT NOT NULL,
    enabled INTEGER NOT NULL DEFAULT 1,
    selectable INTEGER NOT NULL DEFAULT 1,
    sort_order BIGINT NOT NULL DEFAULT 0,
    platforms TEXT NOT NULL DEFAULT '{}',
    version BIGINT NOT NULL DEFAULT 1,
    created_at BIGINT NOT NULL,
    updated_at BIGINT NOT NULL,
    created_by TEXT NOT NULL DEFAULT '',
    updated_by TEXT NOT NULL DEFAULT '',
    deleted_at BIGINT
);
CREATE UNIQUE INDEX game_servers_code ON game_servers (game_id, code) WHERE deleted_at IS NULL;
CREATE INDEX game_servers_tree ON game_servers (game_id, parent_id);

CREATE TABLE attribute_groups (
    id TEXT PRIMARY KEY,
    game_id TEXT NOT NULL,
    name TEXT NOT NULL,
    sort_order BIGINT NOT NULL DEFAULT 0,
    enabled INTEGER NOT NULL DEFAULT 1,
    version BIGINT NOT NULL DEFAULT 1,
    created_at BIGINT NOT NULL,
    updated_at BIGINT NOT NULL,
    created_by TEXT NOT NULL DEFAULT '',
    updated_by TEXT NOT NULL DEFAULT '',
    deleted_at BIGINT
);
CREATE INDEX attribute_groups_game ON attribute_groups (game_id);

-- code_key: the code in ASCII lower case, so codes differing only in case collide on both databases.
-- rules: {minLength?, maxLength?, min?, max?, integer?}.
CREATE TABLE attribute_definitions (
    id TEXT PRIMARY KEY,
    game_id TEXT NOT NULL,
    group_id TEXT NOT NULL DEFAULT '',
    code TEXT NOT NULL,
    code_key TEXT NOT NULL,
    label TEXT NOT NULL,
    control_type TEXT NOT NULL,
    value_type TEXT NOT NULL,
    unit TEXT NOT NULL DEFAULT '',
    help_text TEXT NOT NULL DEFAULT '',
    rules TEXT NOT NULL DEFAULT '{}',
    sort_order BIGINT NOT NULL DEFAULT 0,
    enabled INTEGER NOT NULL DEFAULT 1,
    required_on_intake INTEGER NOT NULL DEFAULT 0,
    required_on_listing INTEGER NOT NULL DEFAULT 0,
    is_public INTEGER NOT NULL DEFAULT 0,
    filterable INTEGER NOT NULL DEFAULT 0,
    version BIGINT NOT NULL DEFAULT 1,
    created_at BIGINT NOT NULL,
    updated_at BIGINT NOT NULL,
    created_by TEXT NOT NULL DEFAULT '',
    updated_by TEXT NOT NULL DEFAULT '',
    deleted_at BIGINT
);
CREATE UNIQUE INDEX attribute_definitions_code ON attribute_definitions (game_id, code_key) WHERE deleted_at IS NULL;

CREATE TABLE attribute_options (
    id TEXT PRIMARY KEY,
    game_id TEXT NOT NULL,
    attribute_id TEXT NOT NULL,
    code TEXT NOT NULL,
    code_key TEXT NOT NULL,
    label TEXT NOT NULL,
    category TEXT NOT NULL DEFAULT '',
    enabled INTEGER NOT NULL DEFAULT 1,
    sort_order BIGINT NOT NULL DEFAULT 0,
    version BIGINT NOT NULL DEFAULT 1,
    created_at BIGINT NOT NULL,
    updated_at BIGINT NOT NULL,
    created_by TEXT NOT NULL DEFAULT '',
    updated_by TEXT NOT NULL DEFAULT '',
    deleted_at BIGINT
);
CREATE UNIQUE INDEX attribute_options_code ON attribute_options (attribute_id, code_key) WHERE deleted_at IS NULL;
CREATE INDEX attribute_options_game ON attribute_options (game_id);

-- Icon and cover bytes, base64 (the same text binding on both databases).
CREATE TABLE catalog_images (
    id TEXT PRIMARY KEY,
    media_type TEXT NOT NULL,
    byte_size BIGINT NOT NULL,
    width INTEGER NOT NULL,
    height INTEGER NOT NULL,
    data TEXT NOT NULL,
    created_at BIGINT NOT NULL
);

-- What each account refers to, as the accounts' subsystem reports it. kind: game | account-type (ref
-- "{gameId}/{code}") | server | attribute. Looked up by record across all tenants, hence the second index.
CREATE TABLE catalog_account_refs (
    tenant_id TEXT NOT NULL,
    account_id TEXT NOT NULL,
    kind TEXT NOT NULL,
    ref TEXT NOT NULL,
    PRIMARY KEY (tenant_id, account_id, kind, ref)
);
CREATE INDEX catalog_account_refs_ref ON catalog_account_refs (kind, ref);
