// The JWE compact decoder: five parts, the protected header (base64url, JSON, algorithm and claims), the RSA-OAEP
// key unwrap with the committed test key and the AES-GCM tag. A token that decrypts must carry a header that the
// header reader accepts, and the reader must agree with the decoder on every header.
#include <fstream>
#include <sstream>
#include <string>

#include "check.h"
#include "tools/jwe.h"

namespace {

const wb::tools::RsaKey& key() {
    static const wb::tools::RsaKey k = [] {
        std::ifstream in(WB_TEST_KEY_PEM);
        std::ostringstream pem;
        pem << in.rdbuf();
        auto parsed = wb::tools::RsaKey::fromPem(pem.str());
        if (!parsed) fuzz::fail("the test key does not load");
        return *parsed;
    }();
    return k;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto token = fuzz::text(data, size);
    auto peeked = wb::tools::peekJweHeader(token);
    std::string reason;
    auto opened = wb::tools::decryptJwe(token, key(), &reason);
    if (opened) {
        fuzz::expect(peeked.has_value(), "a token that decrypts has a readable header");
        fuzz::expect(opened->header.alg == "RSA-OAEP-256" && opened->header.enc == "A256GCM", "only the one algorithm");
        fuzz::expect(opened->header.jti == peeked->jti && opened->header.iat == peeked->iat, "one reading of the header");
        fuzz::expect(opened->plaintext.size() <= token.size(), "plaintext no longer than the token");
    } else {
        fuzz::expect(!reason.empty(), "every refusal says why");
    }
    return 0;
}
