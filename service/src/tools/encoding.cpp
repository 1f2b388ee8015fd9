/*
 * Converts bytes to and from text forms and checks, repairs or trims UTF-8. Base64url encoding and
 * decoding share one alphabet, whose reverse table is worked out at compile time. Validation and
 * repair both step through their input with sequenceAt, so they agree on which bytes are valid.
 * Apart from constant tables there is no state, and bad input shows up in the return value.
 */
#include "tools/encoding.h"

#include <algorithm>
#include <array>

namespace wb::tools {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::array<int, 256> makeReverse() {
    std::array<int, 256> r{};
    // 0 is the value of 'A', so bytes outside the alphabet need a different mark, -1.
    for (auto& x : r) x = -1;
    for (int i = 0; i < 64; ++i) r[static_cast<unsigned char>(kAlphabet[i])] = i;
    return r;
}
constexpr auto kReverse = makeReverse();
}  // namespace

std::string base64urlEncode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size, because size - 2 would wrap round for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                     static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One byte left over gives two characters, two bytes give three. The single byte 0x66 becomes
    // v = 0x660000, whose top two groups are 25 and 32, hence "Zg".
    if (i + 1 == bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
    } else if (i + 2 == bytes.size()) {
        unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
    }
    return out;
}

std::optional<std::string> base64urlDecode(std::string_view text) {
    // A remainder of one character carries 6 bits, too few for a byte, so no encoder output has
    // this length.
    if (text.size() % 4 == 1) return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    unsigned acc = 0;
    int bits = 0;
    for (char c : text) {
        int v = kReverse[static_cast<unsigned char>(c)];
        if (v < 0) return std::nullopt;
        // acc is not masked: old bits fall off the top of the unsigned value, and at most the low
        // 12 are read. For "Zg", acc is 25 * 64 + 32 = 0x660 with 12 bits; shifting out 4 yields
        // 0x66.
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    // Left-over bits must be zero, so that every byte string has exactly one encoding.
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
    return out;
}

std::string hexEncode(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

namespace {
// The length of the valid UTF-8 sequence starting at s[i] (no overlongs, no surrogates), or 0 when there is none.
std::size_t sequenceAt(std::string_view s, std::size_t i) {
    // In this function n counts the continuation bytes after the lead byte, while cp collects the
    // payload bits.
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n;
    unsigned cp;
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) { n = 1; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { n = 2; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { n = 3; cp = c & 0x07; }
    else return 0;
    // The last continuation byte is s[i + n], so a sequence cut off by the end of the text is
    // refused before it is read.
    if (i + n >= s.size()) return 0;
    for (std::size_t k = 1; k <= n; ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (d & 0x3F);
    }
    // A value that fits a shorter form is overlong: C0 80 decodes to 0, which is below 0x80.
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000)) return 0;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n + 1;
}
}  // namespace

bool isValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        auto n = sequenceAt(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string storableText(std::string_view s, std::size_t maxBytes) {
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(std::min(s.size(), maxBytes));
    for (std::size_t i = 0; i < s.size();) {
        auto n = sequenceAt(s, i);
        // A NUL is a valid one-byte sequence for sequenceAt, so it needs its own test here.
        std::string_view piece = n == 0 || s[i] == '\0' ? replacement : s.substr(i, n);
        // Stops at the first piece that does not fit, even if a later, shorter one would, so
        // nothing is dropped from the middle. "ab" plus a three-byte character with maxBytes 4
        // gives "ab".
        if (out.size() + piece.size() > maxBytes) break;
        out += piece;
        // After a bad byte the scan moves on by one, so a valid character right behind it
        // survives. E2 82 'a' becomes two replacements and 'a'.
        i += n == 0 ? 1 : n;
    }
    return out;
}

std::size_t utf8Length(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string trim(std::string_view s) {
    static constexpr std::string_view ideographicSpace = "\xE3\x80\x80";
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    // Loops until neither kind of space matches, since both kinds may be mixed in any order.
    for (;;) {
        if (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
        else if (s.substr(0, 3) == ideographicSpace) s.remove_prefix(3);
        else break;
    }
    for (;;) {
        if (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
        else if (s.size() >= 3 && s.substr(s.size() - 3) == ideographicSpace) s.remove_suffix(3);
        else break;
    }
    return std::string(s);
}

}  // namespace wb::tools
