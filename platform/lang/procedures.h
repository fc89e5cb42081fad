// The procedure table: built-in procedures of the host and procedures that
// loaded modules supply, looked up by name without regard to case; and the
// handler of the DATA step.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/names.h"

namespace qor::lang {

struct ProcedureCall {
    std::string name;       // upper case
    std::string statement;  // the step's first statement, without "PROC" handling
    int line = 0;           // line of the statement
};

// Runs one step and returns its return code. A handler reads its
// statements through the host statement parser (the kernel's parse family).
using ProcedureHandler = std::function<int32_t(const ProcedureCall &call)>;

class Procedures {
  public:
    void add(std::string name, ProcedureHandler handler);
    const ProcedureHandler *find(std::string_view name) const;
    std::vector<std::string> names() const;

    void set_data_step(ProcedureHandler handler) { data_step_ = std::move(handler); }
    const ProcedureHandler *data_step() const { return data_step_ ? &data_step_ : nullptr; }

  private:
    std::map<std::string, ProcedureHandler, kernel::NameLess> handlers_;
    ProcedureHandler data_step_;
};

}  // namespace qor::lang
