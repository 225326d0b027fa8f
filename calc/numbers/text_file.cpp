/*
 * Loads a small file into one string piece by piece, checking the size as bytes arrive, so the
 * limit holds without asking for the file's length beforehand.
 */
#include "calc/numbers/text_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "calc/grid/path_text.h"
#include "calc/grid/platform_files.h"

namespace zorvale {

std::optional<std::string> ReadTextFile(const std::string& path, std::string& error) {
    std::error_code ec;
    // With `ec` given, a missing path yields false instead of throwing, and the open below reports
    // the reason.
    if (std::filesystem::is_directory(PathOf(path), ec)) {
        error = path + ": cannot open: " + std::strerror(EISDIR);
        return std::nullopt;
    }
    std::FILE* file = platform::OpenToRead(path);
    if (file == nullptr) {
        error = path + ": cannot open: " + std::strerror(errno);
        return std::nullopt;
    }
    std::string text;
    char piece[4096];
    std::size_t got = 0;
    while ((got = std::fread(piece, 1, sizeof piece, file)) != 0) {
        text.append(piece, got);
        // Exactly 16 MiB still passes; `text` overshoots the limit by at most one piece.
        if (text.size() > kLargestTextFile) {
            std::fclose(file);
            error = path + ": larger than 16 MiB, too large for a table";
            return std::nullopt;
        }
    }
    // fread returns 0 at the end and on an error alike; ferror tells them apart and needs the file
    // still open.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        error = path + ": cannot read";
        return std::nullopt;
    }
    return text;
}

}  // namespace zorvale
