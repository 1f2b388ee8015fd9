/*
 * Converts between date text, calendar dates, day numbers and UTC milliseconds. The day number
 * counted from 1970-01-01 is the meeting point: parsed dates become days and then milliseconds,
 * and the business day adds a fixed shift around that step. Parsers return nothing on bad input,
 * while the conversions take a Date as given, so it must already be valid.
 */
#include "tools/business_time.h"

#include <cstdio>

namespace wb::tools {

namespace {

// Checks the bounds before reading and writes out only on success, so a failed call leaves the
// caller's value alone.
bool digitsAt(std::string_view s, std::size_t at, std::size_t n, int& out) {
    if (at + n > s.size()) return false;
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leapYear(y) ? 29 : days[m - 1];
}

// The month must be tested before daysInMonth uses it as an array index, so the order of these
// conditions matters.
bool validDate(const Date& d) {
    return d.year >= 1900 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
           d.day <= daysInMonth(d.year, d.month);
}

}  // namespace

std::optional<Date> parseDate(std::string_view s) {
    Date d;
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
    if (!digitsAt(s, 0, 4, d.year) || !digitsAt(s, 5, 2, d.month) || !digitsAt(s, 8, 2, d.day)) return std::nullopt;
    if (!validDate(d)) return std::nullopt;
    return d;
}

std::string formatDate(const Date& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

// The usual era-based days-from-civil conversion, exact for the proleptic Gregorian calendar.
std::int64_t daysFromCivil(const Date& date) {
    // Years run from March, which puts the leap day last. 1970-01-01 gives y 1969, era 4, yoe 369,
    // doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
    std::int64_t y = date.year - (date.month <= 2 ? 1 : 0);
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    std::int64_t yoe = y - era * 400;
    std::int64_t mp = (date.month + 9) % 12;
    // The division yields the days before month mp: 0 for March, 31 for April, 61 for May.
    std::int64_t doy = (153 * mp + 2) / 5 + date.day - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

Date civilFromDays(std::int64_t z) {
    z += 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    std::int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365, so the last day of a leap year does not
    // spill into the next year.
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    int y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    return {y, m, d};
}

// Business midnight is 16:00 UTC the day before, so 1970-01-01 starts at -28800000.
std::int64_t businessDayStart(const Date& date) { return daysFromCivil(date) * kDayMillis - kBusinessOffsetMillis; }

Date businessDateOf(std::int64_t millis) {
    std::int64_t local = millis + kBusinessOffsetMillis;
    // Rounds down, not towards zero: local -1 gives day -1, where plain division would give day 0.
    std::int64_t days = local >= 0 ? local / kDayMillis : (local - kDayMillis + 1) / kDayMillis;
    return civilFromDays(days);
}

std::optional<std::int64_t> parseDateTime(std::string_view s) {
    if (s.size() < 16) return std::nullopt;
    auto date = parseDate(s.substr(0, 10));
    if (!date || (s[10] != 'T' && s[10] != ' ')) return std::nullopt;
    int hour = 0, minute = 0, second = 0;
    if (!digitsAt(s, 11, 2, hour) || s[13] != ':' || !digitsAt(s, 14, 2, minute)) return std::nullopt;
    std::size_t at = 16;
    std::int64_t fraction = 0;
    if (at < s.size() && s[at] == ':') {
        if (!digitsAt(s, at + 1, 2, second)) return std::nullopt;
        at += 3;
        if (at < s.size() && s[at] == '.') {
            ++at;
            std::size_t start = at;
            int scale = 100;
            while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
                // Digits past the third are read but add nothing: ".5" is 500 and ".1239" is 123.
                if (scale > 0) fraction += (s[at] - '0') * scale;
                scale /= 10;
                ++at;
            }
            if (at == start) return std::nullopt;
        }
    }
    // The last test refuses text without a zone and makes s[at] readable below.
    if (hour > 23 || minute > 59 || second > 59 || at >= s.size()) return std::nullopt;
    std::int64_t offset = 0;
    if (s[at] == 'Z') {
        ++at;
    } else if (s[at] == '+' || s[at] == '-') {
        int oh = 0, om = 0;
        if (!digitsAt(s, at + 1, 2, oh) || at + 3 >= s.size() || s[at + 3] != ':' || !digitsAt(s, at + 4, 2, om) ||
            oh > 14 || om > 59)
            return std::nullopt;
        offset = (oh * 60LL + om) * 60000 * (s[at] == '-' ? -1 : 1);
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != s.size()) return std::nullopt;
    // For "10:30+08:00" the offset is 28800000, and subtracting it gives 02:30 UTC.
    return daysFromCivil(*date) * kDayMillis + ((hour * 60LL + minute) * 60 + second) * 1000 + fraction - offset;
}

}  // namespace wb::tools
