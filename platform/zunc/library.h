// Compiled definitions kept in a library member of type ZUNC, a small text
// file beside the data members:
//
//   QORZUNC 1
//   DEFINE FUNCTION|SUBROUTINE package name statement-count
//   line text          (one per statement; "\" and newlines escaped)
//
// Storing a definition replaces the one of the same package and name.
// Every store moves the library generation on, which makes the open
// compiler contexts stale.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "qorhost/kernel.h"
#include "zunc/definition.h"

namespace qor::zunc {

qor_status store_definitions(std::string_view libref, std::string_view member,
                             const std::vector<Definition> &definitions);
// The definitions in libref.member; QOR_ERR_MEMBER_DAMAGED when the file is
// not one, a not-found status when there is no such member.
qor_status read_definitions(std::string_view libref, std::string_view member,
                            std::vector<Definition> &out);

uint64_t library_generation();

}  // namespace qor::zunc
