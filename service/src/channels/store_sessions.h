// The login of stores: applying a login event to a store (its state, its sealed session, its trail entry), and
// the inspection that asks the platforms, at the platform's interval, whether they still accept each session.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "channels/platforms.h"
#include "channels/store_repository.h"

namespace soci {
class session;
}
namespace wb::storage {
class Storage;
}

namespace wb::channels {

struct LoginChange {
    LoginEvent event;
    std::optional<PlatformSession> session;     // the new session, for events that bring one
    std::optional<std::string> externalUserId;  // when the event tells whose login it is
    std::optional<SessionEvent> trail;          // the trail entry, if the event makes one
};

// Applies the change to the store's row: status, session (sealed, or dropped when the new state has none),
// platform identity, version and update stamps, plus its trail entry. With expectedVersion the row must still
// be at that version; false when it moved on meanwhile (and nothing was written).
bool applyLogin(soci::session& sql, const StoreSecrets& secrets, const Store& store, const LoginChange& change,
                std::int64_t now, const std::string& by, std::optional<std::int64_t> expectedVersion = std::nullopt);

// Tells everyone of the store's tenant who sees the stores page (platforms.view), in their inbox, that the
// platform no longer accepts the store's login; in the caller's transaction, beside the change to `expired`.
void noticeLoginLost(soci::session& sql, const Store& store, const std::string& reason, std::int64_t now);

// The platform setting "店铺登录巡检间隔" (settings key session-check: {intervalMinutes}, 1 to 60, default 3).
inline constexpr const char* kSessionCheckSetting = "session-check";
std::chrono::milliseconds sessionCheckInterval(soci::session& sql);

struct InspectionReport {
    int valid = 0;
    int invalid = 0;
    int unknown = 0;
};

// One round of the inspection: every running, logged-in store with a session that was not checked within half
// the interval, least recently checked first, until the time budget is spent. A refused session turns the store
// `expired` and is noticed to its tenant (noticeLoginLost); a store whose login changed while it was being checked is left alone.
InspectionReport inspectSessions(storage::Storage& storage, const PlatformGateway& gateway, const StoreSecrets& secrets,
                                 std::int64_t now, std::chrono::milliseconds interval,
                                 std::chrono::milliseconds budget);

}  // namespace wb::channels
