// The asset table: the lookup order of a page request and the generated table's faithfulness to dist/.
#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "assets.hpp"
#include "signature.hpp"

namespace host {
AssetSpan fixture_assets();
}

namespace {

namespace fs = std::filesystem;

// Reads in binary so that bytes compare exactly. A file that can't be opened gives an empty
// string, not an error.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// served is the key of the entry expected in answer. fallback tells an index page sent because
// nothing matched from one that was found by the lookup itself.
struct LookupCase {
  const char* request;
  const char* served;
  bool fallback;
};

class AssetLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(AssetLookup, ServesTheEntryOfTheLookupOrder) {
  host::AssetTable table(host::fixture_assets());
  auto c = GetParam();
  auto asset = table.serve(c.request);
  EXPECT_EQ(asset.key, c.served) << "request " << c.request;
  EXPECT_EQ(asset.fallback, c.fallback) << "request " << c.request;
  // relative_path drops the leading slash; without that, joining an absolute path would discard
  // the fixture folder. "/assets/app-1.js" becomes "assets/app-1.js" beneath it.
  EXPECT_EQ(asset.bytes, slurp(fs::path(WB_FIXTURE_DIST) / fs::path(c.served).relative_path()));
}

// The cases pin the order: "/about" finds "/about.html" and "/docs" finds "/docs/index.html",
// while "/docs/" with its trailing slash matches nothing and falls back. Percent escapes work in
// either letter case, and the malformed "%ZZ" leads to the fallback rather than an error.
INSTANTIATE_TEST_SUITE_P(
    Table, AssetLookup,
    ::testing::Values(LookupCase{"/", "/index.html", false}, LookupCase{"", "/index.html", false},
                      LookupCase{"/index.html", "/index.html", false},
                      LookupCase{"/login", "/index.html", true}, LookupCase{"/select-workspace", "/index.html", true},
                      LookupCase{"/m/upload/abc", "/index.html", true},
                      LookupCase{"/assets/app-1.js", "/assets/app-1.js", false},
                      LookupCase{"/about", "/about.html", false}, LookupCase{"/docs", "/docs/index.html", false},
                      LookupCase{"/docs/", "/index.html", true},
                      LookupCase{"/assets/%E4%B8%AD.svg", "/assets/中.svg", false},
                      LookupCase{"/assets/%e4%b8%ad.svg", "/assets/中.svg", false},
                      LookupCase{"/assets/中.svg", "/assets/中.svg", false},
                      // Leaving the table is not possible: there is no file system behind it.
                      LookupCase{"/../../etc/passwd", "/index.html", true},
                      LookupCase{"/assets/../about.html", "/index.html", true},
                      LookupCase{"/%2e%2e/%2e%2e/etc/passwd", "/index.html", true},
                      LookupCase{"//about", "/index.html", true}, LookupCase{"/assets/%ZZ.svg", "/index.html", true}));

TEST(AssetTable, ContentTypesFollowTheFileKind) {
  host::AssetTable table(host::fixture_assets());
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"}, {"/assets/app-1.js", "text/javascript"},
      {"/assets/app.css", "text/css"},             {"/assets/中.svg", "image/svg+xml"},
      {"/assets/font.woff2", "font/woff2"}};
  for (auto [path, type] : cases) {
    auto* entry = table.find(path);
    // ASSERT ends the test here, because the next line dereferences entry.
    ASSERT_NE(entry, nullptr) << path;
    EXPECT_STREQ(entry->content_type, type) << path;
  }
}

TEST(AssetTable, PercentDecoding) {
  EXPECT_EQ(host::percent_decode("/a%20b"), "/a b");
  EXPECT_EQ(host::percent_decode("/%E4%B8%AD"), "/中");
  // A percent sign without two hex digits after it stays as written: here none follow, then just
  // one, then "g1", whose first character isn't hex.
  EXPECT_EQ(host::percent_decode("/100%"), "/100%");
  EXPECT_EQ(host::percent_decode("/%4"), "/%4");
  EXPECT_EQ(host::percent_decode("/%g1"), "/%g1");
}

TEST(AssetTable, DamagedEntryIsReportedNotServedAsGarbage) {
  static const char junk[] = "not brotli at all";
  // sizeof counts the terminating zero, so the entry holds the 17 characters of the text.
  host::AssetEntry entries[] = {{"/index.html", "text/html; charset=utf-8", junk, sizeof junk - 1, 100, nullptr}};
  host::AssetTable table({entries, 1});
  EXPECT_THROW(table.serve("/"), std::runtime_error);
}

// Every file of the built client is in the table under its absolute path, byte for byte, and every script
// carries the SHA-256 of its contents.
TEST(DistTable, HoldsEveryFileOfDist) {
  host::AssetTable table(host::dist_assets());
  fs::path dist = WB_DIST_DIR;
  std::size_t files = 0;
  for (auto& e : fs::recursive_directory_iterator(dist)) {
    if (!e.is_regular_file()) continue;
    ++files;
    // A file at assets/a.js under dist gets the key "/assets/a.js"; generic_string gives forward
    // slashes.
    std::string key = "/" + fs::relative(e.path(), dist).generic_string();
    const host::AssetEntry* entry = table.find(key);
    ASSERT_NE(entry, nullptr) << key;
    std::string bytes = slurp(e.path());
    EXPECT_EQ(host::AssetTable::decompress(*entry), bytes) << key;
    bool script = e.path().extension() == ".js" || e.path().extension() == ".mjs";
    if (!script) {
      EXPECT_EQ(entry->script_hash, nullptr) << key;
      continue;
    }
    // Must stop on null, since the comparison below reads the hash as a string.
    ASSERT_NE(entry->script_hash, nullptr) << key;
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    // The expected form is that of a Content-Security-Policy hash source: base64 over the 32 raw
    // digest bytes, not over their hex text.
    EXPECT_EQ(entry->script_hash, "sha256-" + host::base64_encode(std::string(reinterpret_cast<char*>(digest), sizeof digest)))
        << key;
  }
  // The loop shows that each file has an entry; equal counts show that the table holds nothing
  // beyond them.
  EXPECT_EQ(table.size(), files);
  // Also catches an empty dist folder, for which the loop and the count would pass without
  // checking anything.
  EXPECT_NE(table.find("/index.html"), nullptr);
}

}  // namespace
