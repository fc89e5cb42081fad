// The whole host in the fuzzing process, made once: its log and listing go
// to /dev/null, its WORK library and current directory are a fresh
// temporary directory, so nothing a fuzzed program writes survives the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/assembled_host.h"

namespace qor::fuzz {

class FuzzHost {
  public:
    // The host of this process; `with_module` loads the Lua procedure
    // module found beside the executable and runs PROC LUA steps with it.
    static FuzzHost &get(bool with_module);

    cli::AssembledHost &assembled() { return *assembled_; }
    lang::Language &language() { return assembled_->language(); }
    // Runs a program; the session goes on after every failure.
    void run(std::string_view program);
    // Writes bytes to a file in the temporary directory; returns its path.
    std::string write_file(const char *name, const void *data, size_t size);
    const std::string &directory() const { return directory_; }

  private:
    explicit FuzzHost(bool with_module);
    cli::AssembledHost *assembled_ = nullptr;
    std::string directory_;
};

// Runs `lua` (a PROC LUA submit block) with the global `input` holding the
// bytes of `data`, read from a file so that any byte reaches the code.
void run_lua_on(FuzzHost &host, const std::string &lua, const uint8_t *data, size_t size);

}  // namespace qor::fuzz
