// GET /game-accounts on both databases, over one small inventory whose seven accounts each stand for one
// effective status: every filter key alone and the hard combinations, refused queries, sorting with nulls last,
// paging, the figures (the status counts partition the filtered accounts whatever the status filter), cost and
// login masking, and tenants kept apart.
#include <gtest/gtest.h>

#include <cmath>

#include "inventory/game_account.h"
#include "inventory_support.h"
#include "tools/business_time.h"

namespace wb::test::inventory {
namespace {

using Query = std::vector<std::pair<std::string, std::string>>;

// Counts in whole days from today's business date and converts back, so an offset may cross the
// end of a month or year.
std::string daysFromToday(int offset) {
    auto today = tools::daysFromCivil(tools::businessDateOf(tools::nowMillis()));
    return tools::formatDate(tools::civilFromDays(today + offset));
}

// Each test gets its own service with the same seven accounts of tenant A and one of tenant B. The
// expected lists, sums and counts in the tests are worked out by hand from these accounts, so a
// change to one of them has to be followed through all the tests.
class InventoryList : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        s = serviceOrSkip(GetParam());
        if (!s) GTEST_SKIP() << skipReason();
        s->seedCast();
        // Lacks the rights to costs, logins and the recovery view. It may create accounts because
        // A00003 is made in its name, for the createdBy filter.
        clerk = addEmployee(*s, s->tenantA, "inventory_clerk", {"account.view", "account.create"});
        g1 = makeGame(*s, "王者荣耀", {{"QQ", "安卓QQ"}, {"WX", "安卓微信"}}, "腾讯");
        // The trailing space is deliberate: the vendor filter 腾讯 has to find the accounts of both
        // games, 1 to 5.
        g2 = makeGame(*s, "和平精英", {}, "腾讯 ");
        g3 = makeGame(*s, "原神", {}, "米哈游");
        // The parent of the two servers below. A00004 sits on the region itself, so a filter by
        // region has to match it as well as the accounts on its servers.
        region = makeServer(*s, g1, "安卓区");
        s1 = makeServer(*s, g1, "一区", region);
        s2 = makeServer(*s, g1, "二区", region);
        level = makeAttribute(*s, g1, "等级", "number", "number", "LEVEL", {{"integer", true}, {"min", "1"}, {"max", "30"}});
        skin = makeAttribute(*s, g1, "皮肤", "select", "option", "SKIN");
        skinA = makeOption(*s, g1, skin, "典藏", "A");
        skinB = makeOption(*s, g1, skin, "传说", "B");
        heroes = makeAttribute(*s, g1, "英雄", "multi_select", "option_list", "HEROES");
        heroA = makeOption(*s, g1, heroes, "李白", "LB");
        heroB = makeOption(*s, g1, heroes, "貂蝉", "DC");
        verified = makeAttribute(*s, g1, "已实名", "switch", "boolean", "VERIFIED");
        remark = makeAttribute(*s, g1, "说明", "text", "string", "REMARK");
        // The last argument makes the attribute not filterable. A00001 holds "x" in it, and a
        // filter for "y" still has to return every account of the game.
        hidden = makeAttribute(*s, g1, "隐藏项", "text", "string", "HIDDEN", json::object(), false);

        auto now = tools::nowMillis();
        auto day = tools::kDayMillis;
        // Creates the account through the service and then moves created_at by SQL to a fixed
        // Shanghai time, which the date filters and the default order need. The returned record
        // dates from before that update; the tests take only its id. The calls must keep their
        // order, as acc[n] is expected to carry the number n.
        auto add = [&](const std::string& who, GameAccount a, const std::string& createdAt) {
            auto made = makeAccount(*s, who, s->tenantA, std::move(a));
            s->exec("UPDATE game_accounts SET created_at = " + std::to_string(shanghai(createdAt)) + " WHERE id = '" + made.id + "'");
            return made;
        };
        GameAccount a1;
        a1.gameId = g1, a1.accountType = "QQ", a1.serverId = s1, a1.loginAccount = "alpha_01", a1.uid = "10001";
        a1.realNameStatus = "可二次", a1.boundPhone = "13800000001", a1.sellerPhone = "13900000001";
        a1.priceCents = 10000, a1.costCents = 6000, a1.tagIds = {"T1"}, a1.distributionTagId = "D1";
        a1.recoveryEmployeeId = "E1", a1.recoveryChannelId = "C1", a1.acquiredAt = now - 10 * day;
        // Five days after the rebind the cooldown is still running, with 26 days left; A00002, at
        // forty days, is past it. Both are relative to today, so the expectations hold on whatever
        // day the tests run.
        a1.rebindAt = daysFromToday(-5);
        a1.gameAttributes = {{level, 10}, {skin, skinA}, {heroes, {heroA, heroB}}, {verified, true}, {remark, "满级 全皮肤"}, {hidden, "x"}};
        acc[1] = add("tenant_a_admin", a1, "2026-12-20T23:30");

