/*
 * Copies one member by opening the source, describing its row layout, defining the same variables
 * on the output and then moving rows one at a time. Sort information is read up front but recorded
 * only after the last row. Two guards own the open members, so every early return closes them and
 * discards a half-written output.
 */
#include "procs/member_copy.h"

#include <vector>

#include "data/data_routines.h"
#include "data/data_set_text.h"
#include "data/output_control.h"
#include "procs/rows.h"
#include "qorhost/status.h"

namespace qor::procs {

namespace {

const qor_data_routines *R = data::data_routines();

struct Closer {
    qor_member *m = nullptr;
    bool writer = false;
    ~Closer() {
        if (!m) return;
        if (writer) data::abandon_output(m);
        R->close_member(m, 0);
    }
};

}  // namespace

qor_status copy_data_member(const std::string &from_library, const std::string &member,
                            const std::string &to_library, int64_t &observations) {
    observations = 0;
    Closer in, out;
    qor_status status = data::open_data_set(from_library + "." + member, QOR_OPEN_INPUT, in.m);
    if (status != QOR_OK) return status;
    RowLayout layout;
    status = layout.describe(in.m);
    if (status != QOR_OK) return status;
    qor_label_record label{};
    char type[8];
    qor_sort_info sort{};
    R->member_info(in.m, QOR_INFO_LABEL, &label);
    R->member_info(in.m, QOR_INFO_TYPE, type);
    R->member_info(in.m, QOR_INFO_SORT, &sort);
    std::vector<std::string> order;
    for (int32_t i = 0; i < sort.key_count; ++i) {
        const int32_t key = sort.keys[i];
        // Keys are variable numbers counted from 1, negative for descending: -3 becomes index 2
        // and is stored as "-" plus the name. A key of 0 wraps to a huge index and stops the loop,
        // keeping only the keys before it.
        const size_t index = static_cast<size_t>((key < 0 ? -key : key) - 1);
        if (index >= layout.variables().size()) break;
        order.push_back((key < 0 ? "-" : "") + layout.variables()[index].name);
    }

    status = data::open_data_set(to_library + "." + member, QOR_OPEN_OUTPUT, out.m);
    if (status != QOR_OK) return status;
    // From here until the flag is cleared, any return abandons the output.
    out.writer = true;
    OutputColumns columns;
    status = layout.define_on(out.m, columns);
    if (status == QOR_OK) status = R->member_info(out.m, QOR_INFO_SET_LABEL, &label);
    if (status == QOR_OK) status = R->member_info(out.m, QOR_INFO_SET_TYPE, type);
    if (status != QOR_OK) return status;
    std::vector<unsigned char> row(layout.row_size());
    qor_observation_request read{}, write{};
    read.member = in.m;
    write.member = out.m;
    while ((status = in.m->ops->read(&read)) == QOR_OK) {
        layout.pack(read.record, row.data());
        status = layout.append(columns, write, row.data());
        if (status != QOR_OK) return status;
        ++observations;
    }
    // The read loop ends on any status but QOR_OK; only end of data counts as a complete copy.
    if (status != QOR_END_OF_DATA) return status;
    if (!order.empty()) {
        status = data::record_sort_order(out.m, order, sort.flags);
        if (status != QOR_OK) return status;
    }
    // Clearing the flag makes this close a normal one instead of an abandonment, and nulling the
    // pointer afterwards stops the guard from closing the member twice, even when the close fails.
    out.writer = false;
    status = R->close_member(out.m, 0);
    out.m = nullptr;
    return status;
}

}  // namespace qor::procs
