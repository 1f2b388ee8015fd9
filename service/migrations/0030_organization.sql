-- A tenant's organisation: its department tree, where each employee sits, the company's settings and logo,
-- and the business dictionary that account records refer to by id.

CREATE TABLE departments (
    id TEXT PRIMARY KEY,
    tenant_id TEXT NOT NULL,
    name TEXT NOT NULL,
    -- '' for a top department.
    parent_id TEXT NOT NULL DEFAULT '',
    enabled INTEGER NOT NULL DEFAULT 1,
    sort_order BIGINT NOT NULL DEFAULT 0,
    version BIGINT NOT NULL DEFAULT 1,
    created_at BIGINT NOT NULL,
    updated_at BIGINT NOT NULL,
    created_by TEXT NOT NULL DEFAULT '',
    updated_by TEXT NOT NULL DEFAULT '',
    -- Departments are never deleted; the column is there for the shared record stamps.
    deleted_at BIGINT
);
CREATE INDEX departments_tenant ON departments (tenant_id, parent_id);

-- The employee's place in its tenant; id is the id of its login (the login itself is the sign-in record).
-- A login without a row here sits in no department.
CREATE TABLE employees (
    id TEXT PRIMARY KEY,
    tenant_id TEXT NOT NULL,
    department_id TEXT NOT NULL DEFAULT '',
    version BIGINT NOT NULL DEFAULT 1,
    created_at BIGINT NOT NULL,
    updated_at BIGINT NOT NULL,
    created_by TEXT NOT NULL DEFAULT '',
    updated_by TEXT NOT NULL DEFAULT '',
    deleted_at BIGINT
);
CREATE INDEX employees_tenant ON employees (tenant_id, department_id);

-- Sales orders waiting longer than this many days are flagged overdue.
ALTER TABLE companies ADD COLUMN sale_wait_reminder_days INTEGER NOT NULL DEFAULT 7;
ALTER TABLE companies ADD COLUMN version BIGINT NOT NULL DEFAULT 1;
ALTER TABLE companies ADD COLUMN updated_by TEXT NOT NULL DEFAULT '';

-- The scaled logo of a company (at most one per tenant), base64 of the PNG or JPEG bytes. companies.logo holds
-- the address it is served from.
CREATE TABLE company_logos (
    id TEXT PRIMARY KEY,
    tenant_id TEXT NOT NULL,
    media_type TEXT NOT NULL,
    data TEXT NOT NULL,
    width INTEGER NOT NULL,
    height INTEGER NOT NULL,
    created_at BIGINT NOT NULL
);
CREATE INDEX company_logos_tenant ON company_logos (tenant_id);

-- Ids are chosen by the tenant and unique within it across every type, deleted items included, so a record
-- that keeps an id never comes to mean another item.
CREATE TABLE dictionary_items (
    tenant_id TEXT NOT NULL,
    id TEXT NOT NULL,
    type TEXT NOT NULL,
    label TEXT NOT NULL,
    enabled INTEGER NOT NULL DEFAULT 1,
    version BIGINT NOT NULL DEFAULT 1,
    created_at BIGINT NOT NULL,
    updated_at BIGINT NOT NULL,
    created_by TEXT NOT NULL DEFAULT '',
    updated_by TEXT NOT NULL DEFAULT '',
    deleted_at BIGINT,
    PRIMARY KEY (tenant_id, id)
);
CREATE INDEX dictionary_items_type ON dictionary_items (tenant_id, type, created_at);
