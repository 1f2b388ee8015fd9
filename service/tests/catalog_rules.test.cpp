// The catalogue's rules that need no storage: codes from names, image headers, the fixed fields' settings and
// the server tree.
#include <gtest/gtest.h>

#include "catalog/attributes.h"
#include "catalog/codes.h"
#include "catalog/games.h"
#include "catalog/images.h"
#include "catalog/servers.h"
#include "catalog_table.h"

namespace wb::test::catalog {
namespace {

using namespace wb::catalog;

// Each Chinese character contributes its pinyin initial; Latin letters are upper-cased and digits
// kept. 三角洲行动 (san jiao zhou xing dong) becomes SJZXD. The limit cuts the finished code, so eight
// initials with a limit of 4 leave CYHX. A name that yields nothing gives an empty string, which
// callers must handle.
TEST(CatalogueCodes, FromNames) {
    struct Case {
        std::string name;
        std::size_t max;
        std::string code;
    };
    for (const auto& c : std::vector<Case>{
             {"三角洲行动", 32, "SJZXD"},
             {"QQ登录", 16, "QQDL"},
             {"qq登录", 16, "QQDL"},
             {"ＱＱ飞车２", 16, "QQFC2"},      // full-width letters and digits
             {"王者荣耀 - 安卓", 16, "WZRYAZ"},  // spaces and punctuation dropped
             {"穿越火线：枪战王者", 4, "CYHX"},  // cut to the limit
             {"😀🎮", 16, ""},                   // nothing gives a letter
             {"", 16, ""},
         })
        EXPECT_EQ(codeFromName(c.name, c.max), c.code) << c.name;
}

TEST(CatalogueCodes, CollisionsGetTheNextFreeDigitWithinTheLimit) {
    std::set<std::string> taken = {"QQDL", "QQDL2", "ABCD", "ABC2", "ABC3"};
    auto isTaken = [&](const std::string& c) { return taken.count(c) > 0; };
    // QQDL and QQDL2 are both taken, so the search goes on to 3. Suffixes start at 2, and a free
    // base such as WXDL stays without one.
    EXPECT_EQ(uniqueCode("QQ登录", 16, "TYPE", isTaken), "QQDL3");
    EXPECT_EQ(uniqueCode("微信登录", 16, "TYPE", isTaken), "WXDL");
    // Appending must not pass the limit: the base is cut to make room.
    EXPECT_EQ(uniqueCode("ABCD", 4, "TYPE", isTaken), "ABC4");
    // A lone punctuation mark gives no letters, so the fallback word passed in becomes the base
    // and is used as it stands when free.
    EXPECT_EQ(uniqueCode("！", 16, "SERVER", isTaken), "SERVER");
}

TEST(CatalogueCodes, Patterns) {
    // Only upper-case letters and digits pass, with at least one character and at most the given
    // limit; 17 letters against 16 fail.
    for (auto [code, ok] : std::vector<std::pair<std::string, bool>>{
             {"SJZXD", true}, {"A1", true}, {"", false}, {"sjzxd", false}, {"SJ-ZXD", false}, {std::string(17, 'A'), false}})
        EXPECT_EQ(isCatalogueCode(code, 16), ok) << code;
    // Attribute codes also allow lower case, underscore and hyphen, but must begin with a letter
    // or digit. The length limit is 64 inclusive.
    for (auto [code, ok] : std::vector<std::pair<std::string, bool>>{{"field_0a1b", true},
                                                                     {"Level-2", true},
                                                                     {"9lives", true},
                                                                     {"_level", false},
                                                                     {"-level", false},
                                                                     {"等级", false},
                                                                     {"a b", false},
                                                                     {std::string(64, 'a'), true},
                                                                     {std::string(65, 'a'), false}})
        EXPECT_EQ(isAttributeCode(code), ok) << code;
}

TEST(ImageHeaders, TypeAndSizeFromTheBytes) {
    struct Case {
        std::string name;
        std::string bytes;
        std::optional<ImageType> type;
        // The zero defaults let the refused cases omit a size; the loop never compares them.
        std::uint32_t width = 0, height = 0;
    };
    std::string progressive = jpegBytes(640, 480);
    // The frame marker of the generated JPEG sits at offsets 20 and 21, so changing byte 21 turns
    // a baseline frame into a progressive one. This and the insert at 20 below depend on the
    // layout jpegBytes produces.
    progressive[21] = '\xC2';  // SOF2
    std::string withFill = jpegBytes(10, 20);
    withFill.insert(20, "\xFF");  // a fill byte before the frame marker
    // A Huffman table segment goes between the start marker and the rest of the file. Its marker
    // C4 lies in the same range as the frame markers but is not one, so a reader that took it for
    // a frame would return a wrong size. The explicit length 8 keeps the zero bytes in the string.
    std::string dht = std::string("\xFF\xD8\xFF\xC4\x00\x04\x00\x00", 8) + jpegBytes(7, 9).substr(2);
    // Width and height are little-endian: 80 02 is 0x0280, or 640, and e0 01 is 0x01e0, or 480.
    // The RIFF and chunk lengths are left zero, so detection must not depend on them.
    std::string lossy = "RIFF" + std::string(4, '\0') + "WEBPVP8 " + std::string(4, '\0') + std::string("\x10\x02\x00\x9d\x01\x2a", 6) +
                        std::string("\x80\x02\xe0\x01", 4);  // 640 × 480
    // The four bytes after 2f read little-endian as 0x0077807f. The low 14 bits are 127, giving
    // width 128, and the next 14 are 478, giving height 479.
    std::string lossless = "RIFF" + std::string(4, '\0') + "WEBPVP8L" + std::string(4, '\0') + "\x2f" +
                           std::string("\x7f\x80\x77\x00", 4) + std::string(5, '\0');  // 128 × 479: (w-1) | (h-1) << 14
    // The cut cases end just before the size is complete. A PNG needs 24 bytes to reach the end of
    // its height, and 23 are given; the JPEG is cut after 26 bytes, between the two bytes of its
    // height.
    for (const auto& c : std::vector<Case>{
             {"png", pngBytes(300, 200), ImageType::Png, 300, 200},
             {"jpeg", jpegBytes(1024, 768), ImageType::Jpeg, 1024, 768},
             {"progressive jpeg", progressive, ImageType::Jpeg, 640, 480},
             {"jpeg with fill byte", withFill, ImageType::Jpeg, 10, 20},
             {"jpeg with a table before the frame", dht, ImageType::Jpeg, 7, 9},
             {"webp extended", webpBytes(1920, 1080), ImageType::Webp, 1920, 1080},
             {"webp lossy", lossy, ImageType::Webp, 640, 480},
             {"webp lossless", lossless, ImageType::Webp, 128, 479},
             {"gif", "GIF89a" + std::string(30, '\0'), std::nullopt},
             {"png cut short", pngBytes(300, 200).substr(0, 23), std::nullopt},
             {"png without IHDR first", std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "tEXt" + std::string(20, '\0'), std::nullopt},
             {"jpeg with a scan before any frame", std::string("\xFF\xD8\xFF\xDA\x00\x02", 6) + std::string(20, '\0'), std::nullopt},
             {"jpeg with a broken segment", std::string("\xFF\xD8\x00\x00", 4) + std::string(20, '\0'), std::nullopt},
             {"jpeg frame cut short", jpegBytes(10, 10).substr(0, 26), std::nullopt},
             {"empty", "", std::nullopt},
         }) {
        auto info = inspectImage(c.bytes);
        // Has to be an ASSERT: if an image were wrongly accepted, reading c.type below would
        // dereference an empty optional.
        ASSERT_EQ(info.has_value(), c.type.has_value()) << c.name;
        if (!info) continue;
        EXPECT_EQ(info->type, *c.type) << c.name;
        EXPECT_EQ(info->width, c.width) << c.name;
        EXPECT_EQ(info->height, c.height) << c.name;
    }
}

TEST(ImageHeaders, DataUrlsAgainstTheRules) {
    // acceptDataUrl returns either a refusal message or the accepted image. This flattens both to
    // text so one comparison covers each outcome.
    auto message = [](const std::string& url, const ImageRule& rule) {
        auto r = acceptDataUrl(url, rule);
        return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : std::string("ok");
    };
    const std::string wrongIcon = "请选择2MiB以内的PNG或JPEG图片";
    // Both icon limits are inclusive: 2097152 bytes is exactly 2 MiB, and 4096 pixels a side still
    // passes. The next two lines go one byte and then one pixel beyond.
    EXPECT_EQ(message(dataUrl("image/png", pngBytes(4096, 4096, 2097152)), iconRule()), "ok");
    EXPECT_EQ(message(dataUrl("image/png", pngBytes(4096, 1, 2097153)), iconRule()), wrongIcon);
    EXPECT_EQ(message(dataUrl("image/png", pngBytes(1, 4097)), iconRule()), "游戏图标的宽高不能超过4096像素");
    EXPECT_EQ(message(dataUrl("image/webp", webpBytes(10, 10)), iconRule()), wrongIcon);
    EXPECT_EQ(message(dataUrl("image/webp", webpBytes(10, 10)), coverRule()), "ok");
    // 5242880 bytes is exactly 5 MiB and passes; 9000 pixels a side also passes, so the 4096 limit
    // belongs to icons and not to covers.
    EXPECT_EQ(message(dataUrl("image/png", pngBytes(9000, 9000, 5242880)), coverRule()), "ok");
    EXPECT_EQ(message(dataUrl("image/png", pngBytes(10, 10, 5242881)), coverRule()), "图片超过5MiB，无法上传");
    // Four ways to be malformed: no base64 marker, no data: prefix, a payload of three characters
    // where base64 needs multiples of four, and no comma. All get the same message as a wrong
    // type.
    for (const std::string& url : {std::string("data:image/png,") + "abc", std::string("image/png;base64,AAAA"),
                                   std::string("data:image/png;base64,AAA"), std::string("data:image/png;base64")})
        EXPECT_EQ(message(url, iconRule()), wrongIcon) << url;
    // A payload far too long is refused before it is decoded.
    EXPECT_EQ(message("data:image/png;base64," + std::string(3'000'000, '!'), iconRule()), wrongIcon);
}

TEST(FixedFields, EffectiveSettings) {
    struct Case {
        std::string key;
        FieldSettings settings;
        bool required, shown;
    };
    // A setting replaces the field's default only where it is given. A field is required if the
    // setting or else the default says so and the field may be required at all; it is shown if it
    // is required or visible. So hiding password has no effect until required is also switched
    // off, while rebindAt ignores required and stays hidden.
    for (const auto& c : std::vector<Case>{
             {"uid", {}, false, true},
             {"password", {}, true, true},
             {"rebindAt", {}, false, false},
             {"rebindAt", {{"rebindAt", {.visible = true}}}, false, true},
             {"rebindAt", {{"rebindAt", {.required = true}}}, false, false},  // may not be required
             {"negotiable", {{"negotiable", {.required = true, .visible = false}}}, false, false},
             {"uid", {{"uid", {.required = true, .visible = false}}}, true, true},  // required means shown
             {"password", {{"password", {.required = false, .visible = false}}}, false, false},
             {"password", {{"password", {.visible = false}}}, true, true},  // required by default
             {"sellerPhone", {{"sellerPhone", {.visible = false}}}, false, false},
             {"level", {{"level", {.required = true}}}, false, true},  // not a fixed field
         }) {
        auto rule = effectiveField(c.settings, c.key);
        EXPECT_EQ(rule.required, c.required) << c.key;
        EXPECT_EQ(rule.shown, c.shown) << c.key;
    }
    // The size and both ends of the list are pinned, so adding, removing or moving a field at
    // either end must be matched here.
    EXPECT_EQ(fixedFields().size(), 17u);
    EXPECT_EQ(fixedFields().front().key, "uid");
    EXPECT_EQ(fixedFields().back().key, "notes");
}

TEST(ServerTree, ParentRules) {
    // r1 is a region with one server under it, r2 is a disabled region and r3 an empty one; each
    // refusal below needs one of these shapes.
    std::vector<GameServer> entries = {
        {.id = "r1", .gameId = "g", .name = "官服"},
        {.id = "s1", .gameId = "g", .parentId = "r1", .name = "天空岛"},
        {.id = "r2", .gameId = "g", .name = "B服", .enabled = false},
        {.id = "r3", .gameId = "g", .name = "渠道服"},
    };
    struct Case {
        std::string entry, parent;
        std::optional<std::string> problem;
    };
    // An empty entry stands for one not yet created, and an empty parent for the top level. The
    // tree has two levels: s1 cannot be a parent because it has one, and r1 cannot move under r3
    // because s1 would land on a third level. Moving s1 from r1 to r3 is fine.
    for (const auto& c : std::vector<Case>{
             {"", "", std::nullopt},
             {"", "r1", std::nullopt},
             {"s1", "r3", std::nullopt},
             {"r1", "", std::nullopt},
             {"", "s1", "只能选择大区作为所属大区"},
             {"", "r2", "所属大区已停用"},
             {"", "nope", "所属大区不存在"},
             {"r3", "r3", "所属大区不能是自己"},
             {"r1", "r3", "该大区下已有服务器，不能再设置所属大区"},
         })
        EXPECT_EQ(parentProblem(c.entry, c.parent, entries), c.problem) << c.entry << " under " << c.parent;
    EXPECT_EQ(displayPath(entries[1], entries), "官服 / 天空岛");
    EXPECT_EQ(displayPath(entries[0], entries), "官服");
}

TEST(AttributeKinds, ValueKindsAndOptions) {
    for (const auto& k : controlKinds()) {
        // Compares addresses, not contents: the lookup must return the entry of the shared table
        // itself. It also fails if two entries use the same control name, since the later one
        // could not be found.
        EXPECT_EQ(findControlKind(k.control), &k);
    }
    EXPECT_EQ(controlKinds().size(), 11u);
    // The two checkbox kinds can still be looked up but are no longer offered, which is what the
    // legacy definition below relies on.
    EXPECT_FALSE(findControlKind("checkbox")->offered);
    EXPECT_FALSE(findControlKind("checkbox_group")->offered);
    for (auto [value, options] : std::vector<std::pair<std::string, bool>>{
             {"option", true}, {"option_list", true}, {"string", false}, {"boolean", false}, {"image", false}})
        EXPECT_EQ(carriesOptions(value), options) << value;
    // A legacy kind stays valid on a definition that already has it.
    AttributeDefinition legacy{.id = "d", .code = "old", .label = "旧", .controlType = "checkbox", .valueType = "boolean"};
    // The same definition passes when the stored one already has this kind and is refused when
    // nothing is stored, so new definitions cannot take a retired kind.
    EXPECT_EQ(definitionProblem(legacy, {.stored = &legacy}), std::nullopt);
    EXPECT_TRUE(definitionProblem(legacy, {}).has_value());
}

}  // namespace
}  // namespace wb::test::catalog
