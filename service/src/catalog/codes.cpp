/*
 * Makes and checks catalogue codes. A name is decoded one code point at a time, each giving at
 * most one ASCII character, and uniqueCode then tries numbered variants until the caller's
 * callback reports one as free. Nothing is remembered between calls, so uniqueness rests entirely
 * on that callback.
 */
#include "catalog/codes.h"

#include <stdexcept>

namespace wb::catalog {

namespace {

#include "catalog/pinyin_initials.inc"

// pinyinInitial indexes the table by distance from kPinyinFirst, so a wrong length would mean
// reads past its end. The -1 leaves out the terminating null.
static_assert(sizeof(kPinyinInitials) - 1 == kPinyinLast - kPinyinFirst + 1, "one initial per code point");

// Decodes the next code point of valid UTF-8 (texts reach here through the declared input, which refuses
// anything else); a stray byte is skipped as U+FFFD.
char32_t next(std::string_view s, std::size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte tells how many bytes follow: 0xE4 gives 2, while a continuation byte such as
    // 0xB8 cannot start a character and gives -1.
    int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
    if (extra < 0 || i + extra >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    // Each following byte adds six bits: 三 is E4 B8 89, which goes 0x4, 0x138, 0x4E09.
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += extra + 1;
    return cp;
}

}  // namespace

char pinyinInitial(char32_t cp) {
    if (cp < kPinyinFirst || cp > kPinyinLast) return 0;
    char c = kPinyinInitials[cp - kPinyinFirst];
    return c == '-' ? 0 : c;
}

std::string codeFromName(std::string_view name, std::size_t maxChars) {
    std::string out;
    // One code point adds at most one byte, so testing the size before each step keeps the result
    // within maxChars.
    for (std::size_t i = 0; i < name.size() && out.size() < maxChars;) {
        char32_t cp = next(name, i);
        // Full-width letters and digits (ＱＱ, ２) count as their ASCII forms.
        if (cp >= 0xFF10 && cp <= 0xFF5A) cp -= 0xFEE0;
        if (cp >= 'a' && cp <= 'z') out += static_cast<char>(cp - 'a' + 'A');
        else if ((cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9')) out += static_cast<char>(cp);
        else if (char c = pinyinInitial(cp)) out += c;
    }
    return out;
}

std::string uniqueCode(std::string_view name, std::size_t maxChars, std::string_view fallback,
                       const std::function<bool(const std::string&)>& taken) {
    std::string base = codeFromName(name, maxChars);
    if (base.empty()) base = std::string(fallback.substr(0, maxChars));
    if (!taken(base)) return base;
    for (int n = 2; n < 100000; ++n) {
        auto suffix = std::to_string(n);
        // At least one character of the base must remain beside the number. With maxChars 4,
        // "ABCD" becomes "ABC2", then "AB10" from ten on.
        if (suffix.size() >= maxChars) break;
        auto candidate = base.substr(0, maxChars - suffix.size()) + suffix;
        if (!taken(candidate)) return candidate;
    }
    throw std::runtime_error("no free code for " + base);
}

bool isCatalogueCode(std::string_view code, std::size_t maxChars) {
    if (code.empty() || code.size() > maxChars) return false;
    for (char c : code)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

bool isAttributeCode(std::string_view code) {
    auto alnum = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    if (code.empty() || code.size() > 64 || !alnum(code[0])) return false;
    for (char c : code)
        if (!alnum(c) && c != '_' && c != '-') return false;
    return true;
}

std::string foldedCode(std::string_view code) {
    std::string out(code);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace wb::catalog
