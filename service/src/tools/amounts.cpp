/*
 * Turns decimal text into exact integer cents or a canonical decimal, and cents back into text.
 * Both parsers share one splitter that takes off the sign and checks the digits, then apply their
 * own length limits. Input that is malformed or too long yields an empty optional.
 */
#include "tools/amounts.h"

#include <cstdlib>

namespace wb::tools {

namespace {

// "-12.50" → negative, "12", "50". Nothing unless both parts are digits and a dot is followed by some.
struct Parts {
    bool negative = false;
    std::string_view whole, fraction;
};
// The parts are views into the caller's text and hold only while it lives. "+5" and "5.0" pass;
// "", "-", ".5" and "5." do not.
std::optional<Parts> split(std::string_view s) {
    Parts p;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        p.negative = s[0] == '-';
        s.remove_prefix(1);
    }
    auto dot = s.find('.');
    p.whole = s.substr(0, dot);
    p.fraction = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    if (p.whole.empty() || (dot != std::string_view::npos && p.fraction.empty())) return std::nullopt;
    for (auto part : {p.whole, p.fraction})
        for (char c : part)
            if (c < '0' || c > '9') return std::nullopt;
    return p;
}

}  // namespace

std::optional<std::int64_t> parseCents(std::string_view s) {
    auto p = split(s);
    // Thirteen integer digits and two decimals give at most 999999999999999 cents, so the loops
    // below cannot overflow.
    if (!p || p->whole.size() > 13 || p->fraction.size() > 2) return std::nullopt;
    bool negative = p->negative;
    auto whole = p->whole, fraction = p->fraction;
    std::int64_t cents = 0;
    for (char c : whole) cents = cents * 10 + (c - '0');
    // Missing decimals count as zeros: "12.5" goes 12, 125, 1250.
    for (std::size_t i = 0; i < 2; ++i) cents = cents * 10 + ((i < fraction.size() ? fraction[i] : '0') - '0');
    return negative ? -cents : cents;
}

std::string formatCents(std::int64_t cents) {
    bool negative = cents < 0;
    // Negating as unsigned is defined even for the smallest int64, whose magnitude has no signed
    // form.
    auto magnitude = negative ? -static_cast<unsigned long long>(cents) : static_cast<unsigned long long>(cents);
    std::string out = std::to_string(magnitude / 100);
    auto rest = magnitude % 100;
    out += '.';
    out += static_cast<char>('0' + rest / 10);
    out += static_cast<char>('0' + rest % 10);
    return negative ? "-" + out : out;
}

std::optional<DecimalText> parseDecimal(std::string_view s, int maxFractionDigits, int maxIntegerDigits) {
    auto p = split(s);
    if (!p) return std::nullopt;
    bool negative = p->negative;
    auto whole = p->whole, fraction = p->fraction;
    // The limit applies to the decimals as written, before trailing zeros go: "1.50" fails a limit
    // of 1.
    if (static_cast<int>(fraction.size()) > maxFractionDigits) return std::nullopt;
    while (whole.size() > 1 && whole[0] == '0') whole.remove_prefix(1);
    if (static_cast<int>(whole.size()) > maxIntegerDigits) return std::nullopt;
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
    DecimalText d;
    d.fractionDigits = static_cast<int>(fraction.size());
    d.text = std::string(whole) + (fraction.empty() ? "" : "." + std::string(fraction));
    // Both trims have run by now, so "-0.00" is already "0" and gets no sign.
    if (negative && d.text != "0") d.text = "-" + d.text;
    d.approx = std::strtod(d.text.c_str(), nullptr);
    return d;
}

}  // namespace wb::tools
