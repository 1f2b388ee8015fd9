/*
 * Produces random values and ids, SHA-256 hashes, time text and sealed secrets. Secret randomness
 * comes from OpenSSL, while hashing and sealing use libsodium, which is initialised on first need.
 * Ids put the clock in front and the random part behind it, so their text order follows time. A
 * failing random source or library setup throws, whereas sealed text that cannot be opened yields
 * nothing.
 */
#include "tools/crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sodium.h>

#include <atomic>
#include <random>
#include <chrono>
#include <ctime>
#include <stdexcept>

#include "tools/encoding.h"

namespace wb::tools {

namespace {
struct SodiumInit {
    SodiumInit() {
        if (sodium_init() < 0) throw std::runtime_error("libsodium initialisation failed");
    }
};
// A function-local static is constructed once even when threads race here; if the constructor
// throws, the next call tries again.
void ensureSodium() { static SodiumInit once; }
}  // namespace

std::string randomBytes(std::size_t n) {
    std::string out(n, '\0');
    // A failed draw must throw, or the zero-filled buffer would be handed out as random data.
    if (n > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1)
        throw std::runtime_error("random source failed");
    return out;
}

std::string randomHex(std::size_t bytes) { return hexEncode(randomBytes(bytes)); }

std::string requestId() {
    // The first 12 digits are the time in milliseconds, so ids (the request log's key) arrive in key order and
    // the log's index grows at its end instead of being rewritten all over; the other 12 are random.
    thread_local std::mt19937_64 engine(std::random_device{}() ^ (static_cast<std::uint64_t>(nowMillis()) << 16));
    static constexpr char digits[] = "0123456789abcdef";
    auto time = static_cast<std::uint64_t>(nowMillis()) & 0xFFFFFFFFFFFFull;
    auto random = engine() & 0xFFFFFFFFFFFFull;
    std::string out(24, '0');
    // Forty-eight bits fill twelve digits. Writing the lowest four bits from the last digit
    // backwards puts the most significant first, so text sorts as the number does.
    for (int i = 11; i >= 0; --i, time >>= 4) out[i] = digits[time & 0xF];
    for (int i = 23; i >= 12; --i, random >>= 4) out[i] = digits[random & 0xF];
    return out;
}

std::string sha256(std::string_view data) {
    // libsodium rather than OpenSSL's EVP_Digest: the latter looks the algorithm up (under a lock) on every call,
    // and every request hashes its session token.
    ensureSodium();
    std::string out(crypto_hash_sha256_BYTES, '\0');
    crypto_hash_sha256(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(data.data()),
                       data.size());
    return out;
}

std::string sha256Hex(std::string_view data) { return hexEncode(sha256(data)); }

bool constantTimeEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Differences are gathered instead of returning at the first one, so the running time does not
    // show where the texts diverge.
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::int64_t nowMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string isoTime(std::int64_t millis) {
    std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(millis % 1000));
    return buf;
}

std::string newId() {
    // The sequence keeps ids of one process in creation order within the same millisecond.
    static std::atomic<unsigned> sequence{0};
    char buf[40];
    // Twelve digits of time and four of sequence are zero-padded, since a varying width would
    // break the sort order; three random bytes add the last six of the 22.
    std::snprintf(buf, sizeof buf, "%012llx%04x", static_cast<unsigned long long>(nowMillis()) & 0xFFFFFFFFFFFFull,
                  sequence.fetch_add(1) & 0xFFFFu);
    return std::string(buf) + randomHex(3);
}

SecretBox::SecretBox(std::string key) : key_(std::move(key)) {
    ensureSodium();
    // libsodium takes the key as a bare pointer without a length, so a shorter one would be read
    // past its end.
    if (key_.size() != kKeySize) throw std::invalid_argument("secret key must be 32 bytes");
}

// The context is authenticated but not stored in the result, so open needs the same one again. A
// fresh random nonce makes two seals of the same text differ, and it travels with the ciphertext
// because decryption needs it.
std::string SecretBox::seal(std::string_view plaintext, std::string_view context) const {
    std::string nonce = randomBytes(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    std::string out(plaintext.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES, '\0');
    unsigned long long outLen = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<unsigned char*>(out.data()), &outLen, reinterpret_cast<const unsigned char*>(plaintext.data()),
        plaintext.size(), reinterpret_cast<const unsigned char*>(context.data()), context.size(), nullptr,
        reinterpret_cast<const unsigned char*>(nonce.data()), reinterpret_cast<const unsigned char*>(key_.data()));
    out.resize(outLen);
    return "v1." + base64urlEncode(nonce) + "." + base64urlEncode(out);
}

std::optional<std::string> SecretBox::open(std::string_view sealed, std::string_view context) const {
    if (sealed.substr(0, 3) != "v1.") return std::nullopt;
    sealed.remove_prefix(3);
    // The base64url alphabet has no dot, so the first one after the prefix ends the nonce.
    auto dot = sealed.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    auto nonce = base64urlDecode(sealed.substr(0, dot));
    auto data = base64urlDecode(sealed.substr(dot + 1));
    // The decrypt call assumes a nonce of full length, and data shorter than the authentication
    // tag cannot be valid.
    if (!nonce || !data || nonce->size() != crypto_aead_xchacha20poly1305_ietf_NPUBBYTES ||
        data->size() < crypto_aead_xchacha20poly1305_ietf_ABYTES)
        return std::nullopt;
    std::string out(data->size(), '\0');
    unsigned long long outLen = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(out.data()), &outLen, nullptr,
            reinterpret_cast<const unsigned char*>(data->data()), data->size(),
            reinterpret_cast<const unsigned char*>(context.data()), context.size(),
            reinterpret_cast<const unsigned char*>(nonce->data()),
            reinterpret_cast<const unsigned char*>(key_.data())) != 0)
        return std::nullopt;
    // The buffer had room for text and tag; outLen covers the text alone, so this drops the unused
    // tail.
    out.resize(outLen);
    return out;
}

}  // namespace wb::tools
