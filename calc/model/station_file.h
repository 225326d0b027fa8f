#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvale {

// One month of a station file: the month (1 to 12) and the station's mean temperature in it.
struct StationMonth {
    int month = 0;
    double temperature = 0.0;

    friend bool operator==(const StationMonth&, const StationMonth&) = default;
};

// What a station file holds: its months in the order of the file, each once, and the
// station's elevation when the file has an elevation column.
struct StationYear {
    std::vector<StationMonth> months;
    std::optional<float> elevation;

    friend bool operator==(const StationYear&, const StationYear&) = default;
};

// A station file (--station): CSV as a normals table is exported to. Its first row is a header
// naming at least a `month` and a `temperature` column, in any order, names without regard to
// case; an `elevation` column is optional; other columns are ignored. Every row has as many
// fields as the header. A month is 1 to 12, an English month name or its first three letters,
// each month at most once; a temperature is read to double and refused beyond single precision
// (ParseTemperatureWithinSingle); the elevation is read to the nearest single and must be the
// same value on every row. Numbers have a decimal point. Blank lines and '#' comment lines are
// skipped (see csv_rows.h). On a mistake returns none and sets `error` to one line naming the
// file, the line and the column (the line alone for a column the header lacks).
std::optional<StationYear> ParseStationFile(std::string_view text, std::string_view fileName,
                                            std::string& error);

// The same, reading the file first.
std::optional<StationYear> ReadStationFile(const std::string& path, std::string& error);

// The station's temperature in each of `months` (the months asked, in their order). A month the
// file lacks is a mistake: "FILE: holds no temperature for July, a month asked".
std::optional<std::vector<double>> StationTemperatures(const StationYear& station,
                                                       const std::vector<int>& months,
                                                       std::string_view fileName,
                                                       std::string& error);

// The months of the file, in its order: the months computed when no month is asked.
std::vector<int> StationMonths(const StationYear& station);

}  // namespace zorvale
