// The parser objects of the host extension "vnexml", built on expat.
#pragma once

#include "kernel/extensions.h"
#include "qorhost/xml.h"

namespace qor::xml {

// The extension's entry points ("create_parser").
kernel::EntryTable vnexml_entries();

}  // namespace qor::xml
