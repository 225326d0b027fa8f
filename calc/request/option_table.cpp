// The one definition of every option: its name and value for the command line, and the texts
// from which --help, the manual page's OPTIONS and the README's table of options are made
// (packaging/option_docs.cpp writes the last two; tests/docs checks that the repository's copies
// are current). A new option is its code in run_options.h and its entry here.
//
// The texts: `help` is plain text, which the usage wraps (a "\n" starts a new line); `manual`
// marks literal words `so` and placeholders *so*, as Markdown does; `readme` is Markdown. In
// each, @lowest@, @highest@ and @default@ stand for the option's numbers.

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "calc/engine/grid_pass.h"
#include "calc/picture/picture_layout.h"
#include "calc/request/run_options.h"

namespace zorvale {
namespace {

// The designated initialisers must keep the order in which OptionDefinition declares its members,
// or the entry does not compile. Neighbouring string literals are joined with nothing between
// them, so the blank between two words has to stand inside one of the pieces. A switch such as
// quiet has a null `what` and leaves out `value` and `form`; an entry that names a form must also
// give a value, because OptionLabel appends it. An entry whose texts use a number mark must set
// that number: threads sets lowest and highest, and its texts use just those two marks.
const std::vector<OptionDefinition> kTable = {
    {
        .code = kDem,
        .name = "dem",
        .what = "the elevation grid",
        .value = "PATH",
        .form = ValueForm::Placeholder,
        .help = "the elevation grid to read; - reads standard input",
        .manual =
            "The elevation grid to read: an ESRI ASCII grid when its name ends in `.asc` or "
            "`.txt` or its first word is `ncols` or `nrows`, otherwise any raster GDAL reads "
            "(GeoTIFF, SRTM .hgt, ERDAS .img, a .vrt, ...), of which band 1 is read. `-` reads an "
            "ESRI ASCII grid from standard input; a named pipe or a process substitution works as "
            "a file does.",
        .readme =
            "the elevation grid to read: an ESRI ASCII grid, or any raster GDAL reads (GeoTIFF, "
            "`.hgt`, `.img`, `.vrt`, ...; see "
            "[Rasters](#rasters-geotiff-and-every-format-gdal-reads)); `-` reads an ESRI ASCII "
            "grid from standard input",
    },
    {
        .code = kAnchorTemperature,
        .name = "anchor-temperature",
        .what = "a number",
        .value = "T",
        .form = ValueForm::Placeholder,
        .help =
            "mean monthly air temperature at the station: one value for every month, or one per "
            "month asked, in the order of --month (-4.1,-2.6,1.0,...)",
        .manual =
            "The station's mean air temperature for the month; the output is in its unit. One "
            "value is taken for every month asked; a comma-separated list gives one per month "
            "asked, in the order of `--month`, e.g. `--month all --anchor-temperature "
            "-4.1,-2.6,1.0,5.2,9.8,13.1,15.0,14.2,10.6,5.9,1.1,-2.8`. Any other count is a "
            "mistake that gives both counts.",
        .readme =
            "the station's mean air temperature for the month (the output is in its unit); one "
            "value for every month, or a list of one per month asked, in the order of `--month` "
            "(see [A station's "
            "year](#a-stations-year-a-temperature-per-month-a-station-file-the-users-own-lapse-"
            "rates))",
    },
    {
        .code = kAnchorElevation,
        .name = "anchor-elevation",
        .what = "a number",
        .value = "E",
        .form = ValueForm::Placeholder,
        .help = "the station's elevation, in the grid's unit",
        .manual = "The station's elevation, in the unit of the grid's elevations.",
        .readme = "the station's elevation, in the unit of the grid's elevations",
    },
    {
        .code = kStation,
        .name = "station",
        .what = "the station file",
        .value = "FILE",
        .form = ValueForm::Placeholder,
        .help = "the station's monthly means from a CSV with a header row naming a month and a "
                "temperature column (and, if wished, an elevation column); without --month, its "
                "months are computed; not with --anchor-temperature",
        .manual =
            "The station's monthly means from a CSV file, as a normals table is exported: a "
            "header row naming at least a `month` and a `temperature` column, in any order and "
            "case (other columns are ignored), then one row per month, the month as 1 to 12, an "
            "English month name or its first three letters, each month at most once. Numbers have "
            "a decimal point, or a decimal comma where the fields are separated by semicolons or "
            "tabs; the columns go by their common names, as in a stations file (`temp`, "
            "`altitude`, ...); an empty field, `NA`, `N/A` or the code of `--missing` is no "
            "value, and its month is not in the file; a `year` column makes it a series for "
            "`--normals`. Blank lines and lines starting with `#` are skipped; lines may end in "
            "LF, CR LF or CR alone, as in every table the program reads (the stations, lapse "
            "table and sites files too). An `elevation` "
            "column, the same on every row, gives the station's elevation in place of "
            "`--anchor-elevation`; both given and different is a mistake. Without `--month` the "
            "months of the file are computed, in its order; with it, every month asked must be in "
            "the file. Not with `--anchor-temperature`. Every mistake in the file is one line "
            "naming the file, the line and the column, found before the elevation grid is opened.",
        .readme = "the station's monthly means (and elevation) from a CSV file, in place of "
                  "`--anchor-temperature`; without `--month`, the file's months",
    },
    {
        .code = kLapseTable,
        .name = "lapse-table",
        .what = "the lapse table file",
        .value = "FILE",
        .form = ValueForm::Placeholder,
        .help =
            "lapse rates of this run: CSV rows month,lower,upper,rate, each a band (lower, upper] "
            "with its rate in degrees per 100 units of elevation; --print-lapse-table shows the "
            "form",
        .manual =
            "The lapse rates of this run in place of the built-in ones: CSV rows "
            "`month,lower,upper,rate`, each a band (lower, upper] of elevation with its rate in "
            "degrees per 100 units of elevation (the first row may be that header). A month may "
            "have any number of bands, which must not overlap; a month without rows has no band, "
            "so its cells take the carried rate. Rates are held as the nearest single-precision "
            "value and limits as double, as in the built-in table. The summary line names the "
            "table.",
        .readme = "the run's own lapse rates, CSV rows `month,lower,upper,rate`, in place of the "
                  "built-in ones",
        .qgisLabel =
            "Lapse table (CSV: month, lower, upper, rate; the built-in one when not given)",
    },
    {
        .code = kModel,
        .name = "model",
        .what = "banded or layered",
        .value = "banded|layered",
        .form = ValueForm::Words,
        .help =
            "banded (the default): the rate of the cell's band over the whole height from the "
            "station; layered: each band's rate over the part of that height within it, with no "
            "steps at the band limits",
        .manual =
            "`banded` (the default) applies the rate of the cell's band, or the carried rate, to "
            "the whole height between station and cell: the model as it has always been, which "
            "suits grids whose cells lie in the station's band or near it, and results that must "
            "match earlier ones. `layered` cuts that height at the band limits and takes each "
            "piece at its own band's rate (below the lowest band the lowest's rate, above the "
            "highest the highest's, in a gap the rate of the band below it), so the temperature "
            "has no step at a band limit and no rate is carried: it suits grids that span several "
            "bands, where the banded model draws a limit as a cliff.",
        .readme =
            "`banded` (the default): one rate over the whole height from station to cell; "
            "`layered`: each band's rate over the part of that height within it, continuous at "
            "the band limits",
        .qgisLabel = "Model",
    },
    {
        .code = kElevationUnit,
        .name = "elevation-unit",
        .what = "m or ft",
        .value = "m|ft",
        .form = ValueForm::Words,
        .help = "the unit of the grid and of --anchor-elevation; feet are converted to metres "
                "(default: the unit a raster declares, else m)",
        .manual =
            "The unit of the grid's elevations and of the station's elevation "
            "(`--anchor-elevation` or a station file's); feet are converted to metres before the "
            "model. Without it, a raster whose band declares its unit (ft, foot, metre, m) is "
            "taken in that unit, and any other grid in metres. A grid whose highest cell is above "
            "9000 m gets a warning that it may be in feet.",
        .readme = "the unit of the grid and the station's elevation; feet are converted to metres "
                  "(default: the unit a raster declares, else metres)",
        .qgisLabel = "Elevation unit of the DEM and the station elevations",
    },
    {
        .code = kMonth,
        .name = "month",
        .what = "a month from 1 to 12",
        .value = "M",
        .form = ValueForm::Placeholder,
        .help =
            "the month, 1 (January) to 12 (December), or its name (July, jul); or several: 1,4,7 "
            "or 6-8 or jun-aug or dec,jan,feb or all, each month once, in the order given",
        .manual =
            "The month, a whole number from 1 (January) to 12 (December), or its English name or "
            "the name's first three letters, in any case (`July`, `jul`); or several: a list such "
            "as `1,4,7` or `dec,jan,feb`, a range such as `6-8` or `jun-aug`, `all` for 1 to 12, "
            "or a mix such as `1-3,12`. Each month may be given once; they are written in the "
            "order given. All months use the same station temperature *T* unless it is a list or "
            "a station file gives each its own.",
        .readme =
            "the month, 1 (January) to 12 (December), or its English name or the name's first "
            "three letters in any case (`July`, `jul`); or several: `1,4,7`, `6-8`, `jun-aug`, "
            "`dec,jan,feb`, `all`, or a mix such as `1-3,12`, each month once, in the order given",
    },
    {
        .code = kOut,
        .name = "out",
        .what = "the temperature grid",
        .value = "PATH",
        .form = ValueForm::Placeholder,
        .help =
            "the temperature grid to write; replaced only when complete. {month} becomes the "
            "month's two digits, and is needed for several months unless OUT is one .tif or .nc: "
            "no file is replaced until all are written.\n- writes one month to standard output, as "
            "it goes: a run that fails there leaves what it wrote (exit status 1)",
        .manual =
            "The temperature grid to write. It may not be the elevation grid. A name ending in "
            "`.tif` or `.tiff` gives a Float32 GeoTIFF (tiled, DEFLATE, with the elevations' "
            "geotransform and coordinate system), a name ending in `.nc` a NetCDF file by the CF "
            "conventions (see `NETCDF`), any other an ESRI ASCII grid, with a `.prj` beside it "
            "when the elevations have a coordinate system. `{month}` in it becomes the month's "
            "two digits; with several months it must be there, and no two months' files may be "
            "the same file, unless *OUT* is one GeoTIFF: several months into a `.tif` or `.tiff` "
            "name without `{month}` make one GeoTIFF with a Float32 band per month, in the order "
            "asked, each band described by the month's English name and holding what a run of "
            "that month alone writes; into a `.nc` name without `{month}`, one NetCDF file with a "
            "time axis of the months. `-` writes one month's grid to standard output as it goes; "
            "that output cannot be replaced in one step, so a run that fails there has written "
            "part of a grid, says on standard error that it is incomplete and exits with status "
            "1. Such a GeoTIFF or NetCDF file may be made from any elevation grid; otherwise "
            "several months, standard input and standard output take ESRI ASCII grids only.",
        .readme =
            "the temperature grid to write: a GeoTIFF when the name ends in `.tif` or `.tiff`, a "
            "NetCDF file when it ends in `.nc` (see [NetCDF](#netcdf-the-months-on-a-time-axis)), "
            "else an ESRI ASCII grid; `{month}` in it becomes the month's two digits (needed for "
            "several months, unless it names one GeoTIFF or NetCDF file); `-` writes one month to "
            "standard output",
    },
    {
        .code = kFormat,
        .name = "format",
        .what = "a GDAL driver name",
        .value = "DRIVER",
        .form = ValueForm::Placeholder,
        .help = "write through this GDAL raster driver (e.g. GTiff, HFA); one that cannot hold "
                "Float32 cells or writes no file (PNG, JPEG, GIF, MEM) is refused",
        .manual =
            "Write through this GDAL raster driver instead, e.g. `GTiff`, `HFA`, `AAIGrid`. A "
            "driver whose cells cannot hold Float32 (PNG, JPEG, GIF, ...) or that writes no file "
            "(MEM) is refused before anything is read.",
        .readme =
            "write through this GDAL raster driver instead (`GTiff`, `HFA`, `AAIGrid`, ...); one "
            "whose cells cannot hold Float32 (`PNG`, `JPEG`, `GIF`) or that writes no file "
            "(`MEM`) is refused",
    },
    {
        .code = kCo,
        .name = "co",
        .what = "a creation option NAME=VALUE",
        .value = "NAME=VALUE",
        .form = ValueForm::Placeholder,
        .help = "a creation option for that driver; may be repeated",
        .manual =
            "A creation option for that driver, as GDAL's own tools take it; may be repeated. One "
            "the driver does not take, or a value it refuses, is a command-line mistake.",
        .readme = "a creation option for that driver, as GDAL's own tools take it; may be repeated",
    },
    {
        .code = kPoints,
        .name = "points",
        .what = "a sites file",
        .value = "SITES.csv",
        .form = ValueForm::Placeholder,
        .help =
            "instead of grids, write --out as a CSV table of every month's temperature at each "
            "site of SITES.csv, a CSV file with x and y columns in the grid's coordinate system: "
            "its columns, then row, column, elevation, one column per month (jan ... dec) and a "
            "note for a site outside the grid or on a no-data cell",
        .manual =
            "Instead of grids, write to *OUT* one CSV table of the temperatures at the sites of "
            "*SITES.csv*, every month asked in one reading of the grid (`--out` - writes it to "
            "standard output). The sites file has a header row naming an `x` and a `y` column (in "
            "any place, in any case) and one site per row, with as many fields as the header; `#` "
            "lines and blank lines are skipped, and the numbers have a decimal point. The table "
            "has every column of the sites file as it stands, then `row` and `column` (counted "
            "from 1), `elevation` (the cell's, as read: the text of an ESRI ASCII grid's cell, "
            "the value of a raster's), a column per month asked (`jan` ... `dec`), each holding "
            "exactly the text of that cell in the month's ESRI ASCII grid without its blanks, and "
            "a `note`. A site outside the grid or on a no-data cell has empty temperatures and "
            "the note `outside the grid` or `no-data cell`; the run still succeeds. A cell covers "
            "the points from its west limit up to its east limit and from its north limit down to "
            "its south limit, the east and south limits excluded: a point on the line between two "
            "cells lies in the cell east or south of it, and a point on the grid's east or south "
            "edge is outside it. Several sites on one cell read it once; the run keeps a few "
            "numbers per site, whatever the grid's size. The sites are in the grid's coordinate "
            "system. A `.prj` beside the sites file (`SITES.prj`) names theirs: when it is not "
            "the grid's, the run is refused unless `--points-crs` is given. The summary line "
            "counts the sites, those outside the grid and those on no-data cells.",
        .readme = "instead of grids, a CSV table of every month's temperature at each site (see "
                  "[Temperatures at sites](#temperatures-at-sites))",
    },
    {
        .code = kPointsCrs,
        .name = "points-crs",
        .what = "a coordinate system",
        .value = "CRS",
        .form = ValueForm::Placeholder,
        .help = "the sites' coordinate system (EPSG:4326: x longitude, y latitude), converted into "
                "the grid's by GDAL",
        .manual =
            "The coordinate system of the sites, as GDAL takes one (`EPSG:4326`, a WKT or PROJ "
            "text): GDAL converts the sites into the grid's system, x as longitude and y as "
            "latitude for a geographic system. A grid without a coordinate system cannot take "
            "them (exit status 2); a site GDAL cannot convert gets the note `cannot be converted "
            "into the grid's coordinate system`.",
        .readme = "the sites' coordinate system (`EPSG:4326`), converted into the grid's by GDAL",
    },
    {
        .code = kStations,
        .name = "stations",
        .what = "the stations file",
        .value = "FILE.csv",
        .form = ValueForm::Placeholder,
        .help =
            "several stations: a CSV with a header row naming name, x, y, elevation and month "
            "columns (jan ... dec, month names or 1-12, any case), one station a row, an empty "
            "field for a month without a value; or a month and a temperature column, a row per "
            "station and month; each column by its common names (lon, lat, altitude, ...); "
            "separated by commas, semicolons (decimal commas) or tabs; each cell takes the "
            "stations' temperatures carried to it, weighted by d^-P (d the distance from the "
            "cell's centre: great-circle "
            "metres on a geographic grid, else in the grid's units); without --month, the file's "
            "months; not with --anchor-temperature, --anchor-elevation or --station",
        .manual =
            "Several stations in place of one: a CSV file with a header row naming `name`, `x`, "
            "`y`, `elevation` and month columns (`jan` ... `dec`, full English month names or `1` "
            "to `12`, in any case), then one station a row; other columns are ignored, and blank "
            "lines and lines starting with `#` are skipped. An empty month field means the "
            "station has no value that month. A long table, with a `month` and a `temperature` "
            "column, has a row per station and month instead, each row of a station at the same "
            "place and elevation. The fields may be separated by commas, semicolons or tabs, "
            "whichever the header row uses; in a table not separated by commas a decimal comma is "
            "taken for a decimal point. An empty field, `NA`, `N/A` or the code of `--missing` is "
            "no value. Each column goes by its common names, in any case and without regard to "
            "accents, blanks or a unit in parentheses: `station` or `id` for `name`; `easting` "
            "and `northing`, or `longitude` (`lon`) and `latitude` (`lat`), for `x` and `y`; "
            "`altitude`, `height`, `elev` or `z` for `elevation`; `temp`, `tmean`, `tavg`, `t` or "
            "`value` for `temperature`. A `year` column makes the table a series of years, which "
            "`--normals` averages and which is refused without it. A temperature below absolute "
            "zero is a mistake that names the `--missing` code it may be. "
            "`x` and `y` are in the grid's coordinate system (or "
            "in that of `--stations-crs`), the elevation in the grid's unit. Without `--month` "
            "the file's months are computed. Not with `--anchor-temperature`, "
            "`--anchor-elevation` or `--station`. The file is read and checked whole before the "
            "elevation grid is opened: a file without an `x`, `y`, `elevation` or month column, a "
            "value that is no number or not finite, the same station name twice, an empty file or "
            "a month asked that no station has is a mistake (exit status 2), one line naming the "
            "file, the line and the column.",
        .readme =
            "several stations in place of one: a CSV table of stations (`name`, `x`, `y`, "
            "`elevation` and a column per month), whose temperatures are carried to every cell "
            "and weighted by inverse distance (see [Several stations](#several-stations)); "
            "without `--month`, the file's months; not with `--anchor-temperature`, "
            "`--anchor-elevation` or `--station`",
    },
    {
        .code = kStationsCrs,
        .name = "stations-crs",
        .what = "a coordinate system",
        .value = "CRS",
        .form = ValueForm::Placeholder,
        .help = "the stations' coordinate system, converted into the grid's by GDAL (default: the "
                "grid's)",
        .manual =
            "The stations' coordinate system, as GDAL takes one (`EPSG:4326`: x the longitude, y "
            "the latitude), converted into the grid's by GDAL; the grid must then have one. "
            "Without it the stations are taken in the grid's coordinate system.",
        .readme =
            "the stations' coordinate system (`EPSG:4326`), converted into the grid's by GDAL; "
            "without it the stations are in the grid's",
    },
    {
        .code = kIdwPower,
        .name = "idw-power",
        .what = "a number greater than 0",
        .value = "P",
        .form = ValueForm::Placeholder,
        .numbers = {.fallback = 2.0},
        .help = "the power P of the weights, greater than 0 (@default@)",
        .manual =
            "The power of the inverse-distance weights d*^-P*, a number greater than 0 (default: "
            "@default@); 0, a negative value or one that is no number is a mistake (exit status "
            "2).",
        .readme =
            "the power P of the inverse-distance weights `d^-P`, a number greater than 0 (default "
            "@default@)",
        .qgisLabel = "Power P of the inverse-distance weights d^-P",
    },
    {
        .code = kMethod,
        .name = "method",
        .what = "idw, local, spline, kriging or auto",
        .value = "M",
        .form = ValueForm::Placeholder,
        .help = "how the stations make each month's surface: idw (inverse distance), local (local "
                "regression on elevation and position, the default where a month has four "
                "stations or more), spline (thin-plate spline), kriging (a trend with its "
                "residuals kriged) or auto (each month the method of the lowest leave-one-out "
                "error); but for idw the elevation is in the fit and no lapse table is applied",
        .manual =
            "How the stations make each month's surface: `idw`, each station's temperature "
            "carried to the cell by the lapse rates and weighted by inverse distance; `local`, "
            "for each cell the weighted least-squares plane of temperature on elevation and "
            "position of its nearest stations (a truncated Gaussian of distance), the default "
            "where a month has four stations or more (inverse distance where it has fewer); "
            "`spline`, a thin-plate spline; `kriging`, a trend on elevation and position with its "
            "residuals kriged; or `auto`, for each month the method of the lowest leave-one-out "
            "mean absolute error, named in the summary with every method's error. But for `idw`, "
            "elevation is in the fit and no lapse table is applied. A month whose stations a "
            "method cannot support is a mistake (exit status 2) that names the month and what "
            "the method needs; a month of one station is that station's grid.",
        .readme = "how the stations make each month's surface: `idw` (inverse distance), `local` "
                  "(local regression, the default where a month has four stations or more), "
                  "`spline` (thin-plate spline), `kriging` (a trend with its residuals kriged) or "
                  "`auto` (each month the method of the lowest leave-one-out error); see [Several "
                  "stations](#several-stations)",
        .qgisLabel = "Method (--method)",
    },
    {
        .code = kNeighbours,
        .name = "neighbours",
        .what = "a whole number of stations",
        .value = "K",
        .form = ValueForm::Placeholder,
        .help = "only the K nearest stations with a value that month (idw: all; local and "
                "kriging: 30)",
        .manual = "Only the K nearest stations with a value that month (default: every station "
                  "for `idw`, 30 for `local` and `kriging`).",
        .readme = "only the K nearest stations with a value that month (default: all for `idw`, "
                  "30 for `local` and `kriging`)",
        .qgisLabel = "Nearest stations each cell takes (--neighbours K; 0: the method's default, "
                     "every station for idw, 30 for local and kriging)",
    },
    {
        .code = kErrorOut,
        .name = "error-out",
        .what = "the standard error grid",
        .value = "PATH",
        .form = ValueForm::Placeholder,
        .help = "also write each cell's standard error of prediction, in the formats and with the "
                "{month} of --out",
        .manual = "Also write each cell's standard error of prediction, in the formats and with "
                  "the `{month}` of `--out`: the local fit's prediction error, kriging's standard "
                  "deviation, or for `idw` and `spline` a model of the month's leave-one-out "
                  "errors, sqrt(a + b d) for a cell at distance d from its nearest station. Not "
                  "with `--points`, `--picture` or `--out -`.",
        .readme = "also write each cell's standard error of prediction, in the formats and with "
                  "the `{month}` of `--out` (see [Several stations](#several-stations))",
        .qgisLabel = "Standard errors of prediction (--error-out)",
    },
    {
        .code = kFitLapseRates,
        .name = "fit-lapse-rates",
        .what = nullptr,
        .help =
            "each month's lapse rate fitted from the stations by least squares, one rate for "
            "every elevation; a month needs three stations at more than one elevation; not with "
            "--lapse-table",
        .manual =
            "Fit each month's lapse rate from the stations that have that month, in every month "
            "(by default the rates are fitted where a month has three stations at more than one "
            "elevation and a rate to trust, the built-in table serving the others, and `--model` "
            "or `--lapse-table` asks for a table): the least-squares line of temperature on "
            "elevation, the rate being -100 times its slope, "
            "over one band that holds every elevation, so that no rate is carried. A month with "
            "fewer than three stations, or with all of them at one elevation, is a mistake (exit "
            "status 2) that names the month. So is a fit that cannot be trusted, unless "
            "`--accept-any-rate` is given: the month's stations' elevations span less than 50 m "
            "(taken as metres), or the fitted rate lies outside -3 to 3 degrees C per 100 m (-5.4 "
            "to 5.4 with `--temperature-unit F`), about three times the dry adiabatic lapse rate; "
            "the message names the month and the reason. Each month's summary line ends with its "
            "rate and R squared. Not with `--lapse-table`.",
        .readme = "each month's lapse rate fitted from the stations by least squares, one rate for "
                  "every elevation, in place of the built-in table (not with `--lapse-table`)",
        .qgisLabel = "Lapse rates fitted from the stations (in place of a lapse table)",
    },
    {
        .code = kAcceptAnyRate,
        .name = "accept-any-rate",
        .what = nullptr,
        .help = "take a fitted rate that cannot be trusted: stations' elevations spanning less "
                "than 50 m, or a rate beyond -3 to 3 degrees C per 100 m (else exit status 2)",
        .manual = "Take the rates `--fit-lapse-rates` fits even when they cannot be trusted "
                  "(above). Only with `--fit-lapse-rates`.",
        .readme = "take a fitted rate that cannot be trusted (the stations' elevations spanning "
                  "less than 50 m, or a rate outside -3 to 3 degrees C per 100 m), which is "
                  "otherwise a mistake (see [Fitted lapse rates](#several-stations))",
        .qgisLabel = "Accept any fitted rate, even one that cannot be trusted",
    },
    {
        .code = kCrossValidate,
        .name = "cross-validate",
        .what = "the cross-validation table's file",
        .value = "FILE.csv",
        .form = ValueForm::Placeholder,
        .help = "also write each station's temperature predicted from the others "
                "(name,month,observed,predicted,error,error_estimate) and each month's errors in "
                "the summary; "
                "without --out, the table alone",
        .manual =
            "Also write a leave-one-out table: for every station and month, the station's "
            "temperature predicted at its own place and elevation from the other stations (with "
            "rates fitted without it under `--fit-lapse-rates`), with the columns `name`, "
            "`month`, `observed`, `predicted`, `error` and `error_estimate` (the method's own "
            "standard error of that prediction, made without the station); the summary gives each "
            "month's mean "
            "absolute error, root-mean-square error and bias. With a table, a station whose "
            "elevation lies in no band takes the rate the pass carries at its cell; one outside "
            "the grid is then left out, and named. It is written with the grids, all or nothing; "
            "without `--out` the run writes the table alone.",
        .readme = "also write the leave-one-out table of the stations: each station's temperature "
                  "predicted from the others; without `--out`, the table alone",
        .qgisLabel = "Cross-validation table (each station predicted from the others)",
    },
    {
        .code = kMissing,
        .name = "missing",
        .what = "the code of a missing value",
        .value = "VALUE",
        .form = ValueForm::Placeholder,
        .help = "a station table's code of a missing value (-9999), besides an empty field, NA "
                "and N/A",
        .manual = "The code of a missing value in the station file or stations file (-9999, say), "
                  "taken as numbers compare (-9999.0 too), besides an empty field, `NA` and "
                  "`N/A`.",
        .readme = "the code of a missing value in a station file or stations file (`-9999`), "
                  "besides an empty field, `NA` and `N/A` (see [Station tables as they are "
                  "exported](#station-tables-as-they-are-exported))",
    },
    {
        .code = kNormals,
        .name = "normals",
        .what = "the years FIRST-LAST",
        .value = "FIRST-LAST",
        .form = ValueForm::Placeholder,
        .help = "average a series with a year column into the normals of those years "
                "(1991-2020): each station's month needs a value in 80 % of them, or in "
                "--min-years",
        .manual = "Average a series of years (a station file or stations file with a `year` "
                  "column) into the normals of those years (`1991-2020`): each station's month is "
                  "the mean of its values in the years of the period, summed in double in the "
                  "order of the years; a month is kept only where at least 80 % of the years "
                  "(rounded up) have a value, and dropped otherwise. Values of other years are "
                  "left out. The summary says how many station-months were kept and dropped.",
        .readme = "average a series with a `year` column into the normals of those years "
                  "(`1991-2020`): each station's month is kept where at least 80 % of the years "
                  "have a value",
    },
    {
        .code = kMinYears,
        .name = "min-years",
        .what = "a number of years",
        .value = "N",
        .form = ValueForm::Placeholder,
        .help = "the fewest years of --normals a month needs a value in",
        .manual = "The fewest years of `--normals` in which a station's month must have a value "
                  "to be kept, 1 to the period's years.",
        .readme = "the fewest years of `--normals` a station's month must have a value in, in "
                  "place of 80 %",
    },
    {
        .code = kPrintNormals,
        .name = "print-normals",
        .what = nullptr,
        .help = "the stations of --stations, their normals computed, as a wide stations file on "
                "standard output (no grid needed)",
        .manual = "Print the stations of `--stations` as a wide stations file on standard output, "
                  "with their normals when `--normals` is given (of the months of `--month` or "
                  "else the file's), and exit; no elevation grid is needed. Each number is "
                  "written in the shortest form that reads back as the same value, so that the "
                  "file fed back gives the same grids byte for byte.",
        .readme = "prints the stations of `--stations FILE.csv` as a wide stations file, with "
                  "their normals under `--normals` (no elevation grid needed)",
    },
    {
        .code = kPicture,
        .name = "picture",
        .what = "a PNG file's name",
        .value = "FILE.png",
        .form = ValueForm::Placeholder,
        .help =
            "a map of the temperatures beside the grids, from the same reading: one map, or for "
            "several months a page of small maps on one colour scale; written with the grids, all "
            "or nothing, beside any output",
        .manual =
            "Draw a map of the temperatures into a PNG file, from the same reading of the "
            "elevation grid, beside any output (ESRI ASCII grids, a GeoTIFF, a stack, several "
            "months with `{month}`, standard output): one map for one month, or a page of small "
            "maps, one per month in the order asked, all on one colour scale. The colours run "
            "through a perceptually even ramp that the common colour-vision deficiencies can "
            "read, with a colour bar of round temperatures; cells without data are transparent; a "
            "grid larger than the picture is reduced by averaging the cells of each pixel. The "
            "caption names the month and the station's temperature and elevation, or the stations "
            "file; the frame carries labelled ticks at round coordinates of the grid's coordinate "
            "system (degrees for a geographic grid); every station of `--stations` on the grid is "
            "marked on every map, with its name where there is room; and a footer names the model "
            "and the lapse table. The picture is written beside its target and put in place right "
            "after the grids, so that a run that fails leaves an existing picture as it was.",
        .readme =
            "also draw a map of the temperatures into this PNG file (see "
            "[Pictures](#pictures-a-map-of-the-temperatures)), from the same reading of the grid, "
            "beside any output: one map for one month, a page of small maps on one colour scale "
            "for several; written beside its target and put in place right after the grids, so "
            "that a run that fails leaves an existing picture as it was",
    },
    {
        .code = kPictureSize,
        .name = "picture-size",
        .what = "a width in pixels",
        .value = "W",
        .form = ValueForm::Placeholder,
        .numbers = {.lowest = kSmallestPictureSide,
                    .highest = kLargestPictureSide,
                    .fallback = kDefaultPictureSide},
        .help = "the picture's long side in pixels, @lowest@ to @highest@ (@default@)",
        .manual =
            "The picture's long side in pixels, from @lowest@ to @highest@ (default: @default@).",
        .readme = "the picture's long side in pixels, @lowest@ to @highest@ (default @default@)",
    },
    {
        .code = kTemperatureUnit,
        .name = "temperature-unit",
        .what = "C or F",
        .value = "C|F",
        .form = ValueForm::Words,
        .help = "the unit of the station's temperatures, and so of the grids': it labels the "
                "picture's legend and a GeoTIFF's bands, and converts nothing (default C)",
        .manual =
            "The unit of the station's temperatures, and so of the grids' (default: C): the "
            "picture's colour bar is labelled with it, and a GeoTIFF's bands take it as their "
            "unit type. It converts nothing.",
        .readme =
            "the unit of the station's temperatures, and so of the grids' (default C): it labels "
            "the picture's colour bar (°C or °F) and is the unit type of a GeoTIFF's bands (`C` "
            "or `F`); it converts nothing",
    },
    {
        .code = kQuiet,
        .name = "quiet",
        .what = nullptr,
        .help = "no progress bar and no summary",
        .manual = "No progress bar and no summary; errors are still reported.",
        .readme = "no progress bar and no summary",
    },
    {
        .code = kProgress,
        .name = "progress",
        .what = "bar or lines",
        .value = "lines",
        .form = ValueForm::Attached,
        .help = "the progress as a line NN% on standard error at every whole percent, for programs "
                "that read it, even with --quiet and off a terminal (--progress=bar: the default)",
        .manual =
            "The progress for a program that reads it, such as QGIS's Zorvale plugin: a line "
            "“*NN*%” (for example `42%`) on standard error each time the whole percentage done "
            "goes up, from the start of the run, off a terminal too and even with `--quiet`, "
            "ending with `100%` before the summary. Of an input of unknown size (a pipe) nothing "
            "is said. `--progress=bar` is the default: the bar drawn on a terminal.",
        .readme =
            "the progress for a program that reads it: a line `NN%` (e.g. `42%`) on standard "
            "error each time the whole percentage done goes up, ending with `100%`, off a "
            "terminal too and even with `--quiet` (nothing for an input of unknown size, a pipe); "
            "`--progress=bar`, the bar drawn on a terminal, is the default",
    },
    {
        .code = kThreads,
        .name = "threads",
        .what = "a thread count",
        .value = "N",
        .form = ValueForm::Placeholder,
        .numbers = {.lowest = 1, .highest = kMostWorkers},
        .help = "worker threads, @lowest@ to @highest@ (1: all on the calling thread)",
        .manual =
            "Worker threads, from @lowest@ to @highest@ (default: the machine's cores, 2 to 8, or "
            "the calling "
            "thread alone for a grid of 4 MB or less); 1 does everything on the calling thread. "
            "The output is the same, byte for byte, whatever *N*.",
        .readme =
            "threads that read and write the cells (default: the machine's cores, 2 to 8, or the "
            "calling thread alone for a grid of 4 MB or less); `1` runs the same sweep on one "
            "thread, with no pool of threads; at most @highest@, the most the sweep uses. The "
            "output is "
            "the same whatever `N`",
    },
    {
        .code = kHelp,
        .name = "help",
        .what = nullptr,
        .shortName = 'h',
        .help = "this text",
        .manual = "Print the usage on standard output and exit.",
        .readme = "prints the usage on standard output",
    },
    {
        .code = kVersion,
        .name = "version",
        .what = nullptr,
        .help = "the program's version",
        .manual = "Print the program's name and version and exit.",
        .readme = "prints `zorvale-cli` and its version, e.g. `zorvale-cli 1.0.0`",
    },
    {
        .code = kPrintLapseTable,
        .name = "print-lapse-table",
        .what = nullptr,
        .help = "the built-in lapse table, in the form --lapse-table reads; with --stations and "
                "--fit-lapse-rates, the fitted one",
        .manual =
            "Print the built-in lapse table on standard output, in the form `--lapse-table` "
            "reads, and exit; fed back, it gives the same grids byte for byte. With `--stations` "
            "and `--fit-lapse-rates`, print the rates fitted from the stations instead (of the "
            "months of `--month` or else the file's), with no elevation grid.",
        .readme =
            "prints the built-in lapse table in the form `--lapse-table` reads; with `--stations "
            "FILE.csv --fit-lapse-rates`, the rates fitted from the stations (no elevation grid "
            "needed)",
    },
};

}  // namespace

// Hands out the table itself, not a copy, in the order in which the entries are written above. It
// is constant and lives until the program ends, so references and pointers to its entries may be
// kept. The vector is filled while the program's globals are initialised, so call this from main
// onwards, not from the initialiser of a global in another source file. To find one entry by its
// code, use OptionOf, which does not walk the table on each call.
const std::vector<OptionDefinition>& OptionTable() {
    return kTable;
}

// Looks the code up in an index of pointers that the first call builds, so later calls cost one
// bounds-checked access. The returned reference is to the entry in kTable and stays valid until
// the program ends. A code outside the index throws std::out_of_range, and one inside it without
// an entry throws std::logic_error; as the first type derives from the second, a handler for
// std::logic_error gets both. The language lets just one thread build the static index while
// others wait, and if building it throws, the next call tries again.
const OptionDefinition& OptionOf(int code) {
    // Indexed once: every code has its one entry (tests/core checks it).
    static const std::vector<const OptionDefinition*> byCode = [] {
        // The slots start as null, which is how a code without an entry is told from one that has
        // it. The code is the position in this vector, so the codes must lie from 0 to
        // kOptionCount - 1, whatever the order of the entries in the table.
        std::vector<const OptionDefinition*> index(kOptionCount, nullptr);
        // The loop variable has to be a reference: with a copy, the stored address would point to
        // a local that is gone after the round. The addresses stay good because kTable is constant
        // and its vector never grows. `at` makes an entry whose code lies beyond the index throw
        // instead of writing past the end. If two entries had the same code, the later one would
        // take the slot, while OptionTable would still list both.
        for (const OptionDefinition& option : kTable) index.at(option.code) = &option;
        return index;
    }();
    // The cast makes one bounds check enough for both ends: -1 becomes the largest std::size_t,
    // which is past the end, so `at` throws for a negative code just as it does for one that is
    // too large.
    const OptionDefinition* option = byCode.at(static_cast<std::size_t>(code));
    // Reached by a code that is within the index but has no entry in kTable. The check must come
    // before the dereference below, since the slot of such a code is a null pointer.
    if (option == nullptr) throw std::logic_error("an option without its definition");
    return *option;
}

// Puts the option's own numbers in place of the marks in `text`, which may be its help, manual or
// readme text: the numbers come from `option`, the words from `text`. The power option's "(default
// @default@)" becomes "(default 2)". Because the picture-size and threads entries take limits from
// named constants, changing such a constant changes the texts with it. A mark whose number the
// entry does not set is still replaced, by whatever value that member then holds, so a text should
// use just the marks its entry has numbers for. A text without marks comes back unchanged.
std::string OptionText(const OptionDefinition& option, std::string_view text) {
    // Without a format or precision, std::to_chars writes the shortest text that reads back as the
    // same double, so a whole number has no point or zeros after it: 2.0 gives "2" and 0.5 gives
    // "0.5". It takes the shorter of plain and exponent notation, and the plain one when they are
    // equally long: 10000 stays "10000", but 100000 is written "1e+05". Bear this in mind when a
    // limit shown in the texts is made a large round number.
    const auto number = [](double value) {
        // The shortest form of a finite double takes 24 characters at most, with sign, 17 digits,
        // point and a three-digit exponent, as in -2.2250738585072014e-308. The 32 are therefore
        // enough, and the conversion cannot run out of room.
        char digits[32];
        // std::to_chars ignores the locale, so the decimal sign is a point on every machine and
        // the same table gives the same texts everywhere. A stream or printf would follow the
        // locale that is set.
        const auto end = std::to_chars(digits, digits + sizeof digits, value);
        // The string is built from the two ends because std::to_chars writes no terminating zero;
        // reading the buffer as a C string would run on into uninitialised characters.
        return std::string(digits, end.ptr);
    };
    // All three numbers are turned into text on each call, even those that `text` has no mark for.
    // The at signs on both sides are part of the mark, so the ordinary words are left alone: in
    // "(default @default@)" just the second one is replaced. A further mark needs its pair here
    // and a number in the entry to take its value from.
    const std::pair<std::string_view, std::string> marks[] = {
        {"@lowest@", number(option.numbers.lowest)},
        {"@highest@", number(option.numbers.highest)},
        {"@default@", number(option.numbers.fallback)},
    };
    // Works on a copy, since the table's texts are constant and are read again for later calls,
    // and since a number is rarely as long as its mark, so the text changes length as it is
    // filled.
    std::string filled(text);
    // The order of the marks does not matter: a number's text holds no at sign, so filling one
    // mark can neither make nor break another.
    for (const auto& [mark, value] : marks) {
        // Searches from the start again after each replacement, so a mark may occur several times
        // in a text. The loop ends because each round removes one mark and puts in a text that
        // cannot contain it. This depends on the values being numbers: a value that held its own
        // mark would be found again without end.
        for (std::size_t at; (at = filled.find(mark)) != std::string::npos;) {
            // The text behind the mark moves when the lengths differ, so `at` holds for this
            // replacement alone and is looked up anew for the next. In "@lowest@ to @highest@" of
            // the threads option, the first mark, eight characters at position 0, becomes "1"; the
            // second mark is then found at position 5 instead of 12.
            filled.replace(at, mark.size(), value);
        }
    }
    // Marks are matched exactly, capitals included. One that is misspelt, such as @Lowest@, raises
    // no error and appears in the finished text as it was written.
    return filled;
}

// Builds the option as a user would type it, from the short name, the long name and the value, in
// that order. The threads entry gives "--threads N", the model entry "--model banded|layered", the
// progress entry "--progress=lines", and the label of help begins with "-h, --help". How the value
// is joined on depends on `form` alone, so that member decides what is shown and `value` only
// supplies the words.
std::string OptionLabel(const OptionDefinition& option) {
    std::string label;
    // A zero character stands for no short name. In the table only help has one, so the other
    // labels begin directly with the two dashes.
    if (option.shortName != 0) {
        label.push_back('-');
        label.push_back(option.shortName);
        // The comma and blank are added together with the short name, so that a label without one
        // does not start with a stray separator.
        label.append(", ");
    }
    // The table holds the name bare, as in "dem", and the two dashes are added here. A name
    // entered with its dashes would be shown with four.
    label.append("--").append(option.name);
    // Asks for the form, not for whether `value` is set. An entry that has a value but the form
    // None would therefore show none, and one with another form needs a value, because the append
    // below does not check for a missing one. In the table each entry that names a form gives a
    // value too.
    if (option.form != ValueForm::None) {
        // Attached is the only form joined by an equals sign, and progress is the only entry that
        // uses it. Placeholder and Words both get a blank, as in "--out PATH" and
        // "--elevation-unit m|ft". A new form would also get the blank unless it is handled here.
        label.push_back(option.form == ValueForm::Attached ? '=' : ' ');
        // The value is shown exactly as the table has it, with no brackets or quotes added. The
        // bars between the choices of a Words option, as in "C|F", are thus part of the table's
        // text.
        label.append(option.value);
    }
    // The label ends without a blank or a line break, so spacing and columns are left to the
    // caller. It does not pass through OptionText either: a number mark written into a name or
    // value would be shown as it stands, and no entry has one there.
    return label;
}

}  // namespace zorvale
