// The pipeline of blocks: a reader, a bounded ring of blocks, workers, and one writer in order.
//
// The carried lapse rate makes each cell depend on the last band cell before it, so the cells of
// a block depend on the rate left by the blocks before it. A worker reads its block's cells
// first, which takes most of the work and needs nothing of other blocks; it then waits for its
// turn in reading order, takes the rate, cell count and line left by the block before, hands
// on its own, and sweeps its cells for every month. The writer, on the calling thread, writes
// the blocks in reading order. All threads are joined before RunPipeline returns.

#include "calc/engine/pipeline.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "calc/engine/fault_hooks.h"
#include "calc/engine/values_source.h"
#include "calc/grid/field_scan.h"
#include "calc/grid/platform_files.h"
#include "calc/model/carried_rate.h"
#include "calc/stations/inverse_distance.h"

namespace zorvale {
namespace {

using fault_hooks::Site;

// Address space taken and not touched, so that what is left once it is let go is room the pass
// is sure of. Under a ceiling on the address space (`ulimit -v`) each thread that starts takes
// its stack from whatever room there is: a pass that started as many threads as would fit
// could then fail for lack of the memory its threads need as they run, while a lower ceiling,
// with fewer threads, passed.
class AddressSpaceHeld {
  public:
    AddressSpaceHeld() = default;
    explicit AddressSpaceHeld(std::size_t bytes) : bytes_(bytes == 0 ? nullptr : new char[bytes]) {
        // Seen from outside, so that the compiler keeps an allocation nothing reads.
        escaped.store(bytes_.get(), std::memory_order_relaxed);
    }

  private:
    static inline std::atomic<char*> escaped{nullptr};
    std::unique_ptr<char[]> bytes_;
};

// What reading order carries from one block to the next.
struct Carried {
    std::vector<std::uint8_t> lapses;  // each month's index of the lapse rate in force
    std::uint64_t cells = 0;           // cells of the grid before the block
    std::uint64_t line = 1;            // the line the block's text starts on
    std::uint64_t column = 1;          // ... and its column
    // A decimal written with a comma in the text before the block, for the message on values
    // past the last cell, and the text's last two characters, for one that runs into the block.
    bool decimalComma = false;
    char lastTwo[2] = {0, 0};
};

// A block on its way from the reader to the writer.
struct Block {
    SourceBlock source;
    BlockScan scan;
    ParsedCells cells;
    // Each month's lines (a sink of lines) or their counts and range (a sink of values).
    std::vector<BlockLines> lines;
    std::vector<std::vector<float>> values;
    // A sink that takes values anywhere: whether each month's values were taken, on the worker.
    std::vector<std::uint8_t> placed;
    // Each month's cells reduced for the picture on the way, when the sink makes one.
    std::vector<MapPart> parts;
    // The one-month sweep writes the lines from the first band cell on first and the lines
    // before it after them; they are written in reading order.
    std::size_t bodyBytes = 0;
    std::size_t bodyCells = 0;   // ... and their cells kept for the picture
    std::size_t bodyOthers = 0;  // ... and the values of those
    bool decimalComma = false;   // in the block's text
    Carried entering;
    std::uint64_t cellCount = 0;  // cells of the grid in the block
    // The block's place in reading order once it is decoded, for its turn; none before.
    std::uint64_t decoded = UINT64_MAX;
    // The block's place in reading order once it is swept, for the writers; none before.
    std::uint64_t swept = UINT64_MAX;
};

class Pipeline {
  public:
    Pipeline(const PipelineJob& job, PassOutcome& outcome, std::size_t slots)
        : job_(job),
          outcome_(outcome),
          // The fused sweep writes cells before it knows where they lie: one station only.
          fused_(job.months.size() == 1 && job.source.givesText() && job.sink.takesLines() &&
                 !job.sink.takesValues() && job.months[0].rules.network == nullptr &&
                 job.probes == nullptr),
          total_(job.source.shape().cells()),
          blocks_(slots),
          highest_(outcome.highestElevation),
          apart_(job.months.size() > 1 && job.sink.writesMonthsApart()),
          outOfMemory_(job.notWritten("not enough memory")),
          picture_(job.sink.pictureOnTheWay()) {
        carried_.line = job.source.firstLine();
        carried_.lapses.assign(job.months.size(), 0);
        // The buffers get their working size here, before any thread starts: a system short of
        // memory says so before the pass begins, and the threads seldom allocate at all.
        constexpr std::size_t kRegularBlock = InputGrid::kBlockSize + 4096;
        const std::size_t months = job.months.size();
        const std::size_t lineRoom = job.months[0].rules.lineRoom;
        const std::size_t mostCells =
            job.source.givesText() ? kRegularBlock / 2 + 1 : job.source.blockCells();
        // The sweep of several stations makes room for every cell's longest line at once.
        const std::size_t linesRoom =
            job.months[0].rules.network != nullptr
                ? std::max(2 * kRegularBlock, mostCells * lineRoom) + lineRoom
                : 2 * kRegularBlock + lineRoom;
        for (Block& block : blocks_) {
            block.lines.resize(months);
            if (job.source.givesText()) block.source.text.text.reserve(kRegularBlock);
            if (!fused_) block.cells.Reset(mostCells, job.months[0].rules.intervals->count());
            if (job.sink.takesLines()) {
                for (BlockLines& lines : block.lines) lines.text.reserve(linesRoom);
            }
            if (job.sink.takesValues()) {
                block.values.resize(months);
                for (std::vector<float>& values : block.values) values.reserve(mostCells);
            }
            if (picture_ != nullptr) block.parts.resize(months);
            // The fused sweep keeps each cell's hundredths as it writes its line, for the
            // picture: cheaper by far than reading the lines again.
            block.lines[0].keepHundredths = fused_ && picture_ != nullptr;
        }
    }

