// The function compiler's routine family. A compiler context lives for one
// top-level step and holds the functions of the members CMPLIB names.
#pragma once

#include "expr/functions.h"
#include "qorhost/zunc.h"

namespace qor::zunc {

const qor_zunc_routines *zunc_routines();

// The host functions compiled code may call (null: none).
void set_host_functions(const expr::FunctionResolver *functions);
const expr::FunctionResolver *host_functions();

// Compiled functions for expressions outside any step's context (where
// clauses): a context of its own, opened afresh whenever it is stale.
const expr::FunctionResolver &expression_functions();
// Closes that context (at the end of the session).
void close_expression_functions();

}  // namespace qor::zunc

#include <string>
#include <vector>

#include "compiler/routine.h"
#include "zunc/definition.h"

namespace qor::zunc {

struct DefinitionProblem {
    std::string name;
    compiler::CompileError error;
};

// Compiles each definition as it would run, calls resolving to the other
// definitions given, then to the functions CMPLIB names, then to the
// host's. The problems found, in order; none when all compile.
std::vector<DefinitionProblem> check_definitions(const std::vector<Definition> &definitions);

}  // namespace qor::zunc
