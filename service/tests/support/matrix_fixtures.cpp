// One fixture per resource with tenant records addressed by id. Add yours here when a resource lands.
#include "support/matrix_fixtures.h"

#include "auth/logins_repository.h"
#include "notifications/notices.h"
#include "organization/roles_repository.h"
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

// A custom role of the tenant, assigned to nobody.
MatrixFixture tenantRoles() {
    return {.patterns = {"/role-permissions/roles/{id}"},
            .make = [](TestService& s, const std::string& tenantId) -> std::map<std::string, std::string> {
                auto id = tools::newId();
                Role role{id, "矩阵角色" + id, "", true, {"account.view"}};
                s.app().storage().write([&](soci::session& sql) { roles::insertTenantRole(sql, tenantId, role, 50); });
                return {{"id", role.id}};
            },
            .body = [](const std::string&, const std::string&) { return nlohmann::json{{"name", "改名"}}; }};
}

}  // namespace

const std::vector<MatrixFixture>& matrixFixtures() {
    static const std::vector<MatrixFixture> fixtures = {
        notices(),
        tenantRoles(),
    };
    return fixtures;
}

}  // namespace wb::test
