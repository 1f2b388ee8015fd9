// The game-account record: its pure rules (numbers, effective status, rebind cooldown on the business day, price
// arithmetic, the edit rule), the password vault, and the create and update primitives with everything they keep
// beside the row (sequence, tags, provenance, change log, versions, the catalogue's reference index) on both
// databases; and the wire form's masking.
#include <gtest/gtest.h>

#include "inventory/account_wire.h"
#include "inventory_support.h"

namespace wb::test::inventory {
namespace {

using namespace wb::inventory;

// The rule and vault tests call functions with fixed values and touch no database. The
// InventoryRecord tests run once per backend: SetUp builds a service with a game, a region, a
// server and a numeric attribute, and draft() returns an unsaved account that points at them. Each
// test writes that draft through makeAccount or updateAccount as a signed-in member, then reads
// back the row and the tables beside it. The catalogue ids live in the fixture's fields, so
// draft() is meaningful only after SetUp. Sealing and opening share testVault(), whose one key
// lasts for the process.
TEST(InventoryRules, NumbersAreAPrefixedSequenceThatGrowsPastFiveDigits) {
    struct Case {
        std::int64_t seq;
        const char* number;
    };
    for (auto c : {Case{1, "A00001"}, Case{42, "A00042"}, Case{99999, "A99999"}, Case{100000, "A100000"}})
        EXPECT_EQ(formatNumber(c.seq), c.number);
}

TEST(InventoryRules, EffectiveStatusPartitionsEveryCombinationIntoTheSevenValues) {
    std::map<std::string, int> seen;
    for (const auto& f : flowStatuses())
        for (const auto& s : accountStatuses()) {
            auto e = effectiveStatus(f, s);
            ++seen[e];
            // The account status wins unless it is "正常", which lets the flow status show through.
            EXPECT_EQ(e, s == "正常" ? f : s);
        }
    // The map holds each result once, so equal sizes together with the lookup below mean that no
    // pair yields a value outside the vocabulary and no vocabulary value is unreachable.
    EXPECT_EQ(seen.size(), statusVocabulary().size());
    for (const auto& v : statusVocabulary()) EXPECT_TRUE(seen.count(v)) << v;
    EXPECT_TRUE(inStock("售后中"));
    EXPECT_FALSE(inStock("已售出"));
    EXPECT_FALSE(inStock("作废号"));
    EXPECT_TRUE(inStock("问题号"));
}

TEST(InventoryRules, RebindCooldownCountsBusinessDaysFromTheRebindDay) {
    struct Case {
        const char* name;
        std::optional<std::string> rebindAt;
        const char* now;  // Shanghai time
        std::optional<std::int64_t> daysLeft;
        const char* until;
    };
    // The cooldown is 31 calendar days and "until" is the first free day: 2026-11-20 plus 31 is
    // 2026-12-21, so on that day daysLeft is already 0, while a rebind one day later still leaves
    // 1.
    const Case cases[] = {
        {"rebound today", "2026-12-21", "2026-12-21T10:00", 31, "2027-01-21"},
        {"thirty days ago", "2026-11-21", "2026-12-21T10:00", 1, "2026-12-22"},
        {"ends today", "2026-11-20", "2026-12-21T10:00", 0, "2026-12-21"},
        // 00:30 in Shanghai is still the previous day in UTC; the business day decides.
        {"just after midnight", "2026-11-20", "2026-12-21T00:30", 0, "2026-12-21"},
        {"just before midnight", "2026-11-20", "2026-12-20T23:59", 1, "2026-12-21"},
        {"no rebind date", std::nullopt, "2026-12-21T10:00", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cd = rebindCooldown(c.rebindAt, shanghai(c.now));
        ASSERT_EQ(cd.has_value(), c.daysLeft.has_value());
        // Both sides are empty here, as the assertion above has shown, so there is nothing to
        // dereference.
        if (!cd) continue;
        EXPECT_EQ(cd->daysLeft, *c.daysLeft);
        EXPECT_EQ(cd->until, c.until);
    }
}

TEST(InventoryRules, StockAgeCountsFromAcquiredElseStockedElseCreated) {
    GameAccount a;
    a.createdAt = shanghai("2026-12-01T10:00");
    auto now = shanghai("2026-12-21T09:00");
    // Whole 24-hour periods count, not calendar dates: from 1 December 10:00 to 21 December 09:00
    // is 19 days and 23 hours, hence 19 and not 20.
    EXPECT_EQ(wholeDaysSince(stockBasis(a), now), 19);
    a.stockedAt = shanghai("2026-12-11T08:00");
    EXPECT_EQ(wholeDaysSince(stockBasis(a), now), 10);
    // The earlier times stay set, so each step shows that the newly filled field takes precedence
    // over them. This one is exactly 30 days back to the minute, and the full last day counts.
    a.acquiredAt = shanghai("2026-11-21T09:00");
    EXPECT_EQ(wholeDaysSince(stockBasis(a), now), 30);
    a.acquiredAt = shanghai("2026-12-22T09:00");  // a time in the future never counts negative
    EXPECT_EQ(wholeDaysSince(stockBasis(a), now), 0);
}

TEST(InventoryRules, PriceChangesRoundToTheCentAndNeverGoBelowZero) {
    using M = PriceChange::Mode;
    // The second member of a change is an amount in cents, the third a percentage in hundredths of
    // a percent, so 1000 means 10%. An empty result means that the change is refused.
    struct Case {
        const char* name;
        PriceChange change;
        std::optional<std::int64_t> current;
        std::optional<std::int64_t> result;
    };
    // Percentages are worked out on cents and rounded once at the end: 12345 × 1.10 = 13579.5
    // gives 13580, and 12345 × 0.95 = 11727.75 gives 11728. Zero is still a valid price; one cent
    // less is refused. Only Set works without a current price, since the other modes have nothing
    // to start from.
    const Case cases[] = {
        {"set", {M::Set, 5000, 0}, 12000, 5000},
        {"set without a price", {M::Set, 5000, 0}, std::nullopt, 5000},
        {"add", {M::Add, 5000, 0}, 12000, 17000},
        {"subtract", {M::Add, -5000, 0}, 12000, 7000},
        {"subtract to exactly zero", {M::Add, -12000, 0}, 12000, 0},
        {"subtract below zero", {M::Add, -12001, 0}, 12000, std::nullopt},
        {"add without a price", {M::Add, 100, 0}, std::nullopt, std::nullopt},
        {"ten percent up", {M::Percent, 0, 1000}, 12345, 13580},      // 135.795 → 135.80
        {"five percent down", {M::Percent, 0, -500}, 12345, 11728},   // 117.2775 → 117.28
        {"half a cent rounds up", {M::Percent, 0, 5000}, 1, 2},       // 0.015 → 0.02
        {"minus a hundred percent", {M::Percent, 0, -10000}, 12345, 0},
        {"below minus a hundred", {M::Percent, 0, -10100}, 12345, std::nullopt},
        {"percent without a price", {M::Percent, 0, 1000}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = applyPriceChange(c.change, c.current);
        EXPECT_EQ(out.cents, c.result);
        // A refused change must also say why, so that callers have a text to show.
        if (!c.result) {
            EXPECT_FALSE(out.refusal.empty());
        }
    }
}

TEST(InventoryRules, OnlyAdministratorsAndCreatorsHoldingTheKeyMayEdit) {
    GameAccount a;
    a.createdBy = "creator";
    Principal p;
    p.workspace = "tenant";
    p.loginId = "creator";
    EXPECT_FALSE(mayEdit(p, a)) << "the creator without account.edit";
    p.permissions = {"account.edit"};
    EXPECT_TRUE(mayEdit(p, a));
    // The third argument replaces the default key: being the creator with account.edit does not
    // cover an action that asks for account.batch.
    EXPECT_FALSE(mayEdit(p, a, "account.batch"));
    p.loginId = "someone-else";
    EXPECT_FALSE(mayEdit(p, a));
    // The login is still "someone-else" at this point, so the administrator flag alone grants the
    // edit.
    p.isAdmin = true;
    EXPECT_TRUE(mayEdit(p, a));
}

TEST(InventoryVault, APasswordOpensOnlyForItsOwnRecordAndUnaltered) {
    const auto& vault = testVault();
    // The tenant and account ids are part of what is sealed, so the same ids must be given again
    // to open it. A change of either id scheme would make stored passwords unreadable.
    auto sealed = vault.seal("tenant-1", "account-1", "hunter2-密码");
    EXPECT_EQ(sealed.find("hunter2"), std::string::npos);
    EXPECT_EQ(vault.open("tenant-1", "account-1", sealed), "hunter2-密码");
    EXPECT_FALSE(vault.open("tenant-1", "account-2", sealed)) << "copied onto another account";
    EXPECT_FALSE(vault.open("tenant-2", "account-1", sealed)) << "copied into another tenant";
    auto altered = sealed;
    // Choosing 'B' when the last character is already 'A' makes sure that the text really differs.
    altered.back() = altered.back() == 'A' ? 'B' : 'A';
    EXPECT_FALSE(vault.open("tenant-1", "account-1", altered));
    EXPECT_NE(vault.seal("tenant-1", "account-1", "hunter2-密码"), sealed) << "a fresh nonce every time";
}

// Fixture for the tests that need a database; the parameter picks the backend.
class InventoryRecord : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        s = serviceOrSkip(GetParam());
        // A skip in SetUp also keeps the test body from running, so the tests can use s without
        // checking it.
        if (!s) GTEST_SKIP() << skipReason();
        s->seedCast();
        game = makeGame(*s, "王者荣耀", {{"QQ", "安卓QQ"}, {"WX", "安卓微信"}});
        region = makeServer(*s, game, "安卓区");
        // The server hangs under the region, which is why the region is made first and why its
        // wire name later reads "安卓区 / 一区".
        server = makeServer(*s, game, "一区", region);
        level = makeAttribute(*s, game, "等级", "number", "number", "LEVEL");
    }
    GameAccount draft() {
        GameAccount a;
        a.gameId = game;
        a.accountType = "QQ";
        a.serverId = server;
        a.loginAccount = "player001";
        a.priceCents = 10000;
        a.costCents = 6000;
        // Unsorted and with a duplicate on purpose: the record must come back with tag-a and
        // tag-b, once each and in order.
        a.tagIds = {"tag-b", "tag-a", "tag-b"};
        // Attribute values are keyed by the definition's id, not by its code or label.
        a.gameAttributes = {{level, 30}};
        return a;
    }
    std::unique_ptr<TestService> s;
    std::string game, region, server, level;
};

TEST_P(InventoryRecord, CreationNumbersPerTenantAndKeepsTagsProvenanceAndCatalogueReferences) {
    // makeAccount takes the draft by value and returns the copy that the create primitive has
    // filled in, so the id and number are available here without another read.
    auto first = makeAccount(*s, "tenant_a_admin", s->tenantA, draft(), "secret-pass");
    auto second = makeAccount(*s, "tenant_a_admin", s->tenantA, draft());
    auto other = makeAccount(*s, "tenant_b_admin", s->tenantB, draft());
    EXPECT_EQ(first.number, "A00001");
    EXPECT_EQ(second.number, "A00002");
    EXPECT_EQ(other.number, "A00001") << "each tenant has its own sequence";

    auto a = stored(*s, s->tenantA, first.id);
    EXPECT_EQ(a.version, 1);
    EXPECT_EQ(a.createdBy, loginIdOf(*s, "tenant_a_admin"));
    EXPECT_EQ(a.tagIds, (std::vector<std::string>{"tag-a", "tag-b"}));
    EXPECT_EQ(a.effective(), "待上架");
    ASSERT_TRUE(a.passwordSealed);
    EXPECT_EQ(testVault().open(s->tenantA, a.id, *a.passwordSealed), "secret-pass");
    EXPECT_EQ(s->count("game_accounts", "password_sealed LIKE '%secret-pass%'"), 0);
    EXPECT_FALSE(stored(*s, s->tenantA, second.id).hasPassword());

    auto sources = s->app().storage().read([&](soci::session& sql) { return fieldSourcesOf(sql, s->tenantA, a.id); });
    for (const char* f : {"gameId", "loginAccount", "sellingPrice", "costPrice", "password", "tagIds"})
        EXPECT_EQ(sources[f].source, "manual") << f;
    EXPECT_TRUE(sources.count("gameAttributes." + level));
    EXPECT_FALSE(sources.count("uid")) << "no provenance for a field without a value";

    // The region gets no row of its own; only the server that the account names directly is
    // indexed.
    EXPECT_EQ(s->count("catalog_account_refs", "account_id = '" + a.id + "'"), 4) << "game, type, server, attribute";
    EXPECT_EQ(s->count("catalog_account_refs", "account_id = '" + a.id + "' AND kind = 'attribute' AND ref = '" + level + "'"), 1);

    // The id is real and only the tenant is wrong, so this shows that the lookup filters by both.
    auto foreign = s->app().storage().read([&](soci::session& sql) { return findAccount(sql, s->tenantB, first.id); });
    EXPECT_FALSE(foreign) << "another tenant's account is not found";
}

TEST_P(InventoryRecord, UpdatesWriteTheDifferenceWithItsChangeLogAndGuardTheVersion) {
    auto a = makeAccount(*s, "tenant_a_admin", s->tenantA, draft());
    // The update works from the difference between two full records, so the edited copy starts out
    // equal to the stored one.
    auto after = a;
    after.priceCents = 12000;
    after.tagIds = {"tag-c"};
    after.gameAttributes = json::object();
    after.serverId = "";
    bool changed = false;
    asMember(*s, "tenant_a_admin", s->tenantA, [&](Change& c) {
        changed = updateAccount(c, a, after, {.note = {"manual", "批量改价"}});
    });
    EXPECT_TRUE(changed);
    auto now = stored(*s, s->tenantA, a.id);
    EXPECT_EQ(now.version, 2);
    EXPECT_EQ(now.priceCents, 12000);
    EXPECT_EQ(now.tagIds, std::vector<std::string>{"tag-c"});

    auto log = s->app().storage().read([&](soci::session& sql) { return changesOf(sql, s->tenantA, a.id); });
    std::map<std::string, ChangeEntry> byField;
    // Keyed by field, a second entry for the same field would replace the first; the size below
    // therefore counts changed fields, not log rows.
    for (const auto& e : log) byField[e.field] = e;
    ASSERT_EQ(byField.size(), 4u) << "price, tags, server, attribute";
    // Prices are logged as decimal text, not as cents: 10000 becomes "100.00".
    EXPECT_EQ(byField["sellingPrice"].before, "100.00");
    EXPECT_EQ(byField["sellingPrice"].after, "120.00");
    EXPECT_EQ(byField["sellingPrice"].reason, "批量改价");
    EXPECT_EQ(byField["tagIds"].before, "tag-a,tag-b");
    // Each attribute is logged under its own field name, and a removed one has an empty after
    // value.
    EXPECT_EQ(byField["gameAttributes." + level].before, "30");
    EXPECT_EQ(byField["gameAttributes." + level].after, "");
    // Creation left four references; the game and the account type remain.
    EXPECT_EQ(s->count("catalog_account_refs", "account_id = '" + a.id + "'"), 2) << "server and attribute dropped";

    // A stale version is refused before anything is written.
    auto again = now;
    again.priceCents = 1;
    auto logs = s->snapshot("game_account_changes");
    // The row is at version 2 after the update above, so an expected version of 1 must throw. The
    // price differs as well, so a missing guard would show in the row and in the log.
    EXPECT_THROW(asMember(*s, "tenant_a_admin", s->tenantA,
                          [&](Change& c) { updateAccount(c, now, again, {.expectedVersion = 1}); }),
                 ApiError);
    EXPECT_EQ(stored(*s, s->tenantA, a.id).priceCents, 12000);
    EXPECT_EQ(s->snapshot("game_account_changes"), logs);

    // Nothing different: nothing written, the version stays.
    asMember(*s, "tenant_a_admin", s->tenantA, [&](Change& c) { changed = updateAccount(c, now, now); });
    EXPECT_FALSE(changed);
    EXPECT_EQ(stored(*s, s->tenantA, a.id).version, 2);
}

TEST_P(InventoryRecord, APasswordChangeIsLoggedWithoutItsValue) {
    auto a = makeAccount(*s, "tenant_a_admin", s->tenantA, draft(), "old-secret");
    asMember(*s, "tenant_a_admin", s->tenantA, [&](Change& c) {
        // Both records are the same, because a password change travels in the options. It still
        // counts as a change and raises the version to 2.
        updateAccount(c, a, a, {.newPassword = std::string("new-secret")}, &testVault());
    });
    auto now = stored(*s, s->tenantA, a.id);
    EXPECT_EQ(testVault().open(s->tenantA, a.id, *now.passwordSealed), "new-secret");
    EXPECT_EQ(now.version, 2);
    auto everything = s->snapshot("game_account_changes") + s->snapshot("operation_logs") +
                      s->snapshot("game_account_field_sources");
    // Both the old and the new password contain "secret", so one search covers the two of them.
    EXPECT_EQ(everything.find("secret"), std::string::npos) << everything;
    EXPECT_EQ(s->count("game_account_changes", "field = 'password' AND after_value = '已修改'"), 1);

    // Clearing seals nothing, so no vault is passed.
    asMember(*s, "tenant_a_admin", s->tenantA, [&](Change& c) { updateAccount(c, now, now, {.clearPassword = true}); });
    EXPECT_FALSE(stored(*s, s->tenantA, a.id).hasPassword());
}

TEST_P(InventoryRecord, TheWireFormMasksCostAndLoginAndNeverCarriesThePassword) {
    auto a = stored(*s, s->tenantA, makeAccount(*s, "tenant_a_admin", s->tenantA, draft(), "pw-123456").id);
    // Set only on the copy in memory. With 31 days of cooldown it ends on 2027-01-01, which is 11
    // days after the 21 December used as now.
    a.rebindAt = "2026-12-01";
    // The display names are looked up in one read beforehand and handed to toJson.
    auto names = s->app().storage().read([&](soci::session& sql) { return catalogNamesFor(sql, {a}); });
    auto now = shanghai("2026-12-21T12:00");

    auto full = toJson(a, {.seesCost = true, .seesLogin = true, .now = now}, names);
    EXPECT_EQ(full["costPrice"], "60.00");
    EXPECT_EQ(full["sellingPrice"], "100.00");
    EXPECT_EQ(full["loginAccount"], "player001");
    EXPECT_EQ(full["hasPassword"], true);
    EXPECT_EQ(full["gameName"], "王者荣耀");
    EXPECT_EQ(full["accountTypeName"], "安卓QQ");
    EXPECT_EQ(full["serverName"], "安卓区 / 一区");
    EXPECT_EQ(full["rebindCooldownUntil"], "2027-01-01");
    EXPECT_EQ(full["rebindCooldownDays"], 11);
    EXPECT_FALSE(full.contains("recoveryStatus")) << "no open recovery order";
    auto text = full.dump();
    EXPECT_EQ(text.find("pw-123456"), std::string::npos);
    EXPECT_EQ(text.find("v1."), std::string::npos) << "nor the sealed value";

    // Neither right is given here. The cost is left out altogether, while the login stays present
    // as a mask, so clients must expect a missing key for one and a placeholder for the other.
    auto plain = toJson(a, {.now = now}, names);
    EXPECT_FALSE(plain.contains("costPrice"));
    EXPECT_EQ(plain["loginAccount"], kMaskedLogin);
    EXPECT_EQ(plain["sellingPrice"], "100.00");
}

INSTANTIATE_TEST_SUITE_P(Backends, InventoryRecord, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param) == "SQLite" ? "Sqlite" : "Postgres"; });

}  // namespace
}  // namespace wb::test::inventory
