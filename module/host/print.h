// Print target wrappers: log records built piece by piece.
#pragma once

#include "host/kernel_access.h"
#include "qorhost/print.h"

namespace qor::host {

inline int32_t host_print_mode(qor_session *target, int32_t mode) {
    return use(QOR_FAMILY_PRINT)->print->mode(target, mode);
}

inline void host_print_text(qor_session *target, const char *text, size_t length, int32_t first) {
    use(QOR_FAMILY_PRINT)->print->text(target, text, length, length, first);
}

inline void host_print_number(qor_session *target, double value, int32_t width, int32_t decimals,
                              int32_t first) {
    use(QOR_FAMILY_PRINT)->print->number(target, value, width, decimals, first);
}

inline void host_print_end_line(qor_session *target) {
    use(QOR_FAMILY_PRINT)->print->end_line(target);
}

}  // namespace qor::host
