/*
 * Answers questions about published libraries, taking a request as JSON text and giving a status
 * with a JSON body. `answer` parses and checks the request, then hands over to `list_libraries`,
 * `list_members` or `describe_member`, which query the data layer at that moment and build the
 * body by appending to a string. A refusal is made by `error_answer`: 400 for a request wrong in
 * itself, 404 for a library or data member that is not there, 409 for one that cannot be read.
 */
#include "metadata/metadata_answers.h"

#include <algorithm>
#include <cstring>

#include "data/catalog.h"
#include "data/data_routines.h"
#include "data/data_set_text.h"
#include "data/names.h"
#include "kernel/messages.h"
#include "kernel/references.h"
#include "metadata/json_text.h"
#include "qorhost/status.h"

namespace qor::metadata {

namespace {

void member(std::string &out, const char *name, std::string_view value, bool first = false) {
    // The first member of an object must pass true, or the object would open with a comma.
    if (!first) out += ',';
    append_json_string(out, name);
    out += ':';
    append_json_string(out, value);
}

void member(std::string &out, const char *name, long long value) {
    // The comma is written without asking, so a number cannot be the first member of an object.
    out += ',';
    append_json_string(out, name);
    out += ':';
    out += std::to_string(value);
}

std::string status_reason(qor_status status) {
    return kernel::MessageCatalogue::instance().status_text(status);
}

// The format of a variable as a program writes it: name, width, "." and decimals.
std::string format_text(const char *name, int16_t length, int16_t width, int16_t decimals) {
    // Without a name or a width the text is empty, but a width alone still counts: no name, width
    // 8 and decimals 2 give "8.2". BEST with width 12 and no decimals gives "BEST12.".
    if (!name || length <= 0) {
        if (width <= 0) return {};
    }
    std::string out(name ? std::string_view(name, static_cast<size_t>(std::max<int16_t>(length, 0)))
                         : std::string_view());
    if (width > 0) out += std::to_string(width);
    out += '.';
    if (decimals > 0) out += std::to_string(decimals);
    return out;
}

// Closes an open member however the answer ends.
struct OpenMember {
    // Stays null if `describe_member` returns before opening anything, and the destructor then
    // closes nothing.
    qor_member *member = nullptr;
    ~OpenMember() {
        if (member) data::data_routines()->close_member(member, 0);
    }
};

}  // namespace

Answer error_answer(int status, std::string_view message) {
    Answer a;
    a.status = status;
    a.body = "{";
    // `message` may quote text from the request, so it goes through `member`, which escapes it.
    member(a.body, "error", message, true);
    a.body += "}";
    return a;
}

MetadataCatalogue::MetadataCatalogue(std::vector<std::string> libraries) {
    for (std::string &name : libraries) libraries_.push_back(data::upper(name));
    // `std::unique` removes only equal neighbours, so the names have to be upper-cased and sorted
    // before it. The sorted order is also the order of the libraries answer.
    std::sort(libraries_.begin(), libraries_.end());
    libraries_.erase(std::unique(libraries_.begin(), libraries_.end()), libraries_.end());
}

// Gives the stored spelling, not the caller's; the pointer goes into `libraries_` and lasts no
// longer than the catalogue.
const std::string *MetadataCatalogue::published(std::string_view library) const {
    for (const std::string &name : libraries_)
        if (data::same_name(name, library)) return &name;
    return nullptr;
}

Answer MetadataCatalogue::answer(std::string_view request) const {
    JsonObject object;
    std::string error;
    if (!parse_json_object(request, object, error))
        return error_answer(400, "The request is not a JSON object: " + error + ".");
    // Any member that is not a string ends the request here. The map is ordered, so the message
    // names the first one in name order.
    for (const auto &[name, kind] : object.others)
        return error_answer(400,
                            "The member \"" + name + "\" must be a string, not a " + kind + ".");
    auto text = [&](const char *name) -> const std::string * {
        auto it = object.strings.find(name);
        return it == object.strings.end() ? nullptr : &it->second;
    };
    const std::string *kind = text("request");
    if (!kind)
        return error_answer(
            400, "The request names no \"request\": one of libraries, members, variables.");
    // Gives the first member of the request that is not among `names`, or an empty string when
    // there is none, so that a misspelt member is reported and not silently ignored.
    auto allowed = [&](std::initializer_list<const char *> names) -> std::string {
        for (const auto &member : object.strings) {
            const std::string &name = member.first;
            if (std::none_of(names.begin(), names.end(), [&](const char *n) { return name == n; }))
                return name;
        }
        return {};
    };
    // Each known request returns by itself when this is empty, so the last return is reached only
    // with a stray member to name: a members request that also gives a "member" gets its 400
    // there.
    std::string extra;
    if (*kind == "libraries") {
        if ((extra = allowed({"request"})).empty()) return list_libraries();
    } else if (*kind == "members" || *kind == "variables") {
        bool variables = *kind == "variables";
        const std::string *library = text("library");
        const std::string *name = text("member");
        // Missing members are reported before stray ones, and both before the library is looked
        // up.
        if (!library) return error_answer(400, "A " + *kind + " request needs a \"library\".");
        if (variables && !name) return error_answer(400, "A variables request needs a \"member\".");
        extra =
            variables ? allowed({"request", "library", "member"}) : allowed({"request", "library"});
        if (extra.empty()) {
            const std::string *lib = published(*library);
            if (!lib)
                return error_answer(
                    404, "The library \"" + *library + "\" is not published by this server.");
            return variables ? describe_member(*lib, *name) : list_members(*lib);
        }
    } else {
        return error_answer(400, "The request \"" + *kind +
                                     "\" is not known: one of libraries, members, variables.");
    }
    return error_answer(400,
                        "The member \"" + extra + "\" has no meaning in a " + *kind + " request.");
}

Answer MetadataCatalogue::list_libraries() const {
    Answer a;
    a.body = "{\"libraries\":[";
    // A flag and not the index decides on the comma, because a skipped library must not leave one
    // behind.
    bool first = true;
    for (const std::string &name : libraries_) {
        const kernel::LibraryRef *ref = kernel::find_libref(name);
        if (!ref) continue;  // cleared since
        if (!first) a.body += ',';
        first = false;
        a.body += '{';
        member(a.body, "name", name, true);
        member(a.body, "engine", ref->engine.empty() ? "QORDATA" : ref->engine);
        a.body += ",\"directories\":[";
        for (size_t i = 0; i < ref->directories.size(); ++i) {
            if (i) a.body += ',';
            append_json_string(a.body, ref->directories[i]);
        }
        a.body += "]}";
    }
    a.body += "]}";
    return a;
}

Answer MetadataCatalogue::list_members(const std::string &library) const {
    qor_member_list *list = nullptr;
    qor_status status = data::list_members(library, "DATA", list);
    if (status != QOR_OK)
        return error_answer(409,
                            "The library " + library + " cannot be read: " + status_reason(status));
    Answer a;
    a.body = "{";
    member(a.body, "library", library, true);
    a.body += ",\"members\":[";
    for (uint32_t i = 0; i < list->count; ++i) {
        const qor_member_entry &e = list->entries[i];
        if (i) a.body += ',';
        a.body += '{';
        member(a.body, "name", data::name_text(e.name), true);
        member(a.body, "type", data::field_text(e.type, sizeof e.type));
        member(a.body, "bytes", static_cast<long long>(e.size));
        a.body += '}';
    }
    a.body += "]}";
    // The body holds its own copy of the text by now; nothing may read `list` or its entries after
    // this.
    data::free_member_list(list);
    return a;
}

Answer MetadataCatalogue::describe_member(const std::string &library, std::string_view name) const {
    // The name comes straight from the request and is joined into "library.member" below, so it is
    // checked before any use.
    if (!data::valid_member_name(name))
        return error_answer(400, "\"" + std::string(name) + "\" is not a valid member name.");
    std::string upper_name = data::upper(name);
    // `status` steers what follows: not found answers 404 at once, QOR_OK goes on to open the data
    // set, and any other code skips the opening and ends in the 409 below, as a failed opening
    // does.
    qor_status status = data::member_exists(library, upper_name, "DATA");
    if (status == QOR_ERR_MEMBER_NOT_FOUND)
        return error_answer(404,
                            "The library " + library + " has no data member " + upper_name + ".");
    OpenMember open;
    if (status == QOR_OK)
        status = data::open_data_set(library + "." + upper_name, QOR_OPEN_INPUT, open.member);
    if (status != QOR_OK)
        return error_answer(
            409, library + "." + upper_name + " cannot be read: " + status_reason(status));
    const qor_data_routines *R = data::data_routines();
    int64_t observations = 0;
    R->member_info(open.member, QOR_INFO_NOBS, &observations);
    qor_label_record label{};
    R->member_info(open.member, QOR_INFO_LABEL, &label);
    int32_t count = 0;
    R->member_nvars(open.member, &count);

    Answer a;
    a.body = "{";
    member(a.body, "library", library, true);
    member(a.body, "member", upper_name);
    // The length is held between 0 and QOR_LABEL_WIDTH before the cast, which would turn a
    // negative value into a huge size.
    member(a.body, "label",
           std::string_view(label.text, static_cast<size_t>(std::clamp<int16_t>(label.length, 0,
                                                                                QOR_LABEL_WIDTH))));
    member(a.body, "observations", static_cast<long long>(observations));
    a.body += ",\"variables\":[";
    // Variables are numbered from 1 in these calls, up to and including `count`.
    for (int32_t i = 1; i <= count; ++i) {
        qor_variable v{};
        if (R->variable_info(open.member, i, &v) != QOR_OK) continue;
        if (i > 1) a.body += ',';
        a.body += '{';
        member(a.body, "name",
               std::string_view(v.name ? v.name : "",
                                static_cast<size_t>(std::max<int16_t>(v.name_length, 0))),
               true);
        member(a.body, "number", static_cast<long long>(i));
        member(a.body, "type", v.type == QOR_TYPE_CHARACTER ? "char" : "num");
        member(a.body, "length", static_cast<long long>(v.length));
        member(a.body, "label",
               std::string_view(v.label ? v.label : "",
                                static_cast<size_t>(std::max<int16_t>(v.label_length, 0))));
        member(a.body, "format",
               format_text(v.format, v.format_length, v.format_width, v.format_decimals));
        member(a.body, "informat",
               format_text(v.informat, v.informat_length, v.informat_width, v.informat_decimals));
        a.body += '}';
    }
    a.body += "]}";
    // `open` closes the data set on this return; the body was built by copying, so it does not
    // depend on the open member.
    return a;
}

}  // namespace qor::metadata
