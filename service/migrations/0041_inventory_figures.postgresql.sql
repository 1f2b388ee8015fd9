-- The inventory's figures per tenant and effective status, kept by triggers on every write of game_accounts, so
-- the list's figures over a tenant's whole stock (the stock tab as it opens) are one small read instead of a scan
-- of every account. basis_seconds sums each account's stock basis (acquired, else stocked, else created) in
-- seconds, exactly as the list's own aggregate does. Deleted accounts (deleted_at set) count for nothing.
-- Every write of a tenant's accounts first takes the tenant's transaction lock, so writers of one tenant queue
-- instead of locking its figure rows in different orders (which would deadlock batch edits against each other).
-- (SQLite: the sibling file, with the same table; SQLite has one writer at a time anyway.)
-- Statements inside the function end in a comment, never at the line's end, because the migration runner cuts
-- statements at a semicolon that ends a line.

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

CREATE FUNCTION game_account_figures_lock() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'DELETE' THEN
        PERFORM pg_advisory_xact_lock(hashtext('game_account_figures'), hashtext(OLD.tenant_id)); -- the tenant's writers queue
        RETURN OLD; -- go on with the delete
    END IF; -- inserts and updates
    PERFORM pg_advisory_xact_lock(hashtext('game_account_figures'), hashtext(NEW.tenant_id)); -- the tenant's writers queue
    IF TG_OP = 'UPDATE' AND OLD.tenant_id <> NEW.tenant_id THEN
        PERFORM pg_advisory_xact_lock(hashtext('game_account_figures'), hashtext(OLD.tenant_id)); -- and the old tenant's
    END IF; -- done
    RETURN NEW; -- go on with the write
END
$$;

CREATE FUNCTION game_account_figures_add(tenant TEXT, status TEXT, direction INTEGER, cost BIGINT, price BIGINT, basis BIGINT)
RETURNS void LANGUAGE sql AS $$
    INSERT INTO game_account_figures (tenant_id, effective_status, accounts, cost_cents, price_cents, covered, profit_cents, basis_seconds)
    VALUES (tenant, status, direction, direction * COALESCE(cost, 0), direction * COALESCE(price, 0),
            CASE WHEN cost IS NOT NULL AND price IS NOT NULL THEN direction ELSE 0 END,
            CASE WHEN cost IS NOT NULL AND price IS NOT NULL THEN direction * (price - cost) ELSE 0 END,
            direction * (basis / 1000))
    ON CONFLICT (tenant_id, effective_status) DO UPDATE SET accounts = game_account_figures.accounts + EXCLUDED.accounts,
        cost_cents = game_account_figures.cost_cents + EXCLUDED.cost_cents,
        price_cents = game_account_figures.price_cents + EXCLUDED.price_cents,
        covered = game_account_figures.covered + EXCLUDED.covered,
        profit_cents = game_account_figures.profit_cents + EXCLUDED.profit_cents,
        basis_seconds = game_account_figures.basis_seconds + EXCLUDED.basis_seconds
$$;

CREATE FUNCTION game_account_figures_apply() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP IN ('UPDATE', 'DELETE') AND OLD.deleted_at IS NULL THEN
        PERFORM game_account_figures_add(OLD.tenant_id, OLD.effective_status, -1, OLD.cost_cents, OLD.price_cents,
                                         COALESCE(OLD.acquired_at, OLD.stocked_at, OLD.created_at)); -- the old row out
    END IF; -- then the new row
    IF TG_OP IN ('INSERT', 'UPDATE') AND NEW.deleted_at IS NULL THEN
        PERFORM game_account_figures_add(NEW.tenant_id, NEW.effective_status, 1, NEW.cost_cents, NEW.price_cents,
                                         COALESCE(NEW.acquired_at, NEW.stocked_at, NEW.created_at)); -- the new row in
    END IF; -- done
    RETURN NULL; -- an AFTER trigger's result is ignored
END
$$;

CREATE TRIGGER game_account_figures_lock BEFORE INSERT OR UPDATE OR DELETE ON game_accounts
    FOR EACH ROW EXECUTE FUNCTION game_account_figures_lock();

CREATE TRIGGER game_account_figures_apply AFTER INSERT OR DELETE OR UPDATE OF tenant_id, status, account_status,
    cost_cents, price_cents, acquired_at, stocked_at, created_at, deleted_at ON game_accounts
    FOR EACH ROW EXECUTE FUNCTION game_account_figures_apply();
