// Defining the variables of a new member: begin, add one descriptor at a
// time, commit, end. Definitions are checked when added and take effect
// together at commit, before the first observation is written.
#pragma once

#include <vector>

#include "data/member.h"
#include "qorhost/data.h"

struct qor_vardef_context {
    qor::data::Member *member = nullptr;
    std::vector<qor::data::VariableDef> pending;
};

namespace qor::data {

qor_status vardef_begin(Member &m, qor_vardef_context *&out);
void vardef_init(qor_variable &descriptor);
qor_status vardef_add(qor_vardef_context &context, const qor_variable &descriptor,
                      const char *name, int32_t &number);
qor_status vardef_commit(qor_vardef_context &context);

}  // namespace qor::data
