// The session transcoders as entries of the string extension "vnstring".
#pragma once

#include "kernel/extensions.h"

namespace qor::transcode {

// "to_wide" and "from_wide", with the signatures of qor_transcode_routines.
kernel::EntryTable vnstring_transcode_entries();

}  // namespace qor::transcode
