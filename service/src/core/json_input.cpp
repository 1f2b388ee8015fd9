/*
 * Reads single fields out of a JSON object, checks type and bounds, and throws a validation error
 * for the first rule broken. The object is held by reference, so it must outlive the reader.
 * Absent and null count as the same thing throughout.
 */
#include "core/json_input.h"

#include "core/errors.h"
#include "tools/encoding.h"

namespace wb {

JsonInput::JsonInput(const nlohmann::json& body) : body_(body) {
    if (!body_.is_object()) throw errors::validation("", "请求内容必须是 JSON 对象");
}

bool JsonInput::has(const std::string& field) const {
    auto it = body_.find(field);
    return it != body_.end() && !it->is_null();
}

// Only absent and null give nothing. A present but empty text still meets the rule: with the
// default minChars of 1, "" is refused here.
std::optional<std::string> JsonInput::optionalText(const std::string& field, const TextRule& rule) const {
    if (!has(field)) return std::nullopt;
    return text(field, rule);
}

std::string JsonInput::text(const std::string& field, const TextRule& rule) const {
    auto missing = rule.missing.empty() ? "请填写 " + field : rule.missing;
    auto it = body_.find(field);
    if (it == body_.end() || it->is_null()) throw errors::validation(field, missing);
    if (!it->is_string()) throw errors::validation(field, "字段 " + field + " 应为文本");
    std::string value = it->get<std::string>();
    // Checked before trimming and counting, so both work on well-formed text.
    if (!tools::isValidUtf8(value)) throw errors::validation(field, "字段 " + field + " 不是有效的 UTF-8 文本");
    if (rule.trim) value = tools::trim(value);
    auto chars = tools::utf8Length(value);
    // With minChars 2, "" gets the missing message, while "a" gets tooShort, or missing when
    // tooShort is not set.
    if (chars < rule.minChars) {
        if (chars == 0) throw errors::validation(field, missing);
        throw errors::validation(field, rule.tooShort.empty() ? missing : rule.tooShort);
    }
    if (chars > rule.maxChars || value.size() > rule.maxBytes)
        throw errors::validation(field, rule.tooLong.empty() ? "字段 " + field + " 过长" : rule.tooLong);
    return value;
}

bool JsonInput::boolean(const std::string& field, std::optional<bool> fallback) const {
    auto it = body_.find(field);
    if (it == body_.end() || it->is_null()) {
        if (fallback) return *fallback;
        throw errors::validation(field, "请填写 " + field);
    }
    if (!it->is_boolean()) throw errors::validation(field, "字段 " + field + " 应为 true 或 false");
    return it->get<bool>();
}

// The fallback is returned as it stands, without being held to min and max. A value written 3.0 is
// refused, since the JSON parser stores it as floating point.
std::int64_t JsonInput::integer(const std::string& field, std::int64_t min, std::int64_t max,
                                std::optional<std::int64_t> fallback) const {
    auto it = body_.find(field);
    if (it == body_.end() || it->is_null()) {
        if (fallback) return *fallback;
        throw errors::validation(field, "请填写 " + field);
    }
    if (!it->is_number_integer()) throw errors::validation(field, "字段 " + field + " 应为整数");
    auto v = it->get<std::int64_t>();
    if (v < min || v > max)
        throw errors::validation(field, "字段 " + field + " 应在 " + std::to_string(min) + " 到 " + std::to_string(max) + " 之间");
    return v;
}

}  // namespace wb
