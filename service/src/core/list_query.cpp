/*
 * Turns a query string into the SQL of a filtered, sorted and paged list, for SQLite and
 * PostgreSQL. A declaration holds filters built by the factory functions here; read() checks
 * paging and sorting, then lets each filter append its conditions to the request's where. The
 * statement builders join that where to the declaration's scope and fixed conditions, and runRows
 * counts before it fetches a page. Request values travel as bound parameters, while columns,
 * expressions and conditions from the declaration are pasted in as SQL text and so must come from
 * code. Each condition starts with " AND ", which relies on the "WHERE 1 = 1" in front.
 */
#include "core/list_query.h"

#include <set>
#include <stdexcept>

#include "storage/storage.h"
#include "tools/business_time.h"
#include "tools/encoding.h"

namespace wb::list {

using storage::Dialect;
using storage::Sql;

namespace {

// The limits 100 and 500 are also spelled out in the messages of text(), oneOf() and codes(), so
// change both together.
constexpr std::size_t kMaxTermChars = 100;
constexpr std::size_t kMaxTerms = 10;
constexpr std::size_t kMaxCodes = 500;
// Together with the declaration's largest page size, this bounds the product (page - 1) * pageSize
// used for OFFSET.
constexpr std::int64_t kMaxPage = 10'000'000;

// The value of a filter key, trimmed; nothing when absent or empty (the client leaves empty values out, but a
// hand-written link may not).
std::optional<std::string> valueOf(const input::Object& q, const std::string& key) {
    auto v = q[key];
    if (!v.given()) return std::nullopt;
    // A list ("key[]" repeated) is refused here, so a filter that accepts lists has to look for an
    // array before calling this.
    if (!v.json().is_string()) v.fail(key + "格式不正确");
    auto text = tools::trim(v.json().get_ref<const std::string&>());
    if (auto problem = input::textProblem(text)) v.fail(key + *problem);
    if (text.empty()) return std::nullopt;
    return text;
}

std::string labelOr(const std::string& label, const std::string& key) { return label.empty() ? key : label; }

// Splits on ASCII white space and the ideographic space.
std::vector<std::string> splitTerms(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = text[i];
        bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        // E3 80 80 is U+3000 in UTF-8. All three bytes must match, because other characters also
        // begin with E3; the two extra bytes are then skipped and the loop steps over the first.
        if (c == 0xE3 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            static_cast<unsigned char>(text[i + 2]) == 0x80) {
            space = true;
            i += 2;
        }
        if (space) {
            if (!current.empty()) out.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before the next term
            // is collected.
            current.clear();
        } else {
            current += static_cast<char>(c);
        }
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

// Splits a code list on white space, ASCII and full-width commas and semicolons; drops repeats.
std::vector<std::string> splitCodes(const std::string& text) {
    // Separators become spaces first, so that splitTerms does the actual cutting: "A1,B2；A1" turns
    // into "A1 B2 A1" and gives A1, B2. The first appearance decides the order.
    std::string normalised;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = text[i];
        if (c == ',' || c == ';') {
            // EF BC 8C and EF BC 9B are the full-width comma and semicolon; other characters
            // starting with EF BC are kept whole.
            normalised += ' ';
        } else if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBC &&
                   (static_cast<unsigned char>(text[i + 2]) == 0x8C || static_cast<unsigned char>(text[i + 2]) == 0x9B)) {
            normalised += ' ';  // ， ；
            i += 2;
        } else {
            normalised += static_cast<char>(c);
        }
    }
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (auto& code : splitTerms(normalised))
        if (seen.insert(code).second) out.push_back(code);
    return out;
}

// The id is placed between double quotes inside a SQLite JSON path, so quotes and backslashes must
// not get through. Callers check it before building any SQL from it.
bool validAttributeId(const std::string& id) {
    if (id.empty() || id.size() > 100) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_'))
            return false;
    return true;
}

// A JSON object column read as JSON on either database; SQLite's JSON functions read the text column directly.
std::string jsonColumn(Dialect d, const std::string& column) {
    return d == Dialect::Postgres ? "CAST(" + column + " AS JSONB)" : column;
}

// The attribute's value as text: SQLite binds a path, PostgreSQL a key.
void attributeText(Sql& s, Dialect d, const std::string& column, const std::string& id) {
    if (d == Dialect::Sqlite) s.text("CAST(json_extract(" + column + ", ").bind("$.\"" + id + "\"").text(") AS TEXT)");
    else s.text("(" + jsonColumn(d, column) + " ->> ").bind(id).text(")");
}

// Reads whichever bounds are given, refuses a minimum above the maximum, and hands each bound to
// add, minimum first. Equal bounds are allowed, and a blank bound leaves that side open. The error
// for crossed bounds names minKey. In the type of add, Read appears only inside decltype, so it is
// deduced from read alone and a plain lambda converts to the std::function.
template <class Read>
void range(const input::Object& q, const std::string& minKey, const std::string& maxKey, const std::string& label,
           Read read, const std::function<void(Sql&, bool isMin, const decltype(read(q[minKey]))& value)>& add,
           Sql& where) {
    std::optional<decltype(read(q[minKey]))> min, max;
    if (valueOf(q, minKey)) min = read(q[minKey]);
    if (valueOf(q, maxKey)) max = read(q[maxKey]);
    if (min && max && *min > *max) throw ApiError(codes::invalid, label + "的最小值不能大于最大值", minKey);
    if (min) add(where, true, *min);
    if (max) add(where, false, *max);
}

}  // namespace

