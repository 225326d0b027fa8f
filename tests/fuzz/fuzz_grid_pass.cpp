// Fuzz target for the grid reader and pass: the input bytes are an elevation grid file.
//
// Every input is run through the reference pass of the tests and through the engine on the
// calling thread (1 thread) and in its pipeline (3 threads); all must end the same way: the
// same status, the same message and, when written, the same bytes and summary. A failed pass
// must leave no output and no temporary file.
//
// The inputs are small, far below the pass's block size, so one in four is run again with a
// run of blanks inserted after one of its separators. Blanks between fields change neither a
// field nor a line number, so the padded grid must give exactly what the original gave; the
// padding is sized so that the first block boundary falls a few bytes after the insertion
// point, inside whatever the input has there (a field, a CR LF, the end of the data).

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "calc/engine/grid_pass.h"
#include "calc/grid/field_scan.h"
#include "calc/grid/grid_header.h"
#include "calc/grid/input_grid.h"
#include "reference_pass.h"
#include "tests/support/pass_requests.h"

namespace {

namespace fs = std::filesystem;
using zorvale::PassStatus;

// One scratch folder for the whole fuzzing process, in memory where the system offers it.
class Scratch {
  public:
    Scratch() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        if (base != nullptr && *base != '\0') pattern = base;
        pattern += "/zorvale-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("zorvale fuzz: mkdtemp");
            std::abort();
        }
        folder = pattern;
        grid = folder / "grid.asc";
        out = folder / "temperatures.asc";
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    fs::path folder;
    fs::path grid;
    fs::path out;
};

Scratch& TheScratch() {
    static Scratch scratch;
    return scratch;
}

[[noreturn]] void Fault(const std::string& what) {
    std::fprintf(stderr, "zorvale fuzz: %s\n", what.c_str());
    std::abort();
}

void WriteFile(const fs::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) Fault("cannot write " + path.string());
}

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) Fault("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct Result {
    PassStatus status;
    std::string message;
    zorvale::PassSummary summary;
    std::string bytes;  // the grid written, when status is Written
};

const char* StatusName(PassStatus status) {
    switch (status) {
        case PassStatus::Written:
            return "Written";
        case PassStatus::InputError:
            return "InputError";
        case PassStatus::OutputError:
            return "OutputError";
        case PassStatus::SameFile:
            return "SameFile";
        case PassStatus::Refused:
            return "Refused";
        case PassStatus::Cancelled:
            return "Cancelled";
    }
    return "?";
}

// In place of a thread count: the reference pass.
constexpr unsigned kReference = 0;

Result Pass(const zorvale::RunSettings& settings, unsigned threads) {
    const Scratch& scratch = TheScratch();
    zorvale::PassOptions options;
    options.threads = threads;
    const zorvale::PassOutcome outcome = threads == kReference
                                             ? zorvale::test_support::ReferenceGridPass(settings)
                                             : zorvale::GridPass(settings, options);
    Result result{outcome.status,
                  outcome.message,
                  outcome.summaries.empty() ? zorvale::PassSummary{} : outcome.summaries[0],
                  {}};
    std::error_code ec;
    const bool written = outcome.status == PassStatus::Written;
    if (written) result.bytes = ReadFile(scratch.out);
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(scratch.folder)) {
        const fs::path& path = entry.path();
        if (path != scratch.grid && !(written && path == scratch.out)) {
            Fault(std::string("a ") + StatusName(outcome.status) + " pass with " +
                  std::to_string(threads) + " threads left " + path.filename().string());
        }
        ++entries;
    }
    if (written && entries != 2) Fault("a written pass left no output");
    fs::remove(scratch.out, ec);
    return result;
}

