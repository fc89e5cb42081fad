// The text of the embedded qorext module, built into the procedure.
#pragma once

namespace qor::qorext {

const char *embedded_text();

}  // namespace qor::qorext
