// Trading platforms and the tenants' stores on them: the store pages' calls, session import, the login work that
// login machines do for stores, and the inspection of store logins.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agents/work_queue.h"
#include "channels/platform_accounts.h"
#include "channels/platforms.h"
#include "channels/store_repository.h"
#include "core/feature.h"
#include "core/http.h"

namespace wb {
class Change;
}

namespace wb::channels {

struct StoreInput;

// Records elsewhere that name a store (listings, platform tasks, sync records): while any exists, the store
// can only be stopped, not deleted. The features owning them add their check here (app/features.cpp).
struct StoreUsage {
    std::string what;
    std::function<bool(soci::session&, const std::string& tenantId, const std::string& storeId)> inUse;
};

struct Needs {
    std::shared_ptr<agents::Hub> hub;
    const tools::SecretBox& secrets;
    http::Fetch fetch;
    std::optional<std::chrono::seconds> sessionCheckEvery;  // replaces the platform setting when given
    std::vector<StoreUsage> usage;
    // What platform work leaves on game accounts besides the platform-profile screenshots (listings, tasks):
    // counted on the platform's account page and removed by its reset.
    std::vector<AccountTrace> accountTraces = {};
};

Feature feature(Needs needs);

// What the routes share.
struct Context {
    std::shared_ptr<agents::Hub> hub;
    StoreSecrets secrets;
    PlatformGateway gateway;
    std::optional<std::chrono::seconds> sessionCheckEvery;
    std::vector<StoreUsage> usage;
};

void bindStoreRoutes(Router& r, const std::shared_ptr<const Context>& context);
// Opens a store in the change's tenant, as POST /channel-accounts does for whoever asks (the demo too): the
// platform must take stores and be switched on, the tenant's store limit holds, the identity and default
// sub-account follow the platform, typed credentials are sealed, the trail records "新建店铺" and a running
// store's login is queued for the tenant's login machines. Refusals are ApiErrors with Chinese messages.
Store addStore(Change& c, const StoreSecrets& secrets, const StoreInput& in);
void bindMachineStoreRoutes(Router& r, const std::shared_ptr<const Context>& context);
// The "stores" group of the tenant's quick search.
std::optional<SearchGroup> storesGroup(soci::session& sql, const Principal& who, const SearchQuery& q);
// Store sync: its routes, the machines' work of reading a store's products, and the sync records that keep a
// store from being deleted.
void bindStoreSyncRoutes(Router& r, const std::shared_ptr<const Context>& context);
agents::WorkKind syncWork();
StoreUsage syncRecords();
inline constexpr const char* kSyncInventory = "sync-inventory";
// The kind of work that logs a store in on a login machine.
agents::WorkKind loginWork(const std::shared_ptr<const Context>& context);
inline constexpr const char* kLoginStore = "login-store";

}  // namespace wb::channels
