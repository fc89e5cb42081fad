/*
 * Builds a byte-to-byte upper-casing table: identity first, then the ASCII letters, then the
 * accented letters when the encoding is one of the listed Latin names.
 */
#include "kernel/upcase_table.h"

#include "kernel/names.h"

namespace qor::kernel {

std::array<unsigned char, 256> make_upcase_table(std::string_view encoding) {
    std::array<unsigned char, 256> table;
    for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
    for (int c = 'a'; c <= 'z'; ++c) table[c] = static_cast<unsigned char>(c - 32);
    std::string name = upper_name(encoding);
    bool latin1 = name == "LATIN1" || name == "ISO-8859-1" || name == "ISO8859-1" ||
                  name == "WLATIN1" || name == "WINDOWS-1252" || name == "CP1252";
    if (latin1) {
        // Upper case lies 0x20 lower, so 0xE9 (é) becomes 0xC9 (É). 0xF7 is the division sign, not
        // a letter, and 0xFF (ÿ) has no capital in Latin-1, so both stay.
        for (int c = 0xE0; c <= 0xFE; ++c)
            if (c != 0xF7) table[c] = static_cast<unsigned char>(c - 0x20);
    }
    return table;
}

}  // namespace qor::kernel
