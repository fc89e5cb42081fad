// Named loggers that extensions register with the host; a host service logs
// a record to a logger by name and the logger's writer receives it.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "qorhost/kernel.h"

namespace qor::kernel {

class Loggers {
public:
    static Loggers &instance();

    void add(std::string name, qor_logger_writer writer) { writers_[std::move(name)] = writer; }
    void clear() { writers_.clear(); }
    // Hands a record to the named logger; false when none is registered.
    bool write(std::string_view name, std::string_view record) const;
    bool has(std::string_view name) const { return writers_.find(name) != writers_.end(); }

private:
    std::map<std::string, qor_logger_writer, std::less<>> writers_;
};

}  // namespace qor::kernel
