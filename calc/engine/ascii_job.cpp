/*
 * Runs the grid pass and carries the projection text beside the input over to the output. The text
 * is read and staged first, so a failure there ends the job before the pass starts.
 */
#include <memory>

#include "calc/engine/grid_job.h"
#include "calc/grid/prj_file.h"

namespace zorvale {

JobOutcome RunAsciiJob(const RunSettings& settings, const PassOptions& options) {
    JobOutcome outcome;
    outcome.inputFormat = kAsciiGridFormat;
    outcome.outputFormat = kAsciiGridFormat;
    std::string error;
    const std::optional<std::string> prjText = ReadPrjBeside(settings.InputPath, error);
    // Having no projection text is no error; the job then goes on without it.
    if (!error.empty()) {
        outcome.status = PassStatus::InputError;
        outcome.message = error;
        return outcome;
    }
    std::unique_ptr<OutputFile> prj;
    if (prjText && !settings.OutputPath.empty()) {
        prj = StagePrj(settings.OutputPath, *prjText, error);
        if (!prj) {
            outcome.status = PassStatus::OutputError;
            outcome.message = error;
            return outcome;
        }
    }
    static_cast<PassOutcome&>(outcome) = GridPass(settings, options);
    // The staged file is committed only once the grid is written, so a failed pass does not commit
    // it.
    if (outcome.status == PassStatus::Written && prj && !prj->Commit()) {
        outcome.status = PassStatus::OutputError;
        outcome.message = prj->error();
    }
    return outcome;
}

}  // namespace zorvale
