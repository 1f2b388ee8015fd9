// Declared input: every request body and query string is read through these readers, one small "read" function
// per call (its schema), never by hand. A reader knows where it stands ("views[2].name"), so the first field that
// breaks its rule comes back as 400 VALIDATION_FAILED naming that field, with a Chinese message built from the
// field's label.
//
//   input::Object in = input::body(ctx);
//   auto name = in.text("name", {.label = "游戏名称", .maxChars = 80});
//   auto vendor = in.optional("vendor", [](input::Value v) { return v.text({.label = "厂商", .maxChars = 32}); });
//   auto types = in.list("accountTypes", {.label = "账号类型", .max = 100}, [](input::Value item) {
//       auto t = item.object();
//       return AccountTypeInput{t.text("name", {.label = "类型名称", .maxChars = 32}), t.boolean("enabled")};
//   });
//   auto price = in.patch("sellingPrice", [](input::Value v) { return v.amount({.label = "报价"}); });
//
// Texts are refused when they are not valid UTF-8 or contain NUL. A query string is read with the same calls:
// there every value is text and is parsed as the asked type ("12", "true"); `key[]` repeated gives a list.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/errors.h"

namespace wb {
class RequestContext;
}

namespace wb::input {

enum class Source { Json, Query };

struct Text {
    std::string label;             // in messages: "请填写{label}"; the field's path when empty
    bool trim = true;              // ASCII white space and U+3000 at both ends
    std::size_t minChars = 0;      // after trimming; a required text may never be empty unless allowEmpty
    std::size_t maxChars = 1000;   // characters (code points)
    std::size_t maxBytes = 0;      // UTF-8 bytes; 0: no byte bound of its own
    bool allowEmpty = false;       // a required text may be ""
    std::string missing;           // message overrides
    std::string tooLong;
    std::string tooShort;
};

struct Integer {
    std::string label;
    std::int64_t min = std::numeric_limits<std::int64_t>::min();
    std::int64_t max = std::numeric_limits<std::int64_t>::max();
};

// A money amount in yuan with at most two decimals, as text ("12.50") or a JSON number; read as cents.
struct Amount {
    std::string label;
    std::int64_t minCents = 0;
    std::int64_t maxCents = 9'999'999'999'99;  // below 10 billion yuan
};

// A decimal number (text or JSON number) with at most maxFractionDigits decimals, kept as canonical text.
struct Decimal {
    std::string label;
    int maxFractionDigits = 2;
    std::optional<double> min;
    std::optional<double> max;
    bool integer = false;  // whole numbers only
};

struct List {
    std::string label;
    std::size_t min = 0;
    std::size_t max = 1000;
};

struct Choice {
    std::string label;
    std::vector<std::string> allowed;
};

class Object;

// One value at one place of the request. Readers refuse a missing (absent or null) value as "请填写…"; use
// Object::optional or Object::patch where absence is allowed.
class Value {
public:
    Value(const nlohmann::json* value, std::string path, Source source) : value_(value), path_(std::move(path)), source_(source) {}

    bool absent() const { return value_ == nullptr; }
    bool isNull() const { return value_ && value_->is_null(); }
    bool given() const { return value_ && !value_->is_null(); }
    const std::string& path() const { return path_; }

    std::string text(const Text& rule = {}) const;
    std::int64_t integer(const Integer& rule = {}) const;
    std::int64_t amount(const Amount& rule = {}) const;
    std::string decimal(const Decimal& rule = {}) const;
    bool boolean(const std::string& label = {}) const;
    std::string choice(const Choice& rule) const;
    // A record id: 1 to 100 letters, digits and "-_.:".
    std::string id(const std::string& label = {}) const;
    // "YYYY-MM-DD", a real calendar day.
    std::string date(const std::string& label = {}) const;
    // ISO 8601 with offset, as UTC milliseconds.
    std::int64_t dateTime(const std::string& label = {}) const;
    Object object(const std::string& label = {}) const;
    template <class F>
    auto list(const List& rule, F&& each) const;
    // The JSON as given, for values whose shape the caller checks itself (keep such places rare).
    const nlohmann::json& json() const;

    // A failure at this place.
    [[noreturn]] void fail(const std::string& message) const;

private:
    std::string name(const std::string& label) const;
    void requireGiven(const std::string& label, const std::string& missing = {}) const;
    std::string scalarText(const std::string& label) const;  // query texts as they are, JSON strings
    std::optional<std::string> numberAsText(const std::string& label) const;
    std::size_t listSize(const List& rule) const;
    Value element(std::size_t i) const;

