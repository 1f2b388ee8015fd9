/*
 * Hashes and checks passwords with libsodium's Argon2id. The constructor fixes the limits that
 * hash uses, while verify takes them from the stored hash.
 */
#include "tools/password.h"

#include <sodium.h>

#include <stdexcept>

namespace wb::tools {

PasswordHasher::PasswordHasher(PasswordCost cost) {
    // A positive result means the library was already initialised, so only a negative one is an
    // error.
    if (sodium_init() < 0) throw std::runtime_error("libsodium initialisation failed");
    if (cost == PasswordCost::Minimal) {
        ops_ = crypto_pwhash_OPSLIMIT_MIN;
        mem_ = crypto_pwhash_MEMLIMIT_MIN;
    } else {
        ops_ = crypto_pwhash_OPSLIMIT_INTERACTIVE;
        mem_ = crypto_pwhash_MEMLIMIT_INTERACTIVE;
    }
}

std::string PasswordHasher::hash(std::string_view password) const {
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), ops_, mem_, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return out;
}

bool PasswordHasher::verify(std::string_view hash, std::string_view password) const {
    std::string h(hash);  // libsodium wants a NUL-terminated string
    return crypto_pwhash_str_verify(h.c_str(), password.data(), password.size()) == 0;
}

void PasswordHasher::verifyNothing(std::string_view password) const {
    // Concurrent first callers wait for one hash. If hashing throws, the flag stays unset and the
    // next call tries again.
    std::call_once(dummyOnce_, [this] { dummyHash_ = hash("dummy password that matches nothing"); });
    (void)verify(dummyHash_, password);
}

}  // namespace wb::tools
