/*
 * Collects the variable definitions of a new member in a context and moves them into the member's
 * header in one step. Each definition is checked against both the committed and the pending ones
 * before it is stored, so a refused one leaves the context and the header as they were. The
 * layout_fixed flag is tested at begin, add and commit, because it may be set while a context is
 * open.
 */
#include "data/vardef.h"

#include "data/names.h"
#include "qorhost/status.h"

namespace qor::data {

namespace {

std::string_view counted(const char *text, int16_t length) {
    if (!text || length <= 0) return {};
    return std::string_view(text, static_cast<size_t>(length));
}

// A format name: an optional "$", then a name of at most 32 characters.
bool valid_format_name(std::string_view name) {
    if (name.empty()) return true;
    std::string_view rest = name[0] == '$' ? name.substr(1) : name;
    if (rest.empty()) return name.size() == 1;  // "$" alone: the standard character format
    // The "$" counts towards the 32 characters, so 31 remain for the name after it.
    return valid_name(rest, name[0] == '$' ? 31 : 32);
}

}  // namespace

// The context is allocated here, belongs to the caller and keeps a plain pointer to the member,
// which must outlive it.
qor_status vardef_begin(Member &m, qor_vardef_context *&out) {
    out = nullptr;
    if (m.access != Access::output) return QOR_ERR_WRONG_MODE;
    if (m.layout_fixed) return QOR_ERR_VARIABLES_FIXED;
    out = new qor_vardef_context();
    out->member = &m;
    return QOR_OK;
}

void vardef_init(qor_variable &d) {
    d = qor_variable{};
    d.type = QOR_TYPE_NUMERIC;
    d.length = 8;
}

qor_status vardef_add(qor_vardef_context &context, const qor_variable &d, const char *name,
                      int32_t &number) {
    number = 0;
    Member &m = *context.member;
    if (m.layout_fixed) return QOR_ERR_VARIABLES_FIXED;
    VariableDef v;
    // A separate name wins over the one in the descriptor, which need not be terminated since it
    // is taken by its length.
    v.name.assign(name ? std::string_view(name) : counted(d.name, d.name_length));
    if (!valid_variable_name(v.name)) return QOR_ERR_BAD_NAME;
    for (const VariableDef &seen : m.header.variables)
        if (same_name(seen.name, v.name)) return QOR_ERR_VARIABLE_EXISTS;
    for (const VariableDef &seen : context.pending)
        if (same_name(seen.name, v.name)) return QOR_ERR_VARIABLE_EXISTS;
    v.type = d.type == QOR_TYPE_CHARACTER ? QOR_TYPE_CHARACTER : QOR_TYPE_NUMERIC;
    v.length = d.length;
    if (v.type == QOR_TYPE_NUMERIC) {
        if (v.length == 0) v.length = 8;
        if (v.length != 8) return QOR_ERR_BAD_VARIABLE;
    } else if (v.length < 1 || v.length > kMaxTextLength) {
        return QOR_ERR_BAD_VARIABLE;
    }
    v.label.assign(counted(d.label, d.label_length));
    v.format = upper(counted(d.format, d.format_length));
    v.informat = upper(counted(d.informat, d.informat_length));
    if (v.label.size() > QOR_LABEL_WIDTH || v.format.size() > QOR_FORMAT_NAME_WIDTH ||
        v.informat.size() > QOR_FORMAT_NAME_WIDTH || !valid_format_name(v.format) ||
        !valid_format_name(v.informat))
        return QOR_ERR_BAD_VARIABLE;
    if (d.format_width < 0 || d.format_decimals < 0 || d.informat_width < 0 ||
        d.informat_decimals < 0)
        return QOR_ERR_BAD_VARIABLE;
    v.format_width = d.format_width;
    v.format_decimals = d.format_decimals;
    v.informat_width = d.informat_width;
    v.informat_decimals = d.informat_decimals;
    v.flags = d.flags & (QOR_VAR_NOT_NULL | QOR_VAR_UNIQUE | QOR_VAR_PROTECTED |
                         QOR_VAR_CONTRIBUTES | QOR_VAR_CONSTRAINTS);
    if (m.header.variables.size() + context.pending.size() >= static_cast<size_t>(kMaxVariables))
        return QOR_ERR_BAD_VARIABLE;
    // The sum covers the committed record, this variable and the pending ones: 16 bytes committed,
    // 8 pending and a new length of 20 make 44.
    int64_t record = m.header.record_length + v.length;
    for (const VariableDef &p : context.pending) record += p.length;
    if (record > kMaxRecordLength) return QOR_ERR_BAD_VARIABLE;
    context.pending.push_back(std::move(v));
    // Counted from 1 in the order of adding: 3 committed and 2 pending, this one included, give 5.
    number = static_cast<int32_t>(m.header.variables.size() + context.pending.size());
    return QOR_OK;
}

qor_status vardef_commit(qor_vardef_context &context) {
    Member &m = *context.member;
    if (m.layout_fixed) return QOR_ERR_VARIABLES_FIXED;
    for (VariableDef &v : context.pending) m.header.variables.push_back(std::move(v));
    context.pending.clear();
    assign_offsets(m.header);
    rebuild_view(m);
    // The record is sized after the layout is rebuilt and has one byte more than record_length,
    // because values start at 1 + offset.
    m.record.assign(m.header.record_length + 1, 0);
    clear_buffer(m);
    return QOR_OK;
}

}  // namespace qor::data
