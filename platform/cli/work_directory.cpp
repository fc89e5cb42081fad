#include "cli/work_directory.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "cli/signal_cleanup.h"
#include "system/session_abort.h"

namespace qor::cli {

namespace fs = std::filesystem;

namespace {

void remove_temporary_directory(void *path) {
    std::error_code ec;
    fs::remove_all(*static_cast<std::string *>(path), ec);
}

}  // namespace

WorkDirectory::WorkDirectory(const std::string &given, std::string &error) {
    std::error_code ec;
    if (!given.empty()) {
        fs::create_directories(given, ec);
        if (ec || !fs::is_directory(given)) {
            error = "cannot use " + given + " as the WORK directory" +
                    (ec ? ": " + ec.message() : std::string());
            return;
        }
        path_ = fs::absolute(given).string();
        return;
    }
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qorwork-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        error = "cannot create a temporary WORK directory in " + pattern;
        return;
    }
    path_ = pattern;
    temporary_ = true;
    // A session that ends by an abort removes it as well.
    system::add_abort_cleanup(remove_temporary_directory, &path_);
    // And one ended by a signal.
    remove_on_signal(path_);
}

WorkDirectory::~WorkDirectory() {
    if (!temporary_) return;
    stop_removing_on_signal();
    system::remove_abort_cleanup(remove_temporary_directory, &path_);
    remove_temporary_directory(&path_);
}

}  // namespace qor::cli
