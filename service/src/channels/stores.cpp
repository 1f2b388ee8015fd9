/*
 * Decides, without touching storage, which identity and sub-account a store gets, how a login
 * event changes its state, how its account is masked and which settings apply. The platform table
 * is read through storePlatform, which effectiveIdentity uses and the sync routes use to leave out
 * other platforms. nextLoginState only computes a state; applyLogin writes it to the row.
 */
#include "channels/stores.h"

#include <algorithm>

namespace wb::channels {

namespace {
constexpr StorePlatform kStorePlatforms[] = {{"pangxie", true}, {"panzhi", false}};
}

// The pointer leads into a constant table and stays valid for the whole run; nullptr means the
// platform takes no stores.
const StorePlatform* storePlatform(std::string_view code) {
    for (const auto& p : kStorePlatforms)
        if (p.code == code) return &p;
    return nullptr;
}

// An unknown platform or an unsupported request falls back silently: "personal" on panzhi gives
// "merchant".
std::string effectiveIdentity(std::string_view channelCode, std::string_view requested) {
    const auto* p = storePlatform(channelCode);
    if (p && p->personalIdentity && requested == "personal") return "personal";
    return "merchant";
}

// Expects the result of effectiveIdentity; with the raw request, a store saved as merchant could
// lose its sub-account.
std::string effectiveSubAccount(std::string_view identity, std::string subAccountId) {
    return identity == "personal" ? std::string() : std::move(subAccountId);
}

LoginState nextLoginState(const LoginState& s, LoginEvent event) {
    switch (event) {
        case LoginEvent::MachineStarted: return {status::connecting, s.hasSession};
        case LoginEvent::MachineSucceeded:
        case LoginEvent::Imported: return {status::verified, true};
        case LoginEvent::MachineFailed:
            // A failure reported after the store has left connecting is stale and changes nothing.
            // Otherwise hasSession, which MachineStarted preserved, tells whether there is an
            // earlier login to return to.
            if (s.status != status::connecting) return s;
            return s.hasSession ? LoginState{status::verified, true} : LoginState{status::unverified, false};
        case LoginEvent::Refreshed:
            return s.status == status::verified || s.status == status::connecting ? LoginState{status::verified, true} : s;
        case LoginEvent::Disabled:
        case LoginEvent::IdentityChanged: return {status::unverified, false};
        case LoginEvent::CheckValid: return s;
        // While connecting, a refusal concerns the old session, so the attempt in progress is left
        // alone; SessionLost below does end it.
        case LoginEvent::CheckInvalid: return s.status == status::verified ? LoginState{status::expired, false} : s;
        case LoginEvent::SessionLost:
            return s.status == status::verified || s.status == status::connecting ? LoginState{status::expired, false} : s;
    }
    return s;
}

std::string maskAccount(std::string_view account) {
    if (account.empty()) return {};
    // Work on code points, so an account in Chinese is never cut inside a character.
    std::vector<std::string_view> chars;
    for (std::size_t i = 0; i < account.size();) {
        auto c = static_cast<unsigned char>(account[i]);
        // The lead byte gives the length: 0xE5 starts a three-byte character.
        std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        n = std::min(n, account.size() - i);
        chars.push_back(account.substr(i, n));
        i += n;
    }
    auto join = [&](std::size_t from, std::size_t count) {
        std::string out;
        for (std::size_t i = from; i < from + count; ++i) out.append(chars[i]);
        return out;
    };
    auto n = chars.size();
    // Counted in characters: two give only the stars, "abcdefg" gives "a****g", and "abcdefgh"
    // gives "abc****gh".
    if (n <= 2) return "****";
    if (n < 8) return join(0, 1) + "****" + join(n - 1, 1);
    return join(0, 3) + "****" + join(n - 2, 2);
}

nlohmann::json distributionDefaults() {
    return {{"listDelayMinutes", 0},
            {"intervalSeconds", 3},
            {"pushEnabled", true},
            {"renovateEnabled", false},
            {"renovateWindows", nlohmann::json::array({{{"start", "09:00"}, {"end", "22:00"}}})},
            {"renovateAfterDays", 7},
            {"renovateDailyLimit", 100},
            {"renovateGameIds", nlohmann::json::array()},
            {"ratio", 100},
            {"markup", "0.00"},
            {"priceRanges", nlohmann::json::array()}};
}

nlohmann::json withDefaults(const nlohmann::json& stored) {
    auto out = distributionDefaults();
    // Merges top-level keys only. Keys without a default are dropped, and a stored array such as
    // renovateWindows replaces the default one whole.
    if (stored.is_object())
        for (auto it = stored.begin(); it != stored.end(); ++it)
            if (out.contains(it.key())) out[it.key()] = it.value();
    return out;
}

}  // namespace wb::channels
