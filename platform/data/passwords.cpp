/*
 * Hashes a password with a fresh salt and checks a password against a stored hash. Both go through
 * salted(), so its order of salt and upper-cased password must not change, or stored hashes stop
 * matching.
 */
#include "data/passwords.h"

#include <random>

#include "data/names.h"

namespace qor::data {

namespace {

Digest salted(const std::array<uint8_t, 16> &salt, std::string_view password) {
    Sha256 h;
    h.update(salt.data(), salt.size());
    h.update(upper(password));
    return h.finish();
}

}  // namespace

PasswordHash hash_password(std::string_view password) {
    PasswordHash out;
    out.present = true;
    std::random_device random;
    for (size_t i = 0; i < out.salt.size(); i += 4) {
        uint32_t word = random();
        // Each 32-bit word fills four salt bytes, lowest first: 0x04030201 gives 1, 2, 3, 4.
        for (size_t k = 0; k < 4; ++k) out.salt[i + k] = static_cast<uint8_t>(word >> (8 * k));
    }
    out.hash = salted(out.salt, password);
    return out;
}

bool password_matches(const PasswordHash &stored, std::string_view password) {
    // Without a stored password, whatever is given matches.
    if (!stored.present) return true;
    Digest got = salted(stored.salt, password);
    uint8_t difference = 0;  // compared in constant time
    for (size_t i = 0; i < got.size(); ++i) difference |= static_cast<uint8_t>(got[i] ^ stored.hash[i]);
    return difference == 0;
}

}  // namespace qor::data
