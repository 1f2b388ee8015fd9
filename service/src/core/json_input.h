// Typed reading of a JSON request body. Every failure is a 400 VALIDATION_FAILED naming the field, with a
// Chinese message (the caller's, or a generic one).
#pragma once

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace wb {

struct TextRule {
    bool trim = false;
    std::size_t minChars = 1;  // 0 allows empty text
    std::size_t maxChars = std::numeric_limits<std::size_t>::max();
    std::size_t maxBytes = std::numeric_limits<std::size_t>::max();
    std::string missing;   // absent or (after trimming) shorter than minChars
    std::string tooLong;   // over maxChars / maxBytes
    std::string tooShort;  // shorter than minChars but not empty; defaults to missing
};

class JsonInput {
public:
    // body must be a JSON object.
    explicit JsonInput(const nlohmann::json& body);

    std::string text(const std::string& field, const TextRule& rule) const;
    std::optional<std::string> optionalText(const std::string& field, const TextRule& rule) const;
    bool boolean(const std::string& field, std::optional<bool> fallback = std::nullopt) const;
    std::int64_t integer(const std::string& field, std::int64_t min, std::int64_t max,
                         std::optional<std::int64_t> fallback = std::nullopt) const;
    bool has(const std::string& field) const;

private:
    const nlohmann::json& body_;
};

}  // namespace wb
