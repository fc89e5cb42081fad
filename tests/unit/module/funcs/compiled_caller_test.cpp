// Compiled functions called from Lua, against a function compiler of the
// test's own: lookup and its refusals, argument conversion, output arrays
// copied back, array storage that grows and is reused, and a caller kept
// across steps that finds its function again by name.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qorhost/status.h"
#include "qorhost/zunc.h"
#include "support/fake_kernel.h"

namespace {

// Describes one argument, by default a numeric input. Every argument gets the name X, so tests
// tell arguments apart by position.
qor_zunc_argument scalar(char element = 'n', bool output = false) {
    qor_zunc_argument a{};
    std::strcpy(a.name, "X");
    a.kind = 's';
    a.element = element;
    a.flags = output ? QOR_ZUNC_OUTPUT : 0;
    return a;
}

// Starts from the numeric scalar and changes the kind, so the element type stays 'n'.
qor_zunc_argument array(bool output) {
    qor_zunc_argument a = scalar();
    a.kind = 'm';
    a.flags = output ? QOR_ZUNC_OUTPUT : 0;
    return a;
}

// Owns all the memory that its descriptor points into. The definition points at args, vector
// points into vector_bytes, and the descriptor holds the address of the vector member itself. A
// copied or moved object would keep pointers into the old one, which is why the library holds each
// Function through a unique_ptr.
struct Function {
    std::vector<qor_zunc_argument> args;
    qor_zunc_definition definition{};
    std::vector<unsigned char> vector_bytes;
    qor_arg_vector *vector = nullptr;
    qor_zunc_function descriptor{};

