// The typed input reader over a parsed JSON body. The input is "<field>\n<rule bytes>\n<json>": the reader is
// asked for that field with rules taken from the rule bytes, and every outcome must be a value that keeps
// the rule or a validation error naming the field.
//
// Retarget note: this reads through core/json_input.h; when the declared-input reader (core/input.h) replaces
// it, read through input::Object the same way.
#include <string>

#include "check.h"
#include "core/errors.h"
#include "core/json_input.h"
#include "tools/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = fuzz::text(data, size);
    auto nl = input.find('\n');
    if (nl == std::string_view::npos) return 0;
    std::string field(input.substr(0, nl));
    input.remove_prefix(nl + 1);
    auto nl2 = input.find('\n');
    if (nl2 == std::string_view::npos) return 0;
    auto ruleBytes = input.substr(0, nl2);
    auto body = nlohmann::json::parse(input.substr(nl2 + 1), nullptr, false);
    if (body.is_discarded()) return 0;

    auto byte = [&](std::size_t i) { return i < ruleBytes.size() ? static_cast<unsigned char>(ruleBytes[i]) : 0u; };
    wb::TextRule rule;
    rule.trim = byte(0) & 1;
    rule.minChars = byte(1) % 8;
    if (byte(2)) rule.maxChars = byte(2);
    if (byte(3)) rule.maxBytes = byte(3) * 4u;
    std::int64_t lo = static_cast<std::int8_t>(byte(4)) * 1000LL, hi = lo + byte(5) * 1000LL;

    try {
        wb::JsonInput in(body);
        fuzz::expect(body.is_object(), "only an object is accepted");
        switch (byte(6) % 4) {
            case 0: {
                auto v = in.text(field, rule);
                fuzz::expect(wb::tools::isValidUtf8(v), "text is valid UTF-8");
                auto chars = wb::tools::utf8Length(v);
                fuzz::expect(chars >= rule.minChars && chars <= rule.maxChars && v.size() <= rule.maxBytes,
                             "text keeps its bounds");
                if (rule.trim) fuzz::expect(wb::tools::trim(v) == v, "trimmed text has no outer space");
                break;
            }
            case 1: {
                auto v = in.optionalText(field, rule);
                fuzz::expect(v.has_value() == in.has(field), "optional text is there when the field is");
                break;
            }
            case 2: in.boolean(field, byte(7) & 1 ? std::optional<bool>(byte(7) & 2) : std::nullopt); break;
            case 3: {
                auto v = in.integer(field, lo, hi, byte(7) & 1 ? std::optional<std::int64_t>(lo) : std::nullopt);
                fuzz::expect(v >= lo && v <= hi, "integer within its range");
                break;
            }
        }
    } catch (const wb::ApiError& e) {
        fuzz::expect(e.status == 400, "input errors are 400");
        fuzz::expect(e.field == field || (e.field.empty() && !body.is_object()), "the error names the field");
        fuzz::expect(!e.message.empty(), "the error has a message");
    }
    return 0;
}
