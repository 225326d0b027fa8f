#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace zorvale {

// One file a run writes: a temperature grid, or a file beside one (a .prj, a driver's side
// file). Everything goes to a temporary file beside the target; only Commit() puts it in the
// target's place, in one rename, so an existing file there is either replaced by a complete
// file or left exactly as it was.
//
// On Linux the temporary file has no name while it is written (O_TMPFILE): a process killed at
// any moment leaves nothing behind. It is named (see temporary_names.h) only once complete,
// and then renamed over the target, since only a rename replaces an existing file in one step.
// Elsewhere, and for a file GDAL writes (it needs a path), the temporary file is named from
// the start, with the id of the process that made it. Either way the run holds a lock on the
// temporary file for as long as it may use it, so that the next run in that folder (see
// FinishInterruptedCommits) removes the file only once nobody holds it.
//
// A target that exists and is not a regular file (a FIFO, a terminal, /dev/null, a process
// substitution's /dev/fd/N) is written as a stream, as standard output is: it is never
// replaced, and what was written before a failure stays written. A folder or a block device
// is refused.
class OutputFile {
  public:
    // How a message names the file a run writes, unless told otherwise.
    static constexpr std::string_view kGridKind = "the temperature grid";
    // Creates the temporary file. On failure returns null and sets `error`, naming the file
    // as `what` ("PATH: cannot create the temperature grid: the folder F does not exist").
    static std::unique_ptr<OutputFile> Create(const std::string& target, std::string& error,
                                              std::string_view what = kGridKind);
    // A named temporary file for a writer that needs a path, such as GDAL: temporaryPath() is
    // where to write, and the file exists already, empty. A target that is not a regular file
    // is refused, since such a writer cannot write a stream.
    static std::unique_ptr<OutputFile> CreateNamed(const std::string& target, std::string& error,
                                                   std::string_view what = kGridKind);
    // A temporary file someone else wrote completely at `written` (a file GDAL wrote beside
    // its grid), to be put in the place of `target` like any other.
    static std::unique_ptr<OutputFile> AlreadyWritten(const std::string& written,
                                                      const std::string& target);
    // Writes straight to standard output, which cannot be replaced in one step: what was
    // written before a failure stays written.
    static std::unique_ptr<OutputFile> ToStandardOutput();
    // A file that is not written anywhere: the .prj beside a grid written as a stream.
    static std::unique_ptr<OutputFile> Nowhere();
    ~OutputFile();  // removes the temporary file unless committed

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False once any write failed; error() then says why.
    bool Write(const char* data, std::size_t size);
    // Finishes the file and renames it over the target.
    bool Commit() { return FinishWriting() && Replace(); }
    // The two steps of Commit, for a set of files that replace their targets only once every
    // one of them is complete. After FinishWriting the temporary file is complete and named.
    // `sync`: the data is on the disk before the file may replace its target, so that a power
    // cut after the rename cannot leave it incomplete.
    bool FinishWriting(bool sync = true);
    bool Replace();
    // From here on the temporary file may become the grid: nobody may remove it any more, not
    // even a program that must end at once (see unfinished_output.h). Replace() says so itself.
    void MayBecomeTheGrid();
    const std::string& error() const { return error_; }

    // Empty while the temporary file has no name.
    const std::filesystem::path& temporaryPath() const { return temporary_; }
    // The target as the user named it, and the file that is replaced (through a link).
    const std::string& shownName() const { return shownName_; }
    const std::filesystem::path& target() const { return target_; }
    // Written as it comes (standard output, a FIFO, a device), or nowhere: nothing to replace.
    bool isStream() const { return mode_ != Mode::Unnamed && mode_ != Mode::Named; }
    // After Replace(): whether a file was at the target before.
    bool replacedAFile() const { return replacedAFile_; }

  private:
    enum class Mode { Unnamed, Named, Stream, StandardOutput, Nowhere };
    OutputFile() = default;
    static std::unique_ptr<OutputFile> Make(const std::string& target, bool named,
                                            std::string& error, std::string_view what);
    bool Fail(const std::string& what, int errorNumber);
    bool GiveName();
    bool HoldTemporary();

    Mode mode_ = Mode::Named;
    int fd_ = -1;
    std::string shownName_;  // the target as the user named it
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    bool failed_ = false;
    bool committed_ = false;
    bool replacedAFile_ = false;
    int recorded_ = -1;  // the place of the unfinished output, see unfinished_output.h
    int lock_ = -1;      // held on the temporary file while the run may still use it
    std::string error_;
};

}  // namespace zorvale
