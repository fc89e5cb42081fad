// The kernel's file family: external files through file references,
// directories, paths and record files.
#pragma once

#include "qorhost/file.h"

namespace qor::files {

const qor_file_routines *file_routines();

}  // namespace qor::files
