// The seeding generator on both databases: batches of bulk inserts make exactly the accounts asked for, numbered
// from the tenant's sequence, over the catalogue's games, with tags, catalogue references and figures that agree
// with the accounts; the same seed makes the same accounts.
#include <gtest/gtest.h>

#include "inventory/seed.h"
#include "inventory_support.h"

namespace wb::test::inventory {
namespace {

// Runs the bulk generator against a small catalogue and checks its output with SQL and through the
// account list route. One tenant gets 450 accounts in three batches after a handmade one, so
// numbering, references and the kept figures are checked across batch borders. A second tenant
// then gets 50 accounts with the same seed and another batch size, to be compared with the first
// tenant's. Order matters: the catalogue must exist before seedGames reads it, and the expected
// totals rely on the handmade account taking number 1.
class InventorySeed : public ::testing::TestWithParam<Backend> {};

TEST_P(InventorySeed, WritesWhatWasAskedInBatchesThatAgreeWithTheList) {
    WB_SERVICE_OR_SKIP(s, GetParam());
    s->seedCast();
    auto game = makeGame(*s, "王者荣耀", {{"QQ", "安卓QQ"}});
    auto region = makeServer(*s, game, "安卓区");
    auto server = makeServer(*s, game, "一区", region);
    auto level = makeAttribute(*s, game, "等级", "number", "number", "LEVEL", {{"integer", true}, {"min", "1"}, {"max", "30"}});
    auto skin = makeAttribute(*s, game, "皮肤", "select", "option", "SKIN");
    makeOption(*s, game, skin, "典藏", "A");
    // A game without account types, servers or attributes, so the generator also has to cope with
    // a bare one.
    makeGame(*s, "和平精英");
    // One account made by hand first: the generator continues the sequence.
    GameAccount first;
    // No account type is set, which is why the check on types further down leaves out "by-hand".
    first.gameId = game;
    first.loginAccount = "by-hand";
    makeAccount(*s, "tenant_a_admin", s->tenantA, first);

    auto games = s->app().storage().read([](soci::session& sql) { return wb::inventory::seedGames(sql); });
    ASSERT_EQ(games.size(), 2u);
    std::vector<std::int64_t> progress;
    wb::inventory::SeedOptions o;
    o.tenantId = s->tenantA;
    o.createdBy = loginIdOf(*s, "tenant_a_admin");
    o.count = 450;
    o.batchRows = 170;  // batches of uneven size, across PostgreSQL's statements of 200 rows
    o.seed = 5;
    o.progress = [&](std::int64_t n) { progress.push_back(n); };
    EXPECT_EQ(wb::inventory::seedAccounts(s->app().storage(), games, o), 450);
    // The callback receives the running total after each batch, not the batch's size; the last
    // batch holds the remaining 110.
    EXPECT_EQ(progress, (std::vector<std::int64_t>{170, 340, 450}));

    EXPECT_EQ(s->count("game_accounts", "tenant_id = '" + s->tenantA + "'"), 451);
    EXPECT_EQ(s->scalar("SELECT MIN(number_seq) FROM game_accounts WHERE login_account <> 'by-hand'"), "2");
    // Comparing the numbers as text works here because they all have the same zero-padded width.
    EXPECT_EQ(s->scalar("SELECT MAX(number) FROM game_accounts"), "A00451");
    EXPECT_EQ(s->scalar("SELECT COUNT(DISTINCT login_account) FROM game_accounts"), "451");
    EXPECT_GT(s->count("game_account_tags"), 0);
    // An empty server is allowed, but a stored one must be the child server and never the region
    // above it.
    EXPECT_EQ(s->count("game_accounts", "server_id <> '' AND server_id <> '" + server + "'"), 0) << "only servers, not regions";
    EXPECT_EQ(s->count("game_accounts", "game_id = '" + game + "' AND account_type <> 'QQ' AND login_account <> 'by-hand'"), 0);
    EXPECT_GT(s->count("catalog_account_refs", "kind = 'attribute' AND ref = '" + level + "'"), 0);
    EXPECT_EQ(s->count("catalog_account_refs", "kind = 'game' AND tenant_id = '" + s->tenantA + "'"), 451) << "every account's game";
    EXPECT_EQ(s->count("catalog_account_refs", "kind = 'server' AND ref = '" + server + "'"),
              s->count("game_accounts", "server_id = '" + server + "'"));

    // Dropping the items leaves the total and the other summary values, so two answers can be
    // compared as a whole.
    auto list = [&](const std::string& extra) {
        auto a = s->call(get("/game-accounts?statuses=all&pageSize=1" + extra, "tenant_a_admin"));
        EXPECT_EQ(a.status, 200) << a.response.body;
        a.body.erase("items");
        return a.body;
    };
    // The figures the triggers kept through the bulk statements, against the same figures added up from the rows.
    auto figures = [&](const std::string& from) {
        return s->scalar("SELECT COUNT(*) || '/' || SUM(accounts) || '/' || SUM(cost_cents) || '/' || SUM(price_cents) || '/' ||"
                         " SUM(covered) || '/' || SUM(profit_cents) || '/' || SUM(basis_seconds) FROM (" + from + ") f");
    };
    auto figuresAgree = [&] {
        // This must mirror how the figures are kept: profit and covered take only accounts with
        // both cost and price, and the stock basis is the acquired, else stocked, else created
        // time, cut to whole seconds per row before summing. Dividing after the sum would give a
        // different result.
        auto counted = figures(
            "SELECT tenant_id, effective_status, COUNT(*) AS accounts, SUM(COALESCE(cost_cents, 0)) AS cost_cents,"
            " SUM(COALESCE(price_cents, 0)) AS price_cents,"
            " SUM(CASE WHEN cost_cents IS NOT NULL AND price_cents IS NOT NULL THEN 1 ELSE 0 END) AS covered,"
            " SUM(CASE WHEN cost_cents IS NOT NULL AND price_cents IS NOT NULL THEN price_cents - cost_cents ELSE 0 END) AS profit_cents,"
            " SUM(COALESCE(acquired_at, stocked_at, created_at) / 1000) AS basis_seconds"
            " FROM game_accounts WHERE deleted_at IS NULL GROUP BY tenant_id, effective_status");
        // Rows whose count has fallen to zero are left out, since grouping the accounts yields no
        // such rows.
        EXPECT_EQ(figures("SELECT * FROM game_account_figures WHERE accounts <> 0"), counted);
        EXPECT_EQ(s->count("game_account_figures", "accounts <> 0"),
                  s->count("(SELECT DISTINCT tenant_id, effective_status FROM game_accounts) d"))
            << "one figure row per tenant and status in use";
    };
    figuresAgree();

    auto kept = list("");
    EXPECT_EQ(kept["total"], 451);
    // The date lies before every account, so the filter removes nothing and both answers must be
    // equal.
    EXPECT_EQ(kept, list("&createdFrom=2000-01-01")) << "the kept figures agree with a count";

    // The same seed in another tenant makes the same accounts.
    o.tenantId = s->tenantB;
    o.createdBy = loginIdOf(*s, "tenant_b_admin");
    o.count = 50;
    // Larger than the count, so everything goes in one batch; the accounts must not depend on how
    // they are split.
    o.batchRows = 5000;
    o.progress = nullptr;
    wb::inventory::seedAccounts(s->app().storage(), games, o);
    // Counts the tenant's accounts whose price equals that of their counterpart in the first
    // tenant. The handmade account shifts that sequence by one, so number 1 here pairs with number
    // 2 there. IS NOT DISTINCT FROM lets two missing prices match, where a plain equals sign would
    // drop the pair.
    auto logins = [&](const std::string& tenant) {
        return s->scalar("SELECT COUNT(*) FROM game_accounts a WHERE a.tenant_id = '" + tenant +
                         "' AND a.number_seq <= 50 AND EXISTS (SELECT 1 FROM game_accounts b WHERE b.tenant_id = '" +
                         s->tenantA + "' AND b.number_seq = a.number_seq + 1 AND b.price_cents IS NOT DISTINCT FROM a.price_cents)");
    };
    EXPECT_EQ(logins(s->tenantB), "50");
    // The figures carry no tenant filter, so this second pass covers both tenants together.
    figuresAgree();
}

INSTANTIATE_TEST_SUITE_P(Backends, InventorySeed, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param) == "SQLite" ? "Sqlite" : "Postgres"; });

}  // namespace
}  // namespace wb::test::inventory
