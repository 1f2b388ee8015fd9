// Changes and the operation log: a successful change writes exactly its entry (never a secret), a refused or
// rolled-back one writes none; versions, duplicates and soft delete come back as 404/409 with Chinese messages.
#include <gtest/gtest.h>
#include <soci/soci.h>

#include "core/change.h"
#include "core/input.h"
#include "core/router.h"
#include "storage/sql.h"
#include "support/test_service.h"

namespace wb::test {
namespace {

using json = nlohmann::json;

// Routes over a small test table, bound as an extra feature of the real application.
Feature probeFeature() {
    auto bind = [](Router& r) {
        RouteRules rules{.access = Access::Tenant, .permission = Permission::everyone(), .body = BodyKind::Json};
        r.post("/probe/things", rules, [](RequestContext& ctx) {
            auto in = input::body(ctx);
            // Input is read before change() starts, so an empty name ends in a 400 without a
            // change being opened.
            auto name = in.text("name", {.label = "名称", .maxChars = 20});
            bool fail = in.boolean("failAfterWrite", false);
            // The title becomes the start of the log summary and the target's name follows in
            // brackets: 新建测试记录「甲」.
            return change(ctx, "新建测试记录", [&](Change& c) {
                // Gives the 409 its message when the insert breaks a unique constraint, so it has
                // to be set before the insert runs.
                c.onDuplicate("已有同名的测试记录");
                // The id follows from the name, so a test knows the record's path without reading
                // the reply: 甲 gives thing-甲.
                auto id = "thing-" + name;
                // created() has to add the columns not listed here: version, the two times and the
                // two users are NOT NULL without a default.
                storage::insert(c.sql, "probe_things", c.created({{"id", id}, {"tenant_id", c.tenantId()}, {"name", name}}));
                c.target(id, name);
                if (fail) throw std::runtime_error("the disk is full");  // after the write: all of it must go
                return Reply(json{{"id", id}});
            });
        });
        r.patch("/probe/things/{id}", rules, [](RequestContext& ctx) {
            auto in = input::body(ctx);
            auto name = in.text("name", {.label = "名称", .maxChars = 20});
            auto version = in.integer("version", {.label = "版本", .min = 1});
            return change(ctx, "修改测试记录", [&](Change& c) {
                // Matches the record by id, tenant and version, then raises the version. With
                // version 1 stored, a PATCH naming 1 succeeds and leaves 2; a second one naming 1
                // is a 409. A record of another tenant or a deleted one is a 404.
                c.updateRecord("probe_things", ctx.param("id"), {{"name", name}}, version);
                c.target(ctx.param("id"), name);
                return Reply::noContent();
            });
        });
        r.del("/probe/things/{id}", {.access = Access::Tenant, .permission = Permission::everyone()}, [](RequestContext& ctx) {
            change(ctx, "删除测试记录", [&](Change& c) {
                c.softDelete("probe_things", ctx.param("id"));
                c.target(ctx.param("id"));
            });
            return Reply::noContent();
        });
    };
    return {.name = "probe", .routes = bind};
}

class Changes : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        AppConfig config = TestService::quietConfig();
        config.extraFeatures.push_back(probeFeature());
        s = serviceOrSkip(GetParam(), config);
        // GTEST_SKIP returns from SetUp, which keeps the lines below from using a null service;
        // the test body is then not run.
        if (!s) GTEST_SKIP() << skipReason();
        s->seedCast();
        // The version, time, user and deleted_at columns serve Change's helpers; the probe
        // handlers themselves write just id, tenant_id and name. The unique pair makes a second 甲
        // of one tenant a duplicate.
        s->exec("CREATE TABLE probe_things (id TEXT PRIMARY KEY, tenant_id TEXT NOT NULL, name TEXT NOT NULL, "
                "version BIGINT NOT NULL, created_at BIGINT NOT NULL, updated_at BIGINT NOT NULL, created_by TEXT NOT NULL, "
                "updated_by TEXT NOT NULL, deleted_at BIGINT, UNIQUE (tenant_id, name))");
    }
    Answer call(const std::string& method, const std::string& path, std::optional<json> body, const std::string& as = "tenant_a_admin") {
        Call c;
        c.method = method;
        c.path = path;
        c.json = std::move(body);
        c.as = as;
        return s->call(c);
    }
    long long entries() { return s->count("operation_logs"); }
    std::unique_ptr<TestService> s;
};

