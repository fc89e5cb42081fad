/*
 * Answers coded questions about a member by copying one value into the caller's buffer, and sets
 * its type or label through the same call. The code alone decides how many bytes are copied, so
 * the buffer must be large enough for that code's value. Some answers come straight from the
 * header, others from the current view of the member: its visible variables, observation range and
 * where programs. Setting changes only the header in memory.
 */
#include "data/member_info.h"

#include <cstring>

#include "data/names.h"
#include "qorhost/status.h"

namespace qor::data {

namespace {

constexpr const char *kEngineName = "QORDATA";

// Copies bytewise, so the buffer need not be aligned for T. Callers name T explicitly because it
// fixes how many bytes are written.
template <typename T>
qor_status put(void *buffer, T value) {
    std::memcpy(buffer, &value, sizeof value);
    return QOR_OK;
}

qor_status put_field(void *buffer, std::string_view text) {
    fill_field(static_cast<char *>(buffer), 8, text);
    return QOR_OK;
}

int64_t live_count(const Member &m) {
    return static_cast<int64_t>(m.header.records - m.header.deleted);
}

// Both limits are 1-based and inclusive: with 100 live records, first_obs 11 and last_obs 50 give
// 50 - 10 = 40. A first_obs past the end gives 0. Where programs are not taken into account.
int64_t logical_count(const Member &m) {
    int64_t last = live_count(m) < m.last_obs ? live_count(m) : m.last_obs;
    int64_t count = last - (m.first_obs - 1);
    return count > 0 ? count : 0;
}

// A last_obs at or above the live count cuts nothing off, so it does not make a subset.
bool is_subset(const Member &m) {
    return !m.where_programs.empty() || m.first_obs > 1 || m.last_obs < live_count(m);
}

// Translates sort keys from variable numbers in the header to 1-based positions among the visible
// variables, keeping the sign for descending. With visible {2, 0}, key -3 becomes -1 and key 1
// becomes 2; key 2 has no visible position and is left out.
qor_status sort_info(Member &m, void *buffer) {
    m.sort_keys_visible.clear();
    for (int32_t key : m.header.sort_keys) {
        int32_t stored = (key < 0 ? -key : key) - 1;
        for (size_t i = 0; i < m.visible.size(); ++i)
            if (m.visible[i] == stored)
                m.sort_keys_visible.push_back(key < 0 ? -static_cast<int32_t>(i + 1)
                                                      : static_cast<int32_t>(i + 1));
    }
    qor_sort_info &s = m.sort_info;
    fill_field(s.sequence, sizeof s.sequence, m.header.sort_sequence);
    s.flags = m.header.sort_flags;
    s.key_count = static_cast<int32_t>(m.sort_keys_visible.size());
    // The caller receives this pointer, not the keys themselves: it points into the member and
    // holds only until the next sort request rebuilds the list or the member goes away.
    s.keys = m.sort_keys_visible.data();
    std::memcpy(buffer, &s, sizeof s);
    return QOR_OK;
}

uint32_t protection(const MemberHeader &h) {
    return (h.read.present ? QOR_PROTECT_READ : 0) | (h.write.present ? QOR_PROTECT_WRITE : 0) |
           (h.alter.present ? QOR_PROTECT_ALTER : 0);
}

qor_status set_label(Member &m, const void *buffer) {
    qor_label_record record;
    std::memcpy(&record, buffer, sizeof record);
    // Checked before the length is used as a size; zero is allowed and empties the label.
    if (record.length < 0 || record.length > QOR_LABEL_WIDTH) return QOR_ERR_BAD_ARGUMENT;
    m.header.label.assign(record.text, static_cast<size_t>(record.length));
    return QOR_OK;
}

}  // namespace

qor_status member_info(Member &m, int32_t code, void *buffer) {
    if (!buffer) return QOR_ERR_BAD_ARGUMENT;
    const MemberHeader &h = m.header;
    switch (code) {
    case QOR_INFO_SORT: return sort_info(m, buffer);
    case QOR_INFO_NOBS: return put<int64_t>(buffer, live_count(m));
    case QOR_INFO_LOGICAL_NOBS: return put<int64_t>(buffer, logical_count(m));
    case QOR_INFO_DELETED: return put<int64_t>(buffer, static_cast<int64_t>(h.deleted));
    case QOR_INFO_CREATED: return put<double>(buffer, h.created);
    case QOR_INFO_MODIFIED: return put<double>(buffer, h.modified);
    case QOR_INFO_RECORD_LENGTH: return put<int32_t>(buffer, static_cast<int32_t>(h.record_length));
    case QOR_INFO_LIBREF: return put_field(buffer, m.libref);
    case QOR_INFO_MEMBER: {
        qor_member_name name;
        set_name(name, m.name);
        std::memcpy(buffer, &name, sizeof name);
        return QOR_OK;
    }
    case QOR_INFO_TYPE: return put_field(buffer, h.type);
    case QOR_INFO_LABEL: {
        // Zeroed first, so the text after the label holds no stray bytes. The copy relies on the
        // label fitting the record's text.
        qor_label_record record{};
        record.length = static_cast<int16_t>(h.label.size());
        std::memcpy(record.text, h.label.data(), h.label.size());
        std::memcpy(buffer, &record, sizeof record);
        return QOR_OK;
    }
    // The mask clears bits 24 and 25 of the mode word and keeps the others.
    case QOR_INFO_OPEN_MODE: return put<int32_t>(buffer, static_cast<int32_t>(m.mode_word & 0xFCFFFFFFu));
    case QOR_INFO_ENGINE: return put_field(buffer, m.backend ? m.backend->engine_name() : kEngineName);
    case QOR_INFO_RADIX: return put<int32_t>(buffer, 1);
    case QOR_INFO_SET_TYPE:
    case QOR_INFO_SET_LABEL:
        // Refused before the buffer is read, so a member open for input keeps its header
        // unchanged.
        if (m.access == Access::input) return QOR_ERR_WRONG_MODE;
        if (code == QOR_INFO_SET_LABEL) return set_label(m, buffer);
        m.header.type.assign(field_text(static_cast<const char *>(buffer), 8));
        return QOR_OK;
    case QOR_INFO_ANY:
        // Gives -1 without variables, 1 with at least one live record, otherwise 0; a member whose
        // records are all deleted gives 0.
        return put<int32_t>(buffer, h.variables.empty() ? -1 : (live_count(m) > 0 ? 1 : 0));
    case QOR_INFO_ANOBS: return put<int32_t>(buffer, 1);
    case QOR_INFO_ARWU: return put<int32_t>(buffer, m.access == Access::update ? 1 : 0);
    case QOR_INFO_ARAND: return put<int32_t>(buffer, 1);
    case QOR_INFO_INDEX: return put<int32_t>(buffer, 0);
    case QOR_INFO_WHERE_ACTIVE: return put<int32_t>(buffer, m.where_programs.empty() ? 0 : 1);
    case QOR_INFO_TAPE: return put<int32_t>(buffer, 0);
    case QOR_INFO_IS_INDEX: return put<int32_t>(buffer, 0);
    case QOR_INFO_IS_SUBSET: return put<int32_t>(buffer, is_subset(m) ? 1 : 0);
    case QOR_INFO_MEMBER_TYPE: return put_field(buffer, h.member_type);
    case QOR_INFO_PROTECTION: return put<int32_t>(buffer, static_cast<int32_t>(protection(h)));
    case QOR_INFO_NVARS: return put<int32_t>(buffer, static_cast<int32_t>(m.visible.size()));
    default: return QOR_ERR_BAD_ARGUMENT;
    }
}

}  // namespace qor::data
