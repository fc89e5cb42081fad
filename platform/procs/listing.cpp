/*
 * Produces two text listings of a data set in a caller's string. print_data_set passes its request
 * on to the print table writer with an unpaged, uncentered layout. describe_data_set opens the
 * member, reads its attributes through the data routines, and writes key and value rows followed
 * by a table of the variables. Both clear `out` first and return a status, so after a failed open
 * the description is empty.
 */
#include "procs/listing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/data_routines.h"
#include "data/data_set_text.h"
#include "data/names.h"
#include "data/value_format.h"
#include "qorhost/data.h"
#include "procs/print_listing.h"
#include "qorhost/status.h"

namespace qor::procs {

namespace {

const qor_data_routines *R = data::data_routines();

// Returns a copy, because datetime_text passes in a local string that is gone after the call.
std::string trimmed(const char *text) {
    std::string_view v(text);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    return std::string(v);
}

// Text longer than `width` is kept whole; the comparison avoids an unsigned subtraction below
// zero.
void pad(std::string &line, const std::string &text, size_t width, bool right) {
    if (right) line.append(width > text.size() ? width - text.size() : 0, ' ');
    line += text;
    if (!right) line.append(width > text.size() ? width - text.size() : 0, ' ');
}

// Closes the member when the listing is done, whatever happens.
struct OpenMember {
    qor_member *m = nullptr;
    // Does nothing when the open failed and left `m` null.
    ~OpenMember() {
        if (m) R->close_member(m, 0);
    }
};

std::string datetime_text(double seconds) {
    std::string out;
    // Fractions of a second are dropped, and the blanks that fill the fixed width are trimmed off.
    data::format_number("DATETIME", 18, 0, std::floor(seconds), out);
    return trimmed(out.c_str());
}

}  // namespace

qor_status print_data_set(std::string_view data_set, const std::vector<std::string> &variables,
                          std::string &out) {
    out.clear();
    PrintRequest request;
    request.data_set = std::string(data_set);
    request.variables = variables;
    // The table alone, as wide as it is, on one page.
    ListingLayout layout = ListingLayout::of_session();
    layout.center = false;
    // Half the largest size_t is more lines than a table can have, yet leaves room for adding to
    // it without wrapping round.
    layout.page_size = static_cast<size_t>(-1) / 2;
    ListingWriter writer(out, layout, nullptr);
    return write_print_table(request, writer);
}

qor_status describe_data_set(std::string_view data_set, std::string &out) {
    out.clear();
    OpenMember open;
    qor_status status = data::open_data_set(data_set, QOR_OPEN_INPUT, open.m);
    if (status != QOR_OK) return status;
    qor_member *m = open.m;
    // These buffers have no room for a terminator beyond their 8 bytes, which is why they are read
    // below with an explicit length.
    char libref[8], engine[8], type[8], member_type[8];
    qor_member_name name{};
    qor_label_record label{};
    int64_t nobs = 0, deleted = 0;
    int32_t nvars = 0, lrecl = 0, protection = 0;
    double created = 0, modified = 0;
    qor_sort_info sort{};
    R->member_info(m, QOR_INFO_LIBREF, libref);
    R->member_info(m, QOR_INFO_MEMBER, &name);
    R->member_info(m, QOR_INFO_ENGINE, engine);
    R->member_info(m, QOR_INFO_TYPE, type);
    R->member_info(m, QOR_INFO_MEMBER_TYPE, member_type);
    R->member_info(m, QOR_INFO_LABEL, &label);
    R->member_info(m, QOR_INFO_NOBS, &nobs);
    R->member_info(m, QOR_INFO_DELETED, &deleted);
    R->member_info(m, QOR_INFO_NVARS, &nvars);
    R->member_info(m, QOR_INFO_RECORD_LENGTH, &lrecl);
    R->member_info(m, QOR_INFO_PROTECTION, &protection);
    R->member_info(m, QOR_INFO_CREATED, &created);
    R->member_info(m, QOR_INFO_MODIFIED, &modified);
    R->member_info(m, QOR_INFO_SORT, &sort);

    // A key and its value; an empty value leaves no blanks at the line's end.
    auto row = [&](const char *key, const std::string &value) {
        std::string line = key;
        // Values start after 24 characters: "Member Type" has 11 and gets 13 blanks. A key of 24
        // or more would still get one.
        if (!value.empty()) line.append(line.size() < 24 ? 24 - line.size() : 1, ' ');
        out += line + value + "\n";
    };
    row("Data Set Name",
        std::string(data::field_text(libref, 8)) + "." + std::string(data::name_text(name)));
    row("Member Type", std::string(data::field_text(member_type, 8)));
    row("Engine", std::string(data::field_text(engine, 8)));
    row("Created", datetime_text(created));
    row("Last Modified", datetime_text(modified));
    row("Observations", std::to_string(nobs));
    row("Variables", std::to_string(nvars));
    row("Deleted Observations", std::to_string(deleted));
    row("Record Length", std::to_string(lrecl));
    row("Label", std::string(label.text, static_cast<size_t>(label.length)));
    row("Data Set Type", std::string(data::field_text(type, 8)));
    std::string protect;
    if (protection & QOR_PROTECT_READ) protect += "READ ";
    if (protection & QOR_PROTECT_WRITE) protect += "WRITE ";
    if (protection & QOR_PROTECT_ALTER) protect += "ALTER ";
    // Each flag adds its word and a blank, so READ and WRITE together give "READ WRITE " and the
    // last blank is cut off.
    row("Protection", protect.empty() ? "NONE" : protect.substr(0, protect.size() - 1));
    std::string keys;
    for (int32_t i = 0; i < sort.key_count; ++i) {
        qor_variable v;
        // The sign of a key holds the direction and its size the variable number: with variables
        // Name and Age, the keys 2 and -1 print as "Age DESCENDING Name".
        int32_t key = sort.keys[i];
        R->variable_info(m, key < 0 ? -key : key, &v);
        if (!keys.empty()) keys += ' ';
        if (key < 0) keys += "DESCENDING ";
        keys.append(v.name, static_cast<size_t>(v.name_length));
    }
    // A data set without sort keys gets no such row at all.
    if (!keys.empty()) row("Sorted By", keys);

    std::vector<std::vector<std::string>> table;
    // Variable numbers start at 1.
    for (int32_t i = 1; i <= nvars; ++i) {
        qor_variable v;
        R->variable_info(m, i, &v);
        auto with_width = [](const char *fmt, int16_t len, int16_t w, int16_t d) {
            std::string s(fmt, static_cast<size_t>(len));
            // No name and no width means no format, shown as an empty cell. Otherwise the period
            // is always written: DATE with width 9 gives "DATE9.", and an empty name with 8 and 2
            // gives "8.2".
            if (s.empty() && w == 0) return s;
            if (w) s += std::to_string(w);
            s += '.';
            if (d) s += std::to_string(d);
            return s;
        };
        table.push_back({std::to_string(i), std::string(v.name, static_cast<size_t>(v.name_length)),
                         v.type == QOR_TYPE_CHARACTER ? "Char" : "Num", std::to_string(v.length),
                         with_width(v.format, v.format_length, v.format_width, v.format_decimals),
                         with_width(v.informat, v.informat_length, v.informat_width, v.informat_decimals),
                         std::string(v.label, static_cast<size_t>(v.label_length))});
    }
    // Ignores case. The "#" cell still holds the position in the data set, so that order is not
    // lost.
    std::sort(table.begin(), table.end(), [](const auto &a, const auto &b) {
        return data::upper(a[1]) < data::upper(b[1]);
    });
    // The heading goes in after the sort, or it would be sorted among the variables; being a row
    // of the table, it also counts towards the widths.
    table.insert(table.begin(), {"#", "Variable", "Type", "Len", "Format", "Informat", "Label"});
    std::vector<size_t> widths(7, 0);
    for (const auto &r : table)
        for (size_t k = 0; k < 7; ++k) widths[k] = std::max(widths[k], r[k].size());
    out += "\nVariables, by name\n\n";
    for (const auto &r : table) {
        std::string line;
        for (size_t k = 0; k < 7; ++k) {
            if (k) line += "    ";
            // The number and length columns are aligned right, the text columns left. Padding
            // after the last filled cell is removed below.
            pad(line, r[k], widths[k], k == 0 || k == 3);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return QOR_OK;
}

}  // namespace qor::procs
