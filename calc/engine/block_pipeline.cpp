// The pipeline of blocks: a reader thread reads blocks of cell text into a ring of slots,
// workers sweep them, and the calling thread resolves them in reading order and writes them.
//
// The carried lapse rate makes each cell depend on the last band cell before it, so the cells
// before the first band cell of a block depend on the rate entering the block: the rate left by
// the nearest earlier block that has a band cell. A worker sweeps a block at once from its
// first band cell on and notes where that cell stands; the calling thread then resolves blocks
// strictly in order (one rate and one count each), and a worker sweeps the cells before the
// first band cell, usually few, once the entering rate is known.
//
// For several months, the rate each cell uses is the same index in every month (the band of
// the last band cell before it) standing for each month's own rates. So a worker reads a block
// once into a key per cell, the block is resolved as for one month, and then every month's
// lines of the block are swept from the keys by whichever workers are free. Each month has a
// writer that writes its lines in order: the calling thread the first month's, a thread of its
// own each other month's, so that the months' files are written side by side.

#include "calc/engine/block_pipeline.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "calc/engine/fault_hooks.h"

namespace zorvale {
namespace {

using fault_hooks::Site;

// Everything on the calling thread, block after block, where the rate entering each block is
// always known.
bool RunOnCallingThread(PassContext& ctx, const Sweeper& sweeper) {
    CellBlock block;
    BlockLines lines;
    std::uint8_t lapse = 0;
    std::uint64_t cellsDone = 0;
    std::uint64_t line = ctx.input.cellsLine();
    while (cellsDone < ctx.totalCells) {
        fault_hooks::At(Site::Reader);
        if (!ctx.input.Next(block)) break;
        if (ctx.Cancelled()) return ctx.FailCancelled();
        EndWithZeros(block.text);
        lines.Clear();
        fault_hooks::At(Site::Worker);
        const BlockScan swept = SweepWithLapse(sweeper, block.text, block.text.size(), block.cut,
                                               ctx.totalCells - cellsDone, lapse, lines);
        const FieldScan& scan = swept.scan;
        if (scan.problem != FieldProblem::None) {
            return ctx.FailBadCell(line + scan.lineEnds, cellsDone + scan.fields, scan);
        }
        lapse = swept.lapseAfter;
        cellsDone += scan.fields;
        line += scan.lineEnds;
        fault_hooks::At(Site::Writer);
        if (!ctx.output.Write(lines.text.data(), lines.text.size())) return ctx.FailWrite();
        AddToSummary(ctx.outcome.summary, lines, scan.fields);
        if (ctx.options.progress) ctx.options.progress(block.endOffset, ctx.input.size());
    }
    if (!ctx.input.readError().empty()) return ctx.FailRead();
    if (cellsDone < ctx.totalCells) return ctx.FailDataEnds(line, cellsDone);
    return true;
}

// Several months on the calling thread: each block read once, then swept and written for every
// month in turn.
bool RunMonthsOnCallingThread(PassContext& ctx, std::vector<MonthTarget>& months) {
    CellBlock block;
    ParsedCells cells;
    BlockLines lines;
    std::uint8_t lapse = 0;
    std::uint64_t cellsDone = 0;
    std::uint64_t line = ctx.input.cellsLine();
    while (cellsDone < ctx.totalCells) {
        fault_hooks::At(Site::Reader);
        if (!ctx.input.Next(block)) break;
        if (ctx.Cancelled()) return ctx.FailCancelled();
        EndWithZeros(block.text);
        fault_hooks::At(Site::Worker);
        const BlockScan parsed = ParseBlock(months[0].sweeper->rules, block.text, block.cut, cells);
        const FieldScan& scan = parsed.scan;
        const std::uint64_t count = std::min(scan.fields, ctx.totalCells - cellsDone);
        if (scan.problem != FieldProblem::None && scan.fields < ctx.totalCells - cellsDone) {
            return ctx.FailBadCell(line + scan.lineEnds, cellsDone + scan.fields, scan);
        }
        for (MonthTarget& month : months) {
            lines.Clear();
            SweepParsed(*month.sweeper, cells, count, lapse, lines);
            fault_hooks::At(Site::Writer);
            if (!month.output->Write(lines.text.data(), lines.text.size())) {
                return ctx.Fail(PassStatus::OutputError, month.output->error());
            }
            AddToSummary(month.summary, lines, count);
        }
        if (parsed.hasBandCell) lapse = parsed.lapseAfter;
        cellsDone += count;
        line += scan.lineEnds;
        if (ctx.options.progress) ctx.options.progress(block.endOffset, ctx.input.size());
    }
    if (!ctx.input.readError().empty()) return ctx.FailRead();
    if (cellsDone < ctx.totalCells) return ctx.FailDataEnds(line, cellsDone);
    return true;
}

// A block on its way: read, swept from its first band cell, resolved, finished, written.
struct Slot {
    enum class State { Free, Read, Swept, Finishing, Done };
    State state = State::Free;
    CellBlock block;
    BlockScan scan;
    // The lines of the cells from the first band cell on, then, once the block is resolved, the
    // lines of the cells before it: one buffer, so that a block of either kind fills the same
    // pages. They are written in reading order, the second part first.
    BlockLines lines;
    std::size_t bodyBytes = 0;
    // Set when the block is resolved.
    std::uint64_t cellCount = 0;
    std::uint8_t enteringLapse = 0;

