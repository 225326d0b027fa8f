#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "calc/grid/file_identity.h"
#include "calc/grid/output_file.h"

namespace zorvale {

// Every file of one run, committed together: the temperature grids, and the files beside them
// (a .prj, the files GDAL writes beside a raster), each a temporary file beside its target
// until every one of them is complete. A run that fails or is cancelled leaves every target as
// it was and no temporary file behind.
//
// Commit() syncs every file, then renames the files beside the grids first and the grids last,
// so that a grid in its place always has its companions in place. Before the first rename each
// existing target is kept under a hard link (a temporary name ending in ".old") and the whole
// plan is recorded beside the outputs (see commit_journal.h): when a rename fails, every rename
// before it is undone from the kept links; when the process is killed between two renames, the
// next run on any of these targets finishes them from the record. Either way the set is put in
// place whole or not at all. The run holds the lock of every folder it renames into from before
// the first copy is kept until the record is removed (see FolderLocks), so that two runs never
// rename into one folder at once. On a file system without
// hard links an existing file cannot be kept: a failure then may leave files replaced, and
// error() and replaced() say which.
class OutputSet {
  public:
    // Creates the temporary file of every target, in order; the target "-" is standard output,
    // written as it comes. On failure returns null, sets `error` (naming the files as `what`),
    // and removes what it created.
    static std::unique_ptr<OutputSet> Create(const std::vector<std::string>& targets,
                                             std::string& error,
                                             std::string_view what = OutputFile::kGridKind);

    // The grids given to Create, in their order.
    std::size_t size() const { return grids_; }
    OutputFile& operator[](std::size_t i) { return *files_[i]; }

    // One more grid, put in place with the grids (a raster GDAL writes at a named temporary
    // path, see OutputFile::CreateNamed).
    void AddGrid(std::unique_ptr<OutputFile> grid) {
        files_.insert(files_.begin() + static_cast<std::ptrdiff_t>(grids_++), std::move(grid));
    }
    // One more file beside the grids, written already or still to be written (a .prj).
    void Add(std::unique_ptr<OutputFile> file) { files_.push_back(std::move(file)); }
    // A file GDAL wrote, complete, at the named temporary path `written` (beside the
    // temporary file of a raster), for `target` (see SideFileTarget).
    void AddWritten(const std::string& written, const std::string& target) {
        Add(OutputFile::AlreadyWritten(written, target));
    }
    // Every file of `other` (its grids among the grids), put in place with these.
    void Absorb(std::unique_ptr<OutputSet> other);
    // A file that the run's files make wrong (a .prj describing another grid), removed when
    // they replace their targets, and kept when they do not.
    void RemoveWithTheRest(const std::string& target) { removals_.push_back(target); }

    // Finishes writing every file and only then puts each in its target's place. False, with
    // error() saying why, when a file could not be finished (then no target was touched) or
    // put in place (then every target is as it was, unless error() says otherwise).
    bool Commit();
    const std::string& error() const { return error_; }

    // After Commit(): the targets, as named, that held a file the run's files replaced or
    // removed, in the order of the renames. After a failed Commit(), those that stay replaced.
    const std::vector<std::string>& replaced() const { return replaced_; }

    // One step of the renames, and how to undo it.
    struct Step {
        std::string shownName;
        std::filesystem::path target;
        std::filesystem::path kept;  // where the earlier file is kept; empty when it is not
        bool existed = false;
        OutputFile* file = nullptr;  // null for a file removed
    };

  private:
    OutputSet() = default;
    bool Plan(OutputFile& file, std::vector<Step>& plan);
    void PlanRemoval(const std::string& target, std::vector<Step>& plan);
    bool Take(const Step& step);
    void Undo(std::vector<Step>& done);

    std::vector<std::unique_ptr<OutputFile>> files_;  // the grids first, then what was added
    std::size_t grids_ = 0;
    std::vector<std::string> removals_;
    std::vector<std::string> replaced_;
    std::string error_;
};

// Where a file that a driver wrote beside the temporary file `temporary` of the grid `target`
// goes: a driver names such files after the file it writes, by adding to its name
// (".t.tif.zorvale-1-ab.tmp.aux.xml" -> "t.tif.aux.xml") or by changing its extension
// (".t.bil.zorvale-1-ab.hdr" -> "t.hdr"). Empty for a file named otherwise.
std::string SideFileTarget(const std::string& temporary, const std::string& target,
                           const std::string& sideFile);

}  // namespace zorvale
