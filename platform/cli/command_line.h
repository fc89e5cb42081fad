// The qor command line.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qor::cli {

struct CommandLine {
    std::vector<std::string> programs;  // "-" reads standard input
    std::string log_file;
    std::string print_file;
    std::string work_directory;
    std::string encoding = "UTF-8";
    std::string module_path;  // empty: next to the executable
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> option_flags;  // --option NAME or --option noNAME
    std::vector<std::pair<std::string, std::string>> defines;
    bool help = false;
    bool version = false;
    std::string listing;  // --list WHAT: a reference page instead of a run
    // --metadata-server PORT: after the programs, serve their libraries (0: a free port).
    int metadata_port = -1;
    std::string metadata_bind = "127.0.0.1";
    std::string error;  // set when the arguments are not valid
};

CommandLine parse_command_line(int argc, char **argv);
const char *usage_text();

}  // namespace qor::cli
