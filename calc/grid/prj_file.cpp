/*
 * Carries the coordinate system beside the elevation grid over to the temperature grid as part of
 * a set of outputs. ReadPrjBeside gives the whole text or none; StagePrjOfGrid then either stages
 * that text through StagePrj and hands the file to the set, or has the set remove an old .prj at
 * the target.
 */
#include "calc/grid/prj_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "calc/grid/file_identity.h"
#include "calc/grid/path_text.h"
#include "calc/grid/platform_files.h"

namespace zorvale {
namespace fs = std::filesystem;

std::string PrjPathFor(const std::string& gridPath) {
    return TextOf(PathOf(gridPath).replace_extension(".prj"));
}

std::optional<std::string> ReadPrjBeside(const std::string& gridPath, std::string& error) {
    std::error_code ec;
    // The lower-case spelling is tried first and wins where both files exist.
    for (const char* extension : {".prj", ".PRJ"}) {
        const std::string path = TextOf(PathOf(gridPath).replace_extension(extension));
        // A missing path, a folder or a failed lookup all count as no .prj here and leave `error`
        // alone.
        if (!fs::is_regular_file(PathOf(path), ec)) continue;
        std::FILE* file = platform::OpenToRead(path);
        if (file == nullptr) {
            error = path + ": cannot open: " + std::strerror(errno);
            return std::nullopt;
        }
        std::string text;
        char piece[4096];
        std::size_t got = 0;
        while ((got = std::fread(piece, 1, sizeof piece, file)) != 0) text.append(piece, got);
        // fread gives 0 at the end and on a failure alike, and the stream's error flag must be
        // read before fclose.
        const bool failed = std::ferror(file) != 0;
        std::fclose(file);
        if (failed) {
            error = path + ": cannot read";
            return std::nullopt;
        }
        return text;
    }
    return std::nullopt;
}

std::unique_ptr<OutputFile> StagePrj(const std::string& gridPath, const std::string& text,
                                     std::string& error) {
    if (KindOfTarget(gridPath) == TargetKind::Stream) return OutputFile::Nowhere();
    const std::string prjPath = PrjPathFor(gridPath);
    std::unique_ptr<OutputFile> prj = OutputFile::Create(prjPath, error);
    // The .prj goes into the grid's folder before the grid: a folder that is missing or closed
    // is the grid's trouble, and the message names the grid.
    if (!prj && error.rfind(prjPath + ":", 0) == 0) {
        // The text from the colon on is kept: "out/dem.prj: reason" becomes "out/dem.asc: reason".
        error = gridPath + error.substr(prjPath.size());
        return nullptr;
    }
    if (prj && !prj->Write(text.data(), text.size())) {
        error = prj->error();
        return nullptr;
    }
    return prj;
}

bool StagePrjOfGrid(OutputSet& set, const std::string& gridPath,
                    const std::optional<std::string>& inputPrj, std::string& error) {
    if (KindOfTarget(gridPath) == TargetKind::Stream) return true;
    // An empty text still counts as a .prj and is staged; only nullopt leads to the removal below.
    if (inputPrj) {
        std::unique_ptr<OutputFile> prj = StagePrj(gridPath, *inputPrj, error);
        if (!prj) return false;
        set.Add(std::move(prj));
        return true;
    }
    const std::string stale = PrjPathFor(gridPath);
    std::error_code ec;
    if (fs::is_regular_file(PathOf(stale), ec)) set.RemoveWithTheRest(stale);
    return true;
}

}  // namespace zorvale
