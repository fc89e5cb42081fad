#include "system/native_stack.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qor::system {

namespace {

const char *base_name(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

size_t written(int n, size_t size) {
    if (n < 0) return 0;
    return std::min(static_cast<size_t>(n), size - 1);
}

}  // namespace

size_t describe_frame(void *address, char *text, size_t size) {
    if (!text || size == 0) return 0;
    // A return address points after its call; the byte before it lies in
    // the calling function even when the call was the function's last act.
    auto *inside = static_cast<char *>(address) - 1;
    Dl_info info{};
    if (!dladdr(inside, &info) || !info.dli_fname) {
        return written(std::snprintf(text, size, "%p", address), size);
    }
    const char *module = base_name(info.dli_fname);
    auto at = reinterpret_cast<uintptr_t>(address);
    if (info.dli_sname && info.dli_saddr) {
        int status = 0;
        char *plain = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        const char *name = status == 0 && plain ? plain : info.dli_sname;
        int n = std::snprintf(text, size, "%s+0x%zx [%s]", name,
                              static_cast<size_t>(at - reinterpret_cast<uintptr_t>(info.dli_saddr)),
                              module);
        std::free(plain);
        return written(n, size);
    }
    return written(
        std::snprintf(text, size, "0x%zx [%s]",
                      static_cast<size_t>(at - reinterpret_cast<uintptr_t>(info.dli_fbase)),
                      module),
        size);
}

__attribute__((noinline)) int32_t walk_native_stack(int32_t depth, int32_t skip,
                                                    qor_stack_frame_writer writer, void *context) {
    if (!writer) return 0;
    depth = std::clamp(depth, 0, kMaxStackFrames);
    skip = std::clamp(skip, 0, kMaxStackFrames);
    if (depth == 0) return 0;
    // A few more frames than asked: a wrapped backtrace (under a sanitizer,
    // say) adds frames of its own before this function's.
    constexpr int kExtra = 8;
    void *frames[2 * kMaxStackFrames + kExtra];
    const int count = backtrace(frames, skip + depth + kExtra);
    // This function's own frame is the one just before its caller's.
    void *caller = __builtin_return_address(0);
    int own = 0;
    for (int i = 0; i < count && i <= kExtra; ++i) {
        if (frames[i] == caller) {
            own = i > 0 ? i - 1 : 0;
            break;
        }
    }
    int32_t described = 0;
    for (int i = own + skip; i < count && described < depth; ++i) {
        char text[512];
        size_t length = describe_frame(frames[i], text, sizeof text);
        writer(context, text, length);
        ++described;
    }
    return described;
}

}  // namespace qor::system
