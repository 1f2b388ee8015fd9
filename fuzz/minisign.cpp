// The host's minisign reader: public key files and signature files (as themselves or base64-encoded, as the
// update manifest carries them). The first byte chooses what the rest is read as: a public key file, or a
// signature over the seed package checked against the fuzz key. Anything but a result or SignatureError is a
// finding; a signature that verifies must be one the fuzz key made.
#include <fstream>
#include <sstream>
#include <string>

#include "check.h"
#include "signature.hpp"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const host::PublicKey& fuzzKey() {
    static const host::PublicKey k = host::parse_public_key(slurp(WB_FUZZ_MINISIGN_DIR "/fuzz.pub"));
    return k;
}

// The bytes the seed signatures were made over.
const std::string& package() {
    static const std::string p = slurp(WB_FUZZ_MINISIGN_DIR "/package");
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    auto text = fuzz::text(data + 1, size - 1);
    try {
        switch (data[0] % 3) {
            case 0: host::parse_public_key(text); break;
            case 1: host::verify_signature(fuzzKey(), text, package()); break;
            case 2: host::base64_encode(host::base64_decode(text)); break;
        }
    } catch (const host::SignatureError& e) {
        fuzz::expect(e.what()[0] != '\0', "a signature error says what");
    }
    return 0;
}
