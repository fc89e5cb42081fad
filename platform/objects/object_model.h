// Classes and live objects of the host's object system. A class record
// holds the seven fixed slots and a method table by symbol id; a method the
// class lacks is looked up in its parent. Every object starts with its
// class record and is known to the registry from creation to release, so a
// call on anything else is refused instead of followed.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

#include "qorhost/object.h"

namespace qor::objects {

struct Slot {
    qor_object_method function = nullptr;
    void *context = nullptr;
};

struct MethodEntry {
    qor_object_method function;
    void *context;
    intptr_t value;  // handed to the function in place of the id
};

struct ClassRecord {
    Slot slots[QOR_SLOT_COUNT];
    std::unordered_map<int32_t, MethodEntry> methods;
    const ClassRecord *parent = nullptr;
    std::string name;

    // The entry for a method id in this class or its parents, or null.
    const MethodEntry *find(int32_t id) const;
};

}  // namespace qor::objects

// The head of every host object: its class record comes first.
struct qor_object {
    explicit qor_object(const qor::objects::ClassRecord &c) : klass(&c) {}
    virtual ~qor_object() = default;
    const qor::objects::ClassRecord *klass;
    // Texts written back by the last call; they live until the next one.
    std::deque<std::string> results;
};

namespace qor::objects {

class ObjectRegistry {
  public:
    static ObjectRegistry &instance();

    // Takes ownership; answers the object.
    qor_object *adopt(std::unique_ptr<qor_object> object);
    bool live(const qor_object *object) const { return objects_.count(object) != 0; }
    qor_status release(qor_object *object);
    size_t size() const { return objects_.size(); }

  private:
    std::unordered_map<const qor_object *, std::unique_ptr<qor_object>> objects_;
};

// Calls method `id` of a live object with its records.
qor_status invoke(qor_object *object, int32_t id, size_t count, qor_object_arg *args);

// Helpers for methods: the first record with a symbol id (null when none),
// and a text result kept by the object until its next call.
qor_object_arg *named_arg(qor_object_arg *args, size_t count, int32_t symbol);
void write_text(qor_object &object, qor_object_arg &arg, std::string text);
// A number in a record of type integer or float; false for other types.
bool number_of(const qor_object_arg &arg, double &out);
// Stores a number into a record as its type asks (integer unless float).
void write_number(qor_object_arg &arg, double value);

}  // namespace qor::objects
