// Every table the program reads (a station file, a stations file, a lapse table, a sites file)
// reads the same whichever way its lines end: LF, CR LF, or CR alone as old Mac programs and
// some loggers write; and a mistake names the same line in each.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "calc/model/lapse_table_file.h"
#include "calc/model/station_file.h"
#include "calc/sites/sites_file.h"
#include "calc/stations/stations_file.h"

namespace zorvale {
namespace {

// A reader of one kind of table: what it read, in a few words, or its mistake.
struct Reader {
    const char* kind;
    std::function<std::string(std::string_view, std::string&)> read;  // "" on a mistake
    const char* goodText;                                             // its lines end in LF
    const char* badText;                                              // a mistake on line 4
};

std::string Number(double value) {
    return std::to_string(value);
}

const Reader kReaders[] = {
    {"station file",
     [](std::string_view text, std::string& error) {
         const auto year = ParseStationFile(text, "station.csv", error);
         if (!year) return std::string();
         std::string read;
         for (const StationMonth& month : year->months) {
             read += std::to_string(month.month) + "=" + Number(month.temperature) + ";";
         }
         return read + "at " + Number(year->elevation.value_or(-1.0F));
     },
     "# normals\nmonth,temperature,elevation\njan,-4.5,820\n\njul,15.25,820\n",
     "month,temperature\njan,-4.5\n# a comment\nfeb,warm\n"},
    {"stations file",
     [](std::string_view text, std::string& error) {
         const auto network = ParseStationsFile(text, "stations.csv", std::nullopt, error);
         if (!network) return std::string();
         std::string read;
         for (const Station& station : network->stations) {
             read += station.name + "@" + Number(station.elevation) + ":" +
                     Number(station.temperatures[6].value_or(-99.0)) + " line " +
                     std::to_string(station.line) + ";";
         }
         return read;
     },
     "name,x,y,elevation,jul\nLow,1,2,100,20.5\n\nHigh,3,4,900,14\n",
     "name,x,y,elevation,jul\nLow,1,2,100,20.5\n\nHigh,3,north,900,14\n"},
    {"lapse table",
     [](std::string_view text, std::string& error) {
         const auto table = ParseLapseTable(text, "rates.csv", error);
         if (!table) return std::string();
         std::string read;
         for (std::size_t month = 0; month < table->months.size(); ++month) {
             for (const LapseBand& band : table->months[month]) {
                 read += std::to_string(month + 1) + ":" + Number(band.above) + "-" +
                         Number(band.atMost) + "=" + Number(band.rate) + ";";
             }
         }
         return read;
     },
     "month,lower,upper,rate\n1,0,1000,0.5\n1,1000,3000,0.65\n7,0,3000,0.7\n",
     "month,lower,upper,rate\n1,0,1000,0.5\n1,1000,3000,0.65\n7,0,steep,0.7\n"},
    {"sites file",
     [](std::string_view text, std::string& error) {
         const auto table = ParseSitesFile(text, "sites.csv", error);
         if (!table) return std::string();
         std::string read;
         for (const Site& site : table->sites) {
             read += site.fields[0] + "@" + Number(site.x) + "," + Number(site.y) + " line " +
                     std::to_string(site.line) + ";";
         }
         return read;
     },
     "plot,x,y\np1,10,20\np2,30,40\np3,50,60\n", "plot,x,y\np1,10,20\np2,30,40\np3,east,60\n"},
};

// The text with each LF made `lineEnd`.
std::string WithLineEnds(std::string_view text, std::string_view lineEnd) {
    std::string converted;
    for (const char c : text) {
        if (c == '\n') {
            converted += lineEnd;
        } else {
            converted += c;
        }
    }
    return converted;
}

constexpr std::string_view kLineEnds[] = {"\n", "\r\n", "\r"};

TEST(LineEnds, EveryTableReadsTheSameWithLfCrLfOrCrAlone) {
    for (const Reader& reader : kReaders) {
        std::string error;
        const std::string withLf = reader.read(reader.goodText, error);
        ASSERT_FALSE(withLf.empty()) << reader.kind << ": " << error;
        for (const std::string_view lineEnd : kLineEnds) {
            SCOPED_TRACE(std::string(reader.kind) + ", line end of " +
                         std::to_string(lineEnd.size()) + " bytes, " +
                         (lineEnd[0] == '\r' ? "CR first" : "LF"));
            // With and without an end to the last line.
            std::string text = WithLineEnds(reader.goodText, lineEnd);
            EXPECT_EQ(reader.read(text, error), withLf) << error;
            text.resize(text.size() - lineEnd.size());
            EXPECT_EQ(reader.read(text, error), withLf) << error;
        }
    }
}

TEST(LineEnds, AMistakeNamesItsLineWhicheverWayLinesEnd) {
    for (const Reader& reader : kReaders) {
        for (const std::string_view lineEnd : kLineEnds) {
            std::string error;
            EXPECT_EQ(reader.read(WithLineEnds(reader.badText, lineEnd), error), "");
            EXPECT_NE(error.find(": line 4, column "), std::string::npos)
                << reader.kind << " with a line end of " << lineEnd.size() << " bytes: " << error;
        }
    }
}

TEST(LineEnds, ACrBeforeACrLfIsABlankLineOfItsOwn) {
    // CR CR LF: a line ended by CR, then an empty line ended by CR LF; the lines after are
    // counted on from there.
    std::string error;
    const auto table =
        ParseSitesFile("plot,x,y\r\r\np1,10,20\r\np2,30,north\r\n", "sites.csv", error);
    EXPECT_FALSE(table.has_value());
    EXPECT_NE(error.find("sites.csv: line 4, column 3"), std::string::npos) << error;
}

}  // namespace
}  // namespace zorvale
