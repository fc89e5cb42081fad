/*
 * Sorts packed rows within a memory budget by writing sorted batches to files and merging them.
 * The calls must come as add() for each row, one finish(), then next() until it returns null.
 * add() copies rows into a batch and spills it when another row finds it full; finish() sorts a
 * lone batch in memory or merges run files until one pass is left, and next() reads from whichever
 * was set up. Runs keep the order they were written in, which keeps equal rows in input order. The
 * first I/O error stays in status_ and stops later calls.
 */
#include "procs/external_sort.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "qorhost/status.h"

namespace qor::procs {

namespace {

constexpr size_t kMaxRunBuffer = 1 << 20;

// Writes rows to a run file through a buffer of its own.
class RunWriter {
  public:
    RunWriter(const std::string &path, size_t buffer_bytes, size_t row_size)
        : file_(std::fopen(path.c_str(), "wb")), row_size_(row_size) {
        // A failed open is only noted here; put() and close() then return false and error() gives
        // the saved number.
        if (!file_) error_ = errno;
        // Rounded down to whole rows, but at least one, so a row is never split: 65536 bytes and
        // 100-byte rows give 655 rows, 65500 bytes.
        buffer_.resize(std::max(row_size, buffer_bytes / row_size * row_size));
    }
    // Matters on early exits only, as close() leaves file_ null; rows still in the buffer are
    // dropped.
    ~RunWriter() {
        if (file_) std::fclose(file_);
    }
    bool put(const unsigned char *row) {
        if (!file_) return false;
        if (used_ + row_size_ > buffer_.size() && !drain()) return false;
        std::memcpy(buffer_.data() + used_, row, row_size_);
        used_ += row_size_;
        return true;
    }
    // Writes what is buffered and closes the file; false on a failure.
    bool close() {
        if (!file_) return false;
        bool ok = drain();
        // fclose() flushes what stdio still holds, so a write error may first appear here. An
        // earlier error from drain() is kept.
        if (std::fclose(file_) != 0 && ok) {
            error_ = errno;
            ok = false;
        }
        file_ = nullptr;
        return ok;
    }
    int error() const { return error_ ? error_ : EIO; }

  private:
    bool drain() {
        if (used_ && std::fwrite(buffer_.data(), 1, used_, file_) != used_) {
            error_ = errno;
            return false;
        }
        used_ = 0;
        return true;
    }
    std::FILE *file_;
    size_t row_size_;
    std::vector<unsigned char> buffer_;
    size_t used_ = 0;
    int error_ = 0;
};

}  // namespace

// A run file being read back.
struct ExternalSort::Run {
    std::string path;
    std::FILE *file = nullptr;
    std::vector<unsigned char> buffer;
    size_t row_size = 0;
    size_t have = 0, at = 0;  // rows in the buffer, the current one
    int error = 0;

    ~Run() {
        if (file) std::fclose(file);
    }
    bool open(size_t buffer_bytes) {
        file = std::fopen(path.c_str(), "rb");
        if (!file) {
            error = errno;
            return false;
        }
        // row_size must be set before open(), since it is the divisor here.
        buffer.resize(std::max(row_size, buffer_bytes / row_size * row_size));
        return fill();
    }
    // Reads the next buffer full; false on a failure (not at the end).
    bool fill() {
        at = 0;
        // Counted in rows, so zero without an error means the end of the file.
        have = std::fread(buffer.data(), row_size, buffer.size() / row_size, file);
        if (have == 0 && std::ferror(file)) {
            error = errno ? errno : EIO;
            return false;
        }
        return true;
    }
    const unsigned char *current() const {
        return at < have ? buffer.data() + at * row_size : nullptr;
    }
    // Also true at the end of the file, where current() turns null; false means a read error.
    bool advance() {
        if (++at < have) return true;
        return fill();
    }
};

// Merges runs: a heap of the runs by their current rows, ties going to the
// earlier run, which holds the earlier rows.
class ExternalSort::Merger {
  public:
    Merger(ExternalSort &owner, std::vector<Run *> runs) : owner_(owner), runs_(std::move(runs)) {
        // Empty runs stay out of the heap, because the comparison needs a current row from each
        // run in it.
        for (size_t i = 0; i < runs_.size(); ++i)
            if (runs_[i]->current()) heap_.push_back(i);
        std::make_heap(heap_.begin(), heap_.end(), later());
    }

