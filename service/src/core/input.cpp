/*
 * Turns request bodies and query strings into checked values, or throws a 400 ApiError that names
 * the field at fault. An Object wraps a JSON object; indexing it gives a Value that carries its
 * path, and the Value's readers check type, then limits, and return plain C++ data. Query strings
 * are first rebuilt as a JSON object so that both sources share these readers, with the source
 * deciding whether text may stand for a number, boolean or one-item list. Objects and Values point
 * into the JSON instead of copying it, so that JSON has to outlive them.
 */
#include "core/input.h"

#include <cmath>

#include "core/context.h"
#include "tools/amounts.h"
#include "tools/business_time.h"
#include "tools/encoding.h"

namespace wb::input {

// Together with element() this builds paths such as "items[0].name", which end up in the error's
// field; a top-level member has no leading dot.
std::string member(const std::string& path, std::string_view name) {
    return path.empty() ? std::string(name) : path + "." + std::string(name);
}

std::string element(const std::string& path, std::size_t index) { return path + "[" + std::to_string(index) + "]"; }

std::optional<std::string> textProblem(std::string_view text) {
    if (!tools::isValidUtf8(text)) return "不是有效的文本";
    if (text.find('\0') != std::string_view::npos) return "不能包含空字符";
    return std::nullopt;
}

// --- Value ---------------------------------------------------------------------------------------------------

void Value::fail(const std::string& message) const { throw ApiError(codes::invalid, message, path_); }

// Without a label the message shows the path itself.
std::string Value::name(const std::string& label) const { return label.empty() ? path_ : label; }

void Value::requireGiven(const std::string& label, const std::string& missing) const {
    if (!given()) fail(missing.empty() ? "请填写" + name(label) : missing);
}

const nlohmann::json& Value::json() const {
    static const nlohmann::json null;
    return value_ ? *value_ : null;
}

// Does not trim, so callers that tolerate surrounding spaces trim the result themselves.
std::string Value::scalarText(const std::string& label) const {
    requireGiven(label);
    if (!value_->is_string()) fail(name(label) + "应为文本");
    const auto& s = value_->get_ref<const std::string&>();
    if (auto problem = textProblem(s)) fail(name(label) + *problem);
    return s;
}

std::string Value::text(const Text& rule) const {
    auto missing = rule.missing.empty() ? "请填写" + name(rule.label) : rule.missing;
    if (!given()) fail(missing);
    std::string s = scalarText(rule.label);
    if (rule.trim) s = tools::trim(s);
    // Length is counted after trimming and in characters, while maxBytes below counts UTF-8 bytes:
    // "汉字" is 2 characters but 6 bytes.
    auto chars = tools::utf8Length(s);
    if (chars == 0 && !rule.allowEmpty) fail(missing);
    // With allowEmpty an empty text skips the minimum: minChars 6 accepts "" but still refuses
    // "abc".
    if (chars < rule.minChars && !(chars == 0 && rule.allowEmpty))
        fail(!rule.tooShort.empty() ? rule.tooShort
                                    : name(rule.label) + "至少 " + std::to_string(rule.minChars) + " 个字");
    if (chars > rule.maxChars || (rule.maxBytes && s.size() > rule.maxBytes)) {
        if (!rule.tooLong.empty()) fail(rule.tooLong);
        // The byte message is used only when the character limit holds; if both are exceeded, the
        // character limit is reported.
        if (rule.maxBytes && s.size() > rule.maxBytes && chars <= rule.maxChars)
            fail(name(rule.label) + "最多 " + std::to_string(rule.maxBytes) + " 字节");
        fail(name(rule.label) + "最多 " + std::to_string(rule.maxChars) + " 个字");
    }
    return s;
}

namespace {

// An int64 extreme means "no limit on that side" and is left out of the message. With both sides
// unlimited the last line applies, which is what a JSON number beyond int64 gets.
std::string boundsMessage(const std::string& what, std::int64_t min, std::int64_t max) {
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    if (min != lowest && max != highest)
        return what + "应在 " + std::to_string(min) + " 到 " + std::to_string(max) + " 之间";
    if (min != lowest) return what + "不能小于 " + std::to_string(min);
    return what + "不能大于 " + std::to_string(max);
}

// Decimal digits with an optional sign, within int64; nothing otherwise.
std::optional<std::int64_t> parseWhole(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // Nineteen digits are at most 9999999999999999999, which fits in 64 unsigned bits, so the loop
    // below cannot wrap. Leading zeros count towards the 19.
    if (s.empty() || s.size() > 19) return std::nullopt;
    unsigned long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (negative) {
        if (v > 9223372036854775808ULL) return std::nullopt;
        // The magnitude 2^63 has no positive int64 counterpart, so the minimum is returned
        // directly instead of being negated.
        return v == 9223372036854775808ULL ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(v);
    }
    if (v > static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(v);
}

// The number's own text as the JSON carried it, for exact decimal reading.
std::optional<std::string> numberText(const nlohmann::json& v) {
    // Unsigned has to be tested first: is_number_integer() is also true for unsigned values, and
    // reading a large one as int64 would change it.
    if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
    if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (!std::isfinite(d)) return std::nullopt;
        return v.dump();  // shortest text that reads back as the same double: "12.5", "1e-07"
    }
    return std::nullopt;
}

}  // namespace

std::int64_t Value::integer(const Integer& rule) const {
    requireGiven(rule.label);
    std::optional<std::int64_t> v;
    // Query values arrive as text, so digits are parsed there; in a JSON body the string "5" is
    // refused, as is the float 5.0.
    if (source_ == Source::Query && value_->is_string()) {
        v = parseWhole(tools::trim(value_->get_ref<const std::string&>()));
        if (!v) fail(name(rule.label) + "应为整数");
    } else if (value_->is_number_unsigned()) {
        auto u = value_->get<std::uint64_t>();
        // Checked before the cast, which would otherwise turn 9223372036854775808 into a negative
        // number that could pass rule.min.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            fail(boundsMessage(name(rule.label), rule.min, rule.max));
        v = static_cast<std::int64_t>(u);
    } else if (value_->is_number_integer()) {
        v = value_->get<std::int64_t>();
    } else {
        fail(name(rule.label) + "应为整数");
    }
    // v is set here, because fail() throws in the branches that found no integer.
    if (*v < rule.min || *v > rule.max) fail(boundsMessage(name(rule.label), rule.min, rule.max));
    return *v;
}

// A number as the text it was written in: a JSON string (trimmed) or a JSON number; nothing for other kinds.
std::optional<std::string> Value::numberAsText(const std::string& label) const {
    requireGiven(label);
    if (!value_->is_string()) return numberText(*value_);
    const auto& s = value_->get_ref<const std::string&>();
    if (textProblem(s)) fail(name(label) + "格式不正确");
    return tools::trim(s);
}

std::int64_t Value::amount(const Amount& rule) const {
    auto text = numberAsText(rule.label);
    // Booleans, lists and objects give no text and so end in the same format error as unreadable
    // text. The limits that follow are compared in whole cents, without floating-point rounding.
    auto cents = text ? tools::parseCents(*text) : std::nullopt;
    if (!cents) fail(name(rule.label) + "应为金额，最多两位小数");
    if (*cents < rule.minCents)
        fail(rule.minCents == 0 ? name(rule.label) + "不能为负数"
                                : name(rule.label) + "不能小于 " + tools::formatCents(rule.minCents));
    if (*cents > rule.maxCents) fail(name(rule.label) + "不能大于 " + tools::formatCents(rule.maxCents));
    return *cents;
}

// Returns the parsed text rather than a double, so the caller keeps the decimal digits; the double
// approximation serves only for the min and max comparison.
std::string Value::decimal(const Decimal& rule) const {
    auto text = numberAsText(rule.label);
    // JSON numbers may come in exponent form; such values are outside what a person types into a form.
    auto d = text ? tools::parseDecimal(*text, rule.maxFractionDigits) : std::nullopt;
    if (!d) {
        if (rule.integer) fail(name(rule.label) + "应为整数");
        fail(name(rule.label) + "应为数字，最多 " + std::to_string(rule.maxFractionDigits) + " 位小数");
    }
    if (rule.integer && d->fractionDigits > 0) fail(name(rule.label) + "应为整数");
    auto show = [](double x) { return tools::parseDecimal(nlohmann::json(x).dump(), 20)->text; };
    if (rule.min && d->approx < *rule.min) fail(name(rule.label) + "不能小于 " + show(*rule.min));
    if (rule.max && d->approx > *rule.max) fail(name(rule.label) + "不能大于 " + show(*rule.max));
    return d->text;
}

bool Value::boolean(const std::string& label) const {
    requireGiven(label);
    if (value_->is_boolean()) return value_->get<bool>();
    // Only these four exact spellings count, and only in a query: "TRUE" fails there, and the
    // string "true" fails in a JSON body.
    if (source_ == Source::Query && value_->is_string()) {
        const auto& s = value_->get_ref<const std::string&>();
        if (s == "true" || s == "1") return true;
        if (s == "false" || s == "0") return false;
    }
    fail(name(label) + "应为是或否");
}

std::string Value::choice(const Choice& rule) const {
    if (!given()) fail("请选择" + name(rule.label));
    auto s = scalarText(rule.label);
    // Compared exactly, without trimming or case folding.
    for (const auto& a : rule.allowed)
        if (a == s) return s;
    fail(name(rule.label) + "的取值无效");
}

std::string Value::id(const std::string& label) const {
    if (!given()) fail("请选择" + name(label));
    auto s = scalarText(label);
    // Accepts 1 to 100 ASCII letters, digits and "-_.:"; a space anywhere fails because the text
    // is not trimmed. This checks the form only, not whether such a record exists.
    bool ok = !s.empty() && s.size() <= 100;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' ||
              c == '.' || c == ':'))
            ok = false;
    if (!ok) fail(name(label) + "无效");
    return s;
}

