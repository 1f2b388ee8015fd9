// One fixture per resource with tenant records addressed by id. Add yours here when a resource lands.
#include "support/matrix_fixtures.h"

#include "auth/logins_repository.h"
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

}  // namespace

const std::vector<MatrixFixture>& matrixFixtures() {
    static const std::vector<MatrixFixture> fixtures = {
        notices(),
    };
    return fixtures;
}

}  // namespace wb::test