        GameAccount a2;
        // The % in this login, and the %_ in the remark below, are wildcards in SQL LIKE. The
        // searches for them must match the characters themselves.
        a2.gameId = g1, a2.accountType = "WX", a2.serverId = s2, a2.loginAccount = "beta%02", a2.uid = "10002";
        // Neither a cost nor an acquisition date is set. That makes this the one account found by
        // both missing-data filters, the last one in either direction when sorting by acquisition,
        // and one without a known profit.
        a2.realNameStatus = "不可二次", a2.priceCents = 20000, a2.status = "已上架", a2.tagIds = {"T2"};
        a2.distributionTagId = "D2", a2.dataSource = "sync", a2.rebindAt = daysFromToday(-40);
        a2.gameAttributes = {{level, 20}, {skin, skinB}, {heroes, {heroB}}, {verified, false}, {remark, "100%_real"}};
        acc[2] = add("tenant_a_admin", a2, "2026-12-21T00:30");

        GameAccount a3;
        // Has a cost but no price, so it falls out of a price range and counts in the cost total
        // but not in the expected profit.
        a3.gameId = g2, a3.loginAccount = "gamma", a3.realNameStatus = "包人脸", a3.costCents = 5000;
        a3.status = "出售中", a3.recoveryStatus = "回收中", a3.dataSource = "cs", a3.productTitle = "和平 精英 号";
        a3.acquiredAt = now - 4 * day;
        acc[3] = add("inventory_clerk", a3, "2026-12-19T12:00");

        GameAccount a4;
        a4.gameId = g1, a4.accountType = "QQ", a4.serverId = region, a4.loginAccount = "delta";
        // Sold, so it counts in the list's total but not in the stock figures, where its 300 yuan
        // would show at once.
        a4.priceCents = 30000, a4.costCents = 10000, a4.status = "已售出", a4.acquiredAt = now - 30 * day;
        acc[4] = add("tenant_a_admin", a4, "2026-12-18T10:00");

        GameAccount a5;
        a5.gameId = g1, a5.loginAccount = "epsilon", a5.priceCents = 15000, a5.costCents = 9000, a5.status = "售后中";
        a5.acquiredAt = now - 2 * day;
        acc[5] = add("tenant_a_admin", a5, "2026-12-17T10:00");

        GameAccount a6;
        a6.gameId = g3, a6.loginAccount = "zeta", a6.priceCents = 8000, a6.costCents = 4000;
        // The flow status is left at its default, so sorting by flow status puts this account
        // beside A00001. Filters and counts go by the effective status, where 问题号 wins and the
        // account is not found under 待上架.
        a6.accountStatus = "问题号", a6.problemReason = "找回风险", a6.acquiredAt = now - 6 * day;
        acc[6] = add("tenant_a_admin", a6, "2026-12-16T10:00");

        GameAccount a7;
        // Listed and voided at once: the effective status is 作废号, so the filter for 已上架 does not
        // find it and its price stays out of the stock total.
        a7.gameId = g3, a7.loginAccount = "eta", a7.priceCents = 7000, a7.costCents = 3000, a7.status = "已上架";
        a7.accountStatus = "作废号", a7.voidReason = "还号", a7.acquiredAt = now - 8 * day;
        acc[7] = add("tenant_a_admin", a7, "2026-12-15T10:00");

        GameAccount foreign;
        // Same login and game as A00001 on purpose, so that only the tenant tells the two apart.
        foreign.gameId = g1, foreign.loginAccount = "alpha_01", foreign.priceCents = 10000;
        makeAccount(*s, "tenant_b_admin", s->tenantB, foreign);

