/*
 * Builds SQL text with its values held apart, runs it through SOCI on SQLite or PostgreSQL, and
 * reads results by column name whatever type the driver reports. A statement is text with one
 * marker byte per value, plus the values in the same order; Bound numbers the markers and binds
 * the values just before the statement runs. The query and change helpers share that path. Bulk
 * rows take another: Inserter checks a row's width and passes it to a writer chosen by dialect,
 * which holds rows in memory until a batch is full or finish() is called.
 */
#include "storage/sql.h"

#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <algorithm>
#include <charconv>
#include <deque>
#include <optional>
#include <stdexcept>

#include "storage/storage.h"

namespace wb::storage {

namespace {
// Placeholders are kept as this byte until the statement runs, so pieces append without renumbering. It never
// appears in statement text written by the code.
constexpr char kSlot = '\x01';
}  // namespace

// Marker and value are added together, so the nth marker in the text belongs to the nth value.
// Bound relies on that pairing.
Sql& Sql::bind(Value value) {
    text_ += kSlot;
    values_.push_back(std::move(value));
    return *this;
}

// An empty list gives "()", which PostgreSQL refuses after IN, so callers need at least one value.
Sql& Sql::bindList(const std::vector<std::string>& values) {
    text_ += '(';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) text_ += ", ";
        bind(values[i]);
    }
    text_ += ')';
    return *this;
}

// Markers carry no number, so the other text joins unchanged: a piece with one value appended to
// one with two becomes :p3 when the statement runs.
Sql& Sql::append(const Sql& other) {
    text_ += other.text_;
    values_.insert(values_.end(), other.values_.begin(), other.values_.end());
    return *this;
}

namespace {

// The statement with its values bound, kept alive for as long as it runs.
class Bound {
public:
    Bound(soci::session& sql, const Sql& query) {
        std::string text;
        // A marker grows from one byte to three characters (":p1") or more. The size is a guess to
        // save reallocations, not a limit.
        text.reserve(query.sql().size() + query.values().size() * 4);
        std::size_t n = 0;
        for (char c : query.sql()) {
            if (c == kSlot) text += ":p" + std::to_string(++n);
            else text += c;
        }
        prepared_.emplace(sql.prepare << text);
        // Values are bound by position, so this order must match the order of the markers in the
        // text.
        for (const auto& v : query.values()) {
            auto& p = *prepared_;
            std::visit(
                [&](const auto& x) {
                    using T = std::decay_t<decltype(x)>;
                    if constexpr (std::is_same_v<T, Null>) {
                        // SOCI needs a typed variable even for NULL. An empty string stands in and
                        // the indicator tells the database to ignore it.
                        strings_.emplace_back();
                        indicators_.push_back(soci::i_null);
                        p, soci::use(strings_.back(), indicators_.back());
                    } else if constexpr (std::is_same_v<T, std::string>) {
                        strings_.push_back(x);
                        p, soci::use(strings_.back());
                    } else if constexpr (std::is_same_v<T, std::int64_t>) {
                        ints_.push_back(x);
                        p, soci::use(ints_.back());
                    } else {
                        doubles_.push_back(x);
                        p, soci::use(doubles_.back());
                    }
                },
                v);
        }
    }
    soci::details::prepare_temp_type& prepared() { return *prepared_; }

private:
    // Deques keep element addresses stable as they grow; SOCI holds references to them.
    std::deque<std::string> strings_;
    std::deque<long long> ints_;
    std::deque<double> doubles_;
    std::deque<soci::indicator> indicators_;
    // Optional because it can be built only once the final text is known. Declared last so it is
    // destroyed before the deques it refers to.
    std::optional<soci::details::prepare_temp_type> prepared_;
};

std::int64_t asInteger(const soci::row& r, std::size_t i) {
    switch (r.get_properties(i).get_data_type()) {
        case soci::dt_integer: return r.get<int>(i);
        case soci::dt_long_long: return r.get<long long>(i);
        case soci::dt_unsigned_long_long: return static_cast<std::int64_t>(r.get<unsigned long long>(i));
        case soci::dt_double: return static_cast<std::int64_t>(r.get<double>(i));
        case soci::dt_string: {
            const auto s = r.get<std::string>(i);
            if (s == "t" || s == "true") return 1;  // PostgreSQL booleans
            if (s == "f" || s == "false") return 0;
            // Empty text counts as 0, while text that does not start with a number makes
            // std::stoll throw.
            return s.empty() ? 0 : std::stoll(s);
        }
        default: return 0;
    }
}

// The match is exact, including case, and the first of two equally named columns wins. A missing
// column throws, since it means the query and its reader disagree.
std::size_t position(const soci::row& r, const std::string& column) {
    for (std::size_t i = 0; i < r.size(); ++i)
        if (r.get_properties(i).get_name() == column) return i;
    throw std::logic_error("result has no column " + column);
}

}  // namespace

