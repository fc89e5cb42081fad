/*
 * Builds an identity from the user id, the group id and eight machine bytes, and writes it as
 * hexadecimal text. Numbers are stored most significant byte first, so the text reads the same on
 * hosts of either byte order.
 */
#include "system/user_identity.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "qorhost/status.h"
#include "qorhost/system.h"
#include "system/hex_text.h"

namespace qor::system {

namespace {

void put_big_endian(uint32_t value, uint8_t *out) {
    // A value of 1000 (0x3E8) is stored as 00 00 03 E8.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// Eight bytes naming this machine.
void machine_identity(uint8_t *out) {
    std::memset(out, 0, 8);
    if (std::FILE *f = std::fopen("/etc/machine-id", "r")) {
        char digits[16];
        size_t n = std::fread(digits, 1, sizeof digits, f);
        std::fclose(f);
        bool valid = n == sizeof digits;
        // Sixteen digits make the eight bytes, and the loop stops after the first pair that holds
        // a non-digit.
        for (size_t i = 0; valid && i < 8; ++i) {
            int high = hex_digit_value(digits[2 * i]), low = hex_digit_value(digits[2 * i + 1]);
            valid = high >= 0 && low >= 0;
            out[i] = static_cast<uint8_t>(high << 4 | low);
        }
        if (valid) return;
        // Wipes the bytes decoded before the bad digit, so the fallback starts from zeros.
        std::memset(out, 0, 8);
    }
    // The host id fills just the last four bytes; the first four stay zero.
    put_big_endian(static_cast<uint32_t>(gethostid()), out + 4);
}

}  // namespace

void user_identity(uint8_t *identity) {
    if (!identity) return;
    // These are the real ids, so a set-user-ID program still names the user who started it.
    put_big_endian(static_cast<uint32_t>(getuid()), identity);
    put_big_endian(static_cast<uint32_t>(getgid()), identity + 4);
    machine_identity(identity + 8);
}

qor_status identity_to_text(const uint8_t *identity, char *text, size_t size) {
    if (!identity || !text || size < QOR_IDENTITY_TEXT_SIZE) return QOR_ERR_BAD_ARGUMENT;
    write_hex(identity, QOR_IDENTITY_SIZE, text, true);
    return QOR_OK;
}

}  // namespace qor::system
