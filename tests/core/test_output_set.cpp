// The files of one run put in place together: outputs that would harm an input refused, targets
// that are devices or FIFOs written as streams, the .prj beside a grid, a failed rename undone,
// the record a second interrupt empties, and the temporary files of killed runs removed.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "calc/grid/output_collisions.h"
#include "calc/grid/output_set.h"
#include "calc/grid/path_text.h"
#include "calc/grid/platform_files.h"
#include "calc/grid/prj_file.h"
#include "calc/grid/temporary_names.h"
#include "calc/grid/unfinished_output.h"
#include "file_bytes.h"
#include "scratch_folder.h"

namespace zorvale {
namespace {

using namespace test_support;

const std::string kDem = "ncols 1\r\nnrows 1\r\nNODATA_value -9999\r\n1501\r\n";
const std::string kDemPrj = "PROJCS[\"a place\"]";
const std::string kOld = "an earlier file\r\n";
const std::string kNew = "a new grid\r\n";

// Named temporary files for the life of a test, as on a system without unnamed ones.
class NamedTemporaries {
  public:
    NamedTemporaries() { platform::AllowUnnamedFiles(false); }
    ~NamedTemporaries() { platform::AllowUnnamedFiles(true); }
    NamedTemporaries(const NamedTemporaries&) = delete;
    NamedTemporaries& operator=(const NamedTemporaries&) = delete;
};

// The id of a process that has ended and been reaped.
long GoneProcess() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

bool IsCharacterDevice(const std::string& path) {
    struct stat file {};
    return stat(path.c_str(), &file) == 0 && S_ISCHR(file.st_mode);
}

// ---- No output may touch an input ------------------------------------------------------------

struct Collision {
    const char* name;
    void (*arrange)(const ScratchFolder& folder);  // links and files beside the DEM
    std::vector<const char*> outputs;              // ESRI ASCII grids, in the folder
    const char* refusal;                           // {f}/ for the folder; empty: accepted
};

void Nothing(const ScratchFolder&) {}

const Collision kCollisions[] = {
    {"a link to the DEM as the output's .prj",
     [](const ScratchFolder& f) { fs::create_symlink(f / "dem.asc", f / "o.prj"); },
     {"o.asc"},
     "{f}/o.prj, written beside {f}/o.asc, is the elevation grid itself; choose another file for "
     "the temperatures"},
    {"a link to the DEM's .prj as the output",
     [](const ScratchFolder& f) { fs::create_symlink(f / "dem.prj", f / "o.asc"); },
     {"o.asc"},
     "{f}/o.asc: is the coordinate system of the elevation grid; choose another file for the "
     "temperatures"},
    {"the DEM by another name",
     Nothing,
     {"sub/../dem.asc"},
     "{f}/sub/../dem.asc: is the elevation grid itself; choose another file for the "
     "temperatures"},
    {"a hard link to the DEM",
     [](const ScratchFolder& f) { fs::create_hard_link(f / "dem.asc", f / "h.asc"); },
     {"h.asc"},
     "{f}/h.asc: is the elevation grid itself; choose another file for the temperatures"},
    {"an output named as its own .prj",
     Nothing,
     {"t.prj"},
     "{f}/t.prj: is the name of the file written beside it ({f}/t.prj); choose another file for "
     "the temperatures"},
    {"a month whose .prj links to the DEM",
     [](const ScratchFolder& f) { fs::create_symlink(f / "dem.asc", f / "t_02.prj"); },
     {"t_01.asc", "t_02.asc", "t_03.asc"},
     "{f}/t_02.prj, written beside {f}/t_02.asc, is the elevation grid itself; choose another "
     "file for the temperatures"},
    {"two months in one file",
     Nothing,
     {"t_01.asc", "sub/../t_01.asc"},
     "{f}/t_01.asc and {f}/sub/../t_01.asc are the same file; each month needs a file of its "
     "own"},
    {"two months sharing a .prj",
     Nothing,
     {"t.asc", "t.txt"},
     "{f}/t.prj, written beside {f}/t.asc and {f}/t.prj, written beside {f}/t.txt are the same "
     "file; each month needs a file of its own"},
    {"a folder",
     [](const ScratchFolder& f) { fs::create_directory(f / "o.asc"); },
     {"o.asc"},
     "{f}/o.asc: is a folder, not a file"},
    {"a new file and one replaced",
     [](const ScratchFolder& f) { WriteFile(f / "b.asc", kOld); },
     {"a.asc", "b.asc"},
     ""},
    {"a link to a file that is no input",
     [](const ScratchFolder& f) {
         WriteFile(f / "elsewhere.asc", kOld);
         fs::create_symlink(f / "elsewhere.asc", f / "o.asc");
     },
     {"o.asc"},
     ""},
};

std::string Filled(std::string text, const std::string& folder) {
    for (std::size_t at = text.find("{f}"); at != std::string::npos; at = text.find("{f}")) {
        text.replace(at, 3, folder);
    }
    return text;
}

TEST(OutputCollisions, AnOutputThatWouldTouchAnInputOrAnotherOutputIsRefusedInOneLine) {
    for (const Collision& c : kCollisions) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        fs::create_directory(folder / "sub");
        WriteFile(folder / "dem.asc", kDem);
        WriteFile(folder / "dem.prj", kDemPrj);
        c.arrange(folder);
        const auto before = folder.Snapshot();
        std::vector<OutputTarget> outputs;
        for (const char* output : c.outputs) outputs.push_back(AsciiOutput(folder.File(output)));
        EXPECT_EQ(RefuseHarmfulOutputs(ElevationInputs(folder.File("dem.asc")), outputs),
                  Filled(c.refusal, folder.path().string()));
        EXPECT_EQ(folder.Snapshot(), before);
    }
}

TEST(OutputCollisions, EveryFileTheRunReadsIsGuardedAndStandardStreamsAreOnlyThemselves) {
    ScratchFolder folder;
    WriteFile(folder / "stations.csv", "1200,15\n");
    fs::create_symlink(folder / "stations.csv", folder / "o.asc");
    const std::vector<InputFile> inputs{{folder.File("stations.csv"), "the station file"}};
    EXPECT_EQ(
        RefuseHarmfulOutputs(inputs, {AsciiOutput(folder.File("o.asc"))}),
        folder.File("o.asc") + ": is the station file; choose another file for the temperatures");
    // Standard input is no file an output can be; standard output is written twice only once.
    EXPECT_EQ(RefuseHarmfulOutputs(ElevationInputs("-"), {AsciiOutput("-")}), "");
    EXPECT_EQ(RefuseHarmfulOutputs({}, {AsciiOutput("-"), AsciiOutput("-")}),
              "- and - are the same file; each month needs a file of its own");
    // A device has no .prj beside it.
    EXPECT_TRUE(AsciiOutput("/dev/null").companions.empty());
}

TEST(OutputCollisions, APictureOrCrossValidationTableNamesTheOutputItWouldOverwrite) {
    ScratchFolder folder;
    const std::string f = folder.path().string();
    const std::vector<InputFile> inputs{{f + "/stations.csv", "the stations file"}};
    WriteFile(folder / "stations.csv", "name,x,y,elevation,jul\n");
    const OutputTarget grid = AsciiOutput(f + "/t.asc");
    const OutputTarget picture{f + "/map.png", {}, OutputKind::Picture};
    auto table = [&](const char* name) {
        return OutputTarget{f + "/" + name, {}, OutputKind::CrossValidation};
    };
    const struct {
        std::vector<OutputTarget> outputs;
        std::string refusal;
    } cases[] = {
        {{grid, table("t.asc")},
         f + "/t.asc: is the temperature grid " + f +
             "/t.asc; choose another file for the cross-validation table"},
        {{grid, table("t.prj")},
         f + "/t.prj: is the file written beside the temperature grid " + f +
             "/t.asc; choose another file for the cross-validation table"},
        {{grid, picture, table("map.png")},
         f + "/map.png: is the picture " + f +
             "/map.png; choose another file for the cross-validation table"},
        {{grid, table("stations.csv")},
         f + "/stations.csv: is the stations file; choose another file for the "
             "cross-validation table"},
        {{grid, picture, table("cv.csv")}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RefuseHarmfulOutputs(inputs, c.outputs), c.refusal);
    }
}

TEST(OutputCollisions, ABlockDeviceIsRefused) {
    std::optional<std::string> device;
    for (const auto& entry : fs::directory_iterator("/dev")) {
        std::error_code ec;
        if (entry.is_block_file(ec)) {
            device = entry.path().string();
            break;
        }
    }
    if (!device) GTEST_SKIP() << "no block device in /dev here";
    EXPECT_EQ(RefuseHarmfulOutputs({}, {AsciiOutput(*device)}),
              *device + ": is a block device; choose another file for the temperatures");
    std::string error;
    EXPECT_EQ(OutputFile::Create(*device, error), nullptr);
    EXPECT_EQ(error, *device + ": is a block device; choose another file for the temperatures");
}

// ---- Targets that are not regular files ------------------------------------------------------

TEST(OutputSet, DevNullIsWrittenAsAStreamAndStaysADevice) {
    ASSERT_TRUE(IsCharacterDevice("/dev/null"));
    const bool hadPrj = fs::exists("/dev/null.prj");
    std::string error;
    auto set = OutputSet::Create({"/dev/null"}, error);
    ASSERT_NE(set, nullptr) << error;
    ASSERT_TRUE(StagePrjOfGrid(*set, "/dev/null", kDemPrj, error)) << error;
    ASSERT_TRUE((*set)[0].isStream()) << "/dev/null would be replaced";
    EXPECT_TRUE((*set)[0].Write(kNew.data(), kNew.size()));
    EXPECT_TRUE(set->Commit()) << set->error();
    EXPECT_TRUE(set->replaced().empty());
    EXPECT_TRUE(IsCharacterDevice("/dev/null"));
    EXPECT_EQ(fs::exists("/dev/null.prj"), hadPrj) << "a .prj was written beside /dev/null";
}

TEST(OutputSet, AFifoIsWrittenToItsReaderAndStaysAFifo) {
    ScratchFolder folder;
    const std::string fifo = folder.File("o.asc");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        got.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    std::string error;
    {
        auto set = OutputSet::Create({fifo}, error);
        ASSERT_NE(set, nullptr) << error;
        ASSERT_TRUE(StagePrjOfGrid(*set, fifo, kDemPrj, error)) << error;
        EXPECT_TRUE((*set)[0].Write(kNew.data(), kNew.size()));
        EXPECT_TRUE(set->Commit()) << set->error();
    }
    reader.join();
    EXPECT_EQ(got, kNew);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"o.asc"});
}

