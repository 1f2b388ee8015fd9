// Reading soci::row values the same way on both backends: the dynamic type of a column differs between
// SQLite and PostgreSQL (an INTEGER id is int on one and long long on the other), so convert by data type.
// Included only by repository sources.
#pragma once

#include <soci/soci.h>

#include <cstdint>
#include <string>

namespace wb::storage {

inline bool isNull(const soci::row& r, std::size_t i) { return r.get_indicator(i) == soci::i_null; }

inline std::string textAt(const soci::row& r, std::size_t i) {
    if (isNull(r, i)) return {};
    switch (r.get_properties(i).get_data_type()) {
        case soci::dt_string: return r.get<std::string>(i);
        case soci::dt_integer: return std::to_string(r.get<int>(i));
        case soci::dt_long_long: return std::to_string(r.get<long long>(i));
        case soci::dt_unsigned_long_long: return std::to_string(r.get<unsigned long long>(i));
        case soci::dt_double: return std::to_string(r.get<double>(i));
        default: return {};
    }
}

inline std::int64_t intAt(const soci::row& r, std::size_t i) {
    if (isNull(r, i)) return 0;
    switch (r.get_properties(i).get_data_type()) {
        case soci::dt_integer: return r.get<int>(i);
        case soci::dt_long_long: return r.get<long long>(i);
        case soci::dt_unsigned_long_long: return static_cast<std::int64_t>(r.get<unsigned long long>(i));
        case soci::dt_double: return static_cast<std::int64_t>(r.get<double>(i));
        case soci::dt_string: return std::stoll(r.get<std::string>(i));
        default: return 0;
    }
}

inline bool boolAt(const soci::row& r, std::size_t i) { return intAt(r, i) != 0; }

}  // namespace wb::storage
