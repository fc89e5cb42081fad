// The DATA step: the input is a DATA step after "data " (its output data
// sets, its statements, DATALINES), compiled and run over the small data
// sets made once below. DSLOOPMAX bounds the loops of each iteration, and
// the inputs bound the iterations, so a fuzzed loop cannot run for ever.
#include <string>

#include "fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static qor::fuzz::FuzzHost &host = [] () -> qor::fuzz::FuzzHost & {
        qor::fuzz::FuzzHost &h = qor::fuzz::FuzzHost::get(false);
        h.run("options dsloopmax=10000;\n"
              "data work.a; input x y name $; datalines;\n1 2 one\n3 . two\n5 6 three\n;\n"
              "data work.b; input x z; datalines;\n1 10\n5 50\n7 70\n;\n");
        return h;
    }();
    std::string program = "data ";
    program.append(reinterpret_cast<const char *>(data), size);
    program += "\n;\nrun;\n";
    host.run(program);
    return 0;
}
