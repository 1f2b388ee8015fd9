/*
 * Builds and opens five-part compact tokens with OpenSSL: a 32-byte content key encrypts the
 * payload with AES-GCM, and the RSA key wraps that content key. Both directions feed the encoded
 * header to GCM as additional data, so a changed header makes the tag check fail. Decryption goes
 * from cheap checks to costly ones: shape, header, part lengths, RSA, then GCM. It reports failure
 * by an empty result and a reason, whereas encryption, key generation and PEM export throw.
 */
#include "tools/jwe.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "tools/crypto.h"
#include "tools/encoding.h"

namespace wb::tools {

namespace {

EVP_PKEY* pk(const RsaKey& k) { return static_cast<EVP_PKEY*>(k.handle()); }

// Takes over the caller's reference. The deleter has to be given because shared_ptr<void> cannot
// know how to free the key; copies of an RsaKey share this one EVP_PKEY.
std::shared_ptr<void> own(EVP_PKEY* p) {
    return std::shared_ptr<void>(p, [](void* q) { EVP_PKEY_free(static_cast<EVP_PKEY*>(q)); });
}

// Frees the BIO, so callers must not. The bytes are copied first because data points into memory
// the BIO owns.
std::string bioToString(BIO* bio) {
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<std::size_t>(len));
    BIO_free(bio);
    return out;
}

// OpenSSL allocates the number because bn starts as null, so it is freed here. The bytes have no
// leading zeros (65537 gives 01 00 01), which the thumbprint depends on.
std::string bnParam(const RsaKey& k, const char* name) {
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(pk(k), name, &bn) != 1) throw std::runtime_error("RSA key parameter missing");
    std::string out(static_cast<std::size_t>(BN_num_bytes(bn)), '\0');
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
    BN_free(bn);
    return out;
}

bool isJti(const std::string& s) {
    if (s.size() != 32) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Keeps empty parts, so "a..b" gives three. The returned views point into token, which must
// outlive them.
std::vector<std::string_view> splitCompact(std::string_view token) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        auto dot = token.find('.', start);
        parts.push_back(token.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
        // Six parts are enough to prove the count wrong, so a token full of dots does not grow the
        // vector further.
        if (parts.size() > 5) break;
    }
    return parts;
}

// Checks the header members one after another and reports the first that fails. Members not named
// here are ignored. reason may be null, as peekJweHeader passes it.
std::optional<JweHeader> parseHeader(std::string_view encoded, std::string* reason) {
    auto fail = [&](const char* why) -> std::optional<JweHeader> {
        if (reason) *reason = why;
        return std::nullopt;
    };
    auto raw = base64urlDecode(encoded);
    if (!raw) return fail("header is not base64url");
    // With exceptions turned off, broken JSON gives a discarded value, which is not an object, so
    // the next test covers both cases.
    auto json = nlohmann::json::parse(*raw, nullptr, false);
    if (!json.is_object()) return fail("header is not a JSON object");
    JweHeader h;
    // A member of the wrong type counts as absent, and out then keeps its old value.
    auto text = [&](const char* name, std::string& out) {
        auto it = json.find(name);
        if (it == json.end() || !it->is_string()) return false;
        out = it->get<std::string>();
        return true;
    };
    if (!text("alg", h.alg) || h.alg != "RSA-OAEP-256") return fail("alg is not RSA-OAEP-256");
    if (!text("enc", h.enc) || h.enc != "A256GCM") return fail("enc is not A256GCM");
    if (!text("kid", h.kid) || h.kid.empty()) return fail("kid missing");
    // The mere presence of the member is enough to refuse, whatever its value, since decryptJwe
    // returns the decrypted bytes without inflating them.
    if (json.contains("zip")) return fail("compressed payloads are not accepted");
    if (json.contains("crit")) return fail("critical header extensions are not supported");
    if (!text("jti", h.jti) || !isJti(h.jti)) return fail("jti is not 32 lower-case hex digits");
    auto iat = json.find("iat");
    // A number such as 1.0 is refused too. Although the field is optional, a header returned from
    // here has iat set.
    if (iat == json.end() || !iat->is_number_integer()) return fail("iat is not an integer");
    h.iat = iat->get<std::int64_t>();
    return h;
}

}  // namespace

RsaKey RsaKey::generate(int bits) {
    // The bit count goes through a variadic argument that OpenSSL reads as size_t, so the cast is
    // required: an int could be read with the wrong width.
    EVP_PKEY* p = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits));
    if (!p) throw std::runtime_error("RSA key generation failed");
    return RsaKey(own(p));
}

// Tries the text as a private key first and then as a public one. An RsaKey may therefore hold
// just the public half, which is enough for encryptJwe but not for decryptJwe or privatePem.
std::optional<RsaKey> RsaKey::fromPem(std::string_view pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* p = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    if (!p) {
        BIO_free(bio);
        // The first attempt has consumed the BIO, so the second needs a new one over the same
        // text.
        bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
        p = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    }
    BIO_free(bio);
    if (!p) return std::nullopt;
    // PEM can hold other kinds of key, such as elliptic curve ones. No shared pointer owns p yet,
    // so it is freed by hand.
    if (EVP_PKEY_get_base_id(p) != EVP_PKEY_RSA) {
        EVP_PKEY_free(p);
        return std::nullopt;
    }
    return RsaKey(own(p));
}

