// The declared-input readers (core/input.h) over a parsed JSON body or a query string. The input is
// "<field>\n<rule bytes>\n<body>": the rule bytes choose the source (JSON, or the body read as a query string),
// the reader and its rule; every outcome must be a value that keeps the rule or a 400 naming the field.
#include <cmath>
#include <string>

#include "check.h"
#include "core/errors.h"
#include "core/http.h"
#include "core/input.h"
#include "tools/encoding.h"

namespace {

// The empty string is refused at the end because the loop alone would accept it; that is how a
// decimal such as ".5" or "5." fails the checks in the decimal case.
bool isDigits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return !s.empty();
}

}  // namespace

// The first two newlines split the input, so later ones belong to the body. One reader runs per
// input; wb::ApiError is the only exception caught, so anything else that is thrown escapes and
// counts as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = fuzz::text(data, size);
    auto nl = input.find('\n');
    if (nl == std::string_view::npos) return 0;
    std::string field(input.substr(0, nl));
    input.remove_prefix(nl + 1);
    auto nl2 = input.find('\n');
    if (nl2 == std::string_view::npos) return 0;
    auto ruleBytes = input.substr(0, nl2);
    auto rest = input.substr(nl2 + 1);
    // A rule byte past the end reads as 0, so a short or empty rule line still gives a full set of
    // rules. No rule byte can be 10, since a newline ends the line.
    auto byte = [&](std::size_t i) { return i < ruleBytes.size() ? static_cast<unsigned char>(ruleBytes[i]) : 0u; };

    bool fromQuery = byte(7) & 4;
    nlohmann::json body;
    if (!fromQuery) {
        // With exceptions off, a syntax error gives a discarded value instead of a throw, and the
        // input ends there.
        body = nlohmann::json::parse(rest, nullptr, false);
        if (body.is_discarded()) return 0;
    }

    wb::input::Text text;
    text.trim = byte(0) & 1;
    text.minChars = byte(1) % 8;
    text.allowEmpty = byte(0) & 2;
    // Zero keeps the reader's default limit here and for maxBytes. The minimum may exceed the
    // maximum (bytes 7 and 3): then only an empty text, where allowed, or a refusal can pass.
    if (byte(2)) text.maxChars = byte(2);
    if (byte(3)) text.maxBytes = byte(3) * 4u;
    wb::input::Integer integer;
    // The byte is read as signed so that ranges can start below zero: bytes 255 and 3 give -1000
    // to 2000. The maximum is built on the minimum, so the range is never empty.
    integer.min = static_cast<std::int8_t>(byte(4)) * 1000LL;
    integer.max = integer.min + byte(5) * 1000LL;
    wb::input::List list;
    list.max = byte(5) % 16;
    // Capped by the maximum, so the two bounds cannot contradict each other: bytes 3 and 17 give a
    // maximum of 1 and a minimum of 1.
    list.min = std::min<std::size_t>(byte(4) % 4, list.max);

    try {
        auto in = fromQuery ? wb::input::Object::query(wb::http::parseQuery(rest)) : wb::input::Object(body);
        fuzz::expect(fromQuery || body.is_object(), "only an object is accepted");
        switch (byte(6) % 10) {
            case 0: {
                auto v = in.text(field, text);
                fuzz::expect(wb::tools::isValidUtf8(v) && v.find('\0') == std::string::npos, "text is UTF-8 without NUL");
                auto chars = wb::tools::utf8Length(v);
                fuzz::expect(chars <= text.maxChars && (text.maxBytes == 0 || v.size() <= text.maxBytes),
                             "text within its bounds");
                fuzz::expect(v.empty() ? text.allowEmpty : chars >= text.minChars, "text long enough, or empty where allowed");
                if (text.trim) fuzz::expect(wb::tools::trim(v) == v, "trimmed text has no outer space");
                break;
            }
            case 1: {
                auto v = in.optionalText(field, text);
                fuzz::expect(v.has_value() == in.has(field), "optional text is there when the field is");
                break;
            }
            // Bit 1 says whether there is a default and bit 2 is its value: 3 means true, 1 means
            // false, 0 none.
            case 2: in.boolean(field, byte(7) & 1 ? std::optional<bool>(byte(7) & 2) : std::nullopt); break;
            case 3: {
                auto v = in.integer(field, integer);
                fuzz::expect(v >= integer.min && v <= integer.max, "integer within its range");
                if (!fromQuery) {
                    const auto& sent = body[field];  // nlohmann compares unsigned with signed after a cast
                    // The sign test matters: 18446744073709551615 misread as -1 would equal itself
                    // after the cast.
                    fuzz::expect(sent.is_number_unsigned() ? v >= 0 && sent.get<std::uint64_t>() == static_cast<std::uint64_t>(v)
                                                           : sent.get<std::int64_t>() == v,
                                 "the integer is the one sent");
                }
                break;
            }
            case 4: {
                wb::input::Amount amount;
                auto cents = in.amount(field, amount);
                fuzz::expect(cents >= amount.minCents && cents <= amount.maxCents, "amount within its range");
                break;
            }
            case 5: {
                wb::input::Decimal decimal;
                decimal.maxFractionDigits = byte(5) % 4;
                decimal.integer = byte(7) & 8;
                auto v = in.decimal(field, decimal);
                auto dot = v.find('.');
                // The sign is left out of both start and length: "-12.5" has its point at 3, so
                // two characters from 1 give "12".
                auto whole = v.substr(v[0] == '-' ? 1 : 0, dot == std::string::npos ? std::string::npos : dot - (v[0] == '-'));
                fuzz::expect(isDigits(whole), "a decimal has digits before any point");
                if (dot != std::string::npos) {
                    fuzz::expect(isDigits(v.substr(dot + 1)), "and after it");
                    fuzz::expect(static_cast<int>(v.size() - dot - 1) <= decimal.maxFractionDigits && !decimal.integer,
                                 "no more decimals than allowed");
                }
                break;
            }
            case 6: {
                auto v = in.id(field);
                fuzz::expect(!v.empty() && v.size() <= 100, "an id has 1 to 100 characters");
                break;
            }
            case 7: {
                auto v = in.date(field);
                // The length is tested first, which keeps the two index reads in range.
                fuzz::expect(v.size() == 10 && v[4] == '-' && v[7] == '-', "a date is YYYY-MM-DD");
                break;
            }
            case 8: in[field].dateTime(); break;
            case 9: {
                auto items = in.list(field, list, [&](wb::input::Value item) { return item.text(text); });
                fuzz::expect(items.size() >= list.min && items.size() <= list.max, "list length within its bounds");
                break;
            }
        }
    } catch (const wb::ApiError& e) {
        fuzz::expect(e.status == 400, "input errors are 400");
        // A prefix is enough, so an error on a list item may carry a longer name that starts with
        // the field. An empty name passes for a JSON body that is not an object, which is refused
        // before a field is read.
        fuzz::expect(e.field.rfind(field, 0) == 0 || (e.field.empty() && !fromQuery && !body.is_object()),
                     "the error names the field");
        fuzz::expect(!e.message.empty(), "the error has a message");
    }
    return 0;
}
