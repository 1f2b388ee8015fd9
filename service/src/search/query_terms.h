// Quick-search text: the query split into terms, the SQL condition "every term appears in one of these
// columns" with bound values, and the matched snippet shown under a result.
#pragma once

#include <nlohmann/json.hpp>
#include <soci/soci.h>

#include <cstdint>
#include <string>
#include <vector>

namespace wb::search {

inline constexpr std::size_t kMaxQueryChars = 100;

struct Query {
    std::string text;                // trimmed
    std::vector<std::string> terms;  // white-space separated, ASCII letters lower-cased
};

// Throws a 400 on the field q when the text is longer than 100 characters or not valid UTF-8.
Query parseQuery(const std::string& raw);

// Lower-cases ASCII letters only, the same on SQLite and PostgreSQL.
std::string foldCase(std::string text);

// "(LOWER(a) LIKE ? OR LOWER(b) LIKE ?) AND (...)" for every term; values in placeholder order. The column
// names come from the code, never from the request.
struct Condition {
    std::string sql;
    std::vector<std::string> values;
};
Condition everyTermIn(const std::vector<std::string>& columns, const std::vector<std::string>& terms);

// Binds values (kept alive by the caller) to a prepared statement in order.
void bindAll(soci::details::prepare_temp_type& statement, const std::vector<std::string>& values);

// True when every term occurs in text (case folded as above).
bool containsAll(const std::string& text, const std::vector<std::string>& terms);

// A short piece of text around the first term found, with "…" where it was cut; "" when no term occurs.
std::string snippet(const std::string& text, const std::vector<std::string>& terms, std::size_t maxChars = 40);

// One result line: {id, label, description, match, path}.
nlohmann::json item(const std::string& id, const std::string& label, const std::string& description,
                    const std::string& match, const std::string& path);

// Rows returned per group; total tells the client how many there are.
inline constexpr int kItemsPerGroup = 5;

}  // namespace wb::search