    const nlohmann::json* value_;
    std::string path_;
    Source source_;
};

// A value that a PATCH may leave out, set to null (clear it) or set.
template <class T>
struct Patch {
    enum class State { Absent, Null, Set } state = State::Absent;
    T value{};
    bool absent() const { return state == State::Absent; }
    bool cleared() const { return state == State::Null; }
    bool set() const { return state == State::Set; }
    bool present() const { return state != State::Absent; }
};

class Object {
public:
    // The root: the value must be a JSON object ("请求内容必须是 JSON 对象").
    explicit Object(const nlohmann::json& value, std::string path = {}, Source source = Source::Json);
    // A query string: values are texts; "key[]" repeated gives a list; the first of a repeated plain key counts.
    static Object query(const std::vector<std::pair<std::string, std::string>>& pairs);

    Value operator[](std::string_view name) const;
    bool has(std::string_view name) const;       // present and not null
    bool present(std::string_view name) const;   // present, null or not
    std::vector<std::string> keys() const;
    const std::string& path() const { return path_; }
    Source source() const { return source_; }

    // Required fields.
    std::string text(std::string_view name, const Text& rule = {}) const { return (*this)[name].text(rule); }
    std::int64_t integer(std::string_view name, const Integer& rule = {}) const { return (*this)[name].integer(rule); }
    std::int64_t amount(std::string_view name, const Amount& rule = {}) const { return (*this)[name].amount(rule); }
    std::string decimal(std::string_view name, const Decimal& rule = {}) const { return (*this)[name].decimal(rule); }
    std::string choice(std::string_view name, const Choice& rule) const { return (*this)[name].choice(rule); }
    std::string id(std::string_view name, const std::string& label = {}) const { return (*this)[name].id(label); }
    std::string date(std::string_view name, const std::string& label = {}) const { return (*this)[name].date(label); }
    Object object(std::string_view name, const std::string& label = {}) const { return (*this)[name].object(label); }
    template <class F>
    auto list(std::string_view name, const List& rule, F&& each) const {
        return (*this)[name].list(rule, std::forward<F>(each));
    }
    // A boolean that defaults when absent or null.
    bool boolean(std::string_view name, std::optional<bool> fallback = std::nullopt, const std::string& label = {}) const;

    // Absent or null → nothing; otherwise read(Value).
    template <class F>
    auto optional(std::string_view name, F&& read) const -> std::optional<decltype(read(std::declval<Value>()))> {
        auto v = (*this)[name];
        if (!v.given()) return std::nullopt;
        return read(v);
    }
    std::optional<std::string> optionalText(std::string_view name, const Text& rule = {}) const {
        return optional(name, [&](Value v) { return v.text(rule); });
    }
    // Absent, null (cleared) or set.
    template <class F>
    auto patch(std::string_view name, F&& read) const -> Patch<decltype(read(std::declval<Value>()))> {
        Patch<decltype(read(std::declval<Value>()))> out;
        auto v = (*this)[name];
        if (v.absent()) return out;
        if (v.isNull()) {
            out.state = decltype(out)::State::Null;
            return out;
        }
        out.state = decltype(out)::State::Set;
        out.value = read(v);
        return out;
    }

private:
    std::shared_ptr<const nlohmann::json> owned_;  // query strings: the object built from the pairs
    const nlohmann::json* value_;
    std::string path_;
    Source source_;
};

// The body of the request (decrypted if it came encrypted) and its query string.
Object body(const RequestContext& ctx);
Object query(const RequestContext& ctx);

// The place of a member or element: path("views", 2) == "views[2]", member("views[2]", "name") == "views[2].name".
std::string member(const std::string& path, std::string_view name);
std::string element(const std::string& path, std::size_t index);

// Text rules shared by readers and by callers that check texts from elsewhere (a file, a header).
// Nothing when acceptable, else the problem in Chinese ("不能包含空字符").
std::optional<std::string> textProblem(std::string_view text);

template <class F>
auto Value::list(const List& rule, F&& each) const {
    using Item = decltype(each(std::declval<Value>()));
    std::size_t n = listSize(rule);
    if constexpr (std::is_void_v<Item>) {
        for (std::size_t i = 0; i < n; ++i) each(element(i));
    } else {
        std::vector<Item> out;
        out.reserve(n);
        for (std::size_t i = 0; i < n; ++i) out.push_back(each(element(i)));
        return out;
    }
}

}  // namespace wb::input
