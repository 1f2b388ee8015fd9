// Pure rules behind the workspace tools: the recent-pages list, query terms and match snippets.
#include <gtest/gtest.h>

#include "navigation/recent_paths.h"
#include "core/quick_search.h"

namespace wb {
namespace {

using Paths = std::vector<std::string>;

// Each row compares the whole returned list, so order counts as much as content. At the limit of
// 3, /d joins three stored paths and the last of the four, /c, is cut.
TEST(RecentPaths, VisitAndCut) {
    struct Case {
        const char* name;
        Paths before;
        std::string path;
        int limit;
        Paths after;
    };
    const Case cases[] = {
        {"first visit", {}, "/a", 8, {"/a"}},
        {"new path goes first", {"/a", "/b"}, "/c", 8, {"/c", "/a", "/b"}},
        {"known path moves to the front", {"/a", "/b", "/c"}, "/c", 8, {"/c", "/a", "/b"}},
        {"current page again changes nothing", {"/a", "/b"}, "/a", 8, {"/a", "/b"}},
        {"oldest falls off at the limit", {"/a", "/b", "/c"}, "/d", 3, {"/d", "/a", "/b"}},
        {"limit of one", {"/a"}, "/b", 1, {"/b"}},
        {"stored damage is dropped", {"/a", "bad", "/a", "/b?x=1", "/c"}, "/d", 8, {"/d", "/a", "/c"}},
    };
    for (const auto& c : cases) EXPECT_EQ(navigation::visit(c.before, c.path, c.limit), c.after) << c.name;
}

TEST(QueryTerms, SplitFoldAndDeduplicate) {
    struct Case {
        std::string raw;
        std::string text;
        std::vector<std::string> terms;
    };
    // The text loses only its outer blanks and keeps inner spacing and case, while terms are
    // folded and unique in order of first appearance: "ab AB aB" stays as typed in text but yields
    // the single term ab.
    const Case cases[] = {
        {"", "", {}},
        {"  王明  ", "王明", {"王明"}},
        {"WangMing  销售", "WangMing  销售", {"wangming", "销售"}},
        {"王\u3000明", "王\u3000明", {"王", "明"}},  // ideographic space separates terms
        {"\u3000王明\u3000", "王明", {"王明"}},
        {"ab AB aB", "ab AB aB", {"ab"}},
        {"É", "É", {"É"}},  // only ASCII letters fold, the same on both databases
    };
    for (const auto& c : cases) {
        auto q = quick_search::parse(c.raw);
        EXPECT_EQ(q.text, c.text) << c.raw;
        EXPECT_EQ(q.terms, c.terms) << c.raw;
    }
}

TEST(QueryTerms, Snippet) {
    const std::string longText = "本月共入库三十二个账号，其中售出八个王者荣耀账号，回收两个，库存周转良好，下月计划加大收号力度。";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> terms;
        // Counted in characters, not bytes, with the ellipses on top: at 10 the cut holds two
        // characters before 王者, the hit itself and six after it.
        std::size_t max;
        std::string expected;
    };
    // An empty result stands for no hit. Among several terms the one found earliest in the text
    // decides the cut, whatever the order of the list: 入库 wins over 回收.
    const Case cases[] = {
        {"no match", "入库三十二个", {"王者"}, 40, ""},
        {"short text whole", "售出王者账号", {"王者"}, 40, "售出王者账号"},
        {"case folded", "WangMing", {"wang"}, 40, "WangMing"},
        {"line breaks flattened", "第一行\n王者", {"王者"}, 40, "第一行 王者"},
        {"cut around the hit on character boundaries", longText, {"王者"}, 10, "…八个王者荣耀账号，回…"},
        {"hit at the start keeps the start", longText, {"本月"}, 6, "本月共入库三…"},
        {"hit at the end keeps the end", longText, {"力度"}, 6, "…大收号力度。"},
        {"earliest of several terms", longText, {"回收", "入库"}, 4, "…共入库三…"},
    };
    for (const auto& c : cases) EXPECT_EQ(quick_search::snippet(c.text, c.terms, c.max), c.expected) << c.name;
}

}  // namespace
}  // namespace wb
