// Connects the host's services to each other once they all exist: the data
// engine finds assigned libraries through the library references and calls
// host functions in where clauses through the function library and shows
// stored values through its formats, and the
// host-information functions (EXIST, FEXIST, GETOPTION, SYMGET) read the
// data engine, the file references, the options and the macro variables.
#pragma once

namespace qor::lang {
class Language;
}

namespace qor::services {

// Installs the connections; they stay until uninstall_host_services.
void install_host_services(lang::Language &language);
void uninstall_host_services();

}  // namespace qor::services
