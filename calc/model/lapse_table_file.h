#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "calc/model/lapse_table.h"

namespace zorvale {

// A lapse table file (--lapse-table): CSV rows `month,lower,upper,rate`, each a band (lower,
// upper] of elevation with its rate in degrees per 100 units of elevation, any number of bands
// per month in any order. The first row may be the header `month,lower,upper,rate` (names in
// any case). A month is 1 to 12, an English month name or its first three letters; numbers
// have a decimal point. Limits are read to double, rates to the nearest single-precision value
// (so "0.19" holds exactly the built-in 0.19). Bands of one month must not overlap; bands that
// meet at a limit, as (1000, 1500] and (1500, 4500], do not. Blank lines and '#' comment lines
// are skipped (see csv_rows.h). On a mistake returns none and sets `error` to one line naming
// the file, the line and the column.
std::optional<LapseTable> ParseLapseTable(std::string_view text, std::string_view fileName,
                                          std::string& error);

// The same, reading the file first.
std::optional<LapseTable> ReadLapseTableFile(const std::string& path, std::string& error);

// A table in the form ParseLapseTable reads: a comment line, the header row, then one row per
// band, month by month, lowest band first, LF line ends. Every number is written in the fewest
// digits that read back as the same double (limits) or single (rates), so reading the text
// gives the same table again, bit for bit. LapseTableText(BuiltInLapseTable()) is what
// --print-lapse-table writes.
std::string LapseTableText(const LapseTable& table);

}  // namespace zorvale
