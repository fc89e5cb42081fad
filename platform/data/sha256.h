// SHA-256, for the salted password hashes stored in members: the system's
// nettle library behind a small interface of our own.
#pragma once

#include <nettle/sha2.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qor::data {

using Digest = std::array<uint8_t, 32>;

class Sha256 {
  public:
    Sha256();
    void update(const void *data, size_t length);
    void update(std::string_view text) { update(text.data(), text.size()); }
    Digest finish();

  private:
    sha256_ctx context_;
};

Digest sha256(std::string_view text);

}  // namespace qor::data