// ---- The .prj beside an ESRI ASCII grid ------------------------------------------------------

struct PrjCase {
    const char* name;
    std::optional<std::string> inputPrj;
    std::optional<std::string> earlierPrj;  // at the target before the run
    std::optional<std::string> prjAfter;    // at the target after the commit
};

const PrjCase kPrjCases[] = {
    {"the elevations' .prj, copied", kDemPrj, std::nullopt, kDemPrj},
    {"a .prj GDAL cannot read, copied as it stands", std::string("not WKT at all\n\x01", 16),
     std::nullopt, std::string("not WKT at all\n\x01", 16)},
    {"the elevations' .prj over an earlier one", kDemPrj, kOld, kDemPrj},
    {"no .prj, and an earlier one removed", std::nullopt, kOld, std::nullopt},
    {"no .prj, and none", std::nullopt, std::nullopt, std::nullopt},
};

TEST(PrjOfGrid, TheGridGetsTheElevationsPrjOrNoneAndOnlyAtTheCommit) {
    for (const PrjCase& c : kPrjCases) {
        for (const bool commit : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (commit ? ", committed" : ", abandoned"));
            ScratchFolder folder;
            const std::string grid = folder.File("t.asc");
            const fs::path prj = folder / "t.prj";
            if (c.earlierPrj) WriteFile(prj, *c.earlierPrj);
            const auto before = folder.Snapshot();
            std::string error;
            {
                auto set = OutputSet::Create({grid}, error);
                ASSERT_NE(set, nullptr) << error;
                ASSERT_TRUE(StagePrjOfGrid(*set, grid, c.inputPrj, error)) << error;
                ASSERT_TRUE((*set)[0].Write(kNew.data(), kNew.size()));
                EXPECT_EQ(folder.Snapshot(), before) << "touched before the commit";
                if (!commit) continue;
                ASSERT_TRUE(set->Commit()) << set->error();
                EXPECT_EQ(set->replaced(), c.earlierPrj ? std::vector<std::string>{prj.string()}
                                                        : std::vector<std::string>{});
            }
            EXPECT_EQ(ReadFile(prj), c.prjAfter);
            EXPECT_EQ(ReadFile(grid), kNew);
            std::vector<std::string> names{"t.asc"};
            if (c.prjAfter) names.push_back("t.prj");
            EXPECT_EQ(folder.Names(), names);
        }
    }
}