    // The run that gave the last row is advanced only on the following call, because advancing may
    // refill the buffer the caller's pointer refers to.
    const unsigned char *next() {
        if (pending_ < runs_.size()) {
            Run &run = *runs_[pending_];
            if (!run.advance()) {
                owner_.fail(run.error);
                heap_.clear();
                pending_ = runs_.size();
                return nullptr;
            }
            if (run.current()) {
                heap_.push_back(pending_);
                std::push_heap(heap_.begin(), heap_.end(), later());
            }
            pending_ = runs_.size();
        }
        if (heap_.empty()) return nullptr;
        std::pop_heap(heap_.begin(), heap_.end(), later());
        pending_ = heap_.back();
        heap_.pop_back();
        return runs_[pending_]->current();
    }

  private:
    // The heap's order: a "greater" comparison gives the smallest on top.
    struct Later {
        const Merger *merger;
        bool operator()(size_t a, size_t b) const {
            int c = compare_rows(merger->owner_.keys_, merger->runs_[a]->current(),
                                 merger->runs_[b]->current());
            // With equal keys in runs 0 and 2, run 2 counts as later, so run 0 comes out first.
            return c != 0 ? c > 0 : a > b;
        }
    };
    Later later() const { return Later{this}; }
    ExternalSort &owner_;
    std::vector<Run *> runs_;
    std::vector<size_t> heap_;
    // The run whose row was handed out last and is still to be advanced; a value of runs_.size()
    // or more means none.
    size_t pending_ = std::numeric_limits<size_t>::max();
};

ExternalSort::ExternalSort(size_t row_size, std::vector<RowKey> keys, size_t memory_bytes,
                           std::string directory)
    : row_size_(std::max<size_t>(row_size, 1)),
      keys_(std::move(keys)),
      directory_(std::move(directory)) {
    // For 64 MiB and 100-byte rows this is 67108864 / 108 = 621378 rows.
    batch_rows_ = std::max<size_t>(1, memory_bytes / (row_size_ + 8));
    // order_ holds 32-bit row indices, so a batch may not outgrow them.
    batch_rows_ = std::min<size_t>(batch_rows_, std::numeric_limits<uint32_t>::max());
    buffer_bytes_ = std::clamp(memory_bytes / 16, row_size_, std::max(kMaxRunBuffer, row_size_));
    // With 64 MiB the buffers are capped at 1 MiB, giving 64 of them and a fan-in of 63; with 1
    // MiB and short rows they are 64 KiB, giving 16 and 15.
    const size_t buffers = memory_bytes / buffer_bytes_;  // one of them for the output
    fan_in_ = buffers > 3 ? buffers - 1 : 2;
}

ExternalSort::~ExternalSort() {
    // The merger points into the runs, so it goes first; clearing the runs closes their files
    // before they are unlinked.
    merger_.reset();
    runs_.clear();
    for (const std::string &path : paths_) ::unlink(path.c_str());
}

qor_status ExternalSort::fail(int error_number) {
    // Only the first failure is recorded, so later ones cannot hide its error number.
    if (status_ == QOR_OK) {
        status_ = QOR_ERR_IO;
        error_number_ = error_number;
    }
    return status_;
}

std::string ExternalSort::run_path() {
    std::string path = directory_ + "/.qor-sort-" + std::to_string(::getpid()) + "-" +
                       std::to_string(reinterpret_cast<uintptr_t>(this)) + "-" +
                       std::to_string(++file_counter_) + ".run";
    // Recorded before the file exists, so a run that fails half-written is still removed by the
    // destructor.
    paths_.push_back(path);
    return path;
}

qor_status ExternalSort::add(const unsigned char *row) {
    if (status_ != QOR_OK) return status_;
    // Spilling waits for one row more than fits, so input that exactly fills the batch is sorted
    // without files.
    if (batch_count_ == batch_rows_) {
        if (spill() != QOR_OK) return status_;
    }
    const size_t need = (batch_count_ + 1) * row_size_;
    if (need > batch_.size()) {
        // Grow geometrically, never past the budget.
        batch_.resize(std::min(batch_rows_ * row_size_, std::max(need, batch_.size() * 2)));
    }
    std::memcpy(batch_.data() + batch_count_ * row_size_, row, row_size_);
    ++batch_count_;
    ++rows_;
    return QOR_OK;
}

// Sorts row indices and leaves the rows in place; the stable sort keeps equal rows in the order
// they were added.
void ExternalSort::sort_batch() {
    order_.resize(batch_count_);
    for (size_t i = 0; i < batch_count_; ++i) order_[i] = static_cast<uint32_t>(i);
    const unsigned char *base = batch_.data();
    const size_t size = row_size_;
    std::stable_sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) {
        return compare_rows(keys_, base + a * size, base + b * size) < 0;
    });
}

