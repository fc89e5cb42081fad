/*
 * Exercises the kernel's memory pool first through the Pool class and then through the C routine
 * table that opens, fills and closes a pool by handle. Both ways keep one rule: a block leaves the
 * pool when it is released, and closing the pool takes whatever is left.
 */
#include "kernel/pool.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kernel/host.h"

using qor::kernel::Pool;

TEST(Pool, BlocksAreZeroFilledAndAligned) {
    Pool pool(1024, 1024, 0, nullptr);
    for (size_t size : {1u, 7u, 64u, 100000u}) {
        auto *p = static_cast<unsigned char *>(pool.allocate(size));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
        for (size_t i = 0; i < size; ++i) ASSERT_EQ(p[i], 0) << size;
        // Leaves the block dirty, so a later allocation that reused this memory without clearing
        // it would fail the zero check.
        std::memset(p, 0xAB, size);
    }
    EXPECT_EQ(pool.block_count(), 4u);
}

TEST(Pool, ReleaseReturnsOneBlockAndCloseFreesTheRest) {
    // The sanitizer build fails this test if closing leaks any block.
    auto *pool = new Pool(0, 0, 0, nullptr);
    void *a = pool->allocate(10);
    void *b = pool->allocate(20);
    pool->allocate(30);
    pool->release(a);
    EXPECT_EQ(pool->block_count(), 2u);
    // 10 + 20 + 30 bytes less the 10 of `a`: the count is of the sizes asked for, without
    // overhead.
    EXPECT_EQ(pool->bytes_in_use(), 50u);
    pool->release(b);
    pool->release(nullptr);
    EXPECT_EQ(pool->block_count(), 1u);
    delete pool;
}

TEST(Pool, KernelRoutinesOpenAllocateAndClose) {
    const qor_pool_routines *r = qor::kernel::pool_routines();
    qor_pool *pool = nullptr;
    ASSERT_EQ(r->open(&pool, 262144, 262144, 256, nullptr), 0);
    void *block = r->allocate(pool, 32768, 0);
    ASSERT_NE(block, nullptr);
    r->allocate(pool, 4, 0);
    r->release(pool, block, -1, 0);
    r->close(pool);
    // With nowhere to store the handle, open must report failure.
    EXPECT_NE(r->open(nullptr, 0, 0, 0, nullptr), 0);
}
