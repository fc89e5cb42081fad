/*
 * Keeps the live objects and routes method calls to them. Objects enter the registry on creation
 * and are destroyed when released from it. A call is checked against the registry first, then goes
 * to a fixed slot or to the method table, whose search climbs the parents. The helpers let methods
 * read and fill argument records, with returned texts stored in the object.
 */
#include "objects/object_model.h"

#include <cmath>
#include <limits>

#include "qorhost/status.h"

namespace qor::objects {

// The nearest class wins, so a derived class overrides a parent's method by registering the same
// id.
const MethodEntry *ClassRecord::find(int32_t id) const {
    for (const ClassRecord *c = this; c; c = c->parent) {
        auto it = c->methods.find(id);
        if (it != c->methods.end()) return &it->second;
    }
    return nullptr;
}

ObjectRegistry &ObjectRegistry::instance() {
    static ObjectRegistry registry;
    return registry;
}

qor_object *ObjectRegistry::adopt(std::unique_ptr<qor_object> object) {
    qor_object *raw = object.get();
    objects_.emplace(raw, std::move(object));
    return raw;
}

qor_status ObjectRegistry::release(qor_object *object) {
    auto it = objects_.find(object);
    if (it == objects_.end()) return QOR_ERR_UNKNOWN_OBJECT;
    objects_.erase(it);
    return QOR_OK;
}

qor_status invoke(qor_object *object, int32_t id, size_t count, qor_object_arg *args) {
    // This must come before any access through `object`, because the pointer may be stale; the
    // lookup compares only its address.
    if (!ObjectRegistry::instance().live(object)) return QOR_ERR_UNKNOWN_OBJECT;
    if (count && !args) return QOR_ERR_BAD_ARGUMENT;
    object->results.clear();
    const ClassRecord &klass = *object->klass;
    // Ids in the slot range never reach the method table, and an empty slot is refused without
    // asking the parent class.
    if (id >= 0 && id < QOR_SLOT_COUNT) {
        const Slot &slot = klass.slots[id];
        if (!slot.function) return QOR_ERR_UNKNOWN_METHOD;
        return slot.function(object, slot.context, id, count, args);
    }
    const MethodEntry *entry = klass.find(id);
    if (!entry) return QOR_ERR_UNKNOWN_METHOD;
    return entry->function(object, entry->context, entry->value, count, args);
}

qor_object_arg *named_arg(qor_object_arg *args, size_t count, int32_t symbol) {
    for (size_t i = 0; i < count; ++i)
        if (args[i].symbol == symbol) return &args[i];
    return nullptr;
}

void write_text(qor_object &object, qor_object_arg &arg, std::string text) {
    // A deque does not move its elements when it grows at the end, so texts written earlier in the
    // same call keep their addresses.
    std::string &kept = object.results.emplace_back(std::move(text));
    arg.type = QOR_ARG_TEXT;
    arg.text = kept.data();
    arg.length = static_cast<uint32_t>(kept.size());
}

bool number_of(const qor_object_arg &arg, double &out) {
    if (arg.type == QOR_ARG_INTEGER) {
        out = arg.value.integer;
        return true;
    }
    if (arg.type == QOR_ARG_FLOAT) {
        out = arg.value.number;
        return true;
    }
    return false;
}

void write_number(qor_object_arg &arg, double value) {
    if (arg.type == QOR_ARG_FLOAT) {
        arg.value.number = value;
        return;
    }
    arg.type = QOR_ARG_INTEGER;
    // Out of range or not a number: the nearest 32-bit integer, 0 for NaN.
    constexpr double lo = std::numeric_limits<int32_t>::min();
    // Both limits fit a double exactly. Within them the cast drops the fraction: 7.9 becomes 7,
    // -7.9 becomes -7, and 3e9 is held at 2147483647.
    constexpr double hi = std::numeric_limits<int32_t>::max();
    arg.value.integer = std::isnan(value) ? 0
                        : value < lo      ? std::numeric_limits<int32_t>::min()
                        : value > hi      ? std::numeric_limits<int32_t>::max()
                                          : static_cast<int32_t>(value);
}

}  // namespace qor::objects
