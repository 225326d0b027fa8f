// The fast pass: blocks of cell text are read, parsed, formatted and written in order by a small
// pool of threads, with a bounded number of blocks in flight.
//
// The carried lapse rate makes each cell depend on the last band cell before it, so a cell
// before the first band cell of its block depends on the rate entering the block. That rate is
// a prefix property: the rate left by the nearest earlier block that has a band cell. So a
// worker formats each block at once from its first band cell on and notes where that cell
// stands; blocks are then resolved strictly in order (one rate and one count each), and only
// the cells before the first band cell, usually few, are formatted once the entering rate is
// known.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "calc/engine/block_formatter.h"
#include "calc/engine/pass_parts.h"

namespace zorvale {
namespace {

// Written: written out, while a parse that lost to a backup still reads the block.
enum class SlotState { Free, Parsing, Parsed, Finishing, Finished, Written };

struct Slot {
    SlotState state = SlotState::Free;
    CellBlock block;
    BlockScan scan;  // filled by the first sweep
    // The lines of the cells from the first band cell on, then, once the block is resolved, the
    // lines of the cells before it: one buffer, so that a block of either kind fills the same
    // pages. They are written in reading order, the second part first.
    BlockLines lines;
    std::size_t bodyBytes = 0;
    // A backup parse (see PassOptions::backupAfter): `spare` holds its lines when it finished
    // first, and then stands for `lines`.
    std::chrono::steady_clock::time_point parseStart;
    unsigned parses = 0;  // sweeps reading the block's text now
    bool backedUp = false;
    BlockLines* spare = nullptr;
    BlockLines& Lines() { return spare != nullptr ? *spare : lines; }
    // Set when the block is resolved in order.
    std::uint64_t cellCount = 0;
    std::uint8_t enteringLapse = 0;

    // Gives the buffers their working size when the slot is first used. Buffers that grew
    // block by block would be reallocated now and then, and the allocator would leave the old
    // pages in use: the peak memory would creep up with the length of the grid. A small grid
    // uses few slots and sets up only those.
    bool prepared = false;
    void Prepare(const CellRules& rules) {
        block.text.reserve(kRegularBlock);
        lines.Reset(kRegularBlock / 2 + 1, rules);
        prepared = true;
    }
    // A block's text: a block of the reader and the part of a field carried over from the
    // block before.
    static constexpr std::size_t kRegularBlock = InputGrid::kBlockSize + 4096;
};

enum class Job { FormatWaiting, FormatAgain };

struct Task {
    Slot* slot;
    Job job;
};

// A reader thread reads ahead into free slots. Every other step is taken by whichever worker is
// free for it, so that no block waits for a sleeping thread to wake up: a worker parses the next
// block read, resolves what it can in order, and if the next block to write is finished and
// nobody is writing, writes it. The writes pace the whole pass, so they come first. A worker
// with nothing else to do parses a late block a second time (see BackUp), and once everything
// is read and there is no such block, ends. The calling thread only watches: it reports
// progress and passes on a cancel.
class BlockPipeline {
  public:
    BlockPipeline(PassContext& ctx, unsigned threads)
        : ctx_(ctx),
          rules_(ctx.settings, ctx.header().noDataValue, ctx.header().noDataText),
          workerCount_(threads),
          slots_(2 * threads + 2) {
        for (int i = 0; i < 2; ++i) spares_.push_back(std::make_unique<BlockLines>());
        // The workers first: creating a thread waits for the process's memory map, which the
        // reader's first reads into fresh buffers would keep busy, and the first block would
        // wait for a worker to start.
        workers_.reserve(threads);
        for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
        reader_ = std::thread([this] { ReadAhead(); });
    }

    ~BlockPipeline() {
        Stop();
        for (auto& worker : workers_) worker.join();
        if (reader_.joinable()) reader_.join();
        for (Slot& slot : slots_) delete slot.spare;
    }

    // Waits on the calling thread until the grid is written or something failed, reporting
    // progress now and then.
    bool Run();
    // Once the grid is written, waits for the reader, the only thread that may still use the
    // pass's input. The workers no longer touch the pass's context once it is over: every
    // step they take after it only looks at the pipeline's own state.
    void EndReading() {
        Stop();
        reader_.join();
    }

  private:
    void Work();
    void Do(const Task& task);
    void ReadAhead();
    void Parse(std::unique_lock<std::mutex>& lock, Slot& slot);
    bool BackUp(std::unique_lock<std::mutex>& lock);
    BlockScan Sweep(const Slot& slot, BlockLines& lines);
    void Parsed(Slot& slot, const BlockScan& scan, BlockLines& lines,
                std::chrono::steady_clock::duration took);
    void FreeSlot(Slot& slot);
    void Resolve();
    void WriteReady(std::unique_lock<std::mutex>& lock);
    void CheckDataEnds();