Filter equals(std::string key, std::string column, std::string label) {
    return {{key}, [=](const input::Object& q, Dialect, Sql& where, Request&) {
                if (auto v = valueOf(q, key)) {
                    if (tools::utf8Length(*v) > 200) q[key].fail(labelOr(label, key) + "过长");
                    where.text(" AND " + column + " = ").bind(*v);
                }
            }};
}

Filter equalsInteger(std::string key, std::string column, std::string label) {
    return {{key}, [=](const input::Object& q, Dialect, Sql& where, Request&) {
                // valueOf only decides whether the filter applies, so a blank value means no
                // condition; the number itself is parsed by integer(), which reports a bad one
                // under this key.
                if (valueOf(q, key)) where.text(" AND " + column + " = ").bind(q[key].integer({.label = labelOr(label, key)}));
            }};
}

// Accepts either a repeated "key[]" or one text with separators, so "a,b" and key[]=a with key[]=b
// both give IN (a, b). Repeats are dropped only in the text form.
Filter oneOf(std::string key, std::string column, std::string label) {
    return {{key}, [=](const input::Object& q, Dialect, Sql& where, Request&) {
                std::vector<std::string> values;
                auto v = q[key];
                // Must come before valueOf, which would fail on an array.
                if (v.given() && v.json().is_array()) {
                    values = v.list({.label = labelOr(label, key), .max = kMaxCodes},
                                    [](input::Value item) { return item.text({.maxChars = 200}); });
                } else if (auto text = valueOf(q, key)) {
                    values = splitCodes(*text);
                    if (values.size() > kMaxCodes) v.fail(labelOr(label, key) + "最多 500 项");
                }
                // A text of separators only, such as ",", leaves no values; the condition is then
                // left out, as an empty IN list is not valid in PostgreSQL.
                if (!values.empty()) where.text(" AND " + column + " IN ").bindList(values);
            }};
}

namespace {
// min <= column <= max over whole numbers read by `read` (integers, or amounts as cents).
Filter wholeRange(std::string minKey, std::string maxKey, std::string column, std::string label, bool amounts) {
    return {{minKey, maxKey}, [=](const input::Object& q, Dialect, Sql& where, Request&) {
                auto name = labelOr(label, minKey);
                // Both readers return a 64-bit integer, so one range serves both. For amounts the
                // column has to hold cents: "12.50" is compared as 1250.
                auto read = [&](input::Value v) { return amounts ? v.amount({.label = name}) : v.integer({.label = name}); };
                auto add = [&](Sql& w, bool isMin, const std::int64_t& x) {
                    w.text(" AND " + column + (isMin ? " >= " : " <= ")).bind(x);
                };
                range(q, minKey, maxKey, name, read, add, where);
            }};
}
}  // namespace

Filter integerRange(std::string minKey, std::string maxKey, std::string column, std::string label) {
    return wholeRange(std::move(minKey), std::move(maxKey), std::move(column), std::move(label), false);
}

