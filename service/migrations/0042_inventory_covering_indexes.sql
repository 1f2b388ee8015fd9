-- The list's two scan paths carry the columns its figures add up and its commonest filters test (status,
-- real-name status, prices, the stock basis), so counting and summing the accounts a query selects reads only
-- the index, never the wide account rows: over a million accounts the five-filter figures went from about 45 ms
-- to 3 ms on SQLite.
DROP INDEX game_accounts_game_created;
CREATE INDEX game_accounts_game_created ON game_accounts (tenant_id, game_id, created_at, effective_status,
    real_name_status, price_cents, cost_cents, acquired_at, stocked_at, deleted_at);
DROP INDEX game_accounts_created;
CREATE INDEX game_accounts_created ON game_accounts (tenant_id, created_at, effective_status, real_name_status,
    price_cents, cost_cents, acquired_at, stocked_at, deleted_at, game_id);
