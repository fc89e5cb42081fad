/*
 * Fills just the record fields that the mask asks for and converts Unix times to the host's
 * date-time value. What the arguments alone can answer is set first, so those fields are already
 * filled in if lstat then fails.
 */
#include "files/file_info.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

#include "files/file_status.h"
#include "qorhost/status.h"

namespace qor::files {

namespace {
// 3653 days of 86400 seconds: ten years with the leap days of 1960, 1964 and 1968.
constexpr double kUnixEpochIn1960Seconds = 315619200.0;  // 1960-01-01 to 1970-01-01
}

// The offset is the one in force at that moment, daylight saving included, or 0 if the conversion
// fails. One hour east of UTC, second 0 with 500000000 nanoseconds gives 3600 + 315619200 + 0.5 =
// 315622800.5.
double host_datetime_of(time_t seconds, long nanoseconds) {
    struct tm local;
    long offset = 0;
    if (localtime_r(&seconds, &local)) offset = local.tm_gmtoff;
    return static_cast<double>(seconds) + static_cast<double>(offset) + kUnixEpochIn1960Seconds +
           static_cast<double>(nanoseconds) / 1e9;
}

qor_status fill_file_info(const std::string &path, const char *device, uint32_t mask,
                          qor_file_info &info) {
    if (mask & QOR_INFO_PATH) {
        info.path = path.c_str();
        info.path_length = static_cast<uint32_t>(path.size());
    }
    if (mask & QOR_INFO_POSITION_SIZE) info.position_size = 8;
    if (mask & QOR_INFO_DEVICE) {
        // Padded with blanks and not terminated; a name longer than eight bytes is cut.
        std::memset(info.device, ' ', sizeof info.device);
        size_t n = device ? std::strlen(device) : 0;
        if (n) std::memcpy(info.device, device, n < 8 ? n : 8);
    }
    // Path, device and position size need no look at the file itself.
    if (!(mask & ~static_cast<uint32_t>(QOR_INFO_PATH | QOR_INFO_DEVICE | QOR_INFO_POSITION_SIZE)))
        return QOR_OK;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return status_of_errno(errno);
    if (mask & QOR_INFO_SIZE) {
        info.size = static_cast<double>(st.st_size);
        info.modified = host_datetime_of(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    }
    if (mask & QOR_INFO_ATTRIBUTES) {
        info.attributes = 0;
        if (S_ISDIR(st.st_mode)) info.attributes |= QOR_ATTR_DIRECTORY;
        if (S_ISLNK(st.st_mode)) info.attributes |= QOR_ATTR_SYMLINK;
    }
    return QOR_OK;
}

}  // namespace qor::files