    // Everything on the calling thread, block after block.
    bool RunAlone();
    // With a reader and `workers` workers; nothing when not one of them could start, and the
    // caller is to run alone. `headroom` is held while the threads start and let go before the
    // first block is read.
    std::optional<bool> RunWithThreads(unsigned workers, AddressSpaceHeld headroom);

  private:
    // The stages of a block, in order.
    bool Read(Block& block);
    void Decode(Block& block);
    void TakeTurn(Block& block);     // with carried_ to itself
    void Probe(const Block& block);  // the probed cells of the block, as it takes its turn
    // A part of a larger grid: the lapse index after the block, and the sweep of a month whose
    // rows are each entered with their own.
    std::uint8_t LapseAfterRows(const Block& block, std::size_t month) const;
    void SweepRows(Block& block, std::size_t month);
    void Sweep(Block& block);
    void SweepCells(Block& block);
    void ReduceForPicture(Block& block);
    bool Write(Block& block);
    bool WriteMonth(Block& block, std::size_t month);
    bool Finish();

    // The threads.
    void ReadBlocks();
    void WriteMonthInOrder(std::size_t month);
    // The blocks every writer is done with, which the reader may read into again.
    std::uint64_t FreedBlocks() const {
        std::uint64_t freed = written_;
        for (std::size_t month = 1; month < monthWritten_.size(); ++month) {
            freed = std::min(freed, monthWritten_[month]);
        }
        return freed;
    }
    void Work();
    bool WriteInOrder();

    bool FailedBlock(const Block& block) const;
    bool ExtraValues(const Block& block);
    // `swept`: the block's lines hold its range, which says whether to look at all.
    bool Overflowed(const Block& block, std::size_t month, bool swept);
    void FailWith(PassStatus status, std::string message);
    void FailOnException(std::exception_ptr thrown);
    // With the message made before the pass began: memory that ran out once may be out still.
    void FailOutOfMemory() { FailWith(PassStatus::OutputError, std::move(outOfMemory_)); }
    bool Cancelled() const { return job_.options.cancel != nullptr && job_.options.cancel->load(); }
    Block& BlockOf(std::uint64_t sequence) { return blocks_[sequence % blocks_.size()]; }
    void Stop() {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        WakeAll();
    }
    void WakeAll() {
        readerWake_.notify_all();
        workerWake_.notify_all();
        writerWake_.notify_all();
        monthWake_.notify_all();
    }

    const PipelineJob& job_;
    PassOutcome& outcome_;
    const bool fused_;
    const std::uint64_t total_;
    std::vector<Block> blocks_;
    Carried carried_;  // entering the next block to take its turn
    double& highest_;  // the highest elevation written so far