Filter amountRange(std::string minKey, std::string maxKey, std::string column, std::string label) {
    return wholeRange(std::move(minKey), std::move(maxKey), std::move(column), std::move(label), true);
}

// Both days are inclusive. From 2024-03-01 to 2024-03-02 gives column >= the start of March 1 and
// column < the start of March 2 plus one day, so the column must hold millisecond times. range()
// compares the days as texts, which works because YYYY-MM-DD sorts in calendar order.
Filter dateRange(std::string fromKey, std::string toKey, std::string column, std::string label) {
    return {{fromKey, toKey}, [=](const input::Object& q, Dialect, Sql& where, Request&) {
                auto name = labelOr(label, fromKey);
                range(
                    q, fromKey, toKey, name, [&](input::Value v) { return v.date(name); },
                    [&](Sql& w, bool isFrom, const std::string& day) {
                        // parseDate is dereferenced without a test because date() has already
                        // refused anything but a real calendar day.
                        auto start = tools::businessDayStart(*tools::parseDate(day));
                        // The upper bound is exclusive, so times late on the last day still match
                        // whatever their milliseconds.
                        if (isFrom) w.text(" AND " + column + " >= ").bind(start);
                        else w.text(" AND " + column + " < ").bind(start + tools::kDayMillis);
                    },
                    where);
            }};
}

// Every term must be found, each in at least one of the columns: "red box" over name and note
// gives (name LIKE red OR note LIKE red) AND (name LIKE box OR note LIKE box), with the terms as
// contains patterns.
Filter text(std::string key, std::vector<std::string> columns, std::string label) {
    // Without columns each term would yield an empty "AND ()", so the mistake surfaces when the
    // filter is built, not on the first search.
    if (columns.empty()) throw std::logic_error("text filter " + key + " names no column");
    return {{key}, [=](const input::Object& q, Dialect d, Sql& where, Request&) {
                auto v = valueOf(q, key);
                if (!v) return;
                if (tools::utf8Length(*v) > kMaxTermChars) q[key].fail(labelOr(label, "搜索内容") + "最多 100 个字");
                auto terms = splitTerms(*v);
                // Terms after the tenth are dropped silently, which can only widen the result; a
                // text that is too long is refused instead.
                if (terms.size() > kMaxTerms) terms.resize(kMaxTerms);
                for (const auto& term : terms) {
                    // Term and column are both folded, so the match ignores case as far as the
                    // folding goes. The ESCAPE clause below names the backslash, which the pattern
                    // must therefore use for literal % and _.
                    auto pattern = storage::containsPattern(storage::foldCase(term));
                    where.text(" AND (");
                    for (std::size_t i = 0; i < columns.size(); ++i) {
                        where.text(i ? " OR " : "").text(storage::foldedColumn(d, columns[i])).text(" LIKE ");
                        where.bind(pattern).text(" ESCAPE '\\'");
                    }
                    where.text(")");
                }
            }};
}

// Meant for pasted codes: unlike oneOf, it refuses a repeated "key[]" through valueOf. The limit
// counts distinct codes, so 600 entries with 200 repeats pass as 400.
Filter codes(std::string key, std::string column, std::string label) {
    return {{key}, [=](const input::Object& q, Dialect, Sql& where, Request&) {
                auto v = valueOf(q, key);
                if (!v) return;
                auto list = splitCodes(*v);
                if (list.size() > kMaxCodes) q[key].fail(labelOr(label, key) + "最多 500 个");
                if (!list.empty()) where.text(" AND " + column + " IN ").bindList(list);
            }};
}

// Each side is a ready SQL condition, and an empty one means that answer adds no restriction. The
// parentheses keep an OR inside the condition from escaping the surrounding ANDs.
Filter flag(std::string key, std::string whenTrue, std::string whenFalse, std::string label) {
    return {{key}, [=](const input::Object& q, Dialect, Sql& where, Request&) {
                if (!valueOf(q, key)) return;
                bool on = q[key].boolean(labelOr(label, key));
                const auto& condition = on ? whenTrue : whenFalse;
                if (!condition.empty()) where.text(" AND (" + condition + ")");
            }};
}

