// What the data engine is connected to: the function library that where
// clauses may call, and the last diagnostic of a where clause.
#pragma once

#include <string>

#include "expr/functions.h"

namespace qor::data {

struct Engine {
    const expr::FunctionResolver *functions = nullptr;
    std::string last_where_error;
};

Engine &engine();

// Installs the function library for where clauses (null: no functions).
inline void set_function_resolver(const expr::FunctionResolver *resolver) {
    engine().functions = resolver;
}

}  // namespace qor::data
