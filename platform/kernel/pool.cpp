/*
 * Links each block into a circular list through a header placed just before the caller's memory,
 * so release finds it by stepping back and the destructor can free whatever is left.
 */
#include "kernel/pool.h"

#include <cstdlib>

namespace qor::kernel {

Pool::Pool(size_t, size_t, uint32_t, void *owner) : owner_(owner) {}

Pool::~Pool() {
    Header *h = head_.next;
    while (h != &head_) {
        Header *next = h->next;
        std::free(h);
        h = next;
    }
}

void *Pool::allocate(size_t size) {
    // Without this check the sum below could wrap and yield a block that is too small.
    if (size > SIZE_MAX - sizeof(Header)) return nullptr;
    auto *h = static_cast<Header *>(std::calloc(1, sizeof(Header) + size));
    if (!h) return nullptr;
    h->size = size;
    h->pool = this;
    h->prev = head_.prev;
    h->next = &head_;
    head_.prev->next = h;
    head_.prev = h;
    ++blocks_;
    bytes_ += size;
    return h + 1;
}

void Pool::release(void *block) {
    if (!block) return;
    Header *h = static_cast<Header *>(block) - 1;
    if (h->pool != this) std::abort();  // a block of another pool: a host bug, never data
    h->prev->next = h->next;
    h->next->prev = h->prev;
    --blocks_;
    bytes_ -= h->size;
    std::free(h);
}

}  // namespace qor::kernel
