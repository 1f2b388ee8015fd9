// Stores (channel accounts) and the rules about them that need no storage: which platforms take stores and with
// which seller identities, the login state machine, masking the saved login account, and the distribution
// settings with their defaults.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wb::channels {

// The platforms on which tenants may open stores.
struct StorePlatform {
    std::string_view code;
    bool personalIdentity;  // offers 个人身份 besides 商家身份
};
const StorePlatform* storePlatform(std::string_view code);

// The identity a store of this platform is saved with: merchant unless the platform offers the personal one.
std::string effectiveIdentity(std::string_view channelCode, std::string_view requested);
// The default sub-account: always empty for a personal store.
std::string effectiveSubAccount(std::string_view identity, std::string subAccountId);

// Login states, set by the service and the login machines.
namespace status {
inline constexpr const char* unverified = "unverified";
inline constexpr const char* connecting = "connecting";
inline constexpr const char* verified = "verified";
inline constexpr const char* expired = "expired";
}  // namespace status

enum class LoginEvent {
    MachineStarted,    // a login machine started logging the store in
    MachineSucceeded,  // ... and reported the session
    MachineFailed,     // ... and gave up, or its work was lost
    Imported,          // a session pasted by the user was checked and saved
    Refreshed,         // a machine reported a renewed session of a logged-in store
    Disabled,          // the store was stopped
    IdentityChanged,   // the seller identity changed
    CheckValid,        // the inspection found the session accepted
    CheckInvalid,      // the inspection found the session refused
    SessionLost,       // a machine found the platform no longer accepts the session
};

struct LoginState {
    std::string status = status::unverified;
    bool hasSession = false;
};

// The state after an event. A failed re-login keeps a login that was working; stopping a store, changing its
// identity and a refused session all drop the session.
LoginState nextLoginState(const LoginState& state, LoginEvent event);

// The saved login account as lists show it: the first three and last two characters for long accounts, less
// for short ones, never its length.
std::string maskAccount(std::string_view account);

// Distribution settings: each key stored overrides its default.
nlohmann::json distributionDefaults();
nlohmann::json withDefaults(const nlohmann::json& stored);

// What the trail of store logins records.
struct SessionEvent {
    std::string event;   // 巡检有效, 登录保存, ...
    std::string result;  // success | failure | unknown
    std::string message;
    std::string agentName;
};

}  // namespace wb::channels
