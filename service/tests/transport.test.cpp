// The transport's reading of requests off a connection: the same requests however the bytes are cut, and the
// limits that refuse a request before its body is read.
#include <gtest/gtest.h>

#include <string>

#include "net/http_server.h"

namespace {

using wb::net::readRequests;
using wb::net::ServerOptions;

std::string shape(const std::vector<wb::net::ReadOutcome>& outcomes) {
    std::string s;
    for (const auto& o : outcomes) {
        s += std::to_string(o.refused) + " " + o.request.method + " " + o.request.path + " ?" + o.request.query + " [" +
             o.request.body + "] " + (o.keepAlive ? "keep" : "close");
        for (const auto& [k, v] : o.request.headers) s += " " + k + ":" + v;
        s += "\n";
    }
    return s;
}

TEST(Transport, SameRequestsHoweverTheBytesArrive) {
    const std::string streams[] = {
        "GET /api/v1/auth/me HTTP/1.1\r\nHost: a\r\nCookie: wb_session=x\r\n\r\n"
        "POST /api/v1/navigation/recent?x=1 HTTP/1.1\r\nHost: a\r\nContent-Type: application/json\r\n"
        "Content-Length: 12\r\n\r\n{\"path\":\"/\"}"
        "GET /index.html HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\nGET /never HTTP/1.1\r\n\r\n",
        "PUT /api/v1/x HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n{\"a\":\r\n2;ext=1\r\n1}\r\n0\r\n\r\n"
        "GET / HTTP/1.0\r\n\r\n",
        "GET / HTTP/1.1\r\nHost: a\r\nX-Twice: 1\r\nx-twice: 2\r\n\r\nBROKEN\r\n\r\n",
    };
    ServerOptions options;
    for (const auto& bytes : streams) {
        auto whole = shape(readRequests(bytes, bytes.size(), options));
        EXPECT_FALSE(whole.empty());
        for (std::size_t piece = 1; piece < bytes.size(); ++piece)
            ASSERT_EQ(shape(readRequests(bytes, piece, options)), whole) << "pieces of " << piece << " bytes";
    }
    auto three = readRequests(streams[0], 7, options);
    ASSERT_EQ(three.size(), 3u);  // nothing is read after "Connection: close"
    EXPECT_EQ(three[1].request.body, "{\"path\":\"/\"}");
    EXPECT_EQ(three[1].request.query, "x=1");
    EXPECT_FALSE(three[2].keepAlive);
    auto folded = readRequests(streams[2], 3, options);
    ASSERT_EQ(folded.size(), 2u);
    EXPECT_EQ(folded[0].request.header("x-twice"), "1, 2");
    EXPECT_EQ(folded[1].refused, 400);
}

TEST(Transport, RefusesPastTheLimitsBeforeReadingTheBody) {
    ServerOptions options;
    options.bodyLimit = 64;
    struct Case {
        const char* name;
        std::string bytes;
        int refused;
    } cases[] = {
        {"declared length past the limit", "POST / HTTP/1.1\r\nContent-Length: 65\r\n\r\n", 413},
        {"length at the limit", "POST / HTTP/1.1\r\nContent-Length: 64\r\n\r\n" + std::string(64, 'x'), 0},
        {"chunk past the limit", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n41\r\n", 413},
        {"chunks adding up past the limit",
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n20\r\n" + std::string(32, 'x') + "\r\n21\r\n", 413},
        {"header block past 32 KiB", "GET / HTTP/1.1\r\nX: " + std::string(33 * 1024, 'a') + "\r\n\r\n", 400},
        {"length that overflows", "POST / HTTP/1.1\r\nContent-Length: 18446744073709551616\r\n\r\n", 400},
        {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
        {"not HTTP", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 400},
    };
    for (const auto& c : cases) {
        auto outcomes = readRequests(c.bytes, 5, options);
        ASSERT_EQ(outcomes.size(), 1u) << c.name;
        EXPECT_EQ(outcomes[0].refused, c.refused) << c.name;
        if (c.refused == 0) {
            EXPECT_EQ(outcomes[0].request.body.size(), 64u) << c.name;
        }
    }
}

// Found by fuzzing: Beast reads a quoted chunk extension that does not close on its line on to the end of what has
// arrived, again on every read, and counted the chunk against the body limit once per read (400 at once, 413 in
// pieces). Chunked framing is watched as it arrives: such a line, a chunk line over 1 KiB and trailers over 8 KiB
// are refused where they happen, whatever the pieces, while valid extensions, quotes in data and trailers pass.
TEST(Transport, ChunkedFramingIsRefusedOrReadTheSameHoweverItArrives) {
    const std::string head = "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string next = "GET /next HTTP/1.1\r\nConnection: close\r\n\r\n";
    auto sizeLine = [](std::size_t length) {  // a one-byte chunk's size line of this length, CRLF included
        return "1;" + std::string(length - 4, 'e') + "\r\n";
    };
    struct Case {
        const char* name;
        std::string body;
        int refused;
        std::string read;  // the body read when it is not refused
    } cases[] = {
        {"an open quote on a chunk past the limit", "1000;a=\"x\r\n" + std::string(200, 'y'), 400, ""},
        {"an open quote on the last chunk", "0;a=\"x\r\nT: v\r\n\r\n" + next, 400, ""},
        {"an escaped quote left open", "3;a=\"x\\\"\r\nabc\r\n0\r\n\r\n", 400, ""},
        {"a chunk line one byte over 1 KiB", sizeLine(1025) + "x\r\n0\r\n\r\n", 400, ""},
        {"trailers over 8 KiB", "1\r\nx\r\n0\r\nX-Pad: " + std::string(9000, 'p') + "\r\n\r\n", 400, ""},
        {"quoted extensions with escapes and a trailer",
         "5;name=\"a \\\"b\\\" ;c\";flag\r\nhello\r\n0;last=\"x\"\r\nExpires: never\r\n\r\n" + next, 0, "hello"},
        {"quotes and line ends inside chunk data", "4\r\n\"\r\n\"\r\n2\r\n;\"\r\n0\r\n\r\n" + next, 0,
         "\"\r\n\";\""},
        // Beast aborted on this one in a build with assertions when it came byte by byte.
        {"an empty body", "0\r\n\r\n" + next, 0, ""},
        {"a chunk line of exactly 1 KiB", sizeLine(1024) + "x\r\n0\r\n\r\n" + next, 0, "x"},
    };
    ServerOptions options;
    options.bodyLimit = 16 * 1024;
    for (const auto& c : cases) {
        auto bytes = head + c.body;
        auto whole = shape(readRequests(bytes, bytes.size(), options));
        auto outcomes = readRequests(bytes, bytes.size(), options);
        ASSERT_FALSE(outcomes.empty()) << c.name;
        EXPECT_EQ(outcomes[0].refused, c.refused) << c.name;
        if (c.refused == 0) {
            EXPECT_EQ(outcomes[0].request.body, c.read) << c.name;
            ASSERT_EQ(outcomes.size(), 2u) << c.name;
            EXPECT_EQ(outcomes[1].request.path, "/next") << c.name;
        }
        for (std::size_t piece = 1; piece < bytes.size(); ++piece)
            ASSERT_EQ(shape(readRequests(bytes, piece, options)), whole) << c.name << ", pieces of " << piece;
    }
}

// Found by fuzzing: a chunk-size line was kept whole in memory however long it ran (here a 4 MiB extension on a
// one-byte chunk, which Beast would accept).
TEST(Transport, AnOverlongChunkSizeLineIsRefused) {
    ServerOptions options;
    std::string bytes = "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1;" + std::string(4 * 1024 * 1024, 'a') +
                        "\r\nx\r\n0\r\n\r\n";
    auto outcomes = readRequests(bytes, 64 * 1024, options);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].refused, 400);
}

TEST(Transport, TheRoutesLimitAppliesBeforeItsBodyIsRead) {
    ServerOptions options;
    // As the service's dispatch does: a route's own limit, none for a route without a body.
    auto dispatch = [](const wb::http::Request& head) {
        return wb::net::Dispatch{0, head.path == "/upload" ? 10u : 0u, false};
    };
    struct Case {
        const char* name;
        std::string bytes;
        int refused;
    } cases[] = {
        {"declared past the route's limit", "POST /upload HTTP/1.1\r\nContent-Length: 11\r\n\r\n", 413},
        {"at the route's limit", "POST /upload HTTP/1.1\r\nContent-Length: 10\r\n\r\n0123456789", 0},
        {"chunked past the route's limit", "POST /upload HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nb\r\n", 413},
        {"a body where the route takes none", "POST /other HTTP/1.1\r\nContent-Length: 1\r\n\r\nx", 413},
        {"no body where the route takes none", "GET /other HTTP/1.1\r\n\r\n", 0},
    };
    for (const auto& c : cases) {
        auto outcomes = readRequests(c.bytes, 4, options, dispatch);
        ASSERT_EQ(outcomes.size(), 1u) << c.name;
        EXPECT_EQ(outcomes[0].refused, c.refused) << c.name;
    }
}

}  // namespace
