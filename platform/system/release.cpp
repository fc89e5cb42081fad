/*
 * Fills a fixed-width field with the release text, left-aligned.
 */
#include "system/release.h"

#include <cstring>

#include "qorhost/system.h"

namespace qor::system {

// A longer release would make the copy below overrun the caller's field.
static_assert(kHostRelease.size() <= QOR_RELEASE_TEXT_SIZE);

void release_text(char *text) {
    if (!text) return;
    std::memset(text, ' ', QOR_RELEASE_TEXT_SIZE);
    std::memcpy(text, kHostRelease.data(), kHostRelease.size());
}

}  // namespace qor::system
