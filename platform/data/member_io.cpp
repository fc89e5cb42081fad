// Observations: sequential reading with FIRSTOBS=, OBS= and where clauses,
// rewriting in place, appending and deleting.
#include <cstring>

#include "data/damage_report.h"
#include "data/member.h"
#include "data/names.h"
#include "data/write_failure.h"
#include "expr/missing.h"
#include "qorhost/status.h"

namespace qor::data {

namespace {

// Moves observations between a member's single record buffer and its file. The first byte of the
// record is the live or deleted marker; the values follow it. read_next walks next_index through
// the records until one is live, passed by the where programs and within FIRSTOBS= and OBS=, then
// leaves its index in current. update_current and delete_current act on that index, so a
// successful read or append must come first. For output, the first append calls fix_layout, which
// settles the stored variables and creates the file.
bool where_selects(const Member &m, const unsigned char *row) {
    for (const auto &program : m.where_programs)
        if (!program->test(row)) return false;
    return true;
}

}  // namespace

// Fills two parallel lists: visible holds positions in header.variables, visible_names the names
// shown for them. With stored A, B and C, DROP=B and a RENAME= of C to D, an input gets visible
// {0, 2} and names {A, D}. An output shows its own names unchanged; fix_layout applies the options
// there.
void rebuild_view(Member &m) {
    m.visible.clear();
    m.visible_names.clear();
    const auto &o = m.options;
    bool output = m.access == Access::output;
    for (size_t i = 0; i < m.header.variables.size(); ++i) {
        const std::string &name = m.header.variables[i].name;
        auto listed = [&](const std::optional<std::vector<std::string>> &list) {
            if (!list) return false;
            for (const std::string &n : *list)
                if (same_name(n, name)) return true;
            return false;
        };
        // A new member keeps every definition until its layout is fixed.
        if (!output || m.layout_fixed) {
            if (o.keep && !listed(o.keep) && !output) continue;
            if (o.drop && listed(o.drop) && !output) continue;
        }
        std::string shown = name;
        if (!output)
            for (const auto &pair : o.rename)
                if (same_name(pair.first, name)) shown = pair.second;
        m.visible.push_back(static_cast<int32_t>(i));
        m.visible_names.push_back(std::move(shown));
    }
    index_view(m);
}

// Numbers the view from 1 in the order shown, which differs from the stored order's numbers once a
// variable is dropped. Has to run again after a change to visible_names.
void index_view(Member &m) {
    m.visible_index.clear();
    for (size_t i = 0; i < m.visible_names.size(); ++i)
        m.visible_index.emplace(m.visible_names[i], static_cast<int32_t>(i + 1));
}

void clear_buffer(Member &m) {
    m.record[0] = kLiveMarker;
    for (const VariableDef &v : m.header.variables) {
        unsigned char *at = m.buffer() + v.offset;
        if (v.type == QOR_TYPE_CHARACTER) {
            std::memset(at, ' ', static_cast<size_t>(v.length));
        } else {
            double missing = expr::ordinary_missing();
            std::memcpy(at, &missing, 8);
        }
    }
}

// Does its work once, and for output only. DROP= takes out a variable by the caller's name before
// RENAME= is looked at; then the values are packed anew. An 8-byte X, a 20-byte Name and an 8-byte
// Y with DROP=Name leave a record of 1 + 8 + 8 = 17 bytes.
qor_status fix_layout(Member &m) {
    if (m.access != Access::output || m.layout_fixed) return QOR_OK;
    // KEEP=, DROP= and RENAME= decide what is stored; the caller goes on
    // using the names it defined.
    std::vector<unsigned char> old_record = m.record;
    MemberHeader &h = m.header;
    std::vector<VariableDef> stored;
    std::vector<std::string> caller_names;
    for (const VariableDef &v : h.variables) {
        auto listed = [&](const std::optional<std::vector<std::string>> &list) {
            if (!list) return false;
            for (const std::string &n : *list)
                if (same_name(n, v.name)) return true;
            return false;
        };
        if (m.options.keep && !listed(m.options.keep)) continue;
        if (m.options.drop && listed(m.options.drop)) continue;
        VariableDef s = v;
        for (const auto &pair : m.options.rename)
            if (same_name(pair.first, v.name)) s.name = pair.second;
        // A RENAME= of A to B while B is kept would store two variables named B. The return comes
        // before the member is touched, so header and record stay as they were.
        for (const VariableDef &seen : stored)
            if (same_name(seen.name, s.name)) return QOR_ERR_VARIABLE_EXISTS;
        caller_names.push_back(v.name);
        stored.push_back(std::move(s));
    }
    // Values put before the layout was fixed move to their new offsets.
    std::vector<unsigned char> record(1, kLiveMarker);
    for (VariableDef &s : stored) {
        // Searched under the caller's name, as s may bear its new one already. The position of s
        // in stored is also its position in caller_names.
        const VariableDef *from = nullptr;
        for (const VariableDef &v : h.variables)
            if (same_name(v.name, caller_names[&s - stored.data()])) from = &v;
        size_t at = record.size();
        record.resize(at + static_cast<size_t>(s.length));
        std::memcpy(record.data() + at, old_record.data() + 1 + from->offset,
                    static_cast<size_t>(s.length));
    }
    // Only now may the old definitions go: from pointed into them, and their offsets located the
    // old values.
    h.variables = std::move(stored);
    assign_offsets(h);
    m.record = std::move(record);
    m.layout_fixed = true;
    m.visible.clear();
    m.visible_names.clear();
    for (size_t i = 0; i < h.variables.size(); ++i) {
        m.visible.push_back(static_cast<int32_t>(i));
        m.visible_names.push_back(caller_names[i]);
    }
    index_view(m);
    if (m.backend) return m.backend->create(m);
    qor_status status = m.file.create(m.work_path, h, m.buffer_bytes);
    if (status != QOR_OK) return fail_write(m, WriteStep::write, m.file.error_number(), status);
    return status;
}

qor_status read_next(Member &m, qor_observation_request *request) {
    if (m.access == Access::output) return QOR_ERR_WRONG_MODE;
    m.read_from = true;
    while (m.next_index < m.read_limit) {
        // live_seen counts selected observations, returned or not. FIRSTOBS=3 with OBS=5 passes
        // over two, returns the third, fourth and fifth, then stops here.
        if (m.live_seen >= m.last_obs) break;
        uint64_t index = m.next_index++;
        qor_status status = m.file.read(index, m.record.data());
        if (status != QOR_OK) {
            --m.next_index;  // read_recover may try this record again
            // A writer's reads may first write the records it appended.
            if (status == QOR_ERR_IO && m.access != Access::input)
                fail_write(m, WriteStep::write, m.file.error_number(), status);
            if (status == QOR_ERR_MEMBER_DAMAGED) report_damage(m, m.file.damage());
            return status;
        }
        if (m.record[0] == kDeletedMarker) continue;
        if (m.record[0] != kLiveMarker) return report_damage(m, MemberFile::Damage::none);
        // The read has overwritten the buffer. An append that follows without new puts therefore
        // starts from a cleared record.
        m.puts_pending = false;
        // FIRSTOBS= and OBS= count the observations the where clauses select.
        if (!where_selects(m, m.buffer())) continue;
        ++m.live_seen;
        if (m.live_seen < m.first_obs) continue;
        m.current = static_cast<int64_t>(index);
        ++m.pass_reads;
        if (request) {
            request->record = m.buffer();
            // Positions count from 1 and include deleted records: the record at index 4 is
            // position 5 whatever was skipped.
            request->position = m.current + 1;
        }
        return QOR_OK;
    }
    m.current = -1;
    if (request) request->record = nullptr;
    return QOR_END_OF_DATA;
}

qor_status rewind_member(Member &m, qor_observation_request *request) {
    if (m.access == Access::output) return QOR_ERR_WRONG_MODE;
    // Appended records must reach the file before the new pass reads them. A failure is returned
    // at the end, but the position is reset all the same.
    qor_status status = m.file.flush();
    if (status != QOR_OK) fail_write(m, WriteStep::write, m.file.error_number(), status);
    m.next_index = 0;
    m.read_limit = m.header.records;
    m.live_seen = 0;
    if (m.pass_reads > m.most_reads) m.most_reads = m.pass_reads;
    m.pass_reads = 0;
    m.current = -1;
    if (request) {
        request->record = nullptr;
        request->position = 0;
    }
    return status;
}

qor_status update_current(Member &m) {
    if (m.access == Access::input) return QOR_ERR_WRONG_MODE;
    if (m.failed) return QOR_ERR_IO;
    if (m.current < 0) return QOR_ERR_NO_CURRENT;
    m.record[0] = kLiveMarker;
    qor_status status = m.file.write(static_cast<uint64_t>(m.current), m.record.data());
    if (status != QOR_OK) return fail_write(m, WriteStep::write, m.file.error_number(), status);
    m.puts_pending = false;
    return status;
}

qor_status append_observation(Member &m, qor_observation_request *request) {
    if (m.access == Access::input) return QOR_ERR_WRONG_MODE;
    // The work file of a failed member is thrown away at close: writing on
    // only costs time and lines.
    if (m.failed) return QOR_ERR_IO;
    qor_status status = fix_layout(m);
    if (status != QOR_OK) return status;
    // A new observation does not inherit the values of the one read or
    // written before it.
    if (!m.puts_pending) clear_buffer(m);
    m.record[0] = kLiveMarker;
    status = m.file.append(m.header.records, m.record.data());
    if (status != QOR_OK) return fail_write(m, WriteStep::write, m.file.error_number(), status);
    m.puts_pending = false;
    // Counted only after the write succeeded. With 7 records the new one goes to index 7, current
    // becomes 7, the position 8 and the count 8.
    m.current = static_cast<int64_t>(m.header.records++);
    if (request) {
        request->record = m.buffer();
        request->position = m.current + 1;
    }
    return QOR_OK;
}

qor_status delete_current(Member &m) {
    if (m.access == Access::input) return QOR_ERR_WRONG_MODE;
    if (m.failed) return QOR_ERR_IO;
    if (m.current < 0) return QOR_ERR_NO_CURRENT;
    m.record[0] = kDeletedMarker;
    qor_status status = m.file.write(static_cast<uint64_t>(m.current), m.record.data());
    // The buffer is made live again whether or not the write succeeded; only the file's copy is to
    // carry the deleted marker.
    m.record[0] = kLiveMarker;
    if (status != QOR_OK) return fail_write(m, WriteStep::write, m.file.error_number(), status);
    ++m.header.deleted;
    // Without this a second call would count the same record as deleted twice.
    m.current = -1;
    return QOR_OK;
}

}  // namespace qor::data
