// The host's release, as modules and programs see it.
#pragma once

#include <string_view>

namespace qor::system {

inline constexpr std::string_view kHostRelease = "1.0.0";

// The release blank-padded to QOR_RELEASE_TEXT_SIZE bytes (no zero byte).
void release_text(char *text);

}  // namespace qor::system
