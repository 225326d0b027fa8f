// The fast pass: blocks of cell text are parsed and formatted by a small pool of threads while
// the calling thread reads ahead and a writer thread writes finished blocks in order.
//
// The carried lapse rate makes each cell depend on the last band cell before it, so a cell
// before the first band cell of its block depends on the rate entering the block. That rate is
// a prefix property: the rate left by the nearest earlier block that has a band cell. So a
// worker formats each block at once from its first band cell on and notes where that cell
// stands; blocks are then resolved strictly in order (one rate and one count each), and only
// the cells before the first band cell, usually few, are formatted once the entering rate is
// known.

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "block_formatter.h"
#include "pass_parts.h"

namespace zorvale {
namespace {

enum class SlotState { Free, Parsing, Parsed, Finishing, Finished };

struct Slot {
    SlotState state = SlotState::Free;
    CellBlock block;
    BlockScan scan;  // filled by the first sweep
    // The lines of the cells from the first band cell on, then, once the block is resolved, the
    // lines of the cells before it: one buffer, so that a block of either kind fills the same
    // pages. They are written in reading order, the second part first.
    BlockLines lines;
    std::size_t bodyBytes = 0;
    // Set when the block is resolved in order.
    std::uint64_t cellCount = 0;
    std::uint8_t enteringLapse = 0;

    // Gives the buffers their working size at once. Buffers that grew block by block would be
    // reallocated now and then, and the allocator would leave the old pages in use: the peak
    // memory would creep up with the length of the grid.
    void Prepare(const CellRules& rules) {
        block.text.reserve(kRegularBlock);
        lines.Reset(kRegularBlock / 2 + 1, rules);
    }
    // A block's text: a block of the reader and the part of a field carried over from the
    // block before.
    static constexpr std::size_t kRegularBlock = InputGrid::kBlockSize + 4096;
};

enum class Job { Parse, FormatWaiting, FormatAgain };

struct Task {
    Slot* slot;
    Job job;
};

class BlockPipeline {
  public:
    BlockPipeline(PassContext& ctx, unsigned threads)
        : ctx_(ctx),
          rules_(ctx.settings, ctx.header().noDataValue, ctx.header().noDataText),
          slots_(2 * threads + 2) {
        for (Slot& slot : slots_) slot.Prepare(rules_);
        workers_.reserve(threads);
        for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
        writer_ = std::thread([this] { WriteInOrder(); });
    }

    ~BlockPipeline() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        workReady_.notify_all();
        writeReady_.notify_all();
        for (auto& worker : workers_) worker.join();
        writer_.join();
    }

    // Reads, resolves and hands out blocks on the calling thread until the grid is written or
    // something fails; the progress callback runs here too.
    bool Run();

  private:
    void Work();
    void WriteInOrder();
    void Do(const Task& task) const;

    Slot& SlotOf(std::uint64_t sequence) { return slots_[sequence % slots_.size()]; }
    void Submit(Slot& slot, Job job) {
        tasks_.push_back({&slot, job});
        workReady_.notify_one();
    }
    bool Written() const { return lastCellResolved_ && nextWrite_ == nextResolve_; }

    PassContext& ctx_;
    const CellRules rules_;
    std::vector<Slot> slots_;
    std::vector<std::thread> workers_;
    std::thread writer_;

