// The message catalogue's texts for the TCP extension's return codes.
#pragma once

namespace qor::net {

void register_socket_status_texts();

}  // namespace qor::net
