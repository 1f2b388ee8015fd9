/*
 * Reads and writes the attribute groups, definitions and options of a game. Reads extend a shared
 * SELECT that already leaves out deleted rows and turn each row into its struct; writes go through
 * the caller's Change, with column lists shared between insert and save. Deleting works downwards,
 * from a group to its definitions to their options, and marks rows instead of removing them. The
 * rules for a row, code clashes and use by accounts are not enforced by the write functions, so
 * callers must check them first.
 */
#include "catalog/attributes_repository.h"

#include <nlohmann/json.hpp>

#include "catalog/codes.h"
#include "core/change.h"
#include "storage/sql.h"

namespace wb::catalog {

namespace {

// Each select text ends inside its WHERE clause, so callers add conditions with " AND ..." and put
// the ordering last. The row readers fetch columns by name, so a column they read must also be
// listed here.
const char* kGroupSelect = "SELECT id, game_id, name, sort_order, enabled FROM attribute_groups WHERE deleted_at IS NULL";
const char* kDefinitionSelect =
    "SELECT id, game_id, group_id, code, label, control_type, value_type, unit, help_text, rules, sort_order, enabled, "
    "required_on_intake, required_on_listing, is_public, filterable FROM attribute_definitions WHERE deleted_at IS NULL";
const char* kOptionSelect =
    "SELECT id, game_id, attribute_id, code, label, category, enabled, sort_order FROM attribute_options "
    "WHERE deleted_at IS NULL";
// The id settles ties, so rows with equal sort_order keep the same order from one read to the
// next.
const char* kOrder = " ORDER BY sort_order, id";

// Filled by position, so the values must follow the order of the struct's members.
AttributeGroup groupFrom(const storage::Row& r) {
    return {r.text("id"), r.text("game_id"), r.text("name"), r.integer("sort_order"), r.flag("enabled")};
}

AttributeRules rulesFrom(const std::string& text) {
    AttributeRules rules;
    // With exceptions off, malformed text parses to a discarded value, which is not an object, so
    // the definition loads with no rules instead of failing the whole read.
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) return rules;
    // A length or bound that is missing or of another JSON type is left unset. Bounds must be
    // strings here, matching what rulesText writes.
    if (j.contains("minLength") && j["minLength"].is_number_integer()) rules.minLength = j["minLength"].get<std::int64_t>();
    if (j.contains("maxLength") && j["maxLength"].is_number_integer()) rules.maxLength = j["maxLength"].get<std::int64_t>();
    if (j.contains("min") && j["min"].is_string()) rules.min = j["min"].get<std::string>();
    if (j.contains("max") && j["max"].is_string()) rules.max = j["max"].get<std::string>();
    rules.integer = j.value("integer", false) == true;
    return rules;
}

// Decimal bounds are kept as their exact text; the wire form turns them into numbers.
std::string rulesText(const AttributeRules& r) {
    // Starting from an object makes a definition without rules store {} and not null. Unset rules
    // are left out: a minLength of 2 with integer set gives {"integer":true,"minLength":2}.
    auto j = nlohmann::json::object();
    if (r.minLength) j["minLength"] = *r.minLength;
    if (r.maxLength) j["maxLength"] = *r.maxLength;
    if (r.min) j["min"] = *r.min;
    if (r.max) j["max"] = *r.max;
    if (r.integer) j["integer"] = true;
    return j.dump();
}

AttributeDefinition definitionFrom(const storage::Row& r) {
    AttributeDefinition d;
    d.id = r.text("id");
    d.gameId = r.text("game_id");
    d.groupId = r.text("group_id");
    d.code = r.text("code");
    d.label = r.text("label");
    d.controlType = r.text("control_type");
    d.valueType = r.text("value_type");
    d.unit = r.text("unit");
    d.helpText = r.text("help_text");
    d.rules = rulesFrom(r.text("rules"));
    d.sortOrder = r.integer("sort_order");
    d.enabled = r.flag("enabled");
    d.requiredOnIntake = r.flag("required_on_intake");
    d.requiredOnListing = r.flag("required_on_listing");
    d.isPublic = r.flag("is_public");
    d.filterable = r.flag("filterable");
    return d;
}

AttributeOption optionFrom(const storage::Row& r) {
    // Positional as well: enabled comes before sortOrder here, the reverse of a group.
    return {r.text("id"),    r.text("game_id"),  r.text("attribute_id"), r.text("code"),
            r.text("label"), r.text("category"), r.flag("enabled"),      r.integer("sort_order")};
}

// Flags are stored as the integers 1 and 0.
std::int64_t flag(bool b) { return b ? 1 : 0; }

// The columns a save may change. id, game_id, code and code_key are left out and added by
// insertDefinition alone, so saving cannot move a definition to another game or alter its code.
storage::Columns definitionColumns(const AttributeDefinition& d) {
    return {{"group_id", d.groupId},
            {"label", d.label},
            {"control_type", d.controlType},
            {"value_type", d.valueType},
            {"unit", d.unit},
            {"help_text", d.helpText},
            {"rules", rulesText(d.rules)},
            {"sort_order", d.sortOrder},
            {"enabled", flag(d.enabled)},
            {"required_on_intake", flag(d.requiredOnIntake)},
            {"required_on_listing", flag(d.requiredOnListing)},
            {"is_public", flag(d.isPublic)},
            {"filterable", flag(d.filterable)}};
}

// Leaves out the owner and the code, which are written once by insertOption.
storage::Columns optionColumns(const AttributeOption& o) {
    return {{"label", o.label}, {"category", o.category}, {"enabled", flag(o.enabled)}, {"sort_order", o.sortOrder}};
}

// Marks rows deleted in bulk, with the stamps of the change.
void markDeleted(Change& c, const char* table, const storage::Sql& where) {
    storage::Sql q("UPDATE ");
    // The condition is appended straight after AND, so one containing OR would need its own
    // parentheses. Rows deleted earlier are skipped and keep their first stamps, and matching no
    // row is fine, as for a definition without options.
    q.text(table).text(" SET deleted_at = ").bind(c.now).text(", updated_at = ").bind(c.now).text(", updated_by = ");
    q.bind(c.loginId()).text(", version = version + 1 WHERE deleted_at IS NULL AND ").append(where);
    storage::exec(c.sql, q);
}

}  // namespace

