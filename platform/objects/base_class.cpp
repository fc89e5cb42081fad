/*
 * Builds the root class record, whose one method writes the name of the object's own class into
 * the caller's "Name" record. An object of a derived class that finds the method through its
 * parent therefore gets its own class name.
 */
#include "objects/host_classes.h"
#include "objects/symbols.h"
#include "qorhost/status.h"

namespace qor::objects {

namespace {

qor_status class_name(qor_object *object, void *, intptr_t, size_t count, qor_object_arg *args) {
    qor_object_arg *name = named_arg(args, count, SymbolTable::instance().intern("Name"));
    if (!name) return QOR_ERR_OBJECT_ARGUMENT;
    write_text(*object, *name, object->klass->name);
    return QOR_OK;
}

ClassRecord make_base() {
    ClassRecord c;
    c.name = "HostObject";
    c.methods[SymbolTable::instance().intern("ClassName")] = {class_name, nullptr, 0};
    return c;
}

}  // namespace

const ClassRecord &base_class() {
    static const ClassRecord record = make_base();
    return record;
}

}  // namespace qor::objects
