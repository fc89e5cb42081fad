#include "cli/application.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "cli/assembled_host.h"
#include "cli/reference_listing.h"
#include "cli/signal_cleanup.h"
#include "cli/work_directory.h"
#include "data/stale_temporaries.h"
#include "ext/builtin_extensions.h"
#include "ext/lua_limits.h"
#include "kernel/host.h"
#include "kernel/interrupts.h"
#include "kernel/procedure_module.h"
#include "kernel/step_control.h"
#include "lang/language.h"
#include "metadata/metadata_answers.h"
#include "metadata/metadata_server.h"
#include "kernel/references.h"
#include "qorhost/status.h"
#include "system/release.h"

namespace qor::cli {

namespace {

// The limits of a PROC LUA step, from the options.
ext::StepLimits lua_step_limits(const lang::OptionTable &options) {
    ext::StepLimits limits;
    limits.memory_bytes = static_cast<uint64_t>(options.number("LUAMEMMAX"));
    limits.instructions = static_cast<uint64_t>(options.number("LUASTEPINSTR"));
    limits.seconds = static_cast<uint64_t>(options.number("LUASTEPTIME"));
    return limits;
}

// Directory of the running executable, for finding the module beside it.
std::string executable_directory(const char *argv0) {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string path = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string(argv0);
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string module_path(const CommandLine &cl, const std::string &exe_dir) {
    if (!cl.module_path.empty()) return cl.module_path;
    if (const char *env = std::getenv("QOR_MODULE"); env && *env) return env;
    return exe_dir + "/libqorplua.so";
}

// Opens an output file for the log or the listing; null on failure.
std::FILE *open_output(const std::string &path, std::FILE *fallback, std::string &error) {
    if (path.empty()) return fallback;
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (!f) error = "cannot open " + path + " for writing";
    return f;
}

// Where a stream of the run goes, for messages about it.
std::string stream_name(const std::string &path, const char *fallback) {
    return path.empty() ? fallback : path;
}

// The log and the listing are part of what a run produces: one that could
// not be written all through makes the run fail, with a message on
// standard error (and in `log`, when given). `stream` is flushed, and closed
// unless it is `fallback`.
bool finish_output(std::FILE *stream, std::FILE *fallback, const char *what,
                   const std::string &name, kernel::Log *log) {
    int error = 0;
    errno = 0;
    if (std::fflush(stream) != 0) error = errno ? errno : EIO;
    // A write refused earlier leaves the stream's error mark.
    if (std::ferror(stream) && !error) error = EIO;
    if (stream != fallback && std::fclose(stream) != 0 && !error) error = errno ? errno : EIO;
    if (!error) return true;
    std::string message = std::string("the ") + what + " could not be written to " + name + ": " +
                          std::strerror(error);
    std::fprintf(stderr, "qor: %s\n", message.c_str());
    if (log && log->write_error() == 0) log->error("The " + message.substr(4) + ".");
    return false;
}

// Reads a program file, or standard input for "-"; false with `error` set.
bool read_program(const std::string &name, std::string &text, std::string &error) {
    std::ostringstream buffer;
    if (name == "-") {
        buffer << std::cin.rdbuf();
    } else {
        std::error_code ec;
        if (std::filesystem::is_directory(name, ec)) {
            error = "The program file " + name + " is a directory, not a file.";
            return false;
        }
        std::ifstream in(name, std::ios::binary);
        if (!in) {
            error = "Cannot read the program file " + name + ".";
            return false;
        }
        buffer << in.rdbuf();
    }
    text = buffer.str();
    return true;
}

void print_version(const kernel::ProcedureModule *module) {
    std::printf("qor %.*s\n", static_cast<int>(system::kHostRelease.size()), system::kHostRelease.data());
    if (!module || !module->build_info) return;
    qor_build_info info;
    module->build_info(&info);
    std::printf("Lua procedure %s, built %s\n", info.release_full, info.build_date_time);
}

// --option and --define, applied before the first program runs.
void apply_command_line(const CommandLine &cl, lang::Language &language) {
    kernel::Log &log = language.host().log();
    for (const auto &[name, value] : cl.options) {
        std::string error;
        if (language.options().set(name, value, error) != QOR_OK)
            log.error("--option " + name + "=" + value + ": " + error);
    }
    for (const std::string &flag : cl.option_flags) {
        std::string error;
        if (language.options().set_flag(flag, error) != QOR_OK)
            log.error("--option " + flag + ": " + error);
    }
    for (const auto &[name, value] : cl.defines) {
        lang::Assign a = language.macros().variables().assign_global(nullptr, name, value);
        if (a == lang::Assign::bad_name)
            log.error("--define " + name + "=" + value + ": the macro variable name is not valid.");
        if (a == lang::Assign::read_only)
            log.error("--define " + name + "=" + value + ": the macro variable is read-only.");
    }
}

// Serves the libraries the programs assigned until the process is told to
// stop; false when the server could not start or go on.
bool run_metadata_server(const CommandLine &cl, kernel::Log &log) {
    metadata::MetadataCatalogue catalogue(kernel::References::instance().libref_names());
    metadata::MetadataServer server(catalogue);
    std::string error;
    if (!server.listen(cl.metadata_bind, static_cast<uint16_t>(cl.metadata_port), error)) {
        log.error("The metadata server cannot start: " + error + ".");
        return false;
    }
    metadata::StopSignals stop;
    if (!stop.ok()) {
        log.error("The metadata server cannot start: no pipe for its stop signal.");
        return false;
    }
    std::string names;
    for (const std::string &name : catalogue.libraries()) names += " " + name;
    log.note("The metadata server listens on " + cl.metadata_bind + ":" +
             std::to_string(server.port()) + " and publishes " +
             (names.empty() ? std::string("no library")
                            : (catalogue.libraries().size() == 1 ? "the library" : "the libraries") +
                                  names) +
             ".");
    if (!server.serve(stop.descriptor(), error)) {
        log.error("The metadata server stopped: " + error + ".");
        return false;
    }
    log.note("The metadata server has stopped.");
    return true;
}

}  // namespace

int run_application(const CommandLine &cl, const char *argv0) {
    if (cl.help) {
        std::fputs(usage_text(), stdout);
        return kExitClean;
    }
    if (!cl.error.empty()) {
        std::fprintf(stderr, "qor: %s\n%s", cl.error.c_str(), usage_text());
        return kExitCannotStart;
    }
    if (!cl.listing.empty()) {
        if (write_reference_listing(cl.listing, stdout)) return kExitClean;
        std::fprintf(stderr, "qor: cannot write the %s listing\n", cl.listing.c_str());
        return kExitFailures;
    }
    std::string error;
    std::FILE *log_stream = open_output(cl.log_file, stderr, error);
    std::FILE *listing_stream = error.empty() ? open_output(cl.print_file, stdout, error) : nullptr;
    if (!error.empty()) {
        std::fprintf(stderr, "qor: %s\n", error.c_str());
        return kExitCannotStart;
    }
    // Closes the files however the run ends; the normal end checks them.
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> log_closer(
        log_stream != stderr ? log_stream : nullptr, std::fclose);
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> listing_closer(
        listing_stream != stdout ? listing_stream : nullptr, std::fclose);
    std::string log_name = stream_name(cl.log_file, "standard error");
    std::string listing_name = stream_name(cl.print_file, "standard output");

    WorkDirectory work(cl.work_directory, error);
    if (!error.empty()) {
        std::fprintf(stderr, "qor: %s\n", error.c_str());
        return kExitCannotStart;
    }

    kernel::HostSettings settings;
    settings.encoding = cl.encoding;
    settings.log_stream = log_stream;
    settings.listing_stream = listing_stream;
    AssembledHost assembled(settings);
    kernel::Host &host = assembled.host();
    host.log().on_write_failure([&log_name, log_stream](int error) {
        if (log_stream != stderr)
            std::fprintf(stderr, "qor: the log could not be written to %s: %s\n", log_name.c_str(),
                         std::strerror(error));
    });
    host.session().work_directory = work.path();
    // A WORK directory given again keeps no work file of a killed session.
    data::remove_stale_temporaries_in(work.path());
    ext::register_builtin_extensions();
    // SIGINT belongs to the interrupt handler; one that ends qor at once
    // still removes WORK.
    kernel::install_interrupt_handler();
    kernel::set_interrupt_exit_cleanup(remove_directory_in_signal_handler);
    std::string exe_dir = executable_directory(argv0);
    kernel::ExtensionLoader::instance().set_search_path({exe_dir + "/extensions"});

    kernel::ModuleLoadResult loaded =
        kernel::load_procedure_module(module_path(cl, exe_dir), "qorplua ", &host.kernel(), &host);
    if (cl.version) {
        print_version(loaded.ok() ? &loaded.module : nullptr);
        return kExitClean;
    }
    if (!loaded.ok()) {
        std::fprintf(stderr, "qor: %s\n", loaded.error.c_str());
        return kExitCannotStart;
    }

    lang::Language &language = assembled.language();
    qor_step_function step = loaded.module.descriptor->step_function;
    for (const char *name : {"LUA", "PLUA", "RISKEXEC"})
        language.procedures().add(name, [step, &host, &language](const lang::ProcedureCall &) {
            host.set_math_traps(language.options().flag("MATHTRAPS"));
            ext::StepLimitScope limits(lua_step_limits(language.options()));
            return kernel::call_step_function(step);
        });
    apply_command_line(cl, language);

    for (const std::string &name : cl.programs) {
        if (kernel::session_end_requested()) break;
        std::string text, problem;
        if (!read_program(name, text, problem)) {
            host.log().error(problem);
            continue;
        }
        language.run_program(name, std::move(text));
    }
    bool served = true;
    if (cl.metadata_port >= 0 && !kernel::session_end_requested())
        served = run_metadata_server(cl, host.log());
    // os.exit in a step gives its own status, unless it is 0 and something failed.
    int requested = kernel::session_end_requested() ? kernel::requested_exit_status() : 0;
    host.end_session();
    host.log().flush();
    listing_closer.release();
    log_closer.release();
    bool clean = language.highest_code() == 0 && host.log().error_count() == 0;
    // A failed listing is recorded in a log file as well.
    bool listing_written = finish_output(listing_stream, stdout, "listing", listing_name,
                                         log_stream != stderr ? &host.log() : nullptr);
    // A log that refused a line had its message then.
    bool log_written = host.log().write_error() == 0;
    if (log_written) {
        log_written = finish_output(log_stream, stderr, "log", log_name, nullptr);
    } else if (log_stream != stderr) {
        std::fclose(log_stream);
    }
    if (!listing_written || !log_written || !served) return kExitFailures;
    if (requested != 0) return requested;
    return clean ? kExitClean : kExitFailures;
}

}  // namespace qor::cli
