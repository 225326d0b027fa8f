#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "calc/grid/output_file.h"

namespace zorvale {

// The temperature grids of one run, written side by side: each to a temporary file beside its
// target, and none put in its target's place until every one of them is complete. A run that
// fails or is cancelled leaves every target as it was and no temporary file behind.
class OutputSet {
  public:
    // Creates the temporary file of every target, in order; the target "-" is standard output,
    // written as it comes. On failure returns null, sets `error`, and removes what it created.
    static std::unique_ptr<OutputSet> Create(const std::vector<std::string>& targets,
                                             std::string& error);

    std::size_t size() const { return files_.size(); }
    OutputFile& operator[](std::size_t i) { return *files_[i]; }
    // One more file written already (a .prj beside a grid), committed after those before it.
    void Add(std::unique_ptr<OutputFile> file) { files_.push_back(std::move(file)); }

    // Finishes writing every file and only then renames each over its target. False, with
    // error() saying why, when a file could not be finished (then no target was touched) or
    // renamed.
    bool Commit();
    const std::string& error() const { return error_; }

  private:
    OutputSet() = default;
    std::vector<std::unique_ptr<OutputFile>> files_;
    std::string error_;
};

// Whether two paths name the same file, whether it exists yet or not: through links, "." and
// "..", and hard links. "-" (standard output) is only ever itself.
bool NameTheSameFile(const std::string& a, const std::string& b);

}  // namespace zorvale
