// Data set options: WHERE=, KEEP=, DROP=, RENAME=, OBS=, FIRSTOBS=,
// LABEL=, TYPE=, SORTEDBY=, READ=, WRITE=, ALTER= and PW=.
#pragma once

#include "data/scanner.h"
#include "qorhost/data.h"

namespace qor::data {

// Parses the option at the scanner's current token into the request's
// options. On success `skip` tokens follow the current one in the option;
// on failure the scanner stands on the offending token and the pending
// message holds it (QOR_ERR_DS_OPTION_UNKNOWN or QOR_ERR_DS_OPTION_VALUE).
qor_status parse_ds_option(qor_scanner &scanner, int32_t &skip, qor_open_request &request);

}  // namespace qor::data
