// "vnstring": the string extension. Its entry "string_handle_create" makes
// a handle for an encoding; the handle's routines are the character
// operations of platform/text.

#include <memory>
#include <string_view>

#include "ext/builtin_extensions.h"
#include "qorhost/status.h"
#include "qorhost/string.h"
#include "text/encodings.h"

namespace qor::ext {

namespace {

// Callers hold only the address of `base`, and enc() and release() cast that address straight back
// to Handle, so `base` must stay the first member.
struct Handle {
    qor_string_handle base;
    std::unique_ptr<text::Encoding> encoding;
};

const text::Encoding &enc(qor_string_handle *h) {
    return *reinterpret_cast<Handle *>(h)->encoding;
}

// Deletes as Handle, the type that string_handle_create allocated, so the encoding goes with it
// and the handle is dead afterwards.
void release(qor_string_handle *h) {
    delete reinterpret_cast<Handle *>(h);
}

void position(qor_string_handle *h, qor_string_position *pos, const char *text, size_t length) {
    enc(h).start(*pos, text, length);
}

size_t char_count(qor_string_handle *h, const char *text) {
    return enc(h).count(text);
}

void advance(qor_string_handle *h, qor_string_position *pos, size_t n) {
    enc(h).advance(*pos, n);
}

void next(qor_string_handle *h, qor_string_position *pos) {
    enc(h).next(*pos);
}

// Writes through target->text with its const cast away, so that text must be a writable buffer,
// with room for the characters since no capacity is passed on. The target position is then
// restarted over just the bytes written, so it no longer describes the old contents.
size_t copy_chars(qor_string_handle *h, qor_string_position *source, qor_string_position *target,
                  size_t n) {
    size_t written = enc(h).copy(*source, const_cast<char *>(target->text), n);
    enc(h).start(*target, target->text, written);
    return written;
}

void reverse(qor_string_handle *h, qor_string_position *pos) {
    enc(h).reverse(*pos);
}

size_t byte_length(qor_string_handle *, const qor_string_position *pos) {
    return pos->total_length;
}

void lower(qor_string_handle *h, char *text, size_t length, uint32_t) {
    enc(h).convert_case(text, length, false);
}

void upper(qor_string_handle *h, char *text, size_t length, uint32_t) {
    enc(h).convert_case(text, length, true);
}

// A position with a negative offset has width 0, and the encoding is not asked about it.
size_t char_width(qor_string_handle *h, const qor_string_position *pos) {
    return pos->offset < 0 ? 0 : enc(h).width_at(*pos);
}

ptrdiff_t find(qor_string_handle *h, const qor_string_position *text,
               const qor_string_position *pattern) {
    return enc(h).find(*text, *pattern);
}

size_t char_index(qor_string_handle *, const qor_string_position *pos) {
    return pos->index;
}

uint32_t char_classes(qor_string_handle *h, const qor_string_position *pos) {
    return enc(h).classes_at(*pos);
}

// Filled by position, so the order must match the fields of qor_string_routines. Routines of the
// same signature, such as lower and upper, could be swapped without the compiler noticing.
const qor_string_routines kRoutines = {
    release,     position, char_count, advance,    next, copy_chars, reverse,
    byte_length, lower,    upper,      char_width, find, char_index, char_classes,
};

// `out` is written only on success; after an error status the caller's pointer is as it was.
qor_status string_handle_create(qor_extension *, const char *encoding, uint32_t,
                                qor_string_handle **out) {
    if (!encoding || !out) return QOR_ERR_BAD_ARGUMENT;
    std::unique_ptr<text::Encoding> e = text::open_encoding(encoding);
    if (!e) return QOR_ERR_BAD_ARGUMENT;
    auto *h = new Handle;
    h->base.ops = &kRoutines;
    h->base.kind = e->kind();
    h->base.fixed_width = e->kind() == QOR_STRING_FIXED_WIDTH ? 1 : 0;
    h->base.single_byte_limit = e->single_byte_limit();
    h->base.byte_classes = e->byte_classes().data();
    // Must follow the lines that read through `e`, which is null after the move. The Encoding
    // object itself stays at the same address.
    h->encoding = std::move(e);
    *out = &h->base;
    return QOR_OK;
}

}  // namespace

kernel::EntryTable vnstring_entries() {
    return {{"string_handle_create", reinterpret_cast<void *>(&string_handle_create)}};
}

}  // namespace qor::ext
