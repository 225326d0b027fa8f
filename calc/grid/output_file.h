#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace zorvale {

// The temperature grid being written. Everything goes to a temporary file beside the target;
// only Commit() puts it in the target's place, in one rename, so an existing file there is
// either replaced by a complete grid or left exactly as it was.
class OutputFile {
  public:
    // Creates the temporary file. On failure returns null and sets `error`.
    static std::unique_ptr<OutputFile> Create(const std::string& target, std::string& error);
    ~OutputFile();  // removes the temporary file unless committed

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False once any write failed; error() then says why.
    bool Write(const char* data, std::size_t size);
    // Flushes and closes the temporary file and renames it over the target.
    bool Commit();
    const std::string& error() const { return error_; }

    const std::filesystem::path& temporaryPath() const { return temporary_; }

  private:
    OutputFile() = default;
    bool Fail(const std::string& what, int errorNumber);

    std::FILE* file_ = nullptr;
    std::string shownName_;  // the target as the user named it
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    bool failed_ = false;
    bool committed_ = false;
    bool recorded_ = false;  // as the unfinished output, see unfinished_output.h
    std::string error_;
};

}  // namespace zorvale
