/*
 * Moves a store's login from one state to the next with a single UPDATE, and runs the round that
 * asks platforms whether saved sessions still hold. applyLogin takes the new state from
 * nextLoginState and writes status, session and version together. For a refused session the round
 * calls it and then noticeLoginLost inside one write, so state, trail entry and notices stand or
 * fall together. The platform is asked outside those database calls, so the version read with the
 * store decides whether a result may still be written.
 */
#include "channels/store_sessions.h"

#include <soci/soci.h>

#include <map>
#include <set>

#include "auth/identity.h"
#include "auth/logins_repository.h"
#include "notifications/notices.h"
#include "platform/settings_repository.h"
#include "storage/sql.h"
#include "storage/storage.h"
#include "tools/crypto.h"
#include "tools/crypto.h"

namespace wb::channels {

using storage::Sql;

bool applyLogin(soci::session& sql, const StoreSecrets& secrets, const Store& store, const LoginChange& change,
                std::int64_t now, const std::string& by, std::optional<std::int64_t> expectedVersion) {
    // The next state is worked out from the store as the caller read it, not from the row;
    // expectedVersion is what ties the UPDATE to that reading.
    auto next = nextLoginState(store.login(), change.event);
    Sql set("UPDATE stores SET connection_status = ");
    set.bind(next.status);
    // When the new state has a session but the change brings none, both columns stay out of the
    // SET and the stored session survives: MachineStarted on a logged-in store goes to connecting
    // and keeps its old session to fall back on.
    if (!next.hasSession) {
        set.text(", session_enc = NULL, session_saved_at = NULL");
    } else if (change.session) {
        set.text(", session_enc = ").bind(secrets.sealSession(store.id, *change.session)).text(", session_saved_at = ").bind(now);
    }
    if (change.externalUserId && !change.externalUserId->empty()) set.text(", external_user_id = ").bind(*change.externalUserId);
    set.text(", version = version + 1, updated_at = ").bind(now).text(", updated_by = ").bind(by);
    set.text(" WHERE id = ").bind(store.id).text(" AND tenant_id = ").bind(store.tenantId);
    if (expectedVersion) set.text(" AND version = ").bind(*expectedVersion);
    // No row matches when the id, tenant or version differs. The trail entry comes after this
    // test, so a change that was not applied leaves no trace.
    if (storage::exec(sql, set) != 1) return false;
    if (change.trail) recordEvent(sql, store, *change.trail, now);
    return true;
}

void noticeLoginLost(soci::session& sql, const Store& store, const std::string& reason, std::int64_t now) {
    notices::Notice n;
    n.kind = notices::kind::storeSession;
    n.title = "店铺登录已失效：" + store.title();
    n.body = store.channelName + "店铺「" + store.title() + "」的登录已失效" + (reason.empty() ? "" : "（" + reason + "）") +
             "，在重新登录前不能上架，也不执行平台任务。请在登录机的「店铺登录」里重新登录，或在店铺页导入新的登录态。";
    n.createdAt = now;
    for (const auto& login : repo::loginsOfTenant(sql, store.tenantId)) {
        if (!login.enabled) continue;
        auto standing = identity::standingIn(sql, login, store.tenantId);
        if (!standing.valid || !standing.permissions.count("platforms.view")) continue;
        // One Notice object is reused for every recipient, so each insert needs its own id.
        n.id = tools::newId();
        notices::insert(sql, {login.id, store.tenantId}, n);
    }
}

std::chrono::milliseconds sessionCheckInterval(soci::session& sql) {
    std::int64_t minutes = 3;
    // A missing key reads as null and fails the integer test. Values out of range are not clamped
    // but ignored: 0 or 90 both give 3 minutes.
    if (auto v = settings::get(sql, kSessionCheckSetting); v && v->is_object() && (*v)["intervalMinutes"].is_number_integer()) {
        auto m = (*v)["intervalMinutes"].get<std::int64_t>();
        if (m >= 1 && m <= 60) minutes = m;
    }
    return std::chrono::minutes(minutes);
}

InspectionReport inspectSessions(storage::Storage& storage, const PlatformGateway& gateway, const StoreSecrets& secrets,
                                 std::int64_t now, std::chrono::milliseconds interval, std::chrono::milliseconds budget) {
    InspectionReport report;
    auto started = std::chrono::steady_clock::now();
    // Half the interval leaves room for checks made late in a round. With 3 minutes, a store
    // checked 20 s into one round is 160 s old when the next starts an interval later: past the 90
    // s limit, but not yet past 180 s.
    auto checkedBefore = now - interval.count() / 2;
    std::map<std::string, std::optional<Platform>> platformsByCode;
    std::set<std::string> seen;  // a store whose login moved on while checked stays due; once a round is enough
    for (;;) {
        auto batch = storage.read([&](soci::session& sql) { return storesToInspect(sql, checkedBefore, 100); });
        bool fresh = false;
        for (const auto& store : batch) {
            if (!seen.insert(store.id).second) continue;
            fresh = true;
            // Tested before each store, so a platform call already under way is finished and the
            // round can overrun the budget by that one check.
            if (std::chrono::steady_clock::now() - started > budget) return report;
            auto& platform = platformsByCode[store.channelCode];
            if (!platform) platform = storage.read([&](soci::session& sql) { return findPlatform(sql, store.channelCode); });
            auto session = secrets.session(store);
            SessionCheck check;
            if (!platform || !session) {
                check.message = "没有可检查的登录态";
            } else {
                check = gateway.checkSession(*platform, *session);
            }
            // Read again after the platform has answered, because now dates from the start of the
            // round.
            auto at = tools::nowMillis();
            storage.write([&](soci::session& sql) {
                if (check.verdict == Verdict::Invalid) {
                    LoginChange change{LoginEvent::CheckInvalid, std::nullopt, std::nullopt,
                                       SessionEvent{"巡检失效", "failure", check.message, ""}};
                    // Passing the version keeps a refusal of the old session from expiring a login
                    // that was renewed during the check.
                    if (applyLogin(sql, secrets, store, change, at, "", store.version)) {
                        // Matches by id alone: applyLogin has just raised the version, so a
                        // condition on store.version would find no row.
                        storage::update(sql, "stores", {{"session_checked_at", at}}, Sql("id = ").bind(store.id));
                        noticeLoginLost(sql, store, check.message, at);
                        ++report.invalid;
                    }
                    return;
                }
                // A check that changes nothing about the login leaves the store's version and stamps alone.
                auto marked = storage::update(sql, "stores", {{"session_checked_at", at}},
                                              Sql("id = ").bind(store.id).text(" AND version = ").bind(store.version));
                // Leaves only this write. The outcome is dropped uncounted, and the round goes on
                // with the next store.
                if (marked != 1) return;
                bool valid = check.verdict == Verdict::Valid;
                recordEvent(sql, store,
                            valid ? SessionEvent{"巡检有效", "success", "", ""} : SessionEvent{"巡检未知", "unknown", check.message, ""},
                            at);
                ++(valid ? report.valid : report.unknown);
            });
        }
        if (!fresh) break;
    }
    return report;
}

}  // namespace wb::channels
