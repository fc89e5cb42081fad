/*
 * Creates the automatic variables and resolves, assigns and declares names across a chain of macro
 * scopes with global_ behind it. Reads walk from the innermost scope outward. Assignments first
 * check the global table for a read-only entry, so that refusal wins over a local of the same
 * name. Lookups and assignments hash the name once and pass the hash down the chain.
 */
#include "lang/macro_variables.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "lang/macro_text.h"

namespace qor::lang {

namespace {

// Tries $USER, then the user database, then the login name, and settles for "unknown", so
// SYSUSERID is never empty.
std::string user_name() {
    if (const char *u = std::getenv("USER"); u && *u) return u;
    // Without $USER: the user database's name of the process's user.
    struct passwd entry {};
    struct passwd *found = nullptr;
    char buffer[4096];
    // A return of 0 with a null found means that no entry exists, so both are tested. The name
    // points into buffer, and the conversion to std::string copies it before buffer goes away.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return found->pw_name;
    if (const char *l = getlogin(); l && *l) return l;
    return "unknown";
}

std::string formatted_now(const char *format) {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, format, &parts);
    return buffer;
}

std::string upper(std::string text) {
    for (char &c : text) c = kernel::ascii_upper(c);
    return text;
}

}  // namespace

MacroVariables::MacroVariables() {
    // Set once when the session starts, as a host's log usually shows them.
    set_automatic("SYSERR", "0");
    set_automatic("SYSCC", "0");
    set_automatic("SYSSCP", "LINUX");
    // In the default locale %b gives a mixed-case month such as Mar, which upper turns into MAR.
    set_automatic("SYSDATE9", upper(formatted_now("%d%b%Y")));
    set_automatic("SYSDATE", upper(formatted_now("%d%b%y")));
    set_automatic("SYSDAY", formatted_now("%A"));
    set_automatic("SYSTIME", formatted_now("%H:%M"));
    set_automatic("SYSUSERID", user_name());
    set_automatic("SYSENCODING", "utf-8");
    set_automatic("SYSVER", "1.0");
    // Filled by Runner::run_step while a step runs and emptied again after it.
    set_automatic("SYSPROCNAME", "");
}

// Overwrites without a read-only check, unlike assign, so the host can update a variable that
// programs cannot.
void MacroVariables::set_automatic(std::string_view name, std::string value) {
    SymbolTable::Entry &e = global_.values.insert(name);
    e.value = std::move(value);
    e.read_only = true;
}

const std::string *MacroVariables::lookup(Scope *scope, std::string_view name) {
    const uint32_t hash = SymbolTable::hash_name(name);
    for (Scope *s = scope; s; s = s->parent)
        if (std::string *v = s->find(name, hash)) return v;
    return global_.find(name, hash);
}

// Only valid names are ever stored: a name found in a scope needs no check,
// one about to be stored does.
Assign MacroVariables::assign(Scope *scope, std::string_view name, std::string value) {
    const uint32_t hash = SymbolTable::hash_name(name);
    SymbolTable::Entry *global = global_.values.find(name, hash);
    if (global && global->read_only) return Assign::read_only;
    Scope *target = scope ? scope : &global_;
    // Stops before global_, which was searched above; a scope that is null or global_ itself skips
    // the loop.
    for (Scope *s = target; s && s != &global_; s = s->parent) {
        if (std::string *v = s->find(name, hash)) {
            *v = std::move(value);
            return Assign::ok;
        }
    }
    if (global) {
        global->value = std::move(value);
        return Assign::ok;
    }
    if (!valid_macro_name(name)) return Assign::bad_name;
    target->values.insert(name).value = std::move(value);
    return Assign::ok;
}

Assign MacroVariables::assign_global(Scope *scope, std::string_view name, std::string value) {
    const uint32_t hash = SymbolTable::hash_name(name);
    SymbolTable::Entry *global = global_.values.find(name, hash);
    if (global && global->read_only) return Assign::read_only;
    // The whole chain is searched, so a local of an outer macro blocks the assignment too.
    for (Scope *s = scope; s && s != &global_; s = s->parent)
        if (s->find(name, hash)) return Assign::global_is_local;
    if (!global && !valid_macro_name(name)) return Assign::bad_name;
    (global ? *global : global_.values.insert(name)).value = std::move(value);
    return Assign::ok;
}

Assign MacroVariables::declare_global(Scope *scope, std::string_view name) {
    if (!valid_macro_name(name)) return Assign::bad_name;
    for (Scope *s = scope; s && s != &global_; s = s->parent)
        if (s->find(name)) return Assign::global_is_local;
    global_.values.insert(name);
    return Assign::ok;
}

Assign MacroVariables::declare_local(Scope &scope, std::string_view name) {
    if (!valid_macro_name(name)) return Assign::bad_name;
    // A local of this name would hide the automatic variable from lookup while assign still
    // refused to write it.
    if (read_only(name)) return Assign::read_only;
    scope.values.insert(name);
    return Assign::ok;
}

}  // namespace qor::lang
