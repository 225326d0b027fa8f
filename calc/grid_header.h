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
    bool hasNoDataValue = false;  // the input named a NODATA_value
    double noDataValue = -9999.0;
    std::string noDataText;  // how every no-data cell is written, e.g. "-9999 "
};

struct HeaderRead {
    bool ok = false;
    std::string error;  // one line naming the file and the line, when !ok
    GridHeader header;
    std::size_t cellsOffset = 0;  // where the first cell's line begins in the data given
    std::uint64_t cellsLine = 1;  // the line number there
};

// Reads the header from the first bytes of the file: the run of leading lines whose first field
// is a keyword. `complete` says whether `data` is the whole file.
HeaderRead ReadGridHeader(std::string_view data, bool complete, std::string_view fileName);

// A field's text as it may be quoted in a message: printable characters kept, others escaped,
// long fields shortened.
std::string QuoteField(std::string_view field);

}  // namespace zorvale
