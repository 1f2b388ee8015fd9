// What the inventory's tests share: employees with chosen keys, games made through the catalogue's API, accounts
// made through the record's own create primitive as a given member, and calls of the inventory's routes.
#pragma once

#include <gtest/gtest.h>
#include <soci/soci.h>

#include <cctype>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "auth/logins_repository.h"
#include "core/change.h"
#include "core/router.h"
#include "inventory/accounts_repository.h"
#include "inventory/credential_vault.h"
#include "storage/storage.h"
#include "support/scenario.h"
#include "support/test_service.h"
#include "tools/business_time.h"
#include "tools/crypto.h"
#include "tools/password.h"

namespace wb::test::inventory {

using json = nlohmann::json;
using wb::inventory::GameAccount;

inline Call get(const std::string& path, const std::string& as) {
    Call c;
    c.path = path;
    c.as = as;
    return c;
}
inline Call patchJson(const std::string& path, const std::string& as, json body) {
    Call c;
    c.method = "PATCH";
    c.path = path;
    c.as = as;
    c.json = std::move(body);
    return c;
}
inline Call patchEncrypted(const std::string& path, const std::string& as, json body) {
    Call c;
    c.method = "PATCH";
    c.path = path;
    c.as = as;
    c.encrypted = std::move(body);
    return c;
}
inline Call postJson(const std::string& path, const std::string& as, json body) {
    Call c;
    c.method = "POST";
    c.path = path;
    c.as = as;
    c.json = std::move(body);
    return c;
}

// A query string from pairs, every byte outside the unreserved set percent-encoded.
inline std::string queryString(const std::vector<std::pair<std::string, std::string>>& pairs) {
    auto encode = [](const std::string& text) {
        static const char* hex = "0123456789ABCDEF";
        std::string out;
        for (unsigned char c : text) {
            if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
                out += static_cast<char>(c);
            } else {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
        return out;
    };
    std::string out;
    for (const auto& [k, v] : pairs) out += (out.empty() ? "?" : "&") + encode(k) + "=" + encode(v);
    return out;
}

using scenario::expectCall;

inline std::string loginIdOf(TestService& s, const std::string& username) {
    return s.app().storage().read([&](soci::session& sql) {
        auto l = repo::findLoginByUsername(sql, username);
        if (!l) throw std::runtime_error("no login " + username);
        return l->id;
    });
}

// An employee of the tenant whose one role holds exactly these keys, signed in under its user name.
inline std::string addEmployee(TestService& s, const std::string& tenantId, const std::string& username,
                               std::set<std::string> keys) {
    tools::PasswordHasher hasher(tools::PasswordCost::Minimal);
    std::string id = tools::newId();
    s.app().storage().write([&](soci::session& sql) {
        Role role{username + "-role", username + " 的角色", "", true, std::move(keys)};
        repo::insertTenantRole(sql, tenantId, role, 10);
        Login l;
        l.id = id;
        l.username = username;
        l.passwordHash = hasher.hash(TestService::kPassword);
        l.displayName = username;
        l.kind = loginKind::employee;
        l.tenantId = tenantId;
        repo::insertLogin(sql, l);
        repo::upsertMembership(sql, Membership{id, tenantId, false, {role.id}});
    });
    s.signIn(username, username);
    return id;
}

// A request context standing for the login in the tenant, for calling write primitives directly.
struct Member {
    http::Request request;
    std::unique_ptr<RequestContext> ctx;
};
inline std::unique_ptr<Member> memberOf(TestService& s, const std::string& username, const std::string& tenantId,
                                        bool isAdmin = true) {
    auto m = std::make_unique<Member>();
    m->request.method = "POST";
    m->request.path = "/api/v1/test";
    m->ctx = std::make_unique<RequestContext>(m->request, tools::requestId(), s.app().storage());
    auto p = std::make_shared<Principal>();
    p->loginId = loginIdOf(s, username);
    p->username = username;
    p->workspace = "tenant";
    p->tenantId = tenantId;
    p->isAdmin = isAdmin;
    m->ctx->principal = p;
    return m;
}

// Runs f(Change&) as the login in its tenant, as one change with its log entry.
template <class F>
auto asMember(TestService& s, const std::string& username, const std::string& tenantId, F&& f) {
    auto m = memberOf(s, username, tenantId);
    return change(*m->ctx, "测试写入", std::forward<F>(f));
}

// The vault tests seal with: a key of their own, so the service's secret never matters to them.
inline const wb::inventory::CredentialVault& testVault() {
    static const tools::SecretBox box(tools::randomBytes(tools::SecretBox::kKeySize));
    static const wb::inventory::CredentialVault vault(box);
    return vault;
}

// A game made through the catalogue's API; its account types are {code, name} pairs.
inline std::string makeGame(TestService& s, const std::string& name,
                            const std::vector<std::pair<std::string, std::string>>& types = {}, const std::string& vendor = "") {
    json body = {{"name", name}, {"vendor", vendor}, {"accountTypes", json::array()}};
    for (const auto& [code, typeName] : types) body["accountTypes"].push_back({{"code", code}, {"name", typeName}});
    auto a = expectCall(s, postJson("/games", "platform_admin", body), 201);
    return a.body.value("id", "");
}

// A region or a server of the game (parentId "" makes a region).
inline std::string makeServer(TestService& s, const std::string& gameId, const std::string& name,
                              const std::string& parentId = "") {
    json body = {{"gameId", gameId}, {"name", name}, {"parentId", parentId}};
    auto a = expectCall(s, postJson("/game-servers", "platform_admin", body), 201);
    return a.body.value("id", "");
}

// An attribute definition of the game; returns its id.
inline std::string makeAttribute(TestService& s, const std::string& gameId, const std::string& label,
                                 const std::string& control, const std::string& value, const std::string& code,
                                 json rules = json::object(), bool filterable = true) {
    json body = {{"groupId", ""},         {"code", code},         {"label", label},
                 {"controlType", control}, {"valueType", value},   {"unit", ""},
                 {"helpText", ""},        {"rules", rules},       {"sortOrder", 0},
                 {"enabled", true},       {"requiredOnIntake", false}, {"requiredOnListing", false},
                 {"isPublic", false},     {"filterable", filterable}};
    auto a = expectCall(s, postJson("/games/" + gameId + "/attribute-definitions", "platform_admin", body), 201);
    return a.body.value("id", "");
}
inline std::string makeOption(TestService& s, const std::string& gameId, const std::string& attributeId,
                              const std::string& label, const std::string& code) {
    json body = {{"attributeId", attributeId}, {"code", code}, {"label", label}, {"category", ""}, {"enabled", true}, {"sortOrder", 0}};
    auto a = expectCall(s, postJson("/games/" + gameId + "/attribute-options", "platform_admin", body), 201);
    return a.body.value("id", "");
}

// A business-dictionary item of the tenant, made through its own API by the administrator.
inline void makeDictionaryItem(TestService& s, const std::string& admin, const std::string& type, const std::string& id,
                               const std::string& label, bool enabled = true) {
    expectCall(s, postJson("/dictionary-items", admin, {{"type", type}, {"id", id}, {"label", label}, {"enabled", enabled}}), 200);
}

// Creates the account through the record's create primitive as the login; returns it as stored.
inline GameAccount makeAccount(TestService& s, const std::string& username, const std::string& tenantId,
                               GameAccount a, const std::optional<std::string>& password = std::nullopt) {
    asMember(s, username, tenantId, [&](Change& c) { wb::inventory::createAccount(c, a, {}, password, &testVault()); });
    return a;
}

inline GameAccount stored(TestService& s, const std::string& tenantId, const std::string& id) {
    return s.app().storage().read([&](soci::session& sql) {
        auto a = wb::inventory::findAccount(sql, tenantId, id);
        if (!a) throw std::runtime_error("no account " + id);
        return *a;
    });
}

// Milliseconds of a business-time moment "YYYY-MM-DDTHH:MM" (Asia/Shanghai).
inline std::int64_t shanghai(const std::string& localMinute) {
    auto t = tools::parseDateTime(localMinute + "+08:00");
    if (!t) throw std::runtime_error("not a time: " + localMinute);
    return *t;
}

}  // namespace wb::test::inventory
