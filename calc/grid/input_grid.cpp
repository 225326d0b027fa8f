#include "calc/grid/input_grid.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "calc/grid/field_scan.h"
#include "calc/grid/path_text.h"
#include "calc/grid/platform_files.h"

namespace zorvale {

std::unique_ptr<InputGrid> InputGrid::Open(const std::string& path, std::string& error) {
    if (path.empty()) {
        error = "No elevation grid was chosen.";
        return nullptr;
    }
    std::error_code ec;
    std::unique_ptr<InputGrid> grid(new InputGrid);
    grid->path_ = ShownName(path);
    if (path == "-") {
        grid->standardInput_ = true;
        grid->file_ = stdin;
    } else {
        if (std::filesystem::is_directory(PathOf(path), ec)) {
            error = path + ": is a folder, not an elevation grid";
            return nullptr;
        }
        grid->file_ = platform::OpenToRead(path);
        if (grid->file_ == nullptr) {
            error = path + ": cannot open: " + std::strerror(errno);
            return nullptr;
        }
    }
    // The grid is read in large blocks of our own; a second buffer would only copy them again.
    std::setvbuf(grid->file_, nullptr, _IONBF, 0);
    // A pipe or a terminal has no size: the size stays unknown (0). Standard input redirected
    // from a file has that file's.
    const auto size =
        std::filesystem::file_size(PathOf(grid->standardInput_ ? "/dev/stdin" : path), ec);
    grid->size_ = ec ? 0 : size;

    // The header is read piece by piece; what it has consumed is dropped, so that however many
    // blank lines stand before the cells, only a piece at a time is held.
    GridHeaderReader reader(grid->path_);
    ByteBuffer start;
    while (true) {
        if (!grid->Fill(start, start.size() + kFirstBlockSize)) {
            error = grid->path_ + ": cannot read: " + grid->readError_;
            return nullptr;
        }
        std::size_t consumed = 0;
        const auto state =
            reader.Feed(std::string_view(start.data(), start.size()), grid->atEnd_, consumed);
        grid->consumed_ += consumed;
        if (state == GridHeaderReader::State::Failed) {
            error = reader.error();
            return nullptr;
        }
        if (state == GridHeaderReader::State::Done) {
            grid->carry_.append(start.data() + consumed, start.size() - consumed);
            break;
        }
        const std::size_t kept = start.size() - consumed;
        std::memmove(start.data(), start.data() + consumed, kept);
        start.resize(kept);
    }
    grid->header_ = reader.header();
    grid->cellsLine_ = reader.cellsLine();
    if (!grid->HoldsItsCells(path, error)) return nullptr;
    return grid;
}

// Every cell takes at least two bytes, a digit and the blank or line end after it (the last
// may go without). A regular file too short for its header's counts is refused at once, before
// anything is written and before a large run starts only to fail at the file's end. A pipe has
// no size to go by.
bool InputGrid::HoldsItsCells(const std::string& path, std::string& error) const {
    std::error_code ec;
    const bool regular =
        std::filesystem::is_regular_file(PathOf(standardInput_ ? "/dev/stdin" : path), ec) &&
        size_ != 0;
    if (!regular) return true;
    const std::uint64_t cells = header_.ncols * header_.nrows;
    const std::uint64_t needed = 2 * cells - 1;
    const std::uint64_t held = size_ > consumed_ ? size_ - consumed_ : 0;
    if (held >= needed) return true;
    error = path_ + ": the data ends before the last cell: ncols " + std::to_string(header_.ncols) +
            " and nrows " + std::to_string(header_.nrows) + " make " + std::to_string(cells) +
            " cells, at least " + std::to_string(needed) + " bytes, and the file holds " +
            std::to_string(held) + " bytes after its header";
    return false;
}

InputGrid::~InputGrid() {
    if (file_ != nullptr && !standardInput_) std::fclose(file_);
}

bool InputGrid::Fill(ByteBuffer& text, std::size_t wanted) {
    while (text.size() < wanted && !atEnd_) {
        const std::size_t before = text.size();
        text.reserve(wanted);
        const std::size_t got = std::fread(text.data() + before, 1, wanted - before, file_);
        text.resize(before + got);
        if (got != 0) {
            const char last = text.data()[before + got - 1];
            lastByteIsLineEnd_ = last == '\n' || last == '\r';
        }
        if (got < wanted - before) {
            if (std::ferror(file_)) {
                readError_ = std::strerror(errno);
                atEnd_ = true;
                return false;
            }
            if (std::feof(file_)) atEnd_ = true;
        }
    }
    return true;
}

bool InputGrid::Next(CellBlock& block) {
    ByteBuffer& text = block.text;
    text.clear();
    block.cut = false;
    text.append(carry_.data(), carry_.size());
    carry_.clear();
    if (!Fill(text, nextBlockSize_)) return false;
    nextBlockSize_ = std::min(2 * nextBlockSize_, largestBlock_);
    while (true) {
        if (atEnd_) break;
        // End the block after the last separator whose meaning is settled: a CR might still be
        // the first half of a CR LF, so it needs the byte after it in this block.
        std::size_t split = text.size();
        while (split != 0) {
            const char c = text.data()[split - 1];
            if (IsSeparator(c) && (c != '\r' || split < text.size())) break;
            --split;
        }
        if (split != 0) {
            if (text.data()[split - 1] == '\r' && text.data()[split] == '\n') ++split;
            carry_.append(text.data() + split, text.size() - split);
            text.resize(split);
            break;
        }
        if (text.size() >= kLongestField) {
            block.cut = true;
            break;
        }
        if (!Fill(text, text.size() + kBlockSize)) return false;
    }
    if (text.empty()) return false;
    consumed_ += text.size();
    block.endOffset = consumed_;
    return true;
}

}  // namespace zorvale
