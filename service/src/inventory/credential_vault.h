// Game passwords at rest: sealed with the data folder's secret key (the key that also seals the JWE key) and
// bound to the tenant and the account, so a sealed value copied onto another record does not open. The plain
// password exists only inside a create or update call and in the answer of the reveal call; it never goes into
// a log, an operation summary, a change-log row or a list answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wb::tools {
class SecretBox;
}

namespace wb::inventory {

class CredentialVault {
public:
    explicit CredentialVault(const tools::SecretBox& box) : box_(box) {}

    std::string seal(std::string_view tenantId, std::string_view accountId, std::string_view password) const;
    // Nothing when the sealed text was altered, belongs to another record or the key changed.
    std::optional<std::string> open(std::string_view tenantId, std::string_view accountId, std::string_view sealed) const;

private:
    const tools::SecretBox& box_;
};

}  // namespace wb::inventory
