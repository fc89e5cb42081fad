// require through the procedure's two searchers.
#include <gtest/gtest.h>

#include "support/fake_kernel.h"

using fake::block;

// The release counter runs on across kernels, so the test compares two readings. The first kernel
// must be gone before the second is made, because two cannot exist together.
TEST(Searchers, HostExtensionModulesLoadThroughTheirEntryPoint) {
    int released_before;
    {
        fake::Kernel k;
        released_before = k.released_extensions();
        EXPECT_EQ(k.run_step(block("local t = require 'testext'\nassert(t.answer == 42)")), 0)
            << k.log.back();
        EXPECT_GE(fake::find_line(k.log, "looking for entry point testext"), 0);
        // The module stays loaded until the state ends (at the kernel's end here).
    }
    // vnefnc, vnlua and testext are released when the state terminates.
    fake::Kernel k;
    EXPECT_GE(k.released_extensions() - released_before, 3);
}

// The two names fail at different stages: nosuch does not load at all, while noentry loads but has
// no entry point to offer.
TEST(Searchers, RefusalsAreLoggedAndRequireRaisesItsOwnError) {
    fake::Kernel k;
    EXPECT_EQ(k.run_step(block("local ok, e = pcall(require, 'nosuch')\n"
                               "assert(not ok and e:find(\"module 'nosuch' not found\"))\n"
                               "ok, e = pcall(require, 'noentry')\n"
                               "assert(not ok)\n")),
              0)
        << k.log.back();
    EXPECT_GE(fake::find_line(k.log, "ERROR: Library nosuch not found."), 0);
    EXPECT_GE(fake::find_line(k.log, "looking for entry point noentry"), 0);
    EXPECT_GE(fake::find_line(k.log, "ERROR: Failed to load entry point for library noentry"), 0);
}

// The embedded searcher is the last but one and the host searcher the last. Trailing blanks in the
// name are ignored, but a longer name such as qorextra is not taken for qorext.
TEST(Searchers, TheEmbeddedSearcherAnswersOnlyQorext) {
    fake::Kernel k;
    EXPECT_EQ(k.run_step(block(R"(
        local searchers = package.searchers
        local embedded = searchers[#searchers - 1]
        assert(type(embedded('qorext')) == 'function')
        assert(type(embedded('qorext  ')) == 'function')
        assert(embedded('qorextra') == nil)
        assert(embedded('other') == nil)
        local native = searchers[#searchers]
        assert(native('qorext') == nil)
        assert(native(string.rep('x', 249)) == nil)
    )")), 0) << k.log.back();
    // The host searcher must turn qorext down before it tries to load it; a failed load would have
    // logged this line, as it does for nosuch.
    EXPECT_EQ(fake::find_line(k.log, "ERROR: Library qorext not found."), -1);
}

// The raw string leaves the backslash for Lua, which makes the zero byte; in an ordinary C++
// literal it would cut the block short.
TEST(Searchers, TheHostSearcherRefusesANameWithAZeroByte) {
    fake::Kernel k;
    // "testext" exists: cut at the zero byte, the name would load it.
    EXPECT_EQ(k.run_step(block(R"(
        local native = package.searchers[#package.searchers]
        local answer = native('testext\0../x')
        assert(answer == '\n\tno host extension: the name holds a zero byte', answer)
    )")), 0) << k.log.back();
    EXPECT_EQ(fake::find_line(k.log, "looking for entry point testext"), -1);
}
