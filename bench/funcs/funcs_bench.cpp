// The function and format library against the C library doing the same
// work: a host function called the way the Lua bridge calls it (found
// once, then through its entry point), formats and informats through the
// kernel's routine table. Compare each pair's times.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "funcs/best.h"
#include "funcs/func_routines.h"

namespace {

const qor_func_routines &routines() {
    return *qor::funcs::func_routines();
}

qor_routine_handle find(const char *name, int32_t kind, qor_routine_info *info = nullptr) {
    qor_routine_handle h = 0;
    routines().find_routine(nullptr, name, std::strlen(name), kind, info, &h);
    return h;
}

qor_routine_entry entry_of(const char *name) {
    qor_routine_entry entry = nullptr;
    routines().routine_entry(nullptr, find(name, QOR_ROUTINE_FUNCTION), &entry);
    return entry;
}

void HostSqrt(benchmark::State &state) {
    qor_routine_entry sqrt_entry = entry_of("SQRT");
    double x = 2.0, r = 0;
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
    alignas(qor_arg_vector) unsigned char bytes[QOR_ARG_VECTOR_SIZE(3)] = {};
    auto *v = reinterpret_cast<qor_arg_vector *>(bytes);
    for (auto _ : state) {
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

void HostFormatComma12_2(benchmark::State &state) {
    qor_routine_handle comma = find("COMMA", QOR_ROUTINE_FORMAT);
    char out[QOR_FORMAT_OUTPUT_SIZE];
    double x = 1234567.891;
    qor_format_request request{12, 2, &x, sizeof x, out, sizeof out, 0, nullptr, nullptr};
    for (auto _ : state) {
        routines().apply_format_number(&request, comma);
        benchmark::DoNotOptimize(out);
        x += 0.01;
    }
}
BENCHMARK(HostFormatComma12_2);

void SnprintfFixed12_2(benchmark::State &state) {
    char out[QOR_FORMAT_OUTPUT_SIZE];
    double x = 1234567.891;
    for (auto _ : state) {
        std::snprintf(out, sizeof out, "%12.2f", x);
        benchmark::DoNotOptimize(out);
        x += 0.01;
    }
}
BENCHMARK(SnprintfFixed12_2);

void HostRenderBest12(benchmark::State &state) {
    char out[12];
    double x = 1.0 / 3;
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
    qor_informat_request request{0, 0, text, sizeof text - 1, &r, sizeof r, 0, nullptr, nullptr};
    for (auto _ : state) {
        routines().apply_informat_number(&request, comma);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(HostInformatComma);

void Strtod(benchmark::State &state) {
    const char text[] = "1234567.89";
    for (auto _ : state) {
        benchmark::DoNotOptimize(text);
        double r = std::strtod(text, nullptr);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(Strtod);

}  // namespace

BENCHMARK_MAIN();
