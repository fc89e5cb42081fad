// qorz inside a step, against the fake kernel's log; the system family is
// the host's real one unless a test replaces a routine to reach a failure.
#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "system/system_routines.h"
#include "lualib/qorz_constants.h"
#include "qorhost/status.h"
#include "support/fake_kernel.h"

namespace {

using Lines = std::vector<std::string>;

// The log lines a block wrote after the state's creation note.
Lines run(fake::Kernel &k, const std::string &code, int32_t expected_code = 0) {
    // A wrong return code is noted but does not stop the run, so the caller can still compare the
    // lines.
    EXPECT_EQ(k.run_step(fake::block(code)), expected_code) << code;
    EXPECT_FALSE(k.log.empty());
    Lines lines(k.log.begin() + 1, k.log.end());
    // Emptying the log lets one kernel serve several runs, with each returning its own lines.
    k.log.clear();
    return lines;
}

// Uses a kernel of its own, so nothing is carried from one block to the next.
Lines lines_of(const std::string &code, int32_t expected_code = 0) {
    fake::Kernel k;
    return run(k, code, expected_code);
}

// A system family like the host's with some routines replaced.
struct SystemFamily {
    // A copy of the whole table, so a test can replace one routine and the others stay the host's.
    qor_system_routines routines = *qor::system::system_routines();
    // The kernel gets a pointer to the copy, not the copy itself, so this object must stay alive
    // while steps run.
    void install(fake::Kernel &k) { k.kernel.system = &routines; }
};

// Looks for the text anywhere in a line, for messages that have a position or other words around
// them.
bool contains(const Lines &lines, const std::string &text) {
    for (const std::string &line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(Qorz, HoldsItsFifteenFunctionsAndEveryConstant) {
    size_t constants = 0;
    // The table ends with an entry whose name is empty; the other loops over it rely on that too.
    for (const auto *c = qor::lualib::kQorzConstants; c->name[0]; ++c) ++constants;
    EXPECT_EQ(constants, 74u);
    EXPECT_EQ(lines_of("local f, n, other = 0, 0, 0\n"
                       "for k, v in pairs(qorz) do\n"
                       "  if type(v) == 'function' then f = f + 1\n"
                       "  elseif type(v) == 'number' then n = n + 1 else other = other + 1 end\n"
                       "end\n"
                       "print(f, n, other, package.loaded.qorz == qorz)"),
              (Lines{"15    75    1    true"}));  // 74 constants and kelmsg; dlmpthfl
    EXPECT_EQ(lines_of("print(qorz.dlmpthfl, #qorz.dlmpthfl, qorz.kelmsg)"),
              (Lines{"/    1    580"}));
}

// Builds one Lua test per constant and runs them together. The %a form writes a double exactly,
// and comparing the eight bytes from toieee catches even a difference that == would pass, such as
// the sign of a zero.
TEST(Qorz, ConstantsInLuaAreTheTablesValuesBitForBit) {
    std::string code = "local bad = {}\n";
    for (const auto *c = qor::lualib::kQorzConstants; c->name[0]; ++c) {
        // The name goes into the line twice; a line that outgrew this room would be cut and no
        // longer be valid Lua.
        char line[200];
        std::snprintf(line, sizeof line,
                      "if qorz.toieee(qorz.%s) ~= qorz.toieee(%a) then bad[#bad + 1] = '%s' end\n",
                      c->name, c->value, c->name);
        code += line;
    }
    code += "print(#bad, table.concat(bad, ' '))";
    // No bad names are joined to an empty string, so just the separator follows the count.
    EXPECT_EQ(lines_of(code), (Lines{"0    "}));
}

// Values are compared by their bits, because some differ from the obvious number in the last
// places: maceps lies two steps above 2^-53, whose bits are 0x3ca0000000000000. Likewise deg2rad
// is the double nearest to the 15 digits written here, not the one nearest to pi/180.
TEST(Qorz, ConstantsHaveTheirDocumentedValues) {
    struct Case {
        const char *name;
        uint64_t bits;
    } exact[] = {
        {"maceps", 0x3ca0000000000002},      {"macsmallrecip", 0x0010000000000001},
        {"macaddbig", 0x7fdffffffffffffe},   {"macsumbig", 0x7f1a36e2eb1c432b},
        {"qornobs_max", 0x43e0000000000000}, {"qornobs_min", 0xc3e0000000000000},
        {"macbig", 0x7fefffffffffffff},      {"macsmall", 0x0010000000000000},
    };
    struct Decimal {
        const char *name, *text;
    } decimals[] = {
        {"pi", "3.141592653589793"},
        {"deg2rad", "0.0174532925199433"},
        {"maceps", "1.110223024625157e-16"},
        {"macsmallrecip", "2.225073858507202e-308"},
        {"macaddbig", "8.988465674311578e+307"},
        {"macsumbig", "1.7976931348623155e+304"},
        {"maclogsmall", "-708.3964185"},
        {"macsqrtsmall", "1.491668147e-154"},
        {"int32_min", "-2147483648"},
        {"uint32_max", "4294967295"},
        {"macintdoub", "9007199254740992"},
        {"w_pnmlen", "260"},
        {"u_maxname", "32"},
        {"twopi", "6.283185307179586"},
    };
    auto value_of = [](const char *name) {
        for (const auto *c = qor::lualib::kQorzConstants; c->name[0]; ++c)
            if (std::strcmp(c->name, name) == 0) return c->value;
        // Noting the failure does not leave the function, so a value has to be returned after it.
        ADD_FAILURE() << "no constant " << name;
        return 0.0;
    };
    for (const Case &c : exact)
        EXPECT_EQ(std::bit_cast<uint64_t>(value_of(c.name)), c.bits) << c.name;
    for (const Decimal &d : decimals)
        EXPECT_EQ(std::bit_cast<uint64_t>(value_of(d.name)),
                  std::bit_cast<uint64_t>(std::strtod(d.text, nullptr)))
            << d.name;
    EXPECT_EQ(lines_of("print(qorz.pi == 3.141592653589793, qorz.pi == math.pi)"),
              (Lines{"true    true"}));
}

// Unlike print, putlog puts no blanks between values. It shares the treatment of line feeds: one
// at the end leaves an empty record. It returns no values, and its own line comes first because
// the argument runs before the outer print.
TEST(Qorz, PutlogWritesOneRecordWithNothingBetweenValues) {
    struct Case {
        const char *code;
        Lines lines;
    } cases[] = {
        {"qorz.putlog('a', 1, nil)", {"a1nil"}},
        {"qorz.putlog('one\\ntwo\\nthree')", {"one", "two", "three"}},
        {"qorz.putlog('x', 2.5, 'y\\n')", {"x2.5y", ""}},
        {"qorz.putlog(MISSING, true, setmetatable({}, {__tostring = function() return 'T' end}))",
         {".trueT"}},
        {"qorz.putlog()", {""}},
        {"print(select('#', qorz.putlog('r')))", {"r", "0"}},
    };
    for (const Case &c : cases) EXPECT_EQ(lines_of(c.code), c.lines) << c.code;
}

// The "a" is already written when the second value raises, so its line must be ended before the
// outer print writes the error.
TEST(Qorz, PutlogWithAFailingTostringLeavesNoHalfLine) {
    Lines lines = lines_of(
        "local bad = setmetatable({}, {__tostring = function() error('no text') end})\n"
        "print(pcall(qorz.putlog, 'a', bad))\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "a");
    EXPECT_NE(lines[1].find("no text"), std::string::npos);
}

// 191 bytes make a piece of 190, which fills 256 characters including its padding, and a piece of
// one byte with four more: 260. The error names a position only when a Lua function made the call;
// called directly by pcall, there is no line to name.
TEST(Qorz, Base64CasesAndErrors) {
    struct Case {
        const char *code;
        Lines lines;
    } cases[] = {
        {"print(qorz.b64encode('') == '', qorz.b64encode('abc'))", {"true    YWJj"}},
        {"local t = qorz.b64encode(string.rep('x', 191))\n"
         "print(#t, t:sub(255, 256), t:sub(-2))",
         {"260    ==    =="}},
        {"print(qorz.b64decode('Zm9vYmFy'), qorz.b64decode(' Zm9v\\nYg== '))", {"foobar    foob"}},
        {"print(pcall(qorz.b64decode, 'Zm9v!'))", {"false    decoding failed"}},
        {"print(pcall(function() return qorz.b64decode('Zm9v!') end))",
         {"false    SUBMIT block:1: decoding failed"}},
        {"print(pcall(qorz.b64encode))",
         {"false    bad argument #1 to 'qorz.b64encode' (string expected, got no value)"}},
        {"print(pcall(qorz.b64decode, {}))",
         {"false    bad argument #1 to 'qorz.b64decode' (string expected, got table)"}},
    };
    for (const Case &c : cases) EXPECT_EQ(lines_of(c.code), c.lines) << c.code;
}

// Lengths up to 1200 cross the 190-byte piece boundary six times. The pattern also refuses text
// with anything outside the alphabet, such as line breaks.
TEST(Qorz, Base64OfRandomDataOfManyLengthsComesBack) {
    EXPECT_EQ(
        lines_of(
            "math.randomseed(42)\n"
            "local bad = 0\n"
            "for n = 0, 1200 do\n"
            "  local bytes = {}\n"
            "  for i = 1, n do bytes[i] = string.char(math.random(0, 255)) end\n"
            "  local data = table.concat(bytes)\n"
            "  local text = qorz.b64encode(data)\n"
            "  if qorz.b64decode(text) ~= data or text:find('[^%w+/=]') then bad = bad + 1 end\n"
            "end\n"
            "print(bad)"),
        (Lines{"0"}));
}

// The block's second line raises the error, and the logged position must say so.
TEST(Qorz, AnErrorOutsidePcallEndsTheStepWithItsLine) {
    Lines lines = lines_of("local ok = 1\nqorz.b64decode('@@@@')\n", 1012);
    EXPECT_TRUE(contains(lines, ":2: decoding failed")) << ::testing::PrintToString(lines);
}

// A NaN of either kind comes back as nil, and so does a string that is empty or longer than eight
// bytes. Shorter strings are the leading bytes of a number: 64 and 89 are 0x40 and 0x59, and
// 0x4059 followed by zeros is 100. The sign of a negative zero shows only through 1 / x, which
// gives -INF.
TEST(Qorz, IeeeFormRoundTripsAndMissingValuesGiveNil) {
    struct Case {
        const char *code;
        Lines lines;
    } cases[] = {
        {"print((qorz.toieee(1):gsub('.', function(c) return string.format('%02X', c:byte()) "
         "end)))",
         {"3FF0000000000000"}},
        {"print((qorz.toieee(MISSING):gsub('.', function(c) return string.format('%02X', c:byte()) "
         "end)))",
         {"FFFFD10000000000"}},
        {"print(#qorz.toieee(-0.0), 1 / qorz.tolocal(qorz.toieee(-0.0)))", {"8    -INF"}},
        {"print(qorz.tolocal(qorz.toieee(math.huge)), qorz.tolocal(qorz.toieee(-math.huge)))",
         {"INF    -INF"}},
        {"print(qorz.tolocal(qorz.toieee(MISSING)), qorz.tolocal(qorz.toieee(0/0)))",
         {"nil    nil"}},
        {"print(qorz.tolocal(''), qorz.tolocal(string.rep('\\0', 9)))", {"nil    nil"}},
        {"print(qorz.tolocal('\\64\\89'))", {"100"}},  // a short form: the leading bytes
        {"print(pcall(qorz.toieee, 'x'))",
         {"false    bad argument #1 to 'qorz.toieee' (number expected, got string)"}},
        {"print(pcall(qorz.tolocal))",
         {"false    bad argument #1 to 'qorz.tolocal' (string expected, got no value)"}},
    };
    for (const Case &c : cases) EXPECT_EQ(lines_of(c.code), c.lines) << c.code;
    // Eleven chosen values, among them the subnormal 1e-310 and 2^-1074, and 2000 random ones of
    // widely differing size make 2011. Each must come back equal, not merely close.
    EXPECT_EQ(
        lines_of("local values = {0, 1, -1, math.pi, 1e-310, 2^-1074, 1.7976931348623157e308,\n"
                 "  -2^63, qorz.maceps, qorz.macsumbig, 123456789.125}\n"
                 "math.randomseed(7)\n"
                 "for i = 1, 2000 do values[#values + 1] = (math.random() - 0.5) * 10 ^ "
                 "math.random(-300, 300) end\n"
                 "local bad = 0\n"
                 "for _, x in ipairs(values) do\n"
                 "  if qorz.tolocal(qorz.toieee(x)) ~= x then bad = bad + 1 end\n"
                 "end\n"
                 "print(#values, bad)"),
        (Lines{"2011    0"}));
}

// A run in which the day changes between the two clock readings prints nothing and is tried again,
// three times at most. Otherwise the time must lie between the seconds counted before and after
// it.
TEST(Qorz, DateTimeAndRelease) {
    // Readings bracketed by Lua's own clock, taken again should the day change between them.
    EXPECT_EQ(
        lines_of("for attempt = 1, 3 do\n"
                 "  local before = os.date('*t')\n"
                 "  local y, m, d = qorz.date()\n"
                 "  local t, today = qorz.time(), qorz.today()\n"
                 "  local after = os.date('*t')\n"
                 "  if before.day == after.day then\n"
                 "    local low = before.hour * 3600 + before.min * 60 + before.sec\n"
                 "    local high = after.hour * 3600 + after.min * 60 + after.sec\n"
                 "    print(y == before.year, m == before.month, d == before.day,\n"
                 "          t >= low and t <= high, math.type == nil and t == math.floor(t),\n"
                 "          today == qor.mdy(m, d, y), today == qor.today())\n"
                 "    break\n"
                 "  end\n"
                 "end"),
        (Lines{"true    true    true    true    true    true    true"}));
    // Both names hold the same function, and without arguments it gives three values.
    EXPECT_EQ(lines_of("print(qor.split_date == qorz.date, select('#', qor.split_date()))"),
              (Lines{"true    3"}));
    EXPECT_EQ(lines_of("print(qorz.qorver(), #qorz.qorver())"), (Lines{"1.0.0    5"}));
}

// An empty value must come back as an empty string, since nil is kept for a variable that is not
// set. The long value is 5000 letters and "end", 5003 in all, and its last four characters show
// that the tail was not cut.
TEST(Qorz, GetenvGivesValuesOfAnyLengthAndNilWhenUnset) {
    ::setenv("QORZ_TEST_SHORT", "short value", 1);
    ::setenv("QORZ_TEST_EMPTY", "", 1);
    ::setenv("QORZ_TEST_256", std::string(256, 'e').c_str(), 1);
    ::setenv("QORZ_TEST_LONG", (std::string(5000, 'l') + "end").c_str(), 1);
    ::unsetenv("QORZ_TEST_UNSET");
    struct Case {
        const char *code;
        Lines lines;
    } cases[] = {
        {"print(qorz.getenv('QORZ_TEST_SHORT'))", {"short value"}},
        {"print(qorz.getenv('QORZ_TEST_EMPTY') == '')", {"true"}},
        {"local v = qorz.getenv('QORZ_TEST_256') print(#v, v == string.rep('e', 256))",
         {"256    true"}},
        {"local v = qorz.getenv('QORZ_TEST_LONG') print(#v, v:sub(-4))", {"5003    lend"}},
        {"print(qorz.getenv('QORZ_TEST_UNSET'))", {"nil    The environment variable is not set."}},
        {"print(pcall(qorz.getenv))",
         {"false    bad argument #1 to 'qorz.getenv' (string expected, got no value)"}},
    };
    for (const Case &c : cases) EXPECT_EQ(lines_of(c.code), c.lines) << c.code;
    // The environment belongs to the whole process, so the variables would otherwise be seen by
    // later tests.
    for (const char *name :
         {"QORZ_TEST_SHORT", "QORZ_TEST_EMPTY", "QORZ_TEST_256", "QORZ_TEST_LONG"})
        ::unsetenv(name);
}

namespace failing {

int getenv_calls = 0;
// For the variable ANY: too small at first; the second query fails.
qor_status getenv_second_fails(const char *name, size_t n, char *buffer, size_t size,
                               size_t *length) {
    // Other variables still go to the host's routine, so further lookups during the step work as
    // usual.
    if (std::string(name, n) != "ANY")
        return qor::system::system_routines()->getenv(name, n, buffer, size, length);
    *length = 1000;
    // The first call asks for room for 1000 characters, which makes the library query again; that
    // second query meets the failure.
    return ++getenv_calls == 1 ? QOR_ERR_BUFFER_TOO_SMALL : QOR_ERR_NO_MEMORY;
}
// Reports more than it was given room for.
qor_status getenv_overstates(const char *name, size_t n, char *buffer, size_t size,
                             size_t *length) {
    if (std::string(name, n) != "ANY")
        return qor::system::system_routines()->getenv(name, n, buffer, size, length);
    // Fills the whole buffer and leaves no end mark, so the library can go by nothing but the
    // length and its own limit.
    std::memset(buffer, 'o', size);
    *length = size + 100;
    return QOR_OK;
}
qor_status identity_text_fails(const uint8_t *, char *, size_t) {
    return QOR_ERR_INTERNAL;
}
qor_status uuid_fails(uint8_t *) {
    return QOR_ERR_NO_RANDOM_SOURCE;
}
// A new identifier made with the warning the library accepts.
qor_status uuid_with_warning(uint8_t *uuid) {
    // Byte i becomes i * 17, which gives 00, 11, 22 and so on up to FF and makes the order of the
    // bytes visible in the text.
    for (int i = 0; i < QOR_UUID_SIZE; ++i) uuid[i] = static_cast<uint8_t>(i * 17);
    return 0x4000202e;  // the condition, with bits the mask drops
}

}  // namespace failing

TEST(Qorz, GetenvFailuresOfTheHostGiveNilAndTheirText) {
    {
        fake::Kernel k;
        SystemFamily family;
        family.routines.getenv = failing::getenv_second_fails;
        family.install(k);
        failing::getenv_calls = 0;
        EXPECT_EQ(run(k, "print(qorz.getenv('ANY'))"), (Lines{"nil    Out of memory."}));
        // Two calls exactly: the query is repeated for the larger buffer, but not after the second
        // failure.
        EXPECT_EQ(failing::getenv_calls, 2);
    }
    {
        fake::Kernel k;
        SystemFamily family;
        family.routines.getenv = failing::getenv_overstates;
        family.install(k);
        // The text is cut to the room that was given, although the routine reports 100 characters
        // more.
        EXPECT_EQ(run(k, "print(#qorz.getenv('ANY'))"), (Lines{"256"}));
    }
}

TEST(Qorz, IdentitiesAndTheirFailures) {
    // Eight hexadecimal digits and the end mark.
    char user[9];
    std::snprintf(user, sizeof user, "%08X", static_cast<unsigned>(getuid()));
    EXPECT_EQ(
        lines_of("local id = qorz.getuid() print(#id, id:sub(1, 8), id:find('^%x+$') ~= nil)"),
        (Lines{"32    " + std::string(user) + "    true"}));
    // The pattern fixes the digit 4 in the third group and one of 8, 9, a or b at the start of the
    // fourth. With 24 characters before the last group, the length of 36 leaves twelve digits for
    // it.
    EXPECT_EQ(
        lines_of("local a, b = qorz.getuuid(), qorz.getuuid()\n"
                 "print(#a, a ~= b, "
                 "a:find('^%x%x%x%x%x%x%x%x%-%x%x%x%x%-4%x%x%x%-[89ab]%x%x%x%-%x+$') ~= nil)"),
        (Lines{"36    true    true"}));
    struct Case {
        void (*replace)(qor_system_routines &);
        const char *code;
        Lines lines;
    } cases[] = {
        {[](qor_system_routines &r) { r.identity_to_text = failing::identity_text_fails; },
         "print(qorz.getuid())",
         {"nil    Internal error in the host."}},
        {[](qor_system_routines &r) { r.uuid_create = failing::uuid_fails; },
         "print(qorz.getuuid())",
         {"nil    The system's random source cannot be read."}},
        {[](qor_system_routines &r) { r.uuid_create = failing::uuid_with_warning; },
         "print(qorz.getuuid())",
         {"00112233-4455-6677-8899-aabbccddeeff"}},
    };
    // Every case has its own kernel and family, so a replaced routine does not reach the next
    // case.
    for (const Case &c : cases) {
        fake::Kernel k;
        SystemFamily family;
        c.replace(family.routines);
        family.install(k);
        EXPECT_EQ(run(k, c.code), c.lines) << c.code;
    }
}

// The text comes back as stored, with its placeholders unfilled. A nil group means 926, while the
// number must be given. An unknown group and an unknown number give the same answer.
TEST(Qorz, GetmessageGivesTheCatalogueText) {
    struct Case {
        const char *code;
        Lines lines;
    } cases[] = {
        {"print(qorz.getmessage(nil, 4))", {"%3zLua step %s completed with return code %d."}},
        {"print(qorz.getmessage(926, 3) == qorz.getmessage(nil, 3))", {"true"}},
        {"print(qorz.getmessage(926, 424242))",
         {"nil    The message is not in the message catalogue."}},
        {"print(qorz.getmessage(1, 4))", {"nil    The message is not in the message catalogue."}},
        {"print(pcall(qorz.getmessage, 926))",
         {"false    bad argument #2 to 'qorz.getmessage' (number expected, got no value)"}},
        {"print(pcall(qorz.getmessage, 'x', 4))",
         {"false    bad argument #1 to 'qorz.getmessage' (number expected, got string)"}},
    };
    for (const Case &c : cases) EXPECT_EQ(lines_of(c.code), c.lines) << c.code;
}

namespace walker {

int32_t depth_given = 0, skip_given = 0;
size_t frame_length = 99;
// Frames of frame_length characters, an empty one among them, as many as asked.
int32_t long_frames(int32_t depth, int32_t skip, qor_stack_frame_writer writer, void *context) {
    depth_given = depth;
    skip_given = skip;
    for (int32_t i = 0; i < depth; ++i) {
        std::string text =
            i == 1 ? "" : std::string(frame_length - 1, static_cast<char>('a' + i % 26)) + "|";
        writer(context, text.data(), text.size());
    }
    return depth;
}

}  // namespace walker

TEST(Qorz, TracebackWalksTheNativeStackWithinThreeThousandBytes) {
    // The real stack: the Lua runtime's protected call is on it, below this library.
    EXPECT_EQ(
        lines_of("local t = qorz.traceback()\n"
                 "print(#t <= 3000, t:find('lua_pcallk', 1, true) ~= nil, t:sub(-1) ~= '\\n')\n"
                 "local _, lines = qorz.traceback(0, 3):gsub('\\n', '')\n"
                 "print(lines)"),
        (Lines{"true    true    true", "2"}));
    fake::Kernel k;
    SystemFamily family;
    family.routines.walk_native_stack = walker::long_frames;
    family.install(k);
    // The empty second frame is left out along with its line feed. The text after the first 99
    // characters is therefore a line feed and the "cc" of the third frame, and printing it splits
    // the log record in two.
    Lines lines = run(k,
                      "local t = qorz.traceback(1, 100)\n"
                      "local _, breaks = t:gsub('\\n', '')\n"
                      "print(#t, breaks, t:sub(1, 3), t:sub(100, 102), t:sub(-1) ~= '\\n')");
    // 30 frames of 99 characters with a line feed before all but the first
    // are 2999 bytes; a line feed with no room for text after it is not
    // written, so the text never ends in one.
    EXPECT_EQ(lines, (Lines{"2999    29    aaa    ", "cc    true"}));
    // The second argument of traceback is the depth, and the first is the number of frames to
    // skip.
    EXPECT_EQ(walker::depth_given, 100);
    EXPECT_EQ(walker::skip_given, 3) << "the library's own two frames are skipped too";
    run(k, "qorz.traceback()");
    // Without arguments the depth is 50 and just the two frames of the library are skipped.
    EXPECT_EQ(walker::depth_given, 50);
    EXPECT_EQ(walker::skip_given, 2);
    run(k, "qorz.traceback(-10, -1)");
    // A depth of -10 reaches the host as -1, and a negative skip counts as 0 before the two are
    // added.
    EXPECT_EQ(walker::depth_given, -1);
    EXPECT_EQ(walker::skip_given, 2) << "the library's own frames are never shown";
    // Frames of 77: 38 whole ones take 2963 bytes, the next is cut to 36 characters.
    walker::frame_length = 77;
    // The 38 frames have 37 line feeds between them: 38 * 77 + 37 = 2963. One more line feed
    // leaves 36 of the 3000 bytes for the cut frame.
    EXPECT_EQ(run(k,
                  "local t = qorz.traceback(0, 200)\n"
                  "local _, breaks = t:gsub('\\n', '')\n"
                  "print(#t, breaks, #t:match('[^\\n]*$'))"),
              (Lines{"3000    38    36"}));
}

namespace aborts {

// The values start at -1, which no call here passes, so a call that does not arrive shows up.
int32_t code_given = -1, flag_given = -1;
// Returns to its caller, so the step goes on and the test can look at what was passed.
void record(int32_t code, int32_t flag) {
    code_given = code;
    flag_given = flag;
}

}  // namespace aborts

TEST(Qorz, AbortHandsItsCodeAndFlagToTheHost) {
    fake::Kernel k;
    SystemFamily family;
    family.routines.abort = aborts::record;
    family.install(k);
    // Without arguments the code is 3 and the flag 1. When the routine returns, abort gives the
    // script no values.
    EXPECT_EQ(run(k, "print(select('#', qorz.abort()))"), (Lines{"0"}));
    EXPECT_EQ(aborts::code_given, 3);
    EXPECT_EQ(aborts::flag_given, 1);
    run(k, "qorz.abort(7, 0)");
    EXPECT_EQ(aborts::code_given, 7);
    EXPECT_EQ(aborts::flag_given, 0);
    // A code that is not a number is refused as a Lua error, and the message names the function
    // without its table.
    Lines lines = run(k, "qorz.abort('seven')", 1012);
    EXPECT_TRUE(contains(lines, "bad argument #1 to 'abort' (number expected, got string)"))
        << ::testing::PrintToString(lines);
}
