-- Per-login state of the workspace frame: recent pages, saved account-list views, the notice inbox, and the
-- login machines with their waiting commands. tenant_id is the workspace ('' = platform). Times are
-- milliseconds since the epoch (UTC).

-- paths: JSON list of page paths, most recent first.
CREATE TABLE recent_navigation (
    login_id TEXT NOT NULL,
    tenant_id TEXT NOT NULL,
    paths TEXT NOT NULL DEFAULT '[]',
    updated_at BIGINT NOT NULL,
    PRIMARY KEY (login_id, tenant_id)
);

-- views: JSON list of {id, name, tab, filters, columns?}, in the user's order.
CREATE TABLE account_views (
    login_id TEXT NOT NULL,
    tenant_id TEXT NOT NULL,
    views TEXT NOT NULL DEFAULT '[]',
    updated_at BIGINT NOT NULL,
    PRIMARY KEY (login_id, tenant_id)
);

-- kind: report | import-template. content: rich-text document as JSON text, NULL when the notice has only body.
CREATE TABLE notices (
    id TEXT PRIMARY KEY,
    login_id TEXT NOT NULL,
    tenant_id TEXT NOT NULL,
    kind TEXT NOT NULL,
    report_type TEXT NOT NULL DEFAULT '',
    report_name TEXT NOT NULL DEFAULT '',
    title TEXT NOT NULL,
    period_label TEXT NOT NULL DEFAULT '',
    content TEXT,
    body TEXT NOT NULL DEFAULT '',
    created_at BIGINT NOT NULL,
    read_at BIGINT
);
CREATE INDEX notices_inbox ON notices (login_id, tenant_id, created_at);

-- One login machine per workspace; last_seen_at decides whether it is online.
CREATE TABLE agents (
    tenant_id TEXT PRIMARY KEY,
    device_name TEXT NOT NULL,
    user_name TEXT NOT NULL DEFAULT '',
    version TEXT NOT NULL DEFAULT '',
    checked_in_at BIGINT NOT NULL,
    last_seen_at BIGINT NOT NULL,
    updated_at BIGINT NOT NULL
);

-- Commands for a workspace's login machine (e.g. show-window), delivered when it next reports in.
CREATE TABLE agent_commands (
    id TEXT PRIMARY KEY,
    tenant_id TEXT NOT NULL,
    command TEXT NOT NULL,
    requested_by TEXT NOT NULL,
    created_at BIGINT NOT NULL,
    delivered_at BIGINT
);
CREATE INDEX agent_commands_waiting ON agent_commands (tenant_id, delivered_at);