    // Several months: the block's cells read once, each month's lines and whether they are
    // ready to be written, and how many months have written theirs.
    ParsedCells cells;
    std::vector<BlockLines> monthLines;
    std::vector<char> monthReady;
    std::size_t monthsWritten = 0;

    // Gives the buffers their working size, on the calling thread before any other starts:
    // the other threads then seldom allocate at all, so the allocator sets up no memory of
    // their own for them, and a system short of memory says so before the pass begins.
    // Buffers that grew block by block would also be reallocated now and then, and the peak
    // memory would creep up with the length of the grid.
    void Prepare(const CellRules& rules, std::size_t months) {
        constexpr std::size_t kRegularBlock = InputGrid::kBlockSize + 4096;
        block.text.reserve(kRegularBlock);
        if (months == 1) {
            lines.text.reserve(2 * kRegularBlock + rules.lineRoom);
            return;
        }
        cells.Reset(kRegularBlock / 2 + 1);
        monthLines.resize(months);
        for (BlockLines& month : monthLines) month.text.reserve(2 * kRegularBlock + rules.lineRoom);
        monthReady.resize(months);
    }
};

// Work for a worker once a block is resolved: the lines that wait for the rate entering it, of
// one month.
struct Finish {
    Slot* slot;
    std::size_t month;
};

// A queue of work with room for all there can be, so that it never allocates.
template <typename Work>
class WorkQueue {
  public:
    explicit WorkQueue(std::size_t room) : slots_(room) {}
    bool empty() const { return count_ == 0; }
    void push(Work work) {
        slots_[(head_ + count_) % slots_.size()] = work;
        ++count_;
    }
    Work pop() {
        Work work = slots_[head_];
        head_ = (head_ + 1) % slots_.size();
        --count_;
        return work;
    }

  private:
    std::vector<Work> slots_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

class BlockPipeline {
  public:
    BlockPipeline(PassContext& ctx, std::vector<MonthTarget>& months, unsigned workers)
        : ctx_(ctx),
          months_(months),
          sweeper_(*months[0].sweeper),
          parsed_(months.size() > 1),
          // With several months each block brings a sweep for every month, enough to keep the
          // workers busy: more blocks in flight would only hold more months' lines, some 10 MB
          // a block for twelve months.
          slots_(parsed_ ? std::min(workers / 2 + 3, 8U) : 2 * workers + 2),
          wanted_(workers),
          writerWake_(months.size()),
          toSweep_(slots_.size()),
          toFinish_(slots_.size() * months.size()),
          nextWrite_(months.size(), 0) {
        for (Slot& slot : slots_) slot.Prepare(sweeper_.rules, months.size());
        threads_.reserve(workers + months.size());
    }
    ~BlockPipeline() {
        Stop();
        for (std::thread& thread : threads_) thread.join();
    }

    // Starts the workers and the reader; false, with every thread that started ended again,
    // when not even one worker and the reader could start.
    bool Start();
    // Writes the grid on the calling thread, then ends every thread.
    bool Run();

  private:
    void ReadBlocks();
    void Work();
    void WriteInOrder();
    void WriteMonth(std::size_t month);
    void Resolve();
    // Whether the next block of a month is ready to be written; with mutex_ held.
    bool NextIsReady(std::size_t month);
    // Writes it, with mutex_ held, which it lets go meanwhile; false when the write failed.
    bool WriteNext(std::unique_lock<std::mutex>& lock, std::size_t month);
    void WakeAll() {
        jobReady_.notify_all();
        slotFree_.notify_all();
        changed_.notify_all();
        for (std::condition_variable& writer : writerWake_) writer.notify_all();
    }

