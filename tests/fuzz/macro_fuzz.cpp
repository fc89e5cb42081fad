// The macro processor and the global statements: the input runs as a
// whole program in a session that goes on from one input to the next.
#include <string_view>

#include "fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static qor::fuzz::FuzzHost &host = qor::fuzz::FuzzHost::get(false);
    host.run(std::string_view(reinterpret_cast<const char *>(data), size));
    return 0;
}
