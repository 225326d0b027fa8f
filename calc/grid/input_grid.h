#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "calc/grid/byte_buffer.h"
#include "calc/grid/grid_header.h"

namespace zorvale {

// A block of cell text that ends at a field boundary (or, for an absurdly long field, is cut
// inside it).
struct CellBlock {
    ByteBuffer text;
    bool cut = false;             // ends inside a field longer than any block
    std::uint64_t endOffset = 0;  // input bytes consumed up to the end of this block
};

// The elevation grid opened for reading: the header read, the cells offered block by block.
class InputGrid {
  public:
    static constexpr std::size_t kBlockSize = 512 * 1024;
    // The first block is smaller, and each next one twice the size up to kBlockSize, so that
    // the first cells are on their way at once; the header is read in pieces of this size.
    static constexpr std::size_t kFirstBlockSize = 64 * 1024;
    static constexpr std::size_t kLongestField = 1024 * 1024;

    // Opens the file and reads its header. On failure returns null and sets `error` to one line
    // for the user. The path "-" stands for standard input.
    static std::unique_ptr<InputGrid> Open(const std::string& path, std::string& error);
    // How messages name the grid at `path`.
    static std::string ShownName(const std::string& path) {
        return path == "-" ? "standard input" : path;
    }
    ~InputGrid();

    const GridHeader& header() const { return header_; }
    // Blocks of at most about `bytes` from here on (at least 4 KiB): cells that take long to
    // compute are shared among more threads.
    void LimitBlockSize(std::size_t bytes) {
        largestBlock_ = std::clamp<std::size_t>(bytes, 4096, kBlockSize);
        nextBlockSize_ = std::min(nextBlockSize_, largestBlock_);
    }
    std::uint64_t cellsLine() const { return cellsLine_; }
    // The file's size; 0 when it has none that is known beforehand, as for a pipe.
    std::uint64_t size() const { return size_; }
    // Whether the last byte of the file is a line end (known once the last block was read).
    bool endsWithLineEnd() const { return lastByteIsLineEnd_; }

    // The next block of cell text; false at the end of the data or when reading failed (then
    // readError() says why).
    bool Next(CellBlock& block);
    const std::string& readError() const { return readError_; }

  private:
    InputGrid() = default;
    bool Fill(ByteBuffer& text, std::size_t wanted);
    bool HoldsItsCells(const std::string& path, std::string& error) const;

    std::FILE* file_ = nullptr;
    bool standardInput_ = false;
    std::string path_;
    GridHeader header_;
    std::uint64_t cellsLine_ = 1;
    std::uint64_t size_ = 0;
    std::uint64_t consumed_ = 0;  // bytes handed out in blocks, the header included
    ByteBuffer carry_;            // read but not yet handed out
    std::size_t nextBlockSize_ = kFirstBlockSize;
    std::size_t largestBlock_ = kBlockSize;
    bool atEnd_ = false;
    bool lastByteIsLineEnd_ = false;
    std::string readError_;
};

}  // namespace zorvale
