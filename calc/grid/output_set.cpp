#include "calc/grid/output_set.h"

#include <filesystem>
#include <system_error>

namespace zorvale {
namespace fs = std::filesystem;

std::unique_ptr<OutputSet> OutputSet::Create(const std::vector<std::string>& targets,
                                             std::string& error) {
    std::unique_ptr<OutputSet> set(new OutputSet);
    for (const std::string& target : targets) {
        std::unique_ptr<OutputFile> file =
            target == "-" ? OutputFile::ToStandardOutput() : OutputFile::Create(target, error);
        if (!file) return nullptr;  // the files created so far remove their temporary files
        set->files_.push_back(std::move(file));
    }
    return set;
}

bool OutputSet::Commit() {
    for (auto& file : files_) {
        if (!file->FinishWriting()) {
            error_ = file->error();
            return false;
        }
    }
    // Every grid is complete and closed; a rename in the target's own folder is all that is
    // left for each. A program ended at once from here on leaves every temporary file rather
    // than some months replaced and the others' files removed.
    for (auto& file : files_) file->MayBecomeTheGrid();
    for (auto& file : files_) {
        if (!file->Replace()) {
            error_ = file->error();
            return false;
        }
    }
    return true;
}

bool NameTheSameFile(const std::string& a, const std::string& b) {
    if (a == "-" || b == "-") return a == b;
    std::error_code ec;
    const fs::path first = fs::weakly_canonical(a, ec);
    if (ec) return false;
    const fs::path second = fs::weakly_canonical(b, ec);
    if (ec) return false;
    if (first == second) return true;
    return fs::exists(first, ec) && fs::exists(second, ec) && fs::equivalent(first, second, ec);
}

}  // namespace zorvale
