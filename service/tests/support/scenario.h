// What the scenario tables of the endpoint tests share: building calls, expecting a status, telling a Chinese
// message, and declaring a table's parameterised test, one run per row and database. Each table keeps its own
// row runner (what it seeds, which tables a refusal must leave as they were).
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/test_service.h"

namespace wb::test::scenario {

using json = nlohmann::json;

inline Call call(std::string method, std::string path, std::string as, std::optional<json> body = std::nullopt) {
    Call c;
    c.method = std::move(method);
    c.path = std::move(path);
    c.as = std::move(as);
    c.json = std::move(body);
    return c;
}
inline Call get(std::string path, std::string as) { return call("GET", std::move(path), std::move(as)); }
inline Call del(std::string path, std::string as) { return call("DELETE", std::move(path), std::move(as)); }
// The same, with the body sent encrypted.
inline Call sealed(std::string method, std::string path, std::string as, json body) {
    Call c = call(std::move(method), std::move(path), std::move(as));
    c.encrypted = std::move(body);
    return c;
}

// Asserts a call's status, for steps inside setup and check.
inline Answer expectCall(TestService& s, const Call& c, int status) {
    auto a = s.call(c);
    EXPECT_EQ(a.status, status) << c.method << " " << c.path << ": " << a.response.body.substr(0, 2000);
    return a;
}

// Whether the text holds a character of the CJK blocks (lead bytes E3–E9 in UTF-8).
inline bool hasChinese(const std::string& s) {
    for (std::size_t i = 0; i + 2 < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0xE3 && c <= 0xE9) return true;
    }
    return false;
}

struct Param {
    Backend backend;
    std::size_t row;
};

inline std::vector<Param> paramsFor(std::size_t rows) {
    std::vector<Param> out;
    for (auto b : {Backend::Sqlite, Backend::Postgres})
        for (std::size_t i = 0; i < rows; ++i) out.push_back({b, i});
    return out;
}

inline std::string paramName(Backend b, const std::string& row) {
    return (b == Backend::Sqlite ? std::string("Sqlite_") : std::string("Postgres_")) + row;
}

}  // namespace wb::test::scenario

// Declares the parameterised test of a table run by `run(backend, row)`: rows() must be a function in the same
// namespace as the test.
#define SCENARIO_TABLE(Suite, run)                                                                                 \
    class Suite : public ::testing::TestWithParam<::wb::test::scenario::Param> {};                                \
    TEST_P(Suite, Row) {                                                                                           \
        static const auto table = rows();                                                                          \
        run(GetParam().backend, table[GetParam().row]);                                                            \
    }                                                                                                              \
    INSTANTIATE_TEST_SUITE_P(Scenarios, Suite, ::testing::ValuesIn(::wb::test::scenario::paramsFor(rows().size())), \
                             [](const auto& info) {                                                                \
                                 static const auto table = rows();                                                 \
                                 return ::wb::test::scenario::paramName(info.param.backend,                        \
                                                                        table[info.param.row].name);               \
                             })
