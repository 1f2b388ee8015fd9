// Ed25519 signatures in the minisign file format: a two-line public key file and a four-line signature file.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace host {

struct SignatureError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// `text` is the key file itself ("untrusted comment: …\n<base64>\n") or, as in the updater settings, the base64
// of that file. Throws SignatureError.
PublicKey parse_public_key(std::string_view text);

// Checks a detached signature over `message`. `signature` is the signature file's text or its base64 (as the
// update manifest carries it). Accepts the pre-hashed ("ED", BLAKE2b-512) and the legacy ("Ed") algorithm and
// always checks the global signature over the trusted comment. Throws SignatureError on any mismatch.
void verify_signature(const PublicKey& key, std::string_view signature, std::string_view message);

// Standard base64 (with padding); throws SignatureError on malformed input.
std::string base64_decode(std::string_view text);
std::string base64_encode(std::string_view bytes);

}  // namespace host
