-- The operation log: one entry per successful change, written in the change's own transaction.
CREATE TABLE operation_logs (
    id TEXT PRIMARY KEY,
    at BIGINT NOT NULL,
    login_id TEXT NOT NULL DEFAULT '',
    login_name TEXT NOT NULL DEFAULT '',
    workspace TEXT NOT NULL,
    tenant_id TEXT NOT NULL DEFAULT '',
    method TEXT NOT NULL,
    route TEXT NOT NULL,
    target_id TEXT NOT NULL DEFAULT '',
    summary TEXT NOT NULL,
    request_id TEXT NOT NULL,
    outcome TEXT NOT NULL
);
CREATE INDEX operation_logs_at ON operation_logs (at);
CREATE INDEX operation_logs_tenant_at ON operation_logs (tenant_id, at);
