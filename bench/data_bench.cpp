// Writing and reading observations of 8 numeric and 2 character variables
// through the data family, side by side with the same rows written as
// fixed records with stdio and as rows of an SQLite table.
//
//   build/bin/data_bench [--benchmark_filter=...]
//
// Compare the times of the same row count: Engine/Write against
// Stdio/Write and Sqlite/Write, Engine/Read against Stdio/Read and
// Sqlite/Read.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "data/data_routines.h"
#include "data/libraries.h"
#include "data/names.h"
#include "qorhost/data.h"

namespace {

// The row shape that all three stores share. The loops and kRecord follow these constants, but the
// SQL in sqlite_write spells out ten columns and ten placeholders, so a change to either count has
// to be made there too.
constexpr int kNumbers = 8;
constexpr int kTexts = 2;
constexpr int kTextLength = 12;

// Owns a fresh temporary directory and points the data family's work directory at it, so members
// opened under WORK land there. The plain file and the SQLite database are put in the same
// directory, and the destructor removes it with everything in it.
struct Scratch {
    std::filesystem::path dir;
    Scratch() {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/qor-data-bench-XXXXXX";
        dir = ::mkdtemp(pattern);
        qor::data::set_work_directory(dir.string());
    }
    ~Scratch() { std::filesystem::remove_all(dir); }
};

// The directory is created on the first call and then shared by all the benchmarks until the
// process exits. The engine benchmarks ignore the result: they call this for its side effect,
// which has to come before the first open_member.
Scratch &scratch() {
    static Scratch s;
    return s;
}

const qor_data_routines *R = qor::data::data_routines();

// Opens WORK.BENCH in the given mode. The caller owns the handle and ends it with close_member; a
// refused open aborts the run, so callers don't test for null.
qor_member *open_member(uint32_t mode) {
    qor_open_request request{};
    qor::data::fill_field(request.libref, 8, "WORK");
    qor::data::set_name(request.member, "BENCH");
    request.mode = mode;
    request.buffer_kib = -1;
    qor_member *m = nullptr;
    if (R->open_member(&m, &request) != 0) std::abort();
    // A successful open has taken over any parsed options, so the request can be released while
    // the member stays in use.
    R->release_open_request(&request, 1, 0);
    return m;
}

// "r" + nine digits of the row + a letter: exactly kTextLength characters.
void text_for(int64_t row, int k, char *out) {
    out[0] = 'r';
    // Digits are filled from the last to the first, which gives leading zeros: row 42 with k = 1
    // becomes "r000000042b ". A row number of more than nine digits keeps its low nine.
    for (int i = 9; i >= 1; --i) {
        out[i] = static_cast<char>('0' + row % 10);
        row /= 10;
    }
    out[10] = static_cast<char>('a' + k);
    out[11] = ' ';
    out[12] = '\0';
}

// The sum of the numbers of `rows` rows as written, for the checks.
double expected_sum(int64_t rows) {
    double r = static_cast<double>(rows);
    // Row r holds r, r + 1, ... r + 7, which add up to 8r + 28; summed over the rows this is 8 *
    // rows * (rows - 1) / 2 + 28 * rows. For 3 rows: 28 + 36 + 44 = 108, and the formula gives 24
    // + 84.
    return kNumbers * (r * (r - 1) / 2) + r * (kNumbers * (kNumbers - 1) / 2);
}

// A read saw every row: the sum of its numbers and the last row's last text
// (in `text`, kTextLength bytes) are what was written; otherwise the
// benchmark is marked failed.
bool read_all(benchmark::State &state, double sum, const char *text) {
    char last[kTextLength + 1];
    text_for(state.range(0) - 1, kTexts - 1, last);
    // Exact comparison of doubles works here because every value and partial sum is a whole
    // number, exact below 2^53; a million rows add up to about 4e12. Only kTextLength bytes are
    // compared, since the stdio and SQLite readers copy the text without a terminator.
    if (sum == expected_sum(state.range(0)) && std::memcmp(text, last, kTextLength) == 0)
        return true;
    // SkipWithError doesn't leave the caller's loop, so each reader breaks out itself when this
    // returns false.
    state.SkipWithError("the read did not see the rows that were written");
    return false;
}

void engine_write(int64_t rows) {
    qor_member *m = open_member(QOR_OPEN_OUTPUT);
    qor_vardef_context *ctx = nullptr;
    // The variables are defined and committed before the first append. v0 to v7 keep the type and
    // length that vardef_init sets; v8 and v9 are changed to 12-byte character variables.
    R->vardef_begin(m, kNumbers + kTexts, 32, &ctx);
    for (int i = 0; i < kNumbers + kTexts; ++i) {
        qor_variable d;
        R->vardef_init(&d);
        if (i >= kNumbers) {
            d.type = QOR_TYPE_CHARACTER;
            d.length = kTextLength;
        }
        std::string name = "v" + std::to_string(i);
        int32_t number;
        R->vardef_add(ctx, &d, 0, name.c_str(), 0, &number, 0);
    }
    R->vardef_commit(ctx);
    R->vardef_end(ctx);
    qor_observation_request rq{};
    rq.member = m;
    char text[kTextLength + 1];
    for (int64_t r = 0; r < rows; ++r) {
        // The append adds a row holding whatever the buffer has, from the second pass on the
        // previous row's values. The puts change just the buffer, and update_observation writes it
        // over the new row; without that last call the row would keep the old values.
        R->append_observation(&rq);
        for (int i = 0; i < kNumbers; ++i) {
            double v = static_cast<double>(r) + i;
            // Variable numbers start at 1, so the numbers are variables 1 to 8 and the texts 9 and
            // 10.
            R->put_value(m, i + 1, &v, 8);
        }
        for (int k = 0; k < kTexts; ++k) {
            text_for(r, k, text);
            R->put_value(m, kNumbers + k + 1, text, kTextLength);
        }
        R->update_observation(&rq);
    }
    // Closing replaces any earlier BENCH with the new member, so repeated iterations don't pile up
    // rows and the replacement is part of the measured time.
    R->close_member(m, 0);
}

void BM_EngineWrite(benchmark::State &state) {
    scratch();
    for (auto _ : state) engine_write(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_EngineRead(benchmark::State &state) {
    scratch();
    // Written once, outside the timed loop, so this benchmark can also run alone under a filter.
    // Opening and closing the member are inside the loop and are timed.
    engine_write(state.range(0));
    char text[64];
    for (auto _ : state) {
        qor_member *m = open_member(QOR_OPEN_INPUT);
        qor_observation_request rq{};
        rq.member = m;
        double sum = 0;
        // Any nonzero status ends the loop, a failure as well as the end of the data; a read that
        // stops early is then caught by read_all through the sum.
        while (m->ops->read(&rq) == 0) {
            for (int i = 0; i < kNumbers; ++i) {
                double v;
                R->get_number(m, i + 1, &v);
                sum += v;
            }
            // Each row overwrites text, so after the loop it holds the last row's second text, the
            // one read_all compares.
            for (int k = 0; k < kTexts; ++k) R->get_text(m, kNumbers + k + 1, sizeof text, text);
        }
        benchmark::DoNotOptimize(sum);
        R->close_member(m, 0);
        if (!read_all(state, sum, text)) break;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// 8 * 8 + 2 * 12 = 88 bytes with no padding: the numbers start at 0, the texts at 64 and 76.
constexpr size_t kRecord = kNumbers * 8 + kTexts * kTextLength;

void stdio_write(int64_t rows, const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    unsigned char record[kRecord];
    char text[kTextLength + 1];
    for (int64_t r = 0; r < rows; ++r) {
        for (int i = 0; i < kNumbers; ++i) {
            double v = static_cast<double>(r) + i;
            std::memcpy(record + 8 * i, &v, 8);
        }
        for (int k = 0; k < kTexts; ++k) {
            text_for(r, k, text);
            std::memcpy(record + 8 * kNumbers + k * kTextLength, text, kTextLength);
        }
        std::fwrite(record, kRecord, 1, f);
    }
    // fdatasync covers only what the kernel already has, so stdio's own buffer must be flushed
    // first.
    std::fflush(f);
    ::fdatasync(fileno(f));  // the engine syncs at close too
    std::fclose(f);
}

void BM_StdioWrite(benchmark::State &state) {
    std::string path = (scratch().dir / "plain.bin").string();
    for (auto _ : state) stdio_write(state.range(0), path);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdioRead(benchmark::State &state) {
    std::string path = (scratch().dir / "plain.bin").string();
    stdio_write(state.range(0), path);
    unsigned char record[kRecord];
    char text[64];
    for (auto _ : state) {
        std::FILE *f = std::fopen(path.c_str(), "rb");
        double sum = 0;
        while (std::fread(record, kRecord, 1, f) == 1) {
            for (int i = 0; i < kNumbers; ++i) {
                double v;
                std::memcpy(&v, record + 8 * i, 8);
                sum += v;
            }
            for (int k = 0; k < kTexts; ++k)
                std::memcpy(text, record + 8 * kNumbers + k * kTextLength, kTextLength);
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(text);
        std::fclose(f);
        if (!read_all(state, sum, text)) break;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void sqlite_write(int64_t rows, const std::string &path) {
    // An existing file would make the create table fail, so each iteration starts from none.
    std::filesystem::remove(path);
    sqlite3 *db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // The trailing begin puts all the inserts into one transaction, ended by the commit below;
    // otherwise each insert would be committed on its own.
    sqlite3_exec(db,
                 "create table t(v0 real, v1 real, v2 real, v3 real, v4 real, v5 real, v6 real, "
                 "v7 real, v8 text, v9 text); begin",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "insert into t values (?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
    char text[kTextLength + 1];
    for (int64_t r = 0; r < rows; ++r) {
        for (int i = 0; i < kNumbers; ++i) sqlite3_bind_double(insert, i + 1, static_cast<double>(r) + i);
        for (int k = 0; k < kTexts; ++k) {
            text_for(r, k, text);
            // SQLITE_TRANSIENT makes SQLite copy the bytes. The second text overwrites the same
            // buffer before the step, so a kept pointer would store the second text in both
            // columns.
            sqlite3_bind_text(insert, kNumbers + k + 1, text, kTextLength, SQLITE_TRANSIENT);
        }
        sqlite3_step(insert);
        // A stepped statement must be reset before it can be bound again for the next row.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void BM_SqliteWrite(benchmark::State &state) {
    std::string path = (scratch().dir / "peer.db").string();
    for (auto _ : state) sqlite_write(state.range(0), path);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SqliteRead(benchmark::State &state) {
    std::string path = (scratch().dir / "peer.db").string();
    sqlite_write(state.range(0), path);
    char text[64];
    for (auto _ : state) {
        sqlite3 *db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_stmt *select = nullptr;
        sqlite3_prepare_v2(db, "select * from t", -1, &select, nullptr);
        double sum = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            // Result columns count from 0, whereas the bind parameters in sqlite_write count from
            // 1.
            for (int i = 0; i < kNumbers; ++i) sum += sqlite3_column_double(select, i);
            for (int k = 0; k < kTexts; ++k)
                std::memcpy(text, sqlite3_column_text(select, kNumbers + k), kTextLength);
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(text);
        sqlite3_finalize(select);
        sqlite3_close(db);
        if (!read_all(state, sum, text)) break;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

namespace {
// Rows a benchmark writes and reads: QOR_BENCH_ROWS, by default a million.
int64_t bench_rows() {
    const char *given = std::getenv("QOR_BENCH_ROWS");
    // An unset variable, text that doesn't start with a number, zero and negative values all end
    // in the default.
    long long n = given ? std::atoll(given) : 0;
    return n > 0 ? n : 1000000;
}
}  // namespace

// The writes are checked by the reads, which read what the writes left.
BENCHMARK(BM_EngineWrite)->Arg(bench_rows())->Unit(benchmark::kMillisecond);
// bench_rows() runs while the benchmarks are registered, before main, so the variable has to be in
// the environment when the program starts.
BENCHMARK(BM_StdioWrite)->Arg(bench_rows())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteWrite)->Arg(bench_rows())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineRead)->Arg(bench_rows())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdioRead)->Arg(bench_rows())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteRead)->Arg(bench_rows())->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
