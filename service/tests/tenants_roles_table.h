// Scenario-table runner for the tenant, scope and role calls: each row runs on a fresh service with the standard
// cast, once per database. A refused request must leave every table of the schema as it was (only the
// request's own bookkeeping may move), so a refusal that half-wrote something is caught wherever it wrote.
#pragma once

#include <gtest/gtest.h>
#include <soci/soci.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/scenario.h"
#include "support/test_service.h"
#include "workspace_table.h"

namespace wb::test::access {

using json = nlohmann::json;
using scenario::hasChinese;
using workspace::texts;

struct Row {
    std::string name;
    std::function<void(TestService&)> setup;  // may be empty
    Call call;
    int status;
    std::string code;                                        // expected error code, "" for success
    std::function<void(TestService&, const Answer&)> check;  // may be empty
    // Runs after setup, for calls that need something setup made (an id); may be empty.
    std::function<void(TestService&, Call&)> prepare = nullptr;
};

using scenario::call;
using scenario::del;
using scenario::expectCall;
using scenario::get;
using scenario::Param;
using scenario::paramsFor;
using scenario::sealed;

// Tables a request moves by itself, refused or not.
inline bool bookkeeping(const std::string& table) {
    static const std::set<std::string> tables = {"request_log", "sessions", "idempotency_records", "jwe_seen", "rate_limits"};
    return tables.count(table) > 0;
}

inline std::map<std::string, std::string> snapshotAll(TestService& s) {
    std::map<std::string, std::string> out;
    for (const auto& t : s.tables())
        if (!bookkeeping(t)) out[t] = s.snapshot(t);
    return out;
}

inline void runRow(Backend backend, const Row& row) {
    WB_SERVICE_OR_SKIP(service, backend);
    auto& s = *service;
    s.seedCast();
    if (row.setup) row.setup(s);
    Call c = row.call;
    if (row.prepare) row.prepare(s, c);
    if (::testing::Test::HasFatalFailure()) return;

    auto before = row.code.empty() ? std::map<std::string, std::string>{} : snapshotAll(s);
    auto answer = s.call(c);
    EXPECT_EQ(answer.status, row.status) << answer.response.body;
    if (row.code.empty()) {
        if (answer.status != 204) EXPECT_TRUE(answer.body.is_object()) << answer.response.body;
    } else {
        ASSERT_TRUE(answer.body.is_object()) << answer.response.body;
        EXPECT_EQ(answer.body.value("code", ""), row.code);
        EXPECT_TRUE(hasChinese(answer.body.value("message", ""))) << answer.body.dump();
        for (const auto& [table, rows] : snapshotAll(s)) EXPECT_EQ(rows, before[table]) << "refused request changed " << table;
    }
    if (row.check && answer.status == row.status) row.check(s, answer);
}

// --- reading the outcome -----------------------------------------------------------------------------------------

inline json me(TestService& s, const std::string& who) { return expectCall(s, get("/auth/me", who), 200).body; }

inline std::set<std::string> held(TestService& s, const std::string& who) {
    auto list = me(s, who)["permissions"];
    std::set<std::string> out;
    for (auto& k : list) out.insert(k.get<std::string>());
    return out;
}

// The stored keys of a tenant role, as the database holds them.
inline json storedKeys(TestService& s, const std::string& tenantId, const std::string& roleId) {
    return json::parse(s.scalar("SELECT permissions FROM tenant_roles WHERE tenant_id = '" + tenantId + "' AND id = '" + roleId + "'"));
}

inline void setScope(TestService& s, const std::string& tenantId, const std::string& keysJson) {
    s.exec("UPDATE tenants SET permissions = '" + keysJson + "' WHERE id = '" + tenantId + "'");
}

inline std::string roleIdByName(TestService& s, const std::string& tenantId, const std::string& name) {
    return s.scalar("SELECT id FROM tenant_roles WHERE tenant_id = '" + tenantId + "' AND name = '" + name + "'");
}

}  // namespace wb::test::access

#define ACCESS_TABLE(Suite) SCENARIO_TABLE(Suite, ::wb::test::access::runRow)
