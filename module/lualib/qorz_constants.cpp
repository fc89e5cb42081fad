/*
 * Fills a Lua table with named constants. A static list pairs names with doubles, and
 * set_qorz_constants walks it up to the empty name, then adds a string and an integer, which the
 * list's double field cannot hold as such. A new numeric constant therefore needs only an entry
 * before the end mark.
 */
#include "lualib/qorz_constants.h"

#include <bit>
#include <cstdint>

namespace qor::lualib {

namespace {

// Four constants lie a unit or two in the last place away from the nearest
// simple value; they are given by their bit patterns so that no reading of
// a decimal can shift them.
constexpr double kMachineEpsilon = std::bit_cast<double>(uint64_t{0x3ca0000000000002});
// One unit in the last place above 2 to the power -1022, the smallest normal double, which the
// table holds as macsmall.
constexpr double kSmallReciprocal = std::bit_cast<double>(uint64_t{0x0010000000000001});
// One unit in the last place below half of macbig, so adding this value to itself still gives a
// finite double.
constexpr double kAddBig = std::bit_cast<double>(uint64_t{0x7fdffffffffffffe});
constexpr double kSumBig = std::bit_cast<double>(uint64_t{0x7f1a36e2eb1c432b});

// 2 to the power 63.
constexpr double kTwoTo63 = 9223372036854775808.0;

}  // namespace

// Whole numbers are doubles here too. Those of 32 bits are exact, but the largest signed 64-bit
// integer, 2 to the power 63 less 1, is not representable, so qornobs_max holds 2 to the power 63.
// A repeated name would replace the earlier value.
const NumericConstant kQorzConstants[] = {
    {"deg2rad", 0.0174532925199433},
    {"gamma", 0.5772156649015329},
    {"halfpi", 1.5707963267948966},
    {"int8_max", 127},
    {"int8_min", -128},
    {"int16_max", 32767},
    {"int16_min", -32768},
    {"int32_max", 2147483647},
    {"int32_min", -2147483648.0},
    {"ln2", 0.6931471805599453},
    {"ln10", 2.302585092994046},
    {"lnr2pi", 0.9189385332046728},
    {"logbase", 2.718281828459045},
    {"macaddbig", kAddBig},
    {"macbig", 1.7976931348623157e+308},
    {"macbits", 8},
    {"macchar", 127},
    {"maccubebig", 5.643803094122288e+102},
    {"maccubesmall", 2.812644285236322e-102},
    {"maceps", kMachineEpsilon},
    {"macfbig", 1e+38},
    {"macfsmall", 1e-37},
    {"macint", 2147483647},
    {"macintdoub", 9007199254740992.0},
    {"macl2eps", 52},
    {"macl2big", 1024},
    {"macl2sml", 1022},
    {"maclogbig", 709.782712893384},
    {"maclogsmall", -708.3964185},
    {"maclong", 2147483647},
    {"macmaxdbllng", 8},
    {"macmindbllng", 3},
    {"macnchar", -128},
    {"macnint", -2147483648.0},
    {"macnlong", -2147483648.0},
    {"macnshort", -32768},
    {"macshort", 32767},
    {"macsmall", 2.2250738585072014e-308},
    {"macsmallrecip", kSmallReciprocal},
    {"macsqrtbig", 1.3407807929942596e+154},
    {"macsqrteps", 1.053671212772351e-08},
    {"macsqrtsmall", 1.491668147e-154},
    {"macsscpbig", 1.3407807929942597e+152},
    {"macsumbig", kSumBig},
    {"macswcpbig", 2.6196213420787266e+101},
    {"mactenbig", 308},
    {"mactensmall", -308},
    {"macuint", 4294967295.0},
    {"macushort", 65535},
    {"maculong", 4294967295.0},
    {"pi", 3.141592653589793},
    {"rad2deg", 57.29577951308232},
    {"rln2", 1.4426950408889634},
    {"rsqrt2", 0.7071067811865476},
    {"rsqrt2pi", 0.3989422804014327},
    {"qornvars_max", 2147483647},
    {"qornvars_min", -2147483648.0},
    {"qornobs_max", kTwoTo63},
    {"qornobs_min", -kTwoTo63},
    {"sizet_max", 4294967295.0},
    {"sqrt2", 1.4142135623730951},
    {"sqrt2pi", 2.5066282746310007},
    {"sqrt3", 1.7320508075688772},
    {"tdsqrtpi", 1.1283791670955126},
    {"twopi", 6.283185307179586},
    {"uint8_max", 255},
    {"uint16_max", 65535},
    {"uint32_max", 4294967295.0},
    {"u_maxchvar", 32767},
    {"u_maxfmtname", 32},
    {"u_maxfuncname", 32},
    {"u_maxlabel", 256},
    {"u_maxname", 32},
    {"w_pnmlen", 260},
    {"", 0},
};

// The table must be on top at entry. Each lua_setfield pops the value just pushed, so the table is
// back on top after every step and -2 is right each time.
void set_qorz_constants(lua_State *L) {
    for (const NumericConstant *c = kQorzConstants; c->name[0] != '\0'; ++c) {
        lua_pushnumber(L, c->value);
        lua_setfield(L, -2, c->name);
    }
    // The directory delimiter of this platform's paths.
    lua_pushliteral(L, "/");
    lua_setfield(L, -2, "dlmpthfl");
    // Pushed as an integer, while the entries of the list go through lua_pushnumber.
    lua_pushinteger(L, 580);
    lua_setfield(L, -2, "kelmsg");
}

}  // namespace qor::lualib
