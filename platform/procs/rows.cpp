/*
 * Copies chosen variables of a data engine record into a packed row without gaps, and writes such
 * rows back as observations. A describe call must come first: it records each variable's
 * attributes and row offset, then joins neighbouring fields into single copies. pack replays those
 * copies for each observation read. For output, define_on creates the same variables on another
 * member and binds the columns to them, and append then puts a row's values by the same index.
 */
#include "procs/rows.h"

#include <cstring>

#include "data/data_routines.h"
#include "data/names.h"
#include "qorhost/status.h"

namespace qor::procs {

namespace {

const qor_data_routines *R = data::data_routines();

// The length decides where the text ends, not a terminating zero; a null pointer or a length of
// zero or less gives an empty string.
std::string text_of(const char *text, int16_t length) {
    return text && length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
}

}  // namespace

double row_number(const unsigned char *row, size_t offset) {
    // Fields are packed without alignment, so a number can start at offset 13, say; memcpy reads
    // it there without needing an aligned address.
    double x;
    std::memcpy(&x, row + offset, 8);
    return x;
}

qor_status RowLayout::add(qor_member *member, int32_t number) {
    qor_variable v;
    qor_status status = R->variable_info(member, number, &v);
    if (status != QOR_OK) return status;
    RowVariable r;
    r.number = number;
    r.name = text_of(v.name, v.name_length);
    r.numeric = v.type != QOR_TYPE_CHARACTER;
    // A number takes 8 bytes in the row whatever length the engine reports. Offsets are the
    // running row size: lengths 8, 5 and 8 give offsets 0, 8 and 13 and a row of 21 bytes.
    r.length = r.numeric ? 8 : v.length;
    r.offset = row_size_;
    r.label = text_of(v.label, v.label_length);
    r.format = text_of(v.format, v.format_length);
    r.informat = text_of(v.informat, v.informat_length);
    r.format_width = v.format_width;
    r.format_decimals = v.format_decimals;
    r.informat_width = v.informat_width;
    r.informat_decimals = v.informat_decimals;
    row_size_ += static_cast<size_t>(r.length);
    record_offsets_.push_back(v.offset);
    variables_.push_back(std::move(r));
    return QOR_OK;
}

// Record fields at 0 (8 bytes), 8 (5 bytes) and 16 (8 bytes) go to row offsets 0, 8 and 13. The
// first two merge into one copy of 13 bytes; the third starts another, because the first copy ends
// at 13 in the record, not 16.
void RowLayout::plan_copies() {
    copies_.clear();
    for (size_t i = 0; i < variables_.size(); ++i) {
        const size_t from = static_cast<size_t>(record_offsets_[i]);
        const size_t length = static_cast<size_t>(variables_[i].length);
        // Neighbours in the record and in the row are one copy.
        if (!copies_.empty() && copies_.back().from + copies_.back().length == from &&
            copies_.back().to + copies_.back().length == variables_[i].offset) {
            copies_.back().length += length;
            continue;
        }
        copies_.push_back({from, variables_[i].offset, length});
    }
}

qor_status RowLayout::describe(qor_member *member) {
    *this = RowLayout();
    int32_t count = 0;
    R->member_nvars(member, &count);
    for (int32_t i = 1; i <= count; ++i) {
        qor_status status = add(member, i);
        if (status != QOR_OK) return status;
    }
    // Planned only once every variable is in; after an early return above, copies_ is still empty
    // and pack would copy nothing.
    plan_copies();
    return QOR_OK;
}

qor_status RowLayout::describe(qor_member *member, const std::vector<std::string> &names,
                               std::string &missing) {
    *this = RowLayout();
    for (const std::string &name : names) {
        int32_t number = 0;
        if (R->find_variable(member, name.data(), name.size(), &number, 0) != QOR_OK) {
            missing = name;
            return QOR_ERR_VARIABLE_NOT_FOUND;
        }
        qor_status status = add(member, number);
        if (status != QOR_OK) return status;
    }
    plan_copies();
    return QOR_OK;
}

int RowLayout::find(std::string_view name) const {
    for (size_t i = 0; i < variables_.size(); ++i)
        if (data::same_name(variables_[i].name, name)) return static_cast<int>(i);
    return -1;
}

void RowLayout::pack(const unsigned char *record, unsigned char *row) const {
    for (const Copy &c : copies_) std::memcpy(row + c.to, record + c.from, c.length);
}

qor_status RowLayout::define_on(qor_member *out, OutputColumns &columns) const {
    qor_vardef_context *context = nullptr;
    qor_status status = R->vardef_begin(out, static_cast<int32_t>(variables_.size()), 32, &context);
    if (status != QOR_OK) return status;
    for (const RowVariable &r : variables_) {
        qor_variable d;
        R->vardef_init(&d);
        d.type = r.numeric ? QOR_TYPE_NUMERIC : QOR_TYPE_CHARACTER;
        d.length = r.length;
        // d borrows the strings held in variables_, which outlive the whole definition, commit
        // included.
        d.label = r.label.c_str();
        d.label_length = static_cast<int16_t>(r.label.size());
        d.format = r.format.c_str();
        d.format_length = static_cast<int16_t>(r.format.size());
        d.format_width = r.format_width;
        d.format_decimals = r.format_decimals;
        d.informat = r.informat.c_str();
        d.informat_length = static_cast<int16_t>(r.informat.size());
        d.informat_width = r.informat_width;
        d.informat_decimals = r.informat_decimals;
        int32_t number = 0;
        status = R->vardef_add(context, &d, 0, r.name.c_str(), 0, &number, 0);
        if (status != QOR_OK) break;
    }
    if (status == QOR_OK) status = R->vardef_commit(context);
    R->vardef_end(context);
    if (status != QOR_OK) return status;
    // Bound in the order of variables_, since append uses one index for both the column and the
    // variable.
    std::vector<std::string> names;
    for (const RowVariable &r : variables_) names.push_back(r.name);
    return columns.bind(out, names);
}

qor_status RowLayout::append(const OutputColumns &columns, qor_observation_request &request,
                             const unsigned char *row) const {
    for (size_t i = 0; i < variables_.size(); ++i) {
        const RowVariable &r = variables_[i];
        qor_status status = columns.put(i, row + r.offset, static_cast<size_t>(r.length));
        if (status != QOR_OK) return status;
    }
    return R->append_observation(&request);
}

}  // namespace qor::procs