// Returns three flat lists, linked by groupId and attributeId, not a tree. Options are sorted by
// attribute first, so those of one definition stand together in their own order.
AttributeForm formOf(soci::session& sql, const std::string& gameId) {
    AttributeForm form;
    form.groups = storage::all(sql, storage::Sql(kGroupSelect).text(" AND game_id = ").bind(gameId).text(kOrder), groupFrom);
    form.definitions =
        storage::all(sql, storage::Sql(kDefinitionSelect).text(" AND game_id = ").bind(gameId).text(kOrder), definitionFrom);
    form.options = storage::all(
        sql, storage::Sql(kOptionSelect).text(" AND game_id = ").bind(gameId).text(" ORDER BY attribute_id, sort_order, id"),
        optionFrom);
    return form;
}

// Both the game and the id must match; a deleted group or one of another game gives nullopt.
std::optional<AttributeGroup> findGroup(soci::session& sql, const std::string& gameId, const std::string& id) {
    return storage::one(sql, storage::Sql(kGroupSelect).text(" AND game_id = ").bind(gameId).text(" AND id = ").bind(id),
                        groupFrom);
}

std::optional<AttributeDefinition> findDefinition(soci::session& sql, const std::string& gameId, const std::string& id) {
    return storage::one(
        sql, storage::Sql(kDefinitionSelect).text(" AND game_id = ").bind(gameId).text(" AND id = ").bind(id), definitionFrom);
}

std::optional<AttributeOption> findOption(soci::session& sql, const std::string& gameId, const std::string& id) {
    return storage::one(sql, storage::Sql(kOptionSelect).text(" AND game_id = ").bind(gameId).text(" AND id = ").bind(id),
                        optionFrom);
}

// Disabled definitions are included, so a group's deletion and the usage check before it cover
// them too.
std::vector<std::string> definitionsOfGroup(soci::session& sql, const std::string& gameId, const std::string& groupId) {
    return storage::all(sql,
                        storage::Sql("SELECT id FROM attribute_definitions WHERE deleted_at IS NULL AND game_id = ")
                            .bind(gameId)
                            .text(" AND group_id = ")
                            .bind(groupId),
                        [](const storage::Row& r) { return r.text("id"); });
}

