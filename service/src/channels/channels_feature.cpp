/*
 * Assembles the trading platform and store feature. feature() turns what the application hands in
 * into one shared, read-only Context, registers the login and sync work with the hub, and returns
 * the routes, searches, to-do item, admin verb and periodic jobs as one value. The route and
 * inspection lambdas hold the Context by shared pointer, so it lives as long as they do. The
 * smaller pieces, such as the count of expired store logins and the platform command, are local
 * functions that feature() plugs in.
 */
#include "channels/channels_feature.h"

#include <soci/soci.h>

#include <stdexcept>

#include "channels/store_sessions.h"
#include "core/router.h"
#include "storage/sql.h"
#include "storage/storage.h"
#include "tools/crypto.h"

namespace wb::channels {

namespace {

// The item comes back even when the count is 0; only a caller without the permission gets an empty
// list. The join leaves out stores whose platform is switched off, so the figure covers only
// platforms in use.
std::vector<nlohmann::json> expiredStoresTodo(soci::session& sql, const Principal& who) {
    if (!who.holds("platforms.view")) return {};
    auto n = storage::scalar(sql, storage::Sql("SELECT COUNT(*) AS n FROM stores s JOIN platforms p ON p.code = s.channel_code "
                                               "WHERE s.tenant_id = ")
                                      .bind(who.tenantId)
                                      .text(" AND s.deleted_at IS NULL AND s.enabled = 1 AND p.enabled = 1 AND s.connection_status = ")
                                      .bind(status::expired));
    return {{{"key", "storeExpired"}, {"label", "店铺登录失效"}, {"count", n}, {"path", "/stores"}}};
}

std::chrono::milliseconds inspectionInterval(const Context& x, soci::session& sql) {
    // An interval handed in at start wins, and the stored setting is then not read at all. The
    // optional holds seconds and converts on return: 90 s becomes 90,000 ms.
    if (x.sessionCheckEvery) return *x.sessionCheckEvery;
    return sessionCheckInterval(sql);
}

PeriodicJob inspectionJob(const std::shared_ptr<const Context>& x) {
    return {.name = "store-session-check",
            .interval = [x](soci::session& sql) { return inspectionInterval(*x, sql); },
            .timeout = std::chrono::minutes(30),
            .run = [x](storage::Storage& storage, std::int64_t now) {
                // Read afresh on each run, so the time budget below follows a changed setting. An
                // interval of 600,000 ms gives the inspection 480,000 ms.
                auto interval = storage.read([&](soci::session& sql) { return inspectionInterval(*x, sql); });
                // What does not fit into most of one interval waits for the next round, least recently checked first.
                inspectSessions(storage, x->gateway, x->secrets, now, interval, interval * 4 / 5);
            }};
}

PeriodicJob trailPurgeJob() {
    return {.name = "store-session-events-purge",
            .interval = [](soci::session&) { return std::chrono::milliseconds(3'600'000); },
            .run = [](storage::Storage& storage, std::int64_t now) {
                // The cut-off lies 604,800,000 ms, seven days, before the run's time; the job
                // repeats hourly.
                storage.write([&](soci::session& sql) { purgeEvents(sql, now - 7LL * 24 * 3'600'000); });
            }};
}

const char* const kSetPlatformUsage =
    "set-platform 平台代码 [--endpoint 接口地址] [--web 网页地址] [--enabled true|false]\n"
    "  设置交易平台的接口地址（服务经它检查店铺登录态）、用户所见的网页地址与启用状态";

AdminVerb setPlatformVerb() {
    return {"set-platform", kSetPlatformUsage, [](AdminCall& c) -> nlohmann::json {
                c.need(1);
                auto code = c.args[1];
                std::optional<std::string> endpoint, web;
                // An option that was not given stays nullopt, which is kept apart from one given
                // as an empty string; the latter passes the check below.
                if (c.options.count("endpoint")) endpoint = c.option("endpoint");
                if (c.options.count("web")) web = c.option("web");
                for (const auto& url : {endpoint, web}) {
                    if (url && !url->empty() && url->rfind("http://", 0) != 0 && url->rfind("https://", 0) != 0)
                        throw std::invalid_argument("地址须以 http:// 或 https:// 开头：" + *url);
                }
                // The loop above worked on copies, so the slashes are cut from endpoint itself: a
                // value ending in "api//" then ends in "api". The web address is kept as typed.
                if (endpoint) {
                    while (!endpoint->empty() && endpoint->back() == '/') endpoint->pop_back();
                }
                std::optional<bool> enabled;
                if (c.options.count("enabled")) {
                    auto v = c.option("enabled");
                    // Checked before the write starts, so a misspelt value leaves the addresses
                    // untouched as well.
                    if (v != "true" && v != "false") throw std::invalid_argument("--enabled 应为 true 或 false");
                    enabled = v == "true";
                }
                auto now = tools::nowMillis();
                c.storage.write([&](soci::session& sql) {
                    // A false result is taken as an unknown platform code and throws before the
                    // enabled flag is written.
                    if (!setPlatformAddresses(sql, code, endpoint, web, now))
                        throw std::invalid_argument("交易平台不存在：" + code);
                    if (enabled) setPlatformEnabled(sql, code, *enabled, now);
                });
                return {{"ok", true}, {"code", code}};
            }};
}

}  // namespace

Feature feature(Needs needs) {
    // Must come before needs.usage is moved into the Context, or sync records would not count as
    // use of a store.
    needs.usage.push_back(syncRecords());
    auto x = std::make_shared<const Context>(Context{needs.hub, StoreSecrets(needs.secrets), PlatformGateway(needs.fetch),
                                                     needs.sessionCheckEvery, std::move(needs.usage)});
    needs.hub->addKind(loginWork(x));
    needs.hub->addKind(syncWork());
    auto traces = std::move(needs.accountTraces);
    traces.insert(traces.begin(), profileScreenshots());
    return {.name = "channels",
            .routes = [x, traces](Router& r) {
                bindStoreRoutes(r, x);
                bindMachineStoreRoutes(r, x);
                bindPlatformAccountRoutes(r, traces);
                bindStoreSyncRoutes(r, x);
            },
            .tenantSearch = {storesGroup},
            .platformSearch = {platformAccountsGroup},
            .todos = {expiredStoresTodo},
            .adminVerbs = {setPlatformVerb()},
            .jobs = {inspectionJob(x), trailPurgeJob()}};
}

}  // namespace wb::channels
