/*
 * Sets up one complete host in a fresh temporary directory and feeds it programs and files for the
 * fuzz targets. Setup trouble aborts the process, since no input could be judged without a working
 * host, while a failing program just returns. Lua targets pass their input through a file, and a
 * wrong result comes back through a second file whose presence aborts the run.
 */
#include "fuzz_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ext/builtin_extensions.h"
#include "kernel/extensions.h"
#include "kernel/procedure_module.h"
#include "kernel/references.h"
#include "kernel/step_control.h"

namespace qor::fuzz {

namespace {

std::string executable_directory() {
    char buffer[4096];
    // readlink adds no terminator, so the path is built from the length it returns.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    std::string path(buffer, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/'));
}

}  // namespace

FuzzHost &FuzzHost::get(bool with_module) {
    // The flag counts only at the first call; later calls get the same host whatever they pass.
    static FuzzHost *host = new FuzzHost(with_module);  // lives to the process's end
    return *host;
}

FuzzHost::FuzzHost(bool with_module) {
    // A writable array, because mkdtemp puts the name it chose in place of the X's.
    char pattern[] = "/tmp/qor-fuzz-XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    directory_ = pattern;
    if (::chdir(pattern) != 0) std::abort();
    kernel::HostSettings settings;
    settings.log_stream = std::fopen("/dev/null", "w");
    settings.listing_stream = std::fopen("/dev/null", "w");
    assembled_ = new cli::AssembledHost(settings);
    kernel::Host &host = assembled_->host();
    host.session().work_directory = directory_;
    std::string error;
    language().options().set("STEPTIMES", "0", error);
    language().options().set("SOURCE", "0", error);
    language().options().set("NOTES", "0", error);
    if (!with_module) return;
    ext::register_builtin_extensions();
    std::string exe_dir = executable_directory();
    kernel::ExtensionLoader::instance().set_search_path({exe_dir + "/extensions"});
    // Static, so the loaded module outlives the constructor: the procedures added below keep
    // calling its step function.
    static kernel::ModuleLoadResult loaded = kernel::load_procedure_module(
        exe_dir + "/libqorplua.so", "qorplua ", &host.kernel(), &host);
    if (!loaded.ok()) {
        std::fprintf(stderr, "fuzz: %s\n", loaded.error.c_str());
        std::abort();
    }
    qor_step_function step = loaded.module.descriptor->step_function;
    for (const char *name : {"LUA", "PLUA", "RISKEXEC"})
        language().procedures().add(
            name, [step](const lang::ProcedureCall &) { return kernel::call_step_function(step); });
}

void FuzzHost::run(std::string_view program) {
    language().run_program("fuzz.qor", std::string(program));
}

std::string FuzzHost::write_file(const char *name, const void *data, size_t size) {
    std::string path = directory_ + "/" + name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    const char *p = static_cast<const char *>(data);
    // write may take only part of the bytes, so the rest is offered again. With size 0 the loop is
    // skipped and the file stays empty.
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n <= 0) std::abort();
        p += n;
        size -= static_cast<size_t>(n);
    }
    ::close(fd);
    return path;
}

void run_lua_on(FuzzHost &host, const std::string &lua, const uint8_t *data, size_t size) {
    // The same file is truncated and refilled for each input.
    std::string path = host.write_file("input.bin", data, size);
    std::string failure = host.directory() + "/failure.txt";
    host.run("proc lua;\nsubmit;\nlocal f = assert(io.open('" + path +
             "', 'rb'))\ninput = f:read('*a')\nf:close()\n"
             "function fuzz_failure(why) local out = io.open('" +
             failure + "', 'w') out:write(why) out:close() end\n" + lua + "\nendsubmit;\nrun;\n");
    // A wrong result the code found stops the run like a crash.
    if (std::FILE *found = std::fopen(failure.c_str(), "r")) {
        // Up to 255 bytes of the reason are kept, leaving room for the terminator.
        char why[256] = {};
        size_t n = std::fread(why, 1, sizeof why - 1, found);
        why[n] = 0;
        std::fprintf(stderr, "fuzz: %s\n", why);
        std::abort();
    }
}

}  // namespace qor::fuzz
