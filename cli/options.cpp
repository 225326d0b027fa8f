/*
 * Turns the words of the command line into an Options value and builds the usage text that
 * explains them. Both work from OptionTable(): OptionsList lays its entries out as the middle of
 * the usage, and LongOptions hands the same entries to getopt_long, so a name is listed and
 * accepted from one place. ParseOptions sets the plain switches itself and passes the other values
 * to the run's inputs as text, stopping at the first mistake with one line in `error`. Whether the
 * options together make a run is not judged here.
 */
#include "options.h"

#include <getopt.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace zorvale::cli {

namespace {

// The usage before the options, and after them.
const char* const kUsageStart =
    "Usage: zorvale-cli --dem DEM.asc --anchor-temperature T --anchor-elevation E --month M\n"
    "                   --out OUT.asc [--quiet] [--progress=lines] [--threads N]\n"
    "                   [--points SITES.csv [--points-crs CRS]]\n"
    "                   [--picture FILE.png [--picture-size W]]\n"
    "       zorvale-cli --dem DEM.asc --station STATION.csv [--month M] --out OUT.asc\n"
    "       zorvale-cli --dem DEM.asc --stations STATIONS.csv [--stations-crs CRS]\n"
    "                   [--idw-power P] [--method M] [--neighbours K]\n"
    "                   [--fit-lapse-rates [--accept-any-rate]]\n"
    "                   [--month M] --out OUT.asc [--error-out ERR.asc]\n"
    "                   [--cross-validate LOO.csv]\n"
    "       zorvale-cli --print-lapse-table --stations STATIONS.csv --fit-lapse-rates\n"
    "       zorvale-cli --print-normals --stations SERIES.csv --normals 1991-2020\n"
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
    "  when its name ends in .tif or .tiff, a NetCDF file by the CF conventions when it ends\n"
    "  in .nc, the format of --format when given, and otherwise an ESRI ASCII grid, with a\n"
    "  .prj beside it when the elevations have a coordinate system.\n"
    "  Several months into one .tif (no {month} in --out) make one GeoTIFF with a band per\n"
    "  month, named for it, and into one .nc one NetCDF file with a time axis of the months,\n"
    "  from any elevation grid; otherwise several months, standard input and standard output\n"
    "  take ESRI ASCII grids.\n"
    "\n";

// Begins with an empty line because every line of the options list already ends in its own line
// break; this one makes the gap after the list.
const char* const kUsageEnd =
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
    "cannot be fitted or cannot be trusted, a station beyond -90 to 90 degrees of latitude or\n"
    "-180 to 360 of longitude on a geographic grid, an --idw-power of 0 or less, a GDAL\n"
    "format that is unknown, cannot hold Float32 or writes no file, a creation option the\n"
    "driver does not take, an output that is an input or named for two months, a mistake in\n"
    "the sites file, sites in another coordinate system without --points-crs); 128 + the\n"
    "signal's number when interrupted (130 Ctrl-C, 129 SIGHUP, 143 SIGTERM): nothing is then\n"
    "written and an existing output stays as it was. A second interrupt stops at once.\n";

// Where an option's text starts in the list, and how wide the usage's lines are.
constexpr std::size_t kTextColumn = 29;
// Counts the indent too, so the text beside the labels has 88 - 29 = 59 columns.
constexpr std::size_t kLineWidth = 88;

// The list of options, from the one table of them: each label, and its text wrapped beside it.
std::string OptionsList() {
    std::string list;
    for (const OptionDefinition& option : OptionTable()) {
        std::string line = "  " + OptionLabel(option);
        // At least two blanks part a label from its text. A label of 25 characters makes a line of
        // 27 and still fits; one of 26 gets a line to itself, and its text starts on the next,
        // below an empty label column.
        if (line.size() + 2 > kTextColumn) {
            list += line + "\n";
            line.clear();
        }
        line.resize(kTextColumn, ' ');
        bool lineHasText = false;
        const std::string text = OptionText(option, option.help);
        std::size_t at = 0;
        while (at < text.size()) {
            // Blanks only separate words, so runs of them shrink to one. A line break in the text
            // ends the current line, but only if the line holds a word: leading or doubled breaks
            // leave no empty line in the list.
            if (text[at] == '\n' || text[at] == ' ') {
                if (text[at] == '\n' && lineHasText) {
                    list += line + "\n";
                    line.assign(kTextColumn, ' ');
                    lineHasText = false;
                }
                ++at;
                continue;
            }
            // The last word has no separator after it: find_first_of then gives npos, which min
            // brings back to the text's end.
            const std::size_t end = std::min(text.find_first_of(" \n", at), text.size());
            const std::string word = text.substr(at, end - at);
            // The 1 is the blank before the word: at 80 columns a word of 7 still fits (80 + 1 + 7
            // = 88), one of 8 wraps. A word too long for any line is placed whole on an empty one,
            // as breaking before it would gain nothing.
            if (lineHasText && line.size() + 1 + word.size() > kLineWidth) {
                list += line + "\n";
                line.assign(kTextColumn, ' ');
                lineHasText = false;
            }
            line += (lineHasText ? " " : "") + word;
            lineHasText = true;
            at = end;
        }
        // Writes the line still being filled, which is also how an option without text gets its
        // label listed.
        list += line + "\n";
    }
    return list;
}

}  // namespace

