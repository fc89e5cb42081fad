#include "cli/application.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "cli/work_directory.h"
#include "data/data_procedures.h"
#include "procs/datasets.h"
#include "procs/view.h"
#include "ext/builtin_extensions.h"
#include "kernel/host.h"
#include "kernel/procedure_module.h"
#include "kernel/step_control.h"
#include "lang/language.h"
#include "qorhost/status.h"

namespace qor::cli {

namespace {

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

bool read_program(const std::string &name, std::string &text) {
    std::ostringstream buffer;
    if (name == "-") {
        buffer << std::cin.rdbuf();
    } else {
        std::ifstream in(name, std::ios::binary);
        if (!in) return false;
        buffer << in.rdbuf();
    }
    text = buffer.str();
    return true;
}

void print_version(const kernel::ProcedureModule *module) {
    std::printf("qor 1.0.0\n");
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
    std::string error;
    std::FILE *log_stream = open_output(cl.log_file, stderr, error);
    std::FILE *listing_stream = error.empty() ? open_output(cl.print_file, stdout, error) : nullptr;
    if (!error.empty()) {
        std::fprintf(stderr, "qor: %s\n", error.c_str());
        return kExitCannotStart;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> log_closer(
        log_stream != stderr ? log_stream : nullptr, std::fclose);
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> listing_closer(
        listing_stream != stdout ? listing_stream : nullptr, std::fclose);

    WorkDirectory work(cl.work_directory, error);
    if (!error.empty()) {
        std::fprintf(stderr, "qor: %s\n", error.c_str());
        return kExitCannotStart;
    }

    kernel::HostSettings settings;
    settings.encoding = cl.encoding;
    settings.log_stream = log_stream;
    settings.listing_stream = listing_stream;
    kernel::Host host(settings);
    host.session().work_directory = work.path();
    ext::register_builtin_extensions();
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

    lang::Language &language = host.language();
    qor_step_function step = loaded.module.descriptor->step_function;
    for (const char *name : {"LUA", "PLUA", "RISKEXEC"})
        language.procedures().add(name, [step, &host, &language](const lang::ProcedureCall &) {
            host.set_math_traps(language.options().flag("MATHTRAPS"));
            return kernel::call_step_function(step);
        });
    data::add_data_procedures(language.procedures());
    procs::add_datasets_procedure(language.procedures());
    procs::add_view_procedure(language.procedures());
    apply_command_line(cl, language);

    for (const std::string &name : cl.programs) {
        std::string text;
        if (!read_program(name, text)) {
            host.log().error("Cannot read the program file " + name + ".");
            continue;
        }
        language.run_program(name, std::move(text));
    }
    host.end_session();
    bool clean = language.highest_code() == 0 && host.log().error_count() == 0;
    return clean ? kExitClean : kExitFailures;
}

}  // namespace qor::cli
