// The key/value store class. Methods:
//   Put (Key, Value)            in: Value of any record type but functions
//   Get (Key, out Value)        out: the stored value; numbers as the record asks
//   Add (Key, in-out Total)     Total plus the stored number
//   Upcase (in-out Label)       the text upper-cased where it lies
//   Sum (numbers..., out Total) the sum of the positional numbers
//   Clear ()
// Attributes Count (integer), Keys (the keys in order, comma-separated) and
// Empty (boolean). Parameters may also come positionally: key, then value.

#include <cctype>
#include <map>
#include <memory>

#include "objects/host_classes.h"
#include "objects/symbols.h"
#include "qorhost/status.h"

namespace qor::objects {

namespace {

// One stored value with its own copy of any text. `type` decides which of the other fields counts;
// integers and floats share `number`, since a double holds each 32-bit integer exactly. A pointer
// is kept as an address only, so the store does not own what it points to.
struct Value {
    uint8_t type = QOR_ARG_NONE;
    double number = 0;
    void *pointer = nullptr;
    bool boolean = false;
    std::string text;
};

struct Store : qor_object {
    using qor_object::qor_object;
    // An ordered map, because the Keys attribute lists the keys in sorted order by walking it.
    std::map<std::string, Value> values;
};

Store &store(qor_object *object) {
    return *static_cast<Store *>(object);
}

struct Symbols {
    int32_t key, value, total, label, count, keys, empty;
};

// The ids are interned on first use and then reused, so methods compare integers instead of
// looking up names at each call.
const Symbols &symbols() {
    static const Symbols s = [] {
        SymbolTable &t = SymbolTable::instance();
        return Symbols{t.intern("Key"),   t.intern("Value"), t.intern("Total"), t.intern("Label"),
                       t.intern("Count"), t.intern("Keys"),  t.intern("Empty")};
    }();
    return s;
}

// The parameter named `symbol`, else the positional record at `position`.
qor_object_arg *parameter(qor_object_arg *args, size_t count, int32_t symbol, size_t position) {
    if (qor_object_arg *named = named_arg(args, count, symbol)) return named;
    size_t seen = 0;
    for (size_t i = 0; i < count; ++i) {
        // Records with a symbol do not count towards the position. With records (7, Total, 9),
        // position 1 is the 9, because the named Total is skipped.
        if (args[i].symbol != 0) continue;
        if (seen++ == position) return &args[i];
    }
    return nullptr;
}

// The key has to be a text. It is copied with its length, so it may hold zero bytes and need not
// be terminated.
bool key_of(qor_object_arg *args, size_t count, std::string &key) {
    qor_object_arg *k = parameter(args, count, symbols().key, 0);
    if (!k || k->type != QOR_ARG_TEXT) return false;
    key.assign(k->text, k->length);
    return true;
}

qor_status put(qor_object *object, void *, intptr_t, size_t count, qor_object_arg *args) {
    std::string key;
    qor_object_arg *v = parameter(args, count, symbols().value, 1);
    if (!key_of(args, count, key) || !v) return QOR_ERR_OBJECT_ARGUMENT;
    // The value is completed before the map is touched, so a refused type leaves an existing entry
    // as it was.
    Value value;
    value.type = v->type;
    switch (v->type) {
        case QOR_ARG_INTEGER:
            value.number = v->value.integer;
            break;
        case QOR_ARG_FLOAT:
            value.number = v->value.number;
            break;
        case QOR_ARG_POINTER:
        case QOR_ARG_USERDATA:
            value.pointer = v->value.pointer;
            break;
        case QOR_ARG_BOOLEAN:
            value.boolean = v->boolean != 0;
            break;
        case QOR_ARG_TEXT:
            // The caller's text is copied, as its buffer need not outlive the call.
            value.text.assign(v->text, v->length);
            break;
        default:
            return QOR_ERR_OBJECT_ARGUMENT;
    }
    // An existing key gets the new value, even one of another type.
    store(object).values[key] = std::move(value);
    return QOR_OK;
}

// Shared lookup for Get and Add. `status` is set on every path, and a null result means that the
// caller should return it. The pointer refers into the map and holds until that entry is changed
// or removed.
const Value *stored(qor_object *object, qor_object_arg *args, size_t count, qor_status &status) {
    std::string key;
    if (!key_of(args, count, key)) {
        status = QOR_ERR_OBJECT_ARGUMENT;
        return nullptr;
    }
    auto &values = store(object).values;
    auto it = values.find(key);
    status = it == values.end() ? QOR_ERR_KEY_NOT_FOUND : QOR_OK;
    return it == values.end() ? nullptr : &it->second;
}

qor_status get(qor_object *object, void *, intptr_t, size_t count, qor_object_arg *args) {
    // The output record is located before the lookup, so a missing record is reported ahead of a
    // missing key.
    qor_object_arg *out = parameter(args, count, symbols().value, 1);
    if (!out) return QOR_ERR_OBJECT_ARGUMENT;
    qor_status status;
    const Value *v = stored(object, args, count, status);
    if (!v) return status;
    switch (v->type) {
        case QOR_ARG_INTEGER:
        case QOR_ARG_FLOAT:
            // A number goes back as the caller's record asks for one.
            if (out->type != QOR_ARG_FLOAT) out->type = QOR_ARG_INTEGER;
            // A stored 2.5 comes back as 2.5 in a float record and as 2 in a record of another
            // type.
            write_number(*out, v->number);
            break;
        case QOR_ARG_POINTER:
        case QOR_ARG_USERDATA:
            out->type = v->type;
            out->value.pointer = v->pointer;
            break;
        case QOR_ARG_BOOLEAN:
            out->type = QOR_ARG_BOOLEAN;
            out->boolean = v->boolean;
            break;
        default:
            // Only texts arrive here, since Put refuses the types not listed. The object keeps a
            // copy for the caller, so a later change to the entry does not alter the text already
            // returned.
            write_text(*object, *out, v->text);
            break;
    }
    return QOR_OK;
}

// Total is both input and output, and its type decides the form of the result. With 2.5 stored, an
// integer Total of 5 becomes 7, while a float Total of 5 becomes 7.5. The store itself does not
// change.
qor_status add(qor_object *object, void *, intptr_t, size_t count, qor_object_arg *args) {
    qor_object_arg *total = parameter(args, count, symbols().total, 1);
    double sum = 0;
    if (!total || !number_of(*total, sum)) return QOR_ERR_OBJECT_ARGUMENT;
    qor_status status;
    const Value *v = stored(object, args, count, status);
    if (!v) return status;
    if (v->type != QOR_ARG_INTEGER && v->type != QOR_ARG_FLOAT) return QOR_ERR_OBJECT_ARGUMENT;
    write_number(*total, sum + v->number);
    return QOR_OK;
}

// Works in the caller's own buffer, byte by byte, so the length stays the same and the buffer must
// be writable. The object is not used.
qor_status upcase(qor_object *, void *, intptr_t, size_t count, qor_object_arg *args) {
    qor_object_arg *label = parameter(args, count, symbols().label, 0);
    if (!label || label->type != QOR_ARG_TEXT) return QOR_ERR_OBJECT_ARGUMENT;
    for (uint32_t i = 0; i < label->length; ++i)
        label->text[i] =
            static_cast<char>(std::toupper(static_cast<unsigned char>(label->text[i])));
    return QOR_OK;
}

qor_status sum(qor_object *, void *, intptr_t, size_t count, qor_object_arg *args) {
    // Total is accepted by name only, because an unnamed record would be taken as one of the
    // numbers to add.
    qor_object_arg *total = named_arg(args, count, symbols().total);
    if (!total) return QOR_ERR_OBJECT_ARGUMENT;
    double result = 0;
    for (size_t i = 0; i < count; ++i) {
        if (args[i].symbol != 0) continue;
        double n = 0;
        // One unnamed record that is not a number fails the whole call, and Total is still
        // unwritten at that point.
        if (!number_of(args[i], n)) return QOR_ERR_OBJECT_ARGUMENT;
        result += n;
    }
    // Rounding to the record's type happens once, at the end: 1.5 and 1.5 give 3 in an integer
    // Total, not 2. With no numbers the result is 0.
    write_number(*total, result);
    return QOR_OK;
}

qor_status clear(qor_object *object, void *, intptr_t, size_t, qor_object_arg *) {
    store(object).values.clear();
    return QOR_OK;
}

// Answers several attributes in one call, one per record, with the record's symbol telling which
// is wanted. The type the caller put in the record is ignored and replaced.
qor_status attributes(qor_object *object, void *, intptr_t, size_t count, qor_object_arg *args) {
    const auto &values = store(object).values;
    for (size_t i = 0; i < count; ++i) {
        qor_object_arg &a = args[i];
        if (a.symbol == symbols().count) {
            a.type = QOR_ARG_INTEGER;
            a.value.integer = static_cast<int32_t>(values.size());
        } else if (a.symbol == symbols().keys) {
            std::string keys;
            for (const auto &entry : values) {
                if (!keys.empty()) keys += ',';
                keys += entry.first;
            }
            write_text(*object, a, std::move(keys));
        } else if (a.symbol == symbols().empty) {
            a.type = QOR_ARG_BOOLEAN;
            a.boolean = values.empty();
        } else {
            // Records before the unknown one have already been filled when the call fails.
            return QOR_ERR_UNKNOWN_ATTRIBUTE;
        }
    }
    return QOR_OK;
}

// The record is filled completely before it is handed out. Asking for the base class here also
// makes sure the parent exists before the pointer to it is used.
ClassRecord make_class() {
    ClassRecord c;
    c.name = "Store";
    c.parent = &base_class();
    // Attribute reads come through a fixed slot, not through a method name.
    c.slots[QOR_SLOT_ATTRIBUTES] = {attributes, nullptr};
    SymbolTable &t = SymbolTable::instance();
    c.methods[t.intern("Put")] = {put, nullptr, 0};
    c.methods[t.intern("Get")] = {get, nullptr, 0};
    c.methods[t.intern("Add")] = {add, nullptr, 0};
    c.methods[t.intern("Upcase")] = {upcase, nullptr, 0};
    c.methods[t.intern("Sum")] = {sum, nullptr, 0};
    c.methods[t.intern("Clear")] = {clear, nullptr, 0};
    // Interns the parameter and attribute names together with the class, so that callers can look
    // up their ids before the first method call.
    symbols();
    return c;
}

}  // namespace

const ClassRecord &store_class() {
    // Objects and derived records keep pointers to this record, so it has to stay at one address;
    // the local static provides that.
    static const ClassRecord record = make_class();
    return record;
}

qor_object *make_store() {
    // The registry owns the new store. The returned pointer is valid until it is released there.
    return ObjectRegistry::instance().adopt(std::make_unique<Store>(store_class()));
}

}  // namespace qor::objects
