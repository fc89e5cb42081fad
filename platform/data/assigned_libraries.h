// Connects the data engine to the libraries that LIBNAME assigns: a
// library reference names the first directory of its assignment.
#pragma once

namespace qor::data {

// Installs the resolver for the life of the process.
void use_assigned_libraries();

}  // namespace qor::data