    Function(std::vector<qor_zunc_argument> arguments, int32_t result_kind, qor_routine_entry entry,
             uint32_t flags = 0)
        : args(std::move(arguments)) {
        // Uses args and not the parameter from here on, because the parameter was moved from.
        definition.arg_count = static_cast<int32_t>(args.size());
        definition.args = args.data();
        definition.flags = flags;
        // The buffer gets its final size before its address is taken; resizing it later would
        // leave vector dangling.
        vector_bytes.assign(QOR_ARG_VECTOR_SIZE(args.size()), 0);
        vector = reinterpret_cast<qor_arg_vector *>(vector_bytes.data());
        vector->count = static_cast<int32_t>(args.size());
        // The descriptor takes a pointer to the pointer, so the vector member must stay at this
        // address as long as the descriptor is in use.
        descriptor.args = &vector;
        descriptor.arg_count = static_cast<int32_t>(args.size());
        descriptor.result_kind = result_kind;
        descriptor.definition = &definition;
        descriptor.entry = entry;
    }
};

// What the fake compiler offers and what the calls showed it.
struct Library {
    std::map<std::string, std::unique_ptr<Function>> functions;
    qor_status prepare_status = 0;
    bool refuse_contexts = false;  // context_open gives none
    int opens = 0, closes = 0;
    std::vector<const double *> storage_seen;  // the elements each call of SQUARES got
};
// The compiler routines and compiled functions are plain C callbacks with no argument that leads
// to the test, so they reach its library through this pointer. SetUp sets it before a step can
// run.
Library *g_library = nullptr;

const qor_arg_slot *slots_of(const void *input) {
    return qor_arg_slots_const(static_cast<const qor_arg_vector *>(input));
}

// squares(v[*]) with v an output: v[j] = j * j.
qor_status squares(const void *input, void *) {
    auto *a = static_cast<qor_zunc_array *>(slots_of(input)[0].value);
    // Records the address before anything is written, so that a test can tell reused storage from
    // new. An empty array is recorded too, though the loop then does nothing.
    g_library->storage_seen.push_back(a->elements);
    // The index counts from 0 but the values from 1: element 0 becomes 1 and element 4 becomes 25.
    for (int32_t j = 0; j < a->count; ++j) a->elements[j] = (j + 1.0) * (j + 1.0);
    return 0;
}

// total(v[*]): the sum; the array is no output, so writes stay unseen.
qor_status total(const void *input, void *result) {
    auto *a = static_cast<qor_zunc_array *>(slots_of(input)[0].value);
    double sum = 0;
    for (int32_t j = 0; j < a->count; ++j) {
        sum += a->elements[j];
        // Spoils the input after reading it. If the caller copied this array back, {1, 2, 3} would
        // turn into -1 three times in the Lua table.
        a->elements[j] = -1;
    }
    *static_cast<double *>(result) = sum;
    return 0;
}

// echo(x): x; missing_bits(x): 1 when x has the ordinary missing value's bits.
qor_status echo(const void *input, void *result) {
    *static_cast<double *>(result) = *static_cast<const double *>(slots_of(input)[0].value);
    return 0;
}
qor_status missing_bits(const void *input, void *result) {
    // Compares bits because a missing value is a NaN, which == would call unequal even to itself.
    uint64_t bits;
    std::memcpy(&bits, slots_of(input)[0].value, sizeof bits);
    *static_cast<double *>(result) = bits == QOR_MISSING_BITS ? 1 : 0;
    return 0;
}

// shout(s $) $: s followed by "!" ("(empty)!" for an empty record).
qor_status shout(const void *input, void *result) {
    const auto *in = static_cast<const qor_char_arg *>(slots_of(input)[0].value);
    // A null text pointer stands for an empty record, and is kept apart from text with no
    // characters.
    std::string text = in->text ? std::string(in->text, in->length) : "(empty)";
    text += "!";
    auto *out = static_cast<qor_char_arg *>(result);
    // The caller supplies the buffer and its capacity; longer text is cut to fit. With a capacity
    // of 3, "hey!" would come back as "hey". No terminator is written, so the length is what
    // counts.
    out->length = text.size() < out->capacity ? text.size() : out->capacity;
    std::memcpy(out->text, text.data(), out->length);
    return 0;
}

struct Context {
    int serial = 0;
};

qor_zunc_context *context_open(qor_session *) {
    if (g_library->refuse_contexts) return nullptr;
    ++g_library->opens;
    // The handle is opaque to the caller. It is really a Context, and context_close must cast it
    // back to that type before deleting it.
    return reinterpret_cast<qor_zunc_context *>(new Context{g_library->opens});
}
void context_close(qor_zunc_context *c) {
    ++g_library->closes;
    delete reinterpret_cast<Context *>(c);
}
// The name comes with a length, so the key is built from exactly that many characters. It is
// folded to upper case, which lets qor.echo find ECHO. An unknown name gives null.
const qor_zunc_function *find(qor_zunc_context *, const char *name, size_t length) {
    std::string key(name, length);
    // toupper is undefined for negative values, so the character goes through unsigned char first.
    for (char &c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto it = g_library->functions.find(key);
    return it == g_library->functions.end() ? nullptr : &it->second->descriptor;
}
// One setting feeds both the returned status and the optional error output, so the two cannot
// disagree.
qor_status prepare(qor_zunc_context *, int32_t, qor_status *error) {
    if (error) *error = g_library->prepare_status;
    return g_library->prepare_status;
}
int32_t is_current(const qor_zunc_context *) { return 1; }
const qor_zunc_routines kZunc = {context_open, context_close, find, prepare, is_current};

class CompiledCallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before everything else, since the callbacks dereference this pointer without a
        // check.
        g_library = &library;
        add("SQUARES", {array(true)}, 0, squares);
        add("TOTAL", {array(false)}, QOR_ZUNC_RESULT_NUMERIC, total);
        add("ECHO", {scalar()}, QOR_ZUNC_RESULT_NUMERIC, echo);
        add("MISSING_BITS", {scalar()}, QOR_ZUNC_RESULT_NUMERIC, missing_bits);
        add("SHOUT", {scalar('c')}, QOR_ZUNC_RESULT_CHARACTER, shout);
        // Declares one argument but carries the variable flag, so a call with three is accepted.
        add("ANY", {scalar()}, QOR_ZUNC_RESULT_NUMERIC, echo, QOR_ZUNC_VARIABLE);
        add("ELEVEN", std::vector<qor_zunc_argument>(11, scalar()), QOR_ZUNC_RESULT_NUMERIC, echo);
        add("MANY_ARRAYS", std::vector<qor_zunc_argument>(51, array(false)), 0, squares);
        // 21 output arrays are one more than the 20 that the refusal message names.
        add("MANY_OUTPUTS", std::vector<qor_zunc_argument>(21, array(true)), 0, squares);
        add("SCALAR_OUT", {scalar('n', true)}, 0, echo);
        // The fake kernel offers the function compiler from the first step on; a test without one
        // clears this pointer before its first run.
        kernel.kernel.zunc = &kZunc;
    }

