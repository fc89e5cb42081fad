/*
 * Loads procedure modules from shared libraries and checks what the loader hands back: a
 * descriptor and build information on success, or an error text naming the reason on refusal. The
 * version record check is also called directly, on records made by hand.
 */
#include "kernel/procedure_module.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qor::kernel;

namespace {

const std::string kModule = std::string(QOR_TEST_BIN_DIR) + "/libqorplua.so";
const std::string kFixtures = QOR_TEST_FIXTURE_DIR;

// A kernel that is never called: loading only hands it over.
qor_kernel idle_kernel{};

}  // namespace

TEST(ProcedureModule, LoadsTheLuaProcedureAndFindsItsStepFunction) {
    // The module name is eight characters padded with a blank, and the comparison below covers
    // that blank too.
    ModuleLoadResult r = load_procedure_module(kModule, "qorplua ", &idle_kernel, nullptr);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_NE(r.module.descriptor->step_function, nullptr);
    EXPECT_EQ(std::memcmp(r.module.descriptor->name, "qorplua ", 8), 0);
    EXPECT_NE(r.module.build_info, nullptr);
}

TEST(ProcedureModule, RefusalsSayWhatIsWrong) {
    struct Case {
        std::string path;
        const char *says;
    } cases[] = {
        {"/nonexistent/libqorplua.so", "cannot load procedure module"},
        {kFixtures + "/fixture.so", "has no entry point mcn_main"},
        {kFixtures + "/libfake_module_1.so", "names no module \"qorplua \""},
        {kFixtures + "/libfake_module_2.so", "no eyecatcher"},
    };
    // Each path fails at a different stage, so the text of the error shows which check refused it.
    for (const Case &c : cases) {
        ModuleLoadResult r = load_procedure_module(c.path, "qorplua ", &idle_kernel, nullptr);
        EXPECT_FALSE(r.ok()) << c.path;
        EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    }
}

TEST(ProcedureModule, VersionRecordChecks) {
    EXPECT_NE(check_version_record(nullptr), "");
    qor_version_record bad{};
    // Only the eyecatcher is filled in and the rest stays zero, so the check gets past it and
    // stops at the magic.
    std::memcpy(bad.eyecatcher, QOR_VERSION_EYECATCHER, 22);
    EXPECT_NE(check_version_record(&bad).find("magic"), std::string::npos);
}
