#include "calc/grid/output_set.h"

#include <algorithm>
#include <system_error>

#include "calc/grid/commit_hooks.h"
#include "calc/grid/commit_journal.h"
#include "calc/grid/path_text.h"
#include "calc/grid/platform_files.h"
#include "calc/grid/temporary_names.h"
#include "calc/grid/unfinished_output.h"

namespace zorvale {
namespace fs = std::filesystem;
namespace {

// Keeps the file at `target` under a new hard link beside it; empty when it cannot.
fs::path Keep(const fs::path& target) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path kept = TemporaryPathFor(target, ".old");
        std::error_code ec;
        fs::create_hard_link(target, kept, ec);
        if (!ec) return kept;
        if (ec != std::errc::file_exists) break;
    }
    return {};
}

}  // namespace

std::unique_ptr<OutputSet> OutputSet::Create(const std::vector<std::string>& targets,
                                             std::string& error, std::string_view what) {
    // Room in the record of unfinished files for every grid and a file beside each.
    ReserveUnfinishedOutputs(2 * targets.size());
    std::unique_ptr<OutputSet> set(new OutputSet);
    for (const std::string& target : targets) {
        std::unique_ptr<OutputFile> file = target == "-" ? OutputFile::ToStandardOutput()
                                                         : OutputFile::Create(target, error, what);
        if (!file) return nullptr;  // the files created so far remove their temporary files
        set->files_.push_back(std::move(file));
    }
    set->grids_ = targets.size();
    return set;
}

void OutputSet::Absorb(std::unique_ptr<OutputSet> other) {
    for (std::size_t i = 0; i < other->files_.size(); ++i) {
        if (i < other->grids_) {
            AddGrid(std::move(other->files_[i]));
        } else {
            Add(std::move(other->files_[i]));
        }
    }
    removals_.insert(removals_.end(), other->removals_.begin(), other->removals_.end());
}

bool OutputSet::Plan(OutputFile& file, std::vector<Step>& plan) {
    if (file.isStream()) return file.Replace();
    Step step{file.shownName(), file.target(), {}, false, &file};
    std::error_code ec;
    step.existed = fs::is_regular_file(step.target, ec);
    if (step.existed) step.kept = Keep(step.target);
    plan.push_back(std::move(step));
    return true;
}

void OutputSet::PlanRemoval(const std::string& target, std::vector<Step>& plan) {
    std::error_code ec;
    const fs::path path = PathOf(target);
    if (!fs::exists(fs::symlink_status(path, ec))) return;
    Step step{target, path, {}, true, nullptr};
    // Moved aside rather than removed, so that it can be put back.
    for (int attempt = 0; attempt < 100 && step.kept.empty(); ++attempt) {
        const fs::path kept = TemporaryPathFor(path, ".old");
        if (!fs::exists(fs::symlink_status(kept, ec))) step.kept = kept;
    }
    plan.push_back(std::move(step));
}

bool OutputSet::Take(const Step& step) {
    if (step.file != nullptr) {
        if (step.file->Replace()) return true;
        error_ = step.file->error();
        return false;
    }
    std::error_code ec;
    if (step.kept.empty()) {
        ec = std::make_error_code(std::errc::file_exists);
    } else {
        fs::rename(step.target, step.kept, ec);
    }
    if (!ec) return true;
    error_ = step.shownName + ": cannot remove the file: " + ec.message();
    return false;
}

void OutputSet::Undo(std::vector<Step>& done) {
    std::vector<std::string> stay;
    for (auto step = done.rbegin(); step != done.rend(); ++step) {
        std::error_code ec;
        if (!step->kept.empty()) {
            fs::rename(step->kept, step->target, ec);
        } else if (!step->existed) {
            fs::remove(step->target, ec);
        } else {
            ec = std::make_error_code(std::errc::operation_not_supported);
        }
        if (ec) stay.insert(stay.begin(), step->shownName);
    }
    done.clear();
    replaced_ = stay;
    if (stay.empty()) return;
    error_ += "; replaced all the same:";
    for (const std::string& name : stay) error_ += " " + name;
}

// The hidden copies of the old files that `steps` made.
void RemoveKept(const std::vector<OutputSet::Step>& steps) {
    for (const OutputSet::Step& step : steps) {
        std::error_code ec;
        if (!step.kept.empty() && step.file != nullptr) fs::remove(step.kept, ec);
    }
}

