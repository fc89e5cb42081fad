/*
 * Turns the row that a step builds into observations of a new data set member. open defines a
 * member variable for each written row variable, fixes the layout, and then records where in the
 * frame each variable that can still be found lies and which number it has in the member. write
 * copies those places into the member and appends an observation, so it relies on the list and the
 * request that open prepared. commit and abandon both clear member_ when they close it, so the
 * abandon in the destructor does nothing after either of them.
 */
#include "datastep/outputs.h"

#include "data/data_routines.h"
#include "data/data_set_text.h"
#include "data/member.h"
#include "kernel/names.h"
#include "lang/language.h"
#include "qorhost/status.h"

namespace qor::datastep {

bool Output::open(const ProgramDataVector &pdv, std::string &error) {
    const qor_data_routines *R = data::data_routines();
    qor_status status = data::open_data_set(spec, QOR_OPEN_OUTPUT, member_);
    if (status != QOR_OK) {
        // With the handle null, the abandon that the destructor runs has nothing to close.
        member_ = nullptr;
        error = "The data set " + spec + " could not be opened for output";
        return false;
    }
    qor_vardef_context *context = nullptr;
    status = R->vardef_begin(member_, static_cast<int32_t>(pdv.written().size()), 0, &context);
    for (const RowVariable &v : pdv.written()) {
        if (status != QOR_OK) break;
        qor_variable d{};
        R->vardef_init(&d);
        d.type = v.column.is_text ? QOR_TYPE_CHARACTER : QOR_TYPE_NUMERIC;
        d.length = v.column.length;
        d.name = v.name.c_str();
        d.name_length = static_cast<int16_t>(v.name.size());
        // Both are declared outside the tests below because d only borrows pointers into their
        // names; they must live until vardef_add has read the descriptor.
        FormatParts format, informat;
        if (!v.attributes->format.empty() && split_format(v.attributes->format, format)) {
            d.format = format.name.c_str();
            d.format_length = static_cast<int16_t>(format.name.size());
            d.format_width = format.width;
            d.format_decimals = format.decimals;
        }
        if (!v.attributes->informat.empty() && split_format(v.attributes->informat, informat)) {
            d.informat = informat.name.c_str();
            d.informat_length = static_cast<int16_t>(informat.name.size());
            d.informat_width = informat.width;
            d.informat_decimals = informat.decimals;
        }
        d.label = v.attributes->label.c_str();
        d.label_length = static_cast<int16_t>(v.attributes->label.size());
        int32_t number = 0;
        status = R->vardef_add(context, &d, 0, nullptr, 0, &number, 0);
        if (status != QOR_OK) error = "The variable " + v.name + " could not be defined in " + spec;
    }
    // The context is ended on success and on failure alike, but the definitions are committed only
    // when each vardef_add succeeded.
    if (context) {
        if (status == QOR_OK) status = R->vardef_commit(context);
        R->vardef_end(context);
    }
    if (status != QOR_OK) {
        // A message that already names the failing variable is kept; this general one covers a
        // failed begin or commit.
        if (error.empty()) error = "The variables of " + spec + " could not be defined";
        abandon();
        return false;
    }
    // KEEP=, DROP= and RENAME= take effect when the layout is fixed; the
    // variables kept are then found by the names the step defined.
    data::Member *held = data::as_member(member_);
    status = data::fix_layout(*held);
    if (status != QOR_OK) {
        error = "The options of " + spec + " do not fit its variables";
        abandon();
        return false;
    }
    // Names in KEEP=, DROP= and RENAME= that the row does not have.
    auto in_row = [&](const std::string &name) {
        for (const RowVariable &v : pdv.written())
            if (kernel::same_name(v.name, name)) return true;
        return false;
    };
    auto warn = [&](const std::string &name, const char *option) {
        if (!in_row(name))
            lang::Language::current().host().log().warning("The variable " + name + " in " + option + " of " + display_name +
                                                           " is not one the step writes.");
    };
    // An option that was not given is skipped. The address of the list tells which option name the
    // warning shows, and a warning does not stop the open.
    for (const auto *list : {&held->options.keep, &held->options.drop})
        if (*list)
            for (const std::string &name : **list) warn(name, list == &held->options.keep ? "KEEP=" : "DROP=");
    for (const auto &pair : held->options.rename) warn(pair.first, "RENAME=");
    for (const RowVariable &v : pdv.written()) {
        int32_t number = 0;
        // A variable that KEEP= or DROP= removed is not found and gets no field, so write passes
        // over it.
        if (R->find_variable(member_, v.name.c_str(), v.name.size(), &number, 0) != QOR_OK) continue;
        fields_.push_back({number, v.column.offset, v.column.length});
    }
    // The one request serves each append; its member must be set before write is called.
    request_ = qor_observation_request{};
    request_.member = member_;
    data::Member *m = data::as_member(member_);
    display_name = m->libref + "." + m->name;
    return true;
}

qor_status Output::write(const unsigned char *frame) {
    const qor_data_routines *R = data::data_routines();
    for (const Field &f : fields_) {
        // A value that cannot be stored ends the write before the append, so no observation is
        // added for that row.
        qor_status status = R->put_value(member_, f.number, frame + f.offset, static_cast<size_t>(f.length));
        if (status != QOR_OK) return status;
    }
    qor_status status = R->append_observation(&request_);
    return status;
}

// Takes the member out of member_ before closing it, so that neither a second commit nor the
// destructor closes it again. Without an open member it answers QOR_ERR_BAD_ARGUMENT.
qor_status Output::commit() {
    if (!member_) return QOR_ERR_BAD_ARGUMENT;
    qor_member *m = member_;
    member_ = nullptr;
    // The layout is fixed when the member closes (KEEP=, DROP= and RENAME=
    // then apply), even when no observation was written.
    data::Member *held = data::as_member(m);
    qor_status fixed = data::fix_layout(*held);
    // This is the mark that abandon sets too. A layout error is answered in preference to the
    // status of the close.
    if (fixed != QOR_OK) held->failed = true;
    qor_status status = data::data_routines()->close_member(m, 0);
    return fixed != QOR_OK ? fixed : status;
}

void Output::abandon() {
    if (!member_) return;
    data::as_member(member_)->failed = true;
    data::data_routines()->close_member(member_, 0);
    member_ = nullptr;
}

}  // namespace qor::datastep
