// A compiled routine that compiled code calls with CALL. Besides running
// like any function, it tells which of its arguments are outputs and, once
// a call has ended, what it left in them, so the caller can copy them back
// into its own variables. (Array arguments need no copying: the callee
// works on the caller's elements.)
#pragma once

#include <cstddef>
#include <string_view>

#include "compiler/routine.h"

namespace qor::compiler {

class Callee {
public:
    virtual ~Callee() = default;
    virtual const Signature &callee_signature() const = 0;
    // False when the last call stopped with a run-time error (or never ran):
    // its outputs are not copied back then.
    virtual bool last_call_completed() const = 0;
    virtual double output_number(size_t parameter) const = 0;
    virtual std::string_view output_text(size_t parameter) const = 0;
};

}  // namespace qor::compiler