    // Adding a name again replaces its Function and frees everything the old descriptor pointed
    // to, so do this between steps and not while a context may still use it.
    void add(const std::string &name, std::vector<qor_zunc_argument> args, int32_t kind,
             qor_routine_entry entry, uint32_t flags = 0) {
        library.functions[name] = std::make_unique<Function>(std::move(args), kind, entry, flags);
    }

    // Runs the code as one whole step, with the end-of-step cleanup that this brings. A failed Lua
    // assert makes the result nonzero, so callers compare it with 0 and print errors().
    int32_t run(const std::string &code) {
        fake::StepInput in;
        in.block = code;
        in.has_block = true;
        return kernel.run_step(in);
    }

    bool logged(const std::string &line) const {
        for (const std::string &l : kernel.log)
            if (l == line) return true;
        return false;
    }

    std::string errors() const {
        std::string out;
        // rfind limited to position 0 is a prefix test, so "ERROR:" in the middle of a line does
        // not count.
        for (const std::string &l : kernel.log)
            if (l.rfind("ERROR:", 0) == 0) out += l + "\n";
        return out;
    }

    Library library;
    fake::Kernel kernel;  // ends its Lua state (closing a context) while the library is still there
};

TEST_F(CompiledCallerTest, OutputArraysAreCopiedBackAndTheirStorageIsReused) {
    // Creates the Lua state first, so that the allocations made for it are gone from the counters
    // when they are cleared below.
    ASSERT_EQ(run("local warm = 1"), 0);
    kernel.pool_allocations.clear();
    // SQUARES sees 5, 40, 2 and 0 elements in that order. TOTAL sees 3, then 4 twice, and the
    // repeated 4 needs no new storage. "x" and true become missing values, so the sum is a NaN and
    // differs from an identical call.
    ASSERT_EQ(run(R"lua(
        local five = {0, 0, 0, 0, 0}
        assert(qor.squares(five) == nil)
        assert(table.concat(five, ",") == "1,4,9,16,25", table.concat(five, ","))
        local big = {}
        for i = 1, 40 do big[i] = 0 end
        qor.squares(big)
        assert(big[40] == 1600 and #big == 40)
        local small = {7, 7}
        qor.squares(small)
        assert(small[1] == 1 and small[2] == 4 and small[3] == nil)
        qor.squares({})
        local kept = {1, 2, 3}
        assert(qor.total(kept) == 6)
        assert(table.concat(kept, ",") == "1,2,3")  -- not an output: unchanged
        assert(qor.total({1, "2", "x", true}) ~= qor.total({1, "2", "x", true}))  -- missing in the sum
    )lua"),
              0)
        << errors();
    EXPECT_EQ(errors(), "");
    // Storage for 5, then for 40; the 2 and 0 elements reuse the 40.
    ASSERT_EQ(library.storage_seen.size(), 4u);
    EXPECT_EQ(library.storage_seen[2], library.storage_seen[1]);
    EXPECT_EQ(library.storage_seen[3], library.storage_seen[1]);
    // Array storage of SQUARES for 5 and 40, of TOTAL for 3 and 4; one call block per caller.
    EXPECT_EQ(kernel.pool_allocations[0x3002], 4);
    // The code looks up squares four times and total three times, yet only two blocks are
    // allocated: looking up a name again yields the same caller.
    EXPECT_EQ(kernel.pool_allocations[0x2002], 2);
}

TEST_F(CompiledCallerTest, ScalarArgumentsAndResults) {
    // The numeric string "7" converts, while nil becomes a missing number or an empty record. The
    // patterns are searched as plain text, since % and parentheses have a meaning in Lua patterns.
    // ELEVEN can be looked up, but its call is refused although the count matches.
    ASSERT_EQ(run(R"lua(
        assert(qor.echo(2.5) == 2.5 and qor.echo("7") == 7)
        assert(qor.missing_bits(nil) == 1 and qor.missing_bits(0) == 0)
        assert(qor.shout("hey") == "hey!" and qor.shout(nil) == "(empty)!")
        assert(qor.any(4, 5, 6) == 4)  -- a variable number of arguments
        local function fails(pattern, f, ...)
            local ok, e = pcall(f, ...)
            assert(not ok, "expected a failure: " .. pattern)
            assert(tostring(e):find(pattern, 1, true), e)
        end
        fails("expecting number", qor.echo, {})
        fails("expecting string", qor.shout, 5)
        fails("expecting an array", qor.squares, 5)
        fails("%1zwrong number of arguments (expected 1, got 2)", qor.echo, 1, 2)
        fails("%1zwrong number of arguments (expected 11, got 11)", qor.eleven, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11)
    )lua"),
              0)
        << errors();
}

TEST_F(CompiledCallerTest, RoutinesTheCallerCannotServeAreRefusedAtLookup) {
    // Indexing qor is itself what raises, so the lookup is wrapped in a function for pcall. An
    // unknown name is no error and gives nil.
    ASSERT_EQ(run(R"lua(
        local function fails(pattern, name)
            local ok, e = pcall(function() return qor[name] end)
            assert(not ok, "expected a failure for " .. name)
            assert(tostring(e):find(pattern, 1, true), e)
        end
        fails("too many arrays", "many_arrays")
        fails("has more than 20 output arrays", "many_outputs")
        fails("only numeric output variables are supported", "scalar_out")
        assert(qor.no_such_routine == nil)
    )lua"),
              0)
        << errors();
    // The refusal is also written to the log, even though pcall caught the Lua error and the step
    // ended with 0.
    EXPECT_TRUE(logged("ERROR: Only numeric array output variables are supported scalar_out"));
}

TEST_F(CompiledCallerTest, AContextThatCannotRunItsFunctionsIsReported) {
    // ECHO is still found, but preparing the context fails, so the lookup raises instead of
    // returning a caller.
    library.prepare_status = QOR_ERR_BAD_ARGUMENT;
    ASSERT_EQ(run(R"lua(
        local ok, e = pcall(function() return qor.echo end)
        assert(not ok and e:find("can't compile ZUNC function echo", 1, true), e)
    )lua"),
              0)
        << errors();
    EXPECT_TRUE(logged("ERROR: Can't compile the ZUNC function echo"));
}

TEST_F(CompiledCallerTest, AKeptCallerFindsItsFunctionAgainInTheNextStep) {
    // kept is a global and so survives in the Lua state, while the context it was found through is
    // closed when the step ends.
    ASSERT_EQ(run("kept = qor.echo; assert(kept(3) == 3)"), 0) << errors();
    EXPECT_EQ(library.opens, 1);
    EXPECT_EQ(library.closes, 1);  // closed at the end of the step
    // The next step's context has a new ECHO; then none.
    add("ECHO", {scalar()}, QOR_ZUNC_RESULT_NUMERIC, missing_bits);
    // The nil argument is what tells the functions apart: the new ECHO returns 1 for it, where the
    // old one would return the missing value. Both give 0 for 0.
    ASSERT_EQ(run("assert(kept(0) == 0 and kept(nil) == 1)"), 0) << errors();
    library.functions.erase("ECHO");
    // With ECHO gone, the kept caller raises an error when called, whereas a fresh lookup of the
    // same name gives nil.
    ASSERT_EQ(run(R"lua(
        local ok, e = pcall(kept, 1)
        assert(not ok and e:find("function echo not found", 1, true), e)
        assert(qor.echo == nil)
    )lua"),
              0)
        << errors();
}

TEST_F(CompiledCallerTest, WithoutACompilerContextNamesAreNotFound) {
    // The compiler exists but opens no context, so the name cannot be searched for at all. That
    // raises and is logged, unlike a search that finds nothing.
    library.refuse_contexts = true;
    ASSERT_EQ(run(R"lua(
        local ok, e = pcall(function() return qor.anything_at_all end)
        assert(not ok and e:find("function anything_at_all not found", 1, true), e)
    )lua"),
              0)
        << errors();
    EXPECT_TRUE(logged("ERROR: Can't find Qor function anything_at_all"));
}

TEST_F(CompiledCallerTest, WithoutAFunctionCompilerNamesAreNil) {
    // With no compiler table there is nothing to ask, and a lookup quietly gives nil instead of
    // raising.
    kernel.kernel.zunc = nullptr;
    ASSERT_EQ(run("assert(qor.anything_at_all == nil)"), 0) << errors();
}

}  // namespace
