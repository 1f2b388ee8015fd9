// Small cryptographic helpers: random values, hashes, and sealing secrets at rest.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wb::tools {

std::string randomBytes(std::size_t n);
std::string randomHex(std::size_t bytes);  // 2*bytes lower-case hex digits
// 24 lower-case hex digits that are unique in practice but not secret (request ids); much cheaper than
// randomHex. Ids of later milliseconds sort after earlier ones.
std::string requestId();
std::string sha256(std::string_view data);     // raw 32 bytes
std::string sha256Hex(std::string_view data);
bool constantTimeEqual(std::string_view a, std::string_view b);

// A record id: milliseconds since the epoch, a per-process sequence and 24 random bits, as 22 lower-case hex
// digits. Ids made later sort later, and processes sharing a database need no coordination.
std::string newId();

// Seals secrets kept in the database (the JWE private key) with a 32-byte key kept outside it
// (XChaCha20-Poly1305). open() returns nothing when the key is wrong or the data was altered.
class SecretBox {
public:
    explicit SecretBox(std::string key);
    std::string seal(std::string_view plaintext, std::string_view context) const;
    std::optional<std::string> open(std::string_view sealed, std::string_view context) const;
    static constexpr std::size_t kKeySize = 32;

private:
    std::string key_;
};

// Milliseconds since the epoch (UTC).
std::int64_t nowMillis();
// ISO 8601 UTC text with milliseconds, e.g. 2026-12-21T00:00:00.000Z.
std::string isoTime(std::int64_t millis);

}  // namespace wb::tools
