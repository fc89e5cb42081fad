/*
 * Tests how the extension loader finds modules: built-in ones by name, others on a search path set
 * to the fixture directory. Names are converted to wide characters for the loader, and what load
 * returns is used through its ops table: lookup for entries, then one release for each successful
 * load. The loader is a single shared instance, so a setting changed by one test can last into the
 * next.
 */
#include "kernel/extensions.h"

#include <gtest/gtest.h>

#include "ext/builtin_extensions.h"
#include "kernel/wide_text.h"

using namespace qor::kernel;

namespace {

struct Wide {
    qor_wchar text[64];
    size_t length;
    explicit Wide(std::string_view s) : length(utf8_to_wide(s, text, 64)) {}
};

qor_extension *load(std::string_view name, uint32_t by_lua = 0) {
    Wide w(name);
    return extension_loader_routines()->load(w.text, w.length, by_lua, 0);
}

void *lookup(qor_extension *ext, std::string_view name) {
    Wide w(name);
    return ext->ops->lookup(ext, w.text, w.length, 0);
}

class ExtensionLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        qor::ext::register_builtin_extensions();
        ExtensionLoader::instance().set_search_path({QOR_TEST_FIXTURE_DIR});
    }
};

}  // namespace

TEST_F(ExtensionLoaderTest, BuiltInExtensionsLoadByNameIgnoringCase) {
    qor_extension *lua = load("vnlua");
    ASSERT_NE(lua, nullptr);
    EXPECT_NE(lookup(lua, "new_state"), nullptr);
    EXPECT_EQ(lookup(lua, "no_such_entry"), nullptr);
    lua->ops->release(lua);
    qor_extension *fnc = load("VNEFNC");
    ASSERT_NE(fnc, nullptr);
    fnc->ops->release(fnc);
}

TEST_F(ExtensionLoaderTest, OtherModulesComeFromTheExtensionPath) {
    qor_extension *ext = load("fixture", 1);
    ASSERT_NE(ext, nullptr);
    auto open = reinterpret_cast<int (*)(void *)>(lookup(ext, "luaopen_fixture"));
    ASSERT_NE(open, nullptr);
    // 42 is what the fixture's entry returns, which shows that the pointer found is the real
    // function.
    EXPECT_EQ(open(nullptr), 42);
    ext->ops->release(ext);
    EXPECT_EQ(load("not_there", 1), nullptr);
}

TEST_F(ExtensionLoaderTest, NamesThatCouldEscapeThePathAreRefused) {
    // A single dot inside a name is allowed, as in socket.core; a leading dot, two in a row, a
    // slash, a blank and an empty name are not.
    for (const char *name : {"../fixture", "a/b", ".hidden", "a..b", "", "fix ture"})
        EXPECT_FALSE(ExtensionLoader::valid_module_name(name)) << name;
    EXPECT_TRUE(ExtensionLoader::valid_module_name("socket.core"));
    EXPECT_EQ(load("../fixtures/fixture", 1), nullptr);
}

TEST_F(ExtensionLoaderTest, ADisabledBuiltInIsNotFound) {
    ExtensionLoader::instance().set_disabled("vnlua", true);
    EXPECT_EQ(load("vnlua"), nullptr);
    // Enabled again here, or later tests in the same process would not find vnlua.
    ExtensionLoader::instance().set_disabled("vnlua", false);
    qor_extension *lua = load("vnlua");
    ASSERT_NE(lua, nullptr);
    lua->ops->release(lua);
}
