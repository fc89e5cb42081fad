/*
 * Stores a view as a small text file naming a source data member, a where clause and a list of
 * kept variables, and opens it as that member seen through the definition. Opening goes in layers:
 * opens_view decides whether a request means a view, then open_view reads the file, opens the
 * source with the view's own options and lays the caller's options over the result. What comes
 * back is an ordinary Member under the view's name. Creating a view runs the same source open once
 * as a test.
 */
#include "data/views.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "data/libraries.h"
#include "data/names.h"
#include "data/status_texts.h"
#include "qorhost/status.h"

namespace qor::data {

namespace {

constexpr const char kMagic[] = "QORVIEW 1";

bool is_file(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool listed(const std::vector<std::string> &names, std::string_view name) {
    for (const std::string &n : names)
        if (same_name(n, name)) return true;
    return false;
}

// The source opened as the view defines it, for input.
qor_status open_source(const ViewDefinition &view, const qor_open_options *caller, Member *&out) {
    qor_open_request source{};
    fill_field(source.libref, sizeof source.libref, view.source_libref);
    set_name(source.member, view.source_member);
    fill_field(source.member_type, sizeof source.member_type, "DATA");
    source.mode = QOR_OPEN_INPUT;
    source.buffer_kib = -1;
    source.reserved = -1;
    source.passes = 1;
    // The caller's own KEEP= and WHERE= are left out here and applied after the open, once the
    // names the view delivers are known.
    auto options = std::make_unique<qor_open_options>();
    if (!view.where.empty()) options->where = view.where;
    if (!view.keep.empty()) options->keep = view.keep;
    if (caller) {  // the source's passwords come from the caller
        options->read_password = caller->read_password;
        options->alter_password = caller->alter_password;
    }
    // The raw pointer is handed over: a successful open takes the options and clears the field, so
    // the delete below then does nothing.
    source.options = options.release();
    qor_status status = open_member(source, out);
    delete source.options;  // still here after a failed open
    return status;
}

// The caller's KEEP=, DROP=, RENAME=, FIRSTOBS=, OBS= and WHERE= on what the
// view delivers.
qor_status not_in_view(std::string_view name, const char *option, const std::string &view) {
    return named(QOR_ERR_VARIABLE_NOT_FOUND, "The variable " + upper(name) + " of " + option +
                                                 " is not in the view " + view + ".");
}

// The names are checked against what the view shows before the member is changed. RENAME= is
// matched by the old name, so keeping A and renaming A to X can go together.
qor_status apply_caller_options(Member &m, const qor_open_options &o, const std::string &view) {
    for (const auto *list : {&o.keep, &o.drop})
        if (*list)
            for (const std::string &name : **list)
                if (!listed(m.visible_names, name))
                    return not_in_view(name, list == &o.keep ? "KEEP=" : "DROP=", view);
    for (const auto &pair : o.rename)
        if (!listed(m.visible_names, pair.first)) return not_in_view(pair.first, "RENAME=", view);
    if (o.keep || o.drop || !o.rename.empty()) {
        // With DROP= or RENAME= alone, the view's own keep list stays in force and its hidden
        // variables stay hidden. A KEEP= replaces that list but can only narrow it, since its
        // names passed the check above.
        if (o.keep) m.options.keep = o.keep;
        m.options.drop = o.drop;
        m.options.rename = o.rename;
        rebuild_view(m);
    }
    if (o.firstobs) m.first_obs = *o.firstobs;
    if (o.obs) m.last_obs = *o.obs;
    if (!o.where) return QOR_OK;
    std::unique_ptr<WhereClause> clause;
    qor_status status = compile_where(*o.where, clause);
    if (status == QOR_OK) status = apply_where(m, std::move(clause), false);
    return status;
}

std::string request_libref(const qor_open_request &request) {
    std::string_view libref = field_text(request.libref, sizeof request.libref);
    return libref.empty() ? std::string("WORK") : upper(libref);
}

}  // namespace

qor_status read_view(const std::string &path, ViewDefinition &out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return QOR_ERR_MEMBER_NOT_FOUND;
    std::string line;
    if (!std::getline(in, line) || line != kMagic) return QOR_ERR_MEMBER_DAMAGED;
    ViewDefinition view;
    while (std::getline(in, line)) {
        // For "KEEP A B" the key is KEEP and the rest is A B. A line without a blank is all key,
        // and one that is empty or starts with a blank is skipped.
        size_t blank = line.find(' ');
        std::string_view key = std::string_view(line).substr(0, blank);
        std::string_view rest =
            blank == std::string::npos ? std::string_view{} : std::string_view(line).substr(blank + 1);
        if (key == "SOURCE") {
            std::string lib, member;
            int32_t kind = 0;
            if (split_member_name(rest, kind, lib, member) != QOR_OK || kind != 2)
                return QOR_ERR_MEMBER_DAMAGED;
            view.source_libref = lib;
            view.source_member = member;
        } else if (key == "WHERE") {
            view.where.assign(rest);
        } else if (key == "KEEP") {
            std::istringstream words{std::string(rest)};
            for (std::string name; words >> name;) {
                if (!valid_variable_name(name)) return QOR_ERR_MEMBER_DAMAGED;
                view.keep.push_back(upper(name));
            }
        } else if (!key.empty()) {
            return QOR_ERR_MEMBER_DAMAGED;
        }
    }
    if (view.source_member.empty()) return QOR_ERR_MEMBER_DAMAGED;
    // Handed over only once the whole file was accepted, so a failure leaves the caller's
    // definition untouched.
    out = std::move(view);
    return QOR_OK;
}

qor_status create_view(std::string_view libref, std::string_view name, const ViewDefinition &view) {
    if (libref.empty()) libref = "WORK";
    std::string data_path, view_path;
    qor_status status = resolve_member_path(libref, name, "DATA", data_path);
    if (status == QOR_OK) status = resolve_member_path(libref, name, "VIEW", view_path, PathUse::new_member);
    if (status != QOR_OK) return status;
    // Only a data member blocks the name; an existing view of that name is replaced by the rename
    // below.
    if (is_file(data_path)) return QOR_ERR_VIEW_NAME_TAKEN;
    for (const std::string &k : view.keep)
        if (!valid_variable_name(k)) return QOR_ERR_BAD_NAME;
    // Each entry of the file is one line, so the part after a line break would be read back as
    // another entry.
    if (view.where.find('\n') != std::string::npos) return QOR_ERR_WHERE_SYNTAX;

    // Nothing is written unless the source opens with the view's where clause and keep list.
    Member *probe = nullptr;
    status = open_source(view, nullptr, probe);
    if (status != QOR_OK) return status;
    close_member(probe);

    std::string text = std::string(kMagic) + "\nSOURCE " + view.source_libref + "." +
                       view.source_member + "\n";
    if (!view.where.empty()) text += "WHERE " + view.where + "\n";
    if (!view.keep.empty()) {
        text += "KEEP";
        for (const std::string &k : view.keep) text += " " + upper(k);
        text += "\n";
    }
    // Written beside the view and renamed over it, so a reader never sees half of it.
    std::string temporary = view_path.substr(0, view_path.rfind('/') + 1) + "." +
                            view_path.substr(view_path.rfind('/') + 1) + "." +
                            std::to_string(::getpid()) + ".tmp";
    std::FILE *f = std::fopen(temporary.c_str(), "wb");
    if (!f) return QOR_ERR_IO;
    bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Each call stands to the left of written, so it runs even after an earlier failure without
    // hiding it. The fsync precedes the rename so that the data is on disk before the view's name
    // leads to it.
    written = std::fflush(f) == 0 && written;
    written = ::fsync(::fileno(f)) == 0 && written;
    if (std::fclose(f) != 0) written = false;
    if (!written || std::rename(temporary.c_str(), view_path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return QOR_ERR_IO;
    }
    return QOR_OK;
}

// An explicit VIEW type is accepted even when no file exists, so that open_view reports the
// missing member. With an empty type the data member has priority: the view is chosen only if its
// file exists and no data file does.
bool opens_view(const qor_open_request &request, std::string &view_path) {
    std::string_view type = field_text(request.member_type, sizeof request.member_type);
    bool explicit_view = same_name(type, "VIEW");
    if (!explicit_view && !type.empty()) return false;
    std::string libref = request_libref(request);
    std::string_view name = name_text(request.member);
    if (resolve_member_path(libref, name, "VIEW", view_path) != QOR_OK) return false;
    if (explicit_view) return true;
    if (!is_file(view_path)) return false;
    std::string data_path;
    return resolve_member_path(libref, name, "DATA", data_path) == QOR_OK && !is_file(data_path);
}

// The request's options stay with the caller on every failure and are deleted only on success.
qor_status open_view(qor_open_request &request, const std::string &view_path, Member *&out) {
    out = nullptr;
    if ((request.mode & QOR_OPEN_ACCESS_MASK) != 1) return QOR_ERR_VIEW_READ_ONLY;
    ViewDefinition view;
    qor_status status = read_view(view_path, view);
    if (status != QOR_OK) return status;
    Member *m = nullptr;
    status = open_source(view, request.options, m);
    if (status != QOR_OK) return status;
    // The view's name is passed in because the member takes on the view's libref and name only
    // further down.
    if (request.options)
        status = apply_caller_options(*m, *request.options,
                                      request_libref(request) + "." + upper(name_text(request.member)));
    if (status != QOR_OK) {
        m->failed = true;
        close_member(m);
        return status;
    }
    m->libref = request_libref(request);
    m->name = upper(name_text(request.member));
    delete request.options;  // taken over, as an open of a data member does
    request.options = nullptr;
    out = m;
    return QOR_OK;
}

}  // namespace qor::data
