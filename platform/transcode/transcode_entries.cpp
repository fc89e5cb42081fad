/*
 * Pairs two entry names with the session routines' addresses, cast to void pointers as the entry
 * table takes them.
 */
#include "transcode/transcode_entries.h"

#include "transcode/session_transcoder.h"

namespace qor::transcode {

kernel::EntryTable vnstring_transcode_entries() {
    const qor_transcode_routines *r = transcode_routines();
    return {{"to_wide", reinterpret_cast<void *>(r->to_wide)},
            {"from_wide", reinterpret_cast<void *>(r->from_wide)}};
}

}  // namespace qor::transcode
