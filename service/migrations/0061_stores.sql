-- Trading platforms, the tenants' stores on them, and the trail of what happened to each store's login.
-- Times are UTC milliseconds.

-- The id is the code itself, so a client that keys platforms by id or by code reads the same value.
-- endpoint: where the service reaches the platform's interface (empty: unreachable); web_url: the platform's web
-- address as users know it (shown in the session-import help).
CREATE TABLE platforms (
    id TEXT PRIMARY KEY,
    code TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    icon_url TEXT NOT NULL DEFAULT '',
    login_url TEXT NOT NULL DEFAULT '',
    web_url TEXT NOT NULL DEFAULT '',
    endpoint TEXT NOT NULL DEFAULT '',
    enabled INTEGER NOT NULL DEFAULT 1,
    sort_order INTEGER NOT NULL DEFAULT 0,
    version BIGINT NOT NULL DEFAULT 1,
    created_at BIGINT NOT NULL,
    updated_at BIGINT NOT NULL
);
INSERT INTO platforms (id, code, name, sort_order, created_at, updated_at) VALUES ('pangxie', 'pangxie', '螃蟹', 1, 0, 0);
INSERT INTO platforms (id, code, name, sort_order, created_at, updated_at) VALUES ('panzhi', 'panzhi', '盼之', 2, 0, 0);

-- A tenant's store (channel account). Credentials and the platform session are sealed with the data folder's
-- secret key (*_enc, never readable in the database); login_account_masked is what lists show. A deleted store
-- keeps its row (deleted_at) for what refers to it by id, without its credentials and session.
-- distribution: JSON object of the stored distribution settings (NULL: none stored).
-- connection_status: unverified | connecting | verified | expired.
CREATE TABLE stores (
    id TEXT PRIMARY KEY,
    tenant_id TEXT NOT NULL,
    channel_code TEXT NOT NULL,
    seller_identity TEXT NOT NULL,
    store_name TEXT NOT NULL DEFAULT '',
    notes TEXT NOT NULL DEFAULT '',
    enabled INTEGER NOT NULL DEFAULT 1,
    external_user_id TEXT NOT NULL DEFAULT '',
    connection_status TEXT NOT NULL DEFAULT 'unverified',
    login_account_enc TEXT,
    login_account_masked TEXT NOT NULL DEFAULT '',
    password_enc TEXT,
    session_enc TEXT,
    session_saved_at BIGINT,
    session_checked_at BIGINT,
    seller_phone TEXT NOT NULL DEFAULT '',
    contact_qq TEXT NOT NULL DEFAULT '',
    contact_wechat TEXT NOT NULL DEFAULT '',
    sub_account_id TEXT NOT NULL DEFAULT '',
    distribution TEXT,
    version BIGINT NOT NULL DEFAULT 1,
    created_at BIGINT NOT NULL,
    updated_at BIGINT NOT NULL,
    created_by TEXT NOT NULL DEFAULT '',
    updated_by TEXT NOT NULL DEFAULT '',
    deleted_at BIGINT
);
CREATE INDEX stores_tenant ON stores (tenant_id, created_at);
CREATE INDEX stores_inspection ON stores (connection_status, session_checked_at);

-- What happened to store logins, for the system logs: event is one of 巡检有效, 巡检失效, 巡检未知, 登录保存,
-- 登录更新, Cookie 刷新, 清除登录, 登录失效, 新建店铺, 删除店铺, 启用, 停用; result: success | failure | unknown.
-- Kept for 7 days.
CREATE TABLE store_session_events (
    id TEXT PRIMARY KEY,
    tenant_id TEXT NOT NULL,
    store_id TEXT NOT NULL,
    store_name TEXT NOT NULL DEFAULT '',
    platform TEXT NOT NULL DEFAULT '',
    event TEXT NOT NULL,
    result TEXT NOT NULL,
    message TEXT NOT NULL DEFAULT '',
    agent_name TEXT NOT NULL DEFAULT '',
    created_at BIGINT NOT NULL
);
CREATE INDEX store_session_events_at ON store_session_events (created_at);
CREATE INDEX store_session_events_store ON store_session_events (tenant_id, store_id, created_at);