    // Records the first failure and ends the pass; with mutex_ held.
    template <typename Failure>
    void Fail(Failure&& failure) {
        if (!failed_) {
            failed_ = true;
            failure();
        }
        StopWithLock();
    }
    // Ends a thread whose work threw.
    void FailOnException(std::exception_ptr thrown);
    void Stop() {
        std::lock_guard lock(mutex_);
        StopWithLock();
    }
    void StopWithLock() {
        stopping_ = true;
        WakeAll();
    }

    Slot& SlotOf(std::uint64_t sequence) { return slots_[sequence % slots_.size()]; }

    PassContext& ctx_;
    std::vector<MonthTarget>& months_;
    const Sweeper sweeper_;  // the first month's, the only one unless parsed_
    const bool parsed_;      // several months: blocks are read into keys, then swept per month
    std::vector<Slot> slots_;
    const unsigned wanted_;
    std::vector<std::thread> threads_;

    // Everything below is guarded by mutex_.
    std::mutex mutex_;
    std::condition_variable slotFree_;  // the reader may read the next block
    std::condition_variable jobReady_;  // a worker may sweep or finish a block
    std::condition_variable changed_;   // the calling thread may resolve or write a block
    std::vector<std::condition_variable> writerWake_;  // a month's writer may write (month >= 1)
    WorkQueue<Slot*> toSweep_;                         // blocks read, in reading order
    WorkQueue<Finish> toFinish_;            // lines of resolved blocks that wait, in order
    bool stopping_ = false;                 // written, failed or cancelled
    bool failed_ = false;                   // ctx_.outcome holds the reason
    bool inputDone_ = false;                // no more blocks will be read
    std::uint64_t nextRead_ = 0;            // sequence number of the next block to read
    std::uint64_t nextResolve_ = 0;         // ... to resolve, in order
    std::vector<std::uint64_t> nextWrite_;  // ... to write, in order, of each month
    std::size_t monthsDone_ = 0;            // months after the first that are written whole

