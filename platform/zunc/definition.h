// One function or subroutine definition as the compiler facility stores
// it: the statements from its FUNCTION (or SUBROUTINE) statement to the
// last one before ENDFUNC (or ENDSUB), with their lines. Reading the
// header turns the first statement into the routine's signature.
#pragma once

#include <string>
#include <vector>

#include "compiler/routine.h"
#include "qorhost/zunc.h"

namespace qor::zunc {

struct Definition {
    std::string package;  // upper case
    std::string name;     // upper case
    bool subroutine = false;
    std::vector<compiler::SourceStatement> statements;  // [0] is the header
};

struct Header {
    compiler::Signature signature;
    std::vector<qor_zunc_argument> arguments;
    std::vector<std::string> outargs;  // names given on OUTARGS
};

// Reads the header ("FUNCTION name(arg, arg $, arr[*]) [$] [length]" or
// "SUBROUTINE name(...)"). False with `error` set when it is not valid.
bool read_header(const Definition &definition, Header &out, std::string &error);

// The name a FUNCTION or SUBROUTINE statement defines, upper case; empty
// when the statement does not begin with a valid name.
std::string defined_name(const std::string &statement);

}  // namespace qor::zunc
