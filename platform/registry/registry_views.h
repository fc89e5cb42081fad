// The overlay of two sorted listings (subkeys or values of the same key in
// the user and the system root): every name once, in name order, the user
// root's entry where both have it.
#pragma once

#include <vector>

#include "registry/registry_store.h"

namespace qor::registry {

struct Visible {
    const Entry *entry;
    int layer;  // 0: the first listing, 1: the second
};

std::vector<Visible> merge(const std::vector<Entry> &first, const std::vector<Entry> &second);

}  // namespace qor::registry
