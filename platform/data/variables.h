// The caller's variables of an open member: lookup, descriptors and values.
#pragma once

#include "data/member.h"
#include "qorhost/data.h"

namespace qor::data {

qor_status find_variable(const Member &m, std::string_view name, int32_t &number);
qor_status describe_variable(const Member &m, int32_t number, qor_variable &out);
qor_status get_number(const Member &m, int32_t number, double &out);
qor_status get_text(const Member &m, int32_t number, size_t size, char *buffer);
qor_status get_formatted(const Member &m, int32_t number, size_t size, char *buffer);
qor_status put_value(Member &m, int32_t number, const void *value, size_t length);

}  // namespace qor::data
