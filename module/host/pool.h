// Host memory pool wrappers.
#pragma once

#include "host/kernel_access.h"

namespace qor::host {

// A pool opened here is closed with host_pool_close.
inline qor_status host_pool_open(qor_pool **out, size_t initial, size_t extent, uint32_t flags,
                                 void *owner) {
    return use(QOR_FAMILY_POOL)->pools->open(out, initial, extent, flags, owner);
}

inline void *host_pool_alloc(qor_pool *pool, size_t size, uint32_t flags = 0) {
    return use(QOR_FAMILY_POOL)->pools->allocate(pool, size, flags);
}

// The size is signed so that the default of -1 can stand for a call that gives no size.
inline void host_pool_free(qor_pool *pool, void *block, ptrdiff_t size = -1, uint32_t flags = 0) {
    use(QOR_FAMILY_POOL)->pools->release(pool, block, size, flags);
}

inline void host_pool_close(qor_pool *pool) { use(QOR_FAMILY_POOL)->pools->close(pool); }

// Typed zero-filled allocation of one record from a pool.
template <typename T>
T *host_pool_new(qor_pool *pool) {
    // No constructor runs, so T should be a plain record for which zero bytes are a valid start. A
    // null from the pool stays null through the cast.
    return static_cast<T *>(host_pool_alloc(pool, sizeof(T)));
}

}  // namespace qor::host