std::string Row::text(const std::string& column) const { return optionalText(column).value_or(std::string()); }

std::optional<std::string> Row::optionalText(const std::string& column) const {
    auto i = position(row_, column);
    if (row_.get_indicator(i) == soci::i_null) return std::nullopt;
    switch (row_.get_properties(i).get_data_type()) {
        case soci::dt_string: return row_.get<std::string>(i);
        case soci::dt_double: {
            // Whole doubles print as integers, so 3.0 gives "3", while 2.5 goes through
            // std::to_string and gives "2.500000".
            auto d = row_.get<double>(i);
            auto as = static_cast<long long>(d);
            return static_cast<double>(as) == d ? std::to_string(as) : std::to_string(d);
        }
        default: return std::to_string(asInteger(row_, i));
    }
}

std::int64_t Row::integer(const std::string& column) const { return optionalInteger(column).value_or(0); }

std::optional<std::int64_t> Row::optionalInteger(const std::string& column) const {
    auto i = position(row_, column);
    if (row_.get_indicator(i) == soci::i_null) return std::nullopt;
    return asInteger(row_, i);
}

double Row::number(const std::string& column) const {
    auto i = position(row_, column);
    if (row_.get_indicator(i) == soci::i_null) return 0;
    switch (row_.get_properties(i).get_data_type()) {
        case soci::dt_double: return row_.get<double>(i);
        // Unlike asInteger, empty text does not count as 0 here: std::stod throws on it.
        case soci::dt_string: return std::stod(row_.get<std::string>(i));
        default: return static_cast<double>(asInteger(row_, i));
    }
}

bool Row::isNull(const std::string& column) const { return row_.get_indicator(position(row_, column)) == soci::i_null; }

void each(soci::session& sql, const Sql& query, const std::function<void(const Row&)>& f) {
    // Declared before the statement so it is destroyed after it; the statement uses the values
    // stored inside.
    Bound bound(sql, query);
    soci::row row;
    // The output row must be attached before the statement is built, because the statement takes
    // its bindings from this object at construction.
    bound.prepared(), soci::into(row);
    soci::statement st(bound.prepared());
    // execute(true) also fetches the first row and reports whether there was one, so the loop
    // fetches after handling a row, not before.
    if (st.execute(true)) {
        do {
            // Row refers to the one soci::row that the next fetch overwrites, so f must copy out
            // whatever it wants to keep.
            f(Row(row));
        } while (st.fetch());
    }
}

std::int64_t scalar(soci::session& sql, const Sql& query) {
    std::int64_t out = 0;
    Bound bound(sql, query);
    soci::row row;
    bound.prepared(), soci::into(row);
    soci::statement st(bound.prepared());
    // No row, no column and NULL all leave 0. Further rows are not fetched.
    if (st.execute(true) && row.size() > 0 && row.get_indicator(0) != soci::i_null) out = asInteger(row, 0);
    return out;
}

// EXISTS lets the database stop at the first match, and the CASE yields an integer on both
// databases instead of PostgreSQL's boolean.
bool exists(soci::session& sql, const Sql& query) {
    Sql wrapped("SELECT CASE WHEN EXISTS (");
    wrapped.append(query).text(") THEN 1 ELSE 0 END AS found");
    return scalar(sql, wrapped) != 0;
}

long long exec(soci::session& sql, const Sql& query) {
    Bound bound(sql, query);
    soci::statement st(bound.prepared());
    st.execute(true);
    return st.get_affected_rows();
}

// Table and column names go into the text unbound, so they must come from code. Columns id and
// name give "(id, name) VALUES (:p1, :p2)".
void insert(soci::session& sql, std::string_view table, const Columns& columns) {
    Sql q("INSERT INTO ");
    q.text(table).text(" (");
    for (std::size_t i = 0; i < columns.size(); ++i) q.text(i ? ", " : "").text(columns[i].first);
    q.text(") VALUES (");
    for (std::size_t i = 0; i < columns.size(); ++i) q.text(i ? ", " : "").bind(columns[i].second);
    q.text(")");
    exec(sql, q);
}

