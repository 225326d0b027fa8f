#include "options.h"

#include <getopt.h>

#include <string_view>

namespace zorvale::cli {

const char* const kUsage =
    "Usage: zorvale-cli --dem DEM.asc --anchor-temperature T --anchor-elevation E --month M\n"
    "                   --out OUT.asc [--quiet] [--progress=lines] [--threads N]\n"
    "                   [--points SITES.csv [--points-crs CRS]]\n"
    "                   [--picture FILE.png [--picture-size W]]\n"
    "       zorvale-cli --dem DEM.asc --station STATION.csv [--month M] --out OUT.asc\n"
    "       zorvale-cli --dem DEM.asc --stations STATIONS.csv [--stations-crs CRS]\n"
    "                   [--idw-power P] [--method M] [--neighbours K] [--fit-lapse-rates]\n"
    "                   [--month M] --out OUT.asc [--error-out ERR.asc]\n"
    "                   [--cross-validate LOO.csv]\n"
    "       zorvale-cli --print-lapse-table --stations STATIONS.csv --fit-lapse-rates\n"
    "       zorvale-cli --help | --version | --print-lapse-table\n"
    "\n"
    "Writes the mean monthly air temperature of every cell of an elevation grid (ESRI ASCII\n"
    "grid or any raster GDAL reads) from the temperature T and elevation E of one climate\n"
    "station, by the monthly lapse rates of month M (1-12), or of several months in one\n"
    "reading of the grid; or from several stations, each carried to the cell by the lapse\n"
    "rates and weighted by inverse distance.\n"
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
    "  --anchor-temperature T     mean monthly air temperature at the station: one value\n"
    "                             for every month, or one per month asked, in the order of\n"
    "                             --month (-4.1,-2.6,1.0,...)\n"
    "  --anchor-elevation E       the station's elevation, in the grid's unit\n"
    "  --station FILE             the station's monthly means from a CSV with a header row\n"
    "                             naming a month and a temperature column (and, if wished,\n"
    "                             an elevation column); without --month, its months are\n"
    "                             computed; not with --anchor-temperature\n"
    "  --lapse-table FILE         lapse rates of this run: CSV rows month,lower,upper,rate,\n"
    "                             each a band (lower, upper] with its rate in degrees per 100\n"
    "                             units of elevation; --print-lapse-table shows the form\n"
    "  --model banded|layered     banded (the default): the rate of the cell's band over the\n"
    "                             whole height from the station; layered: each band's rate\n"
    "                             over the part of that height within it, with no steps at\n"
    "                             the band limits\n"
    "  --elevation-unit m|ft      the unit of the grid and of --anchor-elevation; feet are\n"
    "                             converted to metres (default: the unit a raster declares,\n"
    "                             else m)\n"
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
    "  --points SITES.csv         instead of grids, write --out as a CSV table of every\n"
    "                             month's temperature at each site of SITES.csv, a CSV\n"
    "                             file with x and y columns in the grid's coordinate\n"
    "                             system: its columns, then row, column, elevation, one\n"
    "                             column per month (jan ... dec) and a note for a site\n"
    "                             outside the grid or on a no-data cell\n"
    "  --points-crs CRS           the sites' coordinate system (EPSG:4326: x longitude,\n"
    "                             y latitude), converted into the grid's by GDAL\n"
    "  --stations FILE.csv        several stations: a CSV with a header row naming name,\n"
    "                             x, y, elevation and month columns (jan ... dec, month\n"
    "                             names or 1-12, any case), one station a row, an empty\n"
    "                             field for a month without a value; each cell takes the\n"
    "                             stations' temperatures carried to it, weighted by d^-P\n"
    "                             (d the distance from the cell's centre: great-circle\n"
    "                             metres on a geographic grid, else in the grid's units);\n"
    "                             without --month, the file's months; not with\n"
    "                             --anchor-temperature, --anchor-elevation or --station\n"
    "  --stations-crs CRS         the stations' coordinate system, converted into the\n"
    "                             grid's by GDAL (default: the grid's)\n"
    "  --idw-power P              the power P of the weights, greater than 0 (2)\n"
    "  --method M                 how the stations make each month's surface: idw\n"
    "                             (inverse distance, the default), local (local\n"
    "                             regression on elevation and position), spline\n"
    "                             (thin-plate spline), kriging (a trend with its\n"
    "                             residuals kriged) or auto (each month the method of the\n"
    "                             lowest leave-one-out error); but for idw the elevation\n"
    "                             is in the fit and no lapse table is applied\n"
    "  --neighbours K             only the K nearest stations with a value that month\n"
    "                             (idw: all; local and kriging: 30)\n"
    "  --error-out PATH           also write each cell's standard error of prediction,\n"
    "                             in the formats and with the {month} of --out\n"
    "  --fit-lapse-rates          each month's lapse rate fitted from the stations by\n"
    "                             least squares, one rate for every elevation; a month\n"
    "                             needs three stations at more than one elevation; not\n"
    "                             with --lapse-table\n"
    "  --cross-validate FILE.csv  also write each station's temperature predicted from\n"
    "                             the others (name,month,observed,predicted,error,\n"
    "                             error_estimate) and\n"
    "                             each month's errors in the summary; without --out,\n"
    "                             the table alone\n"
    "  --picture FILE.png         a map of the temperatures beside the grids, from the same\n"
    "                             reading: one map, or for several months a page of small\n"
    "                             maps on one colour scale; written with the grids, all or\n"
    "                             nothing, beside any output\n"
    "  --picture-size W           the picture's long side in pixels, 200 to 20000 (1600)\n"
    "  --temperature-unit C|F     the unit of the station's temperatures, and so of the\n"
    "                             grids': it labels the picture's legend and a GeoTIFF's\n"
    "                             bands, and converts nothing (default C)\n"
    "  --quiet                    no progress bar and no summary\n"
    "  --progress=lines           the progress as a line NN% on standard error at every\n"
    "                             whole percent, for programs that read it, even with\n"
    "                             --quiet and off a terminal (--progress=bar: the default)\n"
    "  --threads N                worker threads, 1 to 64 (1: all on the calling thread)\n"
    "  -h, --help                 this text\n"
    "  --version                  the program's version\n"
    "  --print-lapse-table        the built-in lapse table, in the form --lapse-table reads;\n"
    "                             with --stations and --fit-lapse-rates, the fitted one\n"
    "\n"
    "Several months use the same station temperature T unless T is a list or a station\n"
    "file gives each month its own; each month has its own lapse rates. A GeoTIFF written\n"
    "names in its metadata the station, the month, the model, the table and the version.\n"
    "An option's name may be shortened to any beginning no other option shares\n"
    "(--anchor-temp); -- ends the options. The summary of each grid written goes to\n"
    "standard error, and on a terminal a progress bar with the time elapsed and left.\n"
    "\n"
    "Examples:\n"
    "  zorvale-cli --dem dem.asc --anchor-temperature 15 --anchor-elevation 1200 \\\n"
    "      --month all --out t_{month}.asc                  # t_01.asc ... t_12.asc\n"
    "  zorvale-cli --dem dem.tif --anchor-temperature 15 --anchor-elevation 1200 \\\n"
    "      --month all --out t.tif                          # 12 bands, January ... December\n"
    "  zorvale-cli --dem dem.tif --anchor-temperature 15 --anchor-elevation 1200 \\\n"
    "      --month all --points plots.csv --points-crs EPSG:4326 --out plots_t.csv\n"
    "  zorvale-cli --dem dem.asc --anchor-temperature 15 --anchor-elevation 1200 \\\n"
    "      --month all --out t_{month}.asc --picture year.png  # and a page of 12 maps\n"
    "  gunzip -c dem.asc.gz | zorvale-cli --dem - --anchor-temperature 15 \\\n"
    "      --anchor-elevation 1200 --month 7 --out - | gzip > t.asc.gz\n"
    "  zorvale-cli --dem dem.tif --station station.csv --lapse-table rates.csv \\\n"
    "      --model layered --out t.tif                      # the station file's months\n"
    "  zorvale-cli --dem dem.tif --stations network.csv --fit-lapse-rates \\\n"
    "      --out t.tif --cross-validate loo.csv             # and how well it predicts\n"
    "\n"
    "Exit status: 0 written; 1 input or output failure (a grid that cannot be read or is\n"
    "malformed, an output that cannot be written, memory run out); 2 command-line mistake,\n"
    "found before anything is read (an unknown option or a wrong value, a station file or\n"
    "lapse table that cannot be read or holds a mistake, a stations file without an x, y,\n"
    "elevation or month column, with a value that is no number, a name twice, no station or\n"
    "no station in a month asked (each with its file, line and column), a month whose rate\n"
    "cannot be fitted, an --idw-power of 0 or less, a GDAL format that is unknown,\n"
    "cannot hold Float32 or writes no file, a creation option the driver does not take, an\n"
    "output that is an input or named for two months, a mistake in the sites file, sites in\n"
    "another coordinate system without --points-crs); 128 + the signal's number when\n"
    "interrupted (130 Ctrl-C, 129 SIGHUP, 143 SIGTERM): nothing is then written and an\n"
    "existing output stays as it was. A second interrupt stops at once.\n";

namespace {

// Past the codes getopt_long gives of itself: 1 for an argument that is no option, '?', ':'.
constexpr int kFirstCode = 256;

// Each option of the run's table given to getopt_long with its code there, after kFirstCode: any
// unique beginning of a name stands for it, as with GNU tools (--anchor-temp), and a value
// follows as the next argument or after '='.
std::vector<option> LongOptions() {
    std::vector<option> options;
    for (int code = 0; code < kOptionCount; ++code) {
        const OptionName& entry = kOptions[code];
        options.push_back(
            {entry.name, entry.what ? required_argument : no_argument, nullptr, kFirstCode + code});
    }
    options.push_back({nullptr, 0, nullptr, 0});
    return options;
}

// "--anchor" could be either anchor option: say so rather than call it unknown.
std::string UnknownOption(const std::string& arg) {
    if (arg.rfind("--", 0) == 0 && arg.size() > 2) {
        const std::string prefix = arg.substr(2, arg.find('=') - 2);
        std::string candidates;
        int count = 0;
        for (int code = 0; code < kOptionCount; ++code) {
            if (std::string_view(kOptions[code].name).rfind(prefix, 0) == 0) {
                candidates += (count++ == 0 ? "" : " or ") + OptionNameOf(code);
            }
        }
        if (count > 1) return "'" + arg + "' is ambiguous: " + candidates;
    }
    return "unknown option '" + arg + "'";
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
    Options options;
    std::vector<std::string> words{"zorvale-cli"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    RunInputs& inputs = options.inputs;
    // '-': every argument in its turn, so the first mistake is the one reported; ':': a
    // missing value is told apart from an unknown option. getopt_long says nothing itself.
    optind = 0;
    opterr = 0;
    const std::vector<option> longOptions = LongOptions();
    bool progressGiven = false;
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
            error =
                OptionNameOf(optopt - kFirstCode) + " needs " + kOptions[optopt - kFirstCode].what;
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
            case kPrintLapseTable:
                // The built-in table needs nothing else; the table fitted from stations needs
                // them, which may come after.
                options.printLapseTable = true;
                break;
            case kQuiet:
                options.quiet = true;
                break;
            case kFitLapseRates:
                inputs.fitLapseRates = true;
                break;
            case kCo:
                inputs.creationOptions.emplace_back(optarg);
                break;
            case kProgress:
                if (progressGiven) {
                    error = "--progress is given twice";
                    return std::nullopt;
                }
                progressGiven = true;
                if (const auto form = ParseProgressForm(optarg)) {
                    options.progress = *form;
                    break;
                }
                error = "--progress must be bar or lines, found '" + std::string(optarg) + "'";
                return std::nullopt;
            default:
                if (!inputs.Give(code, optarg)) {
                    error = OptionNameOf(code) + " is given twice";
                    return std::nullopt;
                }
        }
    }
    // After "--", which ends the options as in every GNU tool, nothing more is taken.
    if (optind < static_cast<int>(words.size())) {
        error = "unknown option '" + words[static_cast<std::size_t>(optind)] + "'";
        return std::nullopt;
    }
    return options;
}

}  // namespace zorvale::cli