// ---- A rename that fails -----------------------------------------------------------------------

// Two months over earlier grids and .prj files; one target becomes a folder after everything
// was written, so that its rename fails. The .prj files go in place first and the grids last:
// the failure comes after some renames, which are undone.
TEST(OutputSet, ARenameThatFailsUndoesEveryRenameBeforeIt) {
    for (const char* blocked : {"t_01.prj", "t_02.prj", "t_02.asc"}) {
        for (const bool named : {false, true}) {
            SCOPED_TRACE(std::string(blocked) + (named ? ", named temporaries" : ""));
            std::optional<NamedTemporaries> namedFiles;
            if (named) namedFiles.emplace();
            ScratchFolder folder;
            WriteFile(folder / "t_01.asc", kOld);
            WriteFile(folder / "t_01.prj", kOld);
            const std::vector<std::string> grids{folder.File("t_01.asc"), folder.File("t_02.asc")};
            std::string error;
            auto set = OutputSet::Create(grids, error);
            ASSERT_NE(set, nullptr) << error;
            for (std::size_t i = 0; i < grids.size(); ++i) {
                ASSERT_TRUE(StagePrjOfGrid(*set, grids[i], kDemPrj, error)) << error;
                ASSERT_TRUE((*set)[i].Write(kNew.data(), kNew.size()));
            }
            fs::remove(folder / blocked);
            fs::create_directory(folder / blocked);
            WriteFile(folder / blocked / "inside", kOld);
            // As it was, less the named temporary files still to be renamed.
            auto before = folder.Snapshot();
            std::erase_if(before, [](const auto& file) { return file.first.starts_with("."); });

            EXPECT_FALSE(set->Commit());
            EXPECT_EQ(set->error(),
                      folder.File(blocked) + ": cannot replace the file: " + std::strerror(EISDIR));
            EXPECT_TRUE(set->replaced().empty());
            set.reset();
            EXPECT_EQ(folder.Snapshot(), before) << "a file was left replaced, or a temporary";
        }
    }
}

