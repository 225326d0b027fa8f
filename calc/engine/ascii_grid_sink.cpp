#include "calc/engine/ascii_grid_sink.h"

#include <filesystem>
#include <system_error>

#include "calc/grid/prj_file.h"

namespace zorvale {
namespace fs = std::filesystem;

std::unique_ptr<AsciiGridSink> AsciiGridSink::Create(const std::vector<std::string>& targets,
                                                     const std::string& header,
                                                     const std::string& prjText,
                                                     std::string& error) {
    std::unique_ptr<AsciiGridSink> sink(new AsciiGridSink);
    sink->targets_ = targets;
    std::error_code ec;
    for (const std::string& target : targets) {
        if (target != "-" && fs::exists(target, ec)) sink->existing_.push_back(target);
    }
    sink->files_ = OutputSet::Create(targets, error);
    if (!sink->files_) return nullptr;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        OutputFile& file = (*sink->files_)[i];
        if (!file.Write(header.data(), header.size())) {
            error = file.error();
            return nullptr;
        }
    }
    for (const std::string& target : targets) {
        if (target == "-") continue;
        if (prjText.empty()) {
            // A .prj left from an earlier grid there would place this one in another grid's
            // coordinate system.
            const std::string prj = PrjPathFor(target);
            if (fs::is_regular_file(prj, ec)) sink->stalePrjs_.push_back(prj);
            continue;
        }
        std::unique_ptr<OutputFile> staged = StagePrj(target, prjText, error);
        if (!staged) return nullptr;
        sink->files_->Add(std::move(staged));
    }
    return sink;
}

bool AsciiGridSink::WriteLines(std::size_t month, const char* text, std::size_t size) {
    OutputFile& file = (*files_)[month];
    if (file.Write(text, size)) return true;
    error_ = file.error();
    return false;
}

bool AsciiGridSink::Finish() {
    return true;
}

bool AsciiGridSink::Commit(std::vector<std::string>& replaced) {
    if (!files_->Commit()) {
        error_ = files_->error();
        return false;
    }
    for (const std::string& prj : stalePrjs_) {
        std::error_code ec;
        fs::remove(prj, ec);
        if (ec) {
            error_ =
                prj + ": cannot remove the coordinate system of the grid replaced: " + ec.message();
            return false;
        }
    }
    replaced.insert(replaced.end(), existing_.begin(), existing_.end());
    return true;
}

}  // namespace zorvale
