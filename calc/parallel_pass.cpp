// The fast pass: blocks of cell text are parsed and formatted by a small pool of threads while
// the calling thread reads ahead and writes finished blocks in order.
//
// The carried lapse rate makes each cell depend on the last band cell before it, so a block
// cannot be formatted until the rate entering it is known. That rate is a prefix property: it is
// the rate left by the nearest earlier block that has a band cell. Parsing therefore notes each
// block's own last band rate; blocks are then resolved strictly in order (cheap: one rate and
// one count each) and only then formatted, in parallel again.

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "number_form.h"
#include "pass_parts.h"

namespace zorvale {
namespace {

enum class SlotState { Free, Parsing, Parsed, Formatting, Formatted };

struct Slot {
    SlotState state = SlotState::Free;
    CellBlock block;
    // Filled by parsing.
    std::vector<double> elevations;
    FieldScan scan;
    bool hasBandCell = false;
    float lastBandRate = 0.0F;
    // Set when the block is resolved in order.
    std::uint64_t cellCount = 0;
    float enteringLapse = 0.0F;
    // Filled by formatting.
    ByteBuffer lines;
    PassSummary summary;
};

struct Task {
    Slot* slot;
    bool format;  // else parse
};

class BlockPipeline {
public:
    BlockPipeline(PassContext& ctx, unsigned threads)
        : ctx_(ctx),
          acceptNaN_(std::isnan(ctx.header().noDataValue)),
          lineRoom_(std::max<std::size_t>(ctx.header().noDataText.size(), 32) + 2),
          slots_(2 * threads + 2) {
        workers_.reserve(threads);
        for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
    }

    ~BlockPipeline() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        workReady_.notify_all();
        for (auto& worker : workers_) worker.join();
    }

    bool Run();

private:
    void Work();
    void Parse(Slot& slot) const;
    void Format(Slot& slot) const;
    Slot& SlotOf(std::uint64_t sequence) { return slots_[sequence % slots_.size()]; }
    void Submit(Slot& slot, bool format) {
        tasks_.push_back({&slot, format});
        workReady_.notify_one();
    }

    PassContext& ctx_;
    const bool acceptNaN_;
    const std::size_t lineRoom_;  // the most one cell's line can take
    std::vector<Slot> slots_;
    std::vector<std::thread> workers_;