    Slot& SlotOf(std::uint64_t sequence) { return slots_[sequence % slots_.size()]; }
    bool CanRead() {
        return !inputDone_ && !lastCellResolved_ && nextRead_ - nextWrite_ < slots_.size() &&
               SlotOf(nextRead_).state == SlotState::Free;
    }
    bool NextIsFinished() {
        return nextWrite_ < nextResolve_ && SlotOf(nextWrite_).state == SlotState::Finished;
    }
    bool CanWrite() { return !writing_ && NextIsFinished(); }
    bool Written() const { return lastCellResolved_ && nextWrite_ == nextResolve_; }
    // A worker may be waiting for the work just made possible.
    void Offer() {
        if (idle_ != 0) workReady_.notify_one();
    }
    void Stop() {
        std::lock_guard lock(mutex_);
        Finish();
    }
    // Ends the pass, with mutex_ held: `failed_` is set by the caller after recording the
    // reason in ctx_.outcome.
    void Finish() {
        stopping_ = true;
        workReady_.notify_all();
        finished_.notify_all();
        slotFree_.notify_all();
    }

    PassContext& ctx_;
    const CellRules rules_;
    TenthsTable table_;  // shared by the workers
    const unsigned workerCount_;
    std::vector<Slot> slots_;
    std::vector<std::thread> workers_;
    std::thread reader_;

    // Everything below is guarded by mutex_.
    std::mutex mutex_;
    std::condition_variable workReady_;  // something for an idle worker to do
    std::condition_variable finished_;   // the pass is over
    std::deque<Task> tasks_;
    std::deque<Slot*> toParse_;         // blocks read, in reading order
    std::condition_variable slotFree_;  // room to read ahead
    bool readerWaiting_ = false;
    // Backups: lines for them, the usual parse time, and when the block being waited for
    // becomes late.
    std::vector<std::unique_ptr<BlockLines>> spares_;
    std::chrono::steady_clock::duration usualParse_{};
    std::optional<std::chrono::steady_clock::time_point> lateAt_;
    unsigned idle_ = 0;               // workers waiting on workReady_
    unsigned retired_ = 0;            // workers that ended early
    bool stopping_ = false;           // written, failed or cancelled
    bool failed_ = false;             // ctx_.outcome holds the reason
    bool writing_ = false;            // a worker is writing blocks
    bool inputDone_ = false;          // no more blocks will be read
    std::uint64_t nextRead_ = 0;      // sequence number of the next block to read
    std::uint64_t nextResolve_ = 0;   // ... to resolve, in order
    std::uint64_t nextWrite_ = 0;     // ... to write, in order
    bool lastCellResolved_ = false;   // the block holding the grid's last cell is resolved
    std::uint64_t bytesWritten_ = 0;  // input bytes whose cells are written

    // The state of resolving, in reading order.
    std::uint64_t cellsAssigned_ = 0;
    std::uint64_t line_ = ctx_.input.cellsLine();
    std::uint8_t lapse_ = 0;  // index of the lapse rate entering the next block to resolve
};

void BlockPipeline::Work() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // The writes pace the whole pass, so they come first.
        if (CanWrite()) {
            WriteReady(lock);
        } else if (!tasks_.empty()) {
            const Task task = tasks_.front();
            tasks_.pop_front();
            lock.unlock();
            Do(task);
            lock.lock();
            task.slot->state = SlotState::Finished;
        } else if (!toParse_.empty()) {
            Slot& slot = *toParse_.front();
            toParse_.pop_front();
            Parse(lock, slot);
        } else if (BackUp(lock)) {
            // a block parsed a second time
        } else if (inputDone_ && !lateAt_ && workerCount_ - retired_ > 2) {
            // Nothing is left to parse: the workers still busy see the rest through, and two
            // stay for what they leave. A worker that ends now need not be woken at the end.
            ++retired_;
            return;
        } else {
            ++idle_;
            if (lateAt_) {
                const auto until = *lateAt_;  // others may set lateAt_ while this one waits
                workReady_.wait_until(lock, until);
            } else {
                workReady_.wait(lock);
            }
            --idle_;
        }
    }
}

void BlockPipeline::Do(const Task& task) {
    Slot& slot = *task.slot;
    ByteBuffer& text = slot.block.text;
    switch (task.job) {
        case Job::FormatWaiting:
            slot.Lines().MakeRoom(slot.scan.waitingFields, rules_);
            FormatWithLapse(rules_, table_, text, slot.scan.waitingBytes, slot.block.cut,
                            slot.scan.waitingFields, slot.enteringLapse, slot.Lines());
            break;
        case Job::FormatAgain:
            // The block holds the grid's last cell and goes on beyond it: formatted anew up to
            // that cell, with the rate entering it.
            slot.Lines().Reset(slot.cellCount, rules_);
            slot.bodyBytes = 0;
            FormatWithLapse(rules_, table_, text, text.size(), slot.block.cut, slot.cellCount,
                            slot.enteringLapse, slot.Lines());
            break;
    }
}

