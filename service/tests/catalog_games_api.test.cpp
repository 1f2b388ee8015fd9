// Scenario tables of the games and their account types, images and the catalogue lock.
#include "catalog_table.h"

namespace wb::test::catalog {
namespace {

// A row for a creation that must succeed. The expected code is checked in the answer and again in
// the listing, so a code that was echoed but not stored fails too. The body is captured by value
// because the lambda outlives this function's arguments.
Row create(std::string name, std::function<void(TestService&)> setup, json body, std::string expectedCode) {
    return {std::move(name), std::move(setup), [body](TestService&) { return post("/games", "platform_admin", body); },
            201, "", "", "", [expectedCode](TestService& s, const Answer& a) {
                EXPECT_EQ(a.body["code"], expectedCode);
                auto games = expectCall(s, get("/games", "platform_admin"), 200).body["items"];
                int matching = 0;
                // The comparison adds 0 or 1, so a collision that left two games with the same
                // code gives 2 and a code that never reached the listing gives 0.
                for (auto& g : games) matching += g["code"] == expectedCode;
                EXPECT_EQ(matching, 1);
            }};
}

// A new game body that must be refused with the message, naming the field.
Row refusedGame(std::string name, json body, std::string field, std::string message, int status = 400,
                std::string code = "VALIDATION_FAILED") {
    // Rows about other fields may leave the name out; filling it in keeps the refusal about the
    // field under test. A blank name still counts as present here, so the row that sends two
    // spaces is not overwritten.
    if (!body.contains("name")) body["name"] = "原神";
    // The setup is null, so a refusal that needs an existing record, such as a taken code, cannot
    // use this helper and is written out as a full row.
    return {std::move(name), nullptr, [body](TestService&) { return post("/games", "platform_admin", body); }, status,
            std::move(code), std::move(field), std::move(message)};
}

// A row for an image that must be stored. The game is created with a data URL in the given member,
// then the address in the answer is fetched as a tenant clerk, which also proves that reading
// images needs no platform account.
Row acceptedImage(std::string name, std::string member, std::string url, std::string mediaType, std::size_t size) {
    return {std::move(name), nullptr,
            [member, url](TestService&) { return post("/games", "platform_admin", {{"name", "原神"}, {member, url}}); }, 201,
            "", "", "", [member, mediaType, size](TestService& s, const Answer& a) {
                auto address = a.body[member].get<std::string>();
                // This has to be fatal: the next line cuts the prefix off by length, and substr
                // throws when the text is shorter than that.
                ASSERT_EQ(address.rfind("/api/v1/catalog/images/", 0), 0u) << address;
                // Request paths here leave out the "/api/v1" that stored addresses carry, so
                // "/api/v1/catalog/images/x" is fetched as "/catalog/images/x".
                auto image = s.call(get(address.substr(std::string("/api/v1").size()), "tenant_a_clerk"));
                EXPECT_EQ(image.status, 200);
                EXPECT_EQ(image.header("Content-Type"), mediaType);
                // Exact equality catches an image that was cut short or encoded anew to another
                // size. The contents themselves are not compared.
                EXPECT_EQ(image.response.body.size(), size);
            }};
}

// One account type as a client sends it. An empty code leaves the choice to the server, which
// derives it from the name. No platforms are sent; a row that needs them writes its object by
// hand.
json type(const std::string& name, const std::string& code = "", bool enabled = true) {
    return {{"name", name}, {"code", code}, {"enabled", enabled}};
}

// Sends the whole list, which replaces the stored one: a type left out is a type to drop, and the
// position in the array becomes its sort order. The game's id is looked up while the request is
// built, so the game must exist by then; rows therefore call this inside a lambda.
Call saveTypes(const std::string& game, json types, const std::string& as = "platform_admin") {
    return patch("/games/" + id(game), as, {{"accountTypes", std::move(types)}});
}

// Reads the types through a new listing request instead of trusting the answer to the write, so
// the checks built on it see what was stored.
json typesOf(TestService& s, const std::string& game) {
    auto games = expectCall(s, get("/games", "platform_admin"), 200).body["items"];
    for (auto& g : games)
        if (g["id"] == id(game)) return g["accountTypes"];
    // A non-fatal failure, because the ASSERT macros cannot be used in a function that returns a
    // value. The empty array lets the caller's own comparisons run on and fail normally.
    ADD_FAILURE() << "no game " << game;
    return json::array();
}

// Keeps the order of the array, so comparing the result with a vector checks the order of the
// types as well as their codes. A code that is missing or not text makes get throw.
std::vector<std::string> codesOf(const json& types) {
    std::vector<std::string> out;
    for (auto& t : types) out.push_back(t["code"].get<std::string>());
    return out;
}

// Returns a setup instead of running one. It can be given to a row directly, or called at once
// with the service when a row has more to prepare, as the rows about used types do.
std::function<void(TestService&)> gameWithTypes(json types) {
    return [types](TestService& s) {
        makeGame(s, "原神");
        expectCall(s, saveTypes("原神", types), 200);
    };
}

// A write the lock must refuse even to the super administrator. The setup makes one record of each kind, so
// every row's call would succeed unlocked.
Row lockedWrite(std::string name, std::function<Call(TestService&)> call) {
    return {std::move(name),
            [](TestService& s) {
                makeGame(s, "原神");
                const auto attributes = "/games/" + id("原神");
                // Each new id is kept in made() under a short key, and the row's call reads it
                // back with id("group"), id("definition") and so on. Renaming a key here means
                // changing the rows that use it.
                made()["group"] = postAs(s, attributes + "/attribute-groups", group("基础"))["id"];
                made()["definition"] =
                    postAs(s, attributes + "/attribute-definitions", definition("段位", "select", "option", "rank"))["id"];
                // An option belongs to a definition, so the definition's id must already have been
                // stored by the statement before.
                made()["option"] = postAs(s, attributes + "/attribute-options", option(id("definition"), "黄金", "gold"))["id"];
                made()["server"] = postAs(s, "/game-servers", {{"name", "官服"}, {"gameId", id("原神")}})["id"];
                // The lock comes last; set any earlier, it would refuse the writes of this setup.
                lockCatalogue(s);
            },
            std::move(call), 403, "FORBIDDEN"};
}

// Builds the scenarios without running them. The lambdas run after this function has returned, so
// they must capture locals such as icon by value; a reference would dangle.
std::vector<Row> rows() {
    std::vector<Row> r;
    const std::string icon = dataUrl("image/png", pngBytes(64, 64, 500));

    // --- codes from pinyin ------------------------------------------------------------------------------------------
    r.push_back(create("code_from_pinyin_initials", nullptr, {{"name", "三角洲行动"}}, "SJZXD"));
    // Latin letters and digits pass through in place, and only the Chinese characters are turned
    // into initials: QQ, then F and C for fei and che, then 2.
    r.push_back(create("code_keeps_latin_letters_and_digits", nullptr, {{"name", "QQ飞车2"}}, "QQFC2"));
    // The space makes the names differ while both give SJZXD. The first suffix tried is 2, not 1.
    r.push_back(create("code_collision_gets_a_digit", [](TestService& s) { makeGame(s, "三角洲行动"); },
                       {{"name", "三角洲 行动"}}, "SJZXD2"));
    r.push_back(create("code_collision_skips_taken_digits",
                       [](TestService& s) {
                           // With SJZXD and SJZXD2 both taken, the next free code is SJZXD3. The
                           // new game also repeats an existing name exactly, so it is the code,
                           // not the name, that has to be unique.
                           makeGame(s, "三角洲行动");
                           makeGame(s, "其他", {{"code", "SJZXD2"}});
                       },
                       {{"name", "三角洲行动"}}, "SJZXD3"));
    r.push_back(create("code_given_is_kept", nullptr, {{"name", "三角洲行动"}, {"code", "DELTA"}}, "DELTA"));
    // Punctuation gives neither initials nor Latin letters, so the derived code would be empty and
    // the fixed word GAME stands in.
    r.push_back(create("code_for_a_name_without_letters", nullptr, {{"name", "！？"}}, "GAME"));

    // --- the record ---------------------------------------------------------------------------------------------
    r.push_back({"new_game_defaults_and_echo", nullptr,
                 [](TestService&) {
                     // The spaces around the name and the vendor are there to be trimmed; the
                     // answer, and the log summary for the name, must show the text without them.
                     return post("/games", "platform_admin",
                                 {{"name", " 原神 "}, {"vendor", " 米哈游 "}, {"fieldSettings", {{"uid", {{"required", true}}}}}});
                 },
                 201, "", "", "", [](TestService& s, const Answer& a) {
                     EXPECT_EQ(a.body["name"], "原神");
                     EXPECT_EQ(a.body["code"], "YS");
                     EXPECT_EQ(a.body["enabled"], true);
                     EXPECT_EQ(a.body["vendor"], "米哈游");
                     EXPECT_EQ(a.body["iconUrl"], "");
                     EXPECT_EQ(a.body["coverUrl"], "");
                     // The settings come back just as sent: no "visible" is added to uid, and no
                     // other field is filled in.
                     EXPECT_EQ(a.body["fieldSettings"], json({{"uid", {{"required", true}}}}));
                     EXPECT_EQ(a.body["accountTypes"], json::array());
                     EXPECT_EQ(s.count("operation_logs", "summary = '新建游戏「原神」'"), 1);
                 }});
    r.push_back({"patch_changes_only_what_it_names",
                 [icon](TestService& s) {
                     // The vendor and the icon get values that differ from the defaults, so a
                     // patch that reset unnamed members would show up in the checks.
                     makeGame(s, "原神", {{"vendor", "米哈游"}, {"iconUrl", icon}});
                     expectCall(s, saveTypes("原神", json::array({type("官服")})), 200);
                 },
                 [](TestService&) { return patch("/games/" + id("原神"), "platform_admin", {{"enabled", false}}); }, 200, "", "",
                 "", [](TestService& s, const Answer& a) {
                     EXPECT_EQ(a.body["enabled"], false);
                     EXPECT_EQ(a.body["vendor"], "米哈游");
                     EXPECT_EQ(a.body["code"], "YS");
                     EXPECT_NE(a.body["iconUrl"], "");
                     // GF was generated from 官服 when the types were saved, and must survive a
                     // patch that does not mention them.
                     EXPECT_EQ(codesOf(a.body["accountTypes"]), std::vector<std::string>{"GF"});
                 }});
    r.push_back({"patch_unknown_game", nullptr,
                 [](TestService&) { return patch("/games/nosuchgame", "platform_admin", {{"name", "x"}}); }, 404,
                 "NOT_FOUND"});

    // --- refusals of a game body ------------------------------------------------------------------------------------
    r.push_back(refusedGame("name_missing", {{"name", "  "}}, "name", "请填写名称"));
    // 101 characters, one past the limit of 100.
    r.push_back(refusedGame("name_too_long", {{"name", std::string(101, 'a')}}, "name", "名称最多 100 个字"));
    r.push_back(refusedGame("code_lower_case", {{"code", "ys"}}, "code", "编码为大写字母或数字，最多 32 位"));
    r.push_back(refusedGame("code_with_symbols", {{"code", "Y-S"}}, "code", "编码为大写字母或数字，最多 32 位"));
    r.push_back(refusedGame("vendor_too_long", {{"vendor", std::string(33, 'x')}}, "vendor", "所属厂商最多 32 个字"));
    // The field path ends in the offending key, so the client can point at the exact entry. For a
    // wrong value, as in the next row, it goes one level deeper to the flag.
    r.push_back(refusedGame("field_settings_unknown_key", {{"fieldSettings", {{"level", {{"visible", true}}}}}},
                            "fieldSettings.level", "字段配置中有未知的字段：level"));
    r.push_back(refusedGame("field_settings_not_boolean", {{"fieldSettings", {{"uid", {{"visible", "yes"}}}}}},
                            "fieldSettings.uid.visible", "显示应为是或否"));
    // The first game's code YS was generated, not given; a code sent by hand still collides with
    // it. The status is 409, not 400, because the body is valid in itself.
    r.push_back({"code_taken", [](TestService& s) { makeGame(s, "原神"); },
                 [](TestService&) { return post("/games", "platform_admin", {{"name", "另一个"}, {"code", "YS"}}); }, 409,
                 "DUPLICATE", "code", "该编码已被其他游戏使用"});

    // --- images -------------------------------------------------------------------------------------------------------
    const std::string iconType = "请选择2MiB以内的PNG或JPEG图片";
    // Both icon limits are inclusive: 2097152 bytes is exactly 2 * 1024 * 1024, and 4096 pixels is
    // the largest side allowed.
    r.push_back(acceptedImage("icon_png_at_the_byte_limit", "iconUrl", dataUrl("image/png", pngBytes(4096, 4096, 2097152)),
                              "image/png", 2097152));
    r.push_back(acceptedImage("icon_jpeg", "iconUrl", dataUrl("image/jpeg", jpegBytes(120, 80, 3000)), "image/jpeg", 3000));
    // 5242880 bytes is exactly 5 * 1024 * 1024, the cover's own limit. WebP is accepted here but
    // refused for an icon.
    r.push_back(acceptedImage("cover_webp_at_the_byte_limit", "coverUrl",
                              dataUrl("image/webp", webpBytes(1920, 1080, 5242880)), "image/webp", 5242880));
    // Both sides are past the 4096 pixels that an icon may have. The byte count stays small, so
    // the size in pixels is what this row puts to the test.
    r.push_back(acceptedImage("cover_has_no_pixel_limit", "coverUrl", dataUrl("image/png", pngBytes(8000, 4500, 900)),
                              "image/png", 900));
    r.push_back(refusedGame("icon_one_byte_over", {{"iconUrl", dataUrl("image/png", pngBytes(64, 64, 2097153))}}, "iconUrl",
                            iconType));
    // Only the width is too large here, and only the height in the JPEG row that follows, so
    // between them both sides are covered.
    r.push_back(refusedGame("icon_over_the_pixel_limit", {{"iconUrl", dataUrl("image/png", pngBytes(4097, 16, 400))}},
                            "iconUrl", "游戏图标的宽高不能超过4096像素"));
    r.push_back(refusedGame("icon_jpeg_over_the_pixel_limit", {{"iconUrl", dataUrl("image/jpeg", jpegBytes(16, 5000, 400))}},
                            "iconUrl", "游戏图标的宽高不能超过4096像素"));
    r.push_back(refusedGame("icon_webp_refused", {{"iconUrl", dataUrl("image/webp", webpBytes(64, 64, 400))}}, "iconUrl",
                            iconType));
    // The bytes decide, whatever the URL claims.
    r.push_back(refusedGame("icon_gif_named_png", {{"iconUrl", dataUrl("image/png", "GIF89a" + std::string(40, '\0'))}},
                            "iconUrl", iconType));
    // A PNG starts with an 8-byte signature, then 4 bytes of chunk length, 4 of chunk type and 4
    // of width. Cutting at 20 bytes therefore leaves the height unreadable.
    r.push_back(refusedGame("icon_truncated_png", {{"iconUrl", dataUrl("image/png", pngBytes(64, 64).substr(0, 20))}},
                            "iconUrl", iconType));
    // A zero side gets the general icon message, not the one about pixels: the image counts as
    // unreadable, not as too large.
    r.push_back(refusedGame("icon_zero_width", {{"iconUrl", dataUrl("image/png", pngBytes(0, 64, 100))}}, "iconUrl", iconType));
    r.push_back(refusedGame("icon_not_base64", {{"iconUrl", "data:image/png;base64,***"}}, "iconUrl", iconType));
    // An icon has to be a data URL or an address the service gave out itself; a link to another
    // host is refused.
    r.push_back(refusedGame("icon_foreign_address", {{"iconUrl", "https://example.com/a.png"}}, "iconUrl", iconType));
    // Covers have one message for size and another for type, while icons use a single text for
    // both.
    r.push_back(refusedGame("cover_one_byte_over", {{"coverUrl", dataUrl("image/png", pngBytes(64, 64, 5242881))}},
                            "coverUrl", "图片超过5MiB，无法上传"));
    r.push_back(refusedGame("cover_of_another_type", {{"coverUrl", dataUrl("image/gif", "GIF89a" + std::string(40, '\0'))}},
                            "coverUrl", "请选择PNG、JPEG或WebP图片"));
    // The icon was fine; the cover refused with it leaves no image behind.
    r.push_back(refusedGame("bad_cover_keeps_no_icon",
                            {{"iconUrl", icon}, {"coverUrl", dataUrl("image/png", pngBytes(64, 64, 5242881))}}, "coverUrl",
                            "图片超过5MiB，无法上传"));
    r.push_back({"icon_replaced_and_removed",
                 [icon](TestService& s) {
                     // The old address is kept under "first" so that the check can ask for it
                     // after the patch has replaced it.
                     made()["first"] = makeGame(s, "原神", {{"iconUrl", icon}})["iconUrl"];
                 },
                 [](TestService&) {
                     return patch("/games/" + id("原神"), "platform_admin",
                                  {{"iconUrl", dataUrl("image/jpeg", jpegBytes(32, 32, 800))}});
                 },
                 200, "", "", "", [](TestService& s, const Answer& a) {
                     auto second = a.body["iconUrl"].get<std::string>();
                     EXPECT_NE(second, id("first"));
                     // substr(7) cuts off "/api/v1". The 404 shows that replacing an icon deletes
                     // the old image instead of just unlinking it.
                     EXPECT_EQ(s.call(get(id("first").substr(7), "platform_admin")).status, 404);
                     EXPECT_EQ(s.call(get(second.substr(7), "platform_admin")).status, 200);
                     // The stored address sent back keeps the image; an empty text removes it.
                     auto kept = expectCall(s, patch("/games/" + id("原神"), "platform_admin", {{"iconUrl", second}}), 200);
                     EXPECT_EQ(kept.body["iconUrl"], second);
                     auto removed = expectCall(s, patch("/games/" + id("原神"), "platform_admin", {{"iconUrl", ""}}), 200);
                     EXPECT_EQ(removed.body["iconUrl"], "");
                     // The count has no condition, so neither the first icon nor the second may be
                     // left in the table.
                     EXPECT_EQ(s.count("catalog_images"), 0);
                 }});
    // The same kind of address that a tenant clerk can fetch is refused to a member without the
    // needed permission, so knowing the address is not enough.
    r.push_back({"image_needs_a_reader", [icon](TestService& s) { made()["icon"] = makeGame(s, "原神", {{"iconUrl", icon}})["iconUrl"]; },
                 [](TestService&) { return get(id("icon").substr(7), "tenant_a_nobody"); }, 403, "FORBIDDEN"});

    // --- account types ------------------------------------------------------------------------------------------------
    r.push_back({"types_saved_in_order_with_generated_codes", [](TestService& s) { makeGame(s, "原神"); },
                 [](TestService&) {
                     // "QQ登录" and "QQ 登录" count as different names because the space is inside,
                     // yet both give QQDL, so the later one becomes QQDL2. WX was given and is
                     // kept.
                     return saveTypes("原神", json::array({type("QQ登录"), type("微信登录", "WX"), type("QQ 登录"), type("停用的", "", false)}));
                 },
                 200, "", "", "", [](TestService& s, const Answer&) {
                     auto types = typesOf(s, "原神");
                     EXPECT_EQ(codesOf(types), (std::vector<std::string>{"QQDL", "WX", "QQDL2", "TYD"}));
                     for (std::size_t i = 0; i < types.size(); ++i) {
                         // The sort order starts at 0 and follows the position in the array that
                         // was sent.
                         EXPECT_EQ(types[i]["sortOrder"], i);
                     }
                     EXPECT_EQ(types[3]["enabled"], false);
                     EXPECT_EQ(s.count("operation_logs", "summary = '保存账号类型「原神」'"), 1);
                 }});
    r.push_back({"types_reordered_and_platforms_kept_by_code",
                 [](TestService& s) {
                     makeGame(s, "原神");
                     expectCall(s, saveTypes("原神", json::array({{{"name", "安卓QQ"}, {"code", "AQQ"}, {"platforms", {{"pxb", false}}}},
                                                                 type("苹果QQ", "IQQ")})),
                                200);
                 },
                 [](TestService&) { return saveTypes("原神", json::array({type("苹果QQ", "IQQ"), type("安卓QQ", "AQQ")})); }, 200,
                 "", "", "", [](TestService& s, const Answer&) {
                     auto types = typesOf(s, "原神");
                     EXPECT_EQ(codesOf(types), (std::vector<std::string>{"IQQ", "AQQ"}));
                     // The second save sent no platforms, so this value can only come from the
                     // stored row with code AQQ. Matching by position would have given it to IQQ,
                     // which now stands second to none and must stay empty.
                     EXPECT_EQ(types[1]["platforms"], json({{"pxb", false}}));
                     EXPECT_EQ(types[0]["platforms"], json::object());
                 }});
    r.push_back({"types_unused_row_dropped", gameWithTypes(json::array({type("安卓QQ", "AQQ"), type("苹果QQ", "IQQ")})),
                 [](TestService&) { return saveTypes("原神", json::array({type("安卓QQ", "AQQ")})); }, 200, "", "", "",
                 [](TestService& s, const Answer&) { EXPECT_EQ(codesOf(typesOf(s, "原神")), std::vector<std::string>{"AQQ"}); }});
    r.push_back({"types_used_row_dropped",
                 [](TestService& s) {
                     gameWithTypes(json::array({type("安卓QQ", "AQQ"), type("苹果QQ", "IQQ")}))(s);
                     // Records an account that uses IQQ, the type the call then leaves out. The
                     // row before drops the same type without such an account and succeeds.
                     accountUses(s, "acc1", {.gameId = id("原神"), .accountType = "IQQ"});
                 },
                 [](TestService&) { return saveTypes("原神", json::array({type("安卓QQ", "AQQ")})); }, 409, "IN_USE", "",
                 "已有账号使用的类型不能删除，可停用"});
    r.push_back({"types_used_code_changed",
                 [](TestService& s) {
                     gameWithTypes(json::array({type("安卓QQ", "AQQ")}))(s);
                     accountUses(s, "acc1", {.gameId = id("原神"), .accountType = "AQQ"});
                 },
                 [](TestService&) { return saveTypes("原神", json::array({type("安卓QQ", "ANDROID")})); }, 409, "IN_USE", "",
                 "账号类型「安卓QQ」已有账号使用，编码不能修改"});
    r.push_back({"types_used_row_may_be_disabled",
                 [](TestService& s) {
                     gameWithTypes(json::array({type("安卓QQ", "AQQ")}))(s);
                     accountUses(s, "acc1", {.gameId = id("原神"), .accountType = "AQQ"});
                 },
                 [](TestService&) { return saveTypes("原神", json::array({type("安卓QQ 旧", "AQQ", false)})); }, 200, "", "", "",
                 [](TestService& s, const Answer&) { EXPECT_EQ(typesOf(s, "原神")[0]["enabled"], false); }});
    // Like refusedGame, but with a setup, since types can only be saved on a game that exists.
    auto refusedTypes = [](std::string name, json types, std::string field, std::string message) {
        return Row{std::move(name), [](TestService& s) { makeGame(s, "原神"); },
                   [types](TestService&) { return saveTypes("原神", types); }, 400, "VALIDATION_FAILED", std::move(field),
                   std::move(message)};
    };
    // Names are compared after trimming, and the error points at the second of the pair, index 1.
    r.push_back(refusedTypes("types_name_repeated", json::array({type("安卓QQ"), type(" 安卓QQ ")}), "accountTypes[1].name",
                             "账号类型名称不能重复"));
    r.push_back(refusedTypes("types_code_repeated", json::array({type("甲", "AQ"), type("乙", "AQ")}), "accountTypes[1].code",
                             "账号类型编码不能重复"));
    r.push_back(refusedTypes("types_name_empty", json::array({type("  ")}), "accountTypes[0].name", "请填写名称"));
    r.push_back(refusedTypes("types_name_too_long", json::array({type(std::string(33, 'a'))}), "accountTypes[0].name",
                             "最多 32 个字"));
    r.push_back(refusedTypes("types_code_lower_case", json::array({type("甲", "aq")}), "accountTypes[0].code",
                             "编码为 1～16 位大写字母或数字，留空自动生成"));
    // 17 letters, one past the limit of 16 for a type's code; a game's code may have 32.
    r.push_back(refusedTypes("types_code_too_long", json::array({type("甲", std::string(17, 'A'))}), "accountTypes[0].code",
                             "编码为 1～16 位大写字母或数字，留空自动生成"));

    // --- used game code -------------------------------------------------------------------------------------------------
    r.push_back({"used_game_code_cannot_change",
                 [](TestService& s) {
                     makeGame(s, "原神");
                     accountUses(s, "acc1", {.gameId = id("原神")});
                 },
                 [](TestService&) { return patch("/games/" + id("原神"), "platform_admin", {{"code", "GENSHIN"}}); }, 409,
                 "IN_USE", "code", "已有账号使用该游戏，编码不能修改"});
    r.push_back({"unused_game_code_changes", [](TestService& s) { makeGame(s, "原神"); },
                 [](TestService&) { return patch("/games/" + id("原神"), "platform_admin", {{"code", "GENSHIN"}}); }, 200, "",
                 "", "", [](TestService&, const Answer& a) { EXPECT_EQ(a.body["code"], "GENSHIN"); }});
    r.push_back({"forgotten_account_frees_the_code",
                 [](TestService& s) {
                     makeGame(s, "原神");
                     accountUses(s, "acc1", {.gameId = id("原神")});
                     // Forgetting the account removes its use of the game, so the change of code
                     // that the earlier row saw refused now goes through.
                     s.app().storage().write([&](soci::session& sql) { wb::catalog::forgetAccount(sql, s.tenantA, "acc1"); });
                 },
                 [](TestService&) { return patch("/games/" + id("原神"), "platform_admin", {{"code", "GENSHIN"}}); }, 200});
    r.push_back({"used_game_keeps_its_code_when_sent_unchanged",
                 [](TestService& s) {
                     makeGame(s, "原神");
                     accountUses(s, "acc1", {.gameId = id("原神")});
                 },
                 [](TestService&) {
                     // YS is what 原神 was given on creation, so sending it is no change and the use
                     // by an account does not matter. The new name is accepted along with it.
                     return patch("/games/" + id("原神"), "platform_admin", {{"code", "YS"}, {"name", "原神国际"}});
                 },
                 200});

    // --- who may read and write -----------------------------------------------------------------------------------------
    r.push_back({"tenant_clerk_reads_games_with_disabled_ones",
                 [](TestService& s) {
                     makeGame(s, "原神");
                     makeGame(s, "旧游戏", {{"enabled", false}});
                     // Neither the disabled game nor the disabled type B服 may be filtered out of a
                     // tenant's listing.
                     expectCall(s, saveTypes("原神", json::array({type("官服"), type("B服", "", false)})), 200);
                 },
                 [](TestService&) { return get("/games", "tenant_a_clerk"); }, 200, "", "", "",
                 [](TestService&, const Answer& a) {
                     ASSERT_EQ(a.body["items"].size(), 2u);
                     EXPECT_EQ(a.body["total"], 2);
                     EXPECT_EQ(a.body["items"][1]["enabled"], false);
                     EXPECT_EQ(codesOf(a.body["items"][0]["accountTypes"]), (std::vector<std::string>{"GF", "BF"}));
                 }});
    r.push_back({"tenant_entry_clerk_without_account_view_reads_games",
                 [](TestService& s) {
                     // This employee holds account.create alone; entering an account is enough
                     // reason to read the games.
                     workspace::addEmployee(s, s.tenantA, "entry_clerk", "录入员", {"account.create"});
                     s.signIn("entry_clerk", "entry_clerk");
                     makeGame(s, "原神");
                 },
                 [](TestService&) { return get("/games", "entry_clerk"); }, 200});
    r.push_back({"tenant_member_without_keys_reads_no_games", nullptr,
                 [](TestService&) { return get("/games", "tenant_a_nobody"); }, 403, "FORBIDDEN"});
    r.push_back({"tenant_admin_cannot_create", nullptr,
                 [](TestService&) { return post("/games", "tenant_a_admin", {{"name", "原神"}}); }, 403, "FORBIDDEN"});
    r.push_back({"catalogue_viewer_cannot_create",
                 [](TestService& s) {
                     // The view permission does not allow writing; the row after this one has the
                     // manage permission alone and succeeds.
                     workspace::addPlatformUser(s, "catalog_viewer", {"platform.catalog.view"});
                     s.signIn("catalog_viewer", "catalog_viewer");
                 },
                 [](TestService&) { return post("/games", "catalog_viewer", {{"name", "原神"}}); }, 403, "FORBIDDEN"});
    r.push_back({"catalogue_manager_creates",
                 [](TestService& s) {
                     workspace::addPlatformUser(s, "catalog_manager", {"platform.catalog.manage"});
                     s.signIn("catalog_manager", "catalog_manager");
                 },
                 [](TestService&) { return post("/games", "catalog_manager", {{"name", "原神"}}); }, 201});

    // --- the catalogue lock -----------------------------------------------------------------------------------------------
    r.push_back(lockedWrite("locked_create_game", [](TestService&) { return post("/games", "platform_admin", {{"name", "新游戏"}}); }));
    r.push_back(lockedWrite("locked_edit_game",
                            [](TestService&) { return patch("/games/" + id("原神"), "platform_admin", {{"name", "改名"}}); }));
    r.push_back(lockedWrite("locked_save_types",
                            [](TestService&) { return saveTypes("原神", json::array({type("官服")})); }));
    r.push_back(lockedWrite("locked_create_group", [](TestService&) {
        return post("/games/" + id("原神") + "/attribute-groups", "platform_admin", group("基础"));
    }));
    r.push_back(lockedWrite("locked_edit_group", [](TestService&) {
        return patch("/games/" + id("原神") + "/attribute-groups/" + id("group"), "platform_admin", group("改名"));
    }));
    r.push_back(lockedWrite("locked_delete_group", [](TestService&) {
        return del("/games/" + id("原神") + "/attribute-groups/" + id("group"), "platform_admin");
    }));
    r.push_back(lockedWrite("locked_edit_definition", [](TestService&) {
        // The new text differs from the stored one while the key "rank" stays, so this is a plain
        // rename of the definition made in the setup.
        return patch("/games/" + id("原神") + "/attribute-definitions/" + id("definition"), "platform_admin",
                     definition("段位（改）", "select", "option", "rank"));
    }));
    r.push_back(lockedWrite("locked_delete_definition", [](TestService&) {
        return del("/games/" + id("原神") + "/attribute-definitions/" + id("definition"), "platform_admin");
    }));
    r.push_back(lockedWrite("locked_create_option", [](TestService&) {
        return post("/games/" + id("原神") + "/attribute-options", "platform_admin", option(id("definition"), "一", "one"));
    }));
    r.push_back(lockedWrite("locked_edit_option", [](TestService&) {
        return patch("/games/" + id("原神") + "/attribute-options/" + id("option"), "platform_admin",
                     option(id("definition"), "铂金", "gold"));
    }));
    r.push_back(lockedWrite("locked_create_server", [](TestService&) {
        return post("/game-servers", "platform_admin", {{"name", "新区"}, {"gameId", id("原神")}});
    }));
    r.push_back(lockedWrite("locked_edit_server", [](TestService&) {
        return patch("/game-servers/" + id("server"), "platform_admin", {{"name", "新官服"}});
    }));
    r.push_back(lockedWrite("locked_delete_server",
                            [](TestService&) { return del("/game-servers/" + id("server"), "platform_admin"); }));
    // lockCatalogue serves as the setup by itself, since this row needs no records.
    r.push_back({"locked_identity_reports_it",
                 lockCatalogue, [](TestService&) { return get("/auth/me", "platform_admin"); }, 200, "", "", "",
                 [](TestService& s, const Answer& a) {
                     EXPECT_EQ(a.body["catalogLocked"], true);
                     EXPECT_EQ(a.body["isSuperAdmin"], true);
                     auto keys = workspace::texts(a.body["permissions"]);
                     // Under the lock the managing permissions disappear from the identity even
                     // for the super administrator, while viewing ones and those outside the
                     // catalogue, such as users.manage, remain.
                     for (const char* managing : {"games.manage", "game-servers.manage", "platform.catalog.manage",
                                                  "platform.attributes.manage", "attributes.manage"})
                         EXPECT_EQ(std::count(keys.begin(), keys.end(), managing), 0) << managing;
                     // Exactly 1, so a permission listed twice fails as well as one that is
                     // missing.
                     for (const char* kept : {"platform.catalog.view", "platform.attributes.view", "users.manage"})
                         EXPECT_EQ(std::count(keys.begin(), keys.end(), kept), 1) << kept;
                     // Reading goes on.
                     expectCall(s, get("/games", "platform_admin"), 200);
                 }});
    // The counterpart without a lock: the flag must be present and false, not left out.
    r.push_back({"unlocked_identity_reports_it", nullptr, [](TestService&) { return get("/auth/me", "platform_admin"); }, 200,
                 "", "", "", [](TestService&, const Answer& a) { EXPECT_EQ(a.body["catalogLocked"], false); }});
    return r;
}

CATALOG_TABLE(GamesApi);

}  // namespace
}  // namespace wb::test::catalog
