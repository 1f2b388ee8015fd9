// Integers at the edges of what JSON can carry. Found by fuzzing the earlier reader: 18446744073709551615 was read
// as -1 and passed a range check meant for small numbers.
#include <gtest/gtest.h>

#include <limits>

#include "core/errors.h"
#include "core/input.h"

namespace {

TEST(DeclaredInput, IntegersBeyondSixtyFourBitsAreRefusedNotWrapped) {
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* body;
        wb::input::Integer rule;
        std::optional<std::int64_t> read;  // nothing: refused, naming the field
    } cases[] = {
        {R"({"n":18446744073709551615})", {.min = -10, .max = 10}, std::nullopt},
        {R"({"n":9223372036854775808})", {}, std::nullopt},
        {R"({"n":9223372036854775807})", {}, highest},
        {R"({"n":-9223372036854775808})", {}, lowest},
        {R"({"n":-1})", {.min = 0}, std::nullopt},
        {R"({"n":1e2})", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto body = nlohmann::json::parse(c.body);
        wb::input::Object in(body);
        if (c.read) {
            EXPECT_EQ(in.integer("n", c.rule), *c.read) << c.body;
            continue;
        }
        try {
            auto v = in.integer("n", c.rule);
            ADD_FAILURE() << c.body << " was read as " << v;
        } catch (const wb::ApiError& e) {
            EXPECT_EQ(e.status, 400) << c.body;
            EXPECT_EQ(e.field, "n") << c.body;
        }
    }
}

}  // namespace
