/*
 * Keeps each owner's recent pages and saved views as JSON text in one row per login and tenant,
 * and the shared limit as a platform setting. Text read from the tables is treated as possibly
 * malformed: it is parsed without exceptions and then filtered by the rules in the recent-path and
 * account-view code, so a bad entry shortens a list instead of failing a page. Recent pages are
 * changed by reading, editing and writing back, which needs the row held meanwhile; saved views
 * are replaced whole.
 */
#include "navigation/navigation_store.h"

#include <soci/soci.h>

#include "navigation/account_views.h"
#include "navigation/recent_paths.h"
#include "platform/settings_repository.h"
#include "storage/sql.h"
#include "tools/crypto.h"

namespace wb::navigation {

using storage::Row;
using storage::Sql;

namespace {

constexpr const char* kLimitSetting = "recent_navigation_limit";

// With exceptions switched off, unreadable text gives a discarded value, which is not an array, so
// the result is an empty list. Entries that aren't strings are skipped.
std::vector<std::string> parsePaths(const std::string& text) {
    std::vector<std::string> out;
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_array())
        for (auto& p : parsed)
            if (p.is_string()) out.push_back(p.get<std::string>());
    return out;
}

// The condition for one owner's row, with both values bound as parameters. Leaving out the tenant
// would mix the lists a login has in different workspaces.
Sql ownedBy(const Owner& owner) {
    Sql w("login_id = ");
    w.bind(owner.loginId).text(" AND tenant_id = ").bind(owner.tenantId);
    return w;
}

std::string storedPaths(soci::session& sql, const Owner& owner) {
    auto paths = storage::one(sql, Sql("SELECT paths FROM recent_navigation WHERE ").append(ownedBy(owner)),
                              [](const Row& r) { return r.text("paths"); });
    return paths.value_or("[]");
}

}  // namespace

int recentLimit(soci::session& sql) {
    auto stored = settings::get(sql, kLimitSetting);
    if (!stored || !stored->is_number_integer()) return kDefaultRecentLimit;
    auto v = stored->get<long long>();
    // An out-of-range setting falls back to the default instead of the nearest bound: a stored 80
    // gives 8, not 50.
    if (v < kMinRecentLimit || v > kMaxRecentLimit) return kDefaultRecentLimit;
    return static_cast<int>(v);
}

int saveRecentLimit(soci::session& sql, int limit) {
    settings::put(sql, kLimitSetting, limit);
    struct Cut {
        Owner owner;
        std::string paths;
    };
    // The shortened lists are collected first and written after the query has been read to its
    // end, so the table isn't updated while its rows are still being fetched.
    std::vector<Cut> cuts;
    storage::each(sql, Sql("SELECT login_id, tenant_id, paths FROM recent_navigation"), [&](const Row& r) {
        auto paths = parsePaths(r.text("paths"));
        // Only lists that are too long are rewritten: with a limit of 5, a list of 8 is cut and
        // one of 5 keeps its text and its updated_at.
        if (static_cast<int>(paths.size()) > limit)
            cuts.push_back({{r.text("login_id"), r.text("tenant_id")}, nlohmann::json(cut(paths, limit)).dump()});
    });
    auto now = tools::nowMillis();
    for (auto& c : cuts) storage::update(sql, "recent_navigation", {{"paths", c.paths}, {"updated_at", now}}, ownedBy(c.owner));
    return static_cast<int>(cuts.size());
}

std::vector<std::string> recentPaths(soci::session& sql, const Owner& owner, int limit) {
    return cut(parsePaths(storedPaths(sql, owner)), limit);
}

std::vector<std::string> recordVisit(soci::session& sql, const Owner& owner, const std::string& path, int limit) {
    auto now = tools::nowMillis();
    // Make sure the row exists, then touch it: on PostgreSQL the update holds the row until commit, so two
    // visits at the same moment are applied one after the other instead of one overwriting the other.
    storage::exec(sql, Sql("INSERT INTO recent_navigation (login_id, tenant_id, paths, updated_at) VALUES (")
                           .bind(owner.loginId).text(", ").bind(owner.tenantId).text(", '[]', ").bind(now)
                           .text(") ON CONFLICT (login_id, tenant_id) DO NOTHING"));
    storage::update(sql, "recent_navigation", {{"updated_at", now}}, ownedBy(owner));
    // The list has to be read after the update above. Read earlier, it could lack a visit that
    // another transaction committed in the meantime, and writing it back would lose that visit.
    auto paths = visit(parsePaths(storedPaths(sql, owner)), path, limit);
    storage::update(sql, "recent_navigation", {{"paths", nlohmann::json(paths).dump()}}, ownedBy(owner));
    return paths;
}

nlohmann::json accountViews(soci::session& sql, const Owner& owner) {
    auto views = storage::one(sql, Sql("SELECT views FROM account_views WHERE ").append(ownedBy(owner)),
                              [](const Row& r) { return r.optionalText("views"); });
    // Two levels can be empty: the outer one when the owner has no row, the inner one when the
    // column is null.
    if (!views || !*views) return nlohmann::json::array();
    auto parsed = nlohmann::json::parse(**views, nullptr, false);
    return storedAccountViews(parsed.is_discarded() ? nlohmann::json::array() : parsed);
}

// Inserts or overwrites in a single statement, without looking at the old list, so the last save
// wins. The views are written as given; checking them is up to the caller.
void saveAccountViews(soci::session& sql, const Owner& owner, const nlohmann::json& views) {
    storage::exec(sql, Sql("INSERT INTO account_views (login_id, tenant_id, views, updated_at) VALUES (")
                           .bind(owner.loginId).text(", ").bind(owner.tenantId).text(", ").bind(views.dump())
                           .text(", ").bind(tools::nowMillis())
                           .text(") ON CONFLICT (login_id, tenant_id) DO UPDATE SET views = excluded.views, "
                                 "updated_at = excluded.updated_at"));
}

}  // namespace wb::navigation
