// qor: runs Qor programs.

#include "cli/application.h"

int main(int argc, char **argv) {
    return qor::cli::run_application(qor::cli::parse_command_line(argc, argv), argv[0]);
}
