-- The inventory's figures per tenant and effective status, kept by triggers on every write of game_accounts, so
-- the list's figures over a tenant's whole stock (the stock tab as it opens) are one small read instead of a scan
-- of every account. basis_seconds sums each account's stock basis (acquired, else stocked, else created) in
-- seconds, exactly as the list's own aggregate does. Deleted accounts (deleted_at set) count for nothing.
-- (PostgreSQL: the sibling file, with the same table.)

-- The status filter finds its rows along the creation-time index; an index on the status made the planner sort
-- the whole status range instead.
DROP INDEX game_accounts_status_created;

CREATE TABLE game_account_figures (
    tenant_id TEXT NOT NULL,
    effective_status TEXT NOT NULL,
    accounts BIGINT NOT NULL DEFAULT 0,
    cost_cents BIGINT NOT NULL DEFAULT 0,
    price_cents BIGINT NOT NULL DEFAULT 0,
    covered BIGINT NOT NULL DEFAULT 0,
    profit_cents BIGINT NOT NULL DEFAULT 0,
    basis_seconds BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (tenant_id, effective_status)
);

CREATE TRIGGER game_account_figures_insert AFTER INSERT ON game_accounts WHEN NEW.deleted_at IS NULL
BEGIN
    INSERT INTO game_account_figures (tenant_id, effective_status, accounts, cost_cents, price_cents, covered, profit_cents, basis_seconds)
    VALUES (NEW.tenant_id, NEW.effective_status, 1, COALESCE(NEW.cost_cents, 0), COALESCE(NEW.price_cents, 0),
            CASE WHEN NEW.cost_cents IS NOT NULL AND NEW.price_cents IS NOT NULL THEN 1 ELSE 0 END,
            CASE WHEN NEW.cost_cents IS NOT NULL AND NEW.price_cents IS NOT NULL THEN NEW.price_cents - NEW.cost_cents ELSE 0 END,
            COALESCE(NEW.acquired_at, NEW.stocked_at, NEW.created_at) / 1000)
    ON CONFLICT (tenant_id, effective_status) DO UPDATE SET accounts = accounts + excluded.accounts,
        cost_cents = cost_cents + excluded.cost_cents, price_cents = price_cents + excluded.price_cents,
        covered = covered + excluded.covered, profit_cents = profit_cents + excluded.profit_cents,
        basis_seconds = basis_seconds + excluded.basis_seconds; END;

CREATE TRIGGER game_account_figures_delete AFTER DELETE ON game_accounts WHEN OLD.deleted_at IS NULL
BEGIN
    INSERT INTO game_account_figures (tenant_id, effective_status, accounts, cost_cents, price_cents, covered, profit_cents, basis_seconds)
    VALUES (OLD.tenant_id, OLD.effective_status, -1, -COALESCE(OLD.cost_cents, 0), -COALESCE(OLD.price_cents, 0),
            CASE WHEN OLD.cost_cents IS NOT NULL AND OLD.price_cents IS NOT NULL THEN -1 ELSE 0 END,
            CASE WHEN OLD.cost_cents IS NOT NULL AND OLD.price_cents IS NOT NULL THEN OLD.cost_cents - OLD.price_cents ELSE 0 END,
            -(COALESCE(OLD.acquired_at, OLD.stocked_at, OLD.created_at) / 1000))
    ON CONFLICT (tenant_id, effective_status) DO UPDATE SET accounts = accounts + excluded.accounts,
        cost_cents = cost_cents + excluded.cost_cents, price_cents = price_cents + excluded.price_cents,
        covered = covered + excluded.covered, profit_cents = profit_cents + excluded.profit_cents,
        basis_seconds = basis_seconds + excluded.basis_seconds; END;

-- An update takes the old row out and puts the new one in (each only when it counts).
CREATE TRIGGER game_account_figures_update AFTER UPDATE OF tenant_id, status, account_status, cost_cents, price_cents,
    acquired_at, stocked_at, created_at, deleted_at ON game_accounts
BEGIN
    INSERT INTO game_account_figures (tenant_id, effective_status, accounts, cost_cents, price_cents, covered, profit_cents, basis_seconds)
    SELECT OLD.tenant_id, OLD.effective_status, -1, -COALESCE(OLD.cost_cents, 0), -COALESCE(OLD.price_cents, 0),
            CASE WHEN OLD.cost_cents IS NOT NULL AND OLD.price_cents IS NOT NULL THEN -1 ELSE 0 END,
            CASE WHEN OLD.cost_cents IS NOT NULL AND OLD.price_cents IS NOT NULL THEN OLD.cost_cents - OLD.price_cents ELSE 0 END,
            -(COALESCE(OLD.acquired_at, OLD.stocked_at, OLD.created_at) / 1000)
    WHERE OLD.deleted_at IS NULL
    ON CONFLICT (tenant_id, effective_status) DO UPDATE SET accounts = accounts + excluded.accounts,
        cost_cents = cost_cents + excluded.cost_cents, price_cents = price_cents + excluded.price_cents,
        covered = covered + excluded.covered, profit_cents = profit_cents + excluded.profit_cents,
        basis_seconds = basis_seconds + excluded.basis_seconds; INSERT INTO game_account_figures (tenant_id, effective_status, accounts, cost_cents, price_cents, covered, profit_cents, basis_seconds)
    SELECT NEW.tenant_id, NEW.effective_status, 1, COALESCE(NEW.cost_cents, 0), COALESCE(NEW.price_cents, 0),
            CASE WHEN NEW.cost_cents IS NOT NULL AND NEW.price_cents IS NOT NULL THEN 1 ELSE 0 END,
            CASE WHEN NEW.cost_cents IS NOT NULL AND NEW.price_cents IS NOT NULL THEN NEW.price_cents - NEW.cost_cents ELSE 0 END,
            COALESCE(NEW.acquired_at, NEW.stocked_at, NEW.created_at) / 1000
    WHERE NEW.deleted_at IS NULL
    ON CONFLICT (tenant_id, effective_status) DO UPDATE SET accounts = accounts + excluded.accounts,
        cost_cents = cost_cents + excluded.cost_cents, price_cents = price_cents + excluded.price_cents,
        covered = covered + excluded.covered, profit_cents = profit_cents + excluded.profit_cents,
        basis_seconds = basis_seconds + excluded.basis_seconds; END;