std::string RsaKey::privatePem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    // No cipher is given, so the key is written unencrypted and the returned text is itself a
    // secret.
    if (PEM_write_bio_PrivateKey(bio, pk(*this), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        BIO_free(bio);
        throw std::runtime_error("cannot write private key");
    }
    return bioToString(bio);
}

std::string RsaKey::publicPem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    if (PEM_write_bio_PUBKEY(bio, pk(*this)) != 1) {
        BIO_free(bio);
        throw std::runtime_error("cannot write public key");
    }
    return bioToString(bio);
}

std::string RsaKey::modulus() const { return bnParam(*this, OSSL_PKEY_PARAM_RSA_N); }
std::string RsaKey::exponent() const { return bnParam(*this, OSSL_PKEY_PARAM_RSA_E); }
int RsaKey::bits() const { return EVP_PKEY_get_bits(pk(*this)); }

// Uses the public numbers alone, so a private key and its public half give the same value. An
// exponent of 65537 appears as "AQAB". Any change to the spelling or order of the JSON changes the
// resulting id.
std::string RsaKey::thumbprint() const {
    // Members in lexicographic order, no white space (RFC 7638 section 3).
    std::string canonical = "{\"e\":\"" + base64urlEncode(exponent()) + "\",\"kty\":\"RSA\",\"n\":\"" +
                            base64urlEncode(modulus()) + "\"}";
    return base64urlEncode(sha256(canonical));
}

// Does not check the tag, so an altered header passes here as long as its form is right;
// decryptJwe is where the change is noticed.
std::optional<JweHeader> peekJweHeader(std::string_view token) {
    auto parts = splitCompact(token);
    if (parts.size() != 5) return std::nullopt;
    return parseHeader(parts[0], nullptr);
}

std::optional<JweResult> decryptJwe(std::string_view token, const RsaKey& key, std::string* reason) {
    auto fail = [&](const char* why) -> std::optional<JweResult> {
        if (reason) *reason = why;
        return std::nullopt;
    };
    auto parts = splitCompact(token);
    if (parts.size() != 5) return fail("not five compact parts");
    // parseHeader has already written the precise reason, so this path returns without calling
    // fail, which would overwrite it.
    auto header = parseHeader(parts[0], reason);
    if (!header) return std::nullopt;
    auto wrapped = base64urlDecode(parts[1]);
    auto iv = base64urlDecode(parts[2]);
    auto ciphertext = base64urlDecode(parts[3]);
    auto tag = base64urlDecode(parts[4]);
    if (!wrapped || !iv || !ciphertext || !tag) return fail("a part is not base64url");
    // The GCM calls below are told 12 and 16 bytes and read that many whatever the strings hold,
    // so both lengths must be settled first. An empty ciphertext is allowed and stands for an
    // empty payload.
    if (iv->size() != 12) return fail("IV is not 12 bytes");
    if (tag->size() != 16) return fail("tag is not 16 bytes");

    // Unwrap the content key.
    std::string cek;
    {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, pk(key), nullptr);
        if (!ctx) return fail("no RSA context");
        std::size_t outLen = 0;
        // The order matters: init comes before the settings, and OAEP padding before its digests.
        // RSA-OAEP-256 uses SHA-256 for both the OAEP and the MGF1 digest, so both are set. The
        // last call has no output buffer and just asks for the buffer size, for example 256 bytes
        // with a 2048-bit key.
        bool ok = EVP_PKEY_decrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) == 1 &&
                  EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha256()) == 1 &&
                  EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha256()) == 1 &&
                  EVP_PKEY_decrypt(ctx, nullptr, &outLen,
                                   reinterpret_cast<const unsigned char*>(wrapped->data()), wrapped->size()) == 1;
        if (ok) {
            cek.resize(outLen);
            ok = EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(cek.data()), &outLen,
                                  reinterpret_cast<const unsigned char*>(wrapped->data()), wrapped->size()) == 1;
            // outLen now holds the true length instead of the upper bound, normally 32.
            cek.resize(outLen);
        }
        EVP_PKEY_CTX_free(ctx);
        if (!ok) return fail("content key does not unwrap");
    }
    // The cipher reads 32 key bytes without knowing the size of the string.
    if (cek.size() != 32) return fail("content key is not 32 bytes");

    // Decrypt and authenticate; the additional data is the header exactly as received.
    std::string plaintext(ciphertext->size(), '\0');
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    int len = 0;
    // The cipher is chosen first without a key so that the IV length can be set before the key and
    // IV go in. The additional data follows, marked by a null output pointer, and has to precede
    // the ciphertext. It is the base64url text of the header, not the decoded JSON.
    bool ok = EVP_DecryptInit_ex2(c, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1 &&
              EVP_DecryptInit_ex2(c, nullptr, reinterpret_cast<const unsigned char*>(cek.data()),
                                  reinterpret_cast<const unsigned char*>(iv->data()), nullptr) == 1 &&
              EVP_DecryptUpdate(c, nullptr, &len, reinterpret_cast<const unsigned char*>(parts[0].data()),
                                static_cast<int>(parts[0].size())) == 1 &&
              EVP_DecryptUpdate(c, reinterpret_cast<unsigned char*>(plaintext.data()), &len,
                                reinterpret_cast<const unsigned char*>(ciphertext->data()),
                                static_cast<int>(ciphertext->size())) == 1;
    // Each update overwrites len, so this is the length of the payload alone, without the
    // additional data.
    int total = len;
    if (ok) ok = EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_TAG, 16, tag->data()) == 1;
    // The tag comparison happens in this call, which is why the expected tag is set just before.
    // Until it succeeds, plaintext holds unverified bytes and must not be returned.
    if (ok) ok = EVP_DecryptFinal_ex(c, reinterpret_cast<unsigned char*>(plaintext.data()) + total, &len) == 1;
    EVP_CIPHER_CTX_free(c);
    // Wipes the content key before the result is examined, so it happens on success and on a tag
    // failure alike.
    OPENSSL_cleanse(cek.data(), cek.size());
    if (!ok) return fail("authentication tag does not match");
    plaintext.resize(static_cast<std::size_t>(total + len));
    return JweResult{*header, std::move(plaintext)};
}