void BlockPipeline::ReadAhead() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!CanRead()) {
            readerWaiting_ = true;
            slotFree_.wait(lock);
            readerWaiting_ = false;
            continue;
        }
        Slot& slot = SlotOf(nextRead_);
        lock.unlock();
        if (!slot.prepared) slot.Prepare(rules_);
        const bool got = ctx_.input.Next(slot.block);
        if (got) EndTextWithZero(slot.block.text);
        lock.lock();
        if (stopping_) return;
        if (!got) {
            inputDone_ = true;
            if (!ctx_.input.readError().empty()) {
                failed_ = true;
                ctx_.FailRead();
                Finish();
            } else {
                CheckDataEnds();
            }
            return;
        }
        ++nextRead_;
        slot.state = SlotState::Parsing;
        toParse_.push_back(&slot);
        Offer();
    }
}

void BlockPipeline::Parse(std::unique_lock<std::mutex>& lock, Slot& slot) {
    const auto start = std::chrono::steady_clock::now();
    slot.parseStart = start;
    ++slot.parses;
    lock.unlock();
    const BlockScan scan = Sweep(slot, slot.lines);
    const auto took = std::chrono::steady_clock::now() - start;
    lock.lock();
    --slot.parses;
    Parsed(slot, scan, slot.lines, took);
}

// Formats a block's text into `lines`, from its first band cell on: a parse or its backup.
BlockScan BlockPipeline::Sweep(const Slot& slot, BlockLines& lines) {
    const ByteBuffer& text = slot.block.text;
    // Every field but the last takes at least two characters, itself and a separator.
    lines.Reset(text.size() / 2 + 1, rules_);
    return FormatFromFirstBandCell(rules_, table_, text, slot.block.cut, lines);
}

// Parses the block that everything waits for a second time, into a spare, when it is late.
// False when there is no such block yet; lateAt_ then says when it will be late, if ever.
bool BlockPipeline::BackUp(std::unique_lock<std::mutex>& lock) {
    lateAt_.reset();
    // Not before one block has shown how long a parse takes.
    if (stopping_ || nextResolve_ == nextRead_ || spares_.empty() ||
        usualParse_ == std::chrono::steady_clock::duration{}) {
        return false;
    }
    Slot& slot = SlotOf(nextResolve_);
    if (slot.state != SlotState::Parsing || slot.parses == 0 || slot.backedUp) return false;
    const auto late =
        slot.parseStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              usualParse_ * ctx_.options.backupAfter);
    const auto start = std::chrono::steady_clock::now();
    if (start < late) {
        lateAt_ = late;
        return false;
    }
    slot.backedUp = true;
    ++slot.parses;
    std::unique_ptr<BlockLines> spare = std::move(spares_.back());
    spares_.pop_back();
    lock.unlock();
    const BlockScan scan = Sweep(slot, *spare);
    const auto took = std::chrono::steady_clock::now() - start;
    lock.lock();
    --slot.parses;
    BlockLines& lines = *spare;
    if (slot.state == SlotState::Parsing) {
        slot.spare = spare.release();  // this sweep is the first: the slot takes its lines
    } else {
        spares_.push_back(std::move(spare));
    }
    Parsed(slot, scan, lines, took);
    return true;
}

// The first sweep of a block to finish is kept; a later one only gives the block up.
void BlockPipeline::Parsed(Slot& slot, const BlockScan& scan, BlockLines& lines,
                           std::chrono::steady_clock::duration took) {
    if (slot.state != SlotState::Parsing) {
        if (slot.state == SlotState::Written && slot.parses == 0) FreeSlot(slot);
        return;
    }
    usualParse_ =
        usualParse_ == std::chrono::steady_clock::duration{} ? took : (usualParse_ * 7 + took) / 8;
    slot.scan = scan;
    slot.bodyBytes = lines.text.size();
    slot.state = SlotState::Parsed;
    Resolve();
}

// The slot is free for the next block read, and its spare for the next backup.
void BlockPipeline::FreeSlot(Slot& slot) {
    if (slot.spare != nullptr) {
        spares_.emplace_back(slot.spare);
        slot.spare = nullptr;
    }
    slot.backedUp = false;
    slot.state = SlotState::Free;
    if (readerWaiting_) slotFree_.notify_one();
}

