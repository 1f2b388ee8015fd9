// Calendar dates and the business day. Times are stored as UTC milliseconds; "today", date filters and daily
// figures follow the business day of Asia/Shanghai, which has kept UTC+8 without daylight saving since 1991, so
// a fixed offset is exact for every date the service handles.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wb::tools {

inline constexpr std::int64_t kBusinessOffsetMillis = 8LL * 3600 * 1000;
inline constexpr std::int64_t kDayMillis = 24LL * 3600 * 1000;

struct Date {
    int year = 1970, month = 1, day = 1;
    bool operator==(const Date&) const = default;
};

// "YYYY-MM-DD" naming a real calendar day (years 1900 to 9999); nothing otherwise.
std::optional<Date> parseDate(std::string_view text);
std::string formatDate(const Date& date);

// Days since 1970-01-01 and back.
std::int64_t daysFromCivil(const Date& date);
Date civilFromDays(std::int64_t days);

// The first millisecond of the business day, and the business day a moment falls on.
std::int64_t businessDayStart(const Date& date);
Date businessDateOf(std::int64_t millis);

// ISO 8601 date-time with a UTC offset or Z, seconds and fraction optional ("2026-12-21T10:30+08:00",
// "2026-12-21T02:30:00.000Z"); nothing when malformed.
std::optional<std::int64_t> parseDateTime(std::string_view text);

}  // namespace wb::tools
