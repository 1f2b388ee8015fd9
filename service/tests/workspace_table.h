// Scenario-table runner shared by the workspace-tool endpoint tests (recent pages, saved views, notices, search,
// login machines): each row runs on a fresh service with the standard cast, once per database, and a refused
// request must leave the watched tables exactly as they were.
#pragma once

#include <gtest/gtest.h>
#include <soci/soci.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "agents/agents.h"
#include "auth/logins_repository.h"
#include "notifications/notices.h"
#include "storage/storage.h"
#include "support/scenario.h"
#include "support/test_service.h"
#include "tools/crypto.h"

namespace wb::test::workspace {

using json = nlohmann::json;

// One scenario. The runner goes through setup, prepare, the call, the status and code expectations
// and then check, so setup and prepare shape the data and check sees only the outcome.
struct Row {
    std::string name;
    std::function<void(TestService&)> setup;  // may be empty
    Call call;
    int status;
    std::string code;                                            // expected error code, "" for success
    std::function<void(TestService&, const Answer&)> check;      // may be empty
    // Runs after setup, for calls that need something setup made (an id); may be empty.
    std::function<void(TestService&, Call&)> prepare = nullptr;
};

using scenario::expectCall;
using scenario::get;
using scenario::hasChinese;
using scenario::Param;
using scenario::paramsFor;
inline Call post(const std::string& path, const std::string& as, std::optional<json> body = std::nullopt) {
    return scenario::call("POST", path, as, std::move(body));
}
inline Call put(const std::string& path, const std::string& as, json body) {
    return scenario::call("PUT", path, as, std::move(body));
}

inline std::string snapshot(TestService& s, const std::string& table) { return s.snapshot(table); }

// Built once and shared by all rows. A refused request that changes a table not listed here goes
// unnoticed, so a tool that writes to another table needs that table added.
inline const std::vector<std::string>& watchedTables() {
    static const std::vector<std::string> tables = {"recent_navigation", "account_views", "notices", "agents",
                                                    "agent_work", "settings"};
    return tables;
}

// Must return void: GTEST_SKIP, FAIL and the ASSERT macros all leave the function with a plain
// return.
inline void runRow(Backend backend, const Row& row) {
    std::unique_ptr<TestService> service;
    try {
        service = std::make_unique<TestService>(backend);
    } catch (const std::runtime_error& e) {
        // rfind with position 0 is a prefix test: a message starting with "skip:" skips the row,
        // and any other startup error fails it.
        if (std::string(e.what()).rfind("skip:", 0) == 0) GTEST_SKIP() << e.what();
        FAIL() << e.what();
    }
    auto& s = *service;
    // The cast comes before setup, so a row's setup can look up the standard logins by name.
    s.seedCast();
    if (row.setup) row.setup(s);
    // The row is const, so prepare edits this copy, for example to put a new id into the path.
    Call call = row.call;
    if (row.prepare) row.prepare(s, call);
    // A failed ASSERT inside setup or prepare returns only from that callback, so the row has to
    // be stopped here before it sends a request built on half-made data.
    if (::testing::Test::HasFatalFailure()) return;

    // Taken after setup and prepare, so the comparison below sees the effect of the request alone
    // and not of the seeding.
    std::map<std::string, std::string> before;
    for (const auto& t : watchedTables()) before[t] = snapshot(s, t);

    auto answer = s.call(call);
    EXPECT_EQ(answer.status, row.status) << answer.response.body;
    if (row.code.empty()) {
        // A 204 carries no body to parse; any other success has to answer with a JSON object.
        if (answer.status != 204) {
            EXPECT_TRUE(answer.body.is_object()) << answer.response.body;
        }
    } else {
        // Fatal on purpose, because value() throws on JSON that is not an object.
        ASSERT_TRUE(answer.body.is_object()) << answer.response.body;
        EXPECT_EQ(answer.body.value("code", ""), row.code);
        EXPECT_TRUE(hasChinese(answer.body.value("message", ""))) << answer.body.dump();
        EXPECT_FALSE(answer.body.value("requestId", "").empty());
        for (const auto& t : watchedTables()) EXPECT_EQ(snapshot(s, t), before[t]) << "refused request changed " << t;
    }
    // A check reads the answer's members; on another status they are not there.
    if (row.check && answer.status == row.status) row.check(s, answer);
}

// --- seeding ----------------------------------------------------------------------------------------------------

inline std::string loginId(TestService& s, const std::string& username) {
    // A missing name throws, so a misspelt login stops the row instead of passing an empty id on
    // to the seeding.
    return s.app().storage().read([&](soci::session& sql) {
        auto l = repo::findLoginByUsername(sql, username);
        if (!l) throw std::runtime_error("no login " + username);
        return l->id;
    });
}

// A tenant employee whose one role holds exactly keys.
inline std::string addEmployee(TestService& s, const std::string& tenantId, const std::string& username,
                               const std::string& displayName, std::set<std::string> keys = {}) {
    // The membership comes last because it ties together the ids of the login and the role made
    // just before it. The role's name derives from the username, so amy gets amy-role.
    return s.app().storage().write([&](soci::session& sql) {
        Login l;
        l.id = tools::newId();
        l.username = username;
        l.passwordHash = "x";
        l.displayName = displayName;
        l.kind = loginKind::employee;
        l.tenantId = tenantId;
        repo::insertLogin(sql, l);
        Role role{tools::newId(), username + "-role", "", true, std::move(keys)};
        repo::insertTenantRole(sql, tenantId, role, 10);
        repo::upsertMembership(sql, Membership{l.id, tenantId, false, {role.id}});
        return l.id;
    });
}

// Like addEmployee, but the login has no tenant, the role goes in as a platform role and the
// membership carries an empty tenant id. The username doubles as display name.
inline std::string addPlatformUser(TestService& s, const std::string& username, std::set<std::string> keys) {
    return s.app().storage().write([&](soci::session& sql) {
        Login l;
        l.id = tools::newId();
        l.username = username;
        l.passwordHash = "x";
        l.displayName = username;
        l.kind = loginKind::platformUser;
        repo::insertLogin(sql, l);
        Role role{tools::newId(), username + "-role", "", true, std::move(keys)};
        repo::insertPlatformRole(sql, role, 10);
        repo::upsertMembership(sql, Membership{l.id, "", false, {role.id}});
        return l.id;
    });
}

// The defaults describe an unread report notice created now, so a row sets only the fields it
// cares about.
struct NoticeSeed {
    std::string title = "经营日报";
    std::string body;
    std::string reportName = "经营日报";
    std::string periodLabel = "12月20日";
    std::string kind = "report";
    std::optional<json> content;
    std::int64_t minutesAgo = 0;
    bool read = false;
};

// Puts a notice into the inbox of username in the workspace tenantId ("" = platform); returns its id.
inline std::string addNotice(TestService& s, const std::string& username, const std::string& tenantId,
                             const NoticeSeed& seed = {}) {
    // This lookup opens its own storage read, so it is done before the write rather than inside
    // the write's callback.
    auto owner = loginId(s, username);
    return s.app().storage().write([&](soci::session& sql) {
        notices::Notice n;
        n.id = tools::newId();
        n.kind = seed.kind;
        // Only the kind "report" gets a report type and name; for any other kind the seed's
        // reportName is ignored.
        n.reportType = seed.kind == "report" ? "daily" : "";
        n.reportName = seed.kind == "report" ? seed.reportName : "";
        n.title = seed.title;
        n.periodLabel = seed.periodLabel;
        n.body = seed.body;
        n.content = seed.content;
        // Minutes become milliseconds: minutesAgo = 5 puts the notice 300,000 ms in the past,
        // which lets a row fix the order of several notices.
        n.createdAt = tools::nowMillis() - seed.minutesAgo * 60'000;
        // Read one millisecond after creation, so the two times stay in order; without the flag
        // readAt is left unset.
        if (seed.read) n.readAt = n.createdAt + 1;
        notices::insert(sql, {owner, tenantId}, n);
        return n.id;
    });
}

inline void setAgent(TestService& s, const std::string& tenantId, const std::string& device, int secondsAgo) {
    s.app().storage().write([&](soci::session& sql) {
        agents::Agent a;
        a.tenantId = tenantId;
        a.deviceName = device;
        a.userName = "小王";
        a.version = "1.4.2";
        // The LL suffix makes the product 64-bit; in a 32-bit int it would overflow beyond
        // 2,147,483 seconds, about 24 days.
        a.lastSeenAt = tools::nowMillis() - secondsAgo * 1000LL;
        // Checked in one hour before it was last seen, whatever secondsAgo is.
        a.checkedInAt = a.lastSeenAt - 3'600'000;
        agents::save(sql, a, std::nullopt, tools::nowMillis());
    });
}

// Keeps the order of the list, so it can be compared with an expected vector; an element that is
// not a string throws.
inline std::vector<std::string> texts(const json& list) {
    std::vector<std::string> out;
    for (auto& v : list) out.push_back(v.get<std::string>());
    return out;
}

}  // namespace wb::test::workspace

// The runner is named from the global namespace, so the macro works in whatever namespace a test
// file uses it.
#define WORKSPACE_TABLE(Suite) SCENARIO_TABLE(Suite, ::wb::test::workspace::runRow)
