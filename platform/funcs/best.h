// The host's standard numeric rendering (the BEST format): the form that
// shows the most of a value in a given width, fixed or with an exponent.
// The digits are the shortest that read back as the value (at most 17),
// rounded half away from zero when fewer fit; a whole number that fits
// the width is written in full. It is also how the host prints numbers.
#pragma once

#include <string>

namespace qor::funcs {

inline constexpr int kBestMaxWidth = 32;

// Writes exactly `width` bytes (1 to 32), right-justified, to `out`.
void render_best(double value, int width, char *out);

// The same as a string of `width` bytes.
std::string render_best(double value, int width);

// The rendering without its leading blanks, into `out` (at least 33
// bytes); returns its length.
size_t render_best_trimmed(double value, int width, char *out);

}  // namespace qor::funcs
