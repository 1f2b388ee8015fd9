// `workbench-service demo`: a demo company to try the workbench with. On an empty or existing data folder it adds
// what is missing of the demo (the catalogue's games, the tenant 演示号商 with its administrator, departments,
// roles and employees, the business dictionary, stores, and a few hundred accounts with screenshots and history)
// and prints the demo logins. Running it again adds nothing that is already there.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace wb::storage {
class Storage;
}
namespace wb::tools {
class PasswordHasher;
class SecretBox;
}

namespace wb::demo {

inline constexpr const char* kTenantName = "演示号商";
inline constexpr const char* kAdminUsername = "demo_admin";

struct Options {
    std::int64_t accounts = 300;  // made only while the tenant has no accounts at all
    std::uint64_t seed = 2026;    // the same seed gives the same accounts
    bool resetPasswords = false;  // give the demo logins new passwords (and sign them out)
};

struct DemoLogin {
    std::string title;  // 租户管理员, or the employee's role and department
    std::string displayName;
    std::string username;
    std::string password;  // only when set by this run
};

struct Outcome {
    std::string tenantId, tenantCode, adminLoginId;
    bool tenantCreated = false;
    int gamesAdded = 0;
    std::int64_t accountsAdded = 0;
    std::vector<DemoLogin> logins;
    std::vector<std::string> notes;  // what the demo left out, and why
};

// secrets: the data folder's, which seal the credentials of the records made (stores).
Outcome build(storage::Storage& storage, const tools::PasswordHasher& passwords, const tools::SecretBox& secrets,
              const Options& options);
void print(const Outcome& outcome, std::ostream& out);

// The command: parses its options, opens the data folder or database as the service does and builds the demo.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace wb::demo
