#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorvale {

// The header of an elevation grid, read by keyword, as the temperature grid will carry it.
struct GridHeader {
    std::string lines;  // the header lines to write, each ended by CR LF
    std::uint64_t ncols = 0;
    std::uint64_t nrows = 0;
    double noDataValue = -9999.0;
    std::string noDataText;  // how every no-data cell is written, e.g. "-9999 "
};

// Reads the header from the bytes of the file fed to it piece by piece. The header is every line
// before the first whose first field is a number, which starts the cells; each of its lines is
// a keyword (letters, digits and '_', beginning with a letter) and one number, and it must name
// ncols, nrows, xllcorner or xllcenter, yllcorner or yllcenter, and cellsize or both dx and dy.
// Blank lines and blanks before the first cell may run on for any length without being held in
// memory.
class GridHeaderReader {
  public:
    // A keyword line may be at most this long.
    static constexpr std::size_t kLongestLine = 1024 * 1024;

    enum class State {
        NeedMore,  // feed the bytes from `consumed` on again, with more after them
        Done,      // the cells begin at `consumed`; header() and cellsLine() are ready
        Failed,    // error() says why, naming the file and the line
    };

    explicit GridHeaderReader(std::string_view fileName);

    // `data` follows the bytes consumed by earlier calls; `complete` says it runs to the end
    // of the file.
    State Feed(std::string_view data, bool complete, std::size_t& consumed);

    const GridHeader& header() const { return header_; }
    std::uint64_t cellsLine() const { return line_; }
    const std::string& error() const { return error_; }

  private:
    State Fail(const std::string& what);
    State Finish();
    bool ReadHeaderLine(std::string_view line);

    std::string fileName_;
    GridHeader header_;
    std::uint64_t line_ = 1;
    bool atFileStart_ = true;
    bool afterReturn_ = false;  // the last feed ended on a CR; an LF next belongs to it
    bool seen_[6] = {};
    bool seenDx_ = false;
    bool seenDy_ = false;
    double values_[6] = {};
    std::string error_;
};

// A field's text as it may be quoted in a message: printable characters kept, others escaped,
// long fields shortened.
std::string QuoteField(std::string_view field);

}  // namespace zorvale
