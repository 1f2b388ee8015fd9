// Plain rules: forwarding, downloads, OS facts and version precedence.
#include <gtest/gtest.h>

#include <set>

#include "config.hpp"
#include "os_info.hpp"
#include "policy.hpp"
#include "semver.hpp"

namespace {

// The match covers a whole path segment from the start of the path: /api/v1 counts alone or when a
// slash follows it.
TEST(Forwarding, OnlyTheServicePathIsForwarded) {
  for (const char* p : {"/api/v1", "/api/v1/", "/api/v1/auth/status", "/api/v1/game-accounts/12"})
    EXPECT_TRUE(host::is_service_path(p)) << p;
  // A plain prefix comparison would let /api/v10/x and /api/v1x through, and a search anywhere in
  // the text would accept /assets/api/v1/x.
  for (const char* p : {"/api", "/api/v10/x", "/api/v1x", "/apiv1/", "/assets/api/v1/x", "/login", "/", ""})
    EXPECT_FALSE(host::is_service_path(p)) << p;
}

TEST(Forwarding, TargetKeepsPathAndQueryDropsFragment) {
  const std::pair<const char*, const char*> cases[] = {
      {"app://localhost/api/v1/auth/status", "http://127.0.0.1:8686/api/v1/auth/status"},
      {"app://localhost/api/v1/game-accounts?page=2&q=%E4%B8%AD", "http://127.0.0.1:8686/api/v1/game-accounts?page=2&q=%E4%B8%AD"},
      {"app://localhost/api/v1/x#frag", "http://127.0.0.1:8686/api/v1/x"},
  };
  for (auto [uri, target] : cases) EXPECT_EQ(host::service_target("http://127.0.0.1:8686", uri), target);
  // A base that already ends in a slash must not produce a double slash before api.
  EXPECT_EQ(host::service_target("http://127.0.0.1:8686/", "app://localhost/api/v1/a"), "http://127.0.0.1:8686/api/v1/a");
}

TEST(Forwarding, CookiesStayWithTheHost) {
  for (const char* h : {"Accept", "content-type", "Idempotency-Key", "Accept-Language", "User-Agent"})
    EXPECT_TRUE(host::forward_request_header(h)) << h;
  // Header names are compared without regard to case, so both spellings of Cookie must be refused.
  for (const char* h : {"Cookie", "cookie", "Host", "Origin", "Authorization-Host", "Connection", "Content-Length"})
    EXPECT_FALSE(host::forward_request_header(h)) << h;
  for (const char* h : {"Set-Cookie", "set-cookie", "Connection", "Transfer-Encoding", "Content-Length", "Content-Encoding"})
    EXPECT_FALSE(host::forward_response_header(h)) << h;
  for (const char* h : {"Content-Type", "X-Request-Id", "Cache-Control", "Retry-After"})
    EXPECT_TRUE(host::forward_response_header(h)) << h;
}

TEST(Updates, ReservedNamesAreNoRealUpdateAddress) {
  // The decision rests on the host name, whatever its letter case, port, user part or trailing
  // dot. An address without a host, or text that is no URL, counts as a placeholder too.
  for (const char* url : {"https://update.workbench.example/download/console/latest.json",
                          "https://EXAMPLE/download/console/latest.json", "https://updates.invalid/x",
                          "https://host.test:8443/x", "https://localhost/x", "https://a.localhost./x",
                          "https://example.com/x", "https://cdn.example.org:443/x", "https://user@example.net/x",
                          "https:///download/console/latest.json", "not a url"})
    EXPECT_TRUE(host::is_placeholder_address(url)) << url;
  // Reserved names match only as whole labels at the end of the host, so notexample, testing.cn
  // and example.com.cn are real. Literal loopback addresses are real as well, unlike localhost.
  for (const char* url : {"https://updates.chengxing.cn/download/console/latest.json", "https://127.0.0.1:18443/x",
                          "https://example.com.cn/x", "https://notexample/x", "https://testing.cn/x",
                          "https://[::1]:8443/x"})
    EXPECT_FALSE(host::is_placeholder_address(url)) << url;
}

TEST(Downloads, NeverOverwriteAndStayInTheFolder) {
  std::set<std::string> existing = {"/d/报表.xlsx", "/d/报表 (1).xlsx", "/d/README", "/d/下载文件"};
  // The existence check is passed in, so the set stands for the folder and no file is touched.
  auto exists = [&](const std::string& p) { return existing.count(p) > 0; };
  // With 报表.xlsx and 报表 (1).xlsx taken, the first free number is 2, and it goes before the
  // extension. Only the last path component survives, with both kinds of slash as separators.
  // Names that leave nothing, such as "..", become 下载文件, which is taken here and so gets (1).
  const std::pair<const char*, const char*> cases[] = {
      {"新表.xlsx", "/d/新表.xlsx"},
      {"报表.xlsx", "/d/报表 (2).xlsx"},
      {"README", "/d/README (1)"},
      {"../../etc/passwd", "/d/passwd"},
      {"a/b\\c.csv", "/d/c.csv"},
      {"..", "/d/下载文件 (1)"},
      {"", "/d/下载文件 (1)"},
      {".bashrc", "/d/bashrc"},
      {"bad\x01name\n.txt", "/d/badname.txt"},
  };
  for (auto [suggested, path] : cases) EXPECT_EQ(host::unique_download_path("/d", suggested, exists), path) << suggested;
}

TEST(OsInfo, ReadsVersionAndArchitecture) {
  auto info = host::make_os_info("NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n", "6.1.0", "x86_64", "zh_CN.UTF-8");
  EXPECT_EQ(info.version, "12");
  EXPECT_EQ(info.arch, "x86_64");
  EXPECT_EQ(info.locale, "zh-CN");
  auto record = host::os_record(info);
  // Whole objects are compared, so an extra or missing key fails as surely as a wrong value.
  EXPECT_EQ(record, (nlohmann::json{{"eol", "\n"}, {"os_type", "linux"}, {"platform", "linux"}, {"family", "unix"},
                                    {"version", "12"}, {"arch", "x86_64"}, {"exe_extension", ""}}));
  // Without a VERSION_ID the kernel release serves as the version.
  EXPECT_EQ(host::make_os_info("", "6.1.0-18-amd64", "aarch64", "C").version, "6.1.0-18-amd64");
  EXPECT_EQ(host::make_os_info("", "", "", "C").locale, "en-US");
  EXPECT_EQ(host::bcp47_locale("en_US@euro"), "en-US");
}

TEST(TargetName, NamesThisPlatform) {
#if defined(__x86_64__)
  EXPECT_EQ(host::target_name(), "linux-x86_64");
#elif defined(__aarch64__)
  EXPECT_EQ(host::target_name(), "linux-aarch64");
#endif
}

struct Order {
  const char* lower;
  const char* higher;
};

TEST(SemVer, PrecedenceTable) {
  // Numeric identifiers compare as numbers, so alpha.2 comes before alpha.10, and they rank below
  // words. A pre-release ranks below its release, and a leading v or V is ignored.
  const Order cases[] = {
      {"0.0.1-alpha.1", "0.0.1"},       {"0.0.1-alpha.1", "0.0.1-alpha.2"}, {"0.0.1-alpha.2", "0.0.1-alpha.10"},
      {"0.0.1-alpha", "0.0.1-alpha.1"}, {"0.0.1-alpha.1", "0.0.1-beta"},    {"0.0.1-1", "0.0.1-alpha"},
      {"0.0.1", "0.0.2"},               {"0.9.0", "1.0.0"},                 {"1.9.9", "1.10.0"},
      {"0.0.1-rc.1", "v0.0.1"},         {"1.0.0", "V1.0.1"},
  };
  for (auto [lo, hi] : cases) {
    auto a = host::SemVer::parse(lo), b = host::SemVer::parse(hi);
    // Stops here when either side does not parse, because the comparisons below dereference both.
    ASSERT_TRUE(a && b) << lo << " " << hi;
    EXPECT_LT(host::compare(*a, *b), 0) << lo << " < " << hi;
    EXPECT_GT(host::compare(*b, *a), 0) << hi << " > " << lo;
  }
  // Build metadata takes no part in precedence, so these two are equal.
  EXPECT_EQ(host::compare(*host::SemVer::parse("1.0.0+build.5"), *host::SemVer::parse("v1.0.0")), 0);
  for (const char* bad : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.0.0-", "1.0.0-a..b", "1.0.0-01", "x.y.z", "1.0.0 "})
    EXPECT_FALSE(host::SemVer::parse(bad)) << bad;
}

}  // namespace
