// Encrypted bodies: tokens made by the client's two encryptors (committed fixtures) open with the service's
// decryptor, and every kind of alteration is refused.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/test_service.h"
#include "tools/crypto.h"
#include "tools/encoding.h"
#include "tools/jwe.h"

namespace wb::test {
namespace {

nlohmann::json fixtureTokens() {
    std::ifstream in(fixturePath("tokens.json"));
    std::stringstream s;
    s << in.rdbuf();
    return nlohmann::json::parse(s.str());
}

TEST(Jwe, OpensTokensOfBothClientEncryptors) {
    auto f = fixtureTokens();
    int opened = 0;
    for (auto& t : f["tokens"]) {
        std::string reason;
        auto result = tools::decryptJwe(t["token"].get<std::string>(), testKey(), &reason);
        ASSERT_TRUE(result) << t["maker"] << ": " << reason;
        EXPECT_EQ(result->plaintext, t["plaintext"].get<std::string>()) << t["maker"];
        EXPECT_EQ(result->header.kid, "test-key");
        EXPECT_EQ(result->header.iat, f["iat"].get<std::int64_t>());
        ++opened;
    }
    EXPECT_EQ(opened, 6);
}

std::string part(const std::string& token, int i) {
    std::vector<std::string> parts;
    std::stringstream in(token);
    std::string p;
    while (std::getline(in, p, '.')) parts.push_back(p);
    return parts.at(static_cast<std::size_t>(i));
}

std::string withPart(const std::string& token, int i, const std::string& value) {
    std::vector<std::string> parts;
    std::stringstream in(token);
    std::string p;
    while (std::getline(in, p, '.')) parts.push_back(p);
    parts.at(static_cast<std::size_t>(i)) = value;
    std::string out;
    for (std::size_t k = 0; k < parts.size(); ++k) out += (k ? "." : "") + parts[k];
    return out;
}

std::string flipByte(const std::string& b64, std::size_t at) {
    auto bytes = *tools::base64urlDecode(b64);
    bytes[at % bytes.size()] ^= 0x01;
    return tools::base64urlEncode(bytes);
}

std::string headerJson(const std::string& json) { return tools::base64urlEncode(json); }

TEST(Jwe, RefusesEveryAlteration) {
    const auto good = fixtureTokens()["tokens"][1]["token"].get<std::string>();  // jose, the sign-in body
    ASSERT_TRUE(tools::decryptJwe(good, testKey()));
    auto header = *tools::base64urlDecode(part(good, 0));
    static auto otherKey = tools::RsaKey::generate(2048);
    struct Case {
        const char* name;
        std::string token;
    };
    std::vector<Case> cases = {
        {"tag flipped", withPart(good, 4, flipByte(part(good, 4), 0))},
        {"ciphertext flipped", withPart(good, 3, flipByte(part(good, 3), 5))},
        {"IV flipped", withPart(good, 2, flipByte(part(good, 2), 0))},
        {"wrapped key flipped", withPart(good, 1, flipByte(part(good, 1), 10))},
        // The header is the additional data: re-encoding it differently (same members) must fail.
        {"header re-serialised", withPart(good, 0, headerJson(nlohmann::json::parse(header).dump(2)))},
        {"enc changed", withPart(good, 0, headerJson(std::string(header).replace(header.find("A256GCM"), 7, "A128GCM")))},
        {"alg changed", withPart(good, 0, headerJson(std::string(header).replace(header.find("RSA-OAEP-256"), 12, "RSA-OAEP")))},
        {"four parts", good.substr(0, good.rfind('.'))},
        {"six parts", good + ".AA"},
        {"padding added", withPart(good, 4, part(good, 4) + "==")},
        {"tag shortened", withPart(good, 4, tools::base64urlEncode(tools::base64urlDecode(part(good, 4))->substr(0, 12)))},
        {"empty", ""},
        {"made for another key", tools::encryptJwe("{}", otherKey, "test-key", 1, tools::randomHex(16))},
        {"jti not hex", tools::encryptJwe("{}", testKey(), "test-key", 1, "not-a-jti")},
    };
    for (auto& c : cases) EXPECT_FALSE(tools::decryptJwe(c.token, testKey())) << c.name;
    // compression is not supported
    nlohmann::ordered_json zip = {{"alg", "RSA-OAEP-256"}, {"enc", "A256GCM"}, {"kid", "k"}, {"iat", 1},
                                  {"jti", tools::randomHex(16)}, {"zip", "DEF"}};
    EXPECT_FALSE(tools::peekJweHeader(headerJson(zip.dump()) + ".a.b.c.d"));
}

TEST(Jwe, RoundTripsEveryLengthWithCjkText) {
    std::string text;
    for (int n = 0; n < 40; ++n) {
        auto token = tools::encryptJwe(text, testKey(), "k", 1, tools::randomHex(16));
        auto opened = tools::decryptJwe(token, testKey());
        ASSERT_TRUE(opened) << n;
        EXPECT_EQ(opened->plaintext, text);
        text += n % 3 ? "é" : "号";
    }
}

TEST(Jwe, KeyPemRoundTripKeepsTheThumbprint) {
    auto again = tools::RsaKey::fromPem(testKey().privatePem());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->thumbprint(), testKey().thumbprint());
    auto pub = tools::RsaKey::fromPem(testKey().publicPem());
    ASSERT_TRUE(pub);
    EXPECT_EQ(pub->modulus(), testKey().modulus());
    EXPECT_EQ(testKey().bits(), 3072);
    EXPECT_FALSE(tools::RsaKey::fromPem("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"));
}

TEST(SecretBox, SealsWithContextAndDetectsAlteration) {
    tools::SecretBox box(std::string(32, '\x01'));
    auto sealed = box.seal("私钥", "ctx");
    EXPECT_EQ(box.open(sealed, "ctx"), "私钥");
    EXPECT_FALSE(box.open(sealed, "other"));
    tools::SecretBox other(std::string(32, '\x02'));
    EXPECT_FALSE(other.open(sealed, "ctx"));
    sealed[sealed.size() - 2] = sealed[sealed.size() - 2] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(box.open(sealed, "ctx"));
}

}  // namespace
}  // namespace wb::test
