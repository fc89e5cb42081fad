/*
 * Gives callers a pointer to the module text in a constant array.
 */
#include "qorext/embedded_qorext.h"

namespace qor::qorext {

extern const char kQorextSource[];

const char *embedded_text() { return kQorextSource; }

}  // namespace qor::qorext
