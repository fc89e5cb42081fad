// The registry library against a registry of the test's own: which handles
// it closes, how its buffers grow, what it makes of odd host answers, and
// what it does when the pool has no memory.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/kernel_access.h"
#include "io/qorxaa.h"
#include "qorhost/registry.h"
#include "qorhost/status.h"

namespace {

// What the fake host holds and what it was asked. The tests fill subkeys and values, the routines
// below serve them for any key, and the records of closed handles and views are compared
// afterwards.
struct FakeRegistry {
    std::vector<qor_reg_key> closed;
    std::vector<uint32_t> views;       // view flags of every query, enum and value call
    std::vector<std::string> subkeys;  // of every key
    struct Value {
        std::string name;
        int32_t type;
        std::string data;
    };
    std::vector<Value> values;
    // Tests set it too small or negative, to show that the library does not depend on the reported
    // lengths.
    int16_t wanted = 0;  // reported for every largest length
    // Handles count up from 100 and are not reused, so a test can name the handle of each open in
    // advance.
    qor_reg_key next = 100;
    std::map<qor_reg_key, std::string> open;
    bool fail_allocation = false;
    // Blocks taken from the pool and not yet given back.
    int blocks = 0;
    uint32_t largest_length_passed_over = 0;  // lengths passed beyond the buffer's size
};

// The routines have no parameter that could carry the test's state, so they reach it through this
// pointer. It is null outside a fixture's life.
FakeRegistry *fake = nullptr;

// Succeeds for every handle except one opened under the path fails-query, which lets a test open a
// key and have the query after it fail.
qor_status query_key(qor_session *, qor_reg_key key, int32_t *subkeys, int16_t *a, int32_t *values,
                     int16_t *b, int16_t *c, uint32_t view, uint32_t) {
    fake->views.push_back(view);
    // count comes first because operator[] would add an entry for a handle that was never opened,
    // such as a root.
    if (fake->open.count(key) && fake->open[key] == "fails-query") return QOR_ERR_INTERNAL;
    *subkeys = static_cast<int32_t>(fake->subkeys.size());
    *values = static_cast<int32_t>(fake->values.size());
    *a = *b = *c = fake->wanted;
    return QOR_OK;
}

// Ignores the parent key and remembers the path under the new handle. The path absent fails before
// a handle is used up.
qor_status open_key(qor_session *, qor_reg_key, const char *path, size_t length, qor_reg_key *out) {
    std::string p(path, length);
    if (p == "absent") return QOR_ERR_REG_KEY_NOT_FOUND;
    *out = fake->next++;
    fake->open[*out] = p;
    return QOR_OK;
}

// The path neither reports disposition 0, a value that stands for no known outcome in
// NewkeyTellsWhatTheHostDid; other paths report 1.
qor_status create_key(qor_session *s, qor_reg_key k, const char *path, size_t length,
                      qor_reg_key *out, double *disposition, uint32_t) {
    *disposition = std::string(path, length) == "neither" ? 0.0 : 1.0;
    return open_key(s, k, path, length, out);
}

// Records without checking, so a handle closed twice shows up twice in the list.
qor_status close_key(qor_session *, qor_reg_key key) {
    fake->closed.push_back(key);
    return QOR_OK;
}

// The host side of the buffer protocol, strictly: the name fits or the
// needed length comes back with QOR_REG_MORE_DATA.
qor_status give(const std::string &text, char *buffer, uint32_t *length) {
    // *length is the room on the way in and the needed size on the way out, so the comparison must
    // come before the assignment. With room for 10 bytes and a name of 3000, nothing is copied and
    // 3000 comes back. No terminator is written.
    bool fits = text.size() <= *length;
    *length = static_cast<uint32_t>(text.size());
    if (!fits) return QOR_REG_MORE_DATA;
    std::memcpy(buffer, text.data(), text.size());
    return QOR_OK;
}

// Keeps no position: the caller passes the index, so it can ask again for the same name with a
// larger buffer.
qor_status enum_key(qor_session *, qor_reg_key, uint32_t index, char *name, uint32_t *length,
                    uint32_t view, uint32_t) {
    fake->views.push_back(view);
    if (index >= fake->subkeys.size()) return QOR_REG_NO_MORE_KEYS;
    return give(fake->subkeys[index], name, length);
}

qor_status enum_value(qor_session *, qor_reg_key, uint32_t index, char *name, uint32_t *name_length,
                      int32_t *type, void *data, uint32_t *data_length, uint32_t view, uint32_t) {
    fake->views.push_back(view);
    if (index >= fake->values.size()) return QOR_REG_NO_MORE_VALUES;
    const FakeRegistry::Value &v = fake->values[index];
    *type = v.type;
    // Name and data must both fit or neither is copied. Both needed lengths come back either way,
    // so the caller can enlarge both buffers before one retry.
    bool fits = v.name.size() <= *name_length && v.data.size() <= *data_length;
    *name_length = static_cast<uint32_t>(v.name.size());
    *data_length = static_cast<uint32_t>(v.data.size());
    if (!fits) return QOR_REG_MORE_DATA;
    std::memcpy(name, v.name.data(), v.name.size());
    std::memcpy(data, v.data.data(), v.data.size());
    return QOR_OK;
}

// The first value with the name answers, if there are several.
qor_status query_value(qor_session *, qor_reg_key, const char *name, size_t length, int32_t *type,
                       void *data, uint32_t *data_length, uint32_t view, uint32_t) {
    fake->views.push_back(view);
    for (const FakeRegistry::Value &v : fake->values) {
        if (v.name != std::string(name, length)) continue;
        *type = v.type;
        return give(v.data, static_cast<char *>(data), data_length);
    }
    return QOR_ERR_REG_VALUE_NOT_FOUND;
}

// Appends and does not replace, so a test that expects a single value clears the list beforehand.
qor_status set_value(qor_session *, qor_reg_key, const char *name, size_t length, int32_t type,
                     const void *data, uint32_t data_length, uint32_t) {
    fake->values.push_back({std::string(name, length), type,
                            std::string(static_cast<const char *>(data), data_length)});
    return QOR_OK;
}

// Fills both delete slots of the table, since it looks at none of its arguments.
qor_status delete_any(qor_session *, qor_reg_key, const char *, size_t, uint32_t) {
    return QOR_OK;
}

const qor_registry_routines kRegistry = {query_key,  open_key,   create_key,  close_key,
                                         enum_key,   enum_value, query_value, set_value,
                                         delete_any, delete_any};

// Returns zeroed memory and counts it, or null while a test simulates an exhausted pool.
void *allocate(qor_pool *, size_t size, uint32_t) {
    if (fake->fail_allocation) return nullptr;
    ++fake->blocks;
    return std::calloc(1, size);
}
// A null block is not counted, or the balance would drop below the number of blocks still in use.
void release(qor_pool *, void *block, ptrdiff_t, uint32_t) {
    if (!block) return;
    --fake->blocks;
    std::free(block);
}
const qor_pool_routines kPools = {nullptr, allocate, release, nullptr};

// Turns a status into fixed text with eight hex digits, so the tests can compare the number inside
// a message. The cast is needed because %X takes an unsigned value.
size_t status_text(void *, char *buffer, qor_status status, size_t size, uint32_t, uint32_t) {
    return static_cast<size_t>(
        std::snprintf(buffer, size, "status %08X", static_cast<uint32_t>(status)));
}
qor_message_routines messages() {
    qor_message_routines m{};
    m.status_text = status_text;
    return m;
}
const qor_message_routines kMessages = messages();

// Gives each test a new registry, a kernel that offers only pools, messages and registry, and a
// Lua state with qorxaa loaded.
class QorxaaTest : public ::testing::Test {
  protected:
    QorxaaTest() : saved_(qor::host::binding()) {
        fake = &registry_;
        kernel_.family_count = QOR_FAMILY_COUNT;
        kernel_.family_usage = usage_;
        kernel_.pools = &kPools;
        kernel_.messages = &kMessages;
        kernel_.registry = &kRegistry;
        // Set before the library is opened, so that even its loading finds this kernel.
        qor::host::binding().kernel = &kernel_;
        L = luaL_newstate();
        luaL_openlibs(L);
        // Static, so the addresses stay valid after the constructor returns and until the state is
        // closed.
        static int pool_cell, handle_cell;
        lua_pushlightuserdata(L, &pool_cell);
        lua_setglobal(L, "qor.lua.pool");
        lua_pushlightuserdata(L, &handle_cell);
        lua_setglobal(L, "qor.lua.reb");
        // The last argument also makes qorxaa a global. The module stays on the stack as well,
        // hence the pop.
        luaL_requiref(L, "qorxaa", qor::io::luaopen_qorxaa, 1);
        lua_pop(L, 1);
    }
    // Closing the state collects the remaining keys, which calls close_key and release. The
    // binding and the fake must therefore still be in place, and are reset only afterwards. L is
    // null if a test has already closed the state.
    ~QorxaaTest() override {
        if (L) lua_close(L);
        qor::host::binding() = saved_;
        fake = nullptr;
    }

