#include "cli/assembled_host.h"

#include "data/data_routines.h"
#include "datastep/data_step.h"
#include "files/file_routines.h"
#include "funcs/best.h"
#include "funcs/func_routines.h"
#include "metadata/metadata_connection.h"
#include "objects/object_routines.h"
#include "pgengine/pg_library.h"
#include "procs/host_procedures.h"
#include "registry/registry_routines.h"
#include "services/host_services.h"
#include "system/system_routines.h"
#include "transcode/session_transcoder.h"
#include "zunc/zunc_routines.h"

namespace qor::cli {

namespace {

static_assert(funcs::kBestMaxWidth == kernel::kPrintNumberMaxWidth);

// The print family writes numbers as the function library renders them.
kernel::HostSettings with_number_rendering(kernel::HostSettings settings) {
    settings.render_number = funcs::render_best_trimmed;
    return settings;
}

// Hangs the families of the services below the language on the kernel
// object; answers the host for the language to be built on.
kernel::Host &with_service_families(kernel::Host &host) {
    qor_kernel &k = host.kernel();
    k.func = funcs::func_routines();
    k.data = data::data_routines();
    k.zunc = zunc::zunc_routines();
    k.system = system::system_routines();
    k.file = files::file_routines();
    k.registry = registry::registry_routines();
    // An encoding the converters do not know keeps UTF-8 text conversion.
    transcode::set_session_encoding(host.settings().encoding);
    k.transcode = transcode::transcode_routines();
    k.object = objects::object_routines();
    objects::register_object_extension();
    k.metadata = metadata::metadata_routines();
    return host;
}

}  // namespace

AssembledHost::AssembledHost(kernel::HostSettings settings)
    : host_(with_number_rendering(std::move(settings))), language_(with_service_families(host_)) {
    services::install_host_services(language_);
    pgengine::install_postgres_engine();
    procs::add_host_procedures(language_.procedures());
    language_.procedures().set_data_step(datastep::run_data_step);
}

AssembledHost::~AssembledHost() {
    // The functions registered for the session's end still see every service.
    host_.end_session();
    pgengine::uninstall_postgres_engine();
    services::uninstall_host_services();
}

}  // namespace qor::cli
