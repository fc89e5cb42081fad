/*
 * Maps a procedure's column positions to variable numbers in an output member, then stores values
 * through that map. Binding must come first, since it fixes the layout before looking up names.
 */
#include "procs/output_columns.h"

#include "data/data_routines.h"
#include "data/output_control.h"
#include "qorhost/status.h"

namespace qor::procs {

qor_status OutputColumns::bind(qor_member *out, const std::vector<std::string> &names) {
    const qor_data_routines *R = data::data_routines();
    out_ = out;
    numbers_.clear();
    qor_status status = data::fix_output_layout(out);
    if (status != QOR_OK) return status;
    for (const std::string &name : names) {
        int32_t number = 0;
        // A name that is not found still takes a slot, as 0, so later columns keep their
        // positions.
        if (R->find_variable(out, name.data(), name.size(), &number, 0) != QOR_OK) number = 0;
        numbers_.push_back(number);
    }
    return QOR_OK;
}

qor_status OutputColumns::put(size_t index, const void *value, size_t length) const {
    const int32_t number = numbers_[index];
    if (number <= 0) return QOR_OK;
    return data::data_routines()->put_value(out_, number, value, length);
}

}  // namespace qor::procs
