// `qor --list WHAT`: the host's own catalogues written as Markdown pages
// of the manual's reference (functions, formats, informats, messages,
// options), so that the pages are generated from the code they describe.
#pragma once

#include <cstdio>
#include <string_view>

namespace qor::cli {

// The names WHAT may take, one blank between them.
inline constexpr std::string_view kListings = "functions formats informats messages options";

// Whether `what` (any case) is one of them.
bool is_reference_listing(std::string_view what);

// Writes the page for a listing `what` names to `out`; false when the
// page could not be written.
bool write_reference_listing(std::string_view what, std::FILE *out);

}  // namespace qor::cli
