// The metadata family's connection: an HTTP/1.1 client that POSTs each
// request text to the metadata server over one kept-alive TCP connection
// and hands back the response body. A connection the server has closed
// (between requests, or before it answered a request sent on a reused
// connection) is opened anew once, transparently.
#pragma once

#include "qorhost/metadata.h"

namespace qor::metadata {

// The family's table; the first call registers the family's status texts.
const qor_metadata_routines *metadata_routines();

// The options that name the server.
constexpr const char *kHostOption = "METADATAHOST";
constexpr const char *kPortOption = "METADATAPORT";
constexpr const char *kTimeoutOption = "METADATATIMEOUT";

// The path requests are posted to.
constexpr const char *kRequestPath = "/metadata";

}  // namespace qor::metadata