long long update(soci::session& sql, std::string_view table, const Columns& columns, const Sql& where) {
    // An UPDATE with nothing after SET is not valid SQL, so no columns means no statement and no
    // changed rows.
    if (columns.empty()) return 0;
    Sql q("UPDATE ");
    q.text(table).text(" SET ");
    for (std::size_t i = 0; i < columns.size(); ++i) q.text(i ? ", " : "").text(columns[i].first).text(" = ").bind(columns[i].second);
    // The condition's values follow those of SET, matching their place in the text. An empty
    // condition leaves a bare WHERE, which the database rejects instead of changing every row.
    q.text(" WHERE ").append(where);
    return exec(sql, q);
}

BulkLoad::BulkLoad(soci::session& sql) : sql_(sql) {
    if (dialectOf(sql) != Dialect::Sqlite) return;
    const std::pair<const char*, long long> settings[] = {
        {"cache_size", -(512ll << 10)},  // KiB: 512 MiB at most, taken only as pages are read
        {"temp_store", 2},                // MEMORY
        {"synchronous", 1},               // NORMAL
        {"wal_autocheckpoint", 16384},    // pages: 64 MiB of log
    };
    try {
        for (const auto& [name, value] : settings) {
            long long was = 0;
            sql << "PRAGMA " + std::string(name), soci::into(was);
            // Saved before the change, so a failure while setting the new value still leaves the
            // old one to put back.
            saved_.emplace_back(name, was);
            sql << "PRAGMA " + std::string(name) + " = " + std::to_string(value);
        }
    } catch (...) {
        // The destructor does not run when a constructor throws, so settings already changed are
        // put back here.
        restore();
        throw;
    }
}

BulkLoad::~BulkLoad() { restore(); }

// Also runs from the destructor, so ordinary exceptions stop inside the loop and one failed
// setting does not keep the others from being restored. On PostgreSQL the list is empty and
// nothing happens.
void BulkLoad::restore() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        try {
            sql_ << "PRAGMA " + it->first + " = " + std::to_string(it->second);
        } catch (const std::exception&) {
            // The connection is going away; its settings go with it.
        }
    }
    saved_.clear();
}

Dialect dialectOf(soci::session& sql) {
    return sql.get_backend_name() == "postgresql" ? Dialect::Postgres : Dialect::Sqlite;
}

// For example, "50%_a" becomes "%50\%\_a%". Empty text gives "%%", which matches any value except
// NULL.
std::string containsPattern(std::string_view text) {
    std::string out = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    out += '%';
    return out;
}

