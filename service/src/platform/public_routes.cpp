// Calls anyone may make: the platform's public profile and the service's encryption key.

#include "app/key_store.h"
#include "app/services.h"
#include "core/router.h"
#include "platform/settings_repository.h"
#include "storage/storage.h"

namespace wb {

Reply getPlatformProfile(RequestContext& ctx);
Reply getJwePublicKeys(RequestContext& ctx);

void bindPublicRoutes(Router& r) {
    r.get("/public/platform-profile", {.access = Access::Public}, getPlatformProfile);
    r.get("/common/jwe/public_keys", {.access = Access::Public}, getJwePublicKeys);
}

Reply getPlatformProfile(RequestContext& ctx) {
    return ctx.services.storage.read(
        [](soci::session& sql) { return settings::toJson(settings::platformProfile(sql)); });
}

Reply getJwePublicKeys(RequestContext& ctx) { return ctx.services.keys.publicKeySet(); }

}  // namespace wb
