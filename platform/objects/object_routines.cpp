/*
 * Assembles the object system's function table from thin wrappers over the symbol table, the
 * registry and the method dispatcher. Fetching the table triggers a one-time setup that builds the
 * class records and registers the status texts. Code that needs symbols or classes should
 * therefore fetch the table first.
 */
#include "objects/object_routines.h"

#include <cctype>

#include "kernel/messages.h"
#include "objects/host_classes.h"
#include "objects/symbols.h"
#include "qorhost/status.h"

namespace qor::objects {

namespace {

// A null name answers -1. Other names are only looked up, not added, so asking for an unknown name
// does not fill the table.
int32_t symbol_id(const char *name, size_t length) {
    if (!name) return -1;
    return SymbolTable::instance().find(std::string_view(name, length));
}

const char *symbol_name(int32_t id) {
    return SymbolTable::instance().name(id);
}

void lowcase(char *text, size_t length) {
    if (!text) return;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
}

qor_status release(qor_object *object) {
    return ObjectRegistry::instance().release(object);
}

void register_status_texts() {
    using kernel::Severity;
    auto &catalogue = kernel::MessageCatalogue::instance();
    catalogue.add_status(QOR_ERR_UNKNOWN_METHOD, Severity::error,
                         "The object's class has no such method.");
    catalogue.add_status(QOR_ERR_UNKNOWN_OBJECT, Severity::error,
                         "The object does not exist, or it was released.");
    catalogue.add_status(QOR_ERR_STREAM_CLOSED, Severity::error, "The stream is closed.");
    catalogue.add_status(QOR_ERR_OBJECT_ARGUMENT, Severity::error,
                         "A parameter of the method is missing or of the wrong type.");
    catalogue.add_status(QOR_ERR_UNKNOWN_ATTRIBUTE, Severity::error,
                         "The object's class has no such attribute.");
    catalogue.add_status(QOR_ERR_KEY_NOT_FOUND, Severity::error, "The key is not in the store.");
}

// Filled by position, so the order has to match the fields of qor_object_routines.
const qor_object_routines kObject = {symbol_id, symbol_name, invoke, lowcase, release};

}  // namespace

const qor_object_routines *object_routines() {
    // A local static is initialised once, even when several threads arrive together; later calls
    // go straight to the table.
    static const bool ready = [] {
        base_class();
        stream_class();
        store_class();
        register_status_texts();
        return true;
    }();
    (void)ready;
    return &kObject;
}

}  // namespace qor::objects