bool OutputSet::Commit() {
    // The files of several grids (months) are synced as they are finished, so that the renames
    // below never put in place a file whose data a power cut could still take, and a set is
    // never left part new, part lost. That costs as much as the pass itself on a large grid, so
    // one grid goes without, as it always has: a kill between its renames is still undone or
    // finished from the record of the renames.
    const bool sync = grids_ > 1;
    for (auto& file : files_) {
        if (!file->FinishWriting(sync)) {
            error_ = file->error();
            return false;
        }
    }
    commit_hooks::BeforeRecord();
    // Every file is complete and closed; a rename in the target's own folder is all that is
    // left for each. What readers noted of an old grid beside it (GDAL's NAME.aux.xml, where
    // QGIS keeps band statistics and names) would be read as the new grid's: it goes with the
    // old grid, unless the new grid comes with notes of its own.
    for (std::size_t i = 0; i < grids_; ++i) {
        const fs::path notes = PathOf(TextOf(files_[i]->target()) + ".aux.xml");
        const bool written = std::any_of(files_.begin(), files_.end(),
                                         [&](const auto& file) { return file->target() == notes; });
        std::error_code ec;
        if (!written && fs::is_regular_file(notes, ec)) removals_.push_back(TextOf(notes));
    }
    std::vector<fs::path> folders;
    for (const auto& file : files_) {
        if (!file->isStream()) folders.push_back(RecordFolderOf(file->target()));
    }
    for (const std::string& target : removals_) folders.push_back(RecordFolderOf(PathOf(target)));
    if (folders.empty()) {
        for (auto& file : files_) file->Replace();
        SetCommitStage(CommitStage::InPlace);
        return true;
    }
    // One run at a time renames into a folder: another run's renames there are waited for, so
    // that two runs on one set never leave it part one's, part the other's.
    const FolderLocks locks(folders);
    // From here on an interrupt no longer stops the run at once (see CommitStage); one that came
    // before stops it here, with nothing changed.
    if (!BeginRecording()) {
        error_ = "interrupted";
        return false;
    }
    // The renames in their order: removals, the files beside the grids, the grids.
    std::vector<Step> plan;
    for (const std::string& target : removals_) PlanRemoval(target, plan);
    for (std::size_t i = grids_; i < files_.size(); ++i) Plan(*files_[i], plan);
    for (std::size_t i = 0; i < grids_; ++i) Plan(*files_[i], plan);
    std::vector<CommittedFile> record;
    for (const Step& step : plan) {
        record.push_back({step.file == nullptr,
                          step.target,
                          step.file == nullptr ? fs::path() : step.file->temporaryPath(),
                          step.kept,
                          step.existed,
                          {}});
    }
    CommitJournal journal;
    if (!journal.Write(record, sync, error_)) {
        RemoveKept(plan);
        SetCommitStage(CommitStage::Writing);
        return false;
    }
    commit_hooks::AfterRecord();
    if (!RecordIsComplete()) {
        // An interrupt came while the record was written: the run stops as if before it.
        journal.Remove();
        RemoveKept(plan);
        SetCommitStage(CommitStage::Interrupted);
        error_ = "interrupted";
        return false;
    }
    // The record is complete: a program ended at once from here on leaves the temporary files
    // and the record, for the next run on these targets to finish the renames from, rather
    // than some targets replaced and the others' files removed.
    for (auto& file : files_) file->MayBecomeTheGrid();
    std::vector<Step> done;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (i != 0) commit_hooks::BetweenRenames(i);
        if (!Take(plan[i])) {
            RemoveKept(
                std::vector<Step>(plan.begin() + static_cast<std::ptrdiff_t>(i), plan.end()));
            Undo(done);
            if (sync) {
                for (const fs::path& folder : journal.folders()) platform::SyncPath(TextOf(folder));
            }
            journal.Remove();
            SetCommitStage(CommitStage::Writing);
            return false;
        }
        done.push_back(plan[i]);
    }
    if (sync) {
        for (const fs::path& folder : journal.folders()) platform::SyncPath(TextOf(folder));
    }
    for (const Step& step : done) {
        std::error_code ec;
        if (!step.kept.empty()) fs::remove(step.kept, ec);
        if (step.existed) replaced_.push_back(step.shownName);
    }
    journal.Remove();
    SetCommitStage(CommitStage::InPlace);
    return true;
}

std::string SideFileTarget(const std::string& temporary, const std::string& target,
                           const std::string& sideFile) {
    const std::string temporaryStem = TextOf(PathOf(temporary).replace_extension());
    const std::string targetStem = TextOf(PathOf(target).replace_extension());
    if (sideFile.rfind(temporary, 0) == 0) return target + sideFile.substr(temporary.size());
    if (sideFile.rfind(temporaryStem, 0) == 0) {
        return targetStem + sideFile.substr(temporaryStem.size());
    }
    return {};
}

}  // namespace zorvale
