-- Core records: logins, tenants, memberships, roles, sessions, settings, keys and request bookkeeping.
-- Times are milliseconds since the epoch (UTC); flags are 0/1 integers; ids are text made by the service.

CREATE TABLE tenants (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    code TEXT NOT NULL UNIQUE,
    enabled INTEGER NOT NULL DEFAULT 1,
    -- JSON list of tenant permission keys; NULL means the whole catalogue.
    permissions TEXT,
    customer_service INTEGER NOT NULL DEFAULT 0,
    binding_code TEXT NOT NULL DEFAULT '',
    created_at BIGINT NOT NULL,
    updated_at BIGINT NOT NULL,
    deleted_at BIGINT,
    deleted_by TEXT
);

CREATE TABLE companies (
    tenant_id TEXT PRIMARY KEY REFERENCES tenants (id),
    name TEXT NOT NULL DEFAULT '',
    short_name TEXT NOT NULL DEFAULT '',
    logo TEXT NOT NULL DEFAULT '',
    contact TEXT NOT NULL DEFAULT '',
    phone TEXT NOT NULL DEFAULT '',
    address TEXT NOT NULL DEFAULT '',
    intro TEXT NOT NULL DEFAULT '',
    updated_at BIGINT NOT NULL
);

-- kind: super_admin, platform_user (platform logins), tenant_admin, employee (tenant logins, one tenant each).
-- User names are unique and compared exactly (case-sensitive) on both databases.
CREATE TABLE logins (
    id TEXT PRIMARY KEY,
    username TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL,
    display_name TEXT NOT NULL DEFAULT '',
    avatar TEXT NOT NULL DEFAULT '',
    kind TEXT NOT NULL,
    tenant_id TEXT REFERENCES tenants (id),
    enabled INTEGER NOT NULL DEFAULT 1,
    must_change_credentials INTEGER NOT NULL DEFAULT 0,
    created_at BIGINT NOT NULL,
    updated_at BIGINT NOT NULL
);
CREATE INDEX logins_tenant ON logins (tenant_id);

-- A login's place in a workspace: tenant_id '' is the platform. role_ids is a JSON list.
CREATE TABLE memberships (
    login_id TEXT NOT NULL REFERENCES logins (id),
    tenant_id TEXT NOT NULL,
    is_admin INTEGER NOT NULL DEFAULT 0,
    role_ids TEXT NOT NULL DEFAULT '[]',
    created_at BIGINT NOT NULL,
    PRIMARY KEY (login_id, tenant_id)
);
CREATE INDEX memberships_tenant ON memberships (tenant_id);

CREATE TABLE tenant_roles (
    tenant_id TEXT NOT NULL REFERENCES tenants (id),
    id TEXT NOT NULL,
    name TEXT NOT NULL,
    description TEXT NOT NULL DEFAULT '',
    enabled INTEGER NOT NULL DEFAULT 1,
    permissions TEXT NOT NULL DEFAULT '[]',
    sort_order INTEGER NOT NULL DEFAULT 0,
    created_at BIGINT NOT NULL,
    PRIMARY KEY (tenant_id, id)
);

CREATE TABLE platform_roles (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    enabled INTEGER NOT NULL DEFAULT 1,
    permissions TEXT NOT NULL DEFAULT '[]',
    sort_order INTEGER NOT NULL DEFAULT 0,
    created_at BIGINT NOT NULL
);

-- tenant_id is the session's current workspace ('' = platform). Only the SHA-256 of the cookie token is kept.
CREATE TABLE sessions (
    id TEXT PRIMARY KEY,
    token_hash TEXT NOT NULL UNIQUE,
    login_id TEXT NOT NULL REFERENCES logins (id),
    tenant_id TEXT NOT NULL DEFAULT '',
    client TEXT NOT NULL DEFAULT 'web',
    remember_account INTEGER NOT NULL DEFAULT 0,
    user_agent TEXT NOT NULL DEFAULT '',
    ip TEXT NOT NULL DEFAULT '',
    created_at BIGINT NOT NULL,
    last_active_at BIGINT NOT NULL,
    expires_at BIGINT NOT NULL,
    revoked_at BIGINT,
    revoke_reason TEXT
);
CREATE INDEX sessions_login ON sessions (login_id);

-- Platform-wide settings as JSON values: platform_profile, recent_navigation_limit, tenant_admin_defaults, ...
CREATE TABLE settings (
    name TEXT PRIMARY KEY,
    value TEXT NOT NULL,
    updated_at BIGINT NOT NULL
);

CREATE TABLE counters (
    name TEXT PRIMARY KEY,
    value BIGINT NOT NULL
);

-- The private key is sealed with the data folder's secret key before it is stored.
CREATE TABLE jwe_keys (
    kid TEXT PRIMARY KEY,
    private_key TEXT NOT NULL,
    created_at BIGINT NOT NULL,
    retired_at BIGINT
);

CREATE TABLE jwe_seen (
    jti TEXT PRIMARY KEY,
    seen_at BIGINT NOT NULL
);
CREATE INDEX jwe_seen_at ON jwe_seen (seen_at);

-- scope = login id of the caller; only successful answers are kept, state 'pending' marks a
-- request still running.
CREATE TABLE idempotency_records (
    scope TEXT NOT NULL,
    idem_key TEXT NOT NULL,
    method TEXT NOT NULL,
    path TEXT NOT NULL,
    fingerprint TEXT NOT NULL,
    state TEXT NOT NULL,
    status INTEGER NOT NULL DEFAULT 0,
    response TEXT NOT NULL DEFAULT '',
    created_at BIGINT NOT NULL,
    expires_at BIGINT NOT NULL,
    PRIMARY KEY (scope, idem_key)
);

CREATE TABLE rate_limits (
    bucket TEXT PRIMARY KEY,
    failures INTEGER NOT NULL,
    window_started_at BIGINT NOT NULL,
    blocked_until BIGINT NOT NULL DEFAULT 0
);

CREATE TABLE request_log (
    id TEXT PRIMARY KEY,
    method TEXT NOT NULL,
    path TEXT NOT NULL,
    status INTEGER NOT NULL,
    duration_ms INTEGER NOT NULL,
    login_id TEXT NOT NULL DEFAULT '',
    tenant_id TEXT NOT NULL DEFAULT '',
    ip TEXT NOT NULL DEFAULT '',
    at BIGINT NOT NULL
);
CREATE INDEX request_log_at ON request_log (at);