// The column holds a JSON array, and a row matches when one element equals the value: ["a","b"]
// matches b but not B.
Filter member(std::string key, std::string column, std::string label) {
    return {{key}, [=](const input::Object& q, Dialect d, Sql& where, Request&) {
                auto v = valueOf(q, key);
                if (!v) return;
                // SQLite unpacks the array into rows, while PostgreSQL tests containment. The CAST
                // there gives the parameter a type, since jsonb_build_array takes arguments of any
                // type and PostgreSQL could not infer one.
                if (d == Dialect::Sqlite)
                    where.text(" AND EXISTS (SELECT 1 FROM json_each(" + column + ") WHERE json_each.value = ").bind(*v).text(")");
                else
                    where.text(" AND " + jsonColumn(d, column) + " @> jsonb_build_array(CAST(").bind(*v).text(" AS TEXT))");
            }};
}

// Handles a family of keys: whatever follows the prefix is the attribute id, and match says how
// that attribute is compared. With the prefix "attr_", the key attr_color filters on the id color.
// Several such keys are combined with AND.
Filter attributes(std::string prefix, std::string column,
                  std::function<std::optional<AttributeMatch>(const std::string& id)> match) {
    return {{prefix}, [=](const input::Object& q, Dialect d, Sql& where, Request&) {
                for (const auto& key : q.keys()) {
                    // A key equal to the prefix alone carries no id and is passed over.
                    if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) continue;
                    auto id = key.substr(prefix.size());
                    if (!validAttributeId(id)) q[key].fail("属性筛选的属性编号无效");
                    auto v = valueOf(q, key);
                    if (!v) continue;
                    auto how = match(id);
                    // An id for which match returns nothing is ignored, not refused.
                    if (!how) continue;
                    if (tools::utf8Length(*v) > kMaxTermChars) q[key].fail("属性筛选值过长");
                    // Used by the SQLite branches only; PostgreSQL gets the bare id as a key.
                    auto path = "$.\"" + id + "\"";
                    switch (*how) {
                        case AttributeMatch::Equals:
                            where.text(" AND ");
                            attributeText(where, d, column, id);
                            where.text(" = ").bind(*v);
                            break;
                        case AttributeMatch::Boolean: {
                            // The same word serves both databases: SQLite's json_type returns the
                            // text 'true' or 'false' for a JSON boolean, and PostgreSQL casts it
                            // to a JSONB boolean. A stored text "true" therefore does not match.
                            auto on = q[key].boolean("属性筛选值") ? "true" : "false";
                            if (d == Dialect::Sqlite) where.text(" AND json_type(" + column + ", ").bind(path).text(") = ").bind(on);
                            else where.text(" AND (" + jsonColumn(d, column) + " -> ").bind(id).text(") = CAST(").bind(on).text(" AS JSONB)");
                            break;
                        }
                        // The attribute itself is an array here. The path makes json_each walk
                        // only that array, and a row without the attribute yields nothing to
                        // match.
                        case AttributeMatch::Contains:
                            if (d == Dialect::Sqlite)
                                where.text(" AND EXISTS (SELECT 1 FROM json_each(" + column + ", ").bind(path)
                                    .text(") WHERE json_each.value = ").bind(*v).text(")");
                            else
                                where.text(" AND (" + jsonColumn(d, column) + " -> ").bind(id)
                                    .text(") @> jsonb_build_array(CAST(").bind(*v).text(" AS TEXT))");
                            break;
                        case AttributeMatch::Text:
                            where.text(" AND ");
                            if (d == Dialect::Sqlite) {
                                where.text("lower(json_extract(" + column + ", ").bind(path).text("))");
                            } else {
                                // Built as a separate statement so that its text and its bound id
                                // can be nested inside translate(). That call lowers ASCII letters
                                // only, like SQLite's built-in lower(), where PostgreSQL's own
                                // lower() would depend on the locale.
                                Sql value;
                                attributeText(value, d, column, id);
                                where.text("translate(").append(value).text(", 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz')");
                            }
                            where.text(" LIKE ").bind(storage::containsPattern(storage::foldCase(*v))).text(" ESCAPE '\\'");
                            break;
                    }
                }
            }};
}