bool SameFloat(float a, float b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

void ExpectSame(const Result& a, const Result& b, const std::string& what) {
    std::string difference;
    if (a.status != b.status) {
        difference = std::string("status ") + StatusName(a.status) + " and " + StatusName(b.status);
    } else if (a.message != b.message) {
        difference = "messages";
    } else if (a.bytes != b.bytes) {
        std::size_t at = 0;
        while (at < a.bytes.size() && at < b.bytes.size() && a.bytes[at] == b.bytes[at]) ++at;
        difference = "grids, from byte " + std::to_string(at);
    } else if (a.status == PassStatus::Written &&
               (a.summary.cells != b.summary.cells ||
                a.summary.noDataCells != b.summary.noDataCells ||
                (a.summary.cells > a.summary.noDataCells &&
                 (!SameFloat(a.summary.lowest, b.summary.lowest) ||
                  !SameFloat(a.summary.highest, b.summary.highest))))) {
        difference = "summaries";
    }
    if (!difference.empty()) {
        Fault(what + " differ in their " + difference + ":\n  \"" + a.message + "\"\n  \"" +
              b.message + "\"");
    }
}

std::uint64_t Hash(const std::uint8_t* data, std::size_t size) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ULL;
    return hash;
}

// The input with blanks inserted before one separator of its cell data (never between the CR
// and LF of a line end), so that the reader's first block boundary falls `reach` bytes past the
// insertion point. Empty when the input has no such place.
std::string Padded(std::string_view text, std::uint64_t choice) {
    zorvale::GridHeaderReader header("grid");
    std::size_t cellsOffset = 0;
    if (header.Feed(text, true, cellsOffset) != zorvale::GridHeaderReader::State::Done) return {};
    // After the first field of the cells: the header reader looks for that field within the
    // first block and is not meant to see it pushed out.
    std::size_t first = cellsOffset;
    while (first < text.size() && zorvale::IsSeparator(text[first])) ++first;
    std::size_t places = 0;
    const auto isPlace = [&](std::size_t i) {
        return zorvale::IsSeparator(text[i]) && !(text[i] == '\n' && i > 0 && text[i - 1] == '\r');
    };
    for (std::size_t i = first; i < text.size(); ++i) places += isPlace(i);
    if (places == 0) return {};
    std::size_t wanted = choice % places;
    std::size_t at = first;
    for (;; ++at) {
        if (isPlace(at) && wanted-- == 0) break;
    }
    const std::size_t reach = (choice >> 32) % 24;
    // The first block of cells is cut about kFirstBlockSize bytes after the header's end,
    // before the field or the line end that straddles that point.
    const std::size_t boundary = cellsOffset + zorvale::InputGrid::kFirstBlockSize;
    if (at + reach >= boundary) return {};
    std::string padded(text.substr(0, at));
    padded.append(boundary - at - reach, ' ');
    padded.append(text.substr(at));
    return padded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Scratch& scratch = TheScratch();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::uint64_t choice = Hash(data, size);

    zorvale::RunSettings settings;
    settings.InputPath = scratch.grid.string();
    settings.OutputPath = scratch.out.string();
    settings.AnchorTemperature = 15.0;
    settings.AnchorElevation = 1200.0F;
    settings.Month = static_cast<float>(1 + choice % 12);

    WriteFile(scratch.grid, text);
    const Result reference = Pass(settings, kReference);
    ExpectSame(reference, Pass(settings, 1), "the reference pass and the engine on one thread");
    ExpectSame(reference, Pass(settings, 3), "the reference pass and the engine's pipeline");

    // A padded grid is a megabyte, many times the work of the input itself: one input in four.
    const std::string padded = (choice >> 40) % 4 == 0 ? Padded(text, choice) : std::string();
    if (!padded.empty()) {
        // The padded grid has its own reference: padding can lift a grid past the size that
        // the cells need at least, a check that comes before any field is read.
        WriteFile(scratch.grid, padded);
        const Result paddedReference = Pass(settings, kReference);
        ExpectSame(paddedReference, Pass(settings, 1),
                   "the reference pass and the engine on one thread of the grid padded");
        ExpectSame(paddedReference, Pass(settings, 3),
                   "the reference pass and the engine's pipeline of the grid padded");
    }
    std::error_code ec;
    fs::remove(scratch.grid, ec);
    return 0;
}
