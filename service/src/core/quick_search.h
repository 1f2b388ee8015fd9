// Quick search, as features take part in it: the query split into terms, the SQL condition "every term occurs
// in one of these columns", the snippet shown under a result, and the group a feature answers. The search
// routes ask every feature's sources; each source searches only its own records.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "storage/sql.h"

namespace soci {
class session;
}

namespace wb {

struct Principal;

struct SearchQuery {
    std::string text;                // trimmed
    std::vector<std::string> terms;  // white-space separated, ASCII letters lower-cased, no repeats
};

struct SearchGroup {
    std::string id;
    std::string label;
    nlohmann::json items = nlohmann::json::array();  // at most kSearchItemsPerGroup
    std::int64_t total = 0;                          // every match
};

// Nothing when the caller may not see the group.
using SearchSource = std::function<std::optional<SearchGroup>(soci::session&, const Principal&, const SearchQuery&)>;

inline constexpr std::size_t kMaxSearchChars = 100;
inline constexpr int kSearchItemsPerGroup = 5;

namespace quick_search {

// Throws a 400 on the field q when the text is longer than 100 characters or not valid text.
SearchQuery parse(const std::string& raw);

// " AND (fold(a) LIKE ? OR fold(b) LIKE ?) AND (...)" for every term, case folded alike on both databases.
// The column names come from the code, never from the request.
storage::Sql everyTermIn(storage::Dialect dialect, const std::vector<std::string>& columns,
                         const std::vector<std::string>& terms);

// True when every term occurs in text (case folded as above).
bool containsAll(const std::string& text, const std::vector<std::string>& terms);

// A short piece of text around the first term found, with "…" where it was cut; "" when no term occurs.
std::string snippet(const std::string& text, const std::vector<std::string>& terms, std::size_t maxChars = 40);

// One result line: {id, label, description, match, path}.
nlohmann::json item(const std::string& id, const std::string& label, const std::string& description,
                    const std::string& match, const std::string& path);

nlohmann::json toJson(const SearchGroup& group);

// The usual group query: counts the rows of `from` (" FROM … WHERE …", the term condition included) into
// group.total, then reads the first kSearchItemsPerGroup of them, those whose exactColumns equal the whole text
// first, then by thenOrder, and calls each for every row.
void fill(soci::session& sql, SearchGroup& group, const std::string& columns, const storage::Sql& from,
          const std::vector<std::string>& exactColumns, const std::string& thenOrder, const SearchQuery& q,
          const std::function<void(const storage::Row&)>& each);

}  // namespace quick_search

}  // namespace wb
