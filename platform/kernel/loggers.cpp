/*
 * Keeps one process-wide table of writer callbacks by name and passes a record to the one named.
 */
#include "kernel/loggers.h"

namespace qor::kernel {

Loggers &Loggers::instance() {
    static Loggers loggers;
    return loggers;
}

bool Loggers::write(std::string_view name, std::string_view record) const {
    auto it = writers_.find(name);
    if (it == writers_.end()) return false;
    it->second(record.data(), record.size());
    return true;
}

}  // namespace qor::kernel
