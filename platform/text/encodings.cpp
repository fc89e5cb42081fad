/*
 * Turns an encoding name into the object that models its characters. The host's own name is first
 * translated to ICU's, then a probe converter is opened to learn the type and the largest
 * character size, which decide the class. The probe closes on return, and the table-driven classes
 * are given the name, not the probe.
 */
#include "text/encodings.h"

#include <unicode/ucnv.h>

#include <cctype>
#include <string>

#include "text/icu_tables.h"
#include "text/iso2022jp_encoding.h"
#include "text/table_encodings.h"
#include "text/utf8_encoding.h"

namespace qor::text {

namespace {

struct Alias {
    const char *host_name;
    const char *icu_name;
};

// Host names must stand here in upper case, because the request is raised to upper case before the
// comparison.
constexpr Alias kAliases[] = {
    {"WLATIN1", "windows-1252"}, {"WLATIN2", "windows-1250"}, {"WCYRILLIC", "windows-1251"},
    {"LATIN9", "ISO-8859-15"},   {"SHIFT-JIS", "Shift_JIS"},  {"EUC-CN", "GB2312"},
};

// wlatin1 gives windows-1252, while a name outside the table goes back as it was typed, for ICU to
// match.
std::string icu_name(std::string_view name) {
    std::string upper(name);
    for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const Alias &a : kAliases)
        if (upper == a.host_name) return a.icu_name;
    return std::string(name);
}

}  // namespace

std::unique_ptr<Encoding> open_encoding(std::string_view requested) {
    std::string name = icu_name(requested);
    if (name.empty()) return nullptr;
    Converter probe = open_converter(name);
    if (!probe) return nullptr;
    switch (ucnv_getType(probe.get())) {
        case UCNV_UTF8:
            return std::make_unique<Utf8Encoding>();
        case UCNV_ISO_2022: {
            UErrorCode status = U_ZERO_ERROR;
            std::string canonical = ucnv_getName(probe.get(), &status);
            // ICU gives its Japanese, Korean and Chinese ISO-2022 converters the same type, so the
            // canonical name has to tell them apart.
            if (canonical.find("locale=ja,version=0") == std::string::npos) return nullptr;
            return Iso2022JpEncoding::open(name);
        }
        default:
            break;
    }
    // Encodings with longer characters, such as GB18030 with up to four bytes, end in null.
    int8_t max = ucnv_getMaxCharSize(probe.get());
    if (max == 1) return SingleByteEncoding::open(name);
    if (max == 2) return DoubleByteEncoding::open(name);
    return nullptr;
}

}  // namespace qor::text
