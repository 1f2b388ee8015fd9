#include "storage/sql.h"

#include <soci/soci.h>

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

Sql& Sql::bind(Value value) {
    text_ += kSlot;
    values_.push_back(std::move(value));
    return *this;
}

Sql& Sql::bindList(const std::vector<std::string>& values) {
    text_ += '(';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) text_ += ", ";
        bind(values[i]);
    }
    text_ += ')';
    return *this;
}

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
        text.reserve(query.sql().size() + query.values().size() * 4);
        std::size_t n = 0;
        for (char c : query.sql()) {
            if (c == kSlot) text += ":p" + std::to_string(++n);
            else text += c;
        }
        prepared_.emplace(sql.prepare << text);
        for (const auto& v : query.values()) {
            auto& p = *prepared_;
            std::visit(
                [&](const auto& x) {
                    using T = std::decay_t<decltype(x)>;
                    if constexpr (std::is_same_v<T, Null>) {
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
            return s.empty() ? 0 : std::stoll(s);
        }
        default: return 0;
    }
}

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
        case soci::dt_string: return std::stod(row_.get<std::string>(i));
        default: return static_cast<double>(asInteger(row_, i));
    }
}

bool Row::isNull(const std::string& column) const { return row_.get_indicator(position(row_, column)) == soci::i_null; }

void each(soci::session& sql, const Sql& query, const std::function<void(const Row&)>& f) {
    Bound bound(sql, query);
    soci::row row;
    bound.prepared(), soci::into(row);
    soci::statement st(bound.prepared());
    if (st.execute(true)) {
        do {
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
    if (st.execute(true) && row.size() > 0 && row.get_indicator(0) != soci::i_null) out = asInteger(row, 0);
    return out;
}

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
    if (columns.empty()) return 0;
    Sql q("UPDATE ");
    q.text(table).text(" SET ");
    for (std::size_t i = 0; i < columns.size(); ++i) q.text(i ? ", " : "").text(columns[i].first).text(" = ").bind(columns[i].second);
    q.text(" WHERE ").append(where);
    return exec(sql, q);
}

Dialect dialectOf(soci::session& sql) {
    return sql.get_backend_name() == "postgresql" ? Dialect::Postgres : Dialect::Sqlite;
}

std::string containsPattern(std::string_view text) {
    std::string out = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    out += '%';
    return out;
}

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

struct Inserter::Impl {
    soci::session& sql;
    std::string head;  // INSERT INTO table (columns) VALUES
    std::size_t width = 0;
    bool batched = false;
    // SQLite: the prepared statement and the values it is bound to.
    std::vector<std::string> texts;
    std::vector<soci::indicator> indicators;
    std::optional<soci::statement> statement;
    // PostgreSQL: the rows waiting for the next statement.
    std::vector<std::vector<Value>> pending;
    static constexpr std::size_t kRowsPerStatement = 200;

    explicit Impl(soci::session& s) : sql(s) {}
    void flush() {
        if (pending.empty()) return;
        Sql q(head);
        for (std::size_t r = 0; r < pending.size(); ++r) {
            q.text(r ? ", (" : "(");
            for (std::size_t i = 0; i < width; ++i) q.text(i ? ", " : "").bind(pending[r][i]);
            q.text(")");
        }
        pending.clear();
        exec(sql, q);
    }
};

Inserter::Inserter(soci::session& sql, std::string_view table, std::vector<std::string> columns) : impl_(std::make_unique<Impl>(sql)) {
    if (columns.empty()) throw std::logic_error("an insert needs columns");
    auto& m = *impl_;
    m.width = columns.size();
    m.head = "INSERT INTO " + std::string(table) + " (";
    for (std::size_t i = 0; i < columns.size(); ++i) m.head += (i ? ", " : "") + columns[i];
    m.head += ") VALUES ";
    // SQLite looks its named placeholders up one by one, so a statement of many rows costs quadratic time there.
    m.batched = dialectOf(sql) == Dialect::Postgres;
    if (m.batched) return;
    std::string text = m.head + "(";
    for (std::size_t i = 0; i < m.width; ++i) text += (i ? ", :p" : ":p") + std::to_string(i + 1);
    text += ")";
    m.texts.resize(m.width);
    m.indicators.assign(m.width, soci::i_ok);
    auto prepared = (sql.prepare << text);
    for (std::size_t i = 0; i < m.width; ++i) prepared, soci::use(m.texts[i], m.indicators[i]);
    m.statement.emplace(prepared);
}

Inserter::~Inserter() = default;

void Inserter::add(const std::vector<Value>& values) {
    auto& m = *impl_;
    if (values.size() != m.width) throw std::logic_error("an inserted row has the wrong number of values");
    if (m.batched) {
        m.pending.push_back(values);
        if (m.pending.size() >= Impl::kRowsPerStatement) m.flush();
        return;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        m.indicators[i] = soci::i_ok;
        std::visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, Null>) {
                    m.texts[i].clear();
                    m.indicators[i] = soci::i_null;
                } else if constexpr (std::is_same_v<T, std::string>) {
                    m.texts[i] = x;
                } else {
                    m.texts[i] = std::to_string(x);
                }
            },
            values[i]);
    }
    m.statement->execute(true);
}

void Inserter::finish() { impl_->flush(); }

}  // namespace wb::storage