// Bytes outside A to Z stay as they are, so multi-byte UTF-8 characters survive intact: "ÄB"
// becomes "Äb".
std::string foldCase(std::string text) {
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string foldedColumn(Dialect dialect, std::string_view column) {
    // SQLite's lower() folds ASCII only; PostgreSQL's follows the locale, so it gets an explicit ASCII mapping.
    if (dialect == Dialect::Sqlite) return "lower(" + std::string(column) + ")";
    return "translate(" + std::string(column) + ", 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz')";
}

// add may write a full batch itself, so a database error can surface on any row; flush writes what
// is still held.
struct Inserter::Impl {
    virtual ~Impl() = default;
    virtual void add(const std::vector<Value>& values) = 0;
    virtual void flush() = 0;
};

namespace {

std::string columnList(std::string_view table, const std::vector<std::string>& columns) {
    std::string out = std::string(table) + " (";
    for (std::size_t i = 0; i < columns.size(); ++i) out += (i ? ", " : "") + columns[i];
    return out + ")";
}

// SQLite: statements of many rows, prepared once and run again for every full set of rows. Each run of an INSERT
// into a table with triggers keeps a statement journal of every page it touches, so rows per statement divide
// that work. Placeholders are positional, bound straight through SQLite's interface, each value with its own
// type (as every other statement binds them).
class SqliteInserter final : public Inserter::Impl {
public:
    SqliteInserter(soci::session& sql, std::string_view table, const std::vector<std::string>& columns)
        : head_("INSERT INTO " + columnList(table, columns) + " VALUES "), width_(columns.size()) {
        auto* backend = static_cast<soci::sqlite3_session_backend*>(sql.get_backend());
        if (!backend || !backend->conn_) throw std::logic_error("the bulk insert needs an open SQLite connection");
        db_ = backend->conn_;
        // Passing -1 reads the limit without changing it.
        auto limit = static_cast<std::size_t>(sqlite_api::sqlite3_limit(db_, SQLITE_LIMIT_VARIABLE_NUMBER, -1));
        // With 10 columns and a limit of 999 this gives 99 rows; with a limit of 32766 the
        // quotient is 3276 and the cap of 200 applies. The width is not zero, because Inserter
        // refuses an empty column list.
        rowsPerStatement_ = std::max<std::size_t>(1, std::min(kRowsPerStatement, limit / width_));
        pending_.reserve(rowsPerStatement_);
    }
    // Finalizing a null statement does nothing, which covers loads that never filled a batch. Rows
    // still pending are dropped, not written.
    ~SqliteInserter() override { sqlite_api::sqlite3_finalize(full_); }

    void add(const std::vector<Value>& values) override {
        pending_.push_back(values);
        if (pending_.size() < rowsPerStatement_) return;
        if (!full_) full_ = prepare(rowsPerStatement_);
        run(full_);
    }
    void flush() override {
        if (pending_.empty()) return;
        // The leftover rows need a shorter statement of their own: 450 rows at 200 per statement
        // make two full runs and a tail of 50.
        auto* tail = prepare(pending_.size());
        try {
            run(tail);
        } catch (...) {
            sqlite_api::sqlite3_finalize(tail);
            throw;
        }
        sqlite_api::sqlite3_finalize(tail);
    }

private:
    static constexpr std::size_t kRowsPerStatement = 200;

    [[noreturn]] void fail() { throw std::runtime_error(std::string("sqlite3 bulk insert: ") + sqlite_api::sqlite3_errmsg(db_)); }

    // Two rows of two columns give "(?, ?), (?, ?)". The caller owns the returned statement and
    // must finalize it.
    sqlite_api::sqlite3_stmt* prepare(std::size_t rows) {
        std::string text = head_;
        for (std::size_t r = 0; r < rows; ++r) {
            text += r ? ", (" : "(";
            for (std::size_t i = 0; i < width_; ++i) text += i ? ", ?" : "?";
            text += ")";
        }
        sqlite_api::sqlite3_stmt* statement = nullptr;
        if (sqlite_api::sqlite3_prepare_v2(db_, text.c_str(), static_cast<int>(text.size()), &statement, nullptr) != SQLITE_OK) fail();
        return statement;
    }

    // The statement must have been prepared for exactly as many rows as are pending. Slots count
    // on across rows from 1, so with three columns the second row starts at slot 4.
    void run(sqlite_api::sqlite3_stmt* statement) {
        int slot = 0;
        for (const auto& row : pending_) {
            for (const auto& value : row) {
                ++slot;
                int rc = std::visit(
                    [&](const auto& x) {
                        using T = std::decay_t<decltype(x)>;
                        if constexpr (std::is_same_v<T, Null>) return sqlite_api::sqlite3_bind_null(statement, slot);
                        else if constexpr (std::is_same_v<T, std::string>)
                            return sqlite_api::sqlite3_bind_text(statement, slot, x.data(), static_cast<int>(x.size()), SQLITE_STATIC);
                        else if constexpr (std::is_same_v<T, std::int64_t>) return sqlite_api::sqlite3_bind_int64(statement, slot, x);
                        else return sqlite_api::sqlite3_bind_double(statement, slot, x);
                    },
                    value);
                if (rc != SQLITE_OK) fail();
            }
        }
        int rc = sqlite_api::sqlite3_step(statement);
        // Text was bound without copying and points into pending_, so the statement is reset and
        // its bindings dropped before the rows are cleared.
        sqlite_api::sqlite3_reset(statement);
        sqlite_api::sqlite3_clear_bindings(statement);
        pending_.clear();
        // Checked last so that a failed statement is still reset and its rows are discarded, not
        // sent again by a later flush.
        if (rc != SQLITE_DONE) fail();
    }

    std::string head_;
    std::size_t width_;
    std::size_t rowsPerStatement_ = 1;
    sqlite_api::sqlite3* db_ = nullptr;
    sqlite_api::sqlite3_stmt* full_ = nullptr;
    std::vector<std::vector<Value>> pending_;
};

// PostgreSQL: COPY in text form, the database's own bulk path (row and statement triggers fire as for INSERT).
// A connection runs one COPY at a time, so rows gather here and each flush is a whole COPY of its own; two
// inserters may then fill in turn on one connection.
class PostgresInserter final : public Inserter::Impl {
public:
    PostgresInserter(soci::session& sql, std::string_view table, const std::vector<std::string>& columns)
        : copy_("COPY " + columnList(table, columns) + " FROM STDIN") {
        auto* backend = static_cast<soci::postgresql_session_backend*>(sql.get_backend());
        if (!backend || !backend->conn_) throw std::logic_error("the bulk insert needs an open PostgreSQL connection");
        conn_ = backend->conn_;
    }

    // Builds one line of COPY text: NULL, "x" and 5 become \N, x and 5, separated by tabs and
    // ended by a newline.
    void add(const std::vector<Value>& values) override {
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i) data_ += '\t';
            std::visit(
                [&](const auto& x) {
                    using T = std::decay_t<decltype(x)>;
                    if constexpr (std::is_same_v<T, Null>) {
                        data_ += "\\N";
                    } else if constexpr (std::is_same_v<T, std::string>) {
                        // Tabs and newlines inside a value would otherwise end the field or row,
                        // and an unescaped backslash would let the literal text \N be read as
                        // NULL.
                        for (char c : x) {
                            switch (c) {
                                case '\\': data_ += "\\\\"; break;
                                case '\n': data_ += "\\n"; break;
                                case '\r': data_ += "\\r"; break;
                                case '\t': data_ += "\\t"; break;
                                default: data_ += c;
                            }
                        }
                    } else {
                        // Large enough for the longest results: 20 characters for a 64-bit integer
                        // and 24 for a double in shortest form. std::to_chars ignores the locale,
                        // so the decimal separator stays a point.
                        char buffer[32];
                        auto end = std::to_chars(buffer, buffer + sizeof buffer, x).ptr;
                        data_.append(buffer, end);
                    }
                },
                values[i]);
        }
        data_ += '\n';
        // Tested after a whole row, so no row is split between two COPYs; the buffer may pass 8
        // MiB by part of the last row.
        if (data_.size() >= kFlushBytes) flush();
    }

    void flush() override {
        if (data_.empty()) return;
        std::string data;
        // Emptying the member first means a failed batch is not sent again by the next flush.
        data.swap(data_);
        PGresult* started = PQexec(conn_, copy_.c_str());
        bool copying = PQresultStatus(started) == PGRES_COPY_IN;
        // The message belongs to the result, so it is copied before PQclear frees it.
        std::string error = copying ? "" : PQresultErrorMessage(started);
        PQclear(started);
        if (!copying) throw std::runtime_error("bulk insert: " + error);
        if (PQputCopyData(conn_, data.data(), static_cast<int>(data.size())) != 1) error = PQerrorMessage(conn_);
        // Ending with an error text makes the server fail the COPY, so a partly sent batch is not
        // kept. A null pointer ends it normally.
        if (PQputCopyEnd(conn_, error.empty() ? nullptr : error.c_str()) != 1 && error.empty()) error = PQerrorMessage(conn_);
        // The COPY's outcome, then the end of its results.
        while (PGresult* result = PQgetResult(conn_)) {
            // Results are read until none remain, even after an error, because the connection
            // accepts no new command before that. The first error is the one reported.
            if (PQresultStatus(result) != PGRES_COMMAND_OK && error.empty()) error = PQresultErrorMessage(result);
            PQclear(result);
        }
        if (!error.empty()) throw std::runtime_error("bulk insert: " + error);
    }

private:
    static constexpr std::size_t kFlushBytes = 8u << 20;
    std::string copy_;
    // Borrowed from the SOCI session, which must outlive this object; it is not closed here.
    PGconn* conn_ = nullptr;
    std::string data_;
};

}  // namespace

Inserter::Inserter(soci::session& sql, std::string_view table, std::vector<std::string> columns) {
    if (columns.empty()) throw std::logic_error("an insert needs columns");
    width_ = columns.size();
    if (dialectOf(sql) == Dialect::Postgres) impl_ = std::make_unique<PostgresInserter>(sql, table, columns);
    else impl_ = std::make_unique<SqliteInserter>(sql, table, columns);
}

// Defined here because destroying the unique_ptr needs the complete Impl type. It does not flush.
Inserter::~Inserter() = default;

void Inserter::add(const std::vector<Value>& values) {
    // SQLite slots are counted across the whole batch, so one short row would shift every later
    // value into the wrong column.
    if (values.size() != width_) throw std::logic_error("an inserted row has the wrong number of values");
    impl_->add(values);
}

// Does nothing when no rows are held, and more rows may be added afterwards, followed by another
// call.
void Inserter::finish() { impl_->flush(); }

}  // namespace wb::storage