// Numeric bounds on attributes, one prefix for the minimum and one for the maximum. The bounds are
// gathered by id first, because the two halves of one range arrive as separate keys in no fixed
// order and must meet before they can be compared.
Filter attributeRanges(std::string minPrefix, std::string maxPrefix, std::string column) {
    return {{minPrefix, maxPrefix}, [=](const input::Object& q, Dialect d, Sql& where, Request&) {
                std::map<std::string, std::pair<std::optional<std::string>, std::optional<std::string>>> bounds;
                for (const auto& key : q.keys()) {
                    for (bool isMin : {true, false}) {
                        const auto& prefix = isMin ? minPrefix : maxPrefix;
                        if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) continue;
                        auto id = key.substr(prefix.size());
                        if (!validAttributeId(id)) q[key].fail("属性筛选的属性编号无效");
                        if (!valueOf(q, key)) continue;
                        // Kept as text so the database receives the digits as written; the
                        // conversion to double below serves only the check for crossed bounds.
                        auto number = q[key].decimal({.label = "属性筛选值", .maxFractionDigits = 6});
                        (isMin ? bounds[id].first : bounds[id].second) = number;
                    }
                }
                for (const auto& [id, b] : bounds) {
                    if (b.first && b.second && std::stod(*b.first) > std::stod(*b.second))
                        throw ApiError(codes::invalid, "属性筛选的最小值不能大于最大值", minPrefix + id);
                    for (bool isMin : {true, false}) {
                        const auto& bound = isMin ? b.first : b.second;
                        if (!bound) continue;
                        const char* op = isMin ? " >= " : " <= ";
                        // The type test matters because SQLite sorts non-numeric text above every
                        // number, so a stored "abc" would otherwise pass any minimum.
                        if (d == Dialect::Sqlite) {
                            auto path = "$.\"" + id + "\"";
                            where.text(" AND json_type(" + column + ", ").bind(path).text(") IN ('integer', 'real') AND json_extract(" + column + ", ")
                                .bind(path).text(")").text(op).text("CAST(").bind(*bound).text(" AS REAL)");
                        } else {
                            // CASE makes the cast run only for JSON numbers; PostgreSQL does not
                            // promise to evaluate AND from left to right, so a plain type test
                            // could not prevent a cast error. For other types the CASE gives NULL
                            // and the row drops out.
                            auto json = jsonColumn(d, column);
                            where.text(" AND (CASE WHEN jsonb_typeof(" + json + " -> ").bind(id).text(") = 'number' THEN CAST(" + json + " ->> ")
                                .bind(id).text(" AS NUMERIC) END)").text(op).text("CAST(").bind(*bound).text(" AS NUMERIC)");
                        }
                    }
                }
            }};
}

// For conditions that the other factories cannot express. The callback does its own checking of
// values and must append text that starts with " AND ".
Filter custom(std::vector<std::string> keys,
              std::function<void(const input::Object& query, Dialect, Sql& where)> apply) {
    return {std::move(keys), [apply = std::move(apply)](const input::Object& q, Dialect d, Sql& where, Request&) { apply(q, d, where); }};
}

// Defaults are set first and replaced only by values that are given and valid. Filters run last,
// so the request they receive already has its paging, sorting and includeDeleted settled.
Request read(const input::Object& q, const Declaration& d, Dialect dialect) {
    Request r;
    r.pageSize = d.defaultPageSize;
    if (valueOf(q, "page")) r.page = q["page"].integer({.label = "页码", .min = 1, .max = kMaxPage});
    if (valueOf(q, "pageSize")) {
        r.pageSize = q["pageSize"].integer({.label = "每页条数", .min = 1});
        if (r.pageSize > d.maxPageSize)
            throw ApiError(codes::invalid, "每页最多 " + std::to_string(d.maxPageSize) + " 条", "pageSize");
    }
    r.sortBy = d.defaultSort;
    r.order = d.defaultOrder;
    if (auto sortBy = valueOf(q, "sortBy")) {
        bool known = false;
        // The client's text only selects a declared key and never reaches the SQL; pageStatement
        // later looks up the expression behind it.
        for (const auto& s : d.sorts) known = known || s.key == *sortBy;
        if (!known) throw ApiError(codes::invalid, "不支持按该列排序", "sortBy");
        r.sortBy = *sortBy;
    }
    if (auto order = valueOf(q, "sortOrder")) {
        if (*order == "asc" || *order == "ascend" || *order == "ascending") r.order = Order::Asc;
        else if (*order == "desc" || *order == "descend" || *order == "descending") r.order = Order::Desc;
        else throw ApiError(codes::invalid, "排序方向只能是 asc 或 desc", "sortOrder");
    }
    // When the list does not offer deleted rows, the parameter is ignored and not even checked.
    if (d.offersDeleted && valueOf(q, "includeDeleted")) r.includeDeleted = q["includeDeleted"].boolean("是否包含已删除");
    for (const auto& f : d.filters) f.apply(q, dialect, r.where, r);
    return r;
}

