#include "options.h"

#include <getopt.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <string_view>

#include "calc/grid/ascii_case.h"
#include "calc/grid/grid_kind.h"
#include "calc/numbers/answers.h"
#include "calc/picture/picture_layout.h"
#include "month_list.h"

namespace zorvale::cli {

const char* const kUsage =
    "Usage: zorvale-cli --dem DEM.asc --anchor-temperature T --anchor-elevation E --month M\n"
    "                   --out OUT.asc [--quiet] [--threads N]\n"
    "                   [--picture FILE.png [--picture-size W]]\n"
    "       zorvale-cli --help | --version\n"
    "\n"
    "Writes the mean monthly air temperature of every cell of an elevation grid (ESRI ASCII\n"
    "grid or any raster GDAL reads) from the temperature T and elevation E of one climate\n"
    "station, by the monthly lapse rates of month M (1-12), or of several months in one\n"
    "reading of the grid.\n"
    "\n"
    "  zorvale-cli --dem DEM.tif ... --out OUT.tif [--format DRIVER] [--co NAME=VALUE]...\n"
    "\n"
    "Formats: the elevation grid is read as an ESRI ASCII grid when its name ends in .asc or\n"
    "  .txt or its first word is ncols or nrows, and otherwise as any raster GDAL reads\n"
    "  (GeoTIFF, .hgt, .img, .vrt, ...; band 1). The temperature grid is a Float32 GeoTIFF\n"
    "  when its name ends in .tif or .tiff, the format of --format when given, and otherwise\n"
    "  an ESRI ASCII grid, with a .prj beside it when the elevations have a coordinate system.\n"
    "  Several months into one .tif (no {month} in --out) make one GeoTIFF with a band per\n"
    "  month, named for it, from any elevation grid; otherwise several months, standard input\n"
    "  and standard output take ESRI ASCII grids.\n"
    "\n"
    "  --dem PATH                 the elevation grid to read; - reads standard input\n"
    "  --anchor-temperature T     mean monthly air temperature at the station\n"
    "  --anchor-elevation E       the station's elevation, in the grid's unit\n"
    "  --month M                  the month, 1 (January) to 12 (December), or its name\n"
    "                             (July, jul); or several: 1,4,7 or 6-8 or jun-aug or\n"
    "                             dec,jan,feb or all, each month once, in the order given\n"
    "  --out PATH                 the temperature grid to write; replaced only when complete.\n"
    "                             {month} becomes the month's two digits, and is needed for\n"
    "                             several months unless OUT is one .tif: no file is replaced\n"
    "                             until all are written.\n"
    "                             - writes one month to standard output, as it goes: a run\n"
    "                             that fails there leaves what it wrote (exit status 1)\n"
    "  --format DRIVER            write through this GDAL raster driver (e.g. GTiff, HFA);\n"
    "                             one that cannot hold Float32 cells or writes no file\n"
    "                             (PNG, JPEG, GIF, MEM) is refused\n"
    "  --co NAME=VALUE            a creation option for that driver; may be repeated\n"
    "  --picture FILE.png         a map of the temperatures beside the grids, from the same\n"
    "                             reading: one map, or for several months a page of small\n"
    "                             maps on one colour scale; written with the grids, all or\n"
    "                             nothing, beside any output\n"
    "  --picture-size W           the picture's long side in pixels, 200 to 20000 (1600)\n"
    "  --quiet                    no progress bar and no summary\n"
    "  --threads N                worker threads, 1 to 64 (1: all on the calling thread)\n"
    "  -h, --help                 this text\n"
    "  --version                  the program's version\n"
    "\n"
    "Several months use the same station temperature T; each has its own lapse rates.\n"
    "An option's name may be shortened to any beginning no other option shares\n"
    "(--anchor-temp); -- ends the options. The summary of each grid written goes to\n"
    "standard error, and on a terminal a progress bar with the time elapsed and left.\n"
    "\n"
    "Examples:\n"
    "  zorvale-cli --dem dem.asc --anchor-temperature 15 --anchor-elevation 1200 \\\n"
    "      --month all --out t_{month}.asc                  # t_01.asc ... t_12.asc\n"
    "  zorvale-cli --dem dem.tif --anchor-temperature 15 --anchor-elevation 1200 \\\n"
    "      --month all --out t.tif                          # 12 bands, January ... December\n"
    "  zorvale-cli --dem dem.asc --anchor-temperature 15 --anchor-elevation 1200 \\\n"
    "      --month all --out t_{month}.asc --picture year.png  # and a page of 12 maps\n"
    "  gunzip -c dem.asc.gz | zorvale-cli --dem - --anchor-temperature 15 \\\n"
    "      --anchor-elevation 1200 --month 7 --out - | gzip > t.asc.gz\n"
    "\n"
    "Exit status: 0 written; 1 input or output failure (a grid that cannot be read or is\n"
    "malformed, an output that cannot be written, memory run out); 2 command-line mistake,\n"
    "found before anything is read (an unknown option or a wrong value, a GDAL format that\n"
    "is unknown, cannot hold Float32 or writes no file, a creation option the driver does\n"
    "not take, an output that is the elevation grid or named for two months); 128 + the\n"
    "signal's number when interrupted (130 Ctrl-C, 129 SIGHUP, 143 SIGTERM): nothing is then\n"
    "written and an existing output stays as it was. A second interrupt stops at once.\n";

namespace {

// The engine sweeps with at most this many threads; more would be set aside without a word.
constexpr unsigned kMostThreads = 64;

// The options, each given to getopt_long with its place here, after kFirstCode, as its code: any
// unique beginning of a name stands for it, as with GNU tools (--anchor-temp), and a value follows
// as the next argument or after '='. `what` is what a value option needs; the last two of those may
// be left out.
enum Code : int {
    kDem,
    kAnchorTemperature,
    kAnchorElevation,
    kMonth,
    kOut,
    kThreads,
    kFormat,
    kCo,
    kPicture,
    kPictureSize,
    kQuiet,
    kVersion,
    kHelp,
    kOptionCount
};
struct Spec {
    const char* name;
    const char* what;  // null for an option without a value
};
constexpr Spec kOptions[kOptionCount] = {
    {"dem", "the elevation grid"},
    {"anchor-temperature", "a number"},
    {"anchor-elevation", "a number"},
    {"month", "a month from 1 to 12"},
    {"out", "the temperature grid"},
    {"threads", "a thread count"},
    {"format", "a GDAL driver name"},
    {"co", "a creation option NAME=VALUE"},
    {"picture", "a PNG file's name"},
    {"picture-size", "a width in pixels"},
    {"quiet", nullptr},
    {"version", nullptr},
    {"help", nullptr},
};

// Past the codes getopt_long gives of itself: 1 for an argument that is no option, '?', ':'.
constexpr int kFirstCode = 256;

std::vector<option> LongOptions() {
    std::vector<option> options;
    for (int code = 0; code < kOptionCount; ++code) {
        const Spec& spec = kOptions[code];
        options.push_back(
            {spec.name, spec.what ? required_argument : no_argument, nullptr, kFirstCode + code});
    }
    options.push_back({nullptr, 0, nullptr, 0});
    return options;
}

std::string NameOf(int code) {
    return "--" + std::string(kOptions[code].name);
}

// "--anchor" could be either anchor option: say so rather than call it unknown.
std::string UnknownOption(const std::string& arg) {
    if (arg.rfind("--", 0) == 0 && arg.size() > 2) {
        const std::string prefix = arg.substr(2, arg.find('=') - 2);
        std::string candidates;
        int count = 0;
        for (int code = 0; code < kOptionCount; ++code) {
            if (std::string_view(kOptions[code].name).rfind(prefix, 0) == 0) {
                candidates += (count++ == 0 ? "" : " or ") + NameOf(code);
            }
        }
        if (count > 1) return "'" + arg + "' is ambiguous: " + candidates;
    }
    return "unknown option '" + arg + "'";
}

// Whether --out names one GeoTIFF: a .tif or .tiff name, or --format GTiff.
bool IsGeoTiffOutput(const std::string& out, const std::string& driver) {
    if (driver.empty()) return !IsAsciiGridOutput(out, driver);
    return EqualIgnoringAsciiCase(driver, "GTiff");
}

// --month and what it asks of --out: a {month} for each month's file when there are several,
// or one GeoTIFF that holds them all.
bool ParseMonths(const std::string& text, const std::string& out, Options& options,
                 std::string& error) {
    auto months = ParseMonthList(text, error);
    if (!months) return false;
    if (months->size() > 1 && out == "-") {
        error = "--out - writes one month only; give --out a file name with " +
                std::string(kMonthPlaceholder) + " for several months";
        return false;
    }
    const bool onePerMonth = out.find(kMonthPlaceholder) != out.npos;
    options.stack =
        months->size() > 1 && !onePerMonth && IsGeoTiffOutput(out, options.format.driver);
    if (months->size() > 1 && !onePerMonth && !options.stack) {
        error = "--out must contain " + std::string(kMonthPlaceholder) +
                " when several months are asked (--out t_" + std::string(kMonthPlaceholder) +
                ".asc gives t_01.asc, t_02.asc, ...), or name one GeoTIFF (--out t.tif) for a "
                "band per month";
        return false;
    }
    options.settings.Month = static_cast<float>(months->front());
    options.months = std::move(*months);
    return true;
}

// A whole number from `lowest` to `highest`, the whole of `text`.
std::optional<unsigned> WholeNumber(const std::string& text, unsigned lowest, unsigned highest) {
    unsigned number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (ec != std::errc() || end != text.data() + text.size() || number < lowest ||
        number > highest) {
        return std::nullopt;
    }
    return number;
}

// --picture and --picture-size, which means nothing without it.
bool ParsePicture(std::map<int, std::string>& values, Options& options, std::string& error) {
    if (values.count(kPicture) != 0) {
        options.picture = values[kPicture];
        if (options.picture.empty() || options.picture == "-") {
            error = "--picture must be a PNG file's name, found '" + options.picture + "'";
            return false;
        }
    }
    if (values.count(kPictureSize) == 0) return true;
    if (options.picture.empty()) {
        error = "--picture-size applies to a picture (--picture FILE.png)";
        return false;
    }
    const auto size = WholeNumber(values[kPictureSize], kSmallestPictureSide, kLargestPictureSide);
    if (!size) {
        error = "--picture-size must be a whole number from " +
                std::to_string(kSmallestPictureSide) + " to " +
                std::to_string(kLargestPictureSide) + ", found '" + values[kPictureSize] + "'";
        return false;
    }
    options.pictureSize = *size;
    return true;
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
    Options options;
    std::vector<std::string> words{"zorvale-cli"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    std::map<int, std::string> values;
    // '-': every argument in its turn, so the first mistake is the one reported; ':': a
    // missing value is told apart from an unknown option. getopt_long says nothing itself.
    optind = 0;
    opterr = 0;
    const std::vector<option> longOptions = LongOptions();
    for (int got; (got = getopt_long(static_cast<int>(words.size()), argv.data(), "-:h",
                                     longOptions.data(), nullptr)) != -1;) {
        if (got == 1) {  // an argument that is no option
            error = "unknown option '" + std::string(optarg) + "'";
            return std::nullopt;
        }
        if (got == '?') {
            error = UnknownOption(words[static_cast<std::size_t>(optind) - 1]);
            return std::nullopt;
        }
        if (got == ':') {
            error = NameOf(optopt - kFirstCode) + " needs " + kOptions[optopt - kFirstCode].what;
            return std::nullopt;
        }
        const int code = got == 'h' ? kHelp : got - kFirstCode;
        switch (code) {
            case kHelp:
                options.help = true;
                return options;
            case kVersion:
                options.version = true;
                return options;
            case kQuiet:
                options.quiet = true;
                break;
            case kCo:
                if (const std::string option = optarg;
                    option.find('=') == std::string::npos || option.front() == '=') {
                    error = "--co must be NAME=VALUE, found '" + option + "'";
                    return std::nullopt;
                }
                options.format.creationOptions.emplace_back(optarg);
                break;
            default:
                if (!values.emplace(code, optarg).second) {
                    error = NameOf(code) + " is given twice";
                    return std::nullopt;
                }
        }
    }
    // After "--", which ends the options as in every GNU tool, nothing more is taken.
    if (optind < static_cast<int>(words.size())) {
        error = "unknown option '" + words[static_cast<std::size_t>(optind)] + "'";
        return std::nullopt;
    }
    for (const int code : {kDem, kAnchorTemperature, kAnchorElevation, kMonth, kOut}) {
        if (values.count(code) == 0) {
            error = "missing " + NameOf(code) + " (" + kOptions[code].what + ")";
            return std::nullopt;
        }
    }
    RunSettings& s = options.settings;
    s.InputPath = values[kDem];
    s.OutputPath = values[kOut];
    const auto quoted = [](const std::string& text) { return "'" + text + "'"; };
    const auto refuse = [&](const char* name, const char* expected, int code) {
        error = std::string(name) + " must be " + expected + ", found " + quoted(values[code]);
        return std::nullopt;
    };
    if (s.InputPath.empty()) return refuse("--dem", "the elevation grid's name", kDem);
    if (s.OutputPath.empty()) return refuse("--out", "the temperature grid's name", kOut);
    const auto temperature = ParseAnchorTemperature(values[kAnchorTemperature]);
    if (!temperature) return refuse("--anchor-temperature", "a number", kAnchorTemperature);
    // The temperatures are written in single precision: a station beyond it gives no grid.
    if (std::fabs(*temperature) > std::numeric_limits<float>::max()) {
        return refuse("--anchor-temperature", "a number within single precision",
                      kAnchorTemperature);
    }
    s.AnchorTemperature = *temperature;
    const auto elevation = ParseAnchorElevation(values[kAnchorElevation]);
    if (!elevation) {
        return refuse("--anchor-elevation", "a number within single precision", kAnchorElevation);
    }
    s.AnchorElevation = *elevation;
    options.format.driver = values[kFormat];
    if (!ParseMonths(values[kMonth], s.OutputPath, options, error)) return std::nullopt;
    if (values.count(kThreads) != 0) {
        const std::string& text = values[kThreads];
        unsigned threads = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), threads);
        if (ec != std::errc() || end != text.data() + text.size() || threads < 1 ||
            threads > kMostThreads) {
            error = "--threads must be a whole number from 1 to " + std::to_string(kMostThreads) +
                    ", found " + quoted(text);
            return std::nullopt;
        }
        options.threads = threads;
    }
    if (!ParsePicture(values, options, error)) return std::nullopt;
    if (!options.format.creationOptions.empty() && options.format.driver.empty() &&
        IsAsciiGridOutput(s.OutputPath, "")) {
        error = "--co applies to a raster output (a .tif name, or --format)";
        return std::nullopt;
    }
    return options;
}

}  // namespace zorvale::cli
