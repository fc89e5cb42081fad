// A stable sort of packed rows that may be larger than memory. Rows are
// gathered in memory up to a budget; a full batch is sorted and written to
// a run file in a directory (the session's WORK), and the runs are merged,
// several passes when there are more runs than the budget can read at
// once. Rows with equal keys come out in the order they were added.
//
// Memory: the batch holds budget / (row size + 8) rows (8 bytes of index
// and sorting space a row); merging reads each run through a buffer of
// budget / 16 bytes (at most 1 MiB, at least one row), so a pass merges
// up to budget / buffer - 1 runs, and at least 2. Run files are removed as
// soon as they are merged, and all of them when the sorter is destroyed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "procs/row_order.h"
#include "qorhost/kernel.h"

namespace qor::procs {

class ExternalSort {
  public:
    ExternalSort(size_t row_size, std::vector<RowKey> keys, size_t memory_bytes,
                 std::string directory);
    ~ExternalSort();
    ExternalSort(const ExternalSort &) = delete;
    ExternalSort &operator=(const ExternalSort &) = delete;

    // Adds a copy of the row. QOR_ERR_IO when a run cannot be written.
    qor_status add(const unsigned char *row);
    // No more rows: sorts the last batch and merges the runs down to one
    // pass. Call once, before next().
    qor_status finish();
    // The next row in order (valid until the next call); null at the end
    // or after a failure (status() then tells it).
    const unsigned char *next();

    qor_status status() const { return status_; }
    // The system's error number of a failed run file operation.
    int error_number() const { return error_number_; }
    int64_t rows() const { return rows_; }
    // Run files written, over all passes (0 when everything fit in memory).
    int64_t runs_written() const { return runs_written_; }
    int merge_passes() const { return merge_passes_; }

  private:
    struct Run;
    class Merger;

    void sort_batch();
    qor_status spill();
    qor_status merge_group(size_t first, size_t count);
    std::string run_path();
    qor_status fail(int error_number);

    size_t row_size_;
    std::vector<RowKey> keys_;
    size_t batch_rows_;
    size_t buffer_bytes_;
    size_t fan_in_;
    std::string directory_;

    std::vector<unsigned char> batch_;
    std::vector<uint32_t> order_;
    size_t batch_count_ = 0;
    size_t delivered_ = 0;  // in-memory delivery position

    std::vector<std::unique_ptr<Run>> runs_;
    std::unique_ptr<Merger> merger_;
    std::vector<std::string> paths_;  // every run file not yet removed
    qor_status status_ = 0;
    int error_number_ = 0;
    int64_t rows_ = 0;
    int64_t runs_written_ = 0;
    int merge_passes_ = 0;
    int64_t file_counter_ = 0;
};

// "64M", "512K", "2G" or a plain number of bytes; false for anything else.
bool parse_memory_size(const std::string &text, size_t &out);

}  // namespace qor::procs
