// The TCP extension's option numbers, applied to a socket descriptor.
#pragma once

#include <cstdint>

namespace qor::net {

// Applies option `option` := `value` to the descriptor; false when the
// number is unknown or the system refused the value.
bool apply_socket_option(int descriptor, int32_t option, int32_t value);

}  // namespace qor::net
