// Every registry key and dotted global the procedure keeps in a Lua state.
//
//   globals (reached by indexing _G; the names contain dots)
//     qor.lua.reb       light userdata  the top-level submission handle
//     qor.lua.fncext    light userdata  the function-extension module
//     qor.lua.pool      light userdata  the state's pool
//   registry
//     qor.lua.reb.index          integer  nesting level, 1 for a step the host started
//     qor.lua.reb.stack          table    nesting level -> submission handle
//     qor.lua.cmp.funcs          table    names of compiled functions made callable
//     qor.lua.cmp.gcon           light userdata  compiler context of the top-level step
//     qor.lua.verbose            boolean  VERBOSE of the current step
//     qor.lua.buffer.pointer     light userdata  cell holding the 32768-byte scratch buffer
//     qor.lua.buffer.pointer.len light userdata  cell holding its usable length, 32767
//   metatables (registry, by name) are listed by the libraries that make them.
#pragma once

namespace qor::state::keys {

inline constexpr const char kTopHandle[] = "qor.lua.reb";
inline constexpr const char kFunctionExtension[] = "qor.lua.fncext";
inline constexpr const char kPool[] = "qor.lua.pool";

inline constexpr const char kNestingLevel[] = "qor.lua.reb.index";
inline constexpr const char kHandleStack[] = "qor.lua.reb.stack";
inline constexpr const char kCompiledFunctions[] = "qor.lua.cmp.funcs";
inline constexpr const char kCompilerContext[] = "qor.lua.cmp.gcon";
inline constexpr const char kVerbose[] = "qor.lua.verbose";
inline constexpr const char kScratchBuffer[] = "qor.lua.buffer.pointer";
inline constexpr const char kScratchBufferLength[] = "qor.lua.buffer.pointer.len";

inline constexpr const char kDatasetMetatable[] = "qorcore.dataset";

// The scratch buffer and its usable length.
inline constexpr size_t kScratchSize = 32768;
inline constexpr size_t kScratchUsable = 32767;

}  // namespace qor::state::keys
