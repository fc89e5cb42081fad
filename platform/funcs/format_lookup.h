// Finding a format or informat from its format text, such as
// "comma10.2" at run time, without allocating: used by the functions
// that take a format's name as an argument.
#pragma once

#include <string_view>

#include "funcs/routine_table.h"
#include "qorhost/func.h"

namespace qor::funcs {

struct FoundFormat {
    const FormatDef *format = nullptr;
    const InformatDef *informat = nullptr;
    int width = 0;      // 0: not given
    int decimals = -1;  // -1: not given
};

// QOR_OK, QOR_ERR_BAD_FORMAT_SPEC or QOR_ERR_ROUTINE_NOT_FOUND.
qor_status lookup_format(std::string_view spec, int32_t kind, FoundFormat &found);

}  // namespace qor::funcs
