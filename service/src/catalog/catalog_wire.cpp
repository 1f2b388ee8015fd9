/*
 * Builds the JSON objects the client receives from the catalogue's structs. Larger records are put
 * together from smaller ones: a game converts its account types, and an attribute form its groups,
 * definitions and options, through the same toJson overloads. Values change shape on the way, with
 * image ids becoming addresses, stored times ISO texts and decimal texts numbers. Settings and
 * rules that are unset get no key at all. The functions only read their argument and keep no
 * state.
 */
#include "catalog/catalog_wire.h"

#include "catalog/image_store.h"
#include "tools/crypto.h"

namespace wb::catalog {

namespace {

// Starting from object() makes an empty map come out as {} and not as null.
nlohmann::json flags(const PlatformFlags& platforms) {
    auto j = nlohmann::json::object();
    for (const auto& [platform, offered] : platforms) j[platform] = offered;
    return j;
}

// A decimal text as the JSON number it stands for.
nlohmann::json decimalNumber(const std::string& text) {
    // With exceptions off, text that is not JSON gives a discarded value, which is_number() turns
    // down. So "5" stays the integer 5, while ".5" is no JSON number and goes through stod to 0.5.
    // Text that stod cannot read either throws.
    auto j = nlohmann::json::parse(text, nullptr, false);
    return j.is_number() ? j : nlohmann::json(std::stod(text));
}

}  // namespace

nlohmann::json toJson(const AccountType& t) {
    return {{"code", t.code}, {"name", t.name}, {"enabled", t.enabled}, {"sortOrder", t.sortOrder},
            {"platforms", flags(t.platforms)}};
}

nlohmann::json toJson(const Game& g) {
    auto settings = nlohmann::json::object();
    for (const auto& [key, s] : g.fieldSettings) {
        auto entry = nlohmann::json::object();
        // A missing key means the field's default applies, which differs from an explicit false,
        // so unset members must not be written as false.
        if (s.required) entry["required"] = *s.required;
        if (s.visible) entry["visible"] = *s.visible;
        settings[key] = entry;
    }
    auto types = nlohmann::json::array();
    for (const auto& t : g.accountTypes) types.push_back(toJson(t));
    return {{"id", g.id},
            {"name", g.name},
            {"code", g.code},
            {"enabled", g.enabled},
            {"vendor", g.vendor},
            {"iconUrl", imageAddress(g.iconImageId)},
            {"coverUrl", imageAddress(g.coverImageId)},
            {"fieldSettings", settings},
            {"accountTypes", types},
            {"createdAt", tools::isoTime(g.createdAt)},
            {"updatedAt", tools::isoTime(g.updatedAt)}};
}

nlohmann::json toJson(const GameServer& s) {
    return {{"id", s.id},
            {"gameId", s.gameId},
            {"parentId", s.parentId},
            {"name", s.name},
            {"code", s.code},
            {"enabled", s.enabled},
            {"selectable", s.selectable},
            {"sortOrder", s.sortOrder},
            {"platforms", flags(s.platforms)}};
}

nlohmann::json toJson(const AttributeGroup& g) {
    return {{"id", g.id}, {"gameId", g.gameId}, {"name", g.name}, {"sortOrder", g.sortOrder}, {"enabled", g.enabled}};
}

nlohmann::json toJson(const AttributeDefinition& d) {
    auto rules = nlohmann::json::object();
    if (d.rules.minLength) rules["minLength"] = *d.rules.minLength;
    if (d.rules.maxLength) rules["maxLength"] = *d.rules.maxLength;
    if (d.rules.min) rules["min"] = decimalNumber(*d.rules.min);
    if (d.rules.max) rules["max"] = decimalNumber(*d.rules.max);
    // Unlike the limits above, this key appears only when the rule is on; its absence means
    // fractions are allowed.
    if (d.rules.integer) rules["integer"] = true;
    return {{"id", d.id},
            {"gameId", d.gameId},
            {"groupId", d.groupId},
            {"code", d.code},
            {"label", d.label},
            {"controlType", d.controlType},
            {"valueType", d.valueType},
            {"unit", d.unit},
            {"helpText", d.helpText},
            {"rules", rules},
            {"sortOrder", d.sortOrder},
            {"enabled", d.enabled},
            {"requiredOnIntake", d.requiredOnIntake},
            {"requiredOnListing", d.requiredOnListing},
            {"isPublic", d.isPublic},
            {"filterable", d.filterable}};
}

nlohmann::json toJson(const AttributeOption& o) {
    return {{"id", o.id},       {"attributeId", o.attributeId}, {"code", o.code},          {"label", o.label},
            {"category", o.category}, {"enabled", o.enabled},   {"sortOrder", o.sortOrder}};
}

nlohmann::json toJson(const AttributeForm& form) {
    // The element type of each list picks the toJson overload, and an empty list gives [].
    auto list = [](const auto& rows) {
        auto out = nlohmann::json::array();
        for (const auto& r : rows) out.push_back(toJson(r));
        return out;
    };
    return {{"groups", list(form.groups)}, {"definitions", list(form.definitions)}, {"options", list(form.options)}};
}

}  // namespace wb::catalog
