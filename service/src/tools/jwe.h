// JWE compact serialisation with RSA-OAEP-256 key wrapping and A256GCM content encryption (RFC 7516), the
// only combination the client sends.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace wb::tools {

class RsaKey {
public:
    static RsaKey generate(int bits);
    // PKCS#8 private key or SPKI public key in PEM form; nothing when it does not parse.
    static std::optional<RsaKey> fromPem(std::string_view pem);

    std::string privatePem() const;  // PKCS#8
    std::string publicPem() const;   // SPKI
    std::string modulus() const;     // big-endian bytes of n
    std::string exponent() const;    // big-endian bytes of e
    // RFC 7638 thumbprint (SHA-256, base64url) of the public key: a stable key id.
    std::string thumbprint() const;
    int bits() const;

    void* handle() const { return pkey_.get(); }  // EVP_PKEY*

private:
    explicit RsaKey(std::shared_ptr<void> pkey) : pkey_(std::move(pkey)) {}
    std::shared_ptr<void> pkey_;
};

struct JweHeader {
    std::string alg;
    std::string enc;
    std::string kid;
    std::optional<std::int64_t> iat;
    std::string jti;
};

// Reads the protected header without decrypting; nothing if it is not a well-formed compact JWE header.
std::optional<JweHeader> peekJweHeader(std::string_view token);

struct JweResult {
    JweHeader header;
    std::string plaintext;
};

// Decrypts with the given private key. Returns nothing on any failure (bad shape, wrong algorithm, wrong key,
// altered data) and says why in reason, which is for logs only: callers must answer every failure alike.
std::optional<JweResult> decryptJwe(std::string_view token, const RsaKey& key, std::string* reason = nullptr);

// Encrypts as the client does, with the header members in the client's order. Used by tests and tools.
std::string encryptJwe(std::string_view plaintext, const RsaKey& publicKey, const std::string& kid, std::int64_t iat,
                       const std::string& jti);

}  // namespace wb::tools
