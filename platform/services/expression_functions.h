// The host's function library as seen by the expression language (where
// clauses, and later the DATA step and the function compiler).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "expr/functions.h"
#include "kernel/names.h"

namespace qor::services {

class LibraryFunctions final : public expr::FunctionResolver {
public:
    const expr::Callable *find(std::string_view name) const override;

private:
    // Callables are made on first use and kept.
    mutable std::map<std::string, std::unique_ptr<expr::Callable>, kernel::NameLess> made_;
};

}  // namespace qor::services
