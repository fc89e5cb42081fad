/*
 * Answers registry calls by turning a handle into a root and a folded path, then working on that
 * root's store. Reads go from ref_of through layers and find, where layers picks one store, both
 * or none according to the view. Changes touch one root only and go through store, with resolve
 * first where a path is given. Handles keep paths rather than row ids, so a key is looked up again
 * when it is used and a handle outlives a reopened store. Caller buffers get either the full
 * result or the sizes it needs.
 */
#include "registry/registry_service.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "kernel/host.h"
#include "kernel/names.h"
#include "qorhost/option.h"
#include "registry/key_path.h"
#include "registry/registry_views.h"

namespace qor::registry {

namespace {

constexpr const char *kRootNames[] = {"SYSTEM", "USER"};  // the top's subkeys, in name order

// The text of a host option, read through the kernel's option family.
std::string option_text(const char *name) {
    // Each failure here, from no running host to an option without text, gives an empty string,
    // which store() reports as QOR_ERR_REG_STORE_UNAVAILABLE.
    if (!kernel::Host::exists()) return {};
    const qor_option_routines *options = kernel::Host::current().kernel().option;
    if (!options) return {};
    qor_option_record record;
    if (options->get(name, std::strlen(name), 0, 0, QOR_OPTION_GET_VALUE, &record, nullptr) !=
            QOR_OK ||
        !record.value.text)
        return {};
    // The text is copied by its recorded length before free_text gives it back; the pointer must
    // not be used after that call.
    std::string text(record.value.text, record.text_length);
    options->free_text(nullptr, record.value.text);
    return text;
}

// Only the upper end is limited, as the lengths passed in are not below zero. A longest data
// length of 40000 comes out as 32767, so a caller that sizes its buffer from it can still get
// QOR_REG_MORE_DATA.
int16_t clamp16(int64_t n) {
    return static_cast<int16_t>(std::min<int64_t>(n, std::numeric_limits<int16_t>::max()));
}

int32_t clamp32(int64_t n) {
    return static_cast<int32_t>(std::min<int64_t>(n, std::numeric_limits<int32_t>::max()));
}

// Copies a name into a caller's buffer, or asks for room.
qor_status give_name(std::string_view name, char *buffer, uint32_t *length) {
    // A null buffer goes only with a length of 0, which is how a caller asks for the size alone.
    if (!length || (!buffer && *length)) return QOR_ERR_BAD_ARGUMENT;
    // The comparison must come before *length is overwritten. For "SYSTEM" and a *length of 4 the
    // caller gets 6 and QOR_REG_MORE_DATA; with 6 or more the name is copied. No terminating zero
    // is added or counted.
    bool fits = name.size() <= *length;
    *length = static_cast<uint32_t>(name.size());
    if (!fits) return QOR_REG_MORE_DATA;
    // An empty name may come with a null buffer, and memcpy must not get a null pointer even for
    // zero bytes.
    if (!name.empty()) std::memcpy(buffer, name.data(), name.size());
    return QOR_OK;
}

// Copies a value into the caller's buffers, or tells the sizes it needs.
class BufferSink : public ValueSink {
  public:
    // The sink keeps the caller's pointers, so it must not outlive the call. data_length is read
    // without a check, so enum_value and query_value test it for null first; name_length may be
    // null, and the name is then ignored.
    BufferSink(char *name, uint32_t *name_length, int32_t *type, void *data, uint32_t *data_length)
        : name_(name),
          name_length_(name_length),
          type_(type),
          data_(data),
          data_length_(data_length) {}

    qor_status take(std::string_view name, int32_t type, std::string_view data) override {
        if (type_) *type_ = type;
        // Both buffers must fit or neither is filled. With 10 bytes of data, room for 4 and a name
        // that fits, the caller gets the type, both true sizes and QOR_REG_MORE_DATA, but no
        // bytes.
        bool fits = data.size() <= *data_length_ && (!name_length_ || name.size() <= *name_length_);
        *data_length_ = static_cast<uint32_t>(data.size());
        if (name_length_) *name_length_ = static_cast<uint32_t>(name.size());
        if (!fits) return QOR_REG_MORE_DATA;
        if (!data.empty()) std::memcpy(data_, data.data(), data.size());
        if (name_length_ && !name.empty()) std::memcpy(name_, name.data(), name.size());
        return QOR_OK;
    }

