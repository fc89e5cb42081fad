// Host memory pools: blocks that are freed one by one or all together when
// the pool closes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qor::kernel {

class Pool {
public:
    Pool(size_t initial_size, size_t extent_size, uint32_t flags, void *owner);
    ~Pool();  // frees every block still held
    Pool(const Pool &) = delete;
    Pool &operator=(const Pool &) = delete;

    // A zero-filled block, or null when memory is exhausted.
    void *allocate(size_t size);
    // Returns a block of this pool; null is ignored.
    void release(void *block);

    size_t block_count() const { return blocks_; }
    size_t bytes_in_use() const { return bytes_; }
    void *owner() const { return owner_; }
    const std::string &name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }

private:
    struct Header {
        Header *prev;
        Header *next;
        size_t size;
        Pool *pool;  // lets release refuse blocks of other pools
    };
    static_assert(sizeof(Header) % alignof(std::max_align_t) == 0);

    Header head_{&head_, &head_, 0, this};
    size_t blocks_ = 0;
    size_t bytes_ = 0;
    void *owner_;
    std::string name_;
};

}  // namespace qor::kernel
