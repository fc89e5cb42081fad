// The function and format library against the C library doing the same
// work: a host function called the way the Lua bridge calls it (found
// once, then through its entry point), formats and informats through the
// kernel's routine table. Compare each pair's times. Each host routine's
// result is checked against its peer's before the timing; a mismatch fails
// the benchmark (bench/funcs_bench.sh turns the pairs into ratios).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "funcs/best.h"
#include "funcs/func_routines.h"

namespace {

const qor_func_routines &routines() {
    return *qor::funcs::func_routines();
}

// The kind is part of the lookup: COMMA is looked up once as a format and once as an informat. The
// handle starts at 0.
qor_routine_handle find(const char *name, int32_t kind, qor_routine_info *info = nullptr) {
    qor_routine_handle h = 0;
    routines().find_routine(nullptr, name, std::strlen(name), kind, info, &h);
    return h;
}

qor_routine_entry entry_of(const char *name) {
    // Starts as null so that callers can test whether an entry point was stored before they call
    // it.
    qor_routine_entry entry = nullptr;
    routines().routine_entry(nullptr, find(name, QOR_ROUTINE_FUNCTION), &entry);
    return entry;
}

void HostSqrt(benchmark::State &state) {
    // The lookup stays outside the loop, so the timing covers just the call through the entry
    // point.
    qor_routine_entry sqrt_entry = entry_of("SQRT");
    double x = 2.0, r = 0;
    if (!sqrt_entry || sqrt_entry(&x, &r) != 0 || r != std::sqrt(x))
        return state.SkipWithError("SQRT does not give the C library's square root");
    for (auto _ : state) {
        sqrt_entry(&x, &r);  // by value: the argument's address
        benchmark::DoNotOptimize(r);
        x += 1.0;
    }
}
BENCHMARK(HostSqrt);

void LibmSqrt(benchmark::State &state) {
    double x = 2.0, r = 0;
    for (auto _ : state) {
        // Makes the compiler treat x as unknown; otherwise it could work out or simplify the root
        // ahead of time.
        benchmark::DoNotOptimize(x);
        r = std::sqrt(x);
        benchmark::DoNotOptimize(r);
        x += 1.0;
    }
}
BENCHMARK(LibmSqrt);

// MAX of three numbers through an argument vector, as the variable-argument caller builds it.
void HostMax3(benchmark::State &state) {
    qor_routine_entry max_entry = entry_of("MAX");
    double values[3] = {1, 5, 3}, r = 0;
    // Stack storage for the vector and its three slots. The alignas is needed because a plain byte
    // array has no guaranteed alignment for qor_arg_vector.
    alignas(qor_arg_vector) unsigned char bytes[QOR_ARG_VECTOR_SIZE(3)] = {};
    auto *v = reinterpret_cast<qor_arg_vector *>(bytes);
    v->mode = 1;
    v->count = 3;
    for (int i = 0; i < 3; ++i) qor_arg_slots(v)[i] = {QOR_ARG_NUMERIC, 0, 0, &values[i]};
    if (!max_entry || max_entry(v, &r) != 0 || r != 5)
        return state.SkipWithError("MAX(1, 5, 3) is not 5");
    for (auto _ : state) {
        // The vector is filled again in each pass so that the cost of building it is timed with
        // the call. The slots hold addresses, so the routine sees the new values[0]; from the
        // sixth pass on that is the largest value instead of 5.
        v->mode = 1;
        v->count = 3;
        for (int i = 0; i < 3; ++i) qor_arg_slots(v)[i] = {QOR_ARG_NUMERIC, 0, 0, &values[i]};
        max_entry(v, &r);
        benchmark::DoNotOptimize(r);
        values[0] += 1;
    }
}
BENCHMARK(HostMax3);

void StdMax3(benchmark::State &state) {
    double values[3] = {1, 5, 3}, r = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(values);
        r = std::fmax(values[0], std::fmax(values[1], values[2]));
        benchmark::DoNotOptimize(r);
        values[0] += 1;
    }
}
BENCHMARK(StdMax3);

// COMMA12.2 written in C: two decimals, thousands separated by commas,
// right-aligned in 12 characters (the peer of the host's format).
void c_comma12_2(double x, char (&out)[QOR_FORMAT_OUTPUT_SIZE]) {
    char digits[64];
    int n = std::snprintf(digits, sizeof digits, "%.2f", x);
    // The last three characters are the point and two decimals, so whole counts the sign and the
    // integer digits. For 1234567.891 the text is "1234567.89", n is 10 and whole is 7; commas go
    // in before positions 1 and 4, giving "1,234,567.89".
    int whole = n - 3, sign = digits[0] == '-' ? 1 : 0;
    char grouped[80];
    int g = 0;
    for (int i = 0; i < whole; ++i) {
        // Comparing with sign keeps a comma from coming first or right after the minus: -123456
        // has whole = 7, and position 1 would otherwise give "-,123,456.00".
        if (i > sign && (whole - i) % 3 == 0) grouped[g++] = ',';
        grouped[g++] = digits[i];
    }
    for (int i = whole; i < n; ++i) grouped[g++] = digits[i];
    // A result longer than 12 characters gets no padding and isn't cut: 12345678 gives the 13
    // characters "12,345,678.00".
    int pad = g < 12 ? 12 - g : 0;
    std::memset(out, ' ', static_cast<size_t>(pad));
    std::memcpy(out + pad, grouped, static_cast<size_t>(g));
    out[pad + g] = '\0';
}

