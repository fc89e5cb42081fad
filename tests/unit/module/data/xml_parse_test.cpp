// qor.xml_parse when the host cannot give it what it needs: each failure is
// its own error, and everything taken before it is given back.
#include <gtest/gtest.h>

#include "support/fake_kernel.h"

using fake::block;

namespace {

fake::Kernel *current = nullptr;
const qor_extension_loader *fake_loader = nullptr;

qor_pool *create_pool(const void *, uint32_t, const char *) {
    qor_pool *pool = nullptr;
    return current->kernel.pools->open(&pool, 0, 0, 0, nullptr) == 0 ? pool : nullptr;
}

// The fake loader, which knows neither "vnexml" nor "vnstring".
qor_extension *load(const qor_wchar *name, size_t length, uint32_t by_lua, uint32_t flags) {
    return fake_loader->load(name, length, by_lua, flags);
}

struct Case {
    const char *what;
    bool pools;
    const char *error;
};

TEST(XmlParse, HostFailuresRaiseTheirErrorsAndLeakNothing) {
    const Case cases[] = {
        {"no named pools", false, "Could not allocate XML memory pool"},
        {"no XML extension", true, "Failed to load Vn extension for XML"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fake::Kernel k;
        current = &k;
        fake_loader = k.kernel.loader;
        qor_extension_loader loader = *k.kernel.loader;
        loader.load = load;
        loader.create_pool = c.pools ? create_pool : nullptr;
        k.kernel.loader = &loader;
        // Start the state first, so that only the parse's own pool is counted.
        ASSERT_EQ(k.run_step(block("x = 1")), 0);
        size_t pools_before = k.open_pools;
        EXPECT_EQ(k.run_step(block("print(select(2, pcall(qor.xml_parse, '<a/>')))")), 0);
        bool found = false;
        for (const std::string &line : k.log)
            if (line.find(c.error) != std::string::npos) found = true;
        EXPECT_TRUE(found);
        EXPECT_EQ(k.open_pools, pools_before) << "the parse's pool was closed";
        k.kernel.loader = fake_loader;
        current = nullptr;
    }
}

}  // namespace
