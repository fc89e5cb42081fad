// Macro variables: the global scope with its automatic variables, and one
// local scope per running macro. Scopes chain outward to the global one.
#pragma once

#include <string>
#include <string_view>

#include "kernel/names.h"
#include "lang/macro_symbol_table.h"

namespace qor::lang {

struct Scope {
    std::string owner;  // the macro this scope belongs to; empty for the global scope
    Scope *parent = nullptr;
    SymbolTable values;

    std::string *find(std::string_view name) { return find(name, SymbolTable::hash_name(name)); }
    std::string *find(std::string_view name, uint32_t hash) {
        SymbolTable::Entry *e = values.find(name, hash);
        return e ? &e->value : nullptr;
    }
};

// Results of assignments; the kernel routines turn them into their codes.
enum class Assign { ok, bad_name, global_is_local, read_only };

class MacroVariables {
  public:
    MacroVariables();

    Scope &global() { return global_; }

    // The value seen from `scope` (innermost first), or null.
    const std::string *lookup(Scope *scope, std::string_view name);
    // An assignment as %LET makes it from `scope`: the nearest scope that has
    // the name, else `scope` itself.
    Assign assign(Scope *scope, std::string_view name, std::string value);
    // A global assignment: refused when a running macro has the name as local.
    Assign assign_global(Scope *scope, std::string_view name, std::string value);
    // %GLOBAL and %LOCAL declarations.
    Assign declare_global(Scope *scope, std::string_view name);
    Assign declare_local(Scope &scope, std::string_view name);

    // Automatic variables: global, and set only by the host.
    bool read_only(std::string_view name) const {
        const SymbolTable::Entry *e = global_.values.find(name);
        return e && e->read_only;
    }
    // The host's own setting of an automatic variable.
    void set_automatic(std::string_view name, std::string value);

  private:
    Scope global_;
};

}  // namespace qor::lang
