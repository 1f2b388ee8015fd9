// Stores in the database: the record, the list declaration, the sealed credentials and session, and the trail of
// login events. Every query is scoped to the caller's tenant.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "channels/platforms.h"
#include "channels/stores.h"
#include "core/list_query.h"

namespace soci {
class session;
}
namespace wb::tools {
class SecretBox;
}

namespace wb::channels {

struct Store {
    std::string id;
    std::string tenantId;
    std::string channelCode;
    std::string identity = "merchant";  // seller identity: merchant | personal
    std::string storeName;
    std::string notes;
    bool enabled = true;
    std::string externalUserId;
    std::string connectionStatus = status::unverified;
    std::optional<std::string> loginAccountSealed;
    std::string loginAccountMasked;
    std::optional<std::string> passwordSealed;
    std::optional<std::string> sessionSealed;
    std::optional<std::int64_t> sessionSavedAt;
    std::optional<std::int64_t> sessionCheckedAt;
    std::string sellerPhone;
    std::string contactQq;
    std::string contactWechat;
    std::string subAccountId;
    std::optional<nlohmann::json> distribution;  // the stored keys only
    std::int64_t version = 1;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
    // Of its platform.
    std::string channelName;
    bool channelEnabled = false;

    LoginState login() const { return {connectionStatus, sessionSealed.has_value()}; }
    // Stopped, or on a platform that is switched off.
    bool active() const { return enabled && channelEnabled; }
    // What titles and messages call the store: its name, else its notes, else the platform's name.
    std::string title() const;
};

// GET /channel-accounts: keyword over notes, platform identity and name; channelCode; oldest first.
const list::Declaration& storeList();
Store storeFromRow(const storage::Row& row);

std::optional<Store> findStore(soci::session& sql, const std::string& tenantId, const std::string& id);
// Locks the row for the rest of the transaction (PostgreSQL; SQLite's write lock already covers it).
std::optional<Store> lockStore(soci::session& sql, const std::string& tenantId, const std::string& id);
std::vector<Store> storesOf(soci::session& sql, const std::string& tenantId);
std::int64_t countStores(soci::session& sql, const std::string& tenantId, const std::string& channelCode = {});

// Sealing with the data folder's key; each value is bound to its store and field, so a sealed value copied to
// another row or column does not open.
class StoreSecrets {
public:
    explicit StoreSecrets(const tools::SecretBox& box) : box_(box) {}
    std::string seal(const std::string& storeId, const char* field, const std::string& plaintext) const;
    std::optional<std::string> open(const std::string& storeId, const char* field, const std::optional<std::string>& sealed) const;
    std::optional<PlatformSession> session(const Store& store) const;
    std::string sealSession(const std::string& storeId, const PlatformSession& session) const;

private:
    const tools::SecretBox& box_;
};

namespace field {
inline constexpr const char* loginAccount = "login-account";
inline constexpr const char* password = "password";
inline constexpr const char* session = "session";
}  // namespace field

void insertStore(soci::session& sql, const Store& store, const std::string& by, std::int64_t now);

// Appends one entry to the trail of store logins.
void recordEvent(soci::session& sql, const Store& store, const SessionEvent& event, std::int64_t now);
// Removes trail entries older than `before`.
long long purgeEvents(soci::session& sql, std::int64_t before);

// Stores whose login the inspection checks (logged in, running, with a session), least recently checked first.
std::vector<Store> storesToInspect(soci::session& sql, std::int64_t checkedBefore, int limit);

// The store as GET /channel-accounts answers it.
nlohmann::json toJson(const Store& store);
// The store as a login machine's store page reads it.
nlohmann::json toMachineJson(const Store& store);

}  // namespace wb::channels
