#include "calc/grid/grid_kind.h"

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "calc/grid/ascii_case.h"
#include "calc/grid/path_text.h"
#include "calc/grid/platform_files.h"

namespace zorvale {
namespace {

// The first word of the file, after a UTF-8 byte-order mark and blank lines.
std::string FirstWord(const std::string& path) {
    std::FILE* file = platform::OpenToRead(path);
    if (file == nullptr) return {};
    char start[256];
    const std::size_t size = std::fread(start, 1, sizeof start, file);
    std::fclose(file);
    std::string_view text(start, size);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    std::size_t end = 0;
    while (end < text.size() && !blank(text[end])) ++end;
    return AsciiLowerCase(text.substr(0, end));
}

}  // namespace

std::string LowerCaseExtension(const std::string& path) {
    return AsciiLowerCase(TextOf(PathOf(path).extension()));
}

bool IsAsciiGridInput(const std::string& path) {
    const std::string extension = LowerCaseExtension(path);
    if (extension == ".asc" || extension == ".txt") return true;
    // Standard input, a named pipe, a process substitution: a first word read to look would be
    // gone for the reader, and such a stream is read as an ESRI ASCII grid.
    std::error_code ec;
    const auto status = std::filesystem::status(PathOf(path), ec);
    if (path == "-" ||
        (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
         !std::filesystem::is_directory(status))) {
        return true;
    }
    const std::string word = FirstWord(path);
    return word == "ncols" || word == "nrows";
}

bool IsAsciiGridOutput(const std::string& path, const std::string& driver) {
    if (!driver.empty()) return false;
    const std::string extension = LowerCaseExtension(path);
    return extension != ".tif" && extension != ".tiff" && extension != ".nc";
}

bool IsNetCdfOutput(const std::string& path, const std::string& driver) {
    if (!driver.empty()) return EqualIgnoringAsciiCase(driver, "netCDF");
    return LowerCaseExtension(path) == ".nc";
}

std::string RasterDriverOf(const std::string& path, const std::string& driver) {
    if (!driver.empty()) return driver;
    return IsNetCdfOutput(path, driver) ? "netCDF" : "GTiff";
}

}  // namespace zorvale