const std::string& Usage() {
    // Built on the first call and kept until the program ends, so the reference stays valid for
    // every caller.
    static const std::string usage = kUsageStart + OptionsList() + kUsageEnd;
    return usage;
}

namespace {

// Past the codes getopt_long gives of itself: 1 for an argument that is no option, '?', ':'.
constexpr int kFirstCode = 256;

// Each option of the run's table given to getopt_long with its code there, after kFirstCode: any
// unique beginning of a name stands for it, as with GNU tools (--anchor-temp), and a value
// follows as the next argument or after '='.
std::vector<option> LongOptions() {
    std::vector<option> options;
    for (const OptionDefinition& entry : OptionTable()) {
        // An entry with a null `what` takes no value. The null flag pointer makes getopt_long
        // return the code itself, and the name is not copied: the table's strings must outlive the
        // parse.
        options.push_back({entry.name, entry.what ? required_argument : no_argument, nullptr,
                           kFirstCode + entry.code});
    }
    // getopt_long finds the end of the list by this all-zero entry; it is given no count.
    options.push_back({nullptr, 0, nullptr, 0});
    return options;
}

// "--anchor" could be either anchor option: say so rather than call it unknown.
std::string UnknownOption(const std::string& arg) {
    if (arg.rfind("--", 0) == 0 && arg.size() > 2) {
        // Without '=' the length is npos - 2, which substr cuts to the rest of the word;
        // "--anchor=5" gives "anchor".
        const std::string prefix = arg.substr(2, arg.find('=') - 2);
        std::string candidates;
        int count = 0;
        for (const OptionDefinition& option : OptionTable()) {
            if (std::string_view(option.name).rfind(prefix, 0) == 0) {
                candidates += (count++ == 0 ? "" : " or ") + OptionNameOf(option.code);
            }
        }
        // Only two or more matches make an ambiguity; otherwise the word is reported as unknown.
        if (count > 1) return "'" + arg + "' is ambiguous: " + candidates;
    }
    return "unknown option '" + arg + "'";
}

}  // namespace

// Works through getopt_long's globals (optind, opterr, optopt, optarg), so two threads must not
// parse at once. Setting optind to 0 rather than 1 makes glibc drop what it remembers of an
// earlier scan, so the function can be called again in one process.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
    Options options;
    // getopt_long skips the first word as the program's name, which `args` does not hold.
    std::vector<std::string> words{"zorvale-cli"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // getopt_long wants writable char pointers, hence the copies in `words`. The pointers lead
    // into those strings, so `words` must not grow or change from here on.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    RunInputs& inputs = options.inputs;
    // '-': every argument in its turn, so the first mistake is the one reported; ':': a
    // missing value is told apart from an unknown option. getopt_long says nothing itself.
    optind = 0;
    opterr = 0;
    const std::vector<option> longOptions = LongOptions();
    // The default form is Bar, so options.progress alone cannot tell "--progress=bar" from no
    // option.
    bool progressGiven = false;
    for (int got; (got = getopt_long(static_cast<int>(words.size()), argv.data(), "-:h",
                                     longOptions.data(), nullptr)) != -1;) {
        if (got == 1) {  // an argument that is no option
            error = "unknown option '" + std::string(optarg) + "'";
            return std::nullopt;
        }
        if (got == '?') {
            // getopt_long has already stepped past a long option it rejects, so the word before
            // optind is that option as typed.
            error = UnknownOption(words[static_cast<std::size_t>(optind) - 1]);
            return std::nullopt;
        }
        // Arises only at the end of the command line: in "--month --quiet" the second word is
        // taken as the month's value. For a long option optopt holds the code from LongOptions, so
        // kFirstCode comes off again.
        if (got == ':') {
            error =
                OptionNameOf(optopt - kFirstCode) + " needs " + OptionOf(optopt - kFirstCode).what;
            return std::nullopt;
        }
        // The short -h comes back as its own letter, below kFirstCode; long options come back
        // shifted by it.
        const int code = got == 'h' ? kHelp : got - kFirstCode;
        switch (code) {
            case kHelp:
                // Returns at once, so the words after it are never looked at: "--help --nonsense"
                // gives the help, while "--nonsense --help" is a mistake.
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
            case kPrintNormals:
                options.printNormals = true;
                break;
            case kQuiet:
                options.quiet = true;
                break;
            case kFitLapseRates:
                inputs.fitLapseRates = true;
                break;
            case kAcceptAnyRate:
                // A switch with no value, recorded through Give like the valued options; the
                // result is not looked at, so repeating it is no mistake here.
                inputs.Give(kAcceptAnyRate, "");
                break;
            case kCo:
                // May be given many times; the values are kept in the order given.
                inputs.creationOptions.emplace_back(optarg);
                break;
            case kProgress:
                // Checked before the value, so a second --progress is reported as a repeat even
                // when its value is wrong too.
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
                // Takes the options that have a value. A new option without one needs its own case
                // above, since optarg is null for it and would be passed on here.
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
    // With no arguments at all this is an Options of defaults, not a mistake.
    return options;
}

}  // namespace zorvale::cli