qor_status ExternalSort::spill() {
    sort_batch();
    auto run = std::make_unique<Run>();
    run->path = run_path();
    run->row_size = row_size_;
    RunWriter writer(run->path, buffer_bytes_, row_size_);
    for (uint32_t i : order_)
        if (!writer.put(batch_.data() + i * row_size_)) return fail(writer.error());
    if (!writer.close()) return fail(writer.error());
    ++runs_written_;
    runs_.push_back(std::move(run));
    batch_count_ = 0;
    return QOR_OK;
}

qor_status ExternalSort::merge_group(size_t first, size_t count) {
    std::vector<Run *> group;
    for (size_t i = first; i < first + count; ++i) {
        if (!runs_[i]->open(buffer_bytes_)) return fail(runs_[i]->error);
        group.push_back(runs_[i].get());
    }
    auto merged = std::make_unique<Run>();
    merged->path = run_path();
    merged->row_size = row_size_;
    {
        RunWriter writer(merged->path, buffer_bytes_, row_size_);
        Merger merger(*this, group);
        while (const unsigned char *row = merger.next())
            if (!writer.put(row)) return fail(writer.error());
        // next() gives null both at the end and after a read error, so status_ must be checked
        // before the input runs are deleted.
        if (status_ != QOR_OK) return status_;
        if (!writer.close()) return fail(writer.error());
    }
    ++runs_written_;
    // The merged runs are not needed any more.
    for (size_t i = first; i < first + count; ++i) {
        ::unlink(runs_[i]->path.c_str());
        paths_.erase(std::find(paths_.begin(), paths_.end(), runs_[i]->path));
        runs_[i].reset();
    }
    // The merged run takes the first slot of its group and the others stay null until finish()
    // drops them, so the order of runs is kept.
    runs_[first] = std::move(merged);
    return QOR_OK;
}

qor_status ExternalSort::finish() {
    if (status_ != QOR_OK) return status_;
    if (runs_.empty()) {
        sort_batch();
        return QOR_OK;
    }
    if (batch_count_ && spill() != QOR_OK) return status_;
    // Swapping with an empty vector gives the memory back before the merge buffers are allocated;
    // clear() would keep the capacity.
    std::vector<unsigned char>().swap(batch_);
    std::vector<uint32_t>().swap(order_);
    // With a fan-in of 15, 31 runs become groups of 15, 15 and 1, leaving 3 runs for the final
    // merge.
    while (runs_.size() > fan_in_) {
        ++merge_passes_;
        for (size_t first = 0; first < runs_.size(); first += fan_in_) {
            const size_t count = std::min(fan_in_, runs_.size() - first);
            // A group of one is already sorted and is carried over without being rewritten.
            if (count > 1 && merge_group(first, count) != QOR_OK) return status_;
        }
        // Keep the first run of every group, in order.
        std::vector<std::unique_ptr<Run>> kept;
        for (auto &run : runs_)
            if (run) kept.push_back(std::move(run));
        runs_ = std::move(kept);
    }
    ++merge_passes_;
    std::vector<Run *> all;
    for (auto &run : runs_) {
        if (!run->open(buffer_bytes_)) return fail(run->error);
        all.push_back(run.get());
    }
    merger_ = std::make_unique<Merger>(*this, std::move(all));
    return QOR_OK;
}

const unsigned char *ExternalSort::next() {
    if (status_ != QOR_OK) return nullptr;
    if (merger_) return merger_->next();
    if (delivered_ >= order_.size()) return nullptr;
    return batch_.data() + order_[delivered_++] * row_size_;
}

bool parse_memory_size(const std::string &text, size_t &out) {
    size_t i = 0;
    uint64_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        if (value > (uint64_t(1) << 50)) return false;
        ++i;
    }
    if (i == 0) return false;
    if (i < text.size()) {
        // Setting bit 0x20 makes an ASCII letter lower case, so "64M" and "64m" both give 64 << 20
        // = 67108864.
        const char unit = static_cast<char>(text[i] | 0x20);
        const int shift = unit == 'k' ? 10 : unit == 'm' ? 20 : unit == 'g' ? 30 : -1;
        if (shift < 0 || i + 1 != text.size()) return false;
        value <<= shift;
    }
    out = static_cast<size_t>(value);
    return true;
}

}  // namespace qor::procs
