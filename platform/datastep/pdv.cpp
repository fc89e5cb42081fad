/*
 * Converts format texts to their parts and back, and sorts a compiled routine's variables into
 * those reset at each iteration and those written. finish needs the compiled routine and the
 * completed attributes and KEEP and DROP lists; reset, written and all have nothing to work with
 * before it.
 */
#include "datastep/pdv.h"

#include <cctype>
#include <cstring>

namespace qor::datastep {

// Splits at the last dot, then walks back over the digits before it. "comma10.2" gives COMMA, 10
// and 2; "8.2" has no name and gives F, 8 and 2; "$8." gives $CHAR, 8 and 0.
bool split_format(std::string_view text, FormatParts &out) {
    out = FormatParts{};
    size_t dot = text.rfind('.');
    if (dot == std::string_view::npos || text.empty()) return false;
    std::string_view head = text.substr(0, dot), decimals = text.substr(dot + 1);
    size_t digits = head.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(head[digits - 1]))) --digits;
    std::string_view name = head.substr(0, digits), width = head.substr(digits);
    if (name == "$") name = "$CHAR";
    if (name.empty()) name = "F";
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || (c == '$' && i == 0);
        if (!ok) return false;
    }
    for (char c : decimals)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    if (width.size() > 5 || decimals.size() > 5) return false;
    for (char c : name) out.name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    out.width = width.empty() ? 0 : static_cast<int16_t>(std::stoi(std::string(width)));
    out.decimals = decimals.empty() ? 0 : static_cast<int16_t>(std::stoi(std::string(decimals)));
    return true;
}

// Leaves out a width or decimals of zero: COMMA, 10, 2 gives "COMMA10.2" and DATE, 0, 0 gives
// "DATE.". No name and no width gives an empty text, which stands for no format.
std::string join_format(std::string_view name, int width, int decimals) {
    if (name.empty() && width <= 0) return {};
    std::string out(name);
    if (width > 0) out += std::to_string(width);
    out += '.';
    if (decimals > 0) out += std::to_string(decimals);
    return out;
}

const VariableAttributes *ProgramDataVector::find(std::string_view name) const {
    auto it = attributes_.find(name);
    return it == attributes_.end() ? nullptr : &it->second;
}

void ProgramDataVector::finish(const compiler::Routine &routine) {
    auto listed = [](const std::vector<std::string> &list, std::string_view name) {
        for (const std::string &n : list)
            if (kernel::same_name(n, name)) return true;
        return false;
    };
    for (auto &[name, column] : routine.variables_in_order()) {
        // Indexing makes an entry for a variable without attributes. The row variables keep
        // pointers to these entries, which std::map does not move when others are added.
        const VariableAttributes &a = attributes_[name];
        RowVariable v{name, column, &a};
        all_.push_back(v);
        if (!a.retained && !a.automatic) {
            size_t length = static_cast<size_t>(column.length);
            // Neighbouring columns share one span: offsets 0 and 8, each 8 long, become a single
            // copy of 16 bytes. A retained column between them breaks the run.
            if (!resets_.empty() && resets_.back().offset + static_cast<int32_t>(resets_.back().length) == column.offset)
                resets_.back().length += length;
            else
                resets_.push_back({column.offset, length});
        }
        if (a.automatic) continue;
        // An empty KEEP list lets each variable through. DROP is tested afterwards, so a name in
        // both lists is dropped.
        if (!keep_.empty() && !listed(keep_, name)) continue;
        if (listed(drop_, name)) continue;
        written_.push_back(v);
    }
}

}  // namespace qor::datastep
