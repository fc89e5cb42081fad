// The kernel's option family: system options for modules.

#include <cstring>

#include "lang/language.h"
#include "qorhost/option.h"
#include "qorhost/status.h"

namespace qor::lang {

namespace {

// Fills a zeroed record from the option table. A text value is copied into a new array that then
// belongs to the caller, who gives it back through free_text.
qor_status get(const char *name, size_t length, int32_t, int32_t, int32_t mode,
               qor_option_record *out, const void *) {
    if (!name || !out) return QOR_ERR_BAD_ARGUMENT;
    OptionTable &options = Language::current().options();
    bool negated = false;
    const OptionTable::Option *o = options.find(std::string_view(name, length), &negated);
    // The lookup also accepts NO forms, so NOCENTER finds CENTER with negated set; a query has to
    // use the option's name or an alias.
    if (!o || negated) return QOR_ERR_NO_SUCH_OPTION;
    std::memset(out, 0, sizeof *out);
    // The memset above leaves the last byte zero, so a cut name still ends in a null.
    std::strncpy(out->name, o->spec->name, sizeof out->name - 1);
    out->read_only = o->spec->read_only ? 1 : 0;
    switch (o->spec->kind) {
        case OptionKind::boolean:
            out->kind = QOR_OPTION_BOOLEAN;
            out->value.boolean = o->flag ? 1 : 0;
            break;
        case OptionKind::int32:
            out->kind = QOR_OPTION_INT32;
            // Loses nothing: assign holds the number within the option's range, and the int32
            // options have limits that fit.
            out->value.int32 = static_cast<int32_t>(o->number);
            break;
        case OptionKind::int64:
            out->kind = QOR_OPTION_INT64;
            out->value.int64 = o->number;
            break;
        case OptionKind::text: {
            out->kind = 0;
            // Other modes get no text and have nothing to free.
            if (mode != QOR_OPTION_GET_VALUE) break;
            std::string text = options.text(o->spec->name);
            char *copy = new (std::nothrow) char[text.size() + 1];
            if (!copy) return QOR_ERR_NO_MEMORY;
            std::memcpy(copy, text.data(), text.size());
            copy[text.size()] = '\0';
            out->value.text = copy;
            out->text_length = text.size();
            break;
        }
    }
    return QOR_OK;
}

void free_text(const void *, char *text) {
    delete[] text;
}

// A null value counts as empty text when its length is 0. The reason for a refusal goes to the
// log, since the caller gets just the status.
qor_status set(const char *name, size_t length, int32_t, int32_t, uint32_t, const char *value,
               size_t value_length, const void *) {
    if (!name || (!value && value_length)) return QOR_ERR_BAD_ARGUMENT;
    Language &language = Language::current();
    std::string error;
    qor_status status = language.options().set(
        std::string_view(name, length), std::string_view(value ? value : "", value_length), error);
    if (status != QOR_OK) language.host().log().error(error);
    return status;
}

const qor_option_routines kOption = {get, free_text, set};

}  // namespace

const qor_option_routines *option_routines() {
    return &kOption;
}

}  // namespace qor::lang
