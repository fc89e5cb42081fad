// Libraries of an engine that lives outside directories: LIBNAME hands the
// location and options to the engine, which takes or refuses the library,
// and lets it go when the reference is cleared, reassigned or forgotten.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/references.h"
#include "qorhost/status.h"

namespace qor::kernel {
namespace {

class RecordingEngine final : public ExternalEngine {
public:
    qor_status attach(std::string_view libref, const std::string &location,
                      const std::string &options, std::string &shown,
                      std::string &error) override {
        calls.push_back("attach " + std::string(libref) + " " + location + " [" + options + "]");
        if (location == "refuse") {
            error = "refused";
            return QOR_ERR_BAD_ARGUMENT;
        }
        shown = "shown:" + location;
        return QOR_OK;
    }
    void detach(std::string_view libref) override { calls.push_back("detach " + std::string(libref)); }
    std::vector<std::string> calls;
};

class ExternalEngineTest : public ::testing::Test {
protected:
    RecordingEngine engine;
    References &refs = References::instance();
    void SetUp() override {
        refs.reset();
        register_external_engine("REMOTE", &engine);
    }
    void TearDown() override {
        refs.reset();
        register_external_engine("REMOTE", nullptr);
    }
};

TEST_F(ExternalEngineTest, TheEngineTakesTheLibraryAndLetsItGo) {
    std::string error;
    EXPECT_TRUE(References::known_engine("remote"));
    EXPECT_EQ(refs.assign_libref("DB", {"x"}, "NOSUCH", "", error), QOR_ERR_UNKNOWN_ENGINE);
    EXPECT_EQ(error, "The engine NOSUCH of library DB is not known; the known engines are QORDATA "
                     "and REMOTE.");
    ASSERT_EQ(refs.assign_libref("db", {"secret location"}, "remote", "SCHEMA=x", error), QOR_OK)
        << error;
    const LibraryRef *ref = refs.find_libref("DB");
    ASSERT_NE(ref, nullptr);
    // The location is the engine's: no directory, and notes show what the engine says.
    EXPECT_TRUE(ref->directories.empty());
    EXPECT_EQ(ref->shown, "shown:secret location");
    EXPECT_EQ(ref->engine, "REMOTE");
    // Reassigning lets the old library go first; clearing lets it go.
    ASSERT_EQ(refs.assign_libref("DB", {"second"}, "REMOTE", "", error), QOR_OK);
    ASSERT_EQ(refs.clear_libref("DB", error), QOR_OK);
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"attach DB secret location [SCHEMA=x]",
                                                      "detach DB", "attach DB second []",
                                                      "detach DB"}));
}

TEST_F(ExternalEngineTest, ARefusedLibraryIsNotAssigned) {
    std::string error;
    EXPECT_EQ(refs.assign_libref("DB", {"refuse"}, "REMOTE", "", error), QOR_ERR_BAD_ARGUMENT);
    EXPECT_EQ(error, "refused");
    EXPECT_EQ(refs.find_libref("DB"), nullptr);
    // One location, no more.
    EXPECT_EQ(refs.assign_libref("DB", {"a", "b"}, "REMOTE", "", error), QOR_ERR_BAD_PATH_LIST);
    EXPECT_EQ(refs.find_libref("DB"), nullptr);
}

TEST_F(ExternalEngineTest, AForgottenEngineIsUnknownAndFilesReplaceItsLibraries) {
    std::string error;
    ASSERT_EQ(refs.assign_libref("DB", {"x"}, "REMOTE", "", error), QOR_OK);
    // A library of directories in its place lets the engine's go.
    ASSERT_EQ(refs.assign_libref("DB", {"/tmp"}, "", "", error), QOR_OK) << error;
    EXPECT_EQ(engine.calls.back(), "detach DB");
    register_external_engine("REMOTE", nullptr);
    EXPECT_FALSE(References::known_engine("REMOTE"));
    EXPECT_EQ(refs.assign_libref("D2", {"x"}, "REMOTE", "", error), QOR_ERR_UNKNOWN_ENGINE);
    EXPECT_EQ(error, "The engine REMOTE of library D2 is not known; the known engine is QORDATA.");
}

}  // namespace
}  // namespace qor::kernel
