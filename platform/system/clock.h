// The local date and time of day, as the host counts them.
#pragma once

#include <cstdint>

namespace qor::system {

struct LocalDate {
    int32_t year;
    int32_t month;  // 1..12
    int32_t day;    // 1..31
};

LocalDate local_date_now();
// Whole seconds since local midnight.
int64_t local_seconds_since_midnight();
// Today as a host date value: days since 1 January 1960.
double local_today();

}  // namespace qor::system
