/*
 * Builds the inventory's feature row: its routes and the operator command that fills a tenant with
 * demonstration accounts. Routes need the credential vault and the command does not, so the vault
 * is made only when a secret box is given. The command resolves its arguments and the catalogue in
 * a read, then leaves the writing to seedAccounts.
 */
#include "inventory/inventory_feature.h"

#include <memory>
#include <stdexcept>

#include "auth/logins_repository.h"
#include "core/router.h"
#include "inventory/credential_vault.h"
#include "inventory/entry_routes.h"
#include "inventory/seed.h"
#include "storage/storage.h"

namespace wb::inventory {

namespace {

// Made-up accounts for a demonstration or a browser test, over the catalogue's enabled games.
AdminVerb seedVerb() {
    return {"seed-inventory",
            "seed-inventory 租户 数量 [--seed N] [--created-by 用户名]   为租户生成演示用的库存账号",
            [](AdminCall& call) {
                call.need(2);
                auto count = std::stoll(call.args[2]);
                // The range is checked before anything is read or written; a count that is not a
                // number has already thrown in stoll.
                if (count < 1 || count > 2'000'000) throw std::invalid_argument("数量须为 1 到 2000000");
                SeedOptions options;
                options.count = count;
                // The default is fixed at 1, so two runs draw the same random sequence unless
                // --seed differs; ids and numbers are still new.
                options.seed = std::stoull(call.option("seed", "1"));
                std::vector<SeedGame> games;
                call.storage.read([&](soci::session& sql) {
                    auto tenant = repo::findTenantByIdOrCode(sql, call.args[1]);
                    if (!tenant) throw std::invalid_argument("租户不存在：" + call.args[1]);
                    options.tenantId = tenant->id;
                    if (auto by = call.option("created-by"); !by.empty()) {
                        auto login = repo::findLoginByUsername(sql, by);
                        // A login of another tenant gets the same message as an unknown one, so
                        // the accounts cannot name a creator from outside the tenant.
                        if (!login || login->tenantId != tenant->id) throw std::invalid_argument("该租户没有这个登录账号：" + by);
                        options.createdBy = login->id;
                    }
                    games = seedGames(sql);
                });
                auto written = seedAccounts(call.storage, games, options);
                return nlohmann::json{{"ok", true}, {"tenantId", options.tenantId}, {"accounts", written}};
            }};
}

}  // namespace

Feature feature(const tools::SecretBox* secrets) {
    Vault vault;
    if (secrets) vault = std::make_shared<const CredentialVault>(*secrets);
    return {.name = "inventory",
            .routes =
                [vault](Router& r) {
                    // Thrown when the routes are bound, not when the row is made, so operator
                    // commands can build the row without secrets.
                    if (!vault) throw std::logic_error("the inventory's routes need the secret box");
                    bindAccountRoutes(r, vault);
                    bindEntryRoutes(r, vault);
                    bindDetailRoutes(r, vault);
                },
            .adminVerbs = {seedVerb()}};
}

}  // namespace wb::inventory
