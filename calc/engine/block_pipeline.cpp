// The pipeline of blocks: a reader thread reads blocks of cell text into a ring of slots,
// workers sweep them, and the calling thread resolves them in reading order and writes them.
//
// The carried lapse rate makes each cell depend on the last band cell before it, so the cells
// before the first band cell of a block depend on the rate entering the block: the rate left by
// the nearest earlier block that has a band cell. A worker sweeps a block at once from its
// first band cell on and notes where that cell stands; the calling thread then resolves blocks
// strictly in order (one rate and one count each), and a worker sweeps the cells before the
// first band cell, usually few, once the entering rate is known.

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

    // Gives the buffers their working size, on the calling thread before any other starts:
    // the other threads then seldom allocate at all, so the allocator sets up no memory of
    // their own for them, and a system short of memory says so before the pass begins.
    // Buffers that grew block by block would also be reallocated now and then, and the peak
    // memory would creep up with the length of the grid.
    void Prepare(const CellRules& rules) {
        constexpr std::size_t kRegularBlock = InputGrid::kBlockSize + 4096;
        block.text.reserve(kRegularBlock);
        lines.text.reserve(2 * kRegularBlock + rules.lineRoom);
    }
};

// A queue of blocks with room for every slot, so that it never allocates.
class SlotQueue {
  public:
    explicit SlotQueue(std::size_t room) : slots_(room) {}
    bool empty() const { return count_ == 0; }
    void push(Slot* slot) {
        slots_[(head_ + count_) % slots_.size()] = slot;
        ++count_;
    }
    Slot* pop() {
        Slot* slot = slots_[head_];
        head_ = (head_ + 1) % slots_.size();
        --count_;
        return slot;
    }

  private:
    std::vector<Slot*> slots_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

class BlockPipeline {
  public:
    BlockPipeline(PassContext& ctx, const Sweeper& sweeper, unsigned workers)
        : ctx_(ctx),
          sweeper_(sweeper),
          slots_(2 * workers + 2),
          wanted_(workers),
          toSweep_(slots_.size()),
          toFinish_(slots_.size()) {
        for (Slot& slot : slots_) slot.Prepare(sweeper.rules);
        threads_.reserve(workers + 1);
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
    void Resolve();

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
        jobReady_.notify_all();
        slotFree_.notify_all();
        changed_.notify_all();
    }

    Slot& SlotOf(std::uint64_t sequence) { return slots_[sequence % slots_.size()]; }

    PassContext& ctx_;
    const Sweeper sweeper_;
    std::vector<Slot> slots_;
    const unsigned wanted_;
    std::vector<std::thread> threads_;

    // Everything below is guarded by mutex_.
    std::mutex mutex_;
    std::condition_variable slotFree_;  // the reader may read the next block
    std::condition_variable jobReady_;  // a worker may sweep or finish a block
    std::condition_variable changed_;   // the calling thread may resolve or write a block
    SlotQueue toSweep_;                 // blocks read, in reading order
    SlotQueue toFinish_;                // blocks resolved whose first cells wait, in order
    bool stopping_ = false;             // written, failed or cancelled
    bool failed_ = false;               // ctx_.outcome holds the reason
    bool inputDone_ = false;            // no more blocks will be read
    std::uint64_t nextRead_ = 0;        // sequence number of the next block to read
    std::uint64_t nextResolve_ = 0;     // ... to resolve, in order
    std::uint64_t nextWrite_ = 0;       // ... to write, in order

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
    if (workers != 0 && start(&BlockPipeline::ReadBlocks)) return true;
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
            Slot& slot = *(finishing ? toFinish_ : toSweep_).pop();
            lock.unlock();
            fault_hooks::At(Site::Worker);
            const ByteBuffer& text = slot.block.text;
            if (!finishing) {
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
            slot.state = finishing ? Slot::State::Done : Slot::State::Swept;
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
        if (slot.cellCount < scan.fields || slot.scan.waitingFields != 0) {
            slot.state = Slot::State::Finishing;
            toFinish_.push(&slot);
            jobReady_.notify_one();
        } else {
            slot.state = Slot::State::Done;
        }
        ++nextResolve_;
    }
}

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
        if (nextWrite_ < nextResolve_ && SlotOf(nextWrite_).state == Slot::State::Done) {
            Slot& slot = SlotOf(nextWrite_);
            lock.unlock();
            fault_hooks::At(Site::Writer);
            const ByteBuffer& text = slot.lines.text;
            const bool written =
                ctx_.output.Write(text.data() + slot.bodyBytes, text.size() - slot.bodyBytes) &&
                ctx_.output.Write(text.data(), slot.bodyBytes);
            if (written) {
                AddToSummary(ctx_.outcome.summary, slot.lines, slot.cellCount);
                if (ctx_.options.progress)
                    ctx_.options.progress(slot.block.endOffset, ctx_.input.size());
            }
            lock.lock();
            if (!written) {
                Fail([&] { ctx_.FailWrite(); });
                return;
            }
            slot.state = Slot::State::Free;
            ++nextWrite_;
            slotFree_.notify_one();
            if (lastCellResolved_ && nextWrite_ == nextResolve_) return;  // the grid is written
            continue;
        }
        if (inputDone_ && nextResolve_ == nextRead_ && nextWrite_ == nextResolve_) {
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

}  // namespace

bool RunBlockPipeline(PassContext& ctx, const Sweeper& sweeper, unsigned workers) {
    // Memory for fewer workers first, then none: the calling thread alone needs the least.
    for (; workers != 0; workers /= 2) {
        std::optional<BlockPipeline> pipeline;
        try {
            pipeline.emplace(ctx, sweeper, workers);
        } catch (const std::bad_alloc&) {
            continue;
        }
        if (pipeline->Start()) return pipeline->Run();
        break;  // not one thread would start
    }
    return RunOnCallingThread(ctx, sweeper);
}

}  // namespace zorvale
