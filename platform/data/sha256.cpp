/*
 * Hashes bytes given in one or many pieces through a nettle context; taking the digest resets that
 * context, so the object can start another hash.
 */
#include "data/sha256.h"

namespace qor::data {

Sha256::Sha256() {
    sha256_init(&context_);
}

void Sha256::update(const void *data, size_t length) {
    sha256_update(&context_, length, static_cast<const uint8_t *>(data));
}

Digest Sha256::finish() {
    Digest out;
    sha256_digest(&context_, out.size(), out.data());
    return out;
}

Digest sha256(std::string_view text) {
    Sha256 h;
    h.update(text);
    return h.finish();
}

}  // namespace qor::data
