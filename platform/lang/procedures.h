// The procedure table: built-in procedures of the host and procedures that
// loaded modules supply, looked up by name without regard to case.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "kernel/names.h"

namespace qor::lang {

struct ProcedureCall {
    std::string name;       // as written
    std::string statement;  // the procedure statement after the name, without ";"
    int line = 0;           // line of the PROC keyword
};

// Runs one step and returns its return code.
using ProcedureHandler = std::function<int32_t(const ProcedureCall &call)>;

class Procedures {
public:
    void add(std::string name, ProcedureHandler handler);
    const ProcedureHandler *find(std::string_view name) const;

private:
    std::map<std::string, ProcedureHandler, kernel::NameLess> handlers_;
};

}  // namespace qor::lang