    // Everything below is guarded by mutex_.
    std::mutex mutex_;
    std::condition_variable workReady_;   // a task for the workers
    std::condition_variable writeReady_;  // a block for the writer
    std::condition_variable changed_;     // anything the calling thread waits for
    std::deque<Task> tasks_;
    bool stopping_ = false;
    std::uint64_t nextResolve_ = 0;  // sequence number of the next block to resolve, in order
    std::uint64_t nextWrite_ = 0;    // ... to write, in order
    bool lastCellResolved_ = false;  // the block holding the grid's last cell is resolved
    bool writeFailed_ = false;
    std::uint64_t bytesWritten_ = 0;  // input bytes whose cells are written
};

void BlockPipeline::Work() {
    std::unique_lock lock(mutex_);
    while (true) {
        workReady_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (stopping_) return;
        const Task task = tasks_.front();
        tasks_.pop_front();
        lock.unlock();
        Do(task);
        lock.lock();
        if (task.job == Job::Parse) {
            task.slot->state = SlotState::Parsed;
            changed_.notify_one();
        } else {
            task.slot->state = SlotState::Finished;
            writeReady_.notify_one();
        }
    }
}

void BlockPipeline::Do(const Task& task) const {
    Slot& slot = *task.slot;
    ByteBuffer& text = slot.block.text;
    switch (task.job) {
        case Job::Parse:
            // Every field but the last takes at least two characters, itself and a separator.
            slot.lines.Reset(text.size() / 2 + 1, rules_);
            slot.scan = FormatFromFirstBandCell(rules_, text, slot.block.cut, slot.lines);
            slot.bodyBytes = slot.lines.text.size();
            break;
        case Job::FormatWaiting:
            slot.lines.MakeRoom(slot.scan.waitingFields, rules_);
            FormatWithLapse(rules_, text, slot.scan.waitingBytes, slot.block.cut,
                            slot.scan.waitingFields, slot.enteringLapse, slot.lines);
            break;
        case Job::FormatAgain:
            // The block holds the grid's last cell and goes on beyond it: formatted anew up to
            // that cell, with the rate entering it.
            slot.lines.Reset(slot.cellCount, rules_);
            slot.bodyBytes = 0;
            FormatWithLapse(rules_, text, text.size(), slot.block.cut, slot.cellCount,
                            slot.enteringLapse, slot.lines);
            break;
    }
}

void BlockPipeline::WriteInOrder() {
    PassSummary& total = ctx_.outcome.summary;
    std::unique_lock lock(mutex_);
    while (true) {
        writeReady_.wait(lock, [this] {
            return stopping_ ||
                   (nextWrite_ < nextResolve_ && SlotOf(nextWrite_).state == SlotState::Finished);
        });
        if (stopping_) return;
        Slot& slot = SlotOf(nextWrite_);
        lock.unlock();
        const ByteBuffer& text = slot.lines.text;
        const bool written =
            ctx_.output.Write(text.data() + slot.bodyBytes, text.size() - slot.bodyBytes) &&
            ctx_.output.Write(text.data(), slot.bodyBytes);
        lock.lock();
        if (!written) {
            writeFailed_ = true;
            changed_.notify_one();
            return;
        }
        const std::uint64_t noData = slot.lines.noDataCells;
        if (slot.cellCount > noData) {
            const bool first = total.cells == total.noDataCells;
            const float low = ToSingle(slot.lines.lowest / 100.0);
            const float high = ToSingle(slot.lines.highest / 100.0);
            if (first || low < total.lowest) total.lowest = low;
            if (first || high > total.highest) total.highest = high;
        }
        total.cells += slot.cellCount;
        total.noDataCells += noData;
        bytesWritten_ = slot.block.endOffset;
        slot.state = SlotState::Free;
        ++nextWrite_;
        changed_.notify_one();
    }
}

bool BlockPipeline::Run() {
    std::uint64_t nextRead = 0;  // sequence number of the next block to read
    bool inputDone = false;      // no more blocks will be read
    std::uint64_t cellsAssigned = 0;
    std::uint64_t line = ctx_.input.cellsLine();
    std::uint64_t bytesReported = 0;
    std::uint8_t lapse = 0;  // index of the lapse rate entering the next block

    std::unique_lock lock(mutex_);
    while (true) {
        bool progressed = false;

        // Resolve parsed blocks in order: where each starts, the rate entering it.
        while (!lastCellResolved_ && nextResolve_ < nextRead &&
               SlotOf(nextResolve_).state == SlotState::Parsed) {
            Slot& slot = SlotOf(nextResolve_);
            const std::uint64_t wanted = ctx_.totalCells - cellsAssigned;
            const FieldScan& scan = slot.scan.scan;
            if (scan.problem != FieldProblem::None && scan.fields < wanted) {
                return ctx_.FailBadCell(line + scan.lineEnds, cellsAssigned + scan.fields, scan);
            }
            slot.cellCount = std::min(scan.fields, wanted);
            slot.enteringLapse = lapse;
            if (slot.scan.hasBandCell) lapse = slot.scan.lapseAfter;
            cellsAssigned += slot.cellCount;
            line += scan.lineEnds;
            lastCellResolved_ = cellsAssigned == ctx_.totalCells;
            if (slot.cellCount < scan.fields) {
                slot.state = SlotState::Finishing;
                Submit(slot, Job::FormatAgain);
            } else if (slot.scan.waitingFields != 0) {
                slot.state = SlotState::Finishing;
                Submit(slot, Job::FormatWaiting);
            } else {
                slot.state = SlotState::Finished;
                writeReady_.notify_one();
            }
            ++nextResolve_;
            progressed = true;
        }

        if (writeFailed_) return ctx_.FailWrite();
        if (Written()) return true;
        if (ctx_.Cancelled()) return ctx_.FailCancelled();
        if (inputDone && nextResolve_ == nextRead && nextWrite_ == nextResolve_) {
            return ctx_.FailDataEnds(line, cellsAssigned);
        }

        if (bytesWritten_ != bytesReported && ctx_.options.progress) {
            bytesReported = bytesWritten_;
            lock.unlock();
            ctx_.options.progress(bytesReported, ctx_.input.size());
            lock.lock();
            progressed = true;
        }

        // Read ahead into a free slot.
        if (!inputDone && !lastCellResolved_ && nextRead - nextWrite_ < slots_.size()) {
            Slot& slot = SlotOf(nextRead);
            lock.unlock();
            const bool got = ctx_.input.Next(slot.block);
            lock.lock();
            if (got) {
                slot.state = SlotState::Parsing;
                Submit(slot, Job::Parse);
                ++nextRead;
            } else {
                if (!ctx_.input.readError().empty()) return ctx_.FailRead();
                inputDone = true;
            }
            progressed = true;
        }
        if (!progressed) changed_.wait(lock);
    }
}

}  // namespace

bool RunParallelPass(PassContext& ctx, unsigned threads) {
    BlockPipeline pipeline(ctx, threads);
    return pipeline.Run();
}

}  // namespace zorvale
