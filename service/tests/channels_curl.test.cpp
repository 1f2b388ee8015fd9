// Reading a pasted "copy as cURL" command in the forms browsers produce, and refusing what is not one.
#include <gtest/gtest.h>

#include "channels/curl_session.h"

namespace wb::channels {
namespace {

// One row pairs a pasted command with what parseCurl must make of it. The url, method, cookie and
// body are compared whole, while someHeaders may name only part of the headers, so a row that
// leaves it empty checks nothing about them.
struct Accepted {
    const char* name;
    std::string text;
    std::string url;
    // Without -X a command that carries data becomes POST and any other GET; an explicit -X wins,
    // as in the row that sends two -d values with PUT.
    std::string method;
    // Holds what the cookie headers and -b give together: 'Cookie: a=1' with -b 'b=2' yields "a=1;
    // b=2", and -b cookies.txt, which has no name=value pair, adds nothing.
    std::string cookie;
    std::vector<std::pair<std::string, std::string>> someHeaders;  // must be among the headers, in this order
    // Repeated -d values are joined with an ampersand, so 'k=v' and 'k2=v2' become "k=v&k2=v2".
    std::string body;
};

TEST(ParseCurl, ReadsTheFormsBrowsersCopy) {
    const std::vector<Accepted> cases = {
        {"shell form with line ends",
         "curl 'https://www.pangxie.test/api/user?id=1&x=2' \\\n"
         "  -H 'accept: application/json, text/plain, */*' \\\n"
         "  -H 'cookie: sid=abc123; uid=9' \\\n"
         "  -H 'user-agent: Mozilla/5.0 (X11; Linux x86_64)' \\\n"
         "  --compressed",
         "https://www.pangxie.test/api/user?id=1&x=2", "GET", "sid=abc123; uid=9",
         {{"accept", "application/json, text/plain, */*"}, {"cookie", "sid=abc123; uid=9"}, {"user-agent", "Mozilla/5.0 (X11; Linux x86_64)"}},
         ""},
        {"shell form with CR LF line ends", "curl 'https://a.test/' \\\r\n  -b 'sid=1'\r\n", "https://a.test/", "GET", "sid=1", {}, ""},
        {"ANSI-C quoted body and header",
         "curl 'https://a.test/login' -H $'cookie: sid=\\'q\\'' --data-raw $'{\"name\":\"\\u5f20\\u4e09\\\\n\"}'",
         "https://a.test/login", "POST", "sid='q'", {}, "{\"name\":\"张三\\n\"}"},
        {"double quotes with escapes", "curl \"https://a.test/p\" -H \"Cookie: a=\\\"1\\\"; b=\\$2\"", "https://a.test/p", "GET",
         "a=\"1\"; b=$2", {}, ""},
        {"-b and a cookie header together", "curl https://a.test/ -H 'Cookie: a=1' -b 'b=2' -b cookies.txt", "https://a.test/", "GET",
         "a=1; b=2", {}, ""},
        {"method and bundled switches", "curl -sSL -X PUT https://a.test/x -H 'x-token: t1' -d 'k=v' -d 'k2=v2'", "https://a.test/x",
         "PUT", "", {{"x-token", "t1"}}, "k=v&k2=v2"},
        {"option value in the same word", "curl -XPOST -H'cookie: s=1' 'https://a.test/'", "https://a.test/", "POST", "s=1", {}, ""},
        {"--url and a user agent", "curl --url 'https://a.test/u' -A 'Agent/1' -e 'https://a.test/'", "https://a.test/u", "GET", "",
         {{"User-Agent", "Agent/1"}, {"Referer", "https://a.test/"}}, ""},
        {"command prompt form",
         "curl ^\"https://www.panzhi.test/api/me?a=1^&b=2^\" ^\n"
         "  -H ^\"accept: */*^\" ^\n"
         "  -b ^\"sid=xyz; theme=^%^22dark^%^22^\" ^\n"
         "  -H ^\"x-auth: \\^\"quoted\\^\"^\" ^\n"
         "  --compressed",
         "https://www.panzhi.test/api/me?a=1&b=2", "GET", "sid=xyz; theme=%22dark%22", {{"x-auth", "\"quoted\""}}, ""},
        {"curl.exe", "curl.exe \"https://a.test/\" -H \"cookie: s=2\"", "https://a.test/", "GET", "s=2", {}, ""},
        {"an empty header ask is skipped", "curl https://a.test/ -H 'X-Empty;' -H 'cookie: s=3'", "https://a.test/", "GET", "s=3", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = parseCurl(c.text);
        // A refused row ends the whole test here, because the checks below read through
        // parsed.request.
        ASSERT_TRUE(parsed.request) << parsed.error;
        EXPECT_EQ(parsed.request->url, c.url);
        EXPECT_EQ(parsed.request->method, c.method);
        EXPECT_EQ(parsed.request->cookie, c.cookie);
        EXPECT_EQ(parsed.request->body, c.body);
        std::size_t from = 0;
        for (const auto& want : c.someHeaders) {
            auto& headers = parsed.request->headers;
            // The search resumes just after the previous match, which is what enforces the order:
            // if User-Agent is found at index 0, from becomes 1 and Referer has to stand at 1 or
            // later.
            auto it = std::find(headers.begin() + static_cast<long>(from), headers.end(), want);
            ASSERT_NE(it, headers.end()) << want.first << ": " << want.second;
            from = static_cast<std::size_t>(it - headers.begin()) + 1;
        }
    }
}

TEST(ParseCurl, RefusesWhatIsNotACompleteRequest) {
    // Each text comes with a fragment of the expected message. In the first unclosed-quote row the
    // quote before "cookie" closes the one before the address, so it is the last quote that stays
    // open.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "不是 cURL 命令"},
        {"   \n  ", "不是 cURL 命令"},
        {"wget https://a.test/", "不是 cURL 命令"},
        {"Invoke-WebRequest -Uri https://a.test/", "不是 cURL 命令"},
        {"curl 'https://a.test/ -H 'cookie: a=1'", "引号没有闭合"},
        {"curl \"https://a.test/", "引号没有闭合"},
        {"curl $'https://a.test/", "引号没有闭合"},
        {"curl ^\"https://a.test/", "引号没有闭合"},
        {"curl -H 'cookie: a=1'", "没有请求地址"},
        {"curl https://a.test/ -H", "缺少取值"},
        {"curl https://a.test/ -H ': nameless'", "请求头格式不正确"},
        {"curl https://a.test/ -H 'bad name: 1'", "请求头格式不正确"},
        {"curl ftp://a.test/file -b 'a=1'", "http:// 或 https://"},
        {"curl file:///etc/passwd", "http:// 或 https://"},
    };
    for (const auto& [text, why] : cases) {
        auto parsed = parseCurl(text);
        EXPECT_FALSE(parsed.request) << text;
        // Looks for the fragment anywhere in the message, so the wording around it can change
        // without touching the rows.
        EXPECT_NE(parsed.error.find(why), std::string::npos) << text << " → " << parsed.error;
    }
    // One byte over the limit. The text is no curl command either, so the exact message shows that
    // the length is judged before the content.
    EXPECT_EQ(parseCurl(std::string(kCurlMaxBytes + 1, 'c')).error, "内容过长");
}

TEST(ParseCurl, AnyBytesGiveAnAnswerNotACrash) {
    // Truncating a real command at every point, and bytes that are not text, never break the parser.
    const std::string full =
        "curl ^\"https://x.test/a^\" ^\n -H ^\"cookie: s=1^\" -H $'x: \\u00e9\\x41\\101' 'q\"' \"w\\\\\" --data-raw 'z'";
    // The bounds take in both the empty text and the whole command. A cut may still leave a
    // complete request, so either outcome passes as long as a refusal carries a message.
    for (std::size_t n = 0; n <= full.size(); ++n) {
        auto parsed = parseCurl(std::string_view(full).substr(0, n));
        EXPECT_TRUE(parsed.request || !parsed.error.empty()) << n;
    }
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    // Skipping the first 40 bytes leaves out the single quote, which is byte 39 and would close
    // the header early; bytes 40 to 255 all land inside the quoted value.
    auto parsed = parseCurl("curl https://a.test/ -H 'cookie: " + bytes.substr(40) + "'");
    EXPECT_TRUE(parsed.request || !parsed.error.empty());
}

TEST(ParseCurl, HeaderValuesAreFoundIgnoringCase) {
    auto parsed = parseCurl("curl https://a.test/ -H 'X-Auth-Token: abc' -H 'Cookie: s=1'");
    ASSERT_TRUE(parsed.request);
    EXPECT_EQ(headerValue(*parsed.request, "x-auth-token"), "abc");
    // The cookie stays among the headers as well as in the request's cookie field, so it can be
    // looked up here like the others.
    EXPECT_EQ(headerValue(*parsed.request, "COOKIE"), "s=1");
    EXPECT_FALSE(headerValue(*parsed.request, "authorization"));
}

}  // namespace
}  // namespace wb::channels
