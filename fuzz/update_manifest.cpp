// The host's update manifest (latest.json from the update endpoint): parsing, the RFC 3339 date check and the
// choice of an offer for this machine. Anything but a manifest or ManifestError is a finding.
#include <string>

#include "check.h"
#include "manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = fuzz::text(data, size);
    host::is_rfc3339(text);
    try {
        auto m = host::parse_manifest(text);
        if (m.pub_date) fuzz::expect(host::is_rfc3339(*m.pub_date), "a kept pub_date is RFC 3339");
        for (const char* target : {"linux-x86_64", "darwin-aarch64", "windows-x86_64"}) {
            auto offer = host::select_update(m, target, "0.0.1-alpha.1");
            if (offer) {
                fuzz::expect(offer->version == m.version && offer->body == m.notes, "the offer is the manifest's");
                fuzz::expect(m.platforms.count(target) == 1, "offers only for a listed target");
            }
        }
    } catch (const host::ManifestError& e) {
        fuzz::expect(e.what()[0] != '\0', "a manifest error says what");
    }
    return 0;
}
