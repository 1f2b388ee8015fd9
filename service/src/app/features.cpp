#include "app/features.h"

#include <algorithm>

#include "admin/tenants_feature.h"
#include "agents/agent_routes.h"
#include "app/app.h"
#include "auth/auth_admin.h"
#include "channels/channels_feature.h"
#include "storage/storage.h"
#include "auth/auth_feature.h"
#include "catalog/catalog_feature.h"
#include "inventory/inventory_feature.h"
#include "navigation/navigation_routes.h"
#include "notifications/notification_routes.h"
#include "organization/company_feature.h"
#include "organization/roles_feature.h"
#include "organization/users_feature.h"
#include "platform/platform_feature.h"
#include "search/search_routes.h"
#include "workbench/workbench_routes.h"

namespace wb {

std::vector<Feature> features(AppServices& s) {
    auto authFeature = auth::feature({s.passwords, s.sessionPolicy, s.rateLimiter, s.identityCache});
    // The login machines' queue, shared by the features that hand work to the machines.
    auto window = std::chrono::duration_cast<std::chrono::milliseconds>(s.config.agentOnlineWindow).count();
    // An explicit setting wins; otherwise the storage dialect decides the interval.
    auto recheck = s.config.agentRecheck.value_or(
        std::chrono::milliseconds(s.storage.dialect() == storage::Dialect::Postgres ? 2'000 : 10'000));
    // A quarter of the online window, capped at 5 s: a 60 s window gives min(5000, 15000) = 5000
    // ms, an 8 s window gives 2000 ms.
    auto machines = std::make_shared<agents::Hub>(agents::Policy{
        .onlineWindow = window, .recheck = recheck.count(), .touchEvery = std::min<std::int64_t>(5'000, window / 4)});

    std::vector<Feature> rows = {
        authFeature,
        platform::feature(),
        organization::staffFeature(s.passwords),
        organization::companyFeature(),
        navigation::feature(),
        notices::feature(),
        agents::feature(machines),
        tenants::feature(s.passwords),
        roles::feature(),
        catalog::feature(machines),
        channels::feature({machines, s.secrets, s.config.fetch, s.config.sessionCheckEvery, {}}),
        inventory::feature(&s.secrets),
    };

    // Quick search and the workbench gather what the other features contribute.
    std::vector<SearchSource> tenantSearch, platformSearch;
    std::vector<TodoSource> todos;
    // The contributions are copied, not moved, because the rows themselves are returned with
    // theirs intact. A row added to the list after this loop contributes nothing to search or the
    // workbench.
    for (const auto& f : rows) {
        tenantSearch.insert(tenantSearch.end(), f.tenantSearch.begin(), f.tenantSearch.end());
        platformSearch.insert(platformSearch.end(), f.platformSearch.begin(), f.platformSearch.end());
        todos.insert(todos.end(), f.todos.begin(), f.todos.end());
    }
    rows.push_back(search::feature(std::move(tenantSearch), std::move(platformSearch)));
    rows.push_back(workbench::feature(std::move(todos)));
    return rows;
}

}  // namespace wb
