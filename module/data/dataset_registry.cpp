// The tables that register the data set functions.
#include "data/dataset_library.h"

namespace qor::data {

#define QOR_DATASET_ENTRIES                                                            \
    {"close", ds_close}, {"next", ds_next}, {"rewind", ds_rewind}, {"nobs", ds_nobs}, \
        {"nvars", ds_nvars}, {"delobs", ds_delobs}, {"where", ds_where},              \
        {"__gc", ds_gc}, {"__tostring", ds_tostring}, {"get_value", ds_get_value},    \
        {"getfvar", ds_getfvar}, {"getfvarbyname", ds_getfvarbyname},                 \
        {"put_value", ds_put_value}, {"update", ds_update}, {"append", ds_append},    \
        {"varinfo", ds_varinfo}, {"varnum", ds_varnum}, {"varname", ds_varname},      \
        {"varlen", ds_varlen}, {"vartype", ds_vartype}, {"varlabel", ds_varlabel},    \
        {"attr", ds_attr}, {"set_attr", ds_set_attr}, {"add_vars", ds_add_vars}

const luaL_Reg kDatasetMethods[] = {
    QOR_DATASET_ENTRIES,
    {"get", ds_get_value},
    {"put", ds_put_value},
    {nullptr, nullptr},
};

const luaL_Reg kDatasetQorFunctions[] = {
    QOR_DATASET_ENTRIES,
    {"open", qor_open},
    {"is_missing", qor_is_missing},
    {nullptr, nullptr},
};

#undef QOR_DATASET_ENTRIES

}  // namespace qor::data
