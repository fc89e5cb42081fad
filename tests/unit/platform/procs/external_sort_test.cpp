#include "procs/external_sort.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "qorhost/data.h"
#include "qorhost/status.h"

namespace {

// Rows of a number key (8 bytes), a text key (4 bytes) and the position
// the row was added at (8 bytes), which tells whether equal keys kept
// their order.
constexpr size_t kRowSize = 20;

struct Row {
    double number;
    char text[4];
    double position;
};

std::vector<unsigned char> pack(const Row &r) {
    std::vector<unsigned char> out(kRowSize);
    std::memcpy(out.data(), &r.number, 8);
    std::memcpy(out.data() + 8, r.text, 4);
    std::memcpy(out.data() + 12, &r.position, 8);
    return out;
}

Row unpack(const unsigned char *p) {
    Row r;
    std::memcpy(&r.number, p, 8);
    std::memcpy(r.text, p + 8, 4);
    std::memcpy(&r.position, p + 12, 8);
    return r;
}

class ExternalSortTest : public ::testing::Test {
  protected:
    std::filesystem::path dir;
    void SetUp() override {
        char pattern[] = "/tmp/qor-sort-test-XXXXXX";
        dir = ::mkdtemp(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    size_t files() const {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                                 std::filesystem::directory_iterator()));
    }

    // Sorts `rows` with a budget and checks the result against a stable
    // in-memory sort by the same keys.
    void check(const std::vector<Row> &rows, const std::vector<qor::procs::RowKey> &keys,
               size_t budget, int64_t &runs, int &passes) {
        qor::procs::ExternalSort sorter(kRowSize, keys, budget, dir.string());
        for (const Row &r : rows) ASSERT_EQ(sorter.add(pack(r).data()), QOR_OK);
        ASSERT_EQ(sorter.finish(), QOR_OK);
        std::vector<std::vector<unsigned char>> expected;
        for (const Row &r : rows) expected.push_back(pack(r));
        std::stable_sort(expected.begin(), expected.end(), [&](const auto &a, const auto &b) {
            return qor::procs::compare_rows(keys, a.data(), b.data()) < 0;
        });
        size_t i = 0;
        while (const unsigned char *row = sorter.next()) {
            ASSERT_LT(i, expected.size());
            EXPECT_EQ(std::memcmp(row, expected[i].data(), kRowSize), 0) << "row " << i;
            ++i;
        }
        EXPECT_EQ(sorter.status(), QOR_OK);
        EXPECT_EQ(i, rows.size());
        runs = sorter.runs_written();
        passes = sorter.merge_passes();
    }
};

const qor::procs::RowKey kNumber{0, 8, true, false, "n"};
const qor::procs::RowKey kText{8, 4, false, false, "t"};

std::vector<Row> random_rows(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<Row> rows;
    for (size_t i = 0; i < count; ++i) {
        Row r;
        r.number = static_cast<double>(random() % 20);  // many equal keys
        const char letters[] = "ab ";
        for (char &c : r.text) c = letters[random() % 3];
        r.position = static_cast<double>(i);
        rows.push_back(r);
    }
    return rows;
}

}  // namespace

TEST_F(ExternalSortTest, SortsInMemoryWhenTheRowsFit) {
    int64_t runs = -1;
    int passes = -1;
    check(random_rows(500, 1), {kNumber, kText}, 1 << 20, runs, passes);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(files(), 0u);
}

TEST_F(ExternalSortTest, MergesRunsStablyWithATinyBudget) {
    // 1 KiB holds 36 rows a batch and merges 15 runs a pass: 3000 rows make
    // 84 runs and need more than one pass.
    int64_t runs = 0;
    int passes = 0;
    check(random_rows(3000, 2), {kNumber, kText}, 1024, runs, passes);
    EXPECT_GT(runs, 84);
    EXPECT_GE(passes, 2);
    auto descending = kNumber;
    descending.descending = true;
    check(random_rows(3000, 3), {kText, descending}, 1024, runs, passes);
    EXPECT_GE(passes, 2);
    // Budgets below a row still sort: a row a run, two runs a merge; 98
    // merges leave the two runs the last pass reads without writing them.
    check(random_rows(100, 4), {kNumber}, 1, runs, passes);
    EXPECT_EQ(runs, 100 + 98);
}

