-- The account inventory: a tenant's game accounts with their tags, screenshots, field provenance, change log,
-- credential reads and the per-tenant number sequence. Times are UTC milliseconds, money integer cents (NULL =
-- unknown, which differs from a confirmed 0), dates YYYY-MM-DD on the business day, JSON as text.

-- status: flow status 待上架 / 已上架 / 出售中 / 已售出 / 售后中. account_status: 正常 / 问题号 / 作废号.
-- effective_status is what the status filter and the status counts use: the account status when it is not 正常,
-- else the flow status, so the seven values partition the accounts.
-- number_seq is the number's place in the tenant's sequence; number is its text ("A00001"), never reused.
-- password_sealed: the game password sealed with the data folder's secret key, bound to tenant and account.
-- recovery_status NULL means no open recovery order (read as 已完成).
-- game_attributes: {definition id: value} in the shapes of the attribute kinds.
CREATE TABLE game_accounts (
    id TEXT PRIMARY KEY,
    tenant_id TEXT NOT NULL,
    number TEXT NOT NULL,
    number_seq BIGINT NOT NULL,
    game_id TEXT NOT NULL,
    account_type TEXT NOT NULL DEFAULT '',
    server_id TEXT NOT NULL DEFAULT '',
    login_account TEXT NOT NULL,
    password_sealed TEXT,
    uid TEXT NOT NULL DEFAULT '',
    real_name_status TEXT NOT NULL DEFAULT '',
    bound_phone TEXT NOT NULL DEFAULT '',
    seller_phone TEXT NOT NULL DEFAULT '',
    rebind_at TEXT,
    status TEXT NOT NULL DEFAULT '待上架',
    account_status TEXT NOT NULL DEFAULT '正常',
    effective_status TEXT GENERATED ALWAYS AS (CASE WHEN account_status = '正常' THEN status ELSE account_status END) STORED,
    problem_reason TEXT NOT NULL DEFAULT '',
    void_reason TEXT NOT NULL DEFAULT '',
    void_source TEXT NOT NULL DEFAULT '',
    merged_into TEXT NOT NULL DEFAULT '',
    cost_cents BIGINT,
    price_cents BIGINT,
    negotiable INTEGER NOT NULL DEFAULT 1,
    recovery_employee_id TEXT NOT NULL DEFAULT '',
    recovery_channel_id TEXT NOT NULL DEFAULT '',
    recovery_paid_at BIGINT,
    recovery_status TEXT,
    distribution_tag_id TEXT NOT NULL DEFAULT '',
    product_title TEXT NOT NULL DEFAULT '',
    product_description TEXT NOT NULL DEFAULT '',
    notes TEXT NOT NULL DEFAULT '',
    game_attributes TEXT NOT NULL DEFAULT '{}',
    acquired_at BIGINT,
    stocked_at BIGINT,
    listed_at BIGINT,
    data_source TEXT NOT NULL DEFAULT 'manual',
    sync_source TEXT NOT NULL DEFAULT '',
    source_number TEXT NOT NULL DEFAULT '',
    sale_listing_id TEXT NOT NULL DEFAULT '',
    version BIGINT NOT NULL DEFAULT 1,
    created_at BIGINT NOT NULL,
    updated_at BIGINT NOT NULL,
    created_by TEXT NOT NULL DEFAULT '',
    updated_by TEXT NOT NULL DEFAULT '',
    deleted_at BIGINT
);
CREATE UNIQUE INDEX game_accounts_number ON game_accounts (tenant_id, number);
CREATE UNIQUE INDEX game_accounts_number_seq ON game_accounts (tenant_id, number_seq);
CREATE INDEX game_accounts_created ON game_accounts (tenant_id, created_at);
CREATE INDEX game_accounts_status_created ON game_accounts (tenant_id, effective_status, created_at);
CREATE INDEX game_accounts_game_created ON game_accounts (tenant_id, game_id, created_at);
CREATE INDEX game_accounts_login ON game_accounts (tenant_id, game_id, login_account);
CREATE INDEX game_accounts_distribution ON game_accounts (tenant_id, distribution_tag_id, effective_status);

-- The last number handed out per tenant.
CREATE TABLE game_account_numbers (
    tenant_id TEXT PRIMARY KEY,
    last_value BIGINT NOT NULL
);

-- Account tags (dictionary items of type account_tag) held by each account.
CREATE TABLE game_account_tags (
    tenant_id TEXT NOT NULL,
    account_id TEXT NOT NULL,
    tag_id TEXT NOT NULL,
    PRIMARY KEY (tenant_id, account_id, tag_id)
);
CREATE INDEX game_account_tags_tag ON game_account_tags (tenant_id, tag_id);

-- Screenshots and vouchers. data is the image in base64 (the same text binding on both databases), last so
-- that reading the other columns never touches it. sort_order is the position across every purpose of the
-- account. A single-image purpose supersedes its old image on upload (superseded_at); deleted_at marks removal.
CREATE TABLE game_account_screenshots (
    id TEXT PRIMARY KEY,
    tenant_id TEXT NOT NULL,
    account_id TEXT NOT NULL,
    purpose TEXT NOT NULL,
    listing_id TEXT NOT NULL DEFAULT '',
    sale_id TEXT NOT NULL DEFAULT '',
    mime_type TEXT NOT NULL,
    byte_size BIGINT NOT NULL,
    sort_order BIGINT NOT NULL DEFAULT 0,
    created_at BIGINT NOT NULL,
    created_by TEXT NOT NULL DEFAULT '',
    superseded_at BIGINT,
    deleted_at BIGINT,
    data TEXT NOT NULL
);
CREATE INDEX game_account_screenshots_account ON game_account_screenshots (tenant_id, account_id, purpose);

-- Where each field's current value came from: manual, stock, history, pangxie, panzhi, platform-shelved.
CREATE TABLE game_account_field_sources (
    tenant_id TEXT NOT NULL,
    account_id TEXT NOT NULL,
    field TEXT NOT NULL,
    source TEXT NOT NULL,
    at BIGINT NOT NULL,
    PRIMARY KEY (tenant_id, account_id, field)
);

-- Every change of a field: the values as display text ("" = empty), never a password.
CREATE TABLE game_account_changes (
    id TEXT PRIMARY KEY,
    tenant_id TEXT NOT NULL,
    account_id TEXT NOT NULL,
    field TEXT NOT NULL,
    before_value TEXT NOT NULL DEFAULT '',
    after_value TEXT NOT NULL DEFAULT '',
    source TEXT NOT NULL DEFAULT '',
    reason TEXT NOT NULL DEFAULT '',
    operator_id TEXT NOT NULL DEFAULT '',
    created_at BIGINT NOT NULL
);
CREATE INDEX game_account_changes_account ON game_account_changes (tenant_id, account_id, created_at);

-- Who read a stored game password, and when.
CREATE TABLE game_account_credential_reads (
    id TEXT PRIMARY KEY,
    tenant_id TEXT NOT NULL,
    account_id TEXT NOT NULL,
    login_id TEXT NOT NULL,
    request_id TEXT NOT NULL DEFAULT '',
    at BIGINT NOT NULL
);
CREATE INDEX game_account_credential_reads_account ON game_account_credential_reads (tenant_id, account_id, at);