    std::vector<std::thread> threads_;
    std::mutex mutex_;  // guards everything below, and outcome_ while threads run
    std::condition_variable readerWake_;
    std::condition_variable workerWake_;  // a block to decode, or one to sweep
    std::condition_variable writerWake_;
    std::condition_variable monthWake_;  // a writer of a month after the first may write
    bool stopping_ = false;
    // Set by whichever thread fails first; read by the writer while it waits.
    std::atomic<bool> failed_ = false;
    std::mutex failure_;  // guards outcome_'s status and message
    bool inputDone_ = false;
    bool begun_ = false;          // every thread that would start has, and the reader may read
    std::uint64_t read_ = 0;      // blocks read
    std::uint64_t taken_ = 0;     // blocks a worker took
    std::uint64_t turn_ = 0;      // the next block to take its turn
    std::uint64_t sweeping_ = 0;  // the next block, after its turn, for a worker to sweep
    std::uint64_t written_ = 0;   // blocks written (of the first month, when months are apart)
    // Months after the first written apart, each by a writer of its own: the blocks written.
    std::vector<std::uint64_t> monthWritten_;
    const bool apart_;               // the sink may take the months from writers side by side
    std::string outOfMemory_;        // the pass's message for memory run out, made beforehand
    bool monthWriters_ = false;      // ... and they run
    PictureBuilder* const picture_;  // the picture the sink makes on the way, or null
};

bool Pipeline::Read(Block& block) {
    fault_hooks::At(Site::Reader);
    if (!job_.source.Read(block.source)) return false;
    if (job_.source.givesText()) EndWithZeros(block.source.text.text);
    return true;
}

void Pipeline::Decode(Block& block) {
    fault_hooks::At(Site::Worker);
    const Sweeper& first = job_.months[0];
    if (fused_) {
        BlockLines& lines = block.lines[0];
        lines.Clear();
        block.scan =
            SweepFromFirstBandCell(first, block.source.text.text, block.source.text.cut, lines);
        block.bodyBytes = lines.text.size();
        block.bodyCells = lines.kept.size;
        block.bodyOthers = lines.others.size();
    } else {
        block.scan = job_.source.Decode(first.rules, block.source, block.cells);
    }
    if (job_.source.givesText()) {
        const ByteBuffer& text = block.source.text.text;
        block.decimalComma = HasDecimalComma(text.data(), text.data() + text.size());
    }
}

// Whether a decimal written with a comma runs from the `lastTwo` characters before a text into
// its first `size` characters.
bool DecimalCommaAcross(const char (&lastTwo)[2], const char* text, std::size_t size) {
    const char joined[4] = {lastTwo[0], lastTwo[1], size > 0 ? text[0] : '\0',
                            size > 1 ? text[1] : '\0'};
    return HasDecimalComma(joined, joined + 4);
}

void Pipeline::TakeTurn(Block& block) {
    block.entering = carried_;
    const FieldScan& scan = block.scan.scan;
    const std::uint64_t wanted = total_ - carried_.cells;
    block.cellCount = std::min(scan.fields, wanted);
    if (fused_) {
        if (block.scan.hasBandCell) carried_.lapses[0] = block.scan.lapseAfter;
    } else if (!FailedBlock(block)) {
        Probe(block);
        for (std::size_t month = 0; month < carried_.lapses.size(); ++month) {
            carried_.lapses[month] = job_.rowLapses != nullptr
                                         ? LapseAfterRows(block, month)
                                         : block.cells.LapseAfter(job_.months[month].rules.bandOf,
                                                                  carried_.lapses[month]);
        }
    }
    carried_.cells += block.cellCount;
    if (job_.source.givesText()) {
        const ByteBuffer& text = block.source.text.text;
        carried_.decimalComma = carried_.decimalComma || block.decimalComma ||
                                DecimalCommaAcross(carried_.lastTwo, text.data(), text.size());
        for (std::size_t i = text.size() < 2 ? 0 : text.size() - 2; i < text.size(); ++i) {
            carried_.lastTwo[0] = carried_.lastTwo[1];
            carried_.lastTwo[1] = text.data()[i];
        }
        carried_.line += scan.lineEnds;
        // The column after the block: past its last line end, or on from where it started.
        std::size_t end = text.size();
        while (end != 0 && text.data()[end - 1] != '\n' && text.data()[end - 1] != '\r') --end;
        carried_.column = end == 0 ? carried_.column + text.size() : text.size() - end + 1;
    }
}

std::uint8_t Pipeline::LapseAfterRows(const Block& block, std::size_t month) const {
    const std::uint64_t columns = job_.source.shape().columns;
    const std::uint64_t first = block.entering.cells;
    const std::uint8_t entering = block.entering.lapses[month];
    if (block.cellCount == 0) return entering;
    // A row that starts in the block is entered with its own rate, whatever came before it.
    const std::uint64_t lastRow = (first + block.cellCount - 1) / columns;
    const ParsedCells::LastBand last = block.cells.LastBandCell(job_.months[month].rules.bandOf);
    if (lastRow * columns < first) return last.cell < 0 ? entering : last.band;
    const auto rowStart = static_cast<std::int64_t>(lastRow * columns - first);
    return last.cell >= rowStart ? last.band : (*job_.rowLapses)[month][lastRow];
}

void Pipeline::SweepRows(Block& block, std::size_t month) {
    const std::uint64_t columns = job_.source.shape().columns;
    const std::uint64_t first = block.entering.cells;
    const std::vector<std::uint8_t>& entering = (*job_.rowLapses)[month];
    std::vector<float>& values = block.values[month];
    std::uint8_t lapse = block.entering.lapses[month];
    for (std::uint64_t begin = 0; begin < block.cellCount;) {
        const std::uint64_t row = (first + begin) / columns;
        if ((first + begin) % columns == 0) lapse = entering[row];
        const std::uint64_t rowEnd = (row + 1) * columns - first;
        const std::uint64_t end = std::min(block.cellCount, rowEnd);
        lapse = SweepParsedValuesPart(job_.months[month], block.cells, begin, end, lapse, first,
                                      job_.sink.noDataValue(), values.data(), block.lines[month]);
        // Each row ends in one block: its workers write apart.
        if (end == rowEnd) (*job_.rowLapsesLeft)[month][row] = lapse;
        begin = end;
    }
}

void Pipeline::Probe(const Block& block) {
    if (job_.probes == nullptr) return;
    const std::vector<std::uint64_t>& probes = *job_.probes;
    const std::uint64_t first = block.entering.cells;
    auto probe = std::lower_bound(probes.begin(), probes.end(), first);
    for (; probe != probes.end() && *probe < first + block.cellCount; ++probe) {
        const auto index = static_cast<std::size_t>(probe - probes.begin());
        for (std::size_t month = 0; month < job_.months.size(); ++month) {
            const std::vector<std::uint8_t>& bandOf = job_.months[month].rules.bandOf;
            std::uint8_t lapse = block.entering.lapses[month];
            for (std::uint64_t i = 0; i <= *probe - first; ++i) {
                if (block.cells.keys[i] == ParsedCells::kNoData) continue;
                CarryRate(bandOf[block.cells.CellAt(i).interval], lapse);
            }
            (*job_.probed)[month][index] = lapse;
        }
    }
}

bool Pipeline::FailedBlock(const Block& block) const {
    const FieldScan& scan = block.scan.scan;
    const std::uint64_t wanted = total_ - block.entering.cells;
    return scan.fields > wanted || (scan.problem != FieldProblem::None);
}

void Pipeline::Sweep(Block& block) {
    SweepCells(block);
    if (picture_ != nullptr) ReduceForPicture(block);
    // The values go where they lie from here, which keeps the writer's thread free.
    if (job_.sink.takesValues() && job_.sink.takesValuesAnywhere()) {
        const bool swept = !FailedBlock(block) && block.cellCount != 0;
        block.placed.assign(job_.months.size(), 1);
        for (std::size_t month = 0; month < job_.months.size() && swept; ++month) {
            block.placed[month] = job_.sink.WriteValuesAt(
                month, block.entering.cells, block.values[month].data(), block.cellCount);
        }
    }
}

void Pipeline::SweepCells(Block& block) {
    if (!fused_) {
        for (BlockLines& lines : block.lines) lines.Clear();
    }
    if (FailedBlock(block) || block.cellCount == 0) return;
    if (fused_) {
        const std::uint8_t lapse = block.entering.lapses[0];
        // The cells before the first band cell, with the rate entering the block.
        if (block.scan.waitingFields != 0) {
            SweepWithLapse(job_.months[0], block.source.text.text, block.scan.waitingBytes,
                           block.source.text.cut, block.scan.waitingFields, lapse, block.lines[0]);
        }
        return;
    }
    for (std::size_t month = 0; month < job_.months.size(); ++month) {
        BlockLines& lines = block.lines[month];
        const Sweeper& sweeper = job_.months[month];
        const std::uint8_t lapse = block.entering.lapses[month];
        if (job_.sink.takesLines()) {
            SweepParsed(sweeper, block.cells, block.cellCount, lapse, block.entering.cells, lines);
        }
        if (job_.rowLapses != nullptr) {
            block.values[month].resize(block.cellCount);
            SweepRows(block, month);
            continue;
        }
        if (job_.sink.takesValues()) {
            std::vector<float>& values = block.values[month];
            values.resize(block.cellCount);
            // With lines as well, their count and range are already taken.
            BlockLines valuesOnly;
            SweepParsedValues(sweeper, block.cells, block.cellCount, lapse, block.entering.cells,
                              job_.sink.noDataValue(), values.data(),
                              job_.sink.takesLines() ? valuesOnly : lines);
        }
    }
}

// The block's cells of every month reduced for the picture on the thread that swept them, from
// the values when the sink takes them, else from the lines; a block that failed gives none.
void Pipeline::ReduceForPicture(Block& block) {
    const bool swept = !FailedBlock(block) && block.cellCount != 0;
    for (std::size_t month = 0; month < job_.months.size(); ++month) {
        MapPart& part = block.parts[month];
        picture_->Begin(month, part, block.entering.cells, swept ? block.cellCount : 0);
        if (!swept) continue;
        if (job_.sink.takesValues()) {
            picture_->AddTo(month, part, block.values[month].data(), block.cellCount);
            continue;
        }
        const BlockLines& lines = block.lines[month];
        if (lines.keepHundredths) {
            // The fused sweep's cells from the first band cell on come first.
            const std::int16_t* kept = lines.kept.data();
            const float* others = lines.others.data() + block.bodyOthers;
            picture_->AddHundredthsTo(month, part, kept + block.bodyCells,
                                      lines.kept.size - block.bodyCells, BlockLines::kNoDataKept,
                                      BlockLines::kOtherKept, others);
            others = lines.others.data();
            picture_->AddHundredthsTo(month, part, kept, block.bodyCells, BlockLines::kNoDataKept,
                                      BlockLines::kOtherKept, others);
            continue;
        }
        const ByteBuffer& text = lines.text;
        const std::string_view noData = job_.months[month].rules.noDataText;
        picture_->AddLinesTo(month, part, text.data(), text.size(), noData);
    }
}

// Where the field `index` of a block's text starts (the field after the last when there are
// fewer).
const char* FieldStart(const ByteBuffer& text, std::uint64_t index) {
    const char* p = text.data();
    const char* const end = p + text.size();
    for (std::uint64_t field = 0;; ++field) {
        while (p != end && IsSeparator(*p)) ++p;
        if (p == end || field == index) return p;
        while (p != end && !IsSeparator(*p)) ++p;
    }
}

// The shortest text that reads back as `value`.
std::string ShortestForm(double value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

bool Pipeline::ExtraValues(const Block& block) {
    const ByteBuffer& text = block.source.text.text;
    const std::uint64_t wanted = total_ - block.entering.cells;
    const char* const field = FieldStart(text, wanted);
    const char* const begin = text.data();
    const std::uint64_t line = block.entering.line + CountLineEnds(begin, field);
    const char* lineStart = field;
    while (lineStart != begin && lineStart[-1] != '\n' && lineStart[-1] != '\r') --lineStart;
    const std::uint64_t column = static_cast<std::uint64_t>(field - lineStart) +
                                 (lineStart == begin ? block.entering.column : 1);
    const GridShape& shape = job_.source.shape();
    std::string message = shape.shownName + ": line " + std::to_string(line) + ", column " +
                          std::to_string(column) +
                          ": holds more values than ncols x nrows = " + std::to_string(total_);
    // The hint looks at the text up to the end of the first extra value, wherever the blocks
    // were cut.
    const char* fieldEnd = field;
    while (fieldEnd != begin + text.size() && !IsSeparator(*fieldEnd)) ++fieldEnd;
    if (block.entering.decimalComma ||
        DecimalCommaAcross(block.entering.lastTwo, begin,
                           static_cast<std::size_t>(fieldEnd - begin)) ||
        HasDecimalComma(begin, fieldEnd)) {
        message +=
            "; its numbers look like decimals written with a comma, which separates "
            "values here: write them with a decimal point";
    }
    FailWith(PassStatus::InputError, std::move(message));
    return false;
}

// A month whose block holds a temperature beyond single precision, which no grid may hold: the
// first such cell is named. Rare, so in a swept block it is looked for only when the block's
// range says so.
bool Pipeline::Overflowed(const Block& block, std::size_t month, bool swept) {
    const BlockLines& lines = block.lines[month];
    if (swept) {
        if (!std::isinf(lines.lowest) && !std::isinf(lines.highest)) return false;
        if (block.cellCount <= lines.noDataCells) return false;
    }
    const Sweeper& sweeper = job_.months[month];
    ParsedCells parsed;
    const ParsedCells* cells = &block.cells;
    if (fused_) {
        ParseBlock(sweeper.rules, block.source.text.text, block.source.text.cut, parsed);
        cells = &parsed;
    }
    std::uint8_t lapse = block.entering.lapses[fused_ ? 0 : month];
    // A block read up to a fault holds the cells before it.
    const std::uint64_t count = std::min(block.cellCount, cells->count);
    for (std::uint64_t i = 0; i < count; ++i) {
        if (cells->keys[i] == ParsedCells::kNoData) continue;
        const auto [elevation, interval] = cells->CellAt(i);
        CarryRate(sweeper.rules.bandOf[interval], lapse);
        if (!std::isinf(sweeper.rules.HundredthsAt(elevation, lapse, block.entering.cells + i))) {
            continue;
        }
        std::uint64_t line = block.entering.line;
        if (job_.source.givesText()) {
            const ByteBuffer& text = block.source.text.text;
            line += CountLineEnds(text.data(), FieldStart(text, i));
        }
        FailWith(PassStatus::InputError,
                 job_.source.Position(line, block.entering.cells + i) + "the elevation " +
                     ShortestForm(elevation) +
                     " gives a temperature beyond single precision, which no grid can hold");
        return true;
    }
    return false;
}

bool Pipeline::Write(Block& block) {
    const FieldScan& scan = block.scan.scan;
    const std::uint64_t wanted = total_ - block.entering.cells;
    // A block with a field that is no number, or with values past the last cell, was not
    // swept; a cell before the fault whose temperature overflows is named first, as it comes
    // first in reading order.
    if (FailedBlock(block)) {
        for (std::size_t month = 0; month < job_.months.size(); ++month) {
            if (Overflowed(block, month, false)) return false;
        }
    }
    if (scan.fields > wanted || (scan.problem != FieldProblem::None && scan.fields == wanted)) {
        return ExtraValues(block);
    }
    if (scan.problem != FieldProblem::None) {
        FailWith(PassStatus::InputError, job_.source.Position(block.entering.line + scan.lineEnds,
                                                              block.entering.cells + scan.fields) +
                                             DescribeBadField(scan.problem, scan.badField));
        return false;
    }
    for (std::size_t month = 0; month < job_.months.size(); ++month) {
        if (Overflowed(block, month, true)) return false;
    }
    fault_hooks::At(Site::Writer);
    // Months written apart have writers of their own: this thread writes the first.
    const std::size_t months = monthWriters_ ? 1 : job_.months.size();
    for (std::size_t month = 0; month < months; ++month) {
        if (!WriteMonth(block, month)) return false;
    }
    highest_ = std::max(highest_, block.scan.highest);
    if (job_.options.progress) job_.options.progress(block.source.done, job_.source.total());
    return true;
}

bool Pipeline::WriteMonth(Block& block, std::size_t month) {
    {
        BlockLines& lines = block.lines[month];
        if (picture_ != nullptr) picture_->Take(month, block.parts[month]);
        bool written = true;
        if (job_.sink.takesLines()) {
            const ByteBuffer& text = lines.text;
            const std::size_t body = fused_ ? block.bodyBytes : 0;  // written after the rest
            written = job_.sink.WriteLines(month, text.data() + body, text.size() - body) &&
                      job_.sink.WriteLines(month, text.data(), body);
        }
        if (written && job_.sink.takesValues()) {
            written =
                job_.sink.takesValuesAnywhere()
                    ? block.placed[month] != 0
                    : job_.sink.WriteValues(month, block.values[month].data(), block.cellCount);
        }
        if (!written) {
            FailWith(PassStatus::OutputError, job_.sink.MonthError(month));
            return false;
        }
        AddToSummary(outcome_.summaries[month], lines, block.cellCount);
    }
    return true;
}

// After the last block: every cell was there.
bool Pipeline::Finish() {
    if (const std::string failure = job_.source.ReadFailure(); !failure.empty()) {
        FailWith(PassStatus::InputError, failure);
        return false;
    }
    if (carried_.cells < total_) {
        FailWith(PassStatus::InputError, job_.source.EndedEarly(carried_.line, carried_.cells));
        return false;
    }
    return true;
}

void Pipeline::FailWith(PassStatus status, std::string message) {
    std::lock_guard lock(failure_);
    if (failed_) return;
    failed_ = true;
    outcome_.status = status;
    outcome_.message = std::move(message);
}

bool Pipeline::RunAlone() {
    Block& block = blocks_[0];
    while (true) {
        // Looked at once more is read: a cancel after the last block is the caller's to weigh.
        if (!Read(block)) break;
        if (Cancelled()) {
            FailWith(PassStatus::Cancelled, "Cancelled: nothing was written.");
            return false;
        }
        Decode(block);
        TakeTurn(block);
        Sweep(block);
        if (!Write(block)) return false;
    }
    return Finish();
}

void Pipeline::ReadBlocks() {
    try {
        std::unique_lock lock(mutex_);
        while (true) {
            readerWake_.wait(lock, [&] {
                return stopping_ || (begun_ && read_ - FreedBlocks() < blocks_.size());
            });
            if (stopping_) return;
            Block& block = BlockOf(read_);
            lock.unlock();
            const bool got = Read(block);
            lock.lock();
            if (!got) {
                inputDone_ = true;
                writerWake_.notify_one();
                monthWake_.notify_all();
                return;
            }
            ++read_;
            workerWake_.notify_one();
        }
    } catch (...) {
        FailOnException(std::current_exception());
    }
}

void Pipeline::Work() {
    try {
        std::unique_lock lock(mutex_);
        while (true) {
            workerWake_.wait(lock,
                             [&] { return stopping_ || sweeping_ < turn_ || taken_ < read_; });
            if (stopping_) return;
            // A block that took its turn is swept first: the writer waits for it.
            if (sweeping_ < turn_) {
                const std::uint64_t sequence = sweeping_++;
                Block& block = BlockOf(sequence);
                lock.unlock();
                Sweep(block);
                lock.lock();
                block.swept = sequence;
                writerWake_.notify_one();
                monthWake_.notify_all();
                continue;
            }
            const std::uint64_t sequence = taken_++;
            Block& block = BlockOf(sequence);
            lock.unlock();
            Decode(block);
            lock.lock();
            block.decoded = sequence;
            // Every block decoded from the next turn on takes its turn now, in reading order:
            // no worker waits for the block before its own.
            const std::uint64_t firstTurn = turn_;
            while (turn_ < taken_ && BlockOf(turn_).decoded == turn_) {
                TakeTurn(BlockOf(turn_));
                ++turn_;
            }
            // This worker sweeps one of them; the others wake a worker each.
            for (std::uint64_t more = firstTurn + 1; more < turn_; ++more) {
                workerWake_.notify_one();
            }
        }
    } catch (...) {
        FailOnException(std::current_exception());
    }
}

bool Pipeline::WriteInOrder() {
    // A cancel is a flag set by a signal handler, which cannot wake a thread: it is looked at
    // whenever a block is written, and at least this often while the writer waits.
    constexpr auto kLookForCancel = std::chrono::milliseconds(50);
    std::unique_lock lock(mutex_);
    while (true) {
        Block& block = BlockOf(written_);
        writerWake_.wait_for(lock, kLookForCancel, [&] {
            return failed_ || block.swept == written_ || (inputDone_ && written_ == read_);
        });
        if (failed_) return false;
        // Once every block is written, a cancel is the caller's to weigh (standard output has
        // the whole grid by then).
        const bool allWritten = inputDone_ && written_ == read_ && block.swept != written_;
        if (Cancelled() && !allWritten) {
            FailWith(PassStatus::Cancelled, "Cancelled: nothing was written.");
            return false;
        }
        if (block.swept == written_) {
            lock.unlock();
            const bool written = Write(block);
            lock.lock();
            if (!written) return false;
            ++written_;
            readerWake_.notify_one();
        } else if (inputDone_ && written_ == read_) {
            if (!Finish()) return false;
            // The other months' writers finish what was read.
            writerWake_.wait(lock, [&] {
                return failed_ || std::all_of(monthWritten_.begin() + (monthWriters_ ? 1 : 0),
                                              monthWritten_.end(),
                                              [&](std::uint64_t done) { return done == read_; });
            });
            return !failed_;
        }
    }
}

// The writer of a month after the first, when months are written apart.
void Pipeline::WriteMonthInOrder(std::size_t month) {
    try {
        std::unique_lock lock(mutex_);
        while (true) {
            const std::uint64_t next = monthWritten_[month];
            Block& block = BlockOf(next);
            monthWake_.wait(lock, [&] {
                return stopping_ || block.swept == next || (inputDone_ && next == read_);
            });
            if (stopping_ || block.swept != next) return;
            lock.unlock();
            fault_hooks::At(Site::Writer);
            const bool written = WriteMonth(block, month);
            lock.lock();
            if (!written) {
                stopping_ = true;
                WakeAll();
                return;
            }
            ++monthWritten_[month];
            readerWake_.notify_one();
            writerWake_.notify_one();
        }
    } catch (...) {
        FailOnException(std::current_exception());
    }
}

void Pipeline::FailOnException(std::exception_ptr thrown) {
    std::lock_guard lock(mutex_);
    try {
        std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
        FailOutOfMemory();
    } catch (const std::exception& e) {
        // Words of their own, when there is memory for them.
        try {
            FailWith(PassStatus::OutputError, job_.notWritten(std::string("stopped: ") + e.what()));
        } catch (const std::bad_alloc&) {
            FailOutOfMemory();
        }
    } catch (...) {
        try {
            FailWith(PassStatus::OutputError, job_.notWritten("stopped: unknown error"));
        } catch (const std::bad_alloc&) {
            FailOutOfMemory();
        }
    }
    stopping_ = true;
    WakeAll();
}

std::optional<bool> Pipeline::RunWithThreads(unsigned workers, AddressSpaceHeld headroom) {
    const auto start = [this](void (Pipeline::*body)()) {
        try {
            fault_hooks::At(Site::ThreadStart);
            threads_.emplace_back(body, this);
            return true;
        } catch (const std::exception&) {
            return false;  // a system out of threads or memory: fewer workers
        }
    };
    const auto joinAll = [this] {
        Stop();
        for (std::thread& thread : threads_) thread.join();
        threads_.clear();
    };
    unsigned started = 0;
    while (started < workers && start(&Pipeline::Work)) ++started;
    // Each month's file of its own is written side by side with the others, each by a thread
    // of its own: one thread writing twelve files in turn is the slowest part of the pass.
    bool writers = true;
    if (apart_) {
        monthWritten_.assign(job_.months.size(), 0);
        for (std::size_t month = 1; month < job_.months.size() && writers; ++month) {
            try {
                fault_hooks::At(Site::ThreadStart);
                threads_.emplace_back(&Pipeline::WriteMonthInOrder, this, month);
            } catch (const std::exception&) {
                writers = false;
            }
        }
        monthWriters_ = writers;
    }
    if (started == 0 || !writers || !start(&Pipeline::ReadBlocks)) {
        joinAll();
        monthWritten_.clear();
        monthWriters_ = false;
        return std::nullopt;
    }
    {
        std::lock_guard lock(mutex_);
        headroom = AddressSpaceHeld();
        begun_ = true;
        readerWake_.notify_one();
    }
    bool written = false;
    try {
        written = WriteInOrder();
    } catch (...) {
        FailOnException(std::current_exception());
    }
    joinAll();
    return written && !failed_;
}

// Several months from a raster into rasters: GDAL holds every month's rows of tiles, and the
// blocks in flight are kept small beside them.
bool ManyMonthsIntoRasters(const PipelineJob& job) {
    return !job.source.givesText() && job.months.size() > 1 && !job.sink.takesLines();
}

// The blocks in flight: twice the workers and two, so that the reader and the writer seldom
// wait, as long as they hold little memory; with many months each block holds every month's
// lines or values, and fewer blocks keep the workers busy all the same.
std::size_t BlocksInFlight(const PipelineJob& job, unsigned workers) {
    constexpr std::size_t kMegabyte = 1024 * 1024;
    std::size_t memoryInFlight = 96 * kMegabyte;
    // A block's buffers: its text or values, its keys, and each month's lines and values.
    std::size_t perMonth = 0;
    if (job.sink.takesLines()) perMonth += kMegabyte;
    if (job.sink.takesValues()) perMonth += kMegabyte / 2;
    std::size_t perBlock = 2 * kMegabyte + job.months.size() * perMonth;
    if (!job.source.givesText()) {
        perBlock = perBlock * job.source.blockCells() / ValuesSource::kBlockCells;
        // Months into rasters go to GDAL, whose compressing threads take far longer over them
        // than the workers take to sweep them: a few blocks keep the writer busy. Months into
        // ESRI ASCII grids are written as fast as they are swept, and keep every block.
        if (ManyMonthsIntoRasters(job)) memoryInFlight = 8 * kMegabyte;
    }
    // Several stations keep the workers busy far longer than reading and writing a block take:
    // a block for each worker and one being read keep every thread busy, in less memory.
    // So do blocks that are neither read nor written by the reader and the writer (a grid in
    // memory), whose memory each run would otherwise touch afresh.
    const bool network = job.months[0].rules.network != nullptr;
    const bool inPlace = job.source.blockCells() != 0 && job.sink.takesValuesAnywhere();
    const std::size_t wanted =
        network || inPlace ? workers + std::size_t{1} : 2 * std::size_t{workers} + 2;
    return std::clamp<std::size_t>(memoryInFlight / std::max<std::size_t>(1, perBlock),
                                   std::min<std::size_t>(wanted, 3), wanted);
}

// What the pass allocates once its threads run, on top of the blocks it has made: each worker's
// own scratch (the stations' weights of a batch of cells), a block's lines grown past their
// first size, and, for a raster, what GDAL takes as it reads and writes: its cache of blocks
// (16 MB, and two rows of tiles more while a GeoTIFF is written) and its buffers for decoding and
// compressing them. bench/memory_floors found GeoTIFF into GeoTIFF failing above a ceiling that
// passed with 48 MB held for GDAL, and none with 96. Without a ceiling nothing is held back.
std::size_t HeadroomBytes(const PipelineJob& job, unsigned workers) {
    if (!platform::AddressSpaceIsLimited()) return 0;
    constexpr std::size_t kMegabyte = 1024 * 1024;
    std::size_t perWorker = kMegabyte;
    for (const Sweeper& month : job.months) {
        if (month.rules.network != nullptr) {
            perWorker = std::max(perWorker, kMegabyte + month.rules.network->BytesPerThread());
        }
    }
    const bool textOnly = job.source.givesText() && job.sink.takesLines();
    const std::size_t fixed = textOnly ? 4 * kMegabyte : 96 * kMegabyte;
    return fixed + std::size_t{workers} * perWorker;
}

// The cells of a block of values: every month's values of a block take about what one
// month's take in a block of a single month, so that many months do not hold many times the
// memory.
constexpr std::size_t kMonthValuesPerBlock = 2 * ValuesSource::kBlockCells;

}  // namespace

bool RunPipeline(const PipelineJob& job, unsigned workers, PassOutcome& outcome) {
    outcome.summaries.assign(job.months.size(), PassSummary{});
    if (job.probed != nullptr) {
        job.probed->assign(job.months.size(), std::vector<std::uint8_t>(job.probes->size(), 0));
    }
    if (job.rowLapsesLeft != nullptr) {
        job.rowLapsesLeft->assign(job.months.size(),
                                  std::vector<std::uint8_t>(job.source.shape().rows, 0));
    }
    outcome.highestElevation = -HUGE_VAL;
    if (ManyMonthsIntoRasters(job)) {
        job.source.LimitBlockCells(
            std::max<std::size_t>(kMonthValuesPerBlock / job.months.size(), 8 * 1024));
    }
    // Memory for fewer workers first, then none: the calling thread alone needs the least.
    for (; workers != 0; workers /= 2) {
        std::optional<Pipeline> pipeline;
        AddressSpaceHeld headroom;
        try {
            headroom = AddressSpaceHeld(HeadroomBytes(job, workers));
            pipeline.emplace(job, outcome, BlocksInFlight(job, workers));
        } catch (const std::bad_alloc&) {
            continue;
        }
        if (const auto written = pipeline->RunWithThreads(workers, std::move(headroom))) {
            return *written;
        }
        break;  // not one thread would start
    }
    outcome.summaries.assign(job.months.size(), PassSummary{});
    Pipeline alone(job, outcome, 1);
    return alone.RunAlone();
}

}  // namespace zorvale
