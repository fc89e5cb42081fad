// The function compiler: the input is the body of a function given to
// PROC ZUNC, which compiles and stores it (nothing is called).
#include <string>

#include "fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static qor::fuzz::FuzzHost &host = qor::fuzz::FuzzHost::get(false);
    std::string program = "proc zunc outlib=work.fuzzed.fns;\n";
    program.append(reinterpret_cast<const char *>(data), size);
    program += "\nrun;\n";
    host.run(program);
    return 0;
}