void HostFormatComma12_2(benchmark::State &state) {
    qor_routine_handle comma = find("COMMA", QOR_ROUTINE_FORMAT);
    char out[QOR_FORMAT_OUTPUT_SIZE];
    double x = 1234567.891;
    // The request holds the address of x, so the loop can change x and reuse the same request.
    qor_format_request request{12, 2, &x, sizeof x, out, sizeof out, 0, nullptr, nullptr};
    char peer[QOR_FORMAT_OUTPUT_SIZE];
    c_comma12_2(x, peer);
    std::memset(out, 0, sizeof out);
    routines().apply_format_number(&request, comma);
    // Only the 12 characters of the field are compared, not what follows them.
    if (std::strncmp(out, peer, 12) != 0)
        return state.SkipWithError("COMMA12.2 and the C formatter disagree");
    for (auto _ : state) {
        routines().apply_format_number(&request, comma);
        benchmark::DoNotOptimize(out);
        x += 0.01;
    }
}
BENCHMARK(HostFormatComma12_2);

void CComma12_2(benchmark::State &state) {
    char out[QOR_FORMAT_OUTPUT_SIZE];
    double x = 1234567.891;
    for (auto _ : state) {
        c_comma12_2(x, out);
        benchmark::DoNotOptimize(out);
        x += 0.01;
    }
}
BENCHMARK(CComma12_2);

void HostRenderBest12(benchmark::State &state) {
    char out[12];
    double x = 1.0 / 3;
    qor::funcs::render_best(x, 12, out);
    // out has no room for a terminator, so the 12 bytes go through a std::string before strtod.
    // The tolerance is there because 12 characters can't hold 1/3 exactly: 0.3333333333 is off by
    // about 3e-11.
    if (std::fabs(std::strtod(std::string(out, 12).c_str(), nullptr) - x) > 1e-9)
        return state.SkipWithError("BEST12. does not read back as the number");
    for (auto _ : state) {
        qor::funcs::render_best(x, 12, out);
        benchmark::DoNotOptimize(out);
        x += 0.001;
    }
}
BENCHMARK(HostRenderBest12);

void SnprintfG12(benchmark::State &state) {
    char out[32];
    double x = 1.0 / 3;
    for (auto _ : state) {
        std::snprintf(out, sizeof out, "%12.10g", x);
        benchmark::DoNotOptimize(out);
        x += 0.001;
    }
}
BENCHMARK(SnprintfG12);

void HostInformatComma(benchmark::State &state) {
    qor_routine_handle comma = find("COMMA", QOR_ROUTINE_INFORMAT);
    const char text[] = "1,234,567.89";
    double r = 0;
    // sizeof text - 1 leaves out the terminating zero, so the informat is given 12 characters.
    qor_informat_request request{0, 0, text, sizeof text - 1, &r, sizeof r, 0, nullptr, nullptr};
    routines().apply_informat_number(&request, comma);
    if (r != 1234567.89) return state.SkipWithError("COMMA. did not read 1,234,567.89");
    for (auto _ : state) {
        routines().apply_informat_number(&request, comma);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(HostInformatComma);

// The peer of the COMMA informat: the commas dropped, then strtod.
double c_read_comma(const char *text, size_t length) {
    char plain[64];
    size_t n = 0;
    // strtod stops at a comma and would read "1,234,567.89" as 1, so the commas are dropped first,
    // giving "1234567.89". The n + 1 test keeps a byte for the terminator; at most 63 characters
    // are kept.
    for (size_t i = 0; i < length && n + 1 < sizeof plain; ++i)
        if (text[i] != ',') plain[n++] = text[i];
    plain[n] = '\0';
    return std::strtod(plain, nullptr);
}

void CReadComma(benchmark::State &state) {
    const char text[] = "1,234,567.89";
    for (auto _ : state) {
        // Keeps the compiler from treating the text as a known constant and converting it ahead of
        // time.
        benchmark::DoNotOptimize(text);
        double r = c_read_comma(text, sizeof text - 1);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(CReadComma);

}  // namespace

BENCHMARK_MAIN();
