#pragma once

#include <string>

namespace zorvale {

// What a file chooser keeps between its showings. The main window owns two of them; the
// FileName each holds is the one thing that outlives a calculation run.
struct FileChooser {
    // Full path of the file last confirmed; unchanged when a showing is cancelled.
    std::string FileName;
    // File types offered, as pairs "description|pattern" joined by '|'.
    std::string Filter;
    // Set by the run on the open chooser. A cancelled showing ends the run either way, so the
    // choosers read it for nothing; it is kept so that a chooser says what the run asked of it.
    bool CancelError = false;
    // The folder a showing opens in while there is no FileName to propose.
    std::string InitDir = {};
    // The file type last chosen, one of Filter's descriptions as shown; chosen again at the
    // next showing that offers it.
    std::string SelectedFilter = {};
};

}  // namespace zorvale
