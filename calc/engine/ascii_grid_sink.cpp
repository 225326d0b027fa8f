/*
 * Keeps one output file per month in a single OutputSet: Create writes the header to each and then
 * stages the .prj files, WriteLines appends ready-made cell text to the month's file, and Commit
 * hands over the whole set at the end.
 */
#include "calc/engine/ascii_grid_sink.h"

#include <optional>

#include "calc/grid/prj_file.h"

namespace zorvale {

std::unique_ptr<AsciiGridSink> AsciiGridSink::Create(const std::vector<std::string>& targets,
                                                     const std::string& header,
                                                     const std::string& prjText,
                                                     std::string& error) {
    std::unique_ptr<AsciiGridSink> sink(new AsciiGridSink);
    sink->files_ = OutputSet::Create(targets, error);
    if (!sink->files_) return nullptr;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        OutputFile& file = (*sink->files_)[i];
        if (!file.Write(header.data(), header.size())) {
            error = file.error();
            return nullptr;
        }
    }
    const std::optional<std::string> prj =
        prjText.empty() ? std::nullopt : std::optional<std::string>(prjText);
    // Staged only after every grid is in the set, so that a grid's index stays its month: with 12
    // targets, (*files_)[11] is the last month.
    for (const std::string& target : targets) {
        if (!StagePrjOfGrid(*sink->files_, target, prj, error)) return nullptr;
    }
    return sink;
}

bool AsciiGridSink::WriteLines(std::size_t month, const char* text, std::size_t size) {
    // Each month's file keeps its own reason (MonthError): the months are written side by side.
    return (*files_)[month].Write(text, size);
}

bool AsciiGridSink::Finish() {
    return true;
}

bool AsciiGridSink::Commit(std::vector<std::string>& replaced) {
    const bool committed = files_->Commit();
    // Passed on before the result is looked at, so the caller gets these names even when the
    // commit fails.
    replaced.insert(replaced.end(), files_->replaced().begin(), files_->replaced().end());
    if (!committed) error_ = files_->error();
    return committed;
}

}  // namespace zorvale
