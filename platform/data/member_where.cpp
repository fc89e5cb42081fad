// Where clauses on members: parsed once, bound to the member's variables
// under the names the caller sees, evaluated on every observation read.
#include "data/engine.h"
#include "data/member.h"
#include "data/names.h"
#include "data/status_texts.h"
#include "expr/parser.h"
#include "qorhost/status.h"

namespace qor::data {

namespace {

// Lets the expression binder look up a member's columns. visible_names[i] belongs to visible[i],
// which indexes header.variables, so the name a caller sees leads to the stored offset and length.
// It holds only a reference and must not outlive the member.
class MemberLayout : public expr::RowLayout {
public:
    explicit MemberLayout(const Member &m) : m_(m) {}
    std::optional<expr::Column> find(std::string_view name) const override {
        for (size_t i = 0; i < m_.visible.size(); ++i) {
            if (!same_name(m_.visible_names[i], name)) continue;
            const VariableDef &v = m_.header.variables[m_.visible[i]];
            return expr::Column{v.type == QOR_TYPE_CHARACTER, v.offset, v.length};
        }
        return std::nullopt;
    }

private:
    const Member &m_;
};

}  // namespace

// Parses the clause's own copy of the text. `out` is set only on success; on failure it keeps its
// value and the message goes to engine().last_where_error.
qor_status compile_where(std::string_view text, std::unique_ptr<WhereClause> &out) {
    auto clause = std::make_unique<WhereClause>();
    clause->text.assign(text);
    expr::ParseError error = expr::parse_expression(clause->text, clause->expression);
    if (error.status) {
        engine().last_where_error = error.message;
        return error.status;
    }
    out = std::move(clause);
    return QOR_OK;
}

qor_status apply_where(Member &m, std::unique_ptr<WhereClause> clause, bool replace) {
    if (m.access == Access::output) return QOR_ERR_WRONG_MODE;
    auto program = std::make_unique<expr::Program>();
    MemberLayout layout(m);
    // Binding comes before any change to the member, so a clause that fails here or at the type
    // test below leaves the earlier clauses in force, even with `replace`.
    expr::BindError error = program->bind(clause->expression, layout, engine().functions);
    if (error.status) {
        engine().last_where_error = error.message;
        // The clause's variable that the member lacks is named with both.
        if (error.status == QOR_ERR_WHERE_VARIABLE)
            return named(error.status, error.message + " " + m.libref + "." + m.name +
                                           " (where " + clause->text + ").");
        return error.status;
    }
    if (program->result_is_text()) {
        engine().last_where_error = "A where clause must be a condition, not a character value";
        return QOR_ERR_WHERE_TYPE;
    }
    if (replace) {
        m.where.clear();
        m.where_programs.clear();
    }
    // Entry i of where belongs to entry i of where_programs, so the two are cleared and extended
    // together.
    m.where.push_back(std::move(clause));
    m.where_programs.push_back(std::move(program));
    return QOR_OK;
}

}  // namespace qor::data
