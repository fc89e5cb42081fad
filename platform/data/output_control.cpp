/*
 * Lets a writer finish or give up an output member: it can settle the layout, record the sort
 * order or mark the member as failed. Recording the order fixes the layout itself, since keys are
 * looked up among the variables that remain.
 */
#include "data/output_control.h"

#include "data/member.h"
#include "data/names.h"
#include "qorhost/status.h"

namespace qor::data {

qor_status record_sort_order(qor_member *member, const std::vector<std::string> &keys,
                             uint16_t flags) {
    if (!member) return QOR_ERR_BAD_ARGUMENT;
    Member &m = *as_member(member);
    if (m.access != Access::output) return QOR_ERR_WRONG_MODE;
    // The stored variables are known once the layout is fixed.
    qor_status status = fix_layout(m);
    if (status != QOR_OK) return status;
    std::vector<int32_t> numbers;
    for (const std::string &key : keys) {
        const bool descending = !key.empty() && key[0] == '-';
        const std::string_view name = descending ? std::string_view(key).substr(1) : key;
        int found = -1;
        for (size_t i = 0; i < m.visible.size(); ++i)
            if (same_name(m.visible_names[i], name)) found = m.visible[i];
        // Data sorted by a, b, c is still sorted by a when b is absent, but not by a, c, so the
        // search ends at the first gap.
        if (found < 0) break;
        // Numbers are 1-based so that the sign can mark a descending key even for the first
        // variable: index 0 gives 1 or -1.
        numbers.push_back(descending ? -(found + 1) : found + 1);
    }
    m.header.sort_keys = std::move(numbers);
    m.header.sort_flags = m.header.sort_keys.empty() ? 0 : flags;
    m.header.sort_sequence = m.header.sort_keys.empty() ? "" : "ASCII";
    return QOR_OK;
}

qor_status fix_output_layout(qor_member *member) {
    if (!member) return QOR_ERR_BAD_ARGUMENT;
    Member &m = *as_member(member);
    if (m.access != Access::output) return QOR_ERR_WRONG_MODE;
    return fix_layout(m);
}

void abandon_output(qor_member *member) {
    if (!member) return;
    Member &m = *as_member(member);
    // Members open for input are left alone.
    if (m.access != Access::input) m.failed = true;
}

}  // namespace qor::data
