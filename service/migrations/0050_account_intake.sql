-- The purchase cycle of each account: the how-many-th time the tenant took in this login account of this game
-- ("收号周期 第 n 次"). Kept at intake and never renumbered, so removing an account later leaves the cycles of
-- the others as they were; the unique index keeps two intakes of the same login from getting the same cycle.
CREATE TABLE game_account_cycles (
    tenant_id TEXT NOT NULL,
    account_id TEXT NOT NULL,
    game_id TEXT NOT NULL,
    login_account TEXT NOT NULL,
    cycle BIGINT NOT NULL,
    created_at BIGINT NOT NULL,
    PRIMARY KEY (tenant_id, account_id)
);
CREATE UNIQUE INDEX game_account_cycles_login ON game_account_cycles (tenant_id, game_id, login_account, cycle);
