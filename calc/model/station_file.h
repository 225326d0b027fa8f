#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/stations/series_normals.h"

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
    std::optional<NormalsCount> normals;  // with --normals: the months kept and dropped

    friend bool operator==(const StationYear&, const StationYear&) = default;
};

// A station file (--station): CSV as a normals table is exported to, its fields separated by
// commas, semicolons or tabs (CsvDelimiterOf; a decimal comma where they are not commas). Its
// first row is a header naming at least a `month` and a `temperature` column (or a column per
// month, jan ... dec, for a row of the months), in any order, by any of their common names
// (see table_columns.h); an `elevation` column is optional; other columns are ignored. Every
// row has as many fields as the header. A month is 1 to 12, an English month name or its first
// three letters, each month at most once; a temperature is read to double and refused beyond
// single precision (ParseTemperatureWithinSingle) or below absolute zero; an empty field, NA,
// N/A or the rules' missing code is no value, and its month is not in the file. The elevation
// is read to the nearest single and must be the same value on every row. A `year` column makes
// the file a series, averaged into the rules' normals and refused without them. Blank lines and
// '#' comment lines are skipped (see csv_rows.h). On a mistake returns none and sets `error` to
// one line naming the file, the line and the column (the line alone for a column the header
// lacks).
std::optional<StationYear> ParseStationFile(std::string_view text, std::string_view fileName,
                                            const TableRules& rules, std::string& error);
std::optional<StationYear> ParseStationFile(std::string_view text, std::string_view fileName,
                                            std::string& error);

// The same, reading the file first.
std::optional<StationYear> ReadStationFile(const std::string& path, const TableRules& rules,
                                           std::string& error);
std::optional<StationYear> ReadStationFile(const std::string& path, std::string& error);

// The elevation of a station file as its first row of data writes it (with a decimal point),
// for a unit other than metres to convert from the text; empty without an elevation column.
std::string StationElevationText(std::string_view text);

// The station's temperature in each of `months` (the months asked, in their order). A month the
// file lacks is a mistake: "FILE: holds no temperature for July, a month asked".
std::optional<std::vector<double>> StationTemperatures(const StationYear& station,
                                                       const std::vector<int>& months,
                                                       std::string_view fileName,
                                                       std::string& error);

// The months of the file, in its order: the months computed when no month is asked.
std::vector<int> StationMonths(const StationYear& station);

}  // namespace zorvale
