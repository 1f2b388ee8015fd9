-- Each workspace's report subscriptions, one row per report type (daily, weekly, monthly, quarterly, half-yearly,
-- yearly): whether it is sent, at what time of day (Beijing time, HH:mm) and to which roles and logins. A tenant
-- gets its six rows when it is created, all off and without recipients; tenant_id '' is the platform's set.
CREATE TABLE report_subscriptions (
    tenant_id TEXT NOT NULL,
    report_type TEXT NOT NULL,
    enabled INTEGER NOT NULL DEFAULT 0,
    send_time TEXT NOT NULL,
    -- JSON lists of ids
    role_ids TEXT NOT NULL DEFAULT '[]',
    user_ids TEXT NOT NULL DEFAULT '[]',
    last_sent_at BIGINT,
    created_at BIGINT NOT NULL,
    updated_at BIGINT NOT NULL,
    PRIMARY KEY (tenant_id, report_type)
);
