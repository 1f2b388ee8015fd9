// One fixture per resource with tenant records addressed by id. Add yours here when a resource lands.
#include "support/matrix_fixtures.h"

#include "auth/logins_repository.h"
#include "core/change.h"
#include "inventory/accounts_repository.h"
#include "notifications/notices.h"
#include "storage/storage.h"
#include "tools/crypto.h"

namespace wb::test {

namespace {

// A notice in the inbox of the tenant's administrator.
MatrixFixture notices() {
    return {.patterns = {"/notifications/{id}/actions/read"},
            .make = [](TestService& s, const std::string& tenantId) -> std::map<std::string, std::string> {
                notices::Notice n;
                n.id = tools::newId();
                n.kind = "report";
                n.reportType = "daily";
                n.title = "经营日报";
                n.createdAt = tools::nowMillis();
                s.app().storage().write([&](soci::session& sql) {
                    auto admin = repo::findLoginByUsername(sql, tenantId == s.tenantA ? "tenant_a_admin" : "tenant_b_admin");
                    notices::insert(sql, {admin->id, tenantId}, n);
                });
                return {{"id", n.id}};
            }};
}

// A game account of the tenant, made by its administrator through the record's create primitive.
MatrixFixture gameAccounts() {
    return {.patterns = {"/game-accounts/{id}", "/game-accounts/{id}/screenshots"},
            .make = [](TestService& s, const std::string& tenantId) -> std::map<std::string, std::string> {
                http::Request request;
                RequestContext ctx(request, tools::requestId(), s.app().storage());
                auto who = std::make_shared<Principal>();
                who->workspace = "tenant";
                who->tenantId = tenantId;
                who->isAdmin = true;
                ctx.principal = who;
                inventory::GameAccount a;
                a.gameId = "matrix-game";
                a.loginAccount = "matrix-login";
                change(ctx, "新建账号", [&](Change& c) { inventory::createAccount(c, a); });
                return {{"id", a.id}};
            },
            .body = [](const std::string&, const std::string& pattern) {
                if (pattern == "/game-accounts/{id}/screenshots")  // a 1 × 1 PNG
                    return nlohmann::json{{"purpose", "game"}, {"mimeType", "image/png"},
                                          {"data", "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=="}};
                return nlohmann::json{{"notes", "矩阵备注"}};
            }};
}

}  // namespace

const std::vector<MatrixFixture>& matrixFixtures() {
    static const std::vector<MatrixFixture> fixtures = {
        notices(),
        gameAccounts(),
    };
    return fixtures;
}

}  // namespace wb::test