  private:
    char *name_;
    uint32_t *name_length_;
    int32_t *type_;
    void *data_;
    uint32_t *data_length_;
};

// Binary and string data may have any length; the numeric types have one fixed size, so a
// QOR_REG_LONG of 8 bytes is refused.
bool valid_type(int32_t type, uint32_t length) {
    switch (type) {
        case QOR_REG_BINARY:
        case QOR_REG_STRING:
            return true;
        case QOR_REG_DOUBLE:
            return length == 8;
        case QOR_REG_ULONG:
        case QOR_REG_LONG:
            return length == 4;
        default:
            return false;
    }
}

}  // namespace

RegistryService &RegistryService::instance() {
    static RegistryService service;
    return service;
}

// Open handles keep working after this, as they hold no pointer into a store.
void RegistryService::close_stores() {
    for (auto &s : stores_) s.reset();
}

// The three fixed keys have no entry in handles_, so they are answered first. Only the handle is
// checked here; whether its key still exists is found out later, by layers() or by the store.
qor_status RegistryService::ref_of(qor_reg_key key, KeyRef &out) const {
    switch (key) {
        case QOR_REG_TOP:
            out = {Root::top, {}};
            return QOR_OK;
        case QOR_REG_ROOT_USER:
            out = {Root::user, {}};
            return QOR_OK;
        case QOR_REG_ROOT_SYSTEM:
            out = {Root::system, {}};
            return QOR_OK;
        default:
            break;
    }
    auto it = handles_.find(key);
    if (it == handles_.end()) return QOR_ERR_REG_BAD_KEY;
    out = it->second;
    return QOR_OK;
}

// The option is read on each call, so a new file name takes effect at the next use of the root.
// The pointer in `out` belongs to stores_ and lasts until its slot is reset. Root::top must not be
// passed, as it would be taken for the system root.
qor_status RegistryService::store(Root root, bool create, RegistryStore *&out) {
    out = nullptr;
    std::string file = option_text(root == Root::user ? "REGUSER" : "REGSYSTEM");
    if (file.empty()) return QOR_ERR_REG_STORE_UNAVAILABLE;
    std::unique_ptr<RegistryStore> &slot = stores_[root == Root::user ? 0 : 1];
    // The cached store is kept only while the option names the same file and the path still leads
    // to the file that was opened. Otherwise a file deleted or replaced on disk would go on being
    // read and written through the old connection.
    if (slot && slot->file() == file && slot->still_at_path()) {
        out = slot.get();
        return QOR_OK;
    }
    // The old store goes first, so that a missing file or a failed open leaves the slot empty and
    // not stale.
    slot.reset();
    struct stat info;
    if (!create && ::stat(file.c_str(), &info) != 0) return QOR_OK;  // an empty root
    if (qor_status s = RegistryStore::open(file, create, slot); s != QOR_OK) return s;
    out = slot.get();
    return QOR_OK;
}

// A missing file and a missing key both give QOR_OK with `present` false. The layer may be used
// only when `present` is true.
qor_status RegistryService::find(Root root, std::string_view folded, Layer &layer, bool &present) {
    present = false;
    RegistryStore *s = nullptr;
    if (qor_status status = store(root, false, s); status != QOR_OK) return status;
    if (!s) return QOR_OK;
    qor_status status = s->find_key(folded, layer.id);
    if (status == QOR_ERR_REG_KEY_NOT_FOUND) return QOR_OK;
    if (status != QOR_OK) return status;
    layer.store = s;
    present = true;
    return QOR_OK;
}

// Lists the stores to read, the user root before the system root; query_value relies on that order
// for precedence. No layers together with QOR_OK means there is nothing to show, as for a root
// without a file.
qor_status RegistryService::layers(const KeyRef &ref, uint32_t view, Layers &out) {
    out.count = 0;
    Layer user{}, system{};
    bool in_user = false, in_system = false;
    // A view that takes in the other root of a key skips that root when its
    // file cannot be opened: the key's own root still serves.
    auto look = [&](Root root, Layer &layer, bool &present) {
        qor_status s = find(root, ref.folded, layer, present);
        bool other = ref.root != Root::top && ref.root != root;
        return s == QOR_ERR_REG_STORE_UNAVAILABLE && other ? QOR_OK : s;
    };
    // With a view of 0 only the handle's own root is looked at. Any view flag brings in both
    // roots, and the top always needs both.
    if (ref.root != Root::system || view) {
        if (qor_status s = look(Root::user, user, in_user); s != QOR_OK) return s;
    }
    if (ref.root != Root::user || view) {
        if (qor_status s = look(Root::system, system, in_system); s != QOR_OK) return s;
    }
    // A handle's own key must still be there; a root always is.
    bool home_present = ref.root == Root::top || ref.folded.empty() ||
                        (ref.root == Root::user ? in_user : in_system);
    // The other root's key of the same path does not stand in for the handle's own. A handle to a
    // user key that has since been deleted fails here under any view, even if the system root
    // holds that path.
    if (!home_present) return QOR_ERR_REG_KEY_DELETED;
    if (view & QOR_REG_VIEW_USER_IF_AVAILABLE) {
        // Gives one root, never both, and is tested before the overlay flag, so it wins if both
        // are set. For a system key that the user root lacks, the one layer is the system's. An
        // empty path counts as held by the user root even without a file, so there the result is
        // no layers, not the system root.
        bool user_has = in_user || ref.folded.empty();
        if (user_has && in_user) out.layer[out.count++] = user;
        if (!user_has && in_system) out.layer[out.count++] = system;
        return QOR_OK;
    }
    if ((view & QOR_REG_VIEW_OVERLAY) || ref.root == Root::top) {
        if (in_user) out.layer[out.count++] = user;
        if (in_system) out.layer[out.count++] = system;
        return QOR_OK;
    }
    if (ref.root == Root::user ? in_user : in_system)
        out.layer[out.count++] = ref.root == Root::user ? user : system;
    return QOR_OK;
}

qor_status RegistryService::resolve(const KeyRef &base, std::string_view path, bool for_change,
                                    KeyRef &out, std::vector<std::string_view> *below) {
    std::vector<std::string_view> names;
    if (!split_path(path, names)) return QOR_ERR_REG_BAD_NAME;
    out = base;
    size_t first = 0;
    // Only at the top can the first name choose a root, and it is then left out of the path: USER
    // followed by A gives the user root and the folded path of A.
    if (base.root == Root::top && !names.empty()) {
        if (kernel::same_name(names[0], "USER")) {
            out.root = Root::user;
            first = 1;
        } else if (kernel::same_name(names[0], "SYSTEM")) {
            out.root = Root::system;
            first = 1;
        } else if (for_change) {
            out.root = Root::user;
        } else {
            // The full path must exist in a root for that root to be chosen. If the user root
            // holds only A, while the system root holds A with B below it, the path A, B goes to
            // the system root. A failure of the user store ends the search before the system root
            // is tried.
            std::string folded;
            for (std::string_view name : names) append_folded(folded, name);
            Layer layer{};
            bool present = false;
            if (qor_status s = find(Root::user, folded, layer, present); s != QOR_OK) return s;
            out.root = Root::user;
            if (!present) {
                if (qor_status s = find(Root::system, folded, layer, present); s != QOR_OK)
                    return s;
                if (!present) return QOR_ERR_REG_KEY_NOT_FOUND;
                out.root = Root::system;
            }
        }
    }
    // out.folded starts as the base's path, so the names are added below it; `first` skips a
    // root's name used above.
    for (size_t i = first; i < names.size(); ++i) append_folded(out.folded, names[i]);
    if (below) below->assign(names.begin() + static_cast<ptrdiff_t>(first), names.end());
    return QOR_OK;
}

qor_status RegistryService::add_handle(KeyRef ref, qor_reg_key *out) {
    // Skips numbers still in use and those up to QOR_REG_ROOT_USER, which would clash with the
    // fixed keys. After the type's maximum the search goes on from 0x10000.
    while (handles_.count(next_handle_) || next_handle_ <= QOR_REG_ROOT_USER)
        next_handle_ =
            next_handle_ == std::numeric_limits<qor_reg_key>::max() ? 0x10000 : next_handle_ + 1;
    *out = next_handle_++;
    handles_.emplace(*out, std::move(ref));
    return QOR_OK;
}

qor_status RegistryService::query_key(qor_reg_key key, int32_t *subkeys, int16_t *max_subkey_name,
                                      int32_t *values, int16_t *max_value_name, int16_t *max_data,
                                      uint32_t view) {
    KeyRef ref;
    if (qor_status s = ref_of(key, ref); s != QOR_OK) return s;
    RegistryStore::Stats stats;
    // Without a view the top shows just its two roots and no values. These numbers must agree with
    // kRootNames, whose longest name, SYSTEM, has 6 bytes.
    if (ref.root == Root::top && view == 0) {
        stats.subkeys = 2;
        stats.longest_subkey = 6;
    } else {
        Layers l;
        if (qor_status s = layers(ref, view, l); s != QOR_OK) return s;
        // One store can do the counting in SQL. Two need their full lists merged, as adding the
        // two counts would count a name held by both twice.
        if (l.count == 1) {
            if (qor_status s = l.layer[0].store->stats(l.layer[0].id, stats); s != QOR_OK) return s;
        } else if (l.count == 2) {
            std::vector<Entry> keys[2], vals[2];
            for (int i = 0; i < 2; ++i) {
                if (qor_status s = l.layer[i].store->subkeys(l.layer[i].id, keys[i]); s != QOR_OK)
                    return s;
                if (qor_status s = l.layer[i].store->values(l.layer[i].id, vals[i]); s != QOR_OK)
                    return s;
            }
            for (const Visible &v : merge(keys[0], keys[1])) {
                ++stats.subkeys;
                stats.longest_subkey =
                    std::max<int64_t>(stats.longest_subkey, v.entry->name.size());
            }
            for (const Visible &v : merge(vals[0], vals[1])) {
                ++stats.values;
                stats.longest_value = std::max<int64_t>(stats.longest_value, v.entry->name.size());
                stats.longest_data = std::max<int64_t>(stats.longest_data, v.entry->length);
            }
        }
    }
    // Any of these pointers may be null, and none is written unless all reads before succeeded.
    if (subkeys) *subkeys = clamp32(stats.subkeys);
    if (max_subkey_name) *max_subkey_name = clamp16(stats.longest_subkey);
    if (values) *values = clamp32(stats.values);
    if (max_value_name) *max_value_name = clamp16(stats.longest_value);
    if (max_data) *max_data = clamp16(stats.longest_data);
    return QOR_OK;
}

qor_status RegistryService::open_key(qor_reg_key key, std::string_view path, qor_reg_key *out) {
    if (!out) return QOR_ERR_BAD_ARGUMENT;
    KeyRef base, ref;
    if (qor_status s = ref_of(key, base); s != QOR_OK) return s;
    if (qor_status s = resolve(base, path, false, ref); s != QOR_OK) return s;
    // A key must exist to be opened, but a root opens even when it has no file yet.
    if (ref.root != Root::top) {
        Layer layer{};
        bool present = false;
        if (qor_status s = find(ref.root, ref.folded, layer, present); s != QOR_OK) return s;
        if (!present && !ref.folded.empty()) return QOR_ERR_REG_KEY_NOT_FOUND;
    }
    return add_handle(std::move(ref), out);
}

qor_status RegistryService::create_key(qor_reg_key key, std::string_view path, qor_reg_key *out,
                                       double *disposition) {
    if (!out) return QOR_ERR_BAD_ARGUMENT;
    KeyRef base, ref;
    if (qor_status s = ref_of(key, base); s != QOR_OK) return s;
    if (path.empty()) return QOR_ERR_REG_BAD_NAME;
    std::vector<std::string_view> names;
    if (qor_status s = resolve(base, path, true, ref, &names); s != QOR_OK) return s;
    bool created = false;
    // No names are left when the path was just a root's name, such as USER at the top. Then no
    // file is made and the disposition reports an existing key.
    if (!names.empty()) {
        RegistryStore *s = nullptr;
        if (qor_status status = store(ref.root, true, s); status != QOR_OK) return status;
        // The names below the base are made; the base itself must exist.
        std::string_view start = base.root == Root::top ? std::string_view() : base.folded;
        if (qor_status status = s->create_keys(start, names, created); status != QOR_OK)
            return status;
    }
    if (disposition) *disposition = created ? QOR_REG_CREATED_NEW_KEY : QOR_REG_OPENED_EXISTING_KEY;
    return add_handle(std::move(ref), out);
}

qor_status RegistryService::close_key(qor_reg_key key) {
    // The fixed keys can be closed any number of times without effect; closing another handle
    // twice gives QOR_ERR_REG_BAD_KEY, unless its number has been given out again.
    if (key == QOR_REG_TOP || key == QOR_REG_ROOT_USER || key == QOR_REG_ROOT_SYSTEM) return QOR_OK;
    return handles_.erase(key) ? QOR_OK : QOR_ERR_REG_BAD_KEY;
}

qor_status RegistryService::enum_key(qor_reg_key key, uint32_t index, char *name,
                                     uint32_t *name_length, uint32_t view) {
    KeyRef ref;
    if (qor_status s = ref_of(key, ref); s != QOR_OK) return s;
    if (ref.root == Root::top && view == 0) {
        if (index >= 2) return QOR_REG_NO_MORE_KEYS;
        return give_name(kRootNames[index], name, name_length);
    }
    Layers l;
    if (qor_status s = layers(ref, view, l); s != QOR_OK) return s;
    if (l.count == 0) return QOR_REG_NO_MORE_KEYS;
    // The store picks the row by its offset and reports the end itself. No position is kept
    // between calls, so keys made or deleted during a walk shift the later indexes.
    if (l.count == 1) {
        Entry entry;
        if (qor_status s = l.layer[0].store->subkey_at(l.layer[0].id, index, entry); s != QOR_OK)
            return s;
        return give_name(entry.name, name, name_length);
    }
    std::vector<Entry> keys[2];
    for (int i = 0; i < 2; ++i)
        if (qor_status s = l.layer[i].store->subkeys(l.layer[i].id, keys[i]); s != QOR_OK) return s;
    std::vector<Visible> visible = merge(keys[0], keys[1]);
    if (index >= visible.size()) return QOR_REG_NO_MORE_KEYS;
    return give_name(visible[index].entry->name, name, name_length);
}

qor_status RegistryService::enum_value(qor_reg_key key, uint32_t index, char *name,
                                       uint32_t *name_length, int32_t *type, void *data,
                                       uint32_t *data_length, uint32_t view) {
    if (!name_length || !data_length || (!name && *name_length) || (!data && *data_length))
        return QOR_ERR_BAD_ARGUMENT;
    KeyRef ref;
    if (qor_status s = ref_of(key, ref); s != QOR_OK) return s;
    if (ref.root == Root::top && view == 0) return QOR_REG_NO_MORE_VALUES;
    Layers l;
    if (qor_status s = layers(ref, view, l); s != QOR_OK) return s;
    BufferSink sink(name, name_length, type, data, data_length);
    if (l.count == 0) return QOR_REG_NO_MORE_VALUES;
    if (l.count == 1) return l.layer[0].store->read_value_at(l.layer[0].id, index, sink);
    std::vector<Entry> vals[2];
    for (int i = 0; i < 2; ++i)
        if (qor_status s = l.layer[i].store->values(l.layer[i].id, vals[i]); s != QOR_OK) return s;
    std::vector<Visible> visible = merge(vals[0], vals[1]);
    if (index >= visible.size()) return QOR_REG_NO_MORE_VALUES;
    // The lists were merged in the order of l.layer, so the entry's layer number can index it.
    // They hold only lengths; the data itself is read here.
    const Layer &from = l.layer[visible[index].layer];
    return from.store->read_value(from.id, visible[index].entry->folded, sink);
}

qor_status RegistryService::query_value(qor_reg_key key, std::string_view name, int32_t *type,
                                        void *data, uint32_t *data_length, uint32_t view) {
    if (!data_length || (!data && *data_length)) return QOR_ERR_BAD_ARGUMENT;
    if (!valid_value_name(name)) return QOR_ERR_REG_BAD_NAME;
    KeyRef ref;
    if (qor_status s = ref_of(key, ref); s != QOR_OK) return s;
    if (ref.root == Root::top && view == 0) return QOR_ERR_REG_VALUE_NOT_FOUND;
    Layers l;
    if (qor_status s = layers(ref, view, l); s != QOR_OK) return s;
    std::string folded = folded_name(name);
    BufferSink sink(nullptr, nullptr, type, data, data_length);
    for (int i = 0; i < l.count; ++i) {
        qor_status s = l.layer[i].store->read_value(l.layer[i].id, folded, sink);
        // The first layer that has the value decides, even with QOR_REG_MORE_DATA: a user value
        // too big for the buffer is not passed over for a smaller system one.
        if (s != QOR_ERR_REG_VALUE_NOT_FOUND) return s;
    }
    return QOR_ERR_REG_VALUE_NOT_FOUND;
}

qor_status RegistryService::set_value(qor_reg_key key, std::string_view name, int32_t type,
                                      const void *data, uint32_t length) {
    if (!data && length) return QOR_ERR_BAD_ARGUMENT;
    if (!valid_value_name(name)) return QOR_ERR_REG_BAD_NAME;
    // An unknown type and a known type with the wrong length give different statuses, so the range
    // is tested before valid_type.
    if (type < QOR_REG_BINARY || type > QOR_REG_LONG) return QOR_ERR_REG_BAD_TYPE;
    if (!valid_type(type, length)) return QOR_ERR_BAD_ARGUMENT;
    if (length > QOR_REG_MAX_DATA) return QOR_ERR_REG_TOO_LARGE;
    KeyRef ref;
    if (qor_status s = ref_of(key, ref); s != QOR_OK) return s;
    if (ref.root == Root::top) return QOR_ERR_REG_TOP;
    RegistryStore *s = nullptr;
    if (qor_status status = store(ref.root, true, s); status != QOR_OK) return status;
    // The store checks that the key exists in the same transaction as the write, so a handle to a
    // deleted key gets an error and does not bring the key back.
    return s->write_value(ref.folded, name, type, data, length);
}

qor_status RegistryService::delete_key(qor_reg_key key, std::string_view path) {
    KeyRef base, ref;
    if (qor_status s = ref_of(key, base); s != QOR_OK) return s;
    if (path.empty()) return QOR_ERR_REG_BAD_NAME;
    if (qor_status s = resolve(base, path, true, ref); s != QOR_OK) return s;
    // USER at the top resolves to a root with an empty path, and a root itself cannot be deleted.
    if (ref.root == Root::top || ref.folded.empty()) return QOR_ERR_REG_TOP;
    RegistryStore *s = nullptr;
    if (qor_status status = store(ref.root, false, s); status != QOR_OK) return status;
    if (!s) return QOR_ERR_REG_KEY_NOT_FOUND;
    return s->delete_key(ref.folded);
}

qor_status RegistryService::delete_value(qor_reg_key key, std::string_view path) {
    // The last separator divides key from value: A, B, C names value C in key B below A. Without a
    // separator the whole text is a value name in the handle's own key.
    size_t at = path.rfind(kSeparator);
    std::string_view key_path =
        at == std::string_view::npos ? std::string_view() : path.substr(0, at);
    std::string_view name = at == std::string_view::npos ? path : path.substr(at + 1);
    if (!valid_value_name(name) || (at != std::string_view::npos && key_path.empty()))
        return QOR_ERR_REG_BAD_NAME;
    KeyRef base, ref;
    if (qor_status s = ref_of(key, base); s != QOR_OK) return s;
    if (qor_status s = resolve(base, key_path, true, ref); s != QOR_OK) return s;
    if (ref.root == Root::top) return QOR_ERR_REG_TOP;
    RegistryStore *s = nullptr;
    if (qor_status status = store(ref.root, false, s); status != QOR_OK) return status;
    // With no file the root still counts as an existing key that has no values, while any key
    // below it is missing.
    if (!s) return ref.folded.empty() ? QOR_ERR_REG_VALUE_NOT_FOUND : QOR_ERR_REG_KEY_NOT_FOUND;
    return s->delete_value(ref.folded, folded_name(name));
}

}  // namespace qor::registry
