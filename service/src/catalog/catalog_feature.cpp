#include "catalog/catalog_feature.h"

#include <stdexcept>

#include "catalog/platform_games.h"
#include "core/router.h"
#include "platform/settings_repository.h"
#include "storage/storage.h"

namespace wb::catalog {

namespace {

// The catalogue lock is the operator's: while it is on, nobody changes the catalogue, the super administrator
// included (for instance while it is being brought in line with another installation).
AdminVerb lockVerb() {
    return {"catalog", "catalog lock|unlock                          锁定或解除锁定共享游戏目录（锁定后任何人都不能修改）",
            [](AdminCall& call) {
                call.need(1);
                const auto& state = call.args[1];
                if (state != "lock" && state != "unlock") throw std::invalid_argument("catalog 只接受 lock 或 unlock");
                call.storage.write([&](soci::session& sql) { settings::setCatalogLocked(sql, state == "lock"); });
                return nlohmann::json{{"ok", true}, {"catalogLocked", state == "lock"}};
            }};
}

}  // namespace

Feature feature(std::shared_ptr<agents::Hub> machines) {
    machines->addKind(syncWork());
    return {.name = "catalog",
            .routes =
                [machines](Router& r) {
                    bindGameRoutes(r);
                    bindServerRoutes(r);
                    bindAttributeRoutes(r);
                    bindPlatformGameRoutes(r, machines);
                },
            .adminVerbs = {lockVerb()},
            .jobs = {dailySyncJob(machines)}};
}

}  // namespace wb::catalog
