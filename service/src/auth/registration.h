// Creating a tenant with its administrator: self-registration and the operator's admin command share it.
#pragma once

#include <string>

#include "core/input.h"

namespace soci {
class session;
}

namespace wb {

// A letter, then 3 to 31 letters, digits, "_", "." or "-".
bool isValidUsername(const std::string& username);
// "1", then 3 to 9, then 9 digits.
bool isValidMobile(const std::string& phone);

// A new password: 8 to 72 bytes of UTF-8 (the hash reads at most 72 bytes, so anything longer would be cut
// silently). Every call that sets a password reads it through here.
struct PasswordMessages {
    std::string missing = "请输入密码";
    std::string tooShort = "密码需为 8–72 字节";
    std::string tooLong = "密码需为 8–72 字节";
};
std::string readNewPassword(const input::Value& value, const PasswordMessages& messages = {});

struct NewTenant {
    std::string companyName;
    std::string contactName;
    std::string phone;
    std::string username;
    std::string passwordHash;
};

struct CreatedTenant {
    std::string tenantId;
    std::string code;
    std::string loginId;
};

// Creates the tenant (next serial code, the default administrator scope), its company card, its administrator
// login and membership, and the default roles. Throws ApiError 409 USERNAME_TAKEN.
CreatedTenant createTenantWithAdmin(soci::session& sql, const NewTenant& tenant);

}  // namespace wb