    // The state of resolving, in reading order.
    bool lastCellResolved_ = false;  // the block holding the grid's last cell is resolved
    std::uint64_t cellsAssigned_ = 0;
    std::uint64_t line_ = ctx_.input.cellsLine();
    std::uint8_t lapse_ = 0;  // index of the lapse rate entering the next block to resolve
};

bool BlockPipeline::Start() {
    const auto start = [this](void (BlockPipeline::*body)()) {
        try {
            fault_hooks::At(Site::ThreadStart);
            threads_.emplace_back(body, this);
            return true;
        } catch (const std::exception&) {
            return false;  // a system out of threads or memory: fewer workers
        }
    };
    unsigned workers = 0;
    while (workers < wanted_ && start(&BlockPipeline::Work)) ++workers;
    bool writers = true;
    for (std::size_t month = 1; month < months_.size() && writers; ++month) {
        try {
            fault_hooks::At(Site::ThreadStart);
            threads_.emplace_back(&BlockPipeline::WriteMonth, this, month);
        } catch (const std::exception&) {
            writers = false;
        }
    }
    if (workers != 0 && writers && start(&BlockPipeline::ReadBlocks)) return true;
    Stop();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
    return false;
}

bool BlockPipeline::Run() {
    try {
        WriteInOrder();
    } catch (...) {
        FailOnException(std::current_exception());
    }
    Stop();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
    std::lock_guard lock(mutex_);
    return !failed_;
}

void BlockPipeline::FailOnException(std::exception_ptr thrown) {
    std::lock_guard lock(mutex_);
    Fail([&] {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::bad_alloc&) {
            ctx_.FailOutOfMemory();
        } catch (const std::exception& e) {
            ctx_.FailUnexpected(e.what());
        } catch (...) {
            ctx_.FailUnexpected("unknown error");
        }
    });
}

void BlockPipeline::ReadBlocks() {
    try {
        std::unique_lock lock(mutex_);
        while (true) {
            slotFree_.wait(
                lock, [&] { return stopping_ || SlotOf(nextRead_).state == Slot::State::Free; });
            if (stopping_) return;
            Slot& slot = SlotOf(nextRead_);
            lock.unlock();
            fault_hooks::At(Site::Reader);
            const bool got = ctx_.input.Next(slot.block);
            if (got) EndWithZeros(slot.block.text);
            lock.lock();
            if (!got) {
                inputDone_ = true;
                changed_.notify_one();
                return;
            }
            slot.state = Slot::State::Read;
            std::fill(slot.monthReady.begin(), slot.monthReady.end(), 0);
            slot.monthsWritten = 0;
            ++nextRead_;
            toSweep_.push(&slot);
            jobReady_.notify_one();
        }
    } catch (...) {
        FailOnException(std::current_exception());
    }
}

void BlockPipeline::Work() {
    try {
        std::unique_lock lock(mutex_);
        while (true) {
            jobReady_.wait(lock,
                           [&] { return stopping_ || !toFinish_.empty() || !toSweep_.empty(); });
            if (stopping_) return;
            // Finishing comes first: the writing waits for it.
            const bool finishing = !toFinish_.empty();
            const Finish job = finishing ? toFinish_.pop() : Finish{toSweep_.pop(), 0};
            Slot& slot = *job.slot;
            lock.unlock();
            fault_hooks::At(Site::Worker);
            const ByteBuffer& text = slot.block.text;
            if (parsed_ && !finishing) {
                slot.scan = ParseBlock(sweeper_.rules, text, slot.block.cut, slot.cells);
            } else if (parsed_) {
                BlockLines& lines = slot.monthLines[job.month];
                lines.Clear();
                SweepParsed(*months_[job.month].sweeper, slot.cells, slot.cellCount,
                            slot.enteringLapse, lines);
            } else if (!finishing) {
                slot.lines.Clear();
                slot.scan = SweepFromFirstBandCell(sweeper_, text, slot.block.cut, slot.lines);
                slot.bodyBytes = slot.lines.text.size();
            } else if (slot.cellCount < slot.scan.scan.fields) {
                // The block holds the grid's last cell and goes on beyond it: swept anew up to
                // that cell, with the rate entering it.
                slot.lines.Clear();
                slot.bodyBytes = 0;
                SweepWithLapse(sweeper_, text, text.size(), slot.block.cut, slot.cellCount,
                               slot.enteringLapse, slot.lines);
            } else {
                SweepWithLapse(sweeper_, text, slot.scan.waitingBytes, slot.block.cut,
                               slot.scan.waitingFields, slot.enteringLapse, slot.lines);
            }
            lock.lock();
            if (!finishing) {
                slot.state = Slot::State::Swept;
            } else if (!parsed_) {
                slot.state = Slot::State::Done;
            } else {
                slot.monthReady[job.month] = 1;
                if (job.month != 0) {
                    writerWake_[job.month].notify_one();
                    continue;
                }
            }
            changed_.notify_one();
        }
    } catch (...) {
        FailOnException(std::current_exception());
    }
}

// Resolves swept blocks in order: where each starts, the rate entering it. With mutex_ held.
void BlockPipeline::Resolve() {
    while (!lastCellResolved_ && nextResolve_ < nextRead_ &&
           SlotOf(nextResolve_).state == Slot::State::Swept) {
        Slot& slot = SlotOf(nextResolve_);
        const std::uint64_t wanted = ctx_.totalCells - cellsAssigned_;
        const FieldScan& scan = slot.scan.scan;
        if (scan.problem != FieldProblem::None && scan.fields < wanted) {
            Fail([&] {
                ctx_.FailBadCell(line_ + scan.lineEnds, cellsAssigned_ + scan.fields, scan);
            });
            return;
        }
        slot.cellCount = std::min(scan.fields, wanted);
        slot.enteringLapse = lapse_;
        if (slot.scan.hasBandCell) lapse_ = slot.scan.lapseAfter;
        cellsAssigned_ += slot.cellCount;
        line_ += scan.lineEnds;
        lastCellResolved_ = cellsAssigned_ == ctx_.totalCells;
        if (parsed_) {
            // Every month's lines wait for the rate entering the block.
            slot.state = Slot::State::Finishing;
            for (std::size_t month = 0; month < months_.size(); ++month) {
                toFinish_.push({&slot, month});
            }
            jobReady_.notify_all();
        } else if (slot.cellCount < scan.fields || slot.scan.waitingFields != 0) {
            slot.state = Slot::State::Finishing;
            toFinish_.push({&slot, 0});
            jobReady_.notify_one();
        } else {
            slot.state = Slot::State::Done;
        }
        ++nextResolve_;
    }
}

bool BlockPipeline::NextIsReady(std::size_t month) {
    const std::uint64_t next = nextWrite_[month];
    if (next >= nextResolve_) return false;
    const Slot& slot = SlotOf(next);
    return parsed_ ? slot.monthReady[month] != 0 : slot.state == Slot::State::Done;
}

bool BlockPipeline::WriteNext(std::unique_lock<std::mutex>& lock, std::size_t month) {
    Slot& slot = SlotOf(nextWrite_[month]);
    MonthTarget& target = months_[month];
    lock.unlock();
    fault_hooks::At(Site::Writer);
    const BlockLines& lines = parsed_ ? slot.monthLines[month] : slot.lines;
    const ByteBuffer& text = lines.text;
    const std::size_t body = parsed_ ? 0 : slot.bodyBytes;  // written after the rest
    const bool written = target.output->Write(text.data() + body, text.size() - body) &&
                         target.output->Write(text.data(), body);
    if (written) {
        AddToSummary(target.summary, lines, slot.cellCount);
        // The first month's writer tells how far the pass is.
        if (month == 0 && ctx_.options.progress)
            ctx_.options.progress(slot.block.endOffset, ctx_.input.size());
    }
    lock.lock();
    if (!written) {
        Fail([&] { ctx_.Fail(PassStatus::OutputError, target.output->error()); });
        return false;
    }
    ++nextWrite_[month];
    if (++slot.monthsWritten == months_.size()) {
        slot.state = Slot::State::Free;
        slotFree_.notify_one();
    }
    return true;
}

// The first month's writer, on the calling thread, which also resolves the blocks, passes on a
// cancel and, once its month is written, waits for the other months' writers.
void BlockPipeline::WriteInOrder() {
    // Often enough for a prompt cancel; rarely enough to cost nothing.
    constexpr auto kLookEvery = std::chrono::milliseconds(20);
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (ctx_.Cancelled()) {
            Fail([&] { ctx_.FailCancelled(); });
            return;
        }
        Resolve();
        if (stopping_) return;
        const bool firstWritten = lastCellResolved_ && nextWrite_[0] == nextResolve_;
        if (firstWritten && monthsDone_ + 1 == months_.size()) return;  // the grids are written
        if (!firstWritten && NextIsReady(0)) {
            if (!WriteNext(lock, 0)) return;
            continue;
        }
        if (inputDone_ && nextResolve_ == nextRead_ && nextWrite_[0] == nextResolve_ &&
            !lastCellResolved_) {
            // Everything read is written, and the last cell was not among it.
            Fail([&] {
                if (!ctx_.input.readError().empty()) {
                    ctx_.FailRead();
                } else {
                    ctx_.FailDataEnds(line_, cellsAssigned_);
                }
            });
            return;
        }
        changed_.wait_for(lock, kLookEvery);
    }
}

// The writer of any month after the first, on a thread of its own.
void BlockPipeline::WriteMonth(std::size_t month) {
    try {
        std::unique_lock lock(mutex_);
        while (true) {
            writerWake_[month].wait(lock, [&] { return stopping_ || NextIsReady(month); });
            if (stopping_ || !WriteNext(lock, month)) return;
            if (lastCellResolved_ && nextWrite_[month] == nextResolve_) {
                ++monthsDone_;
                changed_.notify_one();
                return;
            }
        }
    } catch (...) {
        FailOnException(std::current_exception());
    }
}

}  // namespace

