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
// Text that any database column takes: every byte that is not part of valid UTF-8, and every NUL, becomes
// U+FFFD, and the result is cut at a character boundary to at most maxBytes. For what the service records
// rather than what a user typed (request paths, User-Agent), which is never refused but must never break a write.
std::string storableText(std::string_view text, std::size_t maxBytes);
// Number of Unicode code points in valid UTF-8 text.
std::size_t utf8Length(std::string_view text);
// Trims ASCII white space and the ideographic space U+3000 at both ends.
std::string trim(std::string_view text);

}  // namespace wb::tools
