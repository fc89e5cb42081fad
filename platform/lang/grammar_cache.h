// Analysed statement grammars, kept for the life of the process. A
// procedure hands the same tables on every step, so each grammar is
// analysed once. An entry keeps its own copy of the tables: it is found by
// their content, and stays valid whatever becomes of the module that gave them.
#pragma once

#include <memory>
#include <string>

#include "lang/grammar.h"
#include "qorhost/parse.h"

namespace qor::lang {

// The analysed grammar of these tables, or null and `error` when they are
// not usable. Up to 64 grammars are kept; one more lives as long as the
// caller holds it.
std::shared_ptr<const Grammar> cached_grammar(const qor_parse_descriptor &d, std::string &error);

}  // namespace qor::lang
