// Scenario-table runner of the catalogue's endpoint tests: each row on a fresh service with the standard cast,
// once per database. A refused request must leave every catalogue table (and the operation log) as it was.
// Also the small fixtures the tables share: games made through the API, account references, image bytes.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "catalog/images.h"
#include "catalog/references.h"
#include "platform/settings_repository.h"
#include "workspace_table.h"

namespace wb::test::catalog {

using json = nlohmann::json;
using scenario::del;
using scenario::expectCall;
using scenario::get;
using scenario::Param;
using scenario::paramsFor;

struct Row {
    std::string name;
    std::function<void(TestService&)> setup;  // may be empty
    std::function<Call(TestService&)> call;   // built after setup, so it may use what setup made
    int status;
    std::string code;  // expected error code, "" for success
    std::string field = {};    // expected `field` of an error, "" for none
    std::string message = {};  // expected message of an error, "" for any Chinese text
    std::function<void(TestService&, const Answer&)> check = nullptr;
};

inline Call post(const std::string& path, const std::string& as, json body) {
    return scenario::call("POST", path, as, std::move(body));
}
inline Call patch(const std::string& path, const std::string& as, json body) {
    return scenario::call("PATCH", path, as, std::move(body));
}

inline const std::vector<std::string>& watchedTables() {
    static const std::vector<std::string> tables = {
        "games",      "game_account_types", "game_servers",         "attribute_groups", "attribute_definitions",
        "attribute_options", "catalog_images", "catalog_account_refs", "operation_logs",   "settings",
        "platform_games", "platform_game_syncs", "agent_work"};
    return tables;
}

// Values setup functions leave for the call and the checks (ids of what they made).
inline std::map<std::string, std::string>& made() {
    static std::map<std::string, std::string> values;
    return values;
}
inline const std::string& id(const std::string& name) {
    auto it = made().find(name);
    if (it == made().end()) throw std::runtime_error("the setup made no " + name);
    return it->second;
}

inline void runRow(Backend backend, const Row& row) {
    // Every request works its identity out afresh, so a catalogue lock set by a row's setup holds at once.
    auto config = TestService::quietConfig();
    config.identityCacheTtl = std::chrono::milliseconds(0);
    WB_SERVICE_OR_SKIP(service, backend, config);
    auto& s = *service;
    s.seedCast();
    made().clear();
    if (row.setup) row.setup(s);
    if (::testing::Test::HasFailure()) return;
    Call call = row.call(s);

    std::map<std::string, std::string> before;
    for (const auto& t : watchedTables()) before[t] = s.snapshot(t);

    auto answer = s.call(call);
    ASSERT_EQ(answer.status, row.status) << answer.response.body.substr(0, 2000);
    if (row.code.empty()) {
        if (answer.status != 204 && answer.header("Content-Type").rfind("application/json", 0) == 0) {
            EXPECT_TRUE(answer.body.is_object()) << answer.response.body;
        }
    } else {
        ASSERT_TRUE(answer.body.is_object()) << answer.response.body;
        EXPECT_EQ(answer.body.value("code", ""), row.code);
        if (!row.message.empty()) {
            EXPECT_EQ(answer.body.value("message", ""), row.message);
        }
        EXPECT_TRUE(scenario::hasChinese(answer.body.value("message", ""))) << answer.body.dump();
        EXPECT_EQ(answer.body.value("field", ""), row.field);
        for (const auto& t : watchedTables()) {
            EXPECT_EQ(s.snapshot(t), before[t]) << "refused request changed " << t;
        }
    }
    if (row.check) row.check(s, answer);
}

// --- fixtures -----------------------------------------------------------------------------------------------------

// Makes a game through the API as the super administrator and remembers its id under `name`.
inline json makeGame(TestService& s, const std::string& name, json body) {
    body["name"] = name;
    auto a = expectCall(s, post("/games", "platform_admin", body), 201);
    made()[name] = a.body.value("id", "");
    return a.body;
}
inline json makeGame(TestService& s, const std::string& name) { return makeGame(s, name, json::object()); }

inline json postAs(TestService& s, const std::string& path, json body, int status = 201) {
    return expectCall(s, post(path, "platform_admin", std::move(body)), status).body;
}

// An account of tenant A that refers to these records, as the accounts' subsystem reports it.
inline void accountUses(TestService& s, const std::string& accountId, const wb::catalog::AccountReferences& refs) {
    s.app().storage().write([&](soci::session& sql) { wb::catalog::recordAccount(sql, s.tenantA, accountId, refs); });
}

// The operator's catalogue lock, set as the admin verb sets it.
inline void lockCatalogue(TestService& s) {
    s.app().storage().write([](soci::session& sql) { wb::settings::setCatalogLocked(sql, true); });
}

inline json group(const std::string& name, int sortOrder = 0) {
    return {{"name", name}, {"sortOrder", sortOrder}, {"enabled", true}};
}

// A definition body as the designer sends it.
inline json definition(const std::string& label, const std::string& control, const std::string& value,
                       const std::string& code, int sortOrder = 0) {
    return {{"groupId", ""},         {"code", code},        {"label", label},
            {"controlType", control}, {"valueType", value}, {"unit", ""},
            {"helpText", ""},        {"rules", json::object()}, {"sortOrder", sortOrder},
            {"enabled", true},       {"requiredOnIntake", false}, {"requiredOnListing", false},
            {"isPublic", false},     {"filterable", false}};
}

inline json option(const std::string& attributeId, const std::string& label, const std::string& code, int sortOrder = 0) {
    return {{"attributeId", attributeId}, {"code", code},      {"label", label},
            {"category", ""},             {"enabled", true},   {"sortOrder", sortOrder}};
}

// --- image bytes: headers real decoders accept, padded to a size ----------------------------------------------------

inline std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
inline std::string padded(std::string bytes, std::size_t size) {
    if (bytes.size() < size) bytes.append(size - bytes.size(), '\0');
    return bytes;
}
inline std::string pngBytes(std::uint32_t w, std::uint32_t h, std::size_t size = 0) {
    std::string b("\x89PNG\r\n\x1a\n", 8);
    b += be32(13) + "IHDR" + be32(w) + be32(h) + std::string("\x08\x06\x00\x00\x00", 5) + be32(0);
    return padded(b, size);
}
inline std::string jpegBytes(std::uint16_t w, std::uint16_t h, std::size_t size = 0) {
    std::string b("\xFF\xD8", 2);
    b += std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);  // APP0
    b += std::string("\xFF\xC0\x00\x11\x08", 5);  // baseline frame header
    b += {static_cast<char>(h >> 8), static_cast<char>(h), static_cast<char>(w >> 8), static_cast<char>(w)};
    b += std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
    return padded(b, size);
}
inline std::string webpBytes(std::uint32_t w, std::uint32_t h, std::size_t size = 0) {
    // Extended format: canvas width and height minus one, 24 bits each.
    std::string b = "RIFF" + std::string(4, '\0') + "WEBPVP8X" + std::string("\x0A\x00\x00\x00", 4) + std::string(4, '\0');
    for (auto v : {w - 1, h - 1})
        b += {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF), static_cast<char>((v >> 16) & 0xFF)};
    return padded(b, size);
}
inline std::string dataUrl(const std::string& type, const std::string& bytes) {
    return "data:" + type + ";base64," + wb::catalog::base64Encode(bytes);
}

}  // namespace wb::test::catalog

#define CATALOG_TABLE(Suite) SCENARIO_TABLE(Suite, ::wb::test::catalog::runRow)
