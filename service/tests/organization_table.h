// Scenario-table runner of the organization endpoint tests (staff, logins, company, dictionary): each row runs on
// a fresh service with the standard cast, once per database; a refused request must leave the organization's
// records exactly as they were.
#pragma once

#include <gtest/gtest.h>
#include <soci/soci.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "auth/logins_repository.h"
#include "storage/sql.h"
#include "storage/storage.h"
#include "support/scenario.h"
#include "support/test_service.h"
#include "tools/crypto.h"
#include "tools/password.h"

namespace wb::test::organization {

using json = nlohmann::json;

// Filled by position, so a new member belongs at the end with a default, like prepare, or every
// row has to change. The functions run in the order setup, prepare, check, with the request before
// check.
struct Row {
    std::string name;
    std::function<void(TestService&)> setup;  // may be empty
    Call call;
    int status;
    // Also selects what runRow verifies: a code calls for an error body with a Chinese message and
    // unchanged tables, while "" skips both.
    std::string code;                                        // expected error code, "" for success
    std::function<void(TestService&, const Answer&)> check;  // may be empty
    // Runs after setup, for calls that need something setup made (an id); may be empty.
    std::function<void(TestService&, Call&)> prepare = nullptr;
};

using scenario::expectCall;
using scenario::get;
using scenario::hasChinese;
using scenario::Param;
using scenario::paramsFor;
inline Call send(const std::string& method, const std::string& path, const std::string& as, std::optional<json> body = {}) {
    return scenario::call(method, path, as, std::move(body));
}
// The staff calls that carry passwords take encrypted bodies only.
inline Call sendEncrypted(const std::string& method, const std::string& path, const std::string& as, json body) {
    // For passing bodies through the encrypted path; a plain body on these endpoints is refused
    // with 415.
    return scenario::sealed(method, path, as, std::move(body));
}

// Only these tables are compared after a refusal. A new table the organization endpoints write to
// has to be added here, or a refused request could change it unnoticed. operation_logs is
// included, so a refused request must not log a change either.
inline const std::vector<std::string>& watchedTables() {
    static const std::vector<std::string> tables = {"logins",        "memberships",      "departments",
                                                    "employees",     "companies",        "company_logos",
                                                    "dictionary_items", "operation_logs", "tenant_roles"};
    return tables;
}

inline void runRow(Backend backend, const Row& row) {
    // The macro declares service, which the next line uses, and may end the test here, so nothing
    // that needs the service can come before it.
    WB_SERVICE_OR_SKIP(service, backend);
    auto& s = *service;
    s.seedCast();
    if (row.setup) row.setup(s);
    // A copy, because prepare may replace it while the row itself is const.
    Call call = row.call;
    if (row.prepare) row.prepare(s, call);
    // A failed ASSERT inside setup or prepare leaves just that function. Without this line the
    // request would run on half-seeded data and report misleading failures.
    if (::testing::Test::HasFatalFailure()) return;

    // Taken after setup and prepare, so that their own writes do not count as changes made by the
    // request.
    std::map<std::string, std::string> before;
    for (const auto& t : watchedTables()) before[t] = s.snapshot(t);

    auto answer = s.call(call);
    EXPECT_EQ(answer.status, row.status) << answer.response.body;
    if (row.code.empty()) {
        // A 204 has no body, and an answer of another content type is not JSON, so neither is
        // tested. Comparing the start of the header also accepts one with a charset behind it.
        if (answer.status != 204 && answer.header("Content-Type").rfind("application/json", 0) == 0)
            EXPECT_TRUE(answer.body.is_object()) << answer.response.body;
    } else {
        // Stops here if the body is no object, since value() on anything else would throw.
        ASSERT_TRUE(answer.body.is_object()) << answer.response.body;
        EXPECT_EQ(answer.body.value("code", ""), row.code);
        EXPECT_TRUE(hasChinese(answer.body.value("message", ""))) << answer.body.dump();
        for (const auto& t : watchedTables()) EXPECT_EQ(s.snapshot(t), before[t]) << "refused request changed " << t;
    }
    // Skipped on a wrong status: checks read fields that an unexpected answer would not have, and
    // the failure is already reported.
    if (row.check && answer.status == row.status) row.check(s, answer);
}

// --- seeding and reading back -------------------------------------------------------------------------------------

inline std::string loginId(TestService& s, const std::string& username) {
    return s.app().storage().read([&](soci::session& sql) {
        auto l = repo::findLoginByUsername(sql, username);
        // Throws instead of returning "", so a mistyped name fails at once and does not turn into
        // a request with an empty id. findLogin is the variant for logins that may be missing.
        if (!l) throw std::runtime_error("no login " + username);
        return l->id;
    });
}

inline std::optional<Login> findLogin(TestService& s, const std::string& username) {
    return s.app().storage().read([&](soci::session& sql) { return repo::findLoginByUsername(sql, username); });
}

inline std::vector<Membership> membershipsOf(TestService& s, const std::string& username) {
    // An unknown login name throws here, so an empty result means a login without memberships.
    auto id = loginId(s, username);
    return s.app().storage().read([&](soci::session& sql) { return repo::membershipsOf(sql, id); });
}

// A department made directly in the tenant; returns its id.
inline std::string addDepartment(TestService& s, const std::string& tenantId, const std::string& name,
                                 const std::string& parentId = "", bool enabled = true, std::int64_t sortOrder = 0) {
    auto id = tools::newId();
    auto now = tools::nowMillis();
    // Goes around the endpoint: no checks, no log entry, and the sort order is taken as given.
    // This allows seeds the endpoint might refuse, and leaves operation_logs for the request under
    // test.
    s.app().storage().write([&](soci::session& sql) {
        storage::insert(sql, "departments",
                        {{"id", id}, {"tenant_id", tenantId}, {"name", name}, {"parent_id", parentId},
                         {"enabled", enabled ? 1 : 0}, {"sort_order", sortOrder}, {"created_at", now}, {"updated_at", now}});
    });
    return id;
}

// A tenant role holding exactly keys.
inline void addTenantRole(TestService& s, const std::string& tenantId, const std::string& id, const std::string& name,
                          std::set<std::string> keys, bool enabled = true) {
    s.app().storage().write([&](soci::session& sql) {
        repo::insertTenantRole(sql, tenantId, Role{id, name, "", enabled, std::move(keys)}, 20);
    });
}

// An employee login with the standard test password, in the tenant, with these role ids; returns its id.
inline std::string addEmployee(TestService& s, const std::string& tenantId, const std::string& username,
                               const std::string& displayName, std::vector<std::string> roles = {},
                               const std::string& departmentId = "") {
    // Hashed once and shared by all employees made in the process, at minimal cost, as hashing a
    // password for every seeded login would slow the whole table.
    static const std::string hash = tools::PasswordHasher(tools::PasswordCost::Minimal).hash(TestService::kPassword);
    auto id = tools::newId();
    // One write covers the login, the membership and the department, so no reader sees an employee
    // with a part missing.
    s.app().storage().write([&](soci::session& sql) {
        Login l;
        l.id = id;
        l.username = username;
        l.passwordHash = hash;
        l.displayName = displayName;
        l.kind = loginKind::employee;
        l.tenantId = tenantId;
        repo::insertLogin(sql, l);
        repo::upsertMembership(sql, Membership{id, tenantId, false, std::move(roles)});
        // Without a department there is no row in employees at all, so the service has to list
        // such an employee from the login alone.
        if (!departmentId.empty()) {
            auto now = tools::nowMillis();
            storage::insert(sql, "employees", {{"id", id}, {"tenant_id", tenantId}, {"department_id", departmentId},
                                               {"created_at", now}, {"updated_at", now}});
        }
    });
    return id;
}

// A platform login whose one platform role holds exactly keys.
inline std::string addPlatformUser(TestService& s, const std::string& username, std::set<std::string> keys) {
    static const std::string hash = tools::PasswordHasher(tools::PasswordCost::Minimal).hash(TestService::kPassword);
    return s.app().storage().write([&](soci::session& sql) {
        Login l;
        l.id = tools::newId();
        l.username = username;
        l.passwordHash = hash;
        l.displayName = username;
        l.kind = loginKind::platformUser;
        repo::insertLogin(sql, l);
        // The role is made for this login alone, with a new id, so its keys cannot mix with those
        // of another seeded user. The membership has an empty tenant because the role belongs to
        // the platform.
        Role role{tools::newId(), username + "-role", "", true, std::move(keys)};
        repo::insertPlatformRole(sql, role, 10);
        repo::upsertMembership(sql, Membership{l.id, "", false, {role.id}});
        return l.id;
    });
}

// Signs in over HTTP (the real sign-in call); the status it answered.
inline Answer signInOverHttp(TestService& s, const std::string& username, const std::string& password) {
    // Returns the whole answer, so callers can read the cookie and the error code. It does not
    // register a session by itself: to go on as this login, pass the cookie's value to setCookie.
    return s.call(sendEncrypted("POST", "/auth/login", "anonymous", {{"username", username}, {"password", password}}));
}

// Keeps the order of the list, so a comparison also checks sorting. Every item must have the
// member, and as a string.
inline std::vector<std::string> strings(const json& list, const std::string& member) {
    std::vector<std::string> out;
    for (const auto& item : list) out.push_back(item[member].get<std::string>());
    return out;
}

// The pointer leads into items and is valid only as long as that list is; null means no item has
// the id, so test it before use.
inline const json* byId(const json& items, const std::string& id) {
    for (const auto& item : items)
        if (item.value("id", "") == id) return &item;
    return nullptr;
}

}  // namespace wb::test::organization

// Names runRow in full from the global namespace, so the macro works in whatever namespace a test
// file uses it.
#define ORGANIZATION_TABLE(Suite) SCENARIO_TABLE(Suite, ::wb::test::organization::runRow)
