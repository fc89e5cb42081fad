/*
 * Gathers the services of this folder into one constant table of function pointers. Most entries
 * point straight at a service, and the others go through small local adapters that pass the call
 * on.
 */
#include "system/system_routines.h"

#include "system/clock.h"
#include "system/environment.h"
#include "system/ieee.h"
#include "system/native_stack.h"
#include "system/release.h"
#include "system/session_abort.h"
#include "system/user_identity.h"
#include "system/uuid.h"

namespace qor::system {

namespace {

// A null pointer skips that part. One clock reading supplies all three, so they belong to the same
// day even around midnight.
void date_parts(int32_t *year, int32_t *month, int32_t *day) {
    system::LocalDate today = system::local_date_now();
    if (year) *year = today.year;
    if (month) *month = today.month;
    if (day) *day = today.day;
}

void to_ieee(double value, uint8_t *bytes, size_t size, int32_t) {
    system::to_ieee(value, bytes, size);
}

double from_ieee(const uint8_t *bytes, size_t length, int32_t) {
    return system::from_ieee(bytes, length);
}

// The system:: qualifier is needed: an unqualified call would find this adapter itself and recurse
// without end.
[[noreturn]] void abort_session(int32_t code, int32_t flag) {
    system::abort_session(code, flag);
}

// The entries are matched by position, so their order must follow the fields of
// qor_system_routines.
const qor_system_routines kSystem = {
    system::read_environment,
    date_parts,
    system::local_seconds_since_midnight,
    system::local_today,
    system::release_text,
    system::user_identity,
    system::identity_to_text,
    system::random_uuid,
    system::uuid_to_text,
    to_ieee,
    from_ieee,
    abort_session,
    system::walk_native_stack,
};

}  // namespace

const qor_system_routines *system_routines() {
    return &kSystem;
}

}  // namespace qor::system
