#include "zunc/zunc_routines.h"

#include <map>
#include <string>

#include "kernel/names.h"

// A compiler context: the functions compiled for one top-level step, by name.
struct qor_zunc_context {
    qor_session *session;
    std::map<std::string, std::string, qor::kernel::NameLess> functions;
};

namespace qor::zunc {

namespace {

qor_zunc_context *context_open(qor_session *session) {
    return new (std::nothrow) qor_zunc_context{session, {}};
}

void context_close(qor_zunc_context *context) { delete context; }

const qor_zunc_routines kZunc = {context_open, context_close};

}  // namespace

const qor_zunc_routines *zunc_routines() { return &kZunc; }

}  // namespace qor::zunc
