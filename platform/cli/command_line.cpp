/*
 * Turns the argument vector into a CommandLine in one left-to-right pass, and holds the usage
 * text. Nothing is printed or opened here: a bad argument only fills the error field, which stops
 * the pass, so the first error is the one kept. Checks that depend on several options wait until
 * the pass is over, which lets options come in any order. When an option is repeated, a
 * single-valued field keeps the last value, while programs, options and defines pile up in the
 * order given.
 */
#include "cli/command_line.h"

#include <cstdlib>
#include <cstring>

#include "cli/reference_listing.h"

namespace qor::cli {

namespace {

// Splits at the first '=', so "A=b=c" gives the name "A" and the value "b=c", and "A=" gives an
// empty value. A missing '=' or an empty name sets cl.error and adds nothing to `into`.
void add_assignment(CommandLine &cl, const std::string &text,
                    std::vector<std::pair<std::string, std::string>> &into) {
    size_t eq = text.find('=');
    if (eq == 0 || eq == std::string::npos) {
        cl.error = "expected NAME=VALUE, got \"" + text + "\"";
        return;
    }
    into.emplace_back(text.substr(0, eq), text.substr(eq + 1));
}

}  // namespace

// The defaults and the WHAT names are written out by hand here, so they have to be kept in step
// with the initializers of CommandLine and with kListings.
const char *usage_text() {
    return "usage: qor [options] FILE...\n"
           "Runs Qor programs in one host session; FILE \"-\" reads standard input.\n"
           "\n"
           "  --log FILE           write the log to FILE (default: standard error)\n"
           "  --print FILE         write the listing to FILE (default: standard output)\n"
           "  --work DIR           place the WORK library in DIR (default: a fresh\n"
           "                       temporary directory, removed at exit)\n"
           "  --encoding NAME      session encoding (default UTF-8)\n"
           "  --option NAME=VALUE  set a system option at start (a boolean also as\n"
           "                       --option NAME or --option noNAME)\n"
           "  --define NAME=VALUE  set a macro variable at start\n"
           "  --module PATH        the Lua procedure module (default: libqorplua.so\n"
           "                       next to qor, or $QOR_MODULE)\n"
           "  --list WHAT          write a reference page of the host as Markdown and\n"
           "                       exit; WHAT is functions, formats, informats,\n"
           "                       messages or options\n"
           "  --metadata-server PORT\n"
           "                       after the programs ran, serve the libraries they\n"
           "                       assigned to metadata requests on PORT (0: a free\n"
           "                       port, named in the log) until stopped\n"
           "  --metadata-bind ADDR the address the server listens on (default 127.0.0.1)\n"
           "  --help               show this text\n"
           "  --version            show the versions of qor and its module\n";
}

CommandLine parse_command_line(int argc, char **argv) {
    CommandLine cl;
    bool bind_given = false;
    // Accepts "--log=x" and "--log x"; the second form moves the caller's `i` on to the value,
    // even one that starts with '-'. Null means either another option or a missing value, and only
    // cl.error tells them apart.
    auto value_of = [&](int &i, const char *flag) -> const char * {
        size_t n = std::strlen(flag);
        if (std::strncmp(argv[i], flag, n) == 0 && argv[i][n] == '=') return argv[i] + n + 1;
        if (std::strcmp(argv[i], flag) != 0) return nullptr;
        if (i + 1 >= argc) {
            cl.error = std::string("option ") + flag + " needs a value";
            return nullptr;
        }
        return argv[++i];
    };
    for (int i = 1; i < argc && cl.error.empty(); ++i) {
        std::string arg = argv[i];
        const char *v;
        if (arg == "--help" || arg == "-h") {
            cl.help = true;
        } else if (arg == "--version") {
            cl.version = true;
        } else if ((v = value_of(i, "--log"))) {
            cl.log_file = v;
        } else if ((v = value_of(i, "--print"))) {
            cl.print_file = v;
        } else if ((v = value_of(i, "--work"))) {
            cl.work_directory = v;
        } else if ((v = value_of(i, "--encoding"))) {
            cl.encoding = v;
        } else if ((v = value_of(i, "--module"))) {
            cl.module_path = v;
        } else if ((v = value_of(i, "--option"))) {
            // A bare name is a flag. An empty value goes to add_assignment too, which rejects it.
            if (std::strchr(v, '=') || !*v)
                add_assignment(cl, v, cl.options);
            else
                cl.option_flags.emplace_back(v);
        } else if ((v = value_of(i, "--list"))) {
            cl.listing = v;
            if (!is_reference_listing(v))
                cl.error = "unknown listing \"" + cl.listing + "\"; one of: " + std::string(kListings);
        } else if ((v = value_of(i, "--metadata-server"))) {
            char *end = nullptr;
            long port = std::strtol(v, &end, 10);
            // Without the test for an empty value, strtol's 0 would pass as a request for a free
            // port; `*end` catches trailing text such as "80x".
            if (!*v || *end || port < 0 || port > 65535)
                cl.error = std::string("--metadata-server needs a port from 0 to 65535, got \"") + v + "\"";
            else
                cl.metadata_port = static_cast<int>(port);
        } else if ((v = value_of(i, "--metadata-bind"))) {
            cl.metadata_bind = v;
            bind_given = true;
            if (cl.metadata_bind.empty()) cl.error = "--metadata-bind needs an address";
        } else if ((v = value_of(i, "--define"))) {
            add_assignment(cl, v, cl.defines);
        } else if (!cl.error.empty()) {
            // A missing value made every branch above fail; leaving here keeps its message from
            // being replaced by "unknown option".
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" is too short to count as an option and becomes a program name.
            cl.error = "unknown option " + arg;
        } else {
            cl.programs.push_back(arg);
        }
    }
    if (cl.error.empty() && cl.metadata_port < 0 && bind_given)
        cl.error = "--metadata-bind is given without --metadata-server";
    // A metadata server may run without programs.
    if (cl.error.empty() && !cl.help && !cl.version && cl.listing.empty() &&
        cl.programs.empty() && cl.metadata_port < 0)
        cl.error = "no program given";
    return cl;
}

}  // namespace qor::cli
