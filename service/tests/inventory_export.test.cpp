// GET /game-accounts/export: the workbook is read back by an independent reader (Debian's python3-openpyxl),
// never by our own code: one sheet per game with its frozen summary row and sums, title band, caption, the
// header from 库存编号 with one column per attribute, the list's filters applied, cost and login masked.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "catalog/images.h"
#include "inventory_support.h"

namespace wb::test::inventory {
namespace {

// Run by the system's python3 with the workbook's path as its one argument. It prints one JSON
// array, an object per sheet, with each cell's value kept in its own type, so numbers can be told
// from text. Dates become text because json cannot write a datetime. Number formats are taken from
// the first row, the summary row.
constexpr const char* kReader = R"PY(
import json, sys, datetime
import openpyxl
book = openpyxl.load_workbook(sys.argv[1])
out = []
for ws in book.worksheets:
    rows = []
    for row in ws.iter_rows():
        cells = []
        for c in row:
            v = c.value
            if isinstance(v, datetime.datetime):
                v = v.strftime("%Y-%m-%d %H:%M")
            cells.append(v)
        rows.append(cells)
    formats = [c.number_format for c in ws[1]]
    merged = [str(r) for r in ws.merged_cells.ranges]
    out.append({"name": ws.title, "freeze": ws.freeze_panes, "rows": rows, "summaryFormats": formats, "merged": merged})
print(json.dumps(out, ensure_ascii=False))
)PY";

// The sheets of the workbook as the reader sees them.
json readBack(const std::string& bytes) {
    // The random part keeps tests that run at the same time from overwriting each other's files.
    auto dir = std::filesystem::temp_directory_path() / ("inventory-export-" + tools::randomHex(6));
    std::filesystem::create_directories(dir);
    auto book = dir / "book.xlsx", script = dir / "read.py";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before python opens it. Binary mode keeps the bytes of the zip container unchanged.
    std::ofstream(book, std::ios::binary) << bytes;
    std::ofstream(script) << kReader;
    std::string command = "/usr/bin/python3 " + script.string() + " " + book.string();
    std::string output;
    if (auto* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (auto n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        // Waits for the script to end, so the directory below is not removed while python still
        // reads from it.
        pclose(pipe);
    }
    std::filesystem::remove_all(dir);
    // With exceptions off, empty or broken output gives a discarded value instead of a throw.
    // sheetsOf() notices that through is_array(), which also covers a python that did not start.
    return json::parse(output, nullptr, false);
}

class InventoryExport : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        s = serviceOrSkip(GetParam());
        // GTEST_SKIP returns from SetUp, so nothing below touches the null service, and the test
        // body is not run either.
        if (!s) GTEST_SKIP() << skipReason();
        s->seedCast();
        // Holds neither account.cost nor account.credentials, which the test of the caller's
        // rights relies on.
        clerk = addEmployee(*s, s->tenantA, "export_clerk", {"account.view", "account.export"});
        makeDictionaryItem(*s, "tenant_a_admin", "recovery_channel", "own", "自营渠道");
        makeDictionaryItem(*s, "tenant_a_admin", "account_tag", "best", "优质库存");
        g1 = makeGame(*s, "王者荣耀", {{"QQ", "安卓QQ"}});
        g2 = makeGame(*s, "原神:国服");
        server = makeServer(*s, g1, "一区");
        level = makeAttribute(*s, g1, "等级", "number", "number", "LEVEL");
        heroes = makeAttribute(*s, g1, "英雄", "multi_select", "option_list", "HEROES");
        heroA = makeOption(*s, g1, heroes, "李白", "LB");
        heroB = makeOption(*s, g1, heroes, "貂蝉", "DC");
        // Amounts are in cents, while the sheet shows them in yuan: 18000 comes back as 180. The
        // three calls below must keep their order, since the tests expect the numbers A00001 to
        // A00003.
        auto make = [&](const std::string& game, const std::string& login, std::optional<std::int64_t> price,
                        std::optional<std::int64_t> cost, json attributes = json::object(), const std::string& status = "待上架") {
            GameAccount a;
            a.gameId = game;
            a.loginAccount = login;
            a.priceCents = price;
            a.costCents = cost;
            a.status = status;
            a.gameAttributes = std::move(attributes);
            // The comma joins both assignments under the one condition, so accounts of the second
            // game get neither a type nor a server.
            if (game == g1) a.accountType = "QQ", a.serverId = server;
            a.acquiredAt = shanghai("2026-12-01T09:30");
            a.recoveryChannelId = "own";
            a.recoveryEmployeeId = clerk;
            // "best" has a dictionary item and "gone" has none, so one cell shows both a resolved
            // name and a bare id.
            a.tagIds = {"best", "gone"};
            return makeAccount(*s, "tenant_a_admin", s->tenantA, a);
        };
        make(g1, "wz-1", 18000, 10000, {{level, 30}, {heroes, {heroA, heroB}}});
        // Without a cost and without heroes, to show that missing values become empty cells and
        // add nothing to the sums.
        make(g1, "wz-2", 20050, std::nullopt, {{level, 12}});
        make(g2, "ys-1", 9999, 5000, json::object(), "已售出");
        // Same game as the wz accounts but another tenant, so a missing tenant filter would put it
        // on their sheet.
        GameAccount foreign;
        foreign.gameId = g1;
        foreign.loginAccount = "other-tenant";
        foreign.priceCents = 100;
        makeAccount(*s, "tenant_b_admin", s->tenantB, foreign);
    }