TEST(OutputSet, SaysWhichTargetsHeldAFileBefore) {
    ScratchFolder folder;
    WriteFile(folder / "t_01.asc", kOld);
    std::string error;
    auto set = OutputSet::Create({folder.File("t_01.asc"), folder.File("t_02.asc")}, error);
    ASSERT_NE(set, nullptr) << error;
    for (std::size_t i = 0; i < set->size(); ++i) (*set)[i].Write(kNew.data(), kNew.size());
    ASSERT_TRUE(set->Commit()) << set->error();
    EXPECT_EQ(set->replaced(), std::vector<std::string>{folder.File("t_01.asc")});
    EXPECT_EQ(ReadFile(folder / "t_01.asc"), kNew);
    EXPECT_EQ(ReadFile(folder / "t_02.asc"), kNew);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"t_01.asc", "t_02.asc"}));
}

// GDAL writes by name, and side files beside its grid: all go in place with the set.
TEST(OutputSet, ARasterAndItsSideFilesGoInPlaceTogether) {
    ScratchFolder folder;
    const std::string grid = folder.File("t.tif");
    std::string error;
    auto set = OutputSet::Create({}, error);
    auto raster = OutputFile::CreateNamed(grid, error);
    ASSERT_NE(raster, nullptr) << error;
    const std::string temporary = raster->temporaryPath().string();
    set->AddGrid(std::move(raster));
    WriteFile(temporary, kNew);  // as GDAL would
    const std::string aux = temporary + ".aux.xml";
    WriteFile(aux, kDemPrj);
    EXPECT_EQ(SideFileTarget(temporary, grid, aux), grid + ".aux.xml");
    EXPECT_EQ(SideFileTarget(temporary, grid, fs::path(temporary).replace_extension(".hdr")),
              folder.File("t.hdr"));
    EXPECT_EQ(SideFileTarget(temporary, grid, folder.File("other.xml")), "");
    set->AddWritten(aux, SideFileTarget(temporary, grid, aux));
    ASSERT_TRUE(set->Commit()) << set->error();
    EXPECT_EQ(ReadFile(grid), kNew);
    EXPECT_EQ(ReadFile(grid + ".aux.xml"), kDemPrj);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"t.tif", "t.tif.aux.xml"}));
}

// ---- A second interrupt ----------------------------------------------------------------------

