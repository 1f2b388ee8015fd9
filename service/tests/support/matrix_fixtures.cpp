// One fixture per resource with tenant records addressed by id. Add yours here when a resource lands.
#include "support/matrix_fixtures.h"

#include "auth/logins_repository.h"
#include "channels/store_repository.h"
#include "core/change.h"
#include "inventory/accounts_repository.h"
#include "notifications/notices.h"
#include "organization/roles_repository.h"
#include "storage/sql.h"
#include "storage/storage.h"
#include "tools/crypto.h"

namespace wb::test {

namespace {

// A notice in the inbox of the tenant's administrator.
MatrixFixture notices() {
    return {.patterns = {"/notifications/{id}/actions/read"},
            .make = [](TestService& s, const std::string& tenantId) -> std::map<std::string, std::string> {
                notices::Notice n;
                // The id is chosen here, before the insert, so that it can be returned as the path
                // parameter.
                n.id = tools::newId();
                n.kind = "report";
                n.reportType = "daily";
                n.title = "经营日报";
                n.createdAt = tools::nowMillis();
                s.app().storage().write([&](soci::session& sql) {
                    // Any tenant other than A is taken for B, so make works only for these two.
                    // seedCast must have run first, because the login found is dereferenced
                    // unchecked.
                    auto admin = repo::findLoginByUsername(sql, tenantId == s.tenantA ? "tenant_a_admin" : "tenant_b_admin");
                    // The notice is addressed to a login within a tenant, so both parts are needed
                    // to reach the right inbox.
                    notices::insert(sql, {admin->id, tenantId}, n);
                });
                return {{"id", n.id}};
            }};
}

// A game account of the tenant, made by its administrator through the record's create primitive.
// A one-pixel PNG, for the screenshot routes.
constexpr const char* kTinyPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

// One account with one screenshot serves all these routes: make returns both ids, and a route with
// only {id} has no use for the second.
MatrixFixture gameAccounts() {
    return {.patterns = {"/game-accounts/{id}", "/game-accounts/{id}/credentials/reveal",
                         "/game-accounts/{id}/screenshots", "/game-accounts/{id}/screenshots/{screenshotId}",
                         "/game-accounts/{id}/screenshots/order", "/game-accounts/{id}/data-sources",
                         "/game-accounts/{id}/public-product", "/game-accounts/{id}/actions/mark-problem",
                         "/game-accounts/{id}/actions/restore", "/game-accounts/{id}/actions/void",
                         "/game-accounts/{id}/actions/void-restore", "/game-accounts/{id}/actions/recovery-complete",
                         "/game-accounts/{id}/actions/recovery-return"},
            .make = [](TestService& s, const std::string& tenantId) -> std::map<std::string, std::string> {
                http::Request request;
                RequestContext ctx(request, tools::requestId(), s.app().storage());
                // The create primitive works under a request context, so one is built by hand,
                // with a principal who is an administrator of the given tenant; no request passes
                // through the app.
                auto who = std::make_shared<Principal>();
                who->workspace = "tenant";
                who->tenantId = tenantId;
                who->isAdmin = true;
                ctx.principal = who;
                inventory::GameAccount a;
                a.gameId = "matrix-game";
                a.loginAccount = "matrix-login";
                inventory::Screenshot shot;
                // The order matters: createAccount fills in a.id, which the screenshot then needs
                // as its owner. Both variables live outside the lambda so that their ids can be
                // returned afterwards.
                change(ctx, "新建账号", [&](Change& c) {
                    inventory::createAccount(c, a);
                    shot.accountId = a.id;
                    shot.purpose = "game";
                    shot.mimeType = "image/png";
                    // The decoded size of kTinyPng: 96 base64 characters make 72 bytes, less 2 for
                    // the padding.
                    shot.byteSize = 70;
                    inventory::insertScreenshot(c, shot, kTinyPng);
                });
                // The keys must be spelled like the names in braces in the patterns.
                return {{"id", a.id}, {"screenshotId", shot.id}};
            },
            .body = [](const std::string& method, const std::string& pattern) {
                // The first test that fits wins: a PATCH gets the notes body whatever its pattern.
                if (method == "PATCH") return nlohmann::json{{"notes", "矩阵备注"}};
                // ends_with keeps this to the upload route; /screenshots/{screenshotId} and
                // /screenshots/order end differently.
                if (pattern.ends_with("/screenshots"))
                    return nlohmann::json{{"data", kTinyPng}, {"mimeType", "image/png"}, {"purpose", "game"}};
                if (pattern.ends_with("/order")) return nlohmann::json{{"ids", nlohmann::json::array()}};
                // Everything else, such as the actions and the reveal of credentials, gets a
                // reason.
                return nlohmann::json{{"reason", "矩阵理由"}};
            }};
}

// Organization records: a department, an employee, a stored company logo and a dictionary item.
MatrixFixture oneRow(std::string pattern, std::function<std::string(soci::session&, const std::string& tenantId)> make) {
    // For routes whose only parameter is {id}. No body is set, so the default {} applies.
    return {.patterns = {std::move(pattern)},
            .make = [make](TestService& s, const std::string& tenantId) -> std::map<std::string, std::string> {
                // write hands back what its callback returns, here the new record's id. make is
                // captured by value because the fixture outlives this call.
                return {{"id", s.app().storage().write([&](soci::session& sql) { return make(sql, tenantId); })}};
            }};
}

std::vector<MatrixFixture> organization() {
    return {
        oneRow("/departments/{id}",
               [](soci::session& sql, const std::string& tenantId) {
                   auto id = tools::newId();
                   auto now = tools::nowMillis();
                   storage::insert(sql, "departments", {{"id", id}, {"tenant_id", tenantId}, {"name", "销售部"},
                                                        {"created_at", now}, {"updated_at", now}});
                   return id;
               }),
        oneRow("/employees/{id}",
               [](soci::session& sql, const std::string& tenantId) {
                   Login l;
                   l.id = tools::newId();
                   // The last 12 characters of the fresh id make the username differ from one call
                   // to the next, so the fixture can make several employees.
                   l.username = "matrix_" + l.id.substr(l.id.size() - 12);
                   // Not the hash of any password; the record is only addressed by its id, never
                   // signed in with.
                   l.passwordHash = "x";
                   l.displayName = "矩阵员工";
                   l.kind = loginKind::employee;
                   l.tenantId = tenantId;
                   repo::insertLogin(sql, l);
                   // The login names its tenant, but belonging to it also takes a membership; this
                   // one is no administrator and has no roles.
                   repo::upsertMembership(sql, Membership{l.id, tenantId, false, {}});
                   return l.id;
               }),
        oneRow("/company/logo/{id}",
               [](soci::session& sql, const std::string& tenantId) {
                   auto id = tools::newId();
                   storage::insert(sql, "company_logos", {{"id", id}, {"tenant_id", tenantId}, {"media_type", "image/png"},
                                                          {"data", "iVBORw0KGgo="}, {"width", 1}, {"height", 1},
                                                          {"created_at", tools::nowMillis()}});
                   return id;
               }),
        oneRow("/dictionary-items/{id}",
               [](soci::session& sql, const std::string& tenantId) {
                   auto raw = tools::newId();
                   // Unlike the other records here, the id is a prefix plus the last 12 characters
                   // of a new id, and the row stores it beside its tenant.
                   std::string id = "channel_" + raw.substr(raw.size() - 12);
                   auto now = tools::nowMillis();
                   storage::insert(sql, "dictionary_items", {{"tenant_id", tenantId}, {"id", id}, {"type", "recovery_channel"},
                                                             {"label", "闲鱼"}, {"created_at", now}, {"updated_at", now}});
                   return id;
               }),
    };
}

// A custom role of the tenant, assigned to nobody.
MatrixFixture tenantRoles() {
    return {.patterns = {"/role-permissions/roles/{id}"},
            .make = [](TestService& s, const std::string& tenantId) -> std::map<std::string, std::string> {
                auto id = tools::newId();
                // The id is part of the role's name, so two roles made in one tenant never share a
                // name.
                Role role{id, "矩阵角色" + id, "", true, {"account.view"}};
                // seedCast passes 1 and 2 for its own roles in tenant A, so 50 repeats neither.
                s.app().storage().write([&](soci::session& sql) { roles::insertTenantRole(sql, tenantId, role, 50); });
                return {{"id", role.id}};
            },
            .body = [](const std::string&, const std::string&) { return nlohmann::json{{"name", "改名"}}; }};
}

// A stopped store of the tenant (so even a delete would go through, were the tenant not the wrong one).
MatrixFixture stores() {
    // All four routes take just a store id, so one record covers them, including those of the
    // agent and the account sync.
    return {.patterns = {"/channel-accounts/{id}", "/agent/stores/{id}/login", "/agent/stores/{id}/session",
                         "/account-sync/stores/{id}/sync"},
            .make = [](TestService& s, const std::string& tenantId) -> std::map<std::string, std::string> {
                channels::Store store;
                store.id = tools::newId();
                store.tenantId = tenantId;
                store.channelCode = "pangxie";
                store.storeName = "矩阵店";
                store.enabled = false;
                s.app().storage().write([&](soci::session& sql) { channels::insertStore(sql, store, "", tools::nowMillis()); });
                return {{"id", store.id}};
            },
            .body = [](const std::string&, const std::string& pattern) -> nlohmann::json {
                // Only the session route needs a field. The lambda spells out its return type
                // because a braced list alone has no type to deduce.
                if (pattern == "/agent/stores/{id}/session") return {{"state", "lost"}};
                return nlohmann::json::object();
            }};
}

}  // namespace

// Built once, on the first call, and shared from then on; callers get a reference that stays valid
// until the process ends.
const std::vector<MatrixFixture>& matrixFixtures() {
    static const std::vector<MatrixFixture> fixtures = [] {
        std::vector<MatrixFixture> all = {
            notices(),
            tenantRoles(),
            stores(),
            gameAccounts(),
        };
        // The returned vector lives until the loop ends, so its fixtures can be moved out instead
        // of copied.
        for (auto& f : organization()) all.push_back(std::move(f));
        return all;
    }();
    return fixtures;
}

}  // namespace wb::test
