// The program data vector: the row a DATA step builds, laid out in the
// frame of its compiled routine, with what the step knows of each variable
// beyond its place (format, label, whether it is retained or written).
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/routine.h"
#include "kernel/names.h"

namespace qor::datastep {

// A format as a descriptor holds it: "COMMA", width 10, decimals 2.
struct FormatParts {
    std::string name;
    int16_t width = 0;
    int16_t decimals = 0;
};
// Splits "comma10.2" or "$char8."; false when it is not a format text.
bool split_format(std::string_view text, FormatParts &out);
std::string join_format(std::string_view name, int width, int decimals);

struct VariableAttributes {
    std::string format;    // "COMMA10.2", empty when none
    std::string informat;
    std::string label;
    bool retained = false;   // keeps its value from one iteration to the next
    bool automatic = false;  // _N_, _ERROR_, FIRST./LAST., IN=, END=...: never written
};

// A variable of the row as the outputs see it.
struct RowVariable {
    std::string name;
    expr::Column column;
    const VariableAttributes *attributes = nullptr;
};

class ProgramDataVector {
public:
    VariableAttributes &attributes(std::string_view name) { return attributes_[std::string(name)]; }
    const VariableAttributes *find(std::string_view name) const;

    // KEEP and DROP statements: names for every output.
    void keep(const std::string &name) { keep_.push_back(name); }
    void drop(const std::string &name) { drop_.push_back(name); }
    void rename(const std::string &from, const std::string &to) { rename_.emplace_back(from, to); }
    const std::vector<std::pair<std::string, std::string>> &renames() const { return rename_; }

    // After the routine compiled: the variables in their order, and the
    // parts of the frame reset at the top of each iteration.
    void finish(const compiler::Routine &routine);
    // Sets every variable that is not retained to its starting value.
    void reset(unsigned char *frame, const unsigned char *initial) const {
        for (const Span &s : resets_) std::memcpy(frame + s.offset, initial + s.offset, s.length);
    }
    // The variables the outputs take: not automatic, not dropped.
    const std::vector<RowVariable> &written() const { return written_; }
    const std::vector<RowVariable> &all() const { return all_; }

private:
    struct Span {
        int32_t offset;
        size_t length;
    };
    std::map<std::string, VariableAttributes, kernel::NameLess> attributes_;
    std::vector<std::string> keep_, drop_;
    std::vector<std::pair<std::string, std::string>> rename_;
    std::vector<Span> resets_;
    std::vector<RowVariable> written_, all_;
};

}  // namespace qor::datastep
