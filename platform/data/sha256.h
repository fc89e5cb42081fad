// SHA-256, for the salted password hashes stored in members.
#pragma once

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
    void block(const uint8_t *chunk);

    std::array<uint32_t, 8> state_;
    std::array<uint8_t, 64> buffer_{};
    size_t buffered_ = 0;
    uint64_t total_ = 0;
};

Digest sha256(std::string_view text);

}  // namespace qor::data
