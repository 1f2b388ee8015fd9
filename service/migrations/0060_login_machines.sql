-- Login machines as they register themselves, the queue of work they lease, and the claims of periodic jobs.
-- tenant_id '' is the platform's own workspace. Times are UTC milliseconds.

-- Several machines per workspace (they were one per workspace before); the device name names a machine within
-- its workspace. A machine proves who it is with the token it got when it registered; only the token's SHA-256
-- (hex) is kept.
CREATE TABLE agents_registered (
    id TEXT PRIMARY KEY,
    tenant_id TEXT NOT NULL,
    device_name TEXT NOT NULL,
    user_name TEXT NOT NULL DEFAULT '',
    version TEXT NOT NULL DEFAULT '',
    login_id TEXT NOT NULL DEFAULT '',
    token_hash TEXT,
    checked_in_at BIGINT NOT NULL,
    last_seen_at BIGINT NOT NULL,
    created_at BIGINT NOT NULL,
    updated_at BIGINT NOT NULL
);
INSERT INTO agents_registered (id, tenant_id, device_name, user_name, version, checked_in_at, last_seen_at,
                               created_at, updated_at)
SELECT 'm-' || tenant_id, tenant_id, device_name, user_name, version, checked_in_at, last_seen_at, updated_at, updated_at
FROM agents;
DROP TABLE agent_commands;
DROP TABLE agents;
ALTER TABLE agents_registered RENAME TO agents;
CREATE UNIQUE INDEX agents_device ON agents (tenant_id, device_name);
CREATE UNIQUE INDEX agents_token ON agents (token_hash);
CREATE INDEX agents_seen ON agents (tenant_id, last_seen_at);

-- Work for login machines. agent_id set: only that machine takes it (show its window); NULL: any machine of the
-- workspace. status: queued → leased → done | failed, or cancelled / expired. A lease that runs out without a
-- result puts the item back in the queue (attempts counts the leases). subject_id: the record the work is about
-- (a store), to find and cancel its work.
CREATE TABLE agent_work (
    id TEXT PRIMARY KEY,
    tenant_id TEXT NOT NULL,
    agent_id TEXT,
    kind TEXT NOT NULL,
    subject_id TEXT NOT NULL DEFAULT '',
    payload TEXT NOT NULL DEFAULT '{}',
    status TEXT NOT NULL,
    attempts INTEGER NOT NULL DEFAULT 0,
    max_attempts INTEGER NOT NULL DEFAULT 3,
    available_at BIGINT NOT NULL,
    expires_at BIGINT,
    leased_by TEXT,
    lease_until BIGINT,
    delivered_at BIGINT,
    progress TEXT,
    result TEXT,
    error TEXT NOT NULL DEFAULT '',
    created_by TEXT NOT NULL DEFAULT '',
    created_at BIGINT NOT NULL,
    finished_at BIGINT
);
CREATE INDEX agent_work_open ON agent_work (tenant_id, status, available_at);
CREATE INDEX agent_work_subject ON agent_work (tenant_id, subject_id);
CREATE INDEX agent_work_finished ON agent_work (finished_at);

-- One row per periodic job: when its last run started and until when that run holds the job.
CREATE TABLE scheduled_jobs (
    name TEXT PRIMARY KEY,
    last_started_at BIGINT,
    lease_until BIGINT,
    last_finished_at BIGINT,
    last_error TEXT NOT NULL DEFAULT '',
    last_runner TEXT NOT NULL DEFAULT '',
    runs BIGINT NOT NULL DEFAULT 0
);