TEST_P(Changes, ASuccessfulChangeWritesExactlyItsEntry) {
    auto a = call("POST", "/probe/things", json{{"name", "甲"}});
    ASSERT_EQ(a.status, 200) << a.response.body;
    // Must hold before the queries below, which have no WHERE and so need a single row.
    ASSERT_EQ(entries(), 1);
    EXPECT_EQ(s->scalar("SELECT summary FROM operation_logs"), "新建测试记录「甲」");
    EXPECT_EQ(s->scalar("SELECT target_id FROM operation_logs"), "thing-甲");
    EXPECT_EQ(s->scalar("SELECT route FROM operation_logs"), "/probe/things");
    EXPECT_EQ(s->scalar("SELECT method FROM operation_logs"), "POST");
    EXPECT_EQ(s->scalar("SELECT workspace FROM operation_logs"), "tenant");
    EXPECT_EQ(s->scalar("SELECT tenant_id FROM operation_logs"), s->tenantA);
    EXPECT_EQ(s->scalar("SELECT request_id FROM operation_logs"), a.header("X-Request-Id"));
    EXPECT_EQ(s->scalar("SELECT login_name FROM operation_logs"), "张三");  // the administrator's display name
    EXPECT_EQ(s->scalar("SELECT version FROM probe_things"), "1");
}

TEST_P(Changes, RefusedOrRolledBackChangesLeaveNoEntry) {
    struct Case {
        const char* name;
        std::optional<json> body;
        int status;
        std::string code;
    };
    ASSERT_EQ(call("POST", "/probe/things", json{{"name", "甲"}}).status, 200);
    auto before = entries();
    // One failure for each stage: while reading the input, at the insert, and after the insert,
    // where the exception has to roll the written row back.
    const Case cases[] = {
        {"refused before the change", json{{"name", ""}}, 400, "VALIDATION_FAILED"},
        {"refused by a unique constraint inside it", json{{"name", "甲"}}, 409, "DUPLICATE"},
        {"failed after its write", json{{"name", "乙"}, {"failAfterWrite", true}}, 500, "INTERNAL_ERROR"},
    };
    for (const auto& c : cases) {
        auto a = call("POST", "/probe/things", c.body);
        EXPECT_EQ(a.status, c.status) << c.name << ": " << a.response.body;
        EXPECT_EQ(a.body.value("code", ""), c.code) << c.name;
        EXPECT_EQ(entries(), before) << c.name;
    }
    EXPECT_EQ(s->count("probe_things"), 1) << "the failed change's row must be gone with it";
    EXPECT_EQ(call("POST", "/probe/things", json{{"name", "甲"}}).body.value("message", ""), "已有同名的测试记录");
}

TEST_P(Changes, SecretsNeverReachTheLog) {
    // The initial credentials change carries a password; its entry must hold none of the body.
    ASSERT_EQ(s->call({.method = "POST", .path = "/auth/change-initial-credentials",
                       .encrypted = json{{"username", "root_admin"}, {"password", "S3cret-pass-word"}}, .as = "initial_admin"})
                  .status,
              204);
    // Without an entry the search for the password would pass on an empty log.
    ASSERT_GE(entries(), 1);
    auto dump = s->snapshot("operation_logs");
    EXPECT_EQ(dump.find("S3cret-pass-word"), std::string::npos);
    EXPECT_NE(dump.find("修改初始账号和密码"), std::string::npos);
}

TEST_P(Changes, VersionsAndScope) {
    ASSERT_EQ(call("POST", "/probe/things", json{{"name", "甲"}}).status, 200);
    auto id = std::string("thing-甲");
    auto path = "/probe/things/" + id;
    // The steps build on one another: this one moves the record from version 1 to 2, which makes
    // the next PATCH with version 1 stale.
    auto a = call("PATCH", path, json{{"name", "甲二"}, {"version", 1}});
    EXPECT_EQ(a.status, 204) << a.response.body;
    EXPECT_EQ(s->scalar("SELECT version FROM probe_things"), "2");
    auto stale = call("PATCH", path, json{{"name", "甲三"}, {"version", 1}});
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.body.value("code", ""), "VERSION_CONFLICT");
    EXPECT_EQ(s->scalar("SELECT name FROM probe_things"), "甲二");
    // Another tenant's record is simply not there.
    EXPECT_EQ(call("PATCH", path, json{{"name", "乙"}, {"version", 2}}, "tenant_b_admin").status, 404);
    // The PATCH above names the current version 2, so its 404 comes from the tenant and not from a
    // stale version; deleting is scoped the same way.
    EXPECT_EQ(call("DELETE", path, std::nullopt, "tenant_b_admin").status, 404);
    // Taken after the refused calls, so the difference of one belongs to the delete alone.
    auto entriesBefore = entries();
    EXPECT_EQ(call("DELETE", path, std::nullopt).status, 204);
    EXPECT_EQ(entries(), entriesBefore + 1);
    EXPECT_EQ(call("DELETE", path, std::nullopt).status, 404) << "a deleted record is gone for changes";
    EXPECT_EQ(call("PATCH", path, json{{"name", "丙"}, {"version", 3}}).status, 404);
}

// Each test runs once per backend. The suffixes must differ, so a further backend needs a name of
// its own here: this lambda would call it Postgres too.
INSTANTIATE_TEST_SUITE_P(Backends, Changes, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return info.param == Backend::Sqlite ? "Sqlite" : "Postgres"; });

}  // namespace
}  // namespace wb::test
