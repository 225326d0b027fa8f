#include "options.h"

#include <cctype>
#include <charconv>
#include <map>

#include "calc/grid/grid_kind.h"
#include "calc/numbers/answers.h"
#include "month_list.h"

namespace zorvale::cli {

const char* const kUsage =
    "Usage: zorvale-cli --dem DEM.asc --anchor-temperature T --anchor-elevation E --month M\n"
    "                   --out OUT.asc [--quiet] [--progress=lines] [--threads N]\n"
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
    "  --month M                  the month, 1 (January) to 12 (December); or several:\n"
    "                             1,4,7 or 6-8 or all, each month once, in the order given\n"
    "  --out PATH                 the temperature grid to write; replaced only when complete.\n"
    "                             {month} becomes the month's two digits, and is needed for\n"
    "                             several months unless OUT is one .tif: no file is replaced\n"
    "                             until all are written.\n"
    "                             - writes one month to standard output, as it goes: a run\n"
    "                             that fails there leaves what it wrote (exit status 1)\n"
    "  --format DRIVER            write through this GDAL raster driver (e.g. GTiff, HFA)\n"
    "  --co NAME=VALUE            a creation option for that driver; may be repeated\n"
    "  --quiet                    no progress bar and no summary\n"
    "  --progress=lines           the progress as a line NN% on standard error at every\n"
    "                             whole percent, for programs that read it, even with\n"
    "                             --quiet and off a terminal (--progress=bar: the default)\n"
    "  --threads N                worker threads (1: all on the calling thread)\n"
    "  -h, --help                 this text\n"
    "  --version                  the program's version\n"
    "\n"
    "Several months use the same station temperature T; each has its own lapse rates.\n"
    "\n"
    "Examples:\n"
    "  zorvale-cli --dem dem.asc --anchor-temperature 15 --anchor-elevation 1200 \\\n"
    "      --month all --out t_{month}.asc                  # t_01.asc ... t_12.asc\n"
    "  zorvale-cli --dem dem.tif --anchor-temperature 15 --anchor-elevation 1200 \\\n"
    "      --month all --out t.tif                          # 12 bands, January ... December\n"
    "  gunzip -c dem.asc.gz | zorvale-cli --dem - --anchor-temperature 15 \\\n"
    "      --anchor-elevation 1200 --month 7 --out - | gzip > t.asc.gz\n"
    "\n"
    "Exit status: 0 written, 1 input or output failure, 2 command-line mistake, 128 + the\n"
    "signal's number when interrupted (130 Ctrl-C, 129 SIGHUP, 143 SIGTERM): nothing is then\n"
    "written and an existing output stays as it was. A second interrupt stops at once.\n";

namespace {

const std::map<std::string, std::string, std::less<>> kValueOptions{
    {"--dem", "the elevation grid"},    {"--anchor-temperature", "a number"},
    {"--anchor-elevation", "a number"}, {"--month", "a month from 1 to 12"},
    {"--out", "the temperature grid"},  {"--threads", "a thread count"},
    {"--format", "a GDAL driver name"}, {"--progress", "bar or lines"},
};

// Whether --out names one GeoTIFF: a .tif or .tiff name, or --format GTiff.
bool IsGeoTiffOutput(const std::string& out, const std::string& driver) {
    if (driver.empty()) return !IsAsciiGridOutput(out, driver);
    std::string name = driver;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name == "gtiff";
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

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
    Options options;
    std::map<std::string, std::string, std::less<>> values;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        if (const auto equals = name.find('='); name.rfind("--", 0) == 0 && equals != name.npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        if (name == "--help" || name == "-h") {
            options.help = true;
            return options;
        }
        if (name == "--version" && !value) {
            options.version = true;
            return options;
        }
        if (name == "--quiet" && !value) {
            options.quiet = true;
            continue;
        }
        if (name == "--co") {
            if (!value && i + 1 == args.size()) {
                error = "--co needs a creation option NAME=VALUE";
                return std::nullopt;
            }
            const std::string option = value ? *value : args[++i];
            if (option.find('=') == std::string::npos || option.front() == '=') {
                error = "--co must be NAME=VALUE, found '" + option + "'";
                return std::nullopt;
            }
            options.format.creationOptions.push_back(option);
            continue;
        }
        const auto known = kValueOptions.find(name);
        if (known == kValueOptions.end()) {
            error = "unknown option '" + args[i] + "'";
            return std::nullopt;
        }
        if (!value) {
            if (i + 1 == args.size()) {
                error = name + " needs " + known->second;
                return std::nullopt;
            }
            value = args[++i];
        }
        if (values.count(name) != 0) {
            error = name + " is given twice";
            return std::nullopt;
        }
        values[name] = *value;
    }
    for (const auto& [name, what] : kValueOptions) {
        if (name != "--threads" && name != "--format" && name != "--progress" &&
            values.count(name) == 0) {
            error = "missing " + name + " (" + what + ")";
            return std::nullopt;
        }
    }
    RunSettings& s = options.settings;
    s.InputPath = values["--dem"];
    s.OutputPath = values["--out"];
    const auto quoted = [](const std::string& text) { return "'" + text + "'"; };
    // Converts one option's value into its field, or says what the option expects.
    const auto take = [&](const char* name, auto parse, auto& field, const char* expected) {
        if (const auto value = parse(values[name])) {
            field = *value;
            return true;
        }
        error = std::string(name) + " must be " + expected + ", found " + quoted(values[name]);
        return false;
    };
    if (!take("--anchor-temperature", ParseAnchorTemperature, s.AnchorTemperature, "a number") ||
        !take("--anchor-elevation", ParseAnchorElevation, s.AnchorElevation,
              "a number within single precision")) {
        return std::nullopt;
    }
    options.format.driver = values.count("--format") != 0 ? values["--format"] : "";
    if (!ParseMonths(values["--month"], s.OutputPath, options, error)) return std::nullopt;
    if (values.count("--threads") != 0) {
        const std::string& text = values["--threads"];
        unsigned threads = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), threads);
        if (ec != std::errc() || end != text.data() + text.size() || threads < 1 || threads > 256) {
            error = "--threads must be a whole number from 1 to 256, found " + quoted(text);
            return std::nullopt;
        }
        options.threads = threads;
    }
    if (values.count("--progress") != 0) {
        const auto form = ParseProgressForm(values["--progress"]);
        if (!form) {
            error = "--progress must be bar or lines, found " + quoted(values["--progress"]);
            return std::nullopt;
        }
        options.progress = *form;
    }
    if (!options.format.creationOptions.empty() && options.format.driver.empty() &&
        IsAsciiGridOutput(s.OutputPath, "")) {
        error = "--co applies to a raster output (a .tif name, or --format)";
        return std::nullopt;
    }
    return options;
}

}  // namespace zorvale::cli