    std::mutex mutex_;
    std::condition_variable workReady_;
    std::condition_variable taskDone_;
    std::deque<Task> tasks_;
    bool stopping_ = false;
};

void BlockPipeline::Work() {
    std::unique_lock lock(mutex_);
    while (true) {
        workReady_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (stopping_) return;
        const Task task = tasks_.front();
        tasks_.pop_front();
        lock.unlock();
        if (task.format) {
            Format(*task.slot);
        } else {
            Parse(*task.slot);
        }
        lock.lock();
        task.slot->state = task.format ? SlotState::Formatted : SlotState::Parsed;
        taskDone_.notify_one();
    }
}

void BlockPipeline::Parse(Slot& slot) const {
    slot.elevations.clear();
    slot.hasBandCell = false;
    const ByteBuffer& text = slot.block.text;
    const auto& rates = ctx_.rates;
    slot.scan = ScanFields(text.data(), text.data() + text.size(), UINT64_MAX, slot.block.cut,
                           acceptNaN_, [&](double elevation) {
                               slot.elevations.push_back(elevation);
                               if (!rates || ctx_.IsNoData(elevation)) return;
                               if (const auto rate = BandRate(*rates, elevation)) {
                                   slot.hasBandCell = true;
                                   slot.lastBandRate = *rate;
                               }
                           });
}

void BlockPipeline::Format(Slot& slot) const {
    const RunSettings& settings = ctx_.settings;
    const std::string& noDataText = ctx_.header().noDataText;
    const auto& rates = ctx_.rates;
    slot.lines.resize(slot.cellCount * lineRoom_);
    char* p = slot.lines.data();
    float lapse = slot.enteringLapse;
    PassSummary summary;
    bool anyData = false;
    for (std::uint64_t i = 0; i < slot.cellCount; ++i) {
        const double elevation = slot.elevations[i];
        if (ctx_.IsNoData(elevation)) {
            std::memcpy(p, noDataText.data(), noDataText.size());
            p += noDataText.size();
            ++summary.noDataCells;
        } else {
            if (rates) {
                if (const auto rate = BandRate(*rates, elevation)) lapse = *rate;
            }
            const float t = TemperatureAtRate(elevation, settings.AnchorTemperature,
                                              settings.AnchorElevation, lapse);
            p = WriteTemperature(p, t);
            if (!anyData || t < summary.lowest) summary.lowest = t;
            if (!anyData || t > summary.highest) summary.highest = t;
            anyData = true;
        }
        *p++ = '\r';
        *p++ = '\n';
    }
    summary.cells = slot.cellCount;
    slot.lines.resize(static_cast<std::size_t>(p - slot.lines.data()));
    slot.summary = summary;
}

bool BlockPipeline::Run() {
    std::uint64_t nextRead = 0;     // sequence number of the next block to read
    std::uint64_t nextResolve = 0;  // ... to resolve, in order
    std::uint64_t nextWrite = 0;    // ... to write, in order
    bool inputDone = false;         // no more blocks will be read
    bool lastCellResolved = false;  // the block holding the grid's last cell is resolved
    std::uint64_t cellsAssigned = 0;
    std::uint64_t line = ctx_.input.cellsLine();
    float lapse = 0.0F;
    PassSummary& total = ctx_.outcome.summary;

    std::unique_lock lock(mutex_);
    while (true) {
        bool progressed = false;

        // Resolve parsed blocks in order: where each starts, the rate entering it.
        while (!lastCellResolved && nextResolve < nextRead &&
               SlotOf(nextResolve).state == SlotState::Parsed) {
            Slot& slot = SlotOf(nextResolve);
            const std::uint64_t wanted = ctx_.totalCells - cellsAssigned;
            if (slot.scan.problem != FieldProblem::None && slot.scan.fields < wanted) {
                return ctx_.FailBadCell(line + slot.scan.lineEnds, cellsAssigned + slot.scan.fields,
                                        slot.scan);
            }
            slot.cellCount = std::min(slot.scan.fields, wanted);
            slot.enteringLapse = lapse;
            if (slot.hasBandCell) lapse = slot.lastBandRate;
            cellsAssigned += slot.cellCount;
            line += slot.scan.lineEnds;
            lastCellResolved = cellsAssigned == ctx_.totalCells;
            slot.state = SlotState::Formatting;
            Submit(slot, true);
            ++nextResolve;
            progressed = true;
        }

        // Write formatted blocks in order.
        while (nextWrite < nextResolve && SlotOf(nextWrite).state == SlotState::Formatted) {
            Slot& slot = SlotOf(nextWrite);
            lock.unlock();
            const bool written = ctx_.output.Write(slot.lines.data(), slot.lines.size());
            if (ctx_.options.progress) {
                ctx_.options.progress(slot.block.endOffset, ctx_.input.size());
            }
            lock.lock();
            if (!written) return ctx_.FailWrite();
            total.cells += slot.summary.cells;
            if (slot.summary.cells > slot.summary.noDataCells) {
                const bool first = total.cells - slot.summary.cells == total.noDataCells;
                if (first || slot.summary.lowest < total.lowest) total.lowest = slot.summary.lowest;
                if (first || slot.summary.highest > total.highest) {
                    total.highest = slot.summary.highest;
                }
            }
            total.noDataCells += slot.summary.noDataCells;
            slot.state = SlotState::Free;
            ++nextWrite;
            progressed = true;
        }
        if (lastCellResolved && nextWrite == nextResolve) return true;
        if (ctx_.Cancelled()) return ctx_.FailCancelled();

        // Read ahead into a free slot.
        if (!inputDone && !lastCellResolved && nextRead - nextWrite < slots_.size()) {
            Slot& slot = SlotOf(nextRead);
            lock.unlock();
            const bool got = ctx_.input.Next(slot.block);
            lock.lock();
            if (got) {
                slot.state = SlotState::Parsing;
                Submit(slot, false);
                ++nextRead;
            } else {
                if (!ctx_.input.readError().empty()) return ctx_.FailRead();
                inputDone = true;
            }
            progressed = true;
        }
        if (inputDone && nextResolve == nextRead && nextWrite == nextResolve &&
            !lastCellResolved) {
            return ctx_.FailDataEnds(line, cellsAssigned);
        }
        if (!progressed) taskDone_.wait(lock);
    }
}

}  // namespace

bool RunParallelPass(PassContext& ctx, unsigned threads) {
    BlockPipeline pipeline(ctx, threads);
    return pipeline.Run();
}

}  // namespace zorvale
