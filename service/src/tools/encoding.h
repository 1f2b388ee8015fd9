// Text encodings used by the service: base64url without padding (JOSE), hex.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wb::tools {

std::string base64urlEncode(std::string_view bytes);
// Strict: only the base64url alphabet, no padding, no whitespace.
std::optional<std::string> base64urlDecode(std::string_view text);
std::string hexEncode(std::string_view bytes);

// True when text is valid UTF-8 (no overlongs, no surrogates).
bool isValidUtf8(std::string_view text);
// Number of Unicode code points in valid UTF-8 text.
std::size_t utf8Length(std::string_view text);
// Trims ASCII white space and the ideographic space U+3000 at both ends.
std::string trim(std::string_view text);

}  // namespace wb::tools
