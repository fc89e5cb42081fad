/*
 * Puts the single host of the process together and takes it apart again. The constructor publishes
 * the object through the_host first, then wires session, run level and task to each other, fills
 * the kernel object with routine tables, and builds the language last. Modules then reach
 * everything through Host::current() or the kernel object. Teardown runs in reverse, and the_host
 * stays set until the end because code called on the way may still ask for the current host.
 */
#include "kernel/host.h"

#include <cstdlib>

#include "data/data_routines.h"
#include "kernel/extensions.h"
#include "kernel/step_control.h"
#include "kernel/system_routines.h"
#include "kernel/upcase_table.h"
#include "funcs/func_routines.h"
#include "lang/language.h"
#include "registry/registry_routines.h"
#include "services/host_services.h"
#include "zunc/zunc_routines.h"

namespace qor::kernel {

namespace {
Host *the_host = nullptr;
}

Host::Host(HostSettings settings) : settings_(std::move(settings)), log_(settings_.log_stream) {
    if (the_host) std::abort();  // one host per process
    the_host = this;
    upcase_ = make_upcase_table(settings_.encoding);
    kernel_pool_ = std::make_unique<Pool>(65536, 65536, 0, this);
    session_.encoding = settings_.encoding;

    session_level_.parent = nullptr;
    session_level_.session_slot = &session_slot_;
    session_level_.owner = &session_;
    session_level_.session = &session_;
    task_.session = &session_;
    task_.run_level = &session_level_;

    kernel_.abi_version = QOR_KERNEL_ABI_VERSION;
    kernel_.family_count = QOR_FAMILY_COUNT;
    // The kernel object points straight into usage_, so a mark made through it is what
    // family_used() reads.
    kernel_.family_usage = usage_.data();
    kernel_.task = &task_;
    kernel_.pool = reinterpret_cast<qor_pool *>(kernel_pool_.get());
    kernel_.upcase_table = upcase_.data();
    kernel_.loader = extension_loader_routines();
    kernel_.log = log_routines();
    kernel_.pools = pool_routines();
    kernel_.step = step_routines();
    kernel_.messages = message_routines();
    kernel_.print = print_routines();
    kernel_.system = system_routines();
    kernel_.func = funcs::func_routines();
    kernel_.data = qor::data::data_routines();
    kernel_.zunc = zunc::zunc_routines();
    kernel_.registry = registry::registry_routines();
    // The language receives this host, so the kernel object is filled before it is built.
    language_ = std::make_unique<lang::Language>(*this);
    services::install_host_services(*language_);
}

void Host::end_session() {
    // Whatever step or submission was current is dropped first, so the end functions run at
    // session level with no step record.
    task_.run_level = &session_level_;
    task_.session = &session_;
    task_.step_record = nullptr;
    run_session_end_functions();
}

Host::~Host() {
    end_session();
    services::uninstall_host_services();
    language_.reset();
    the_host = nullptr;
}

Host &Host::current() {
    if (!the_host) std::abort();
    return *the_host;
}

bool Host::exists() { return the_host != nullptr; }

}  // namespace qor::kernel
