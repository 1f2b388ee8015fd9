// The declared list reader against both databases: every filter kind, values that look like SQL or LIKE syntax
// matched literally, attribute filters, sorting with nulls last, paging at and past the end, and the refusals.
#include <gtest/gtest.h>
#include <soci/soci.h>

#include <algorithm>

#include "core/list_query.h"
#include "storage/sql.h"
#include "storage/storage.h"
#include "support/test_service.h"
#include "tools/business_time.h"

namespace wb::test {
namespace {

using json = nlohmann::json;

// Business day 2026-03-01 in Asia/Shanghai starts at 2026-02-28T16:00Z.
std::int64_t at(const char* day, int hour) {
    return tools::businessDayStart(*tools::parseDate(day)) + hour * 3600'000LL;
}

struct Probe {
    std::string id, tenant, name, code;
    std::int64_t priceCents;
    int stock;
    std::int64_t createdAt;
    std::string tags;        // JSON list
    std::string attributes;  // JSON object
    std::optional<int> rank;
    bool enabled;
    bool deleted = false;
};

const std::vector<Probe>& probes() {
    static const std::vector<Probe> rows = {
        {"p01", "A", "王者荣耀 百星号", "WZ001", 12050, 3, at("2026-03-01", 0), R"(["t1","t2"])",
         R"({"level":30,"server":"opt-qq","vip":true,"skins":["s1","s2"],"note":"Full Skins"})", 2, true},
        {"p02", "A", "王者荣耀 50%折扣号", "WZ002", 99900, 0, at("2026-03-01", 23), R"(["t2"])",
         R"({"level":12,"server":"opt-wx","vip":false,"skins":["s3"],"note":"新手"})", std::nullopt, true},
        {"p03", "A", "原神 under_score 号", "YS_01", 500, 7, at("2026-03-02", 1), R"([])",
         R"({"level":"60","server":"opt-qq","note":"full skins?"})", 1, false},
        {"p04", "A", "原神 O'Brien 号", "YS'02", 2000000, 1, at("2026-03-03", 12), R"(["t1"])",
         R"({"level":55.5,"server":"opt-qq","vip":true})", std::nullopt, true},
        {"p05", "A", "反斜杠 a\\b 号", "BS\\1", 0, 2, at("2026-02-28", 23), R"(["t3"])", R"({})", 3, true},
        {"p06", "A", "已删除的号", "DEL1", 100, 1, at("2026-03-01", 5), R"(["t1"])", R"({"level":30})", 4, true, true},
        {"p07", "B", "王者荣耀 别家的号", "WZ001", 12050, 3, at("2026-03-01", 0), R"(["t1"])", R"({"level":30})", 1, true},
    };
    return rows;
}

const list::Declaration& probeList() {
    static const list::Declaration d{
        .columns = "id, name, code, price_cents, stock, created_at, rank",
        .from = "list_probe",
        .scope = {"tenant_id"},
        .softDelete = "deleted_at",
        .offersDeleted = true,
        .filters = {list::text("q", {"name", "code"}),
                    list::equals("code", "code", "编号"),
                    list::oneOf("ids", "id", "编号"),
                    list::integerRange("minStock", "maxStock", "stock", "库存"),
                    list::amountRange("minPrice", "maxPrice", "price_cents", "价格"),
                    list::dateRange("createdFrom", "createdTo", "created_at", "录入日期"),
                    list::codes("codes", "code", "编号"),
                    list::flag("enabled", "enabled = 1", "enabled = 0", "启用"),
                    list::flag("inStock", "stock > 0", "stock = 0", "有货"),
                    list::member("tagId", "tags", "标签"),
                    list::attributes("attribute.", "attributes",
                                     [](const std::string& id) -> std::optional<list::AttributeMatch> {
                                         if (id == "server") return list::AttributeMatch::Equals;
                                         if (id == "vip") return list::AttributeMatch::Boolean;
                                         if (id == "skins") return list::AttributeMatch::Contains;
                                         if (id == "note") return list::AttributeMatch::Text;
                                         return std::nullopt;  // not filterable: ignored
                                     }),
                    list::attributeRanges("attributeMin.", "attributeMax.", "attributes")},
        .sorts = {{"createdAt", "created_at"}, {"price", "price_cents"}, {"rank", "rank", true}, {"name", "name"}},
        .defaultSort = "createdAt",
        .defaultOrder = list::Order::Desc,
        .tieBreaker = "id",
        .defaultPageSize = 20,
        .maxPageSize = 50,
    };
    return d;
}

struct Case {
    std::string name;
    std::string query;
    std::vector<std::string> ids;  // in order; ignored when code is set
    std::int64_t total = -1;       // -1: the number of ids
    std::string code;              // expected refusal code
    std::string field;             // and the field it names
};

std::vector<Case> cases() {
    return {
        {"default: newest first, deleted and other tenants left out", "", {"p04", "p03", "p02", "p01", "p05"}},
        {"free text, every term somewhere", "q=王者 百星", {"p01"}},
        {"free text folds ASCII case", "q=wz00", {"p02", "p01"}},
        {"percent matches only a percent", "q=%25", {"p02"}},
        {"underscore matches only an underscore", "q=_", {"p03"}},
        {"quote matches only a quote", "q=%27", {"p04"}},
        {"backslash matches only a backslash", "q=%5C", {"p05"}},
        {"equality", "code=YS%2702", {"p04"}},
        {"one of a comma list", "ids=p01,p03&sortBy=name&sortOrder=asc", {"p03", "p01"}},
        {"one of repeated keys", "ids[]=p05&ids[]=p02", {"p02", "p05"}},
        {"integer range, both ends included", "minStock=1&maxStock=3", {"p04", "p01", "p05"}},
        {"amount range in yuan against cents", "minPrice=5&maxPrice=120.5", {"p03", "p01"}},
        {"amount range with no lower end", "maxPrice=0", {"p05"}},
        {"business days: the 1st from midnight to midnight in Shanghai", "createdFrom=2026-03-01&createdTo=2026-03-01",
         {"p02", "p01"}},
        {"codes separated by spaces, commas and new lines", "codes=WZ001%0AYS_01%EF%BC%8C+BS%5C1", {"p03", "p01", "p05"}},
        {"flag true", "enabled=true", {"p04", "p02", "p01", "p05"}},
        {"flag as 0", "inStock=0", {"p02"}},
        {"membership in a list column", "tagId=t1", {"p04", "p01"}},
        {"attribute equals an option id", "attribute.server=opt-qq", {"p04", "p03", "p01"}},
        {"attribute boolean", "attribute.vip=false", {"p02"}},
        {"attribute list contains", "attribute.skins=s2", {"p01"}},
        {"attribute text contains, case folded", "attribute.note=FULL", {"p03", "p01"}},
        {"attribute not filterable is ignored", "attribute.secret=1", {"p04", "p03", "p02", "p01", "p05"}},
        {"attribute numeric range skips non-numbers", "attributeMin.level=30&attributeMax.level=56", {"p04", "p01"}},
        {"unknown keys are ignored", "colour=red&page=1", {"p04", "p03", "p02", "p01", "p05"}},
        {"sort with nulls last ascending", "sortBy=rank&sortOrder=asc", {"p03", "p01", "p05", "p02", "p04"}},
        {"sort with nulls last descending", "sortBy=rank&sortOrder=desc", {"p05", "p01", "p03", "p04", "p02"}},
        {"sort by price ascending", "sortBy=price&sortOrder=asc", {"p05", "p03", "p01", "p02", "p04"}},
        {"the last page", "pageSize=2&page=3", {"p05"}, 5},
        {"a page past the end", "pageSize=2&page=9", {}, 5},
        {"deleted rows on request, by name descending", "includeDeleted=true&q=号&sortBy=name",
         {"p01", "p02", "p06", "p05", "p03", "p04"}},
        {"page size above the maximum", "pageSize=51", {}, -1, "VALIDATION_FAILED", "pageSize"},
        {"page zero", "page=0", {}, -1, "VALIDATION_FAILED", "page"},
        {"min above max", "minPrice=10&maxPrice=9.99", {}, -1, "VALIDATION_FAILED", "minPrice"},
        {"from after to", "createdFrom=2026-03-02&createdTo=2026-03-01", {}, -1, "VALIDATION_FAILED", "createdFrom"},
        {"an amount with three decimals", "minPrice=1.005", {}, -1, "VALIDATION_FAILED", "minPrice"},
        {"not a date", "createdFrom=2026-02-30", {}, -1, "VALIDATION_FAILED", "createdFrom"},
        {"an unknown sort key", "sortBy=password", {}, -1, "VALIDATION_FAILED", "sortBy"},
        {"attribute min above max", "attributeMin.level=9&attributeMax.level=1", {}, -1, "VALIDATION_FAILED",
         "attributeMin.level"},
        {"an attribute id that could be SQL", "attribute.x%22)--=1", {}, -1, "VALIDATION_FAILED", "attribute.x\")--"},
        {"a NUL byte", "q=a%00b", {}, -1, "VALIDATION_FAILED", "q"},
    };
}

class ListQuery : public ::testing::TestWithParam<Backend> {};

TEST_P(ListQuery, ScenarioTable) {
    WB_SERVICE_OR_SKIP(service, GetParam());
    auto& storage = service->app().storage();
    storage.write([&](soci::session& sql) {
        storage::exec(sql, storage::Sql("CREATE TABLE list_probe (id TEXT PRIMARY KEY, tenant_id TEXT NOT NULL, name TEXT NOT NULL, "
                                        "code TEXT NOT NULL, price_cents BIGINT NOT NULL, stock INTEGER NOT NULL, "
                                        "created_at BIGINT NOT NULL, tags TEXT NOT NULL, attributes TEXT NOT NULL, "
                                        "rank INTEGER, enabled INTEGER NOT NULL, deleted_at BIGINT)"));
        for (const auto& p : probes())
            storage::insert(sql, "list_probe",
                            {{"id", p.id},
                             {"tenant_id", p.tenant},
                             {"name", p.name},
                             {"code", p.code},
                             {"price_cents", p.priceCents},
                             {"stock", p.stock},
                             {"created_at", p.createdAt},
                             {"tags", p.tags},
                             {"attributes", p.attributes},
                             {"rank", p.rank ? storage::Value(std::int64_t{*p.rank}) : storage::Value(storage::Null{})},
                             {"enabled", p.enabled ? 1 : 0},
                             {"deleted_at", p.deleted ? storage::Value(std::int64_t{1}) : storage::Value(storage::Null{})}});
    });
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        try {
            auto request = list::read(input::Object::query(http::parseQuery(c.query)), probeList(), storage.dialect());
            auto page = storage.read([&](soci::session& sql) {
                return list::run(sql, probeList(), request, {"A"}, [](const storage::Row& r) { return r.text("id"); });
            });
            EXPECT_TRUE(c.code.empty()) << c.name << ": expected a refusal";
            EXPECT_EQ(page.items, c.ids) << c.name;
            EXPECT_EQ(page.total, c.total >= 0 ? c.total : static_cast<std::int64_t>(c.ids.size())) << c.name;
        } catch (const ApiError& e) {
            EXPECT_EQ(e.code, c.code) << c.name << ": " << e.message;
            EXPECT_EQ(e.field, c.field) << c.name;
            EXPECT_TRUE(e.message.find_first_of("\xE4\xE5\xE6\xE7\xE8\xE9") != std::string::npos) << e.message;
        }
    }
}

// Leaving the scope out is a programming error that must never reach the database.
TEST(ListQueryDeclaration, RefusesToRunWithoutItsScope) {
    list::Request r;
    EXPECT_THROW(list::countStatement(probeList(), r, {}), std::logic_error);
    list::Declaration unscoped = probeList();
    unscoped.scope.clear();
    EXPECT_THROW(list::pageStatement(unscoped, r, {}), std::logic_error);
}

// No value ever becomes statement text.
TEST(ListQueryDeclaration, BindsEveryValue) {
    auto request = list::read(input::Object::query(http::parseQuery("q=%27%3B+DROP+TABLE+x%3B--&code=a%27b&attribute.server=%27x")),
                              probeList(), storage::Dialect::Postgres);
    auto statement = list::pageStatement(probeList(), request, {"A"});
    EXPECT_EQ(statement.sql().find("DROP"), std::string::npos);
    EXPECT_EQ(statement.sql().find("a'b"), std::string::npos);
    EXPECT_EQ(statement.sql().find("'x"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Backends, ListQuery, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return info.param == Backend::Sqlite ? "Sqlite" : "Postgres"; });

}  // namespace
}  // namespace wb::test
