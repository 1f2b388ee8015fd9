// Calls anyone may make about the platform: its public profile.
#include "core/router.h"
#include "platform/platform_feature.h"
#include "platform/settings_repository.h"
#include "storage/storage.h"

namespace wb::platform {

Reply getPlatformProfile(RequestContext& ctx);
AdminVerb registrationVerb();

void bindRoutes(Router& r) { r.get("/public/platform-profile", {.access = Access::Public}, getPlatformProfile); }

Feature feature() { return {.name = "platform", .routes = bindRoutes, .adminVerbs = {registrationVerb()}}; }

// The profile is read and turned into JSON inside the read callback, so the session is not used
// after it ends.
Reply getPlatformProfile(RequestContext& ctx) {
    return ctx.storage.read([](soci::session& sql) { return Reply(settings::toJson(settings::platformProfile(sql))); });
}

AdminVerb registrationVerb() {
    return {"registration", "registration open|close                      开放或关闭自助注册", [](AdminCall& call) {
                call.need(1);
                const auto& state = call.args[1];
                // Only the exact lower-case words pass; anything else throws before a write
                // begins, so the stored profile stays as it was.
                if (state != "open" && state != "close") throw std::invalid_argument("registration 只接受 open 或 close");
                // Load and save share one write because the profile is stored as a single JSON
                // object: changing just the flag means writing name, phone and the other members
                // back with it.
                call.storage.write([&](soci::session& sql) {
                    auto p = settings::platformProfile(sql);
                    p.registrationOpen = state == "open";
                    settings::savePlatformProfile(sql, p);
                });
                return nlohmann::json{{"ok", true}, {"registrationOpen", state == "open"}};
            }};
}

}  // namespace wb::platform
