/*
 * Turns the query of the inventory list into SQL conditions and sums up the accounts they select.
 * listContext reads the caller and the catalogue first; accountList then copies those results into
 * its filters, so its own lambdas run no lookup. The status filter writes no SQL: it leaves its
 * choice in the request's extra map, where chosenStatuses reads it and withStatuses turns it into
 * a condition. Figures by status come from figuresByStatus or storedFigures in the same shape, and
 * summarise reduces either to totals. Give figuresByStatus the request as it was before
 * withStatuses, or the statuses not chosen would count as zero.
 */
#include "inventory/account_list.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "catalog/attributes_repository.h"
#include "catalog/games_repository.h"
#include "catalog/servers_repository.h"
#include "core/context.h"
#include "inventory/accounts_repository.h"
#include "storage/storage.h"
#include "tools/amounts.h"
#include "tools/business_time.h"
#include "tools/encoding.h"

namespace wb::inventory {

using storage::Dialect;
using storage::Sql;

namespace {

// Serves both as the query key and as the slot in Request::extra: accountList writes the choice
// under it and chosenStatuses reads it back, so the two must agree.
constexpr const char* kStatusesKey = "statuses";

// The trimmed text of a query key; nothing when absent or empty.
std::optional<std::string> valueOf(const input::Object& q, const std::string& key, const std::string& label = {}) {
    auto v = q[key];
    if (!v.given()) return std::nullopt;
    // Empty text is allowed here so that the next check can treat it as an absent filter. The key
    // stands in when no label is passed.
    auto text = v.text({.label = label.empty() ? key : label, .maxChars = 200, .allowEmpty = true});
    if (text.empty()) return std::nullopt;
    return text;
}

// Label "L" with the values a and b gives "L只能是a、b"; the separator goes before each value but the
// first.
std::string oneOfLabel(const std::string& label, const std::vector<std::string>& allowed) {
    std::string out = label + "只能是";
    for (std::size_t i = 0; i < allowed.size(); ++i) out += (i ? "、" : "") + allowed[i];
    return out;
}

// column = value, the value one of `allowed`.
list::Filter choiceEquals(std::string key, std::string column, std::vector<std::string> allowed, std::string label) {
    // Captures by value because the filter runs after this function has returned. The column
    // becomes part of the SQL text and must come from code; the value from the query is bound.
    return list::custom({key}, [=](const input::Object& q, Dialect, Sql& where) {
        auto v = valueOf(q, key, label);
        if (!v) return;
        if (std::find(allowed.begin(), allowed.end(), *v) == allowed.end()) q[key].fail(oneOfLabel(label, allowed));
        where.text(" AND " + column + " = ").bind(*v);
    });
}

// A filter on records this subsystem does not hold yet (listings, sales, account issues): a value is read and
// checked like any other, and then nothing matches it.
list::Filter nothingYet(std::vector<std::string> keys, std::string label) {
    return list::custom(keys, [=](const input::Object& q, Dialect, Sql& where) {
        bool any = false;
        // valueOf stands left of the || so that every key is read and checked. The other way
        // round, the first key with a value would end the checking of the rest.
        for (const auto& key : keys) any = valueOf(q, key, label).has_value() || any;
        if (any) where.text(" AND 1 = 0");
    });
}

// A filter that only callers seeing costs may use.
list::Filter costOnly(list::Filter inner, bool seesCost, std::string message) {
    // The original apply is copied out before the lambda takes its place, so the call at the end
    // reaches the wrapped filter and not the wrapper itself.
    auto apply = inner.apply;
    inner.apply = [=](const input::Object& q, Dialect d, Sql& where, list::Request& r) {
        // Only a key that carries a value is refused. An empty cost field, as a form may send it,
        // passes, and the error names the key that was filled in.
        if (!seesCost)
            for (const auto& key : inner.keys)
                if (valueOf(q, key)) throw ApiError(codes::forbidden, message, key);
        apply(q, d, where, r);
    };
    return inner;
}

// The subquery refers to the alias a, so it works only in statements that select from
// "game_accounts a". Superseded and deleted screenshots do not count, nor do purposes outside
// userScreenshotPurposes().
std::string screenshotExists() {
    std::string purposes;
    for (const auto& p : userScreenshotPurposes()) purposes += (purposes.empty() ? "'" : ", '") + p + "'";
    return "EXISTS (SELECT 1 FROM game_account_screenshots s WHERE s.tenant_id = a.tenant_id AND s.account_id = a.id "
           "AND s.purpose IN (" + purposes + ") AND s.superseded_at IS NULL AND s.deleted_at IS NULL)";
}

// Makes a sort key from the position in `order`, so rows follow that order and not the alphabet.
// Column c with x and y gives "CASE c WHEN 'x' THEN 1 WHEN 'y' THEN 2 ELSE 3 END". With
// emptyIsNull there is no ELSE, and a value not listed becomes NULL.
std::string rankOf(const std::string& column, const std::vector<std::string>& order, bool emptyIsNull) {
    std::string out = "CASE " + column;
    for (std::size_t i = 0; i < order.size(); ++i) out += " WHEN '" + order[i] + "' THEN " + std::to_string(i + 1);
    out += emptyIsNull ? " END" : " ELSE " + std::to_string(order.size() + 1) + " END";
    return out;
}

// Types without a match get nothing, and listContext then leaves the attribute out of
// attributeKinds even if its definition is filterable.
std::optional<list::AttributeMatch> matchOf(const std::string& valueType) {
    if (valueType == "string") return list::AttributeMatch::Text;
    if (valueType == "number" || valueType == "option") return list::AttributeMatch::Equals;
    if (valueType == "boolean") return list::AttributeMatch::Boolean;
    if (valueType == "option_list") return list::AttributeMatch::Contains;
    return std::nullopt;  // date-times and images are not filtered on
}

}  // namespace

ListContext listContext(soci::session& sql, const input::Object& query, const Principal& who, std::int64_t now) {
    ListContext c;
    c.seesCost = who.holds("account.cost");
    c.seesLogin = who.holds("account.credentials");
    c.actorId = who.loginId;
    c.username = who.username;
    c.now = now;
    // Without a gameId, attributeKinds stays empty and the attribute filter finds no kind for any
    // id. Each of the three lookups runs only when the query names its key.
    if (auto gameId = valueOf(query, "gameId", "游戏")) {
        for (const auto& d : catalog::formOf(sql, *gameId).definitions)
            if (d.filterable)
                if (auto m = matchOf(d.valueType)) c.attributeKinds[d.id] = *m;
    }
    if (auto serverId = valueOf(query, "serverId", "区服")) {
        // The span starts with the id itself, so even an id the catalogue does not know gives a
        // list of one, never an empty one.
        std::vector<std::string> span = {*serverId};
        // An entry without a parent is a region and takes in its children. Region r with servers
        // s1 and s2 gives {r, s1, s2}, while s1 alone gives {s1}.
        if (auto entry = catalog::findServer(sql, *serverId); entry && entry->parentId.empty())
            for (const auto& e : catalog::serversOf(sql, entry->gameId))
                if (e.parentId == entry->id) span.push_back(e.id);
        c.serverSpans[*serverId] = span;
    }
    if (auto vendor = valueOf(query, "vendor", "所属厂商")) {
        // Indexing creates the entry even when no game matches. The vendor filter turns that empty
        // list into no rows.
        auto& games = c.vendorGames[*vendor];
        for (const auto& g : catalog::allGames(sql))
            if (tools::trim(g.vendor) == *vendor) games.push_back(g.id);
    }
    return c;
}

list::Declaration accountList(const ListContext& ctx) {
    // These columns are searched for every caller; the login column is added only for those who
    // may see it.
    std::vector<std::string> searched = {"a.number", "a.bound_phone", "a.seller_phone", "a.uid", "a.product_title",
                                         "a.source_number"};
    // A login the caller may not see is not searchable either, or searching would reveal it.
    if (ctx.seesLogin) searched.push_back("a.login_account");

    // Local copies for the lambdas to capture. The declaration may outlive ctx, so the filters
    // must not hold a reference to it.
    auto kinds = ctx.attributeKinds;
    auto spans = ctx.serverSpans;
    auto vendors = ctx.vendorGames;
    auto today = tools::daysFromCivil(tools::businessDateOf(ctx.now));
    // The last rebind date whose cooldown is over. With a cooldown of 10 days, on the 25th the
    // floor is the 15th: an account rebound on the 15th is free again, one rebound on the 16th is
    // still cooling down.
    auto cooldownFloor = tools::formatDate(tools::civilFromDays(today - kRebindCooldownDays));
    auto actorId = ctx.actorId, username = ctx.username;

    // The scope has one column, and figuresByStatus passes one value for it, the tenant id. A
    // column added here needs its value there, in the same order.
    list::Declaration d{
        .columns = accountColumns(),
        .from = "game_accounts a",
        .scope = {"a.tenant_id"},
        .softDelete = "a.deleted_at",
        .filters =
            {
                list::text("q", searched, "搜索内容"),
                list::equals("gameId", "a.game_id", "游戏"),
                list::equals("accountType", "a.account_type", "账号类型"),
                list::custom({"serverId"},
                             [spans](const input::Object& q, Dialect, Sql& where) {
                                 auto v = valueOf(q, "serverId", "区服");
                                 if (!v) return;
                                 // listContext stores a span under the same id when it reads the
                                 // same query. With a context built otherwise, only the id itself
                                 // is matched.
                                 auto it = spans.find(*v);
                                 where.text(" AND a.server_id IN ").bindList(it == spans.end() ? std::vector{*v} : it->second);
                             }),
                list::custom({"vendor"},
                             [vendors](const input::Object& q, Dialect, Sql& where) {
                                 auto v = valueOf(q, "vendor", "所属厂商");
                                 if (!v) return;
                                 auto it = vendors.find(*v);
                                 // SQL has no empty IN list, so a vendor without games becomes a
                                 // condition that is never true.
                                 if (it == vendors.end() || it->second.empty()) where.text(" AND 1 = 0");
                                 else where.text(" AND a.game_id IN ").bindList(it->second);
                             }),
                choiceEquals("accountStatus", "a.account_status", accountStatuses(), "账号状态"),
                choiceEquals("realNameStatus", "a.real_name_status", realNameStatuses(), "实名状态"),
                list::custom({"rebindCooldown"},
                             [cooldownFloor](const input::Object& q, Dialect, Sql& where) {
                                 auto v = valueOf(q, "rebindCooldown", "换绑CD");
                                 if (!v) return;
                                 // The two values split the accounts without overlap. A NULL
                                 // rebind_at satisfies neither comparison, so "none" has to name
                                 // it, and a date equal to the floor counts as over.
                                 if (*v == "active") where.text(" AND a.rebind_at > ").bind(cooldownFloor);
                                 else if (*v == "none") where.text(" AND (a.rebind_at IS NULL OR a.rebind_at <= ").bind(cooldownFloor).text(")");
                                 else q["rebindCooldown"].fail("换绑CD只能是 active 或 none");
                             }),
                list::amountRange("minPrice", "maxPrice", "a.price_cents", "报价"),
                costOnly(list::amountRange("minCost", "maxCost", "a.cost_cents", "回收价"), ctx.seesCost,
                         "没有查看回收价的权限，不能按回收价筛选"),
                list::custom({"minSalePrice", "maxSalePrice"},
                             [](const input::Object& q, Dialect, Sql& where) {
                                 std::optional<std::int64_t> min, max;
                                 // The bounds are parsed although no row can match, so a reversed
                                 // range such as 200 to 100 is an error and not just an empty
                                 // list. Equal bounds pass.
                                 if (valueOf(q, "minSalePrice")) min = q["minSalePrice"].amount({.label = "出售价"});
                                 if (valueOf(q, "maxSalePrice")) max = q["maxSalePrice"].amount({.label = "出售价"});
                                 if (min && max && *min > *max)
                                     throw ApiError(codes::invalid, "出售价的最小值不能大于最大值", "minSalePrice");
                                 // No account has a sale yet.
                                 if (min || max) where.text(" AND 1 = 0");
                             }),
                list::dateRange("createdFrom", "createdTo", "a.created_at", "创建时间"),
                list::custom({"createdBy"},
                             [actorId, username](const input::Object& q, Dialect, Sql& where) {
                                 // created_by is compared with login ids, so the caller's own
                                 // username is first translated to actorId. Any other value is
                                 // taken as an id already.
                                 auto v = valueOf(q, "createdBy", "创建人");
                                 if (!v) return;
                                 where.text(" AND a.created_by = ").bind(*v == username ? actorId : *v);
                             }),
                list::flag("hasScreenshot", screenshotExists(), "NOT " + screenshotExists(), "有无截图"),
                list::flag("hasPhone", "a.bound_phone <> ''", "a.bound_phone = ''", "有无绑定手机"),
                list::custom({"recoveryStatus"},
                             [](const input::Object& q, Dialect, Sql& where) {
                                 auto v = valueOf(q, "recoveryStatus", "回收单");
                                 if (!v) return;
                                 const auto& allowed = recoveryStatuses();
                                 if (std::find(allowed.begin(), allowed.end(), *v) == allowed.end())
                                     q["recoveryStatus"].fail(oneOfLabel("回收单状态", allowed));
                                 // An account without a recovery status counts as 已完成. The
                                 // parentheses keep the OR from breaking up the chain of AND
                                 // conditions around it.
                                 if (*v == "已完成") where.text(" AND (a.recovery_status IS NULL OR a.recovery_status = '已完成')");
                                 else where.text(" AND a.recovery_status = ").bind(*v);
                             }),
                list::equals("recoveryEmployeeId", "a.recovery_employee_id", "回收客服"),
                list::equals("recoveryChannelId", "a.recovery_channel_id", "收号渠道"),
                list::custom({"tagId"},
                             [](const input::Object& q, Dialect, Sql& where) {
                                 // An EXISTS and not a join: a join could repeat an account, and
                                 // the counts and sums over the same conditions would then be too
                                 // high.
                                 auto v = valueOf(q, "tagId", "账号标签");
                                 if (!v) return;
                                 where.text(" AND EXISTS (SELECT 1 FROM game_account_tags t WHERE t.tenant_id = a.tenant_id "
                                            "AND t.account_id = a.id AND t.tag_id = ")
                                     .bind(*v).text(")");
                             }),
                list::equals("distributionTagId", "a.distribution_tag_id", "分发标签"),
                nothingYet({"listingChannelId"}, "上架店铺"),
                nothingYet({"channelState"}, "店铺状态"),
                list::custom({"codes", "codeChannel"},
                             [](const input::Object& q, Dialect, Sql& where) {
                                 // Product codes belong to listings; the code list is still read and bounded.
                                 auto v = q["codes"];
                                 if (!v.given()) return;
                                 // Read directly because valueOf stops at 200 characters, too few
                                 // for a list of codes.
                                 auto text = v.text({.label = "平台商品编号", .maxChars = 20000, .allowEmpty = true});
                                 // Called only for its check, so the result is dropped.
                                 // codeChannel on its own adds no condition and is read only when
                                 // codes is given.
                                 valueOf(q, "codeChannel", "编号所属平台");
                                 if (!text.empty()) where.text(" AND 1 = 0");
                             }),
                list::custom({"reviewResult"},
                             [](const input::Object& q, Dialect, Sql& where) {
                                 auto v = valueOf(q, "reviewResult", "审核结果");
                                 if (!v) return;
                                 if (*v != "审核通过" && *v != "审核被拒") q["reviewResult"].fail("审核结果只能是审核通过或审核被拒");
                                 where.text(" AND 1 = 0");
                             }),
                list::custom({"dataIssue"},
                             [seesCost = ctx.seesCost](const input::Object& q, Dialect, Sql& where) {
                                 // Only cost-missing needs the cost permission, so it is tested
                                 // inside and costOnly is not used: that would refuse the other
                                 // two values as well.
                                 auto v = valueOf(q, "dataIssue", "数据完整性");
                                 if (!v) return;
                                 if (*v == "cost-missing") {
                                     if (!seesCost)
                                         throw ApiError(codes::forbidden, "没有查看回收价的权限，不能按回收价缺失筛选", "dataIssue");
                                     where.text(" AND a.cost_cents IS NULL");
                                 } else if (*v == "acquired-missing") {
                                     where.text(" AND a.acquired_at IS NULL");
                                 } else if (*v == "organize") {
                                     where.text(" AND 1 = 0");  // no account issues yet
                                 } else {
                                     q["dataIssue"].fail("数据完整性只能是 cost-missing、acquired-missing 或 organize");
                                 }
                             }),
                choiceEquals("dataSource", "a.data_source", dataSources(), "数据来源"),
                list::attributes("attribute.", "a.game_attributes",
                                 [kinds](const std::string& id) -> std::optional<list::AttributeMatch> {
                                     // Ids outside the chosen game's filterable attributes have no
                                     // entry, and the lookup answers with nothing.
                                     auto it = kinds.find(id);
                                     if (it == kinds.end()) return std::nullopt;
                                     return it->second;
                                 }),
                list::attributeRanges("attributeMin.", "attributeMax.", "a.game_attributes"),
                nothingYet({"recoverySettleStatus"}, "结算状态"),
                {{"status", kStatusesKey},
                 [](const input::Object& q, Dialect, Sql&, list::Request& r) {
                     // The SQL argument is left unnamed because this filter must not narrow the
                     // statement; the counts per status are taken before the choice applies.
                     const auto& vocabulary = statusVocabulary();
                     auto known = [&](const std::string& s) {
                         return std::find(vocabulary.begin(), vocabulary.end(), s) != vocabulary.end();
                     };
                     // "*" stands for every status and the empty string for none. A filled
                     // statuses list wins over the single status key.
                     std::string chosen = "*";
                     if (auto list = valueOf(q, kStatusesKey, "状态")) {
                         if (*list == "all") {
                             chosen = "*";
                         } else if (*list == "none") {
                             chosen = "";
                         } else {
                             // The set drops repeated names, and names outside the vocabulary are
                             // skipped without an error.
                             std::set<std::string> picked;
                             std::string part;
                             // Runs one step past the end so that the last name is closed without
                             // a trailing comma. The size test comes first and keeps the index
                             // within the string.
                             for (std::size_t i = 0; i <= list->size(); ++i) {
                                 if (i == list->size() || (*list)[i] == ',') {
                                     auto s = tools::trim(part);
                                     if (known(s)) picked.insert(s);
                                     part.clear();
                                 } else {
                                     part += (*list)[i];
                                 }
                             }
                             chosen.clear();
                             // Written out in vocabulary order, so the same choice always gives
                             // the same text. With the vocabulary a, b, c, the query "c,x,a,c"
                             // becomes "a,c".
                             for (const auto& s : vocabulary)
                                 if (picked.count(s)) chosen += (chosen.empty() ? "" : ",") + s;
                         }
                     } else if (auto one = valueOf(q, "status", "状态")) {
                         // Unlike in the list, an unknown name is an error here.
                         if (!known(*one)) q["status"].fail("未知的账号状态：" + *one);
                         chosen = *one;
                     }
                     r.extra[kStatusesKey] = chosen;
                 }},
            },
        .sorts =
            {
                {"number", "a.number_seq"},
                {"status", rankOf("a.status", flowStatuses(), false)},
                {"accountStatus", rankOf("a.account_status", accountStatuses(), false)},
                {"realNameStatus", rankOf("a.real_name_status", realNameStatuses(), true), true},
                {"updatedAt", "a.updated_at"},
                {"createdAt", "a.created_at"},
                {"acquiredAt", "a.acquired_at", true},
            },
        .defaultSort = "createdAt",
        .tieBreaker = "a.id",
        .defaultPageSize = 20,
        .maxPageSize = 200,
    };
    return d;
}

// Decodes what the status filter stored: "*" gives nothing, "" an empty vector, and "a,b" two
// entries.
std::optional<std::vector<std::string>> chosenStatuses(const list::Request& request) {
    auto it = request.extra.find(kStatusesKey);
    // A request without the entry is treated as selecting every status.
    if (it == request.extra.end() || it->second == "*") return std::nullopt;
    std::vector<std::string> out;
    std::string part;
    for (std::size_t i = 0; i <= it->second.size(); ++i) {
        if (i == it->second.size() || it->second[i] == ',') {
            // Skipping empty pieces is what makes "" an empty vector and not one holding an empty
            // name.
            if (!part.empty()) out.push_back(part);
            part.clear();
        } else {
            part += it->second[i];
        }
    }
    return out;
}

// Works on its own copy, so the caller's request stays without the status condition and can still
// feed figuresByStatus.
list::Request withStatuses(list::Request request) {
    auto chosen = chosenStatuses(request);
    if (!chosen) return request;
    // An empty choice is not the same as no choice: it must select nothing, and an IN list needs
    // at least one value.
    if (chosen->empty()) request.where.text(" AND 1 = 0");
    else request.where.text(" AND a.effective_status IN ").bindList(*chosen);
    return request;
}

std::map<std::string, StatusFigures> figuresByStatus(soci::session& sql, const list::Declaration& d,
                                                     const list::Request& request, const std::string& tenantId) {
    // Covered and profit take only rows with both prices: 500 over a cost of 300, beside a row
    // with a price alone, gives covered 1 and profit 200. The basis is the first date present of
    // acquired, stocked and created, cut from milliseconds to seconds before summing. COALESCE
    // turns a sum over nothing but NULLs into 0.
    static const std::string select =
        "a.effective_status AS status, COUNT(*) AS n, "
        "CAST(COALESCE(SUM(a.cost_cents), 0) AS BIGINT) AS cost, "
        "CAST(COALESCE(SUM(a.price_cents), 0) AS BIGINT) AS price, "
        "CAST(COALESCE(SUM(CASE WHEN a.cost_cents IS NOT NULL AND a.price_cents IS NOT NULL THEN 1 ELSE 0 END), 0) AS BIGINT) AS covered, "
        "CAST(COALESCE(SUM(CASE WHEN a.cost_cents IS NOT NULL AND a.price_cents IS NOT NULL THEN a.price_cents - a.cost_cents ELSE 0 END), 0) AS BIGINT) AS profit, "
        "CAST(COALESCE(SUM(COALESCE(a.acquired_at, a.stocked_at, a.created_at) / 1000), 0) AS BIGINT) AS basis";
    std::map<std::string, StatusFigures> out;
    // A status without accounts yields no group and is missing from the map; summarise reads that
    // as zero.
    storage::each(sql, list::selectStatement(d, request, {tenantId}, select, "GROUP BY a.effective_status"),
                  [&](const storage::Row& r) {
                      out[r.text("status")] = {r.integer("n"),       r.integer("cost"),   r.integer("price"),
                                               r.integer("covered"), r.integer("profit"), r.integer("basis")};
                  });
    return out;
}

std::map<std::string, StatusFigures> storedFigures(soci::session& sql, const std::string& tenantId) {
    std::map<std::string, StatusFigures> out;
    storage::each(sql,
                  Sql("SELECT effective_status, accounts, cost_cents, price_cents, covered, profit_cents, basis_seconds "
                      "FROM game_account_figures WHERE tenant_id = ")
                      .bind(tenantId),
                  [&](const storage::Row& r) {
                      // Rows that stand at zero are left out, so the map looks like that of
                      // figuresByStatus, which has no entry for an empty status.
                      if (r.integer("accounts") == 0) return;
                      out[r.text("effective_status")] = {r.integer("accounts"), r.integer("cost_cents"), r.integer("price_cents"),
                                                         r.integer("covered"), r.integer("profit_cents"), r.integer("basis_seconds")};
                  });
    return out;
}

// Keeps two sums: the total counts every chosen status, while money and age cover only those in
// stock. With 3 accounts in stock and 2 sold among the chosen, the total is 5 and the prices are
// those of 3.
ListFigures summarise(const std::map<std::string, StatusFigures>& byStatus,
                      const std::optional<std::vector<std::string>>& chosen, bool seesCost, std::int64_t now) {
    auto isChosen = [&](const std::string& s) {
        return !chosen || std::find(chosen->begin(), chosen->end(), s) != chosen->end();
    };
    StatusFigures sum, stock;
    for (const auto& [status, f] : byStatus) {
        if (!isChosen(status)) continue;
        sum.count += f.count;
        if (!inStock(status)) continue;
        stock.count += f.count;
        stock.costCents += f.costCents;
        stock.priceCents += f.priceCents;
        stock.covered += f.covered;
        stock.profitCents += f.profitCents;
        stock.basisSeconds += f.basisSeconds;
    }
    auto statuses = nlohmann::json::array();
    // Goes through the vocabulary and not the map, so statuses without accounts appear with 0 and
    // the order is fixed. The choice is not applied here.
    for (const auto& s : statusVocabulary()) {
        auto it = byStatus.find(s);
        statuses.push_back({{"status", s}, {"count", it == byStatus.end() ? 0 : it->second.count}});
    }
    nlohmann::json stats = {{"profitCovered", stock.covered}, {"statuses", statuses}, {"online", nlohmann::json::array()}};
    // Guards the division below; with nothing in stock the average is null, not 0.
    if (stock.count > 0) {
        double averageSeconds = static_cast<double>(stock.basisSeconds) / static_cast<double>(stock.count);
        // The average age is now minus the average basis: accounts dating from 10 and 20 days ago
        // give 15.
        double days = (static_cast<double>(now) / 1000.0 - averageSeconds) / 86400.0;
        // Rounds to one decimal, so 12.34 becomes 12.3. A basis later than now would give a
        // negative age, which is raised to 0.
        stats["avgStockDays"] = std::max(0.0, std::round(days * 10.0) / 10.0);
    } else {
        stats["avgStockDays"] = nullptr;
    }
    ListFigures out;
    out.total = sum.count;
    out.json = {{"totalSellingPrice", tools::formatCents(stock.priceCents)}};
    if (seesCost) {
        out.json["totalCost"] = tools::formatCents(stock.costCents);
        // Left out when no account has both prices, since a 0 would read as a real result.
        // profitCovered is sent to every caller, but the amount needs the cost permission.
        if (stock.covered > 0) stats["expectedProfit"] = tools::formatCents(stock.profitCents);
    }
    // Stored last because stats is moved from; expectedProfit has to be in it by then.
    out.json["stats"] = std::move(stats);
    return out;
}

}  // namespace wb::inventory
