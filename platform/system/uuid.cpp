/*
 * Draws random bytes from the kernel, stamps the version and variant bits over them, and formats
 * identifiers as text.
 */
#include "system/uuid.h"

#include <sys/random.h>

#include <cerrno>

#include "qorhost/status.h"
#include "qorhost/system.h"
#include "system/hex_text.h"

namespace qor::system {

void mark_version4(uint8_t *uuid) {
    // The low four bits stay random: 0xAB becomes 0x4B.
    uuid[6] = static_cast<uint8_t>((uuid[6] & 0x0F) | 0x40);
    // The low six bits stay random: 0xFF becomes 0xBF, so the fourth group of the text starts with
    // 8, 9, a or b.
    uuid[8] = static_cast<uint8_t>((uuid[8] & 0x3F) | 0x80);
}

qor_status random_uuid(uint8_t *uuid) {
    if (!uuid) return QOR_ERR_BAD_ARGUMENT;
    size_t filled = 0;
    while (filled < QOR_UUID_SIZE) {
        ssize_t n = getrandom(uuid + filled, QOR_UUID_SIZE - filled, 0);
        // A call interrupted by a signal is repeated, while a short read moves `filled` on and the
        // loop asks for the rest.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return QOR_ERR_NO_RANDOM_SOURCE;
        filled += static_cast<size_t>(n);
    }
    mark_version4(uuid);
    return QOR_OK;
}

qor_status uuid_to_text(const uint8_t *uuid, char *text) {
    if (!uuid || !text) return QOR_ERR_BAD_ARGUMENT;
    // Groups of 4, 2, 2, 2 and 6 bytes joined by hyphens.
    static constexpr int kGroups[] = {4, 2, 2, 2, 6};
    size_t byte = 0;
    char *out = text;
    for (int g = 0; g < 5; ++g) {
        if (g > 0) *out++ = '-';
        write_hex(uuid + byte, kGroups[g], out, false);
        out += 2 * kGroups[g];
        byte += kGroups[g];
    }
    return QOR_OK;
}

}  // namespace qor::system