    Answer exportAs(const std::string& as, const std::vector<std::pair<std::string, std::string>>& q) {
        return s->call(get("/game-accounts/export" + queryString(q), as));
    }
    // Unpacks the base64 file from the JSON answer and has it read back. The checks are EXPECT
    // because ASSERT cannot be used in a function that returns a value; after a failed decode the
    // reader gets an empty file, and the array check fails too.
    json sheetsOf(const Answer& a) {
        EXPECT_EQ(a.body["mimeType"], "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
        auto bytes = wb::catalog::base64Decode(a.body["data"].get<std::string>());
        EXPECT_TRUE(bytes.has_value());
        auto sheets = readBack(bytes.value_or(""));
        EXPECT_TRUE(sheets.is_array()) << "the reader could not open the file";
        return sheets;
    }
    static json sheetNamed(const json& sheets, const std::string& name) {
        for (const auto& sheet : sheets)
            if (sheet["name"] == name) return sheet;
        // Not fatal: the caller goes on with an empty object, so what it looks up there is null.
        ADD_FAILURE() << "no sheet " << name << " in " << sheets.dump();
        return json::object();
    }

    std::unique_ptr<TestService> s;
    std::string clerk, g1, g2, server, level, heroes, heroA, heroB;
};

TEST_P(InventoryExport, OneSheetPerGameWithItsSummaryTitleCaptionAndHeader) {
    // The fields are asked for in a different order from the header expected below: the selling
    // price is second here and the last column there.
    auto a = exportAs("tenant_a_admin", {{"statuses", "all"},
                                         {"fields", "loginAccount,sellingPrice,costPrice,gameAttributes,serverName,acquiredAt"}});
    ASSERT_EQ(a.status, 200) << a.response.body.substr(0, 500);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(a.body["fileName"].get<std::string>().rfind("账号库存-", 0), 0u);
    EXPECT_NE(a.body["fileName"].get<std::string>().find(".xlsx"), std::string::npos);
    auto sheets = sheetsOf(a);
    ASSERT_EQ(sheets.size(), 2u) << sheets.dump();

    auto wz = sheetNamed(sheets, "王者荣耀");
    EXPECT_EQ(wz["freeze"], "A2") << "the summary row stays in view";
    const auto& rows = wz["rows"];
    // Four rows of summary, title, caption and header, then two accounts. ASSERT, because the
    // lines below index up to rows[5].
    ASSERT_GE(rows.size(), 6u);
    EXPECT_EQ(rows[0][0], "汇总 · 2 条");
    EXPECT_EQ(rows[1][0], "账号库存 · 王者荣耀");
    EXPECT_EQ(rows[2][0], "库存明细");
    // Columns in the field order of the export, the attributes one column each in their place.
    json header = {"库存编号", "游戏账号", "区服", "等级", "英雄", "回收价", "收号时间", "报价"};
    EXPECT_EQ(rows[3], header);
    EXPECT_EQ(rows[4], json({"A00001", "wz-1", "一区", 30, "李白、貂蝉", 100, "2026-12-01 09:30", 180}));
    EXPECT_EQ(rows[5], json({"A00002", "wz-2", "一区", 12, nullptr, nullptr, "2026-12-01 09:30", 200.5}));
    // The sums sit in the summary row above their columns, labelled by their number format.
    EXPECT_EQ(rows[0][5], 100);
    // 180 + 200.5. The cost sum before it is 100 alone, as A00002 has no known cost.
    EXPECT_EQ(rows[0][7], 380.5);
    EXPECT_NE(wz["summaryFormats"][5].get<std::string>().find("总回收价"), std::string::npos);
    EXPECT_NE(wz["summaryFormats"][7].get<std::string>().find("总报价"), std::string::npos);
    EXPECT_EQ(wz["merged"], json({"A2:H2"})) << "the title band spans the sheet";

    // A game name with a character sheet names may not hold.
    auto ys = sheetNamed(sheets, "原神国服");
    EXPECT_EQ(ys["rows"][0][0], "汇总 · 1 条");
    EXPECT_EQ(ys["rows"][1][0], "账号库存 · 原神:国服");
    // This game has no attributes, so no column stands between server and cost. The server column
    // stays although the account has no server.
    EXPECT_EQ(ys["rows"][3], json({"库存编号", "游戏账号", "区服", "回收价", "收号时间", "报价"}));
    EXPECT_EQ(ys["rows"][4][5], 99.99);
}

TEST_P(InventoryExport, TheListsFiltersAndTheCallersRightsShapeTheFile) {
    // Filters as in the list: only the game's unsold accounts.
    auto filtered = sheetsOf(exportAs("tenant_a_admin", {{"statuses", "待上架"}, {"gameId", g1}, {"minPrice", "190"}, {"fields", "sellingPrice"}}));
    ASSERT_EQ(filtered.size(), 1u);
    EXPECT_EQ(filtered[0]["rows"][0][0], "汇总 · 1 条");
    EXPECT_EQ(filtered[0]["rows"][4], json({"A00002", 200.5}));

    // Without account.cost the cost column is left out; without account.credentials logins are masked.
    auto clerk = sheetsOf(exportAs("export_clerk", {{"statuses", "all"}, {"fields", "loginAccount,costPrice,sellingPrice"}}));
    auto wz = sheetNamed(clerk, "王者荣耀");
    // The cost was asked for and is dropped without an error, unlike the unknown field and the
    // cost filter below, which are refused.
    EXPECT_EQ(wz["rows"][3], json({"库存编号", "游戏账号", "报价"}));
    EXPECT_EQ(wz["rows"][4][1], "***");
    // Searches the whole sheet, so the login may not turn up in the title or another column
    // either.
    EXPECT_EQ(wz["rows"].dump().find("wz-1"), std::string::npos);
    EXPECT_EQ(wz["rows"].dump().find("other-tenant"), std::string::npos);

    // Dictionary items and employees by their names; an id nobody knows stays as it is.
    auto named = sheetsOf(exportAs("tenant_a_admin", {{"statuses", "all"}, {"gameId", g2}, {"fields", "tagIds,recoveryChannelId,recoveryEmployeeId"}}));
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0]["rows"][3], json({"库存编号", "账号标签", "收号渠道", "回收客服"}));
    EXPECT_EQ(named[0]["rows"][4], json({"A00003", "优质库存、gone", "自营渠道", "export_clerk"}));

    // "none": the number only.
    auto bare = sheetsOf(exportAs("tenant_a_admin", {{"statuses", "all"}, {"fields", "none"}}));
    EXPECT_EQ(sheetNamed(bare, "王者荣耀")["rows"][3], json({"库存编号"}));

    // Nothing matches: still a workbook that opens.
    auto empty = sheetsOf(exportAs("tenant_a_admin", {{"statuses", "none"}}));
    // One sheet remains even without accounts, with a summary that counts zero.
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0]["rows"][0][0], "汇总 · 0 条");

    auto unknown = exportAs("tenant_a_admin", {{"fields", "password"}});
    EXPECT_EQ(unknown.status, 400);
    EXPECT_EQ(unknown.body.value("field", ""), "fields");
    EXPECT_EQ(exportAs("tenant_a_clerk", {}).status, 403) << "account.export is needed";
    // The clerk may export, so this 403 comes from the cost filter: which rows pass a bound would
    // give away the hidden costs.
    EXPECT_EQ(exportAs("export_clerk", {{"minCost", "1"}}).status, 403) << "cost filters as in the list";
}

// GoogleTest allows only letters, digits and underscores in these names, and each must be unique
// within the suite.
INSTANTIATE_TEST_SUITE_P(Backends, InventoryExport, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param) == "SQLite" ? "Sqlite" : "Postgres"; });

}  // namespace
}  // namespace wb::test::inventory
