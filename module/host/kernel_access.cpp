/*
 * Keeps the single Binding in a function-local static, built on first use.
 */
#include "host/kernel_access.h"

namespace qor::host {

Binding &binding() {
    static Binding kept;
    return kept;
}

}  // namespace qor::host
