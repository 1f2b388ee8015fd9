// The bodies of the store calls, read and checked field by field with the editor's own messages.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/input.h"

namespace wb::channels {

// The settings of POST /channel-accounts and PATCH /channel-accounts/{id}. For a PATCH every member is optional
// and only what is given changes; credentials are given only when typed (an empty one keeps the saved one).
struct StoreInput {
    std::optional<std::string> channelCode;
    std::optional<std::string> accountType;
    std::optional<std::string> storeName;
    std::optional<std::string> notes;
    std::optional<bool> enabled;
    std::optional<std::string> sellerPhone;
    std::optional<std::string> contactQq;
    std::optional<std::string> contactWechat;
    std::optional<std::string> subAccountId;
    std::optional<nlohmann::json> distribution;  // checked; only the keys given
    std::optional<std::string> loginAccount;     // trimmed, never empty
    std::optional<std::string> password;         // as typed, never empty
};

// creating: the platform is required.
StoreInput readStoreInput(const input::Object& in, bool creating);

struct SessionImportInput {
    std::string channelCode;
    std::string accountType;
    std::string curl;
    bool dryRun = false;
    std::string loginAccount;  // trimmed, may be empty
    std::string storeName;     // trimmed, may be empty
};
SessionImportInput readSessionImport(const input::Object& in);

// The distribution settings object (exported for its tests).
nlohmann::json readDistribution(const input::Value& value);

}  // namespace wb::channels
