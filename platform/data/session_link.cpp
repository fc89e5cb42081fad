/*
 * Holds the process-wide, unowned pointer to the session link, null until one is installed.
 */
#include "data/session_link.h"

namespace qor::data {

namespace {
SessionLink *g_link = nullptr;
}

void set_session_link(SessionLink *link) {
    g_link = link;
}
SessionLink *session_link() {
    return g_link;
}

}  // namespace qor::data
