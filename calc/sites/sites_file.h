#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvale {

// One site of a sites file: its fields as they stand (the blanks around them and any quotes
// removed), its coordinates and the line it was read from.
struct Site {
    std::vector<std::string> fields;
    double x = 0.0;
    double y = 0.0;
    std::size_t line = 0;
};

// The sites of a CSV file: a header row naming an x and a y column (names without regard to
// case, in any place), then one site per row with as many fields as the header. Every column
// is carried to the result as it stands; only x and y are read, as decimal numbers with a
// period.
struct SitesTable {
    std::vector<std::string> header;
    std::size_t xColumn = 0;  // 0-based places in `header`
    std::size_t yColumn = 0;
    std::vector<Site> sites;
};

// Reads a sites file's text. On a mistake returns none and sets `error` to one line naming the
// file, the line and the column.
std::optional<SitesTable> ParseSitesFile(std::string_view text, std::string_view fileName,
                                         std::string& error);

// The same for the file at `path`, read whole.
std::optional<SitesTable> ReadSitesFile(const std::string& path, std::string& error);

}  // namespace zorvale
