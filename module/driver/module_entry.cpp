// The module's two exported entry points and the records they hand out.

#include <cstring>

#include "build_config.h"
#include "driver/step_function.h"
#include "host/kernel_access.h"
#include "qorhost/module.h"

namespace {

// Gives the descriptor a function with C linkage to point at; the work is in run_step.
extern "C" void procedure_step() { qor::driver::run_step(); }

const char kLegalNotice[] =
    "Qor Lua procedure. Copyright the Qor project. Licensed for use with the Qor host.";

constexpr qor_module_descriptor kDescriptor = {
    0,      0xFFFF, 1024, 1024, {'q', 'o', 'r', 'p', 'l', 'u', 'a', ' '}, 0, procedure_step, 3,
    0x0100, 0x0001, 15};

// The null closes the list, so a further descriptor goes before it.
const qor_module_descriptor *const kDescriptors[] = {&kDescriptor, nullptr};

// Copies a text into a fixed zero-padded field at compile time.
template <size_t N>
constexpr void fill(char (&field)[N], const char *text) {
    // A text shorter than the field leaves the remaining bytes as the caller set them; one of N or
    // more characters is cut and gets no terminator.
    for (size_t i = 0; i < N && text[i] != '\0'; ++i) field[i] = text[i];
}

constexpr qor_version_record make_version_record() {
    // Zeroing the record first supplies the padding that fill relies on and clears the members not
    // set below.
    qor_version_record r{};
    fill(r.eyecatcher, QOR_VERSION_EYECATCHER);
    r.magic = QOR_VERSION_MAGIC;
    r.record_kind = 8;
    fill(r.release_short, QOR_BUILD_RELEASE_SHORT);
    fill(r.release_full, QOR_BUILD_RELEASE_FULL);
    fill(r.build_date, QOR_BUILD_DATE);
    r.descriptors = kDescriptors;
    r.legal_notice = kLegalNotice;
    fill(r.level, "001");
    return r;
}

// Static storage lets mcn_main hand out the address without giving up ownership.
const qor_version_record kVersionRecord = make_version_record();

static_assert(sizeof(QOR_VERSION_EYECATCHER) - 1 == 22);
static_assert(sizeof(QOR_BUILD_DATE) - 1 == 11, "build date is Mmm dd yyyy");

const char kEmpty[] = "";
const char kPatchLevel[] = "QOR_VERSION_HOTFIX_NUMBER=                                       ";
const char kImageDescription[] = "VERCON_IMAGE_DESCRIPTION=                                        ";
// The name and equals sign take 26 characters and the blanks 39, so a change to the name must
// change the padding too.
static_assert(sizeof(kPatchLevel) - 1 == 65);
static_assert(sizeof(kImageDescription) - 1 == 65);

// 50 characters: release, build date and host, blank-padded.
constexpr auto make_signature() {
    // A function cannot return a bare array, so a struct carries it.
    struct Text {
        char text[51];
    } s{};
    for (char &c : s.text) c = ' ';
    s.text[50] = '\0';
    const char *parts[] = {"QORPLUA ", QOR_BUILD_RELEASE_FULL, " ", QOR_BUILD_DATE};
    size_t at = 0;
    // The position runs on across the parts and stops at 50, which keeps the terminator. "QORPLUA
    // " takes 8, the blank 1 and the date 11, so a release longer than 30 characters cuts off the
    // end of the date.
    for (const char *p : parts)
        for (size_t i = 0; p[i] != '\0' && at < 50; ++i) s.text[at++] = p[i];
    return s;
}
constexpr auto kSignature = make_signature();

// The text members set from the named arrays are pointers, so a copy of this record shares those
// texts with the module and must not outlive it.
const qor_build_info kBuildInfo = {
    QOR_BUILD_RELEASE_FULL,
    QOR_BUILD_SOURCE_PATH,
    kEmpty,
    static_cast<intptr_t>(QOR_BUILD_EPOCH),
    {QOR_BUILD_COMPILER, QOR_BUILD_CMAKE, QOR_BUILD_SYSTEM, QOR_BUILD_TYPE, kEmpty, QOR_BUILD_HOST,
     QOR_BUILD_LUA, kEmpty},
    kPatchLevel,
    kSignature.text,
    kImageDescription,
    "LNX64",
    QOR_BUILD_DATE_TIME,
    {},
    0,
};

}  // namespace

extern "C" {

// Fills the binding before returning the record. A later call replaces the three values, and a
// null kernel is accepted but leaves the loader null as well.
[[gnu::visibility("default")]] const qor_version_record *mcn_main(qor_kernel *kernel,
                                                                   void *module_token) {
    qor::host::Binding &b = qor::host::binding();
    b.kernel = kernel;
    b.module_token = module_token;
    b.loader = kernel ? kernel->loader : nullptr;
    return &kVersionRecord;
}

// The caller provides room for a whole qor_build_info, since the full size is copied.
[[gnu::visibility("default")]] void vnvercn1(qor_build_info *out) {
    std::memcpy(out, &kBuildInfo, sizeof kBuildInfo);
}

}  // extern "C"
