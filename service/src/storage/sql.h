// The one way repositories talk SQL: statement text written by the code, values always bound, rows read by
// column name. Both databases accept the same text as long as it keeps to their shared subset; `dialect` picks
// the few spellings that differ.
//
//   storage::Sql q("SELECT id, name, enabled FROM games WHERE enabled = ");
//   q.bind(1).text(" AND name LIKE ").bind(pattern).text(" ORDER BY sort_order");
//   auto games = storage::all(sql, q, [](const storage::Row& r) { return Game{r.text("id"), r.text("name")}; });
//
//   storage::insert(sql, "games", {{"id", id}, {"name", name}, {"enabled", 1}});
//   storage::update(sql, "games", {{"name", name}}, storage::Sql("id = ").bind(id));
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace soci {
class session;
class row;
}  // namespace soci

namespace wb::storage {

enum class Dialect;

struct Null {};
// A bound value. Times are BIGINT milliseconds, flags INTEGER 0/1, money integer cents, ids text.
using Value = std::variant<Null, std::string, std::int64_t, double>;

inline Value optionalValue(const std::optional<std::string>& v) { return v ? Value(*v) : Value(Null{}); }
inline Value optionalValue(const std::optional<std::int64_t>& v) { return v ? Value(*v) : Value(Null{}); }

class Sql {
public:
    Sql() = default;
    explicit Sql(std::string_view text) : text_(text) {}

    // Statement text: only ever text written in the code, never a value from a request.
    Sql& text(std::string_view text) {
        text_ += text;
        return *this;
    }
    // A placeholder bound to the value.
    Sql& bind(Value value);
    Sql& bind(const char* value) { return bind(Value(std::string(value))); }
    Sql& bind(int value) { return bind(Value(static_cast<std::int64_t>(value))); }
    Sql& bind(long value) { return bind(Value(static_cast<std::int64_t>(value))); }
    Sql& bind(long long value) { return bind(Value(static_cast<std::int64_t>(value))); }
    Sql& bind(bool value) { return bind(Value(static_cast<std::int64_t>(value ? 1 : 0))); }
    // "(:p1, :p2, ...)" for a non-empty list.
    Sql& bindList(const std::vector<std::string>& values);
    // Appends another statement piece with its values.
    Sql& append(const Sql& other);

    bool empty() const { return text_.empty(); }
    const std::string& sql() const { return text_; }
    const std::vector<Value>& values() const { return values_; }

private:
    std::string text_;
    std::vector<Value> values_;
};

// One result row, read by column name (lower case; give expressions an alias). NULL reads as "" / 0 / false
// unless asked through an optional getter.
class Row {
public:
    explicit Row(const soci::row& row) : row_(row) {}
    std::string text(const std::string& column) const;
    std::optional<std::string> optionalText(const std::string& column) const;
    std::int64_t integer(const std::string& column) const;
    std::optional<std::int64_t> optionalInteger(const std::string& column) const;
    double number(const std::string& column) const;
    bool flag(const std::string& column) const { return integer(column) != 0; }
    bool isNull(const std::string& column) const;

private:
    const soci::row& row_;
};

// Runs the statement and calls f for every row.
void each(soci::session& sql, const Sql& query, const std::function<void(const Row&)>& f);

template <class F>
auto all(soci::session& sql, const Sql& query, F&& map) {
    std::vector<decltype(map(std::declval<const Row&>()))> out;
    each(sql, query, [&](const Row& r) { out.push_back(map(r)); });
    return out;
}

template <class F>
auto one(soci::session& sql, const Sql& query, F&& map) -> std::optional<decltype(map(std::declval<const Row&>()))> {
    std::optional<decltype(map(std::declval<const Row&>()))> out;
    each(sql, query, [&](const Row& r) {
        if (!out) out = map(r);
    });
    return out;
}

// The first column of the first row as a number (0 when there is none).
std::int64_t scalar(soci::session& sql, const Sql& query);
bool exists(soci::session& sql, const Sql& query);
// Runs a statement that returns no rows; the number of rows it changed.
long long exec(soci::session& sql, const Sql& query);

using Columns = std::vector<std::pair<std::string, Value>>;
void insert(soci::session& sql, std::string_view table, const Columns& columns);
// UPDATE table SET columns WHERE where; the number of rows changed.
long long update(soci::session& sql, std::string_view table, const Columns& columns, const Sql& where);

// Many rows into one table (bulk loading: seeding, imports), as each database takes them fastest: SQLite through
// a prepared statement of many rows run again for every full set, PostgreSQL through COPY. Each value keeps its
// own type, so a column may take NULL in one row and a number in the next. Run it inside a write transaction and
// call finish() before it commits: rows still held are written only then. A failed write leaves the transaction
// to be rolled back.
class Inserter {
public:
    struct Impl;
    Inserter(soci::session& sql, std::string_view table, std::vector<std::string> columns);
    ~Inserter();
    Inserter(const Inserter&) = delete;
    Inserter& operator=(const Inserter&) = delete;
    // One row, its values in the order of the columns.
    void add(const std::vector<Value>& values);
    void finish();

private:
    std::unique_ptr<Impl> impl_;
    std::size_t width_ = 0;
};

// SQLite settings of one connection for a bulk load of many transactions (seeding), held for the life of the
// object and then put back: a page cache that holds the indexes the load keeps touching, statement journals in
// memory, commits made durable at checkpoints rather than each (a power cut may lose the last batches, never
// corrupt the database) and checkpoints further apart. Make it outside a transaction, on the connection that
// runs the load. Nothing on PostgreSQL.
class BulkLoad {
public:
    explicit BulkLoad(soci::session& sql);
    ~BulkLoad();
    BulkLoad(const BulkLoad&) = delete;
    BulkLoad& operator=(const BulkLoad&) = delete;

private:
    void restore();
    soci::session& sql_;
    std::vector<std::pair<std::string, long long>> saved_;
};

// The dialect of the connection.
Dialect dialectOf(soci::session& sql);

// LIKE patterns: the text with %, _ and \ escaped, wrapped as %text%; use with ESCAPE '\'.
std::string containsPattern(std::string_view text);
// Lower-cases ASCII letters only, as foldedColumn does in SQL, so both databases match alike.
std::string foldCase(std::string text);
// The column (an expression from the code) lower-cased in ASCII only, on either database.
std::string foldedColumn(Dialect dialect, std::string_view column);

}  // namespace wb::storage
