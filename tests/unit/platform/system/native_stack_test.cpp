#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "system/system_routines.h"
#include "system/native_stack.h"

namespace {

const qor_system_routines &routines() {
    return *qor::system::system_routines();
}

void collect(void *context, const char *text, size_t length) {
    static_cast<std::vector<std::string> *>(context)->emplace_back(text, length);
}

// One call site for every walk, so that walks differ only in what they skip.
__attribute__((noinline)) std::vector<std::string> walk(int32_t depth, int32_t skip,
                                                        int32_t *count = nullptr) {
    std::vector<std::string> frames;
    int32_t n = routines().walk_native_stack(depth, skip, collect, &frames);
    if (count) *count = n;
    return frames;
}

}  // namespace

TEST(NativeStack, FramesReachTheProgramStartInnermostFirst) {
    int32_t count = 0;
    std::vector<std::string> frames = walk(qor::system::kMaxStackFrames, 0, &count);
    ASSERT_GT(frames.size(), 3u);
    EXPECT_EQ(count, static_cast<int32_t>(frames.size()));
    for (const std::string &frame : frames) {
        EXPECT_FALSE(frame.empty());
        EXPECT_LT(frame.size(), 512u);
    }
    // The C library's start of the program is among the outermost frames.
    bool start_seen = false;
    for (size_t i = frames.size() / 2; i < frames.size(); ++i)
        start_seen = start_seen || frames[i].find("__libc_start_main") != std::string::npos;
    EXPECT_TRUE(start_seen);
    // Frames of this test executable name it as their module.
    EXPECT_NE(frames[0].find("[platform_tests]"), std::string::npos) << frames[0];
}

TEST(NativeStack, SkipAndDepthChooseTheFrames) {
    std::vector<std::string> all = walk(6, 0);
    ASSERT_EQ(all.size(), 6u);
    struct Case {
        int32_t depth, skip;
        size_t first;  // index in `all` of the first frame reported
        size_t count;
    } cases[] = {{6, 0, 0, 6}, {2, 1, 1, 2},  {1, 0, 0, 1},
                 {0, 0, 0, 0}, {-4, 0, 0, 0}, {2, -3, 0, 2}};
    for (const Case &c : cases) {
        std::vector<std::string> frames = walk(c.depth, c.skip);
        ASSERT_EQ(frames.size(), c.count) << c.depth << "," << c.skip;
        // The frame at index 1 is walk's own call site, the same in every walk.
        for (size_t i = 0; i < frames.size(); ++i) {
            if (c.first + i <= 1) {
                EXPECT_EQ(frames[i], all[c.first + i]) << c.depth << "," << c.skip;
            }
        }
    }
    EXPECT_EQ(walk(10, 100000).size(), 0u) << "more frames skipped than there are";
    EXPECT_EQ(routines().walk_native_stack(5, 0, nullptr, nullptr), 0);
}

TEST(NativeStack, FramesAreNamedBySymbolAndModule) {
    char text[512];
    // An address a few bytes into an exported function: the C library's, or
    // a sanitizer's wrapper of it.
    auto *inside_puts = static_cast<char *>(dlsym(RTLD_DEFAULT, "puts")) + 5;
    Dl_info info{};
    ASSERT_NE(dladdr(inside_puts, &info), 0);
    const std::string module = std::strrchr(info.dli_fname, '/') + 1;
    size_t n = qor::system::describe_frame(inside_puts, text, sizeof text);
    const std::string frame(text, n);
    EXPECT_TRUE(std::regex_match(frame, std::regex("\\w*puts\\+0x5 \\[.*\\]"))) << frame;
    EXPECT_EQ(frame.substr(frame.find('[')), "[" + module + "]");
    // An address in no module is written bare.
    n = qor::system::describe_frame(reinterpret_cast<void *>(0x10), text, sizeof text);
    EXPECT_EQ(std::string(text, n), "0x10");
    // A small place gets a cut text, always ended.
    n = qor::system::describe_frame(inside_puts, text, 4);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(std::strlen(text), 3u);
}
