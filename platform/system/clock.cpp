/*
 * Takes a fresh reading of the system clock on each call and breaks it down in the local time
 * zone.
 */
#include "system/clock.h"

#include <ctime>

#include "funcs/calendar.h"

namespace qor::system {

namespace {

std::tm local_now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

}  // namespace

LocalDate local_date_now() {
    std::tm local = local_now();
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

int64_t local_seconds_since_midnight() {
    std::tm local = local_now();
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

double local_today() {
    LocalDate d = local_date_now();
    return static_cast<double>(funcs::days_from_civil(d.year, d.month, d.day));
}

}  // namespace qor::system
