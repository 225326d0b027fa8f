#include "calc/grid/output_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "calc/grid/unfinished_output.h"

namespace zorvale {
namespace fs = std::filesystem;
namespace {

// The longest file name the usual file systems take, in bytes.
constexpr std::size_t kLongestFileName = 255;

// The temporary file's name: hidden, beside the target and named after it, shortened so that
// it fits wherever the target's own name fits. A cut never splits a UTF-8 character.
std::string TemporaryName(const std::string& target, const char* suffix) {
    const std::size_t room = kLongestFileName - 1 - std::strlen(suffix);
    std::size_t keep = std::min(target.size(), room);
    while (keep > 0 && keep < target.size() &&
           (static_cast<unsigned char>(target[keep]) & 0xC0) == 0x80) {
        --keep;
    }
    std::string name = ".";
    name.append(target, 0, keep);
    name += suffix;
    return name;
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::Create(const std::string& target, std::string& error) {
    if (target.empty()) {
        error = "No temperature grid was named.";
        return nullptr;
    }
    std::unique_ptr<OutputFile> out(new OutputFile);
    out->shownName_ = target;
    fs::path path(target);
    std::error_code ec;
    // Writing through a link replaces the file it points to, and keeps the link.
    if (fs::is_symlink(path, ec) && fs::exists(path, ec)) path = fs::canonical(path, ec);
    if (fs::is_directory(path, ec)) {
        error = target + ": is a folder, not a file";
        return nullptr;
    }
    out->target_ = path;
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();

    // A unique name that no other run uses; "x" refuses a name that exists, so a file left by
    // a killed run is never reused or truncated.
    std::random_device entropy;
    std::mt19937_64 names((static_cast<std::uint64_t>(entropy()) << 32) ^ entropy());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".zorvale-%012llx.tmp",
                      static_cast<unsigned long long>(names() & 0xFFFFFFFFFFFFULL));
        out->temporary_ = folder / TemporaryName(path.filename().string(), suffix);
        out->file_ = std::fopen(out->temporary_.c_str(), "wbx");
        if (out->file_ != nullptr || errno != EEXIST) break;
    }
    if (out->file_ == nullptr) {
        error = target + ": cannot create the temperature grid: " + std::strerror(errno);
        out->temporary_.clear();
        return nullptr;
    }
    std::setvbuf(out->file_, nullptr, _IONBF, 0);
    out->recorded_ = RecordUnfinishedOutput(out->temporary_.string());
    return out;
}

std::unique_ptr<OutputFile> OutputFile::ToStandardOutput() {
    std::unique_ptr<OutputFile> out(new OutputFile);
    out->shownName_ = "standard output";
    out->file_ = stdout;
    out->standardOutput_ = true;
    std::setvbuf(out->file_, nullptr, _IONBF, 0);
    return out;
}

OutputFile::~OutputFile() {
    ForgetUnfinishedOutput(recorded_);
    if (file_ != nullptr && !standardOutput_) std::fclose(file_);
    if (!committed_ && !temporary_.empty()) {
        std::error_code ec;
        fs::remove(temporary_, ec);
    }
}

bool OutputFile::Fail(const std::string& what, int errorNumber) {
    if (!failed_) {
        failed_ = true;
        error_ = shownName_ + ": " + what + ": " + std::strerror(errorNumber);
    }
    return false;
}

bool OutputFile::Write(const char* data, std::size_t size) {
    if (failed_) return false;
    if (size == 0) return true;
    errno = 0;
    if (std::fwrite(data, 1, size, file_) != size) {
        return Fail("cannot write", errno != 0 ? errno : EIO);
    }
    return true;
}

bool OutputFile::FinishWriting() {
    if (failed_) return false;
    if (file_ == nullptr) return true;
    errno = 0;
    if (std::fflush(file_) != 0) return Fail("cannot write", errno != 0 ? errno : EIO);
    if (standardOutput_) return true;
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0) return Fail("cannot write", errno != 0 ? errno : EIO);
    return true;
}

void OutputFile::MayBecomeTheGrid() {
    ForgetUnfinishedOutput(recorded_);
    recorded_ = -1;
}

bool OutputFile::Replace() {
    if (failed_) return false;
    if (standardOutput_) {
        committed_ = true;
        return true;
    }
    std::error_code ec;
    // A replaced file keeps its permissions; a new one has those fopen gave the temporary file,
    // the usual ones of a created file.
    const auto existing = fs::status(target_, ec);
    if (!ec && fs::exists(existing)) fs::permissions(temporary_, existing.permissions(), ec);
    MayBecomeTheGrid();
    fs::rename(temporary_, target_, ec);
    if (ec) return Fail("cannot replace the file", ec.value());
    committed_ = true;
    // What readers noted of the old grid beside it (GDAL's NAME.aux.xml, where QGIS keeps band
    // statistics and names) would be read as the new grid's: it goes with the old grid. A new
    // grid's own notes, when its writer made any, are put in place after this.
    fs::remove(target_.string() + ".aux.xml", ec);
    return true;
}

}  // namespace zorvale