    // Runs a chunk and returns what it returns, as text, or its error.
    std::string run(const std::string &code) {
        // Compile and run errors take the same path, as both leave a message on the stack. Only
        // one result is kept, so chunks join several values into one string.
        if (luaL_loadstring(L, code.c_str()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
            std::string error = lua_tostring(L, -1);
            lua_pop(L, 1);
            // The chunk's position, which says nothing about the library.
            if (error.rfind("[string ", 0) == 0) {
                // Cuts in two steps: [string "x"]:1: bad becomes 1: bad, then bad. A message that
                // carries no position is left whole.
                error.erase(0, error.find("]:") + 2);
                error.erase(0, error.find(": ") + 2);
            }
            return "error: " + error;
        }
        std::string out = luaL_tolstring(L, -1, nullptr);
        // luaL_tolstring pushes the text above the result itself, so two values go. The text was
        // copied first, since Lua may free it once it is off the stack.
        lua_pop(L, 2);
        return out;
    }

    FakeRegistry registry_;
    uint8_t usage_[QOR_FAMILY_COUNT] = {};
    qor_kernel kernel_{};
    qor::host::Binding saved_;
    lua_State *L = nullptr;
};

// Roots and the key behind keys() do not come from open_key, so closing them would close handles
// the library does not own. The do block takes the locals out of scope before the collection.
TEST_F(QorxaaTest, OnlyKeysTheLibraryOpenedAreClosedWhenCollected) {
    EXPECT_EQ(
        run("do local r, s, t = qorxaa.root(), qorxaa.root('system'), select(2, qorxaa.keys()) end "
            "collectgarbage() collectgarbage() return 'ok'"),
        "ok");
    EXPECT_TRUE(registry_.closed.empty());
    EXPECT_EQ(run("do local k = qorxaa.open('a'); local n = k:newkey('b') end "
                  "collectgarbage() collectgarbage() return 'ok'"),
              "ok");
    // Sorted so that the test does not depend on the order in which the two keys are collected.
    std::sort(registry_.closed.begin(), registry_.closed.end());
    EXPECT_EQ(registry_.closed, (std::vector<qor_reg_key>{100, 101}));
    // Closed by hand, it is not closed again at collection.
    registry_.closed.clear();
    EXPECT_EQ(run("local k = qorxaa.open('c'); k:close(); k = nil; collectgarbage() return 'ok'"),
              "ok");
    // The third open in this test, after 100 and 101, so its handle is 102. A second close would
    // add another entry.
    EXPECT_EQ(registry_.closed, std::vector<qor_reg_key>{102});
}

// The open has already yielded handle 100 when the query fails, and no key object reaches the
// caller to close it later. The handle must be in the list without any collection.
TEST_F(QorxaaTest, AKeyWhoseQueryFailsIsClosedAtOnce) {
    EXPECT_EQ(run("local k, m = qorxaa.open('fails-query') return tostring(k) .. ' ' .. m"),
              "nil status 80000805");
    EXPECT_EQ(registry_.closed, std::vector<qor_reg_key>{100});
    EXPECT_EQ(run("local k, m = qorxaa.open('absent') return tostring(k) .. ' ' .. m"),
              "nil status 8001B001");
}

// The reported largest lengths are all wrong for a name of 3000 bytes and data of 70000, so the
// buffers can grow only by the sizes that come with QOR_REG_MORE_DATA. An int16_t could not even
// express 70000, as it ends at 32767.
TEST_F(QorxaaTest, BuffersGrowToWhateverTheHostNeeds) {
    const std::string long_name(3000, 'n');
    for (int16_t wanted : {int16_t(0), int16_t(-12), int16_t(4)}) {
        registry_.wanted = wanted;
        registry_.subkeys = {"a", long_name, "bb"};
        registry_.values = {{"v", QOR_REG_STRING, "short"},
                            {long_name, QOR_REG_BINARY, std::string(70000, 'd')}};
        EXPECT_EQ(run("local k = qorxaa.root() local out = {} "
                      "for name in k:keys() do out[#out + 1] = #name end "
                      "for name, v, t in k:values() do out[#out + 1] = #name .. ':' .. #v .. t end "
                      "local _, big = k:value(string.rep('n', 3000)) out[#out + 1] = #big "
                      "return table.concat(out, ' ')"),
                  "1 3000 2 1:5string 3000:70000binary 70000")
            << wanted;
    }
}

// The data is copied in the machine's own byte order. Four bytes of all ones must read as
// 4294967295 and not as -1. The unknown type 9 loses value and type but keeps its name, so the
// loop goes on past it.
TEST_F(QorxaaTest, ValuesConvertByTypeAndUnknownTypesGiveTwoNils) {
    const uint32_t all_ones = 0xFFFFFFFFu;
    const int32_t minus = -5;
    const double real = 2.25;
    registry_.values = {
        {"u", QOR_REG_ULONG, std::string(reinterpret_cast<const char *>(&all_ones), 4)},
        {"l", QOR_REG_LONG, std::string(reinterpret_cast<const char *>(&minus), 4)},
        {"d", QOR_REG_DOUBLE, std::string(reinterpret_cast<const char *>(&real), 8)},
        {"odd", 9, "xyz"},
    };
    EXPECT_EQ(run("local k = qorxaa.root() local out = {} "
                  "for n, v, t in k:values() do out[#out + 1] = n .. '=' .. tostring(v) .. ':' .. "
                  "tostring(t) end "
                  "local n, v, t = k:value('odd') out[#out + 1] = n .. '=' .. tostring(v) .. ':' "
                  ".. tostring(t) "
                  "return table.concat(out, ' ')"),
              "u=4294967295:ulong l=-5:long d=2.25:double odd=nil:nil odd=nil:nil");
}

// Type 0 in a case means the call must fail and write nothing. Without a type argument a number is
// stored as a double and a string as a string. 4294967295 is the largest ulong, and one more is
// refused.
TEST_F(QorxaaTest, SetWritesTheTypeTheValueOrTheCallerChooses) {
    struct Case {
        const char *call;
        const char *result;
        int32_t type;
        std::string data;
    };
    const double one_and_half = 1.5;
    const int32_t seven = 7;
    const uint32_t max = 0xFFFFFFFFu;
    const Case cases[] = {
        {"k:set('a', 1.5)", "true", QOR_REG_DOUBLE,
         std::string(reinterpret_cast<const char *>(&one_and_half), 8)},
        {"k:set('b', 7, 'long')", "true", QOR_REG_LONG,
         std::string(reinterpret_cast<const char *>(&seven), 4)},
        {"k:set('c', 4294967295, 'ulong')", "true", QOR_REG_ULONG,
         std::string(reinterpret_cast<const char *>(&max), 4)},
        {"k:set('d', 'text')", "true", QOR_REG_STRING, "text"},
        {"k:set('e', 'raw', 'binary')", "true", QOR_REG_BINARY, "raw"},
        {"k:set('f', true)", "error: bad argument #2 to 'set' (unsupported type 'boolean')", 0, ""},
        {"k:set('g', 4294967296, 'ulong')",
         "error: bad argument #2 to 'set' (out of range for an unsigned 4-byte integer)", 0, ""},
        {"k:set('h', 1, 'binary')",
         "error: bad argument #2 to 'set' (userdata or string expected, got number)", 0, ""},
        {"k:set('i', 1, 'float')", "error: bad argument #3 to 'set' (invalid option 'float')", 0,
         ""},
    };
    for (const Case &c : cases) {
        // set_value appends, so values of the previous case would spoil the count of 1.
        registry_.values.clear();
        EXPECT_EQ(run(std::string("local k = qorxaa.root() return ") + c.call), c.result) << c.call;
        if (c.type) {
            ASSERT_EQ(registry_.values.size(), 1u) << c.call;
            EXPECT_EQ(registry_.values[0].type, c.type) << c.call;
            EXPECT_EQ(registry_.values[0].data, c.data) << c.call;
        } else {
            EXPECT_TRUE(registry_.values.empty()) << c.call;
        }
    }
}

// The first 0x20 is the query that makes the key. One subkey takes two enum calls, one for the
// name and one that reports the end, hence two views after it. Subkeys are listed with view 0
// unless overlay is given, values with 0x20. A refused argument adds no view, because it is caught
// before the host is asked.
TEST_F(QorxaaTest, ViewsAndTheirArguments) {
    struct Case {
        const char *code;
        std::string result;
        std::vector<uint32_t> views;  // after the query that makes the key
    };
    registry_.subkeys = {"s"};
    registry_.values = {{"v", QOR_REG_STRING, "x"}};
    const Case cases[] = {
        {"local k = qorxaa.root() return (k:value('v'))", "v", {0x20, 0x20}},
        {"local k = qorxaa.root() return (k:value('v', 'useronlyifavailable'))",
         "v",
         {0x20, 0x100}},
        {"local k = qorxaa.root() for n in k:keys() do end return 'ok'", "ok", {0x20, 0, 0}},
        {"local k = qorxaa.root() for n in k:values() do end return 'ok'",
         "ok",
         {0x20, 0x20, 0x20}},
        {"local k = qorxaa.root() return select(3, k:query('useronlyifavailable'))",
         "1",
         {0x20, 0x100}},
        {"for n in qorxaa.keys('overlay  ') do end return 'ok'", "ok", {0x20, 0x20, 0x20}},
        {"for n in qorxaa.keys() do end return 'ok'", "ok", {0x20, 0, 0}},
        {"return qorxaa.keys('Overlay')",
         "error: in function 'keys': bad argument #1, expected \"overlay\"",
         {}},
        {"return qorxaa.root('both')",
         "error: bad argument #1 to 'root' (invalid option 'both')",
         {}},
        {"local k = qorxaa.root() return k:value('v', 'all')",
         "error: bad argument #2 to 'value' (invalid option 'all')",
         {0x20}},
    };
    for (const Case &c : cases) {
        // Loading the library or an earlier case may have left views behind; only those of this
        // chunk count.
        registry_.views.clear();
        EXPECT_EQ(run(c.code), c.result) << c.code;
        EXPECT_EQ(registry_.views, c.views) << c.code;
    }
}

// Disposition 1 gives the text. With 0 there is no text, yet the key is still returned and usable
// as userdata.
TEST_F(QorxaaTest, NewkeyTellsWhatTheHostDid) {
    EXPECT_EQ(run("local k, how = qorxaa.root():newkey('x') return how"), "created new key");
    EXPECT_EQ(run("local k, how = qorxaa.root():newkey('neither') return tostring(how) .. ' ' .. "
                  "type(k)"),
              "nil userdata");
}

// Opening p gets handle 100 from the host before the allocation fails, so that handle must be
// closed again, while the failed root leaves nothing to close.
TEST_F(QorxaaTest, NoPoolMemoryIsAnAnswerNotACrash) {
    registry_.fail_allocation = true;
    EXPECT_EQ(run("local k, m = qorxaa.root() return tostring(k) .. ' ' .. m"),
              "nil status 80000803");
    EXPECT_EQ(run("local k, m = qorxaa.open('p') return tostring(k) .. ' ' .. m"),
              "nil status 80000803");
    EXPECT_EQ(registry_.closed, std::vector<qor_reg_key>{100});
    registry_.fail_allocation = false;
    // K is a global so that the key survives into the next chunk, where only the iterator lacks
    // memory.
    EXPECT_EQ(run("K = qorxaa.root() return 'ok'"), "ok");
    registry_.fail_allocation = true;
    registry_.subkeys = {"s"};
    // The iterator is called by hand because a for loop would end at the nil and drop the message.
    EXPECT_EQ(run("local f, s = K:keys() local n, m = f(s, '') return tostring(n) .. ' ' .. m"),
              "nil status 80000803");
    registry_.fail_allocation = false;
}

// The table K keeps all 20 keys alive, so blocks are still in use after the chunk. Closing the
// state must then return every block and close each handle once.
TEST_F(QorxaaTest, EveryBlockGoesBackToThePool) {
    registry_.subkeys = {"s"};
    registry_.values = {{"v", QOR_REG_STRING, "x"}};
    EXPECT_EQ(run("K = {} for i = 1, 20 do local k = qorxaa.open('k' .. i) "
                  "for n in k:keys() do end for n in k:values() do end k:value('v') "
                  "K[i] = k end return 'ok'"),
              "ok");
    EXPECT_GT(registry_.blocks, 0);
    lua_close(L);
    // Keeps the destructor from closing the state a second time.
    L = nullptr;
    EXPECT_EQ(registry_.blocks, 0);
    EXPECT_EQ(registry_.closed.size(), 20u);
}

// The binding points at this kernel, so removing the table takes effect on the next call, though
// the library is already loaded.
TEST_F(QorxaaTest, WithoutAHostRegistryEveryCallSaysSo) {
    kernel_.registry = nullptr;
    EXPECT_EQ(run("local k, m = qorxaa.root() return tostring(k) .. ' ' .. m"),
              "nil status 80000806");
    // keys() returns a third value here, an empty string, which the brackets make visible.
    EXPECT_EQ(
        run("local f, m, e = qorxaa.keys() return tostring(f) .. ' ' .. m .. '[' .. e .. ']'"),
        "nil status 80000806[]");
}

}  // namespace
