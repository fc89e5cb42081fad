// The host of one process: the kernel object handed to modules, the log,
// the current task and the session's outermost run level. Services of the
// host (language runner, macro processor, data engine, ...) hang their
// routine families on the kernel object when the host is put together
// (cli/assembled_host.h); the kernel fills only its own families.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "kernel/log.h"
#include "kernel/messages.h"
#include "kernel/pool.h"
#include "kernel/print_target.h"
#include "qorhost/kernel.h"

// A host session object. Submission handles are sessions too; each is a
// print target whose lines go to the log.
struct qor_session {
    explicit qor_session(qor::kernel::Log &log) : print(log) {}
    std::string encoding;
    std::string work_directory;
    qor::kernel::PrintTarget print;
};

namespace qor::kernel {

struct HostSettings {
    std::string encoding = "UTF-8";
    std::FILE *log_stream = stderr;
    std::FILE *listing_stream = stdout;
    NumberRenderer render_number = nullptr;  // null: the shortest digits that read back
};

class Host {
public:
    explicit Host(HostSettings settings = {});
    ~Host();
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    // The host of this process; exactly one exists while modules run.
    static Host &current();
    static bool exists();

    Log &log() { return log_; }
    MessageCatalogue &messages() { return MessageCatalogue::instance(); }
    qor_kernel &kernel() { return kernel_; }
    qor_task &task() { return task_; }
    qor_session &session() { return session_; }
    qor_run_level &session_level() { return session_level_; }
    std::FILE *listing() { return settings_.listing_stream; }
    const HostSettings &settings() const { return settings_; }

    // Ends the host session: the functions modules registered for its end
    // run once, with the session's run level current. The destructor does
    // it too when nobody did.
    void end_session();

    // Which families a module has used so far.
    bool family_used(qor_family family) const { return usage_[family] != 0; }

    // Floating-point traps in user code (off unless an option turns them on).
    bool math_traps() const { return math_traps_; }
    void set_math_traps(bool on) { math_traps_ = on; }

private:
    HostSettings settings_;
    Log log_;
    std::array<uint8_t, QOR_FAMILY_COUNT> usage_{};
    std::array<unsigned char, 256> upcase_{};
    std::unique_ptr<Pool> kernel_pool_;
    qor_session session_{log_};
    bool math_traps_ = false;
    void *session_slot_ = nullptr;
    qor_run_level session_level_{};
    qor_task task_{};
    qor_kernel kernel_{};
};

// Routine tables of the kernel's own families.
const qor_log_routines *log_routines();
const qor_pool_routines *pool_routines();
const qor_message_routines *message_routines();

}  // namespace qor::kernel
