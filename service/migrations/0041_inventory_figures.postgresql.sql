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

-- The figures move once per statement, from the rows it wrote (transition tables), so a bulk insert of thousands
-- of accounts costs one upsert per tenant and status, not one per account. An update takes its old rows out and
-- its new rows in within one upsert (each key once, as ON CONFLICT requires).
CREATE FUNCTION game_account_figures_inserted() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO game_account_figures (tenant_id, effective_status, accounts, cost_cents, price_cents, covered, profit_cents, basis_seconds)
    SELECT tenant_id, effective_status, SUM(direction), SUM(direction * COALESCE(cost_cents, 0)),
           SUM(direction * COALESCE(price_cents, 0)),
           SUM(CASE WHEN cost_cents IS NOT NULL AND price_cents IS NOT NULL THEN direction ELSE 0 END),
           SUM(CASE WHEN cost_cents IS NOT NULL AND price_cents IS NOT NULL THEN direction * (price_cents - cost_cents) ELSE 0 END),
           SUM(direction * (COALESCE(acquired_at, stocked_at, created_at) / 1000))
    FROM (
        SELECT 1 AS direction, n.tenant_id, n.effective_status, n.cost_cents, n.price_cents, n.acquired_at, n.stocked_at,
               n.created_at FROM new_rows n WHERE n.deleted_at IS NULL
    ) AS moved
    GROUP BY tenant_id, effective_status
    ON CONFLICT (tenant_id, effective_status) DO UPDATE SET accounts = game_account_figures.accounts + EXCLUDED.accounts,
        cost_cents = game_account_figures.cost_cents + EXCLUDED.cost_cents,
        price_cents = game_account_figures.price_cents + EXCLUDED.price_cents,
        covered = game_account_figures.covered + EXCLUDED.covered,
        profit_cents = game_account_figures.profit_cents + EXCLUDED.profit_cents,
        basis_seconds = game_account_figures.basis_seconds + EXCLUDED.basis_seconds; -- one upsert for the statement
    RETURN NULL; -- an AFTER trigger's result is ignored
END
$$;

CREATE FUNCTION game_account_figures_deleted() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO game_account_figures (tenant_id, effective_status, accounts, cost_cents, price_cents, covered, profit_cents, basis_seconds)
    SELECT tenant_id, effective_status, SUM(direction), SUM(direction * COALESCE(cost_cents, 0)),
           SUM(direction * COALESCE(price_cents, 0)),
           SUM(CASE WHEN cost_cents IS NOT NULL AND price_cents IS NOT NULL THEN direction ELSE 0 END),
           SUM(CASE WHEN cost_cents IS NOT NULL AND price_cents IS NOT NULL THEN direction * (price_cents - cost_cents) ELSE 0 END),
           SUM(direction * (COALESCE(acquired_at, stocked_at, created_at) / 1000))
    FROM (
        SELECT -1 AS direction, o.tenant_id, o.effective_status, o.cost_cents, o.price_cents, o.acquired_at, o.stocked_at,
               o.created_at FROM old_rows o WHERE o.deleted_at IS NULL
    ) AS moved
    GROUP BY tenant_id, effective_status
    ON CONFLICT (tenant_id, effective_status) DO UPDATE SET accounts = game_account_figures.accounts + EXCLUDED.accounts,
        cost_cents = game_account_figures.cost_cents + EXCLUDED.cost_cents,
        price_cents = game_account_figures.price_cents + EXCLUDED.price_cents,
        covered = game_account_figures.covered + EXCLUDED.covered,
        profit_cents = game_account_figures.profit_cents + EXCLUDED.profit_cents,
        basis_seconds = game_account_figures.basis_seconds + EXCLUDED.basis_seconds; -- one upsert for the statement
    RETURN NULL; -- an AFTER trigger's result is ignored
END
$$;

CREATE FUNCTION game_account_figures_updated() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO game_account_figures (tenant_id, effective_status, accounts, cost_cents, price_cents, covered, profit_cents, basis_seconds)
    SELECT tenant_id, effective_status, SUM(direction), SUM(direction * COALESCE(cost_cents, 0)),
           SUM(direction * COALESCE(price_cents, 0)),
           SUM(CASE WHEN cost_cents IS NOT NULL AND price_cents IS NOT NULL THEN direction ELSE 0 END),
           SUM(CASE WHEN cost_cents IS NOT NULL AND price_cents IS NOT NULL THEN direction * (price_cents - cost_cents) ELSE 0 END),
           SUM(direction * (COALESCE(acquired_at, stocked_at, created_at) / 1000))
    FROM (
        SELECT -1 AS direction, o.tenant_id, o.effective_status, o.cost_cents, o.price_cents, o.acquired_at, o.stocked_at,
               o.created_at FROM old_rows o WHERE o.deleted_at IS NULL
        UNION ALL
        SELECT 1, n.tenant_id, n.effective_status, n.cost_cents, n.price_cents, n.acquired_at, n.stocked_at,
               n.created_at FROM new_rows n WHERE n.deleted_at IS NULL
    ) AS moved
    GROUP BY tenant_id, effective_status
    ON CONFLICT (tenant_id, effective_status) DO UPDATE SET accounts = game_account_figures.accounts + EXCLUDED.accounts,
        cost_cents = game_account_figures.cost_cents + EXCLUDED.cost_cents,
        price_cents = game_account_figures.price_cents + EXCLUDED.price_cents,
        covered = game_account_figures.covered + EXCLUDED.covered,
        profit_cents = game_account_figures.profit_cents + EXCLUDED.profit_cents,
        basis_seconds = game_account_figures.basis_seconds + EXCLUDED.basis_seconds; -- one upsert for the statement
    RETURN NULL; -- an AFTER trigger's result is ignored
END
$$;

CREATE TRIGGER game_account_figures_lock BEFORE INSERT OR UPDATE OR DELETE ON game_accounts
    FOR EACH ROW EXECUTE FUNCTION game_account_figures_lock();

CREATE TRIGGER game_account_figures_inserted AFTER INSERT ON game_accounts REFERENCING NEW TABLE AS new_rows
    FOR EACH STATEMENT EXECUTE FUNCTION game_account_figures_inserted();
CREATE TRIGGER game_account_figures_deleted AFTER DELETE ON game_accounts REFERENCING OLD TABLE AS old_rows
    FOR EACH STATEMENT EXECUTE FUNCTION game_account_figures_deleted();
-- (Transition tables rule out a column list: every update moves the figures, most by nothing.)
CREATE TRIGGER game_account_figures_updated AFTER UPDATE ON game_accounts REFERENCING OLD TABLE AS old_rows NEW TABLE AS new_rows
    FOR EACH STATEMENT EXECUTE FUNCTION game_account_figures_updated();