std::string Value::date(const std::string& label) const {
    auto s = tools::trim(scalarText(label));
    // The parse only validates; the caller gets the trimmed text back, unlike dateTime(), which
    // returns the parsed number.
    if (!tools::parseDate(s)) fail(name(label) + "应为有效日期（年-月-日）");
    return s;
}

std::int64_t Value::dateTime(const std::string& label) const {
    auto s = tools::trim(scalarText(label));
    auto t = tools::parseDateTime(s);
    if (!t) fail(name(label) + "应为有效时间");
    return *t;
}

Object Value::object(const std::string& label) const {
    requireGiven(label);
    if (!value_->is_object()) fail(name(label) + "格式不正确");
    // Passing the path and source on keeps nested errors fully named and the query leniency
    // unchanged.
    return Object(*value_, path_, source_);
}

std::size_t Value::listSize(const List& rule) const {
    if (!given()) fail("请填写" + name(rule.label));
    std::size_t n = value_->is_array() ? value_->size() : 0;
    if (!value_->is_array()) {
        // "tags=a" reads as a list of one; element() has the matching case.
        if (source_ == Source::Query && value_->is_string()) n = 1;  // one value without "[]"
        else fail(name(rule.label) + "应为列表");
    }
    if (n < rule.min) fail(rule.min == 1 ? "请至少填写一项" + name(rule.label) : name(rule.label) + "至少 " + std::to_string(rule.min) + " 项");
    if (n > rule.max) fail(name(rule.label) + "最多 " + std::to_string(rule.max) + " 项");
    return n;
}

