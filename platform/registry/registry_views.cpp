/*
 * Merges the two listings in one pass with an index into each, taking the smaller folded name
 * first, so both must already be sorted by folded.
 */
#include "registry/registry_views.h"

namespace qor::registry {

std::vector<Visible> merge(const std::vector<Entry> &first, const std::vector<Entry> &second) {
    std::vector<Visible> out;
    out.reserve(first.size() + second.size());
    size_t i = 0, j = 0;
    while (i < first.size() || j < second.size()) {
        if (j == second.size() || (i < first.size() && first[i].folded < second[j].folded)) {
            out.push_back({&first[i++], 0});
        } else if (i == first.size() || second[j].folded < first[i].folded) {
            out.push_back({&second[j++], 1});
        } else {
            // Equal names advance both indexes, which drops the second entry.
            out.push_back({&first[i++], 0});
            ++j;
        }
    }
    return out;
}

}  // namespace qor::registry
