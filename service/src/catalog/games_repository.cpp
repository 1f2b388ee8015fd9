/*
 * Loads and saves games together with their account types, which live in a table of their own.
 * Reading takes the games that are not deleted and then attaches the types, found by game id.
 * Writing is split the same way: insertGame and saveGame write only the game's own columns, and
 * replaceAccountTypes writes the types, so a change to both needs both calls. Field settings and
 * platform flags are kept as JSON text, and parts that cannot be read are dropped on loading
 * instead of failing.
 */
#include "catalog/games_repository.h"

#include <nlohmann/json.hpp>

#include "core/change.h"
#include "storage/sql.h"

namespace wb::catalog {

namespace {

// Shared by both game queries; a column that gameFrom reads must be listed here.
const char* kColumns =
    "id, name, code, enabled, vendor, icon_image_id, cover_image_id, field_settings, version, created_at, updated_at";

// Malformed text becomes an empty object, but valid JSON of another kind, such as an array, is
// returned as it is, so callers still check is_object().
nlohmann::json parsed(const std::string& text) {
    auto j = nlohmann::json::parse(text, nullptr, false);
    return j.is_discarded() ? nlohmann::json::object() : j;
}

FieldSettings settingsFrom(const std::string& text) {
    FieldSettings out;
    auto j = parsed(text);
    if (!j.is_object()) return out;
    for (auto& [key, value] : j.items()) {
        FieldSetting s;
        if (value.is_object()) {
            // A value of the wrong type leaves the member unset, and the field's default then
            // applies.
            if (value.contains("required") && value["required"].is_boolean()) s.required = value["required"].get<bool>();
            if (value.contains("visible") && value["visible"].is_boolean()) s.visible = value["visible"].get<bool>();
        }
        out[key] = s;
    }
    return out;
}

std::string settingsText(const FieldSettings& settings) {
    auto j = nlohmann::json::object();
    for (const auto& [key, s] : settings) {
        auto entry = nlohmann::json::object();
        // Unset members are left out so that settingsFrom reads them back as unset and not as
        // false.
        if (s.required) entry["required"] = *s.required;
        if (s.visible) entry["visible"] = *s.visible;
        j[key] = entry;
    }
    return j.dump();
}

// accountTypes stays empty here; allGames and findGame fill it from the second query.
Game gameFrom(const storage::Row& r) {
    Game g;
    g.id = r.text("id");
    g.name = r.text("name");
    g.code = r.text("code");
    g.enabled = r.flag("enabled");
    g.vendor = r.text("vendor");
    g.iconImageId = r.text("icon_image_id");
    g.coverImageId = r.text("cover_image_id");
    g.fieldSettings = settingsFrom(r.text("field_settings"));
    g.version = r.integer("version");
    g.createdAt = r.integer("created_at");
    g.updatedAt = r.integer("updated_at");
    return g;
}

// Used for both inserting and updating, so the id is absent and insertGame adds it. A new column
// of the game belongs here, in kColumns and in gameFrom.
storage::Columns gameColumns(const Game& g) {
    return {{"name", g.name},
            {"code", g.code},
            {"enabled", static_cast<std::int64_t>(g.enabled)},
            {"vendor", g.vendor},
            {"icon_image_id", g.iconImageId},
            {"cover_image_id", g.coverImageId},
            {"field_settings", settingsText(g.fieldSettings)}};
}

// Account types of the games the condition selects, by game.
std::map<std::string, std::vector<AccountType>> typesWhere(soci::session& sql, const storage::Sql& where) {
    std::map<std::string, std::vector<AccountType>> out;
    storage::Sql q("SELECT game_id, code, name, enabled, sort_order, platforms FROM game_account_types WHERE ");
    // The condition follows WHERE directly, so it must be complete in itself. Sorting by
    // sort_order gives each game's list its order, with the code settling ties.
    q.append(where).text(" ORDER BY game_id, sort_order, code");
    storage::each(sql, q, [&](const storage::Row& r) {
        AccountType t;
        t.code = r.text("code");
        t.name = r.text("name");
        t.enabled = r.flag("enabled");
        t.sortOrder = r.integer("sort_order");
        auto flags = parsed(r.text("platforms"));
        if (flags.is_object())
            for (auto& [platform, offered] : flags.items())
                if (offered.is_boolean()) t.platforms[platform] = offered.get<bool>();
        out[r.text("game_id")].push_back(std::move(t));
    });
    return out;
}

}  // namespace

std::vector<Game> allGames(soci::session& sql) {
    auto games = storage::all(sql,
                              storage::Sql("SELECT ").text(kColumns).text(
                                  " FROM games WHERE deleted_at IS NULL ORDER BY created_at, id"),
                              gameFrom);
    // One query fetches the types of all games, instead of one query per game. Its condition
    // repeats the deleted_at filter of the query above.
    auto types = typesWhere(sql, storage::Sql("game_id IN (SELECT id FROM games WHERE deleted_at IS NULL)"));
    // For a game without types, operator[] makes an empty list, so no lookup check is needed.
    for (auto& g : games) g.accountTypes = std::move(types[g.id]);
    return games;
}

std::optional<Game> findGame(soci::session& sql, const std::string& id) {
    auto game = storage::one(
        sql, storage::Sql("SELECT ").text(kColumns).text(" FROM games WHERE deleted_at IS NULL AND id = ").bind(id), gameFrom);
    if (game) game->accountTypes = std::move(typesWhere(sql, storage::Sql("game_id = ").bind(id))[id]);
    return game;
}

// Passing the game's own id as exceptId lets it keep its code on saving. Deleted games are not
// counted, so this check lets their codes be used again.
bool gameCodeTaken(soci::session& sql, const std::string& code, const std::string& exceptId) {
    return storage::exists(sql, storage::Sql("SELECT 1 FROM games WHERE deleted_at IS NULL AND code = ")
                                    .bind(code)
                                    .text(" AND id <> ")
                                    .bind(exceptId));
}

void insertGame(Change& c, const Game& g) {
    auto columns = gameColumns(g);
    columns.insert(columns.begin(), {"id", g.id});
    storage::insert(c.sql, "games", c.created(columns));
}

void saveGame(Change& c, const Game& g) { c.updateRecord("games", g.id, gameColumns(g), std::nullopt, "", std::nullopt); }

// The list given is the whole new state: types missing from it are removed, and an empty list
// leaves the game with none. Deleting comes first so that kept codes do not meet their old rows.
// Both steps belong in one transaction, since an insert failing halfway would otherwise leave only
// part of the list.
void replaceAccountTypes(soci::session& sql, const std::string& gameId, const std::vector<AccountType>& types) {
    storage::exec(sql, storage::Sql("DELETE FROM game_account_types WHERE game_id = ").bind(gameId));
    for (const auto& t : types) {
        auto flags = nlohmann::json::object();
        for (const auto& [platform, offered] : t.platforms) flags[platform] = offered;
        storage::insert(sql, "game_account_types",
                        {{"game_id", gameId},
                         {"code", t.code},
                         {"name", t.name},
                         {"enabled", static_cast<std::int64_t>(t.enabled)},
                         {"sort_order", t.sortOrder},
                         {"platforms", flags.dump()}});
    }
}

}  // namespace wb::catalog