// Disabled options count, deleted ones do not, so a definition whose options were all deleted can
// again take a kind without options.
bool definitionHasOptions(soci::session& sql, const std::string& definitionId) {
    return storage::exists(
        sql, storage::Sql("SELECT 1 FROM attribute_options WHERE deleted_at IS NULL AND attribute_id = ").bind(definitionId));
}

// Compares folded codes, so Rank and rank clash within a game. Leaving out exceptId lets a
// definition be saved again under its own code, and a deleted definition's code counts as free.
bool definitionCodeTaken(soci::session& sql, const std::string& gameId, const std::string& code, const std::string& exceptId) {
    return storage::exists(sql, storage::Sql("SELECT 1 FROM attribute_definitions WHERE deleted_at IS NULL AND game_id = ")
                                    .bind(gameId)
                                    .text(" AND code_key = ")
                                    .bind(foldedCode(code))
                                    .text(" AND id <> ")
                                    .bind(exceptId));
}

// Codes are unique per definition, not per game: two definitions may each have an option red.
bool optionCodeTaken(soci::session& sql, const std::string& attributeId, const std::string& code, const std::string& exceptId) {
    return storage::exists(sql, storage::Sql("SELECT 1 FROM attribute_options WHERE deleted_at IS NULL AND attribute_id = ")
                                    .bind(attributeId)
                                    .text(" AND code_key = ")
                                    .bind(foldedCode(code))
                                    .text(" AND id <> ")
                                    .bind(exceptId));
}

void insertGroup(Change& c, const AttributeGroup& g) {
    storage::insert(c.sql, "attribute_groups",
                    c.created({{"id", g.id},
                               {"game_id", g.gameId},
                               {"name", g.name},
                               {"sort_order", g.sortOrder},
                               {"enabled", flag(g.enabled)}}));
}

// The group's game is handed over apart from the changed columns, so it is not itself rewritten.
void saveGroup(Change& c, const AttributeGroup& g) {
    c.updateRecord("attribute_groups", g.id, {{"name", g.name}, {"sort_order", g.sortOrder}, {"enabled", flag(g.enabled)}},
                   std::nullopt, "game_id", g.gameId);
}

void deleteGroup(Change& c, const std::string& gameId, const std::string& id) {
    // The ids are collected before the first deletion, and each definition takes its options with
    // it. The group goes last. Use by accounts is not looked at here; removeGroup does that
    // beforehand.
    for (const auto& definition : definitionsOfGroup(c.sql, gameId, id)) deleteDefinition(c, gameId, definition);
    c.softDelete("attribute_groups", id, "game_id", gameId);
}

void insertDefinition(Change& c, const AttributeDefinition& d) {
    auto columns = definitionColumns(d);
    // code_key holds the folded code that definitionCodeTaken searches. It is written here and not
    // on save, which holds together because definitionProblem refuses a changed code.
    columns.insert(columns.begin(), {{"id", d.id}, {"game_id", d.gameId}, {"code", d.code}, {"code_key", foldedCode(d.code)}});
    storage::insert(c.sql, "attribute_definitions", c.created(columns));
}

void saveDefinition(Change& c, const AttributeDefinition& d) {
    c.updateRecord("attribute_definitions", d.id, definitionColumns(d), std::nullopt, "game_id", d.gameId);
}

void deleteDefinition(Change& c, const std::string& gameId, const std::string& id) {
    // Options are marked in one statement, as they have no rows of their own beneath them here;
    // the definition itself then goes through softDelete.
    markDeleted(c, "attribute_options", storage::Sql("game_id = ").bind(gameId).text(" AND attribute_id = ").bind(id));
    c.softDelete("attribute_definitions", id, "game_id", gameId);
}

void insertOption(Change& c, const AttributeOption& o) {
    auto columns = optionColumns(o);
    // The identity columns, including the folded key optionCodeTaken searches, are set at creation
    // and absent from saveOption.
    columns.insert(columns.begin(), {{"id", o.id},
                                     {"game_id", o.gameId},
                                     {"attribute_id", o.attributeId},
                                     {"code", o.code},
                                     {"code_key", foldedCode(o.code)}});
    storage::insert(c.sql, "attribute_options", c.created(columns));
}

// Moving an option or changing its code has no effect here, since neither column is passed;
// optionProblem turns such a request down first.
void saveOption(Change& c, const AttributeOption& o) {
    c.updateRecord("attribute_options", o.id, optionColumns(o), std::nullopt, "game_id", o.gameId);
}

}  // namespace wb::catalog