        asMember(*s, "tenant_a_admin", s->tenantA, [&](Change& c) {
            wb::inventory::Screenshot shot;
            shot.accountId = acc[1].id;
            shot.purpose = "cover";
            shot.mimeType = "image/png";
            shot.byteSize = 3;
            wb::inventory::insertScreenshot(c, shot, "AAAA");
            // Only the dealer's own purposes count for 有截图.
            wb::inventory::Screenshot receipt{.accountId = acc[2].id, .purpose = "sale_receipt", .mimeType = "image/png", .byteSize = 3};
            wb::inventory::insertScreenshot(c, receipt, "AAAA");
        });
    }

    // Unless the query pages or sorts by itself, asks for ascending numbers and a page of 100, so
    // all matches arrive at once in the order the expected lists are written in. A query with only
    // pageSize keeps the service's default order.
    Answer list(const Query& q, const std::string& as = "tenant_a_admin") {
        Query full = q;
        bool paged = false;
        for (const auto& [k, v] : q) paged = paged || k == "pageSize" || k == "sortBy";
        if (!paged) full.insert(full.end(), {{"sortBy", "number"}, {"sortOrder", "asc"}, {"pageSize", "100"}});
        return s->call(get("/game-accounts" + queryString(full), as));
    }
    // The numbers ("1" for A00001) of the rows, in order.
    static std::vector<int> numbers(const Answer& a) {
        std::vector<int> out;
        // Drops the leading letter; stoi reads the rest as decimal despite its zeros, so "A00004"
        // gives 4.
        for (const auto& item : a.body["items"]) out.push_back(std::stoi(item["number"].get<std::string>().substr(1)));
        return out;
    }

    std::unique_ptr<TestService> s;
    std::string clerk, g1, g2, g3, region, s1, s2, level, skin, skinA, skinB, heroes, heroA, heroB, verified, remark, hidden;
    // Keyed by the account's number, 1 to 7.
    std::map<int, GameAccount> acc;
};