Value Value::element(std::size_t i) const {
    // A lone query value is its own only element, so the index is ignored and the path gets no
    // "[0]". Call listSize() first and stay below its result: neither a missing value nor the
    // index is checked here.
    if (!value_->is_array()) return Value(value_, path_, source_);
    return Value(&(*value_)[i], input::element(path_, i), source_);
}

// --- Object --------------------------------------------------------------------------------------------------

Object::Object(const nlohmann::json& value, std::string path, Source source)
    : value_(&value), path_(std::move(path)), source_(source) {
    // A root that is no object has no path to name, so its error carries no field.
    if (!value.is_object()) {
        if (path_.empty()) throw ApiError(codes::invalid, "请求内容必须是 JSON 对象");
        throw ApiError(codes::invalid, path_ + "格式不正确", path_);
    }
}

// "t[]=a&t[]=b&x=1&x=2" becomes {"t": ["a", "b"], "x": "1"}: bracketed names collect in order,
// while a repeated plain name keeps its first value.
Object Object::query(const std::vector<std::pair<std::string, std::string>>& pairs) {
    auto built = std::make_shared<nlohmann::json>(nlohmann::json::object());
    for (const auto& [key, value] : pairs) {
        if (key.size() > 2 && key.compare(key.size() - 2, 2, "[]") == 0) {
            auto& list = (*built)[key.substr(0, key.size() - 2)];
            // Covers a new entry, which starts as null, and a plain value of the same name:
            // "t=1&t[]=2" ends as ["2"].
            if (!list.is_array()) list = nlohmann::json::array();
            list.push_back(value);
        } else if (!built->contains(key)) {
            (*built)[key] = value;
        }
    }
    Object o(*built, {}, Source::Query);
    // The Object already points at the JSON; moving the shared_ptr leaves that address unchanged
    // and ties its lifetime to the Object. Values taken from it hold no share, so they must not
    // outlive it.
    o.owned_ = std::move(built);
    return o;
}

Value Object::operator[](std::string_view name) const {
    auto it = value_->find(name);
    // A missing member still gets its path, so a later "required" error can name it.
    return Value(it == value_->end() ? nullptr : &*it, member(path_, name), source_);
}

bool Object::has(std::string_view name) const { return (*this)[name].given(); }
bool Object::present(std::string_view name) const { return !(*this)[name].absent(); }

std::vector<std::string> Object::keys() const {
    std::vector<std::string> out;
    // nlohmann::json keeps members sorted by name, so this is not the order they were sent in.
    for (auto it = value_->begin(); it != value_->end(); ++it) out.push_back(it.key());
    return out;
}

bool Object::boolean(std::string_view name, std::optional<bool> fallback, const std::string& label) const {
    auto v = (*this)[name];
    if (!v.given() && fallback) return *fallback;
    // An empty query value such as "flag=" counts as not given when there is a fallback; without
    // one it is refused by v.boolean().
    if (source_ == Source::Query && v.given() && v.json().is_string() && v.json().get_ref<const std::string&>().empty() && fallback)
        return *fallback;
    return v.boolean(label);
}

// Refers to ctx.body, so the context must outlive the result. A request without a body has null
// there and is refused by the constructor.
Object body(const RequestContext& ctx) { return Object(ctx.body); }

Object query(const RequestContext& ctx) { return Object::query(ctx.query()); }

}  // namespace wb::input
