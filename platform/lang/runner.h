// The runner of Qor programs: reads statements and runs steps.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/host.h"
#include "lang/procedures.h"

namespace qor::lang {

struct RunSummary {
    int32_t highest_code = 0;  // highest step return code seen
    size_t steps = 0;
};

class Runner {
public:
    Runner(kernel::Host &host, Procedures &procedures) : host_(host), procedures_(procedures) {}

    // Runs a whole program; `name` is used in messages.
    void run(std::string_view text, std::string_view name);
    const RunSummary &summary() const { return summary_; }

private:
    void run_step(const ProcedureCall &call);

    kernel::Host &host_;
    Procedures &procedures_;
    RunSummary summary_;
};

}  // namespace qor::lang
