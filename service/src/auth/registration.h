// Creating a tenant with its administrator: self-registration and the operator's admin command share it.
#pragma once

#include <string>

namespace soci {
class session;
}

namespace wb {

// A letter, then 3 to 31 letters, digits, "_", "." or "-".
bool isValidUsername(const std::string& username);
// "1", then 3 to 9, then 9 digits.
bool isValidMobile(const std::string& phone);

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