namespace {

// Shared by the count, page and free-form statements, so all of them see the same rows.
Sql whereClause(const Declaration& d, const Request& r, const std::vector<std::string>& scope) {
    // A list without scope columns has to say platformWide explicitly, so forgetting the scope
    // stops the query instead of returning every owner's rows. The second check guards the pairing
    // below, where scope[i] belongs to the column d.scope[i].
    if (d.scope.empty() && !d.platformWide) throw std::logic_error("list from " + d.from + " declares no scope");
    if (scope.size() != d.scope.size()) throw std::logic_error("list from " + d.from + " got the wrong scope values");
    Sql w(" WHERE 1 = 1");
    for (std::size_t i = 0; i < scope.size(); ++i) w.text(" AND " + d.scope[i] + " = ").bind(scope[i]);
    if (!d.softDelete.empty() && !r.includeDeleted) w.text(" AND " + d.softDelete + " IS NULL");
    // Parenthesised so that an OR in the declaration's condition cannot loosen the scope in front
    // of it.
    if (!d.where.empty()) w.text(" AND (" + d.where + ")");
    w.append(r.where);
    return w;
}

}  // namespace

Sql countStatement(const Declaration& d, const Request& r, const std::vector<std::string>& scope) {
    Sql q("SELECT COUNT(*) AS total FROM " + d.from);
    q.append(whereClause(d, r, scope));
    return q;
}

// Applies the list's conditions to a different select list, such as sums, without paging or
// ordering. select and tail are pasted in as SQL, so tail can carry a GROUP BY.
Sql selectStatement(const Declaration& d, const Request& r, const std::vector<std::string>& scope,
                    std::string_view select, std::string_view tail) {
    Sql q("SELECT ");
    q.text(select).text(" FROM " + d.from);
    q.append(whereClause(d, r, scope));
    if (!tail.empty()) q.text(" ").text(tail);
    return q;
}

Sql pageStatement(const Declaration& d, const Request& r, const std::vector<std::string>& scope) {
    Sql q("SELECT " + d.columns + " FROM " + d.from);
    q.append(whereClause(d, r, scope));
    // Stays null when the default sort matches no declared key; the rows are then ordered by the
    // tie-breaker alone.
    const SortKey* sort = nullptr;
    for (const auto& s : d.sorts)
        if (s.key == r.sortBy) sort = &s;
    const char* direction = r.order == Order::Asc ? " ASC" : " DESC";
    q.text(" ORDER BY ");
    // NULLS LAST is written out because the defaults differ: ascending, SQLite puts nulls first
    // and PostgreSQL last.
    if (sort) q.text(sort->expression + direction + (sort->nullable ? " NULLS LAST" : "") + ", ");
    // Rows with equal sort values have no fixed order between two queries, so without a
    // tie-breaker a row could show up on two pages or on none. It should be unique per row.
    if (d.tieBreaker.empty()) throw std::logic_error("list from " + d.from + " declares no tie-breaker");
    q.text(d.tieBreaker + direction);
    // Pages count from 1: page 3 at 20 rows skips 40.
    q.text(" LIMIT ").bind(r.pageSize).text(" OFFSET ").bind((r.page - 1) * r.pageSize);
    return q;
}

// total is set even when no row is delivered, so a caller can still show the count for a page past
// the end.
void runRows(soci::session& sql, const Declaration& d, const Request& r, const std::vector<std::string>& scope,
             const std::function<void(const storage::Row&)>& each, std::int64_t& total) {
    total = storage::scalar(sql, countStatement(d, r, scope));
    // With 45 rows at 20 per page, page 3 starts at 40 and runs, while page 4 would start at 60
    // and is skipped without a second query.
    if (total == 0 || (r.page - 1) * r.pageSize >= total) return;
    storage::each(sql, pageStatement(d, r, scope), each);
}

}  // namespace wb::list
