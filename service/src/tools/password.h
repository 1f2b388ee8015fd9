// Argon2id password hashes (libsodium). Hashes carry their own parameters, so changing the cost later keeps
// old hashes verifiable.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace wb::tools {

enum class PasswordCost {
    Interactive,  // production: 2 passes, 64 MiB (about 0.15 s)
    Minimal,      // tests only: the smallest limits libsodium allows
};

class PasswordHasher {
public:
    explicit PasswordHasher(PasswordCost cost = PasswordCost::Interactive);
    std::string hash(std::string_view password) const;
    bool verify(std::string_view hash, std::string_view password) const;
    // Spends the time of one verification without a hash to compare with, so that an unknown user name takes
    // as long to refuse as a wrong password. The hash it compares with is made on the first call, not when the
    // hasher is built: one Argon2id hash is most of a cold start.
    void verifyNothing(std::string_view password) const;

private:
    unsigned long long ops_;
    std::size_t mem_;
    mutable std::once_flag dummyOnce_;
    mutable std::string dummyHash_;
};

}  // namespace wb::tools
