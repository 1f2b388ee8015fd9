#include "navigation/navigation_store.h"

#include <soci/soci.h>

#include "navigation/account_views.h"
#include "navigation/recent_paths.h"
#include "platform/settings_repository.h"
#include "storage/rows.h"
#include "tools/crypto.h"

namespace wb::navigation {

namespace {

constexpr const char* kLimitSetting = "recent_navigation_limit";

std::vector<std::string> parsePaths(const std::string& text) {
    std::vector<std::string> out;
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_array())
        for (auto& p : parsed)
            if (p.is_string()) out.push_back(p.get<std::string>());
    return out;
}

std::string storedPaths(soci::session& sql, const Owner& owner) {
    std::string paths;
    soci::indicator ind = soci::i_null;
    sql << "SELECT paths FROM recent_navigation WHERE login_id = :l AND tenant_id = :t", soci::use(owner.loginId),
        soci::use(owner.tenantId), soci::into(paths, ind);
    return sql.got_data() && ind == soci::i_ok ? paths : std::string("[]");
}

}  // namespace

int recentLimit(soci::session& sql) {
    auto stored = settings::get(sql, kLimitSetting);
    if (!stored || !stored->is_number_integer()) return kDefaultRecentLimit;
    auto v = stored->get<long long>();
    if (v < kMinRecentLimit || v > kMaxRecentLimit) return kDefaultRecentLimit;
    return static_cast<int>(v);
}

int saveRecentLimit(soci::session& sql, int limit) {
    settings::put(sql, kLimitSetting, limit);
    struct Cut {
        std::string loginId, tenantId, paths;
    };
    std::vector<Cut> cuts;
    soci::rowset<soci::row> rows = sql.prepare << "SELECT login_id, tenant_id, paths FROM recent_navigation";
    for (auto& r : rows) {
        auto paths = parsePaths(storage::textAt(r, 2));
        if (static_cast<int>(paths.size()) <= limit) continue;
        cuts.push_back({storage::textAt(r, 0), storage::textAt(r, 1), nlohmann::json(cut(paths, limit)).dump()});
    }
    long long now = tools::nowMillis();
    for (auto& c : cuts)
        sql << "UPDATE recent_navigation SET paths = :p, updated_at = :n WHERE login_id = :l AND tenant_id = :t",
            soci::use(c.paths), soci::use(now), soci::use(c.loginId), soci::use(c.tenantId);
    return static_cast<int>(cuts.size());
}

std::vector<std::string> recentPaths(soci::session& sql, const Owner& owner, int limit) {
    return cut(parsePaths(storedPaths(sql, owner)), limit);
}

std::vector<std::string> recordVisit(soci::session& sql, const Owner& owner, const std::string& path, int limit) {
    long long now = tools::nowMillis();
    // Make sure the row exists, then touch it: on PostgreSQL the update holds the row until commit, so two
    // visits at the same moment are applied one after the other instead of one overwriting the other.
    sql << "INSERT INTO recent_navigation (login_id, tenant_id, paths, updated_at) VALUES (:l, :t, '[]', :n) "
           "ON CONFLICT (login_id, tenant_id) DO NOTHING",
        soci::use(owner.loginId), soci::use(owner.tenantId), soci::use(now);
    sql << "UPDATE recent_navigation SET updated_at = :n WHERE login_id = :l AND tenant_id = :t", soci::use(now),
        soci::use(owner.loginId), soci::use(owner.tenantId);
    auto paths = visit(parsePaths(storedPaths(sql, owner)), path, limit);
    std::string text = nlohmann::json(paths).dump();
    sql << "UPDATE recent_navigation SET paths = :p WHERE login_id = :l AND tenant_id = :t", soci::use(text),
        soci::use(owner.loginId), soci::use(owner.tenantId);
    return paths;
}

nlohmann::json accountViews(soci::session& sql, const Owner& owner) {
    std::string views;
    soci::indicator ind = soci::i_null;
    sql << "SELECT views FROM account_views WHERE login_id = :l AND tenant_id = :t", soci::use(owner.loginId),
        soci::use(owner.tenantId), soci::into(views, ind);
    if (!sql.got_data() || ind != soci::i_ok) return nlohmann::json::array();
    auto parsed = nlohmann::json::parse(views, nullptr, false);
    return storedAccountViews(parsed.is_discarded() ? nlohmann::json::array() : parsed);
}

void saveAccountViews(soci::session& sql, const Owner& owner, const nlohmann::json& views) {
    std::string text = views.dump();
    long long now = tools::nowMillis();
    sql << "INSERT INTO account_views (login_id, tenant_id, views, updated_at) VALUES (:l, :t, :v, :n) "
           "ON CONFLICT (login_id, tenant_id) DO UPDATE SET views = excluded.views, updated_at = excluded.updated_at",
        soci::use(owner.loginId), soci::use(owner.tenantId), soci::use(text), soci::use(now);
}

}  // namespace wb::navigation
