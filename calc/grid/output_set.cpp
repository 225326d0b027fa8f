#include "calc/grid/output_set.h"

#include <algorithm>
#include <system_error>

#include "calc/grid/path_text.h"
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
                                             std::string& error) {
    // Room in the record of unfinished files for every grid and a file beside each.
    ReserveUnfinishedOutputs(2 * targets.size());
    std::unique_ptr<OutputSet> set(new OutputSet);
    for (const std::string& target : targets) {
        std::unique_ptr<OutputFile> file =
            target == "-" ? OutputFile::ToStandardOutput() : OutputFile::Create(target, error);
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

bool OutputSet::PutInPlace(OutputFile& file, std::vector<Step>& done) {
    if (file.isStream()) return file.Replace();
    Step step{file.shownName(), file.target(), {}, false};
    std::error_code ec;
    step.existed = fs::is_regular_file(step.target, ec);
    if (step.existed) step.kept = Keep(step.target);
    if (!file.Replace()) {
        error_ = file.error();
        if (!step.kept.empty()) fs::remove(step.kept, ec);
        return false;
    }
    done.push_back(std::move(step));
    return true;
}

bool OutputSet::Remove(const std::string& target, std::vector<Step>& done) {
    Step step{target, PathOf(target), {}, true};
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(step.target, ec))) return true;
    // Moved aside rather than removed, so that it can be put back.
    for (int attempt = 0; attempt < 100 && step.kept.empty(); ++attempt) {
        const fs::path kept = TemporaryPathFor(step.target, ".old");
        if (fs::exists(fs::symlink_status(kept, ec))) continue;
        fs::rename(step.target, kept, ec);
        if (ec) {
            error_ = target + ": cannot remove the file: " + ec.message();
            return false;
        }
        step.kept = kept;
    }
    done.push_back(std::move(step));
    return true;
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

bool OutputSet::Commit() {
    for (auto& file : files_) {
        if (!file->FinishWriting()) {
            error_ = file->error();
            return false;
        }
    }
    // Every file is complete and closed; a rename in the target's own folder is all that is
    // left for each. A program ended at once from here on leaves the temporary files, for the
    // next run on these targets to remove, rather than some targets replaced and the others'
    // files removed.
    for (auto& file : files_) file->MayBecomeTheGrid();
    // What readers noted of an old grid beside it (GDAL's NAME.aux.xml, where QGIS keeps band
    // statistics and names) would be read as the new grid's: it goes with the old grid, unless
    // the new grid comes with notes of its own.
    for (std::size_t i = 0; i < grids_; ++i) {
        const fs::path notes = PathOf(TextOf(files_[i]->target()) + ".aux.xml");
        const bool written = std::any_of(files_.begin(), files_.end(),
                                         [&](const auto& file) { return file->target() == notes; });
        std::error_code ec;
        if (!written && fs::is_regular_file(notes, ec)) removals_.push_back(TextOf(notes));
    }
    std::vector<Step> done;
    bool placed = true;
    for (const std::string& target : removals_) placed = placed && Remove(target, done);
    for (std::size_t i = grids_; i < files_.size() && placed; ++i) {
        placed = PutInPlace(*files_[i], done);
    }
    for (std::size_t i = 0; i < grids_ && placed; ++i) placed = PutInPlace(*files_[i], done);
    if (!placed) {
        Undo(done);
        return false;
    }
    for (const Step& step : done) {
        std::error_code ec;
        if (!step.kept.empty()) fs::remove(step.kept, ec);
        if (step.existed) replaced_.push_back(step.shownName);
    }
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
