/*
 * Maps game server entries between GameServer and the game_servers table. Reads share one select
 * that leaves out deleted rows and pass each row through serverFrom; writes go through
 * serverColumns and a Change, which the caller opens. The rules of the tree and of codes are not
 * enforced here, so callers check them before they write.
 */
#include "catalog/servers_repository.h"

#include <nlohmann/json.hpp>

#include "core/change.h"
#include "storage/sql.h"

namespace wb::catalog {

namespace {

// Ends inside the WHERE clause so that callers can append further AND conditions. The columns must
// cover what serverFrom reads.
const char* kSelect =
    "SELECT id, game_id, parent_id, name, code, enabled, selectable, sort_order, platforms, version FROM game_servers "
    "WHERE deleted_at IS NULL";
const char* kOrder = " ORDER BY game_id, sort_order, id";

GameServer serverFrom(const storage::Row& r) {
    GameServer s;
    s.id = r.text("id");
    s.gameId = r.text("game_id");
    s.parentId = r.text("parent_id");
    s.name = r.text("name");
    s.code = r.text("code");
    s.enabled = r.flag("enabled");
    s.selectable = r.flag("selectable");
    s.sortOrder = r.integer("sort_order");
    // Parsing without exceptions turns malformed text into a value that is not an object, so the
    // entry loads with no flags instead of failing the whole list. Values that are not booleans
    // are skipped: {"a":true,"b":"x"} gives only a.
    auto flags = nlohmann::json::parse(r.text("platforms"), nullptr, false);
    if (flags.is_object())
        for (auto& [platform, offered] : flags.items())
            if (offered.is_boolean()) s.platforms[platform] = offered.get<bool>();
    s.version = r.integer("version");
    return s;
}

// Leaves out the id, which insertServer adds and saveServer uses to find the row, and the version,
// so changing s.version has no effect on what is saved.
storage::Columns serverColumns(const GameServer& s) {
    auto flags = nlohmann::json::object();
    for (const auto& [platform, offered] : s.platforms) flags[platform] = offered;
    return {{"game_id", s.gameId},
            {"parent_id", s.parentId},
            {"name", s.name},
            {"code", s.code},
            {"enabled", static_cast<std::int64_t>(s.enabled)},
            {"selectable", static_cast<std::int64_t>(s.selectable)},
            {"sort_order", s.sortOrder},
            {"platforms", flags.dump()}};
}

}  // namespace

std::vector<GameServer> allServers(soci::session& sql) {
    return storage::all(sql, storage::Sql(kSelect).text(kOrder), serverFrom);
}

std::vector<GameServer> serversOf(soci::session& sql, const std::string& gameId) {
    return storage::all(sql, storage::Sql(kSelect).text(" AND game_id = ").bind(gameId).text(kOrder), serverFrom);
}

std::optional<GameServer> findServer(soci::session& sql, const std::string& id) {
    return storage::one(sql, storage::Sql(kSelect).text(" AND id = ").bind(id), serverFrom);
}

// A stored entry passes its own id as exceptId so that it does not clash with itself.
bool serverCodeTaken(soci::session& sql, const std::string& gameId, const std::string& code, const std::string& exceptId) {
    return storage::exists(sql, storage::Sql("SELECT 1 FROM game_servers WHERE deleted_at IS NULL AND game_id = ")
                                    .bind(gameId)
                                    .text(" AND code = ")
                                    .bind(code)
                                    .text(" AND id <> ")
                                    .bind(exceptId));
}

// Siblings at 0, 1 and 4 give 5. With no siblings MAX is NULL, and so is NULL + 1, so COALESCE
// gives 0.
std::int64_t nextServerSortOrder(soci::session& sql, const std::string& gameId, const std::string& parentId) {
    return storage::scalar(sql, storage::Sql("SELECT COALESCE(MAX(sort_order) + 1, 0) AS next FROM game_servers "
                                             "WHERE deleted_at IS NULL AND game_id = ")
                                    .bind(gameId)
                                    .text(" AND parent_id = ")
                                    .bind(parentId));
}

void insertServer(Change& c, const GameServer& s) {
    auto columns = serverColumns(s);
    columns.insert(columns.begin(), {"id", s.id});
    storage::insert(c.sql, "game_servers", c.created(columns));
}

void saveServer(Change& c, const GameServer& s) { c.updateRecord("game_servers", s.id, serverColumns(s), std::nullopt, "", std::nullopt); }

void deleteServer(Change& c, const std::string& id) { c.softDelete("game_servers", id, "", std::nullopt); }

}  // namespace wb::catalog
