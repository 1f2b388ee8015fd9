// Money as exact integer cents, read from and written as decimal yuan text with two decimals ("1234.50").
// Binary floating point never touches an amount.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wb::tools {

// "12", "12.5", "12.50", "-3.20", "0.05": at most two decimals, no exponent, no spaces, at most 13 integer
// digits. Nothing when malformed.
std::optional<std::int64_t> parseCents(std::string_view text);
// Always two decimals: 1250 -> "12.50", -5 -> "-0.05".
std::string formatCents(std::int64_t cents);

// A plain decimal number ("-12.345"): sign, digits, optional fraction. fractionDigits counts the decimals given.
struct DecimalText {
    std::string text;  // canonical: no leading zeros, no trailing fraction zeros, "-0" becomes "0"
    double approx = 0;  // for comparisons against bounds only, never stored
    int fractionDigits = 0;
};
std::optional<DecimalText> parseDecimal(std::string_view text, int maxFractionDigits, int maxIntegerDigits = 15);

}  // namespace wb::tools