namespace {

// The pipeline with up to `workers` workers, and whether it wrote the grids; nothing when there
// are no workers, or memory or a thread for not even one, and the caller is to do the pass on
// its own thread.
std::optional<bool> RunPipeline(PassContext& ctx, std::vector<MonthTarget>& months,
                                unsigned workers) {
    // Memory for fewer workers first, then none: the calling thread alone needs the least.
    for (; workers != 0; workers /= 2) {
        std::optional<BlockPipeline> pipeline;
        try {
            pipeline.emplace(ctx, months, workers);
        } catch (const std::bad_alloc&) {
            continue;
        }
        if (pipeline->Start()) return pipeline->Run();
        break;  // not one thread would start
    }
    return std::nullopt;
}

}  // namespace

bool RunBlockPipeline(PassContext& ctx, const Sweeper& sweeper, unsigned workers) {
    std::vector<MonthTarget> month{{&sweeper, &ctx.output, {}}};
    if (const auto written = RunPipeline(ctx, month, workers)) {
        ctx.outcome.summary = month[0].summary;
        return *written;
    }
    return RunOnCallingThread(ctx, sweeper);
}

bool RunMonthsPipeline(PassContext& ctx, std::vector<MonthTarget>& months, unsigned workers) {
    if (const auto written = RunPipeline(ctx, months, workers)) return *written;
    return RunMonthsOnCallingThread(ctx, months);
}

}  // namespace zorvale
