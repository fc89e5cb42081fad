// File information records.
#pragma once

#include <string>

#include "qorhost/file.h"

namespace qor::files {

// Seconds since 1 January 1960 in local time, the host's date-time value.
double host_datetime_of(time_t seconds, long nanoseconds);

// Fills `info` for `path` by `mask`. The file is examined without following
// a final symbolic link, so a link is never reported as a directory. The
// path text points at `path`, which must outlive the record's use.
qor_status fill_file_info(const std::string &path, const char *device, uint32_t mask,
                          qor_file_info &info);

}  // namespace qor::files
