// The host registry as the routine family serves it: the two roots' stores
// (opened from the files that the options REGUSER and REGSYSTEM name, at the
// first call that needs them, and again whenever the option changes), the
// table of open key handles, and the views that combine the two roots.
//
// Reading never creates a file: a root whose file does not exist yet is
// empty. The first change to a root creates its file, owner-only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qorhost/registry.h"
#include "registry/registry_store.h"

namespace qor::registry {

enum class Root { top, user, system };

// What a handle refers to: a root (or the top) and a folded path in it.
struct KeyRef {
    Root root = Root::top;
    std::string folded;
};

class RegistryService {
  public:
    static RegistryService &instance();

    qor_status query_key(qor_reg_key key, int32_t *subkeys, int16_t *max_subkey_name,
                         int32_t *values, int16_t *max_value_name, int16_t *max_data,
                         uint32_t view);
    qor_status open_key(qor_reg_key key, std::string_view path, qor_reg_key *out);
    qor_status create_key(qor_reg_key key, std::string_view path, qor_reg_key *out,
                          double *disposition);
    qor_status close_key(qor_reg_key key);
    qor_status enum_key(qor_reg_key key, uint32_t index, char *name, uint32_t *name_length,
                        uint32_t view);
    qor_status enum_value(qor_reg_key key, uint32_t index, char *name, uint32_t *name_length,
                          int32_t *type, void *data, uint32_t *data_length, uint32_t view);
    qor_status query_value(qor_reg_key key, std::string_view name, int32_t *type, void *data,
                           uint32_t *data_length, uint32_t view);
    qor_status set_value(qor_reg_key key, std::string_view name, int32_t type, const void *data,
                         uint32_t length);
    qor_status delete_key(qor_reg_key key, std::string_view path);
    qor_status delete_value(qor_reg_key key, std::string_view path);

    // Handles open now (roots and the top are not counted).
    size_t open_handles() const { return handles_.size(); }
    // Closes both stores; the next call opens them again.
    void close_stores();

  private:
    struct Layer {
        RegistryStore *store;
        int64_t id;
    };
    struct Layers {
        Layer layer[2];
        int count = 0;
    };

    qor_status ref_of(qor_reg_key key, KeyRef &out) const;
    // The store of a root; null (and QOR_OK) when its file does not exist
    // and `create` is not set.
    qor_status store(Root root, bool create, RegistryStore *&out);
    // Whether a root holds the key at a folded path.
    qor_status find(Root root, std::string_view folded, Layer &layer, bool &present);
    qor_status layers(const KeyRef &ref, uint32_t view, Layers &out);
    // The key a path names below a key. At the top, a path that starts with
    // a root's name goes there; any other path goes to the user root when
    // it is to be changed (made or deleted), else to the overlay's choice.
    // `below` receives the names under the base (or under the root chosen at the top).
    qor_status resolve(const KeyRef &base, std::string_view path, bool for_change, KeyRef &out,
                       std::vector<std::string_view> *below = nullptr);
    qor_status add_handle(KeyRef ref, qor_reg_key *out);

    std::unordered_map<qor_reg_key, KeyRef> handles_;
    qor_reg_key next_handle_ = 0x10000;
    std::unique_ptr<RegistryStore> stores_[2];  // user, system
};

}  // namespace qor::registry
