/*
 * Turns a format text into a catalogue entry: parse_format_spec splits it, the catalogue finds the
 * routine of the asked kind by name, and width and decimals replace the "not given" values only
 * where the text has them.
 */
#include "funcs/format_lookup.h"

#include "funcs/catalogue.h"
#include "funcs/format_parsing.h"
#include "qorhost/status.h"

namespace qor::funcs {

qor_status lookup_format(std::string_view spec_text, int32_t kind, FoundFormat &found) {
    found = FoundFormat{};
    FormatSpec spec;
    if (!parse_format_spec(spec_text, spec)) return QOR_ERR_BAD_FORMAT_SPEC;
    const Catalogue &catalogue = Catalogue::instance();
    const Routine *r = catalogue.routine(catalogue.find(kind, spec.name));
    if (!r) return QOR_ERR_ROUTINE_NOT_FOUND;
    found.format = r->format;
    found.informat = r->informat;
    if (spec.has_width) found.width = spec.width;
    if (spec.has_decimals) found.decimals = spec.decimals;
    return QOR_OK;
}

}  // namespace qor::funcs
