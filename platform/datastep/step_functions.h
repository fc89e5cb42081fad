// The functions a DATA step's expressions call: the host's (and compiled
// ones, through the where clauses' resolver), and the step's own, made
// for each call site: LAG and DIF with their queues, SYMGET, PUT and
// INPUT with a format, and the element functions of the step's arrays.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "compiler/routine.h"
#include "expr/functions.h"
#include "expr/program.h"

namespace qor::datastep {

// An array: a name for a list of the row's variables (or of hidden ones
// for _TEMPORARY_), all of one type.
struct ArrayDef {
    std::string name;  // upper case
    bool is_text = false;
    std::vector<expr::Column> elements;
    // As the ARRAY statement gives them, until it is compiled.
    std::vector<std::string> names;
    std::vector<std::string> initial;
    bool temporary = false;
    int32_t length = 8;
    size_t size = 0;
};

class StepFunctions final : public expr::FunctionResolver {
public:
    explicit StepFunctions(compiler::Routine &routine) : routine_(routine) {}
    const expr::Callable *find(std::string_view name) const override;
    void set_arrays(const std::deque<ArrayDef> *arrays) { arrays_ = arrays; }
    // Index out of range in an element function since the last call.
    const char *take_error() const {
        const char *e = error_;
        error_ = nullptr;
        return e;
    }

private:
    compiler::Routine &routine_;
    const std::deque<ArrayDef> *arrays_ = nullptr;
    mutable std::vector<std::unique_ptr<expr::Callable>> made_;
    mutable const char *error_ = nullptr;
};

}  // namespace qor::datastep