// Does not check kid or jti: an empty kid, or a jti other than 32 lower-case hex digits, gives a
// token that decryptJwe refuses.
std::string encryptJwe(std::string_view plaintext, const RsaKey& publicKey, const std::string& kid, std::int64_t iat,
                       const std::string& jti) {
    // ordered_json keeps the members as listed; the plain json type would sort them by name.
    nlohmann::ordered_json header = {{"alg", "RSA-OAEP-256"}, {"enc", "A256GCM"}, {"kid", kid}, {"iat", iat}, {"jti", jti}};
    std::string protectedHeader = base64urlEncode(header.dump());
    // Drawn anew for each token, because GCM loses its protection when an IV is used twice with
    // one key.
    std::string cek = randomBytes(32), iv = randomBytes(12);

    std::string wrapped;
    {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, pk(publicKey), nullptr);
        std::size_t outLen = 0;
        // The same two-step pattern as in decryptJwe: ask for the size, then encrypt. A null ctx
        // ends the chain at once, and freeing null is harmless.
        bool ok = ctx && EVP_PKEY_encrypt_init(ctx) == 1 &&
                  EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) == 1 &&
                  EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha256()) == 1 &&
                  EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha256()) == 1 &&
                  EVP_PKEY_encrypt(ctx, nullptr, &outLen, reinterpret_cast<const unsigned char*>(cek.data()), 32) == 1;
        if (ok) {
            wrapped.resize(outLen);
            ok = EVP_PKEY_encrypt(ctx, reinterpret_cast<unsigned char*>(wrapped.data()), &outLen,
                                  reinterpret_cast<const unsigned char*>(cek.data()), 32) == 1;
            wrapped.resize(outLen);
        }
        EVP_PKEY_CTX_free(ctx);
        if (!ok) throw std::runtime_error("RSA-OAEP encryption failed");
    }

    std::string ciphertext(plaintext.size(), '\0');
    std::string tag(16, '\0');
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    int len = 0;
    // The steps mirror decryptJwe, down to using the encoded header as additional data; the two
    // must change together.
    bool ok = EVP_EncryptInit_ex2(c, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1 &&
              EVP_EncryptInit_ex2(c, nullptr, reinterpret_cast<const unsigned char*>(cek.data()),
                                  reinterpret_cast<const unsigned char*>(iv.data()), nullptr) == 1 &&
              EVP_EncryptUpdate(c, nullptr, &len, reinterpret_cast<const unsigned char*>(protectedHeader.data()),
                                static_cast<int>(protectedHeader.size())) == 1 &&
              EVP_EncryptUpdate(c, reinterpret_cast<unsigned char*>(ciphertext.data()), &len,
                                reinterpret_cast<const unsigned char*>(plaintext.data()),
                                static_cast<int>(plaintext.size())) == 1;
    int total = len;
    if (ok) ok = EVP_EncryptFinal_ex(c, reinterpret_cast<unsigned char*>(ciphertext.data()) + total, &len) == 1;
    // The tag exists only after the final call, so it cannot be fetched earlier.
    if (ok) ok = EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_GET_TAG, 16, tag.data()) == 1;
    EVP_CIPHER_CTX_free(c);
    if (!ok) throw std::runtime_error("AES-GCM encryption failed");
    ciphertext.resize(static_cast<std::size_t>(total + len));
    // decryptJwe picks the parts by position: header, wrapped key, IV, ciphertext, tag.
    return protectedHeader + "." + base64urlEncode(wrapped) + "." + base64urlEncode(iv) + "." +
           base64urlEncode(ciphertext) + "." + base64urlEncode(tag);
}

}  // namespace wb::tools
