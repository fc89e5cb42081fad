// The global statements LIBNAME, FILENAME and OPTIONS.
#pragma once

#include "lang/statement.h"

namespace qor::lang {

class Language;

void run_libname(Language &language, const Statement &statement);
void run_filename(Language &language, const Statement &statement);
void run_options(Language &language, const Statement &statement);

}  // namespace qor::lang