TEST_P(InventoryList, EachFilterAloneAndTheHardCombinations) {
    struct Case {
        std::string name;
        Query query;
        std::vector<int> expected;
        std::string as = "tenant_a_admin";
    };
    const std::string all = "all";
    // Most cases pass statuses=all so that the filter under test alone decides. Amounts in queries
    // are yuan and those of the accounts cents: 100 to 200.00 takes A00001 (10000), A00002 (20000)
    // and A00005 (15000), while A00003 without a price is left out. Filters on data the seed does
    // not contain, such as sales and listings, expect an empty list, which shows that they are
    // applied and not skipped.
    std::vector<Case> cases = {
        {"no filter but all statuses", {{"statuses", all}}, {1, 2, 3, 4, 5, 6, 7}},
        {"q: login", {{"statuses", all}, {"q", "ALPHA"}}, {1}},
        {"q: number", {{"statuses", all}, {"q", "a00004"}}, {4}},
        {"q: bound phone", {{"statuses", all}, {"q", "13800000001"}}, {1}},
        {"q: seller phone", {{"statuses", all}, {"q", "13900000001"}}, {1}},
        {"q: uid", {{"statuses", all}, {"q", "10002"}}, {2}},
        {"q: every term in some column", {{"statuses", all}, {"q", "和平 号"}}, {3}},
        {"q: % matches itself", {{"statuses", all}, {"q", "%"}}, {2}},
        {"q: _ matches itself", {{"statuses", all}, {"q", "a_0"}}, {1}},
        {"q: the masked login is not searchable", {{"statuses", all}, {"q", "alpha"}}, {}, "inventory_clerk"},
        {"gameId", {{"statuses", all}, {"gameId", g1}}, {1, 2, 4, 5}},
        {"accountType", {{"statuses", all}, {"accountType", "QQ"}}, {1, 4}},
        {"serverId: a region takes its servers", {{"statuses", all}, {"serverId", region}}, {1, 2, 4}},
        {"serverId: one server", {{"statuses", all}, {"serverId", s1}}, {1}},
        {"vendor: trimmed names agree", {{"statuses", all}, {"vendor", "腾讯"}}, {1, 2, 3, 4, 5}},
        {"vendor: unknown", {{"statuses", all}, {"vendor", "无此厂商"}}, {}},
        {"accountStatus", {{"statuses", all}, {"accountStatus", "问题号"}}, {6}},
        {"realNameStatus", {{"statuses", all}, {"realNameStatus", "包人脸"}}, {3}},
        {"rebindCooldown active", {{"statuses", all}, {"rebindCooldown", "active"}}, {1}},
        {"rebindCooldown none, also without a rebind date", {{"statuses", all}, {"rebindCooldown", "none"}}, {2, 3, 4, 5, 6, 7}},
        {"price range, both ends included", {{"statuses", all}, {"minPrice", "100"}, {"maxPrice", "200.00"}}, {1, 2, 5}},
        {"cost range", {{"statuses", all}, {"minCost", "50"}, {"maxCost", "60"}}, {1, 3}},
        {"sale price: no sales yet", {{"statuses", all}, {"minSalePrice", "1"}}, {}},
        // 23:30 and 00:30 in Shanghai fall on the same UTC day; the business day tells them apart.
        {"created on the business day after midnight", {{"statuses", all}, {"createdFrom", "2026-12-21"}, {"createdTo", "2026-12-21"}}, {2}},
        {"created up to the day before midnight", {{"statuses", all}, {"createdFrom", "2026-12-20"}, {"createdTo", "2026-12-20"}}, {1}},
        {"created from", {{"statuses", all}, {"createdFrom", "2026-12-18"}}, {1, 2, 3, 4}},
        {"createdBy: an employee's id", {{"statuses", all}, {"createdBy", clerk}}, {3}},
        {"createdBy: the administrator's own user name", {{"statuses", all}, {"createdBy", "tenant_a_admin"}}, {1, 2, 4, 5, 6, 7}},
        {"hasScreenshot 1 (a receipt does not count)", {{"statuses", all}, {"hasScreenshot", "1"}}, {1}},
        {"hasScreenshot 0", {{"statuses", all}, {"hasScreenshot", "0"}}, {2, 3, 4, 5, 6, 7}},
        {"hasPhone 1", {{"statuses", all}, {"hasPhone", "1"}}, {1}},
        {"hasPhone 0", {{"statuses", all}, {"hasPhone", "0"}}, {2, 3, 4, 5, 6, 7}},
        {"recoveryStatus 回收中", {{"statuses", all}, {"recoveryStatus", "回收中"}}, {3}},
        {"recoveryStatus 已完成 includes no recovery order", {{"statuses", all}, {"recoveryStatus", "已完成"}}, {1, 2, 4, 5, 6, 7}},
        {"recoveryStatus 已退还", {{"statuses", all}, {"recoveryStatus", "已退还"}}, {}},
        {"recoveryEmployeeId", {{"statuses", all}, {"recoveryEmployeeId", "E1"}}, {1}},
        {"recoveryChannelId", {{"statuses", all}, {"recoveryChannelId", "C1"}}, {1}},
        {"tagId", {{"statuses", all}, {"tagId", "T2"}}, {2}},
        {"distributionTagId", {{"statuses", all}, {"distributionTagId", "D1"}}, {1}},
        {"listingChannelId: no listings yet", {{"statuses", all}, {"listingChannelId", "pangxie"}}, {}},
        {"channelState: no listings yet", {{"statuses", all}, {"channelState", "审核通过"}}, {}},
        {"codes with mixed separators: no listings yet", {{"statuses", all}, {"codes", "P1, P2\nP3；P4，P5 P6"}, {"codeChannel", "pangxie"}}, {}},
        {"codeChannel alone restricts nothing", {{"statuses", all}, {"codeChannel", "pangxie"}}, {1, 2, 3, 4, 5, 6, 7}},
        {"reviewResult: no listings yet", {{"statuses", all}, {"reviewResult", "审核通过"}}, {}},
        {"dataIssue cost-missing", {{"statuses", all}, {"dataIssue", "cost-missing"}}, {2}},
        {"dataIssue acquired-missing", {{"statuses", all}, {"dataIssue", "acquired-missing"}}, {2}},
        {"dataIssue organize: no issues yet", {{"statuses", all}, {"dataIssue", "organize"}}, {}},
        {"dataSource sync", {{"statuses", all}, {"dataSource", "sync"}}, {2}},
        {"dataSource cs", {{"statuses", all}, {"dataSource", "cs"}}, {3}},
        {"attribute: level number", {{"statuses", all}, {"gameId", g1}, {"attribute." + level, "10"}}, {1}},
        {"attribute: option", {{"statuses", all}, {"gameId", g1}, {"attribute." + skin, skinB}}, {2}},
        {"attribute: list holds the option", {{"statuses", all}, {"gameId", g1}, {"attribute." + heroes, heroB}}, {1, 2}},
        {"attribute: list holds the other option", {{"statuses", all}, {"gameId", g1}, {"attribute." + heroes, heroA}}, {1}},
        {"attribute: yes/no", {{"statuses", all}, {"gameId", g1}, {"attribute." + verified, "false"}}, {2}},
        {"attribute: text contains", {{"statuses", all}, {"gameId", g1}, {"attribute." + remark, "全皮肤"}}, {1}},
        {"attribute: text with % matches itself", {{"statuses", all}, {"gameId", g1}, {"attribute." + remark, "0%_"}}, {2}},
        {"attribute: not filterable is ignored", {{"statuses", all}, {"gameId", g1}, {"attribute." + hidden, "y"}}, {1, 2, 4, 5}},
        {"attribute range: min", {{"statuses", all}, {"gameId", g1}, {"attributeMin." + level, "15"}}, {2}},
        {"attribute range: both", {{"statuses", all}, {"gameId", g1}, {"attributeMin." + level, "5"}, {"attributeMax." + level, "15"}}, {1}},
        {"statuses none", {{"statuses", "none"}}, {}},
        {"statuses two flow statuses", {{"statuses", "待上架,已上架"}}, {1, 2}},
        {"statuses the account statuses", {{"statuses", "问题号,作废号"}}, {6, 7}},
        {"statuses unknown entries dropped", {{"statuses", "待上架,bogus"}}, {1}},
        {"statuses naming nothing known", {{"statuses", "bogus"}}, {}},
        {"a single status from a link", {{"status", "出售中"}}, {3}},
        {"no status filter at all", {}, {1, 2, 3, 4, 5, 6, 7}},
        {"link: 待上架 and 正常", {{"status", "待上架"}, {"accountStatus", "正常"}}, {1}},
        {"five filters together",
         {{"statuses", all}, {"gameId", g1}, {"minPrice", "100"}, {"attribute." + heroes, heroB}, {"hasPhone", "0"}, {"realNameStatus", "不可二次"}},
         {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = list(c.query, c.as);
        // Stops the whole test, since an error answer has no items for numbers() to read.
        ASSERT_EQ(a.status, 200) << a.response.body;
        EXPECT_EQ(numbers(a), c.expected);
        // Holds because each expected list fits on one page; total counts the matches, not the
        // rows of the page.
        EXPECT_EQ(a.body["total"], c.expected.size());
    }
}

TEST_P(InventoryList, RefusesQueriesItCannotReadNamingTheKey) {
    struct Case {
        std::string name;
        Query query;
        int status;
        std::string code, field;
        std::string as = "tenant_a_admin";
    };
    // A range that is upside down is blamed on its lower bound. 400 stands for a value the service
    // cannot accept and 403 for one that is valid but needs a right the caller lacks; the field
    // names the query key in both.
    const std::vector<Case> cases = {
        {"price not an amount", {{"minPrice", "abc"}}, 400, "VALIDATION_FAILED", "minPrice"},
        {"price with three decimals", {{"maxPrice", "1.005"}}, 400, "VALIDATION_FAILED", "maxPrice"},
        {"price range upside down", {{"minPrice", "300"}, {"maxPrice", "100"}}, 400, "VALIDATION_FAILED", "minPrice"},
        {"sale price range upside down", {{"minSalePrice", "3"}, {"maxSalePrice", "1"}}, 400, "VALIDATION_FAILED", "minSalePrice"},
        {"not a calendar day", {{"createdFrom", "2026-13-01"}}, 400, "VALIDATION_FAILED", "createdFrom"},
        {"unknown sort key", {{"sortBy", "loginAccount"}}, 400, "VALIDATION_FAILED", "sortBy"},
        {"page too large", {{"pageSize", "1000"}}, 400, "VALIDATION_FAILED", "pageSize"},
        {"unknown single status", {{"status", "已删除"}}, 400, "VALIDATION_FAILED", "status"},
        {"unknown account status", {{"accountStatus", "冻结"}}, 400, "VALIDATION_FAILED", "accountStatus"},
        {"unknown rebind value", {{"rebindCooldown", "soon"}}, 400, "VALIDATION_FAILED", "rebindCooldown"},
        {"unknown data issue", {{"dataIssue", "all"}}, 400, "VALIDATION_FAILED", "dataIssue"},
        {"search too long", {{"q", std::string(101, 'x')}}, 400, "VALIDATION_FAILED", "q"},
        {"bad attribute id", {{"attribute.a b", "1"}}, 400, "VALIDATION_FAILED", "attribute.a b"},
        {"cost range without account.cost", {{"minCost", "1"}}, 403, "FORBIDDEN", "minCost", "inventory_clerk"},
        {"missing cost without account.cost", {{"dataIssue", "cost-missing"}}, 403, "FORBIDDEN", "dataIssue", "inventory_clerk"},
        {"recovery view without its key", {{"view", "recovery"}}, 403, "FORBIDDEN", "view", "inventory_clerk"},
        {"unknown view", {{"view", "sales"}}, 400, "VALIDATION_FAILED", "view"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = list(c.query, c.as);
        // EXPECT lets the remaining cases run after a failure, and value() with a default keeps an
        // answer without these keys from throwing.
        EXPECT_EQ(a.status, c.status) << a.response.body;
        EXPECT_EQ(a.body.value("code", ""), c.code);
        EXPECT_EQ(a.body.value("field", ""), c.field);
    }
    // The counterpart of the 403 above: the same query succeeds with the right, so the refusal was
    // not about the value.
    EXPECT_EQ(list({{"view", "recovery"}}).status, 200) << "the administrator holds account.recovery-view";
}

TEST_P(InventoryList, SortsWithNullsLastAndPages) {
    struct Case {
        std::string name;
        Query query;
        std::vector<int> expected;
    };
    // Each query names pageSize or sortBy, so list() adds nothing to it. Without sortOrder the
    // order is descending. By acquisition the accounts lie 30, 10, 8, 6, 4 and 2 days back as 4,
    // 1, 7, 6, 3, 5; A00002 has no date and ends both directions, so descending is not simply the
    // reverse. With five rows a page the seven accounts fill two pages, and the third is empty.
    const std::vector<Case> cases = {
        {"default: newest first", {{"statuses", "all"}, {"pageSize", "20"}}, {2, 1, 3, 4, 5, 6, 7}},
        {"number descending", {{"statuses", "all"}, {"sortBy", "number"}}, {7, 6, 5, 4, 3, 2, 1}},
        {"acquired ascending, the unknown last", {{"statuses", "all"}, {"sortBy", "acquiredAt"}, {"sortOrder", "asc"}}, {4, 1, 7, 6, 3, 5, 2}},
        {"acquired descending, the unknown still last", {{"statuses", "all"}, {"sortBy", "acquiredAt"}}, {5, 3, 6, 7, 1, 4, 2}},
        {"flow status in its own order", {{"statuses", "all"}, {"sortBy", "status"}, {"sortOrder", "asc"}}, {1, 6, 2, 7, 3, 4, 5}},
        {"real-name status, the unrecorded last", {{"statuses", "all"}, {"sortBy", "realNameStatus"}, {"sortOrder", "asc"}}, {1, 2, 3, 4, 5, 6, 7}},
        {"second page of two", {{"statuses", "all"}, {"sortBy", "number"}, {"sortOrder", "asc"}, {"pageSize", "2"}, {"page", "2"}}, {3, 4}},
        {"a page past the end", {{"statuses", "all"}, {"sortBy", "number"}, {"pageSize", "5"}, {"page", "3"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = list(c.query);
        ASSERT_EQ(a.status, 200) << a.response.body;
        EXPECT_EQ(numbers(a), c.expected);
        // The total stays at seven on each page, also on the one past the end.
        EXPECT_EQ(a.body["total"], 7);
    }
}

TEST_P(InventoryList, FiguresCoverTheFilteredStockAndCountStatusesWithoutTheStatusFilter) {
    // Turns the list of status and count pairs into a map, so two answers can be compared whatever
    // the order of their entries.
    auto counts = [](const Answer& a) {
        std::map<std::string, std::int64_t> out;
        for (const auto& e : a.body["stats"]["statuses"]) out[e["status"]] = e["count"];
        return out;
    };
    auto everything = list({{"statuses", "all"}});
    ASSERT_EQ(everything.status, 200);
    auto partition = counts(everything);
    // Checked before the loop because operator[] on the map adds a zero for a missing status,
    // which would blur a missing entry with a count of zero.
    ASSERT_EQ(partition.size(), 7u);
    std::int64_t sum = 0;
    for (const auto& status : wb::inventory::statusVocabulary()) {
        // Each of the seven accounts stands for a different effective status, so each count is
        // one.
        EXPECT_EQ(partition[status], 1) << status;
        sum += partition[status];
    }
    EXPECT_EQ(sum, everything.body["total"]);

    // In stock: neither sold (A00004) nor voided (A00007); unknown prices count for nothing.
    EXPECT_EQ(everything.body["totalSellingPrice"], "530.00");
    // A00001 60 + A00003 50 + A00005 90 + A00006 40 = 240; A00002 has no cost.
    EXPECT_EQ(everything.body["totalCost"], "240.00");
    // Profit needs both price and cost, which A00001 (40), A00005 (60) and A00006 (40) have: three
    // accounts, 140 together.
    EXPECT_EQ(everything.body["stats"]["profitCovered"], 3);
    EXPECT_EQ(everything.body["stats"]["expectedProfit"], "140.00");
    EXPECT_EQ(everything.body["stats"]["online"], json::array());
    double expectedDays = 0;
    auto now = tools::nowMillis();
    // The five accounts in stock, hence the division by 5 below. They are read again because the
    // records in acc were returned before add() moved their created_at.
    for (int n : {1, 2, 3, 5, 6}) {
        auto a = stored(*s, s->tenantA, acc[n].id);
        expectedDays += static_cast<double>(now - wb::inventory::stockBasis(a)) / tools::kDayMillis / 5;
    }
    // The clock here is read after the answer was made, so the two averages cannot agree to the
    // last digit.
    EXPECT_NEAR(everything.body["stats"]["avgStockDays"].get<double>(), expectedDays, 0.11);

    // Narrowed to two statuses: totals follow, the counts stay those of every status.
    auto two = list({{"statuses", "待上架,已上架"}});
    EXPECT_EQ(two.body["total"], 2);
    EXPECT_EQ(two.body["totalSellingPrice"], "300.00");
    // Only A00001 has a cost, so the sum is 60 and the profit covers one account.
    EXPECT_EQ(two.body["totalCost"], "60.00");
    EXPECT_EQ(two.body["stats"]["profitCovered"], 1);
    EXPECT_EQ(counts(two), partition);

    auto none = list({{"statuses", "none"}});
    EXPECT_EQ(none.body["total"], 0);
    EXPECT_EQ(none.body["totalSellingPrice"], "0.00");
    // An average over no accounts is null rather than 0, and the expected profit is left out
    // altogether.
    EXPECT_TRUE(none.body["stats"]["avgStockDays"].is_null());
    EXPECT_FALSE(none.body["stats"].contains("expectedProfit"));
    EXPECT_EQ(counts(none), partition);

    // Other filters do narrow the counts.
    auto game = counts(list({{"statuses", "none"}, {"gameId", g3}}));
    EXPECT_EQ(game["问题号"], 1);
    EXPECT_EQ(game["作废号"], 1);
    EXPECT_EQ(game["待上架"], 0);
}

// Without other filters the figures come from the totals the database keeps; they must agree with a count of
// the accounts however the accounts were written.
TEST_P(InventoryList, TheKeptFiguresAgreeWithTheAccountsThroughEveryKindOfWrite) {
    // Asks for one row and drops the items, so that two answers can be compared as a whole by
    // their figures. The four statuses select A00001, A00002, A00005 and A00006 as seeded.
    auto figures = [&](const Query& extra) {
        Query q = {{"statuses", "待上架,已上架,售后中,问题号"}, {"pageSize", "1"}};
        q.insert(q.end(), extra.begin(), extra.end());
        auto a = list(q);
        EXPECT_EQ(a.status, 200) << a.response.body;
        a.body.erase("items");
        return a.body;
    };
    // Puts the same question twice, once answered from the kept totals and once by counting. The
    // early createdFrom shuts out no account; it is there just to take the other path.
    auto agree = [&](const char* step) {
        SCOPED_TRACE(step);
        auto kept = figures({});
        auto counted = figures({{"createdFrom", "2000-01-01"}});  // any filter makes the list count
        EXPECT_EQ(kept, counted);
        return kept;
    };
    auto first = agree("as seeded");
    EXPECT_EQ(first["total"], 4);

    asMember(*s, "tenant_a_admin", s->tenantA, [&](Change& c) {
        auto before = stored(*s, s->tenantA, acc[1].id);
        // updateAccount gets the record as it was and as it shall be, so each change starts from a
        // freshly read copy. The first moves A00001 out of stock and removes its cost.
        auto after = before;
        after.status = "已售出";
        after.costCents.reset();
        wb::inventory::updateAccount(c, before, after);
        before = stored(*s, s->tenantA, acc[5].id);
        after = before;
        // A00005 keeps its status while its age and price change, so the sums have to follow even
        // when no count does.
        after.acquiredAt = tools::nowMillis() - 100 * tools::kDayMillis;
        after.priceCents = 1;
        wb::inventory::updateAccount(c, before, after);
    });
    agree("after updates through the record");
    // These three statements go around updateAccount, so the kept totals have to follow the rows
    // themselves and not just the service's own writes.
    s->exec("UPDATE game_accounts SET account_status = '问题号' WHERE id = '" + acc[2].id + "'");
    s->exec("UPDATE game_accounts SET deleted_at = 1 WHERE id = '" + acc[6].id + "'");
    s->exec("DELETE FROM game_accounts WHERE id = '" + acc[7].id + "'");
    auto last = agree("after writes by hand, a soft and a hard delete");
    // A00001 is sold, which the four statuses do not include, and A00006 is deleted.
    EXPECT_EQ(last["total"], 2) << "A00002 (now 问题号) and A00005";
    auto everything = list({{"statuses", "all"}});
    // Seven less the soft-deleted A00006 and the removed A00007; the sold A00001 is still listed.
    EXPECT_EQ(everything.body["total"], 5);
    EXPECT_EQ(everything.body["stats"]["statuses"][0]["count"], 0) << "待上架: A00001 sold, A00006 deleted";
}

TEST_P(InventoryList, CostFiguresAndLoginsStayHiddenFromWhoMayNotSeeThem) {
    auto a = list({{"statuses", "all"}}, "inventory_clerk");
    ASSERT_EQ(a.status, 200) << a.response.body;
    // Hidden figures are missing from the answer altogether. A null would say that the value is
    // unknown, as it does for A00002 below.
    EXPECT_FALSE(a.body.contains("totalCost"));
    EXPECT_FALSE(a.body["stats"].contains("expectedProfit"));
    // Selling prices need no cost right, so this total equals the administrator's.
    EXPECT_EQ(a.body["totalSellingPrice"], "530.00");
    for (const auto& item : a.body["items"]) {
        EXPECT_FALSE(item.contains("costPrice")) << item.dump();
        EXPECT_EQ(item["loginAccount"], "***");
    }
    // Searches the raw answer, so the login may not slip out through another field.
    EXPECT_EQ(a.response.body.find("alpha_01"), std::string::npos);

    auto admin = list({{"statuses", "all"}});
    // list() sorts by number here, so items[0] is A00001, items[1] A00002 and items[3] A00004.
    EXPECT_EQ(admin.body["items"][0]["costPrice"], "60.00");
    EXPECT_TRUE(admin.body["items"][1]["costPrice"].is_null()) << "unknown, not 0.00";
    EXPECT_EQ(admin.body["items"][0]["loginAccount"], "alpha_01");
    EXPECT_EQ(admin.body["items"][0]["coverScreenshotId"].get<std::string>().empty(), false);
    EXPECT_EQ(admin.body["items"][0]["tagIds"], json::array({"T1"}));
    // A server under a region is shown with the region in front; A00004 on the region itself shows
    // just that one name.
    EXPECT_EQ(admin.body["items"][0]["serverName"], "安卓区 / 一区");
    EXPECT_EQ(admin.body["items"][3]["serverName"], "安卓区");
    EXPECT_EQ(admin.body["items"][0]["rebindCooldownDays"], 26);
}

TEST_P(InventoryList, EachTenantSeesOnlyItsOwnAccounts) {
    auto b = list({{"statuses", "all"}}, "tenant_b_admin");
    ASSERT_EQ(b.status, 200);
    // Numbers are counted per tenant, so tenant B's account is also A00001 although tenant A had
    // seven before it.
    EXPECT_EQ(numbers(b), std::vector<int>{1});
    EXPECT_EQ(b.body["stats"]["statuses"][0]["count"], 1);
    auto a = list({{"statuses", "all"}, {"q", "alpha_01"}});
    EXPECT_EQ(numbers(a), std::vector<int>{1});
    // Login and number are the same in both tenants; only the id proves that the right account was
    // found.
    EXPECT_EQ(a.body["items"][0]["id"], acc[1].id);
}

// Both databases run the same cases, so differences in null ordering, LIKE or JSON handling show
// up as a failure on one of them.
INSTANTIATE_TEST_SUITE_P(Backends, InventoryList, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param) == "SQLite" ? "Sqlite" : "Postgres"; });

}  // namespace
}  // namespace wb::test::inventory
