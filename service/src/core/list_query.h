// Declared list queries. A list states once where its rows come from, the scope they belong to, its filters,
// its sort keys and its page limits; one reader turns the query string into parameterised SQL for either
// database and answers {items, total}. No value from the request ever becomes statement text.
//
//   const list::Declaration& gameList() {
//       static const list::Declaration d{
//           .columns = "g.id, g.name, g.code, g.enabled, g.sort_order",
//           .from = "games g",
//           .scope = {"g.tenant_id"},
//           .softDelete = "g.deleted_at",
//           .filters = {list::text("q", {"g.name", "g.code"}), list::flag("enabled", "g.enabled = 1", "g.enabled = 0")},
//           .sorts = {{"name", "g.name"}, {"createdAt", "g.created_at"}},
//           .defaultSort = "createdAt",
//           .tieBreaker = "g.id",
//       };
//       return d;
//   }
//   auto params = list::read(input::query(ctx), gameList());
//   auto page = list::run(sql, gameList(), params, {tenantId}, gameFromRow);
//   return list::answer(page, toJson);
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/input.h"
#include "storage/sql.h"

namespace soci {
class session;
}

namespace wb::list {

enum class Order { Asc, Desc };

// How one value of an attribute map is compared (the list decides per attribute id, e.g. from the catalogue).
enum class AttributeMatch {
    Equals,    // the stored scalar (text, number or option id) equals the value
    Boolean,   // stored true/false; the value is "true" or "false"
    Contains,  // the stored list (of option ids) holds the value
    Text,      // the stored text contains the value (ASCII case folded)
};

struct Request;

// One declared filter: the query keys it reads and the condition it adds. Built by the functions below.
struct Filter {
    std::vector<std::string> keys;  // exact keys, or prefixes ending in "." for keyed families
    std::function<void(const input::Object& query, storage::Dialect, storage::Sql& where, Request& request)> apply;
};

// column = value.
Filter equals(std::string key, std::string column, std::string label = {});
// Integer column = value.
Filter equalsInteger(std::string key, std::string column, std::string label = {});
// column IN (values): "a,b,c" or repeated key[].
Filter oneOf(std::string key, std::string column, std::string label = {});
// Whole numbers: min <= column <= max.
Filter integerRange(std::string minKey, std::string maxKey, std::string column, std::string label = {});
// Money (two-decimal yuan text) against an integer-cents column.
Filter amountRange(std::string minKey, std::string maxKey, std::string column, std::string label = {});
// Business days (YYYY-MM-DD, Asia/Shanghai) against a UTC-milliseconds column; both ends included.
Filter dateRange(std::string fromKey, std::string toKey, std::string column, std::string label = {});
// Free text: every white-space separated term occurs in one of the columns (%, _ and \ match literally).
Filter text(std::string key, std::vector<std::string> columns, std::string label = {});
// Exact codes separated by spaces, commas or new lines (at most 500).
Filter codes(std::string key, std::string column, std::string label = {});
// "true"/"1" adds whenTrue, "false"/"0" adds whenFalse (SQL from the code).
Filter flag(std::string key, std::string whenTrue, std::string whenFalse, std::string label = {});
// A JSON list column (text array) holds the value.
Filter member(std::string key, std::string column, std::string label = {});
// Keys "{prefix}{id}" over a JSON object column keyed by attribute id; match decides how values compare
// (nothing: the attribute is not filterable, the key is ignored).
Filter attributes(std::string prefix, std::string column,
                  std::function<std::optional<AttributeMatch>(const std::string& id)> match);
// Keys "{minPrefix}{id}" / "{maxPrefix}{id}": numeric range over the attribute's value.
Filter attributeRanges(std::string minPrefix, std::string maxPrefix, std::string column);
// Anything else: the filter reads its keys and adds to `where` itself, binding every value.
Filter custom(std::vector<std::string> keys,
              std::function<void(const input::Object& query, storage::Dialect, storage::Sql& where)> apply);

struct SortKey {
    std::string key;         // value of sortBy
    std::string expression;  // SQL from the code
    bool nullable = false;   // nulls go last in either direction
};

struct Declaration {
    std::string columns;                  // select list
    std::string from;                     // FROM clause with joins
    std::vector<std::string> scope;       // columns matched against the scope values, in order; never empty...
    bool platformWide = false;            // ...unless the rows belong to nobody in particular (the catalogue)
    std::string softDelete;               // column set when a row is deleted; hidden unless includeDeleted
    bool offersDeleted = false;           // the list accepts includeDeleted=true
    std::string where;                    // a fixed condition from the code, if any
    std::vector<Filter> filters;
    std::vector<SortKey> sorts;
    std::string defaultSort;              // a key of sorts
    Order defaultOrder = Order::Desc;
    std::string tieBreaker;               // unique expression keeping the order stable, e.g. "g.id"
    int defaultPageSize = 20;
    int maxPageSize = 100;
};

// What the query string asked for, read and checked against the declaration.
struct Request {
    std::int64_t page = 1;
    std::int64_t pageSize = 20;
    std::string sortBy;
    Order order = Order::Desc;
    bool includeDeleted = false;
    storage::Sql where;  // the filters' conditions, each " AND (...)"
    std::map<std::string, std::string> extra;  // values filters leave for the caller (rare)
};

// Reads page, pageSize, sortBy, sortOrder, includeDeleted and every declared filter; keys nobody declared are
// ignored. Failures are 400 naming the key.
Request read(const input::Object& query, const Declaration& declaration, storage::Dialect dialect);

template <class T>
struct Page {
    std::vector<T> items;
    std::int64_t total = 0;
};

// The statements run() issues, for tests and benchmarks.
storage::Sql countStatement(const Declaration& d, const Request& r, const std::vector<std::string>& scope);
storage::Sql pageStatement(const Declaration& d, const Request& r, const std::vector<std::string>& scope);

// SELECT {select} FROM the list's rows under its scope and filters, then tail (GROUP BY …): figures over every
// row a request selects, not only its page.
storage::Sql selectStatement(const Declaration& d, const Request& r, const std::vector<std::string>& scope,
                             std::string_view select, std::string_view tail = {});

void runRows(soci::session& sql, const Declaration& d, const Request& r, const std::vector<std::string>& scope,
             const std::function<void(const storage::Row&)>& each, std::int64_t& total);

// The page of rows the request asked for and the number of all rows under its filters. scope holds one value
// per declared scope column.
template <class F>
auto run(soci::session& sql, const Declaration& d, const Request& r, const std::vector<std::string>& scope, F&& map) {
    Page<decltype(map(std::declval<const storage::Row&>()))> page;
    runRows(sql, d, r, scope, [&](const storage::Row& row) { page.items.push_back(map(row)); }, page.total);
    return page;
}

// {items: [...], total}.
template <class T, class F>
nlohmann::json answer(const Page<T>& page, F&& toJson) {
    auto items = nlohmann::json::array();
    for (const auto& item : page.items) items.push_back(toJson(item));
    return {{"items", std::move(items)}, {"total", page.total}};
}

}  // namespace wb::list
