// The VIEW procedure: defines a view, a stored read-only definition over a
// data member.
//
//   PROC VIEW DATA=lib.member[(WHERE=(clause) KEEP=names)] OUT=lib.view; RUN;
//
// Opening the view for input reads the member through the clause and the
// kept variables, as they are when the view is opened. A view that exists
// is replaced; a data member of the view's name is not.
#pragma once

#include "lang/procedures.h"

namespace qor::procs {

void add_view_procedure(lang::Procedures &procedures);

}  // namespace qor::procs