// Twelve months and their .prj files: 24 temporary files, every one removed by the handler of
// a second interrupt, and the targets never created.
TEST(UnfinishedOutputs, EveryFileOfTwelveMonthsAndTheirPrjFilesIsRemoved) {
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named ? "named temporaries" : "unnamed temporaries");
        std::optional<NamedTemporaries> namedFiles;
        if (named) namedFiles.emplace();
        ScratchFolder folder;
        std::vector<std::string> grids;
        for (int month = 1; month <= 12; ++month) {
            grids.push_back(folder.File("t_" + std::to_string(month) + ".asc"));
        }
        std::string error;
        auto set = OutputSet::Create(grids, error);
        ASSERT_NE(set, nullptr) << error;
        for (const std::string& grid : grids) {
            ASSERT_TRUE(StagePrjOfGrid(*set, grid, kDemPrj, error)) << error;
        }
        EXPECT_EQ(folder.Names().size(), named ? 24U : 0U);
        EXPECT_EQ(RemoveUnfinishedOutputs(), 24);
        EXPECT_EQ(folder.Names(), std::vector<std::string>{});
    }
}

// ---- Temporary files of runs that were killed -------------------------------------------------

// A run holds its temporary files by a lock on each: a file nobody holds is stale, whatever its
// process id says (ids come round; a run in a container may be process 1) and whatever target
// it was made for; one that a record of renames names stays for that record.
TEST(StaleTemporaries, ThoseNoRunHoldsAreRemovedWhateverTheirTarget) {
    const NamedTemporaries named;
    ScratchFolder folder;
    const std::string gone = std::to_string(GoneProcess());
    const std::string running = std::to_string(getppid());
    std::string error;
    auto live = OutputFile::Create(folder.File("v.asc"), error);
    ASSERT_NE(live, nullptr) << error;
    const std::string held = live->temporaryPath().filename().string();
    const std::vector<std::string> removed{
        ".t.asc.zorvale-" + gone + "-0123abcd.tmp",
        ".t.asc.zorvale-" + gone + "-0123abcd.tmp.aux.xml",
        ".t.asc.zorvale-" + gone + "-4567cdef.old",
        ".t.asc.zorvale-" + running + "-0123abcd.tmp",       // the id is another process's now
        ".u.asc.zorvale-" + gone + "-0123abcd.tmp",          // another target's
        ".u.asc.zorvale-" + gone + "-89abcdef.tmp.aux.xml",  // its temporary file is gone
    };
    const std::vector<std::string> kept{
        "t.asc",
        ".w.asc.zorvale-" + gone + "-0123abcd.tmp",  // a record of renames names it
        ".w.asc.zorvale-" + gone + "-4567cdef.old",  // likewise
        ".t.asc.zorvale-0123456789ab.tmp",           // no process id
        "t.asc.zorvale-" + gone + "-0123abcd.tmp",   // not hidden
    };
    for (const auto* names : {&removed, &kept}) {
        for (const std::string& name : *names) WriteFile(folder / name, kOld);
    }
    std::set<std::string> left(kept.begin(), kept.end());
    left.insert(held);
    const std::set<std::string> recorded{kept[1], kept[2]};
    EXPECT_EQ(RemoveStaleTemporaries(folder.path(), recorded, true),
              static_cast<int>(removed.size()));
    EXPECT_EQ(Entries(folder.path()), left);
}

// A replaced file's copy is made only under the folder's lock: without it, one of a process
// that runs may belong to a run renaming now.
TEST(StaleTemporaries, CopiesOfOldFilesStayUnlessTheFolderIsHeld) {
    ScratchFolder folder;
    const std::string running = ".t.asc.zorvale-" + std::to_string(getppid()) + "-4567cdef.old";
    WriteFile(folder / running, kOld);
    EXPECT_EQ(RemoveStaleTemporaries(folder.path(), {}, false), 0);
    EXPECT_EQ(RemoveStaleTemporaries(folder.path(), {}, true), 1);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{});
}

// Names cut to fit keep a hash of the whole name: two targets that differ only beyond the cut
// never share their temporary files' names, and each fits in 255 bytes.
TEST(StaleTemporaries, LongTargetNamesThatShareTheirStartGetTemporaryNamesOfTheirOwn) {
    const std::string start(240, 'x');
    std::set<std::string> kept;
    for (const char* end : {"_01.asc", "_02.asc", "\xc3\xa9_01.asc"}) {
        const std::string name =
            TemporaryPathFor("out" / PathOf(start + end), ".tmp").filename().string();
        EXPECT_LE(name.size(), 255U) << name;
        kept.insert(name.substr(0, name.rfind(".zorvale-")));
    }
    EXPECT_EQ(kept.size(), 3U);
}

}  // namespace
}  // namespace zorvale
