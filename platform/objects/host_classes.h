// The classes of objects the host offers: a stream that writes to a file
// and a key/value store, both below a common base class.
#pragma once

#include <string>

#include "objects/object_model.h"

namespace qor::objects {

// The base class: method ClassName (out Name) answers the object's class.
const ClassRecord &base_class();

const ClassRecord &stream_class();
const ClassRecord &store_class();

// A stream writing to a new file at `path` (replaced when it exists); null
// with the system's error text in `error` when the file cannot be made.
qor_object *make_stream(const std::string &path, std::string &error);

// An empty key/value store.
qor_object *make_store();

}  // namespace qor::objects