// Resolves parsed blocks in order: where each starts, the rate entering it.
void BlockPipeline::Resolve() {
    while (!stopping_ && !lastCellResolved_ && nextResolve_ < nextRead_ &&
           SlotOf(nextResolve_).state == SlotState::Parsed) {
        Slot& slot = SlotOf(nextResolve_);
        const std::uint64_t wanted = ctx_.totalCells - cellsAssigned_;
        const FieldScan& scan = slot.scan.scan;
        if (scan.problem != FieldProblem::None && scan.fields < wanted) {
            failed_ = true;
            ctx_.FailBadCell(line_ + scan.lineEnds, cellsAssigned_ + scan.fields, scan);
            Finish();
            return;
        }
        slot.cellCount = std::min(scan.fields, wanted);
        slot.enteringLapse = lapse_;
        if (slot.scan.hasBandCell) lapse_ = slot.scan.lapseAfter;
        cellsAssigned_ += slot.cellCount;
        line_ += scan.lineEnds;
        lastCellResolved_ = cellsAssigned_ == ctx_.totalCells;
        if (slot.cellCount < scan.fields || slot.scan.waitingFields != 0) {
            slot.state = SlotState::Finishing;
            tasks_.push_back(
                {&slot, slot.cellCount < scan.fields ? Job::FormatAgain : Job::FormatWaiting});
            Offer();
        } else {
            slot.state = SlotState::Finished;
        }
        ++nextResolve_;
    }
    CheckDataEnds();
}

// Writes finished blocks in order for as long as there are any.
void BlockPipeline::WriteReady(std::unique_lock<std::mutex>& lock) {
    PassSummary& total = ctx_.outcome.summary;
    writing_ = true;
    while (!stopping_ && NextIsFinished()) {
        Slot& slot = SlotOf(nextWrite_);
        lock.unlock();
        const ByteBuffer& text = slot.Lines().text;
        const bool written =
            ctx_.output.Write(text.data() + slot.bodyBytes, text.size() - slot.bodyBytes) &&
            ctx_.output.Write(text.data(), slot.bodyBytes);
        lock.lock();
        if (!written) {
            writing_ = false;
            failed_ = true;
            ctx_.FailWrite();
            Finish();
            return;
        }
        const BlockLines& lines = slot.Lines();
        const std::uint64_t noData = lines.noDataCells;
        if (slot.cellCount > noData) {
            const bool first = total.cells == total.noDataCells;
            const float low = ToSingle(lines.lowest / 100.0);
            const float high = ToSingle(lines.highest / 100.0);
            if (first || low < total.lowest) total.lowest = low;
            if (first || high > total.highest) total.highest = high;
        }
        total.cells += slot.cellCount;
        total.noDataCells += noData;
        bytesWritten_ = slot.block.endOffset;
        ++nextWrite_;
        if (slot.parses == 0) {
            FreeSlot(slot);
        } else {
            slot.state = SlotState::Written;  // freed by the last sweep when it ends
        }
        if (Written()) Finish();
    }
    writing_ = false;
    CheckDataEnds();
}

// The data ended before the grid's last cell: said once everything before it is written.
void BlockPipeline::CheckDataEnds() {
    if (!stopping_ && inputDone_ && !lastCellResolved_ && nextResolve_ == nextRead_ &&
        nextWrite_ == nextResolve_) {
        failed_ = true;
        ctx_.FailDataEnds(line_, cellsAssigned_);
        Finish();
    }
}

bool BlockPipeline::Run() {
    // Often enough for a progress bar and a prompt cancel; rarely enough to cost nothing.
    constexpr auto kReportEvery = std::chrono::milliseconds(20);
    std::uint64_t bytesReported = 0;
    std::unique_lock lock(mutex_);
    while (true) {
        if (failed_) return false;
        if (stopping_) return true;
        if (ctx_.Cancelled()) {
            failed_ = true;
            ctx_.FailCancelled();
            Finish();
            return false;
        }
        if (bytesWritten_ != bytesReported && ctx_.options.progress) {
            bytesReported = bytesWritten_;
            lock.unlock();
            ctx_.options.progress(bytesReported, ctx_.input.size());
            lock.lock();
            continue;
        }
        finished_.wait_for(lock, kReportEvery);
    }
}

}  // namespace

bool RunParallelPass(PassContext& ctx, unsigned threads) {
    auto pipeline = std::make_unique<BlockPipeline>(ctx, threads);
    // After a failure a worker may still be writing to the output: the pipeline is ended here.
    if (!pipeline->Run()) return false;
    pipeline->EndReading();
    // Ending the workers and giving back the blocks' memory takes milliseconds on a busy
    // machine, up to tens of them: each thread must be scheduled once more, and each unmapping
    // of memory waits for the other processors. The grid is whole by now, so that is left to a
    // thread of its own while the output is committed and the caller goes on; a program that
    // exits meanwhile leaves it to the system.
    try {
        std::thread([ended = std::move(pipeline)]() mutable { ended.reset(); }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the pipeline was ended here, with the thread's state.
    }
    return true;
}

}  // namespace zorvale
