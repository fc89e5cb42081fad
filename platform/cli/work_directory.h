// The WORK library's directory: given by the user, or a fresh temporary
// directory that is removed with everything in it at exit.
#pragma once

#include <string>

namespace qor::cli {

class WorkDirectory {
public:
    // Empty `given`: make a temporary directory. `error` is set on failure.
    WorkDirectory(const std::string &given, std::string &error);
    ~WorkDirectory();
    WorkDirectory(const WorkDirectory &) = delete;
    WorkDirectory &operator=(const WorkDirectory &) = delete;

    const std::string &path() const { return path_; }

private:
    std::string path_;
    bool temporary_ = false;
};

}  // namespace qor::cli