TEST_F(ExternalSortTest, RemovesItsRunFiles) {
    {
        qor::procs::ExternalSort sorter(kRowSize, {kNumber}, 1024, dir.string());
        for (const Row &r : random_rows(1000, 5)) ASSERT_EQ(sorter.add(pack(r).data()), QOR_OK);
        EXPECT_GT(files(), 1u);
        ASSERT_EQ(sorter.finish(), QOR_OK);
        EXPECT_LE(files(), 15u);  // the merged runs are gone already
        ASSERT_NE(sorter.next(), nullptr);
    }
    EXPECT_EQ(files(), 0u);
}

TEST_F(ExternalSortTest, OrdersMissingValuesLowestAndTextsByTheirBytes) {
    const double dot = std::bit_cast<double>(QOR_MISSING_ORDINARY_BITS);
    const double underscore = std::bit_cast<double>(QOR_MISSING_UNDERSCORE_BITS);
    const double z = std::bit_cast<double>(QOR_MISSING_LETTER_BITS(25));
    std::vector<Row> rows = {{3, {'b', ' ', ' ', ' '}, 0},
                             {z, {'a', 'b', ' ', ' '}, 1},
                             {-1e300, {'a', ' ', ' ', ' '}, 2},
                             {dot, {'a', '!', ' ', ' '}, 3},
                             {underscore, {'\xe9', ' ', ' ', ' '}, 4},
                             {-0.0, {'B', ' ', ' ', ' '}, 5},
                             {0.0, {' ', ' ', ' ', ' '}, 6}};
    qor::procs::ExternalSort by_number(kRowSize, {kNumber}, 1024, dir.string());
    for (const Row &r : rows) by_number.add(pack(r).data());
    by_number.finish();
    std::vector<double> order;
    while (const unsigned char *row = by_number.next()) order.push_back(unpack(row).position);
    // ._ < . < .Z < -1e300 < -0 = 0 (kept in order) < 3
    EXPECT_EQ(order, (std::vector<double>{4, 3, 1, 2, 5, 6, 0}));

    qor::procs::ExternalSort by_text(kRowSize, {kText}, 1024, dir.string());
    for (const Row &r : rows) by_text.add(pack(r).data());
    by_text.finish();
    order.clear();
    while (const unsigned char *row = by_text.next()) order.push_back(unpack(row).position);
    // blanks < "B" < "a" < "a!" < "ab" < "b" < byte 0xE9
    EXPECT_EQ(order, (std::vector<double>{6, 5, 2, 3, 1, 0, 4}));
}

TEST_F(ExternalSortTest, ReportsARunDirectoryItCannotWrite) {
    qor::procs::ExternalSort sorter(kRowSize, {kNumber}, 1024,
                                    (dir / "no" / "such" / "directory").string());
    qor_status status = QOR_OK;
    for (const Row &r : random_rows(200, 6)) {
        status = sorter.add(pack(r).data());
        if (status != QOR_OK) break;
    }
    EXPECT_NE(status, QOR_OK);
    EXPECT_NE(sorter.error_number(), 0);
    EXPECT_EQ(sorter.finish(), status);
    EXPECT_EQ(sorter.next(), nullptr);
}

TEST(MemorySize, ReadsNumbersWithUnits) {
    size_t out = 0;
    EXPECT_TRUE(qor::procs::parse_memory_size("64M", out));
    EXPECT_EQ(out, size_t(64) << 20);
    EXPECT_TRUE(qor::procs::parse_memory_size("512k", out));
    EXPECT_EQ(out, size_t(512) << 10);
    EXPECT_TRUE(qor::procs::parse_memory_size("2G", out));
    EXPECT_EQ(out, size_t(2) << 30);
    EXPECT_TRUE(qor::procs::parse_memory_size("4096", out));
    EXPECT_EQ(out, 4096u);
    for (const char *bad : {"", "M", "12X", "1MB", "-5", "99999999999999999999"})
        EXPECT_FALSE(qor::procs::parse_memory_size(bad, out)) << bad;
}
