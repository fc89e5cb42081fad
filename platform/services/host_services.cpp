/*
 * Owns the adapters between the host's services and registers plain pointers to them with the data
 * engine, the function library and zunc. Installing creates each adapter before handing out its
 * pointer; uninstalling withdraws the pointers before destroying the adapters, so none is left
 * dangling. The queries and the session link work on the language passed to install, which must
 * therefore outlive uninstall.
 */
#include "services/host_services.h"

#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "data/catalog.h"
#include "data/engine.h"
#include "data/libraries.h"
#include "data/member_locks.h"
#include "data/value_format.h"
#include "funcs/host_queries.h"
#include "kernel/names.h"
#include "kernel/references.h"
#include "lang/language.h"
#include "services/data_session.h"
#include "services/expression_functions.h"
#include "services/library_formats.h"
#include "zunc/zunc_routines.h"

namespace qor::services {

namespace {

// The directories of an assigned library, in search order.
class ReferenceLibraries final : public data::LibraryResolver {
public:
    // An unassigned library and one without directories give the same answer, nullopt.
    std::optional<std::vector<std::string>> directories(std::string_view libref) const override {
        const kernel::LibraryRef *ref = kernel::find_libref(libref);
        if (!ref || ref->directories.empty()) return std::nullopt;
        return ref->directories;
    }
};

// Returns the full length even when the copy is cut short: 10 bytes into a capacity of 4 copy 4
// and return 10. A null out just measures, and no terminating zero is added.
std::optional<size_t> copy_value(const std::string &value, char *out, size_t capacity) {
    if (out && capacity) std::memcpy(out, value.data(), value.size() < capacity ? value.size() : capacity);
    return value.size();
}

class LanguageQueries final : public funcs::HostQueries {
public:
    explicit LanguageQueries(lang::Language &language) : language_(language) {}

    bool member_exists(std::string_view member, std::string_view type) override {
        // A name without a dot belongs to WORK: "A" is looked up as A in WORK, "LIB.A" as A in
        // LIB.
        size_t dot = member.find('.');
        std::string_view libref = dot == std::string_view::npos ? "WORK" : member.substr(0, dot);
        std::string_view name = dot == std::string_view::npos ? member : member.substr(dot + 1);
        // Zero from the data engine means the member was found.
        return data::member_exists(kernel::upper_name(libref), name, type) == 0;
    }

    bool file_reference_exists(std::string_view file_reference) override {
        const kernel::FileRef *ref = kernel::find_fileref(file_reference);
        struct stat st;
        // The reference must be assigned and its path must exist; a directory counts too.
        return ref && stat(ref->path.c_str(), &st) == 0;
    }

    std::optional<size_t> option_value(std::string_view name, char *out, size_t capacity) override {
        const auto *option = language_.options().find(name);
        if (!option) return std::nullopt;
        // Booleans read as NAME or NONAME, numbers as their digits, texts as they are.
        switch (option->spec->kind) {
            case lang::OptionKind::boolean:
                return copy_value(language_.options().display(*option), out, capacity);
            case lang::OptionKind::int32:
            case lang::OptionKind::int64: return copy_value(std::to_string(option->number), out, capacity);
            // Leaves the switch for the text lookup below.
            case lang::OptionKind::text: break;
        }
        return copy_value(language_.options().text(option->spec->name), out, capacity);
    }

    std::optional<size_t> macro_value(std::string_view name, char *out, size_t capacity) override {
        // The active scope is asked for at each call. A variable with an empty value returns
        // length 0, an unknown one nullopt.
        const std::string *value =
            language_.macros().variables().lookup(language_.active_scope(), name);
        if (!value) return std::nullopt;
        return copy_value(*value, out, capacity);
    }

private:
    lang::Language &language_;
};

// These own the adapters; the services hold bare pointers to them between install and uninstall.
std::unique_ptr<ReferenceLibraries> libraries;
std::unique_ptr<LanguageQueries> queries;
std::unique_ptr<LibraryFunctions> functions;
std::unique_ptr<DataSession> data_session;

// Where clauses call host functions and, after them, compiled functions.
class WhereFunctions final : public expr::FunctionResolver {
public:
    const expr::Callable *find(std::string_view name) const override {
        // A host function hides a compiled one of the same name. The null test matters because
        // where_functions exists for the whole run, functions only while installed.
        if (const expr::Callable *f = functions ? functions->find(name) : nullptr) return f;
        return zunc::expression_functions().find(name);
    }
};
// Neither object holds state of its own, so both can be static and uninstall merely withdraws
// their pointers.
const WhereFunctions where_functions;
const LibraryFormats formats;

}  // namespace

void install_host_services(lang::Language &language) {
    libraries = std::make_unique<ReferenceLibraries>();
    data::set_library_resolver(libraries.get());
    queries = std::make_unique<LanguageQueries>(language);
    funcs::install_host_queries(queries.get());
    functions = std::make_unique<LibraryFunctions>();
    zunc::set_host_functions(functions.get());
    data::set_function_resolver(&where_functions);
    data::set_format_library(&formats);
    data_session = std::make_unique<DataSession>(language);
    data::set_session_link(data_session.get());
}

void uninstall_host_services() {
    // The session link goes first, so nothing done later in the teardown can reach the language
    // through it.
    data::set_session_link(nullptr);
    data_session.reset();
    // Writers never closed let go of their members, lock files and all.
    data::release_member_locks();
    data::set_format_library(nullptr);
    data::set_function_resolver(nullptr);
    // zunc was given a pointer to functions, so it is closed and cut off before functions is
    // destroyed below.
    zunc::close_expression_functions();
    zunc::set_host_functions(nullptr);
    funcs::install_host_queries(nullptr);
    data::set_library_resolver(nullptr);
    functions.reset();
    queries.reset();
    libraries.reset();
}

}  // namespace qor::services
