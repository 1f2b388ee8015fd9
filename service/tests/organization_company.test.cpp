// Scenario tables for the company profile with its logo, the business settings and the business dictionary.
#include <chrono>
#include <thread>

#include "organization_pictures.h"
#include "organization_table.h"

namespace wb::test::organization {
namespace {

// value() with a default turns a missing key into an empty text, so the check fails with a
// readable difference instead of an exception. The message is compared only when a row gives one.
std::function<void(TestService&, const Answer&)> fieldIs(std::string field, std::string message = {}) {
    return [field, message](TestService&, const Answer& a) {
        EXPECT_EQ(a.body.value("field", ""), field);
        if (!message.empty()) EXPECT_EQ(a.body.value("message", ""), message);
    };
}

// A complete and valid profile that a row alters in single fields: company({{"name", "  "}})
// replaces the name and keeps the rest. The logo is empty by default, which on saving means having
// no logo, so a row that wants to keep a logo has to send its address.
json company(json changes = json::object()) {
    json c = {{"name", "甲公司"}, {"shortName", "甲"}, {"contact", "张三"}, {"phone", "13800000000"},
              {"address", "杭州市西湖区"}, {"intro", "专业游戏账号回收\n诚信经营"}, {"logo", ""}};
    c.update(changes);
    return c;
}
Call putCompany(json body, std::string as = "tenant_a_admin") { return send("PUT", "/company", as, std::move(body)); }

// The logo path "/api/v1/company/logo/ID" as a call below /api/v1.
Call logoCall(const std::string& address, const std::string& as) { return get(address.substr(std::string("/api/v1").size()), as); }

// Makes a text of n characters that is three times as many bytes in UTF-8, so the limits tested
// with it have to count characters.
std::string chinese(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += "字";
    return out;
}

// Saves the whole profile along with the picture. The picture is labelled image/png, so it has to
// be one.
void setLogo(TestService& s, const std::string& picture) {
    expectCall(s, putCompany(company({{"logo", dataUrl("image/png", picture)}})), 200);
}

// Dictionary items of tenant A in creation order: two channels, a tag, and a deleted channel; one of tenant B.
void seedDictionary(TestService& s) {
    // Items are created through the API in the order of this list, which is the order the rows
    // below expect to read back.
    for (auto [id, type, label] : std::vector<std::tuple<const char*, const char*, const char*>>{
             {"xianyu", "recovery_channel", "闲鱼"},
             {"wechat", "recovery_channel", "微信"},
             {"hot", "account_tag", "热门"},
             {"old_shop", "recovery_channel", "旧店铺"}}) {
        // Creation order is the order of creation times, so two items never share a millisecond here.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        expectCall(s, send("POST", "/dictionary-items", "tenant_a_admin", json{{"id", id}, {"type", type}, {"label", label}}), 200);
    }
    // Deleted only after all four were created, so the item keeps its place as the last one in
    // creation order.
    expectCall(s, send("DELETE", "/dictionary-items/old_shop", "tenant_a_admin"), 204);
    // Another tenant's item, which must not show up in tenant A's lists nor block its id there.
    expectCall(s, send("POST", "/dictionary-items", "tenant_b_admin", json{{"id", "b_only"}, {"type", "recovery_channel"}, {"label", "乙渠道"}}),
               200);
}

// Holds the same four keys the server answers with, "enabled" included, so a row can compare the
// answer with what it sent.
json newItem(std::string id, std::string type = "recovery_channel", std::string label = "转转") {
    return {{"id", id}, {"type", type}, {"label", label}, {"enabled", true}};
}

std::vector<Row> rows() {
    std::vector<Row> r;

    // --- company profile ---------------------------------------------------------------------------------------
    r.push_back({"company_reading_needs_company_view", nullptr, get("/company", "tenant_a_clerk"), 403, "FORBIDDEN", nullptr});
    // The whole body is compared, so fields that were never filled in must come back as empty text
    // rather than null or missing.
    r.push_back({"company_read", nullptr, get("/company", "tenant_a_admin"), 200, "", [](TestService&, const Answer& a) {
                     EXPECT_EQ(a.body, json({{"name", "甲公司"}, {"shortName", ""}, {"contact", "张三"}, {"phone", "13800000000"},
                                             {"address", ""}, {"intro", ""}, {"logo", ""}}));
                 }});
    // Spaces are cut at both ends of a value, while the line break inside the intro stays.
    r.push_back({"company_saved_trimmed_and_shown_in_the_identity", nullptr,
                 putCompany(company({{"name", "  甲网络科技 "}, {"shortName", " 甲网络"}, {"intro", " 第一行\n第二行 "}})), 200, "",
                 [](TestService& s, const Answer& a) {
                     EXPECT_EQ(a.body["name"], "甲网络科技");
                     EXPECT_EQ(a.body["shortName"], "甲网络");
                     EXPECT_EQ(a.body["intro"], "第一行\n第二行");
                     // The answer to saving must equal a later read, which shows that the trimmed
                     // values were the ones stored.
                     EXPECT_EQ(expectCall(s, get("/company", "tenant_a_admin"), 200).body, a.body);
                     auto me = expectCall(s, get("/auth/me", "tenant_a_admin"), 200).body;
                     // The signed-in identity carries the same profile, so a client sees the new
                     // name there as well.
                     EXPECT_EQ(me["company"], a.body);
                     // The change must not spill over into the other tenant.
                     EXPECT_EQ(expectCall(s, get("/company", "tenant_b_admin"), 200).body["name"], "乙公司");
                 }});
    // The name is trimmed before it is checked, so a name made of spaces counts as missing.
    r.push_back({"company_name_required", nullptr, putCompany(company({{"name", "  "}})), 400, "VALIDATION_FAILED",
                 fieldIs("name", "请输入公司名称")});
    // Each limit: at the limit accepted, one character more refused with the form's message.
    for (auto [field, limit, message] : std::vector<std::tuple<const char*, std::size_t, const char*>>{
             {"name", 50, "公司名称最多50字"},
             {"shortName", 20, "公司简称最多20字"},
             {"contact", 20, "联系人最多20字"},
             {"phone", 30, "联系电话最多30字"},
             {"address", 100, "地址最多100字"},
             {"intro", 200, "简介最多200字"}}) {
        // The text is made of Chinese characters: a name of 50 takes 150 bytes and must still
        // pass. The phone number is sent that way too, so its check may concern the length but not
        // require digits.
        r.push_back({std::string("company_") + field + "_at_its_limit", nullptr, putCompany(company({{field, chinese(limit)}})), 200,
                     "", nullptr});
        // One character more, such as 51 for the name, must be refused with the message belonging
        // to that field.
        r.push_back({std::string("company_") + field + "_over_its_limit", nullptr,
                     putCompany(company({{field, chinese(limit + 1)}})), 400, "VALIDATION_FAILED", fieldIs(field, message)});
    }
    r.push_back({"company_saving_needs_company_manage", nullptr, putCompany(company(), "tenant_a_clerk"), 403, "FORBIDDEN", nullptr});

    // --- logo --------------------------------------------------------------------------------------------------
    r.push_back({"logo_png_scaled_to_256_keeping_shape_and_transparency", nullptr,
                 putCompany(company({{"logo", dataUrl("image/png", makePicture("png", 1000, 500))}})), 200, "",
                 [](TestService& s, const Answer& a) {
                     // The picture is sent as data but answered as an address, from which it is
                     // fetched separately.
                     auto address = a.body["logo"].get<std::string>();
                     EXPECT_EQ(address.rfind("/api/v1/company/logo/", 0), 0u) << address;
                     // Fetched by the clerk, who may not read /company, as the first row shows.
                     // The logo has to be open to the other logins of the tenant as well.
                     auto picture = expectCall(s, logoCall(address, "tenant_a_clerk"), 200);
                     EXPECT_EQ(picture.header("Content-Type"), "image/png");
                     // This header keeps browsers from guessing a type other than the one
                     // declared.
                     EXPECT_EQ(picture.header("X-Content-Type-Options"), "nosniff");
                     auto d = decode(picture.response.body);
                     // The longer side shrinks from 1000 to 256 and the shorter one by the same
                     // factor, from 500 to 128.
                     EXPECT_EQ(d.width, 256);
                     EXPECT_EQ(d.height, 128);
                     // The left and right parts must keep different alpha values, so a conversion
                     // that flattens the picture to a single opacity fails here.
                     EXPECT_EQ(d.leftAlpha, 0);
                     EXPECT_EQ(d.leftRed, 255);
                     EXPECT_EQ(d.rightAlpha, 127);
                     // The identity has to show the very same address, even to a login that cannot
                     // open the company page.
                     EXPECT_EQ(expectCall(s, get("/auth/me", "tenant_a_clerk"), 200).body["company"]["logo"], address);
                     // Another tenant cannot fetch it.
                     EXPECT_EQ(s.call(logoCall(address, "tenant_b_admin")).status, 404);
                 }});
    // Here the height is the longer side: 900 becomes 256, and 300 × 256 / 900 gives 85.3, which
    // ends up as 85.
    r.push_back({"logo_jpeg_stays_jpeg", nullptr, putCompany(company({{"logo", dataUrl("image/jpeg", makePicture("jpeg", 300, 900))}})),
                 200, "", [](TestService& s, const Answer& a) {
                     auto picture = expectCall(s, logoCall(a.body["logo"], "tenant_a_admin"), 200);
                     EXPECT_EQ(picture.header("Content-Type"), "image/jpeg");
                     auto d = decode(picture.response.body);
                     EXPECT_EQ(d.width, 85);
                     EXPECT_EQ(d.height, 256);
                 }});
    // Both sides are below 256, so the picture must not be enlarged.
    r.push_back({"logo_smaller_than_256_keeps_its_size", nullptr,
                 putCompany(company({{"logo", dataUrl("image/png", makePicture("png", 64, 40))}})), 200, "",
                 [](TestService& s, const Answer& a) {
                     auto d = decode(expectCall(s, logoCall(a.body["logo"], "tenant_a_admin"), 200).response.body);
                     EXPECT_EQ(d.width, 64);
                     EXPECT_EQ(d.height, 40);
                 }});
    // 2 MiB are 2 × 1024 × 1024 = 2097152 bytes. The limit applies to the picture itself: as
    // base64 the same picture takes about 2.8 million characters and must still be accepted.
    r.push_back({"logo_of_exactly_2_mib_accepted", nullptr,
                 putCompany(company({{"logo", dataUrl("image/png", padPng(makePicture("png", 40, 40), 2097152))}})), 200, "",
                 nullptr});
    // At 2097153 bytes the picture is valid in every other respect, so the refusal can only be
    // about its size.
    r.push_back({"logo_one_byte_over_2_mib_refused", nullptr,
                 putCompany(company({{"logo", dataUrl("image/png", padPng(makePicture("png", 40, 40), 2097153))}})), 400,
                 "VALIDATION_FAILED", fieldIs("logo", "请选择2MiB以内的PNG或JPEG图片")});
    r.push_back({"logo_gif_refused", nullptr, putCompany(company({{"logo", dataUrl("image/gif", makePicture("gif", 40, 40))}})), 400,
                 "VALIDATION_FAILED", fieldIs("logo", "请选择2MiB以内的PNG或JPEG图片")});
    // The type is judged by the bytes of the picture and not by the label in the data URL, so a
    // GIF cannot pass as a PNG.
    r.push_back({"logo_gif_labelled_png_refused", nullptr,
                 putCompany(company({{"logo", dataUrl("image/png", makePicture("gif", 40, 40))}})), 400, "VALIDATION_FAILED",
                 fieldIs("logo", "请选择2MiB以内的PNG或JPEG图片")});
    // Cut after 60 bytes, the data still begins like a PNG but cannot be decoded. That has a
    // message of its own, different from the one for a wrong type.
    r.push_back({"logo_broken_png_refused", nullptr,
                 putCompany(company({{"logo", dataUrl("image/png", makePicture("png", 40, 40).substr(0, 60))}})), 400,
                 "VALIDATION_FAILED", fieldIs("logo", "无法读取Logo图片")});
    // The data merely claims to be 60000 by 60000, which would be 3.6 billion pixels. The size has
    // to be read from the header, because decoding first would ask for memory for all of them.
    r.push_back({"logo_claiming_a_huge_size_refused_before_decoding", nullptr,
                 putCompany(company({{"logo", dataUrl("image/png", pngHeaderClaiming(60000, 60000))}})), 400, "VALIDATION_FAILED",
                 fieldIs("logo", "Logo图片尺寸过大，请缩小后再上传")});
    // The character @ does not occur in base64. Just the field is checked here, not the wording.
    r.push_back({"logo_not_base64_refused", nullptr, putCompany(company({{"logo", "data:image/png;base64,@@@"}})), 400,
                 "VALIDATION_FAILED", fieldIs("logo")});
    // A client that edits another field sends the logo's address back unchanged. This has to keep
    // the stored picture, neither adding a second one nor removing the first.
    r.push_back({"logo_address_kept_when_unchanged", [](TestService& s) { setLogo(s, makePicture("png", 40, 40)); }, Call{}, 200,
                 "", [](TestService& s, const Answer& a) {
                     EXPECT_EQ(s.count("company_logos"), 1);
                     // The address in the answer must still lead to a picture.
                     expectCall(s, logoCall(a.body["logo"], "tenant_a_admin"), 200);
                 },
                 [](TestService& s, Call& c) {
                     // The address exists only once the setup has saved the logo, so the call is
                     // built here and takes the place of the empty Call{}.
                     auto current = expectCall(s, get("/company", "tenant_a_admin"), 200).body["logo"];
                     c = putCompany(company({{"logo", current}, {"contact", "李四"}}));
                 }});
    // The setup stores a picture 40 wide and the call sends one 50 wide, so the width tells which
    // of the two is served afterwards.
    r.push_back({"logo_replaced_leaves_one_stored", [](TestService& s) { setLogo(s, makePicture("png", 40, 40)); }, Call{}, 200, "",
                 [](TestService& s, const Answer& a) {
                     // The replaced picture has to be deleted, or old logos would pile up in the
                     // table.
                     EXPECT_EQ(s.count("company_logos"), 1);
                     EXPECT_EQ(decode(expectCall(s, logoCall(a.body["logo"], "tenant_a_admin"), 200).response.body).width, 50);
                 },
                 [](TestService&, Call& c) { c = putCompany(company({{"logo", dataUrl("image/png", makePicture("png", 50, 50))}})); }});
    // company() sends an empty logo, which removes the stored picture as well as the address.
    r.push_back({"logo_removed", [](TestService& s) { setLogo(s, makePicture("png", 40, 40)); }, putCompany(company()), 200, "",
                 [](TestService& s, const Answer& a) {
                     EXPECT_EQ(a.body["logo"], "");
                     EXPECT_EQ(s.count("company_logos"), 0);
                 }});
    // An address is accepted only if it is the company's current logo; a link to another site is
    // refused.
    r.push_back({"logo_address_of_another_picture_refused", nullptr,
                 putCompany(company({{"logo", "https://example.com/logo.png"}})), 400, "VALIDATION_FAILED", fieldIs("logo")});

    // --- business settings -------------------------------------------------------------------------------------
    r.push_back({"settings_default_reminder_is_seven_days", nullptr, get("/company/account-settings", "tenant_a_admin"), 200, "",
                 [](TestService&, const Answer& a) { EXPECT_EQ(a.body, json({{"saleWaitReminderDays", 7}})); }});
    // Both ends of the accepted range; the values just outside it, 0 and 366, are refused further
    // down.
    for (int days : {1, 365})
        r.push_back({"settings_accept_" + std::to_string(days), nullptr,
                     send("PUT", "/company/account-settings", "tenant_a_admin", json{{"saleWaitReminderDays", days}}), 200, "",
                     [days](TestService& s, const Answer& a) {
                         EXPECT_EQ(a.body, json({{"saleWaitReminderDays", days}}));
                         EXPECT_EQ(expectCall(s, get("/company/account-settings", "tenant_a_admin"), 200).body, a.body);
                         // The setting belongs to one tenant, so the other one keeps the default
                         // of 7.
                         EXPECT_EQ(expectCall(s, get("/company/account-settings", "tenant_b_admin"), 200).body["saleWaitReminderDays"], 7);
                     }});
    // The value is typed as json so that one table can hold whole numbers, a fraction, a text and
    // null. The text "7" is refused even though the number 7 would be fine.
    for (auto [name, value, message] : std::vector<std::tuple<const char*, json, const char*>>{
             {"settings_refuse_0", 0, "最少 1 天"},
             {"settings_refuse_366", 366, "最多 365 天"},
             {"settings_refuse_a_fraction", 2.5, "须为整数"},
             {"settings_refuse_text", "7", "须为整数"},
             {"settings_refuse_nothing", nullptr, "请输入天数"}})
        r.push_back({name, nullptr, send("PUT", "/company/account-settings", "tenant_a_admin", json{{"saleWaitReminderDays", value}}),
                     400, "VALIDATION_FAILED", fieldIs("saleWaitReminderDays", message)});

    // --- dictionary --------------------------------------------------------------------------------------------
    r.push_back({"dictionary_one_type_in_creation_order", seedDictionary,
                 get("/dictionary-items?type=recovery_channel&page=1&pageSize=20", "tenant_a_admin"), 200, "",
                 [](TestService&, const Answer& a) {
                     // The tag "hot" has another type and "old_shop" is deleted, so both are
                     // missing from the items and from the total as well.
                     EXPECT_EQ(a.body, json({{"items",
                                              {{{"id", "xianyu"}, {"type", "recovery_channel"}, {"label", "闲鱼"}, {"enabled", true}},
                                               {{"id", "wechat"}, {"type", "recovery_channel"}, {"label", "微信"}, {"enabled", true}}}},
                                             {"total", 2}}));
                 }});
    // No type is given and deleted items are asked for, so all four items of tenant A come back,
    // with the one of tenant B left out. The clerk may read this list although the company page is
    // closed to that login.
    r.push_back({"dictionary_reference_list_holds_every_type_and_the_deleted", seedDictionary,
                 get("/dictionary-items?page=1&pageSize=100&includeDeleted=true", "tenant_a_clerk"), 200, "",
                 [](TestService&, const Answer& a) {
                     EXPECT_EQ(strings(a.body["items"], "id"), (std::vector<std::string>{"xianyu", "wechat", "hot", "old_shop"}));
                     auto* deleted = byId(a.body["items"], "old_shop");
                     // Ends the check here if the item is missing, since the next comparison
                     // follows the pointer.
                     ASSERT_NE(deleted, nullptr);
                     // Still names the records that keep it, never offered as a choice.
                     EXPECT_EQ(*deleted, json({{"id", "old_shop"}, {"type", "recovery_channel"}, {"label", "旧店铺"},
                                               {"enabled", false}, {"deleted", true}}));
                 }});
    // Without any parameters the list covers all types but leaves out the deleted item.
    r.push_back({"dictionary_deleted_items_hidden_without_include_deleted", seedDictionary,
                 get("/dictionary-items", "tenant_a_admin"), 200, "", [](TestService&, const Answer& a) {
                     EXPECT_EQ(strings(a.body["items"], "id"), (std::vector<std::string>{"xianyu", "wechat", "hot"}));
                 }});
    // When deleted items are included the list serves to look up names, so it must come back
    // whole: 130 items although the page size asks for 100.
    r.push_back({"dictionary_reference_list_is_not_cut_at_100",
                 [](TestService& s) {
                     auto now = tools::nowMillis();
                     // Written straight to storage so that the creation times can be set by hand.
                     // Each item is one millisecond later than the one before, which fixes the
                     // order without waiting.
                     s.app().storage().write([&](soci::session& sql) {
                         for (int i = 0; i < 130; ++i)
                             storage::insert(sql, "dictionary_items",
                                             {{"tenant_id", s.tenantA}, {"id", "tag" + std::to_string(1000 + i)}, {"type", "account_tag"},
                                              {"label", "标签" + std::to_string(i)}, {"created_at", now + i}, {"updated_at", now}});
                     });
                 },
                 get("/dictionary-items?page=1&pageSize=100&includeDeleted=true", "tenant_a_admin"), 200, "",
                 [](TestService&, const Answer& a) {
                     EXPECT_EQ(a.body["items"].size(), 130u);
                     EXPECT_EQ(a.body["total"], 130);
                     // The last item has i = 129, and 1000 + 129 gives tag1129.
                     EXPECT_EQ(a.body["items"][129]["id"], "tag1129");
                 }});
    // The ordinary list does obey the page size: of 25 items, page 2 with 20 per page holds
    // numbers 21 to 25.
    r.push_back({"dictionary_pages_of_one_type",
                 [](TestService& s) {
                     // The ids run from reason101 to reason125 and have the same length, so
                     // sorting them as text gives the order of creation too.
                     for (int i = 1; i <= 25; ++i)
                         expectCall(s, send("POST", "/dictionary-items", "tenant_a_admin",
                                            newItem("reason" + std::to_string(100 + i), "after_sale_reason", "原因" + std::to_string(i))),
                                    200);
                 },
                 get("/dictionary-items?type=after_sale_reason&page=2&pageSize=20", "tenant_a_admin"), 200, "",
                 [](TestService&, const Answer& a) {
                     EXPECT_EQ(strings(a.body["items"], "id"),
                               (std::vector<std::string>{"reason121", "reason122", "reason123", "reason124", "reason125"}));
                     // The total counts the items on all pages, not the five shown.
                     EXPECT_EQ(a.body["total"], 25);
                 }});
    r.push_back({"dictionary_unknown_type_refused", nullptr, get("/dictionary-items?type=color", "tenant_a_admin"), 400,
                 "VALIDATION_FAILED", fieldIs("type")});
    r.push_back({"dictionary_reading_needs_a_key", nullptr, get("/dictionary-items", "tenant_a_nobody"), 403, "FORBIDDEN", nullptr});
    // Every type of the dictionary takes items.
    for (const char* type : {"recovery_channel", "distribution_tag", "guarantee", "sales_type", "account_tag", "after_sale_reason",
                             "sale_cancel_reason"})
        r.push_back({std::string("dictionary_item_of_type_") + type, nullptr,
                     send("POST", "/dictionary-items", "tenant_a_admin", newItem("item-1", type)), 200, "",
                     [type](TestService& s, const Answer& a) {
                         // The server must return the item exactly as it was sent, without further
                         // keys.
                         EXPECT_EQ(a.body, newItem("item-1", type));
                         auto listed = expectCall(s, get(std::string("/dictionary-items?type=") + type, "tenant_a_admin"), 200);
                         // The item just created is the only one of its type, so a new tenant has
                         // to start without ready-made entries.
                         EXPECT_EQ(listed.body["total"], 1);
                     }});
    // An id may contain neither spaces nor Chinese characters, and 65 characters are one too many;
    // the row after these shows that 64 are accepted.
    for (auto [name, id] : std::vector<std::pair<const char*, std::string>>{
             {"dictionary_id_with_space_refused", "zhuan zhuan"},
             {"dictionary_id_with_chinese_refused", "转转"},
             {"dictionary_id_over_64_refused", std::string(65, 'a')}})
        r.push_back({name, nullptr, send("POST", "/dictionary-items", "tenant_a_admin", newItem(id)), 400, "VALIDATION_FAILED",
                     fieldIs("id")});
    r.push_back({"dictionary_id_of_64_accepted", nullptr, send("POST", "/dictionary-items", "tenant_a_admin", newItem(std::string(64, 'a'))),
                 200, "", nullptr});
    // The id and the type are valid here, so the label with its 81 characters is the only thing
    // that can be refused.
    r.push_back({"dictionary_label_over_80_refused", nullptr,
                 send("POST", "/dictionary-items", "tenant_a_admin", newItem("zz", "recovery_channel", chinese(81))), 400,
                 "VALIDATION_FAILED", fieldIs("label", "请输入符合长度要求的内容")});
    // Ids are unique across all types of a tenant: "hot" is already an account tag and cannot
    // become a guarantee as well.
    r.push_back({"dictionary_id_taken_by_another_type_refused", seedDictionary,
                 send("POST", "/dictionary-items", "tenant_a_admin", newItem("hot", "guarantee")), 409, "DUPLICATE", fieldIs("id")});
    // A deleted item keeps its id for good. If the id could be used again, records that still
    // refer to the old item would suddenly show the new label.
    r.push_back({"dictionary_id_of_a_deleted_item_refused", seedDictionary,
                 send("POST", "/dictionary-items", "tenant_a_admin", newItem("old_shop")), 409, "DUPLICATE", fieldIs("id")});
    // Tenant B already has an item with this id, but uniqueness ends at the tenant, so tenant A
    // may use it too.
    r.push_back({"dictionary_id_of_another_tenant_is_free", seedDictionary,
                 send("POST", "/dictionary-items", "tenant_a_admin", newItem("b_only")), 200, "", nullptr});
    // Sending the id along is fine as long as it is the same one. The type is left out of the
    // request and must stay as it was.
    r.push_back({"dictionary_item_edited", seedDictionary,
                 send("PATCH", "/dictionary-items/wechat", "tenant_a_admin", json{{"id", "wechat"}, {"label", "微信群"}, {"enabled", false}}),
                 200, "", [](TestService& s, const Answer& a) {
                     EXPECT_EQ(a.body, json({{"id", "wechat"}, {"type", "recovery_channel"}, {"label", "微信群"}, {"enabled", false}}));
                     // The edit leaves one entry in the operation log, and its summary names the
                     // new label, not the old one.
                     EXPECT_EQ(s.count("operation_logs", "summary = '编辑收号渠道「微信群」'"), 1);
                 }});
    // The id in the body differs from the one in the path, so this would be a renaming, which is
    // refused.
    r.push_back({"dictionary_id_cannot_change", seedDictionary,
                 send("PATCH", "/dictionary-items/wechat", "tenant_a_admin", json{{"id", "wx"}, {"label", "微信"}}), 400,
                 "VALIDATION_FAILED", fieldIs("id", "标识创建后不可修改")});
    // To the calls that change items, a deleted one no longer exists: editing it gives 404, and so
    // does deleting it again in the next row.
    r.push_back({"dictionary_deleted_item_cannot_be_edited", seedDictionary,
                 send("PATCH", "/dictionary-items/old_shop", "tenant_a_admin", json{{"label", "复活"}}), 404, "NOT_FOUND", nullptr});
    r.push_back({"dictionary_deleted_item_cannot_be_deleted_again", seedDictionary,
                 send("DELETE", "/dictionary-items/old_shop", "tenant_a_admin"), 404, "NOT_FOUND", nullptr});
    // The item exists, but in tenant B, and the answer is the same 404 as for an unknown id.
    r.push_back({"dictionary_item_of_another_tenant_not_found", seedDictionary,
                 send("DELETE", "/dictionary-items/b_only", "tenant_a_admin"), 404, "NOT_FOUND", nullptr});
    // Deleting marks the row with a time and does not remove it, which is why the check counts
    // rows where deleted_at is set.
    r.push_back({"dictionary_id_with_percent_encoding", nullptr, Call{}, 204, "",
                 [](TestService& s, const Answer&) { EXPECT_EQ(s.count("dictionary_items", "deleted_at IS NOT NULL"), 1); },
                 [](TestService& s, Call& c) {
                     expectCall(s, send("POST", "/dictionary-items", "tenant_a_admin", newItem("a-b_c")), 200);
                     // %2D stands for "-" and %5F for "_", so the path has to be decoded to
                     // "a-b_c" before the item is looked up.
                     c = send("DELETE", "/dictionary-items/a%2Db%5Fc", "tenant_a_admin");
                 }});
    // The clerk can read the dictionary, as shown above, but needs a separate permission to add to
    // it.
    r.push_back({"dictionary_writing_needs_dictionary_manage", nullptr,
                 send("POST", "/dictionary-items", "tenant_a_clerk", newItem("zz")), 403, "FORBIDDEN", nullptr});
    return r;
}

}  // namespace

ORGANIZATION_TABLE(OrganizationCompany);

}  // namespace wb::test::organization
