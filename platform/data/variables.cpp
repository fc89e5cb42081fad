/*
 * Reads, writes and describes the values of the record a member holds in memory. Callers use
 * numbers from 1 over the visible variables; the routines that take a number first turn it into
 * the stored definition, whose offset and length locate the value in the record. Numeric values
 * are copied as 8 bytes, and texts are fixed-width fields padded with blanks.
 */
#include "data/variables.h"

#include <cstring>
#include <string>

#include "data/names.h"
#include "data/status_texts.h"
#include "data/value_format.h"
#include "qorhost/status.h"

namespace qor::data {

namespace {

// Goes through visible, which holds indexes into the header: with visible = {0, 3}, number 2 gives
// the fourth stored variable, while 0 and 3 give null.
const VariableDef *stored(const Member &m, int32_t number) {
    if (number < 1 || static_cast<size_t>(number) > m.visible.size()) return nullptr;
    return &m.header.variables[static_cast<size_t>(m.visible[static_cast<size_t>(number - 1)])];
}

}  // namespace

qor_status find_variable(const Member &m, std::string_view name, int32_t &number) {
    // The index answers 0 for an unknown name, which cannot clash with a variable since numbers
    // start at 1.
    number = m.visible_index.find(name);
    return number ? QOR_OK : QOR_ERR_VARIABLE_NOT_FOUND;
}

qor_status describe_variable(const Member &m, int32_t number, qor_variable &out) {
    const VariableDef *v = stored(m, number);
    if (!v) return QOR_ERR_VARIABLE_NUMBER;
    const std::string &name = m.visible_names[static_cast<size_t>(number - 1)];
    out = qor_variable{};
    out.number = number;
    out.offset = v->offset;
    out.format_width = v->format_width;
    out.format_decimals = v->format_decimals;
    out.informat_width = v->informat_width;
    out.informat_decimals = v->informat_decimals;
    out.flags = v->flags;
    out.length = v->length;
    // The pointers lead into the member's own strings, so the descriptor is good only while the
    // member is open and its variables stay as they are.
    out.name = name.c_str();
    out.name_length = static_cast<int16_t>(name.size());
    out.label = v->label.c_str();
    out.label_length = static_cast<int16_t>(v->label.size());
    out.type = v->type;
    out.format = v->format.c_str();
    out.format_length = static_cast<int16_t>(v->format.size());
    out.informat = v->informat.c_str();
    out.informat_length = static_cast<int16_t>(v->informat.size());
    return QOR_OK;
}

qor_status get_number(const Member &m, int32_t number, double &out) {
    const VariableDef *v = stored(m, number);
    if (!v) return QOR_ERR_VARIABLE_NUMBER;
    if (v->type == QOR_TYPE_CHARACTER)
        return named(QOR_ERR_VARIABLE_TYPE, "The variable " +
                                                m.visible_names[static_cast<size_t>(number - 1)] +
                                                " is character where a number is needed.");
    // Copied with memcpy, because the value at 1 + offset need not be aligned for a double.
    std::memcpy(&out, m.record.data() + 1 + v->offset, 8);
    return QOR_OK;
}

qor_status get_text(const Member &m, int32_t number, size_t size, char *buffer) {
    const VariableDef *v = stored(m, number);
    if (!v) return QOR_ERR_VARIABLE_NUMBER;
    if (!buffer || size == 0) return QOR_ERR_BAD_ARGUMENT;
    size_t n = static_cast<size_t>(v->length);
    if (v->type != QOR_TYPE_CHARACTER) {
        // A number asked for as text reads as its formatted value.
        return get_formatted(m, number, size, buffer);
    }
    if (n > size) n = size;
    std::memcpy(buffer, m.record.data() + 1 + v->offset, n);
    // The terminator is written only when there is room: a field of 5 in a buffer of 8 gets one at
    // index 5, in a buffer of 5 it gets none, so callers must go by the size.
    if (n < size) buffer[n] = '\0';
    return QOR_OK;
}

qor_status get_formatted(const Member &m, int32_t number, size_t size, char *buffer) {
    const VariableDef *v = stored(m, number);
    if (!v) return QOR_ERR_VARIABLE_NUMBER;
    if (!buffer || size == 0) return QOR_ERR_BAD_ARGUMENT;
    thread_local std::string text;  // reused: no allocation per value once grown
    const unsigned char *at = m.record.data() + 1 + v->offset;
    if (v->type == QOR_TYPE_CHARACTER) {
        if (!format_text(v->format, v->format_width,
                         std::string_view(reinterpret_cast<const char *>(at),
                                          static_cast<size_t>(v->length)),
                         text))
            return QOR_SERVICE_UNAVAILABLE;
    } else {
        double value;
        std::memcpy(&value, at, 8);
        if (!format_number(v->format, v->format_width, v->format_decimals, value, text))
            return QOR_SERVICE_UNAVAILABLE;
        // Right-aligned by the format; handed out left-aligned, blank-padded.
        size_t lead = text.find_first_not_of(' ');
        // Three blanks and 12.5 have a lead of 3 and become 12.5 and three blanks, so the width is
        // kept. An all-blank text gives npos and stays as it is.
        if (lead != std::string::npos && lead > 0) {
            text.erase(0, lead);
            text.append(lead, ' ');
        }
    }
    size_t n = text.size() < size ? text.size() : size;
    std::memcpy(buffer, text.data(), n);
    if (n < size) buffer[n] = '\0';
    return QOR_OK;
}

qor_status put_value(Member &m, int32_t number, const void *value, size_t length) {
    const VariableDef *v = stored(m, number);
    if (!v) return QOR_ERR_VARIABLE_NUMBER;
    if (m.access == Access::input) return QOR_ERR_WRONG_MODE;
    unsigned char *at = m.record.data() + 1 + v->offset;
    if (v->type != QOR_TYPE_CHARACTER) {
        if (length != 8 || !value) return QOR_ERR_VALUE_LENGTH;
        std::memcpy(at, value, 8);  // bit for bit: every NaN payload is kept
        m.puts_pending = true;
        return QOR_OK;
    }
    size_t field = static_cast<size_t>(v->length);
    // With a field of 5, a value of 7 bytes is cut to 5 and one of 2 is followed by 3 blanks; a
    // null value fills the whole field with blanks.
    size_t n = value ? (length < field ? length : field) : 0;
    if (n) std::memcpy(at, value, n);
    std::memset(at + n, ' ', field - n);
    m.puts_pending = true;
    return QOR_OK;
}

}  // namespace qor::data
