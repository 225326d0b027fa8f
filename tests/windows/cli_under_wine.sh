#!/usr/bin/env bash
# zorvale-cli.exe, the Windows build, run under Wine against the Linux build of the same
# sources: every case of the table runs through both programs in two copies of one folder,
# and must give the same exit status, the same bytes on standard output and standard error
# (the summary's time aside), and leave the same files, byte for byte. Then the paths only
# Windows has: drive letters, backslashes, blanks and accents, an output kept when a run fails.
#
# Wine hands a SIGINT to the program's console handler as Ctrl-C, which is tried here. What
# Wine cannot show: a real console's close box (Wine runs the program with pipes, not a
# console, so no close event comes) and the progress bar, which is drawn on a console only.
# Those are left to a Windows machine.
#
# Usage: cli_under_wine.sh LINUX_CLI WINDOWS_EXE FIXTURES EXAMPLES
# Exit status 77 (skipped) when the .exe is not built or Wine is not installed.
set -uo pipefail

linux_cli=$(realpath "$1")
exe=${2}
fixtures=$(realpath "$3")
examples=$(realpath "$4")

if [[ ! -f "$exe" ]]; then
    echo "skipped: $exe is not built (scripts/build-windows builds it)"
    exit 77
fi
exe=$(realpath "$exe")
wine=
for candidate in /usr/lib/wine/wine64 wine64 wine; do
    if command -v "$candidate" >/dev/null 2>&1; then
        wine=$(command -v "$candidate")
        break
    fi
done
if [[ -z "$wine" ]]; then
    echo "skipped: Wine is not installed"
    exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zorvale-wine.XXXXXX")
# A prefix of its own, made here, without a display; the arguments reach Windows as UTF-8.
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all LC_ALL=C.UTF-8 WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wineserver=$(command -v /usr/lib/wine/wineserver64 wineserver | head -n 1)
finish() {
    [[ -n "$wineserver" ]] && "$wineserver" -k >/dev/null 2>&1
    rm -rf "$scratch"
}
trap finish EXIT
"$wine" wineboot -i >/dev/null 2>&1

failures=0
checks=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The folder every case starts from.
seed=$scratch/seed
mkdir -p "$seed"
cp "$examples/mountains.asc" "$fixtures/seven_cells.asc" "$fixtures/bad_cell.asc" "$seed/"
printf 'GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]]\n' \
    >"$seed/mountains.prj"
printf 'month,temperature,elevation\n1,-4.1,1200\n7,15,1200\n8,14.5,1200\n' >"$seed/station.csv"
sed 's/0\.62$/0.65/; s/0\.56$/0.5/' "$fixtures/builtin_lapse_table.csv" >"$seed/rates.csv"
printf 'plot,x,y\nA,-120.4,35.3\nB,-119.61,35.99\nC,0,0\n' >"$seed/sites.csv"
printf 'an older grid\n' >"$seed/kept.asc"
# Read-only: no write permission on Linux, which Wine shows as the read-only attribute.
printf 'a grid kept read-only\n' >"$seed/locked.asc"
chmod a-w "$seed/locked.asc"
ln "$seed/mountains.asc" "$seed/twin.asc"  # the elevation grid by another name
cp "$examples/mountain_stations.csv" "$seed/stations.csv"
printf 'month,temperature\n1,-4,1\n' >"$seed/bad_station.csv"
# A national service's export: a row per station and month, semicolons and decimal commas, CR LF.
printf 'Station;Easting;Northing;Altitude;Month;Temp\r\nA;-120,41;35,33;412;7;22,1\r\nB;-119,66;35,86;3105;7;4,2\r\nC;-120,12;35,71;1248;7;NA\r\nC;-120,12;35,71;1248;1;-9999\r\n' \
    >"$seed/long.csv"
printf 'name,x,y,elevation,year,jul\nA,-120.41,35.33,412,2000,22.1\nA,-120.41,35.33,412,2001,21.4\nB,-119.66,35.86,3105,2000,4.2\nB,-119.66,35.86,3105,2001,\n' \
    >"$seed/series.csv"
# Lines ended by a lone CR, and cells written with a decimal comma (refused, with a hint).
printf 'ncols 3\rnrows 2\rxllcorner 0\ryllcorner 0\rcellsize 10\rNODATA_value -9999\r1 2000 -9999\r3000.5 40 5\r' \
    >"$seed/cr.asc"
printf 'ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 10\n120,5 130,25\n' >"$seed/comma.asc"

# The summary line says how long the run took: the only text that may differ.
untimed() {
    sed -E 's/ in [0-9]+(\.[0-9]+)? s(:|,|$)/ in T s\2/g' "$1"
}

# same NAME STDIN ARG...: the case through both programs, each in its copy of the seed folder.
same() {
    local name=$1 stdin=$2
    shift 2
    checks=$((checks + 1))
    local lin=$scratch/lin win=$scratch/win
    rm -rf "$lin" "$win"
    cp -a "$seed" "$lin"
    cp -a "$seed" "$win"
    local input=/dev/null
    [[ -n "$stdin" ]] && input=$seed/$stdin
    (cd "$lin" && "$linux_cli" "$@" <"$input" >"$scratch/lin.out" 2>"$scratch/lin.err")
    local lin_status=$?
    (cd "$win" && "$wine" "$exe" "$@" <"$input" >"$scratch/win.out" 2>"$scratch/win.err")
    local win_status=$?
    if [[ $lin_status -ne $win_status ]]; then
        fail "$name: exit status $win_status under Wine, $lin_status on Linux"
        sed 's/^/    /' "$scratch/win.err" | head -n 5
    fi
    cmp -s "$scratch/lin.out" "$scratch/win.out" || fail "$name: standard output differs"
    if ! diff <(untimed "$scratch/lin.err") <(untimed "$scratch/win.err") >"$scratch/diff"; then
        fail "$name: standard error differs"
        sed 's/^/    /' "$scratch/diff" | head -n 8
    fi
    if ! diff -r "$lin" "$win" >"$scratch/diff"; then
        fail "$name: the files left differ"
        sed 's/^/    /' "$scratch/diff" | head -n 8
    fi
}

july=(--anchor-temperature 15 --anchor-elevation 1200 --month 7)

same "one month" "" --dem mountains.asc "${july[@]}" --out t.asc
same "one month, quiet" "" --quiet --dem mountains.asc "${july[@]}" --out t.asc
same "every month, {month}" "" --dem mountains.asc --anchor-temperature 15 \
    --anchor-elevation 1200 --month all --out 't_{month}.asc'
same "months by name, a list of temperatures" "" --dem mountains.asc \
    --anchor-temperature -4.1,2.5,15 --anchor-elevation 1200 --month jan,apr-apr,jul \
    --out 't_{month}.asc'
same "station file" "" --dem mountains.asc --station station.csv --out 't_{month}.asc'
same "station file, one month" "" --dem seven_cells.asc --station station.csv --month 8 \
    --out t.asc
same "several stations, along great circles" "" --dem mountains.asc --stations stations.csv \
    --month 1,2,7 --out 't_{month}.asc'
same "several stations, power 3.5, layered" "" --dem mountains.asc --stations stations.csv \
    --month 7 --idw-power 3.5 --model layered --out t.asc
same "fitted rates and a cross-validation" "" --dem mountains.asc --stations stations.csv \
    --month all --fit-lapse-rates --cross-validate cv.csv --out 't_{month}.asc'
same "the fitted lapse table" "" --print-lapse-table --stations stations.csv --fit-lapse-rates
same "a long table with semicolons and a missing code" "" --dem mountains.asc \
    --stations long.csv --missing -9999 --out t.asc
same "a missing code not named: exit 2" "" --dem mountains.asc --stations long.csv --out t.asc
same "normals of a series, printed" "" --print-normals --stations series.csv --normals 2000-2001 \
    --min-years 1
same "a stations file and a temperature: exit 2" "" --dem mountains.asc --stations stations.csv \
    --anchor-temperature 15 --month 7 --out t.asc
same "a lapse table of the run" "" --dem mountains.asc "${july[@]}" --lapse-table rates.csv \
    --out t.asc
same "layered model" "" --dem mountains.asc --anchor-temperature 15 --anchor-elevation 1200 \
    --month 1,7 --model layered --out 't_{month}.asc'
same "feet" "" --dem seven_cells.asc "${july[@]}" --elevation-unit ft --out t.asc
same "one thread" "" --threads 1 --dem mountains.asc "${july[@]}" --out t.asc
same "sites to a file" "" --dem mountains.asc --anchor-temperature 15 \
    --anchor-elevation 1200 --month jan,jul --points sites.csv --out sites_t.csv
same "sites to standard output" "" --dem mountains.asc "${july[@]}" --points sites.csv --out -
same "standard input to standard output" mountains.asc --dem - "${july[@]}" --out -
same "standard input to a file" mountains.asc --dem - "${july[@]}" --out t.asc
same "lone CR line ends" "" --dem cr.asc "${july[@]}" --out t.asc
same "a decimal comma: exit 1" "" --dem comma.asc "${july[@]}" --out t.asc
same "progress lines" "" --quiet --progress=lines --dem mountains.asc "${july[@]}" --out t.asc
same "the built-in lapse table" "" --print-lapse-table
same "version" "" --version
same "no arguments" ""
same "unknown option: exit 2" "" --dem mountains.asc "${july[@]}" --out t.asc --colour
same "a missing value: exit 2" "" --dem mountains.asc "${july[@]}" --out
same "month 13: exit 2" "" --dem mountains.asc --anchor-temperature 15 \
    --anchor-elevation 1200 --month 13 --out t.asc
same "several months without {month}: exit 2" "" --dem mountains.asc \
    --anchor-temperature 15 --anchor-elevation 1200 --month 1,2 --out t.asc
same "the grid as its own output: exit 2" "" --dem mountains.asc "${july[@]}" \
    --out mountains.asc
same "a bad station file: exit 2" "" --dem mountains.asc --station bad_station.csv \
    --month 7 --out t.asc
same "a missing grid: exit 1" "" --dem none.asc "${july[@]}" --out t.asc
same "a bad cell keeps the old output: exit 1" "" --dem bad_cell.asc "${july[@]}" --out kept.asc
same "a bad cell on standard output: exit 1" "" --dem bad_cell.asc "${july[@]}" --out -
same "a folder as the output: exit 1 or 2" "" --dem mountains.asc "${july[@]}" --out .
same "a read-only output: exit 2, kept" "" --dem mountains.asc "${july[@]}" --out locked.asc
same "the grid by another name: exit 2" "" --dem mountains.asc "${july[@]}" --out twin.asc

# The null device, which Windows names NUL, takes the grid as a stream.
checks=$((checks + 1))
rm -rf "$scratch/win"
cp -a "$seed" "$scratch/win"
(cd "$scratch/win" && "$wine" "$exe" --dem mountains.asc "${july[@]}" --out NUL \
    >"$scratch/win.out" 2>"$scratch/win.err")
status=$?
[[ $status -eq 0 ]] || fail "--out NUL: exit status $status: $(cat "$scratch/win.err")"
diff -r "$seed" "$scratch/win" >/dev/null || fail "--out NUL: files were written"

# --help: the Linux text, and then what the Windows build leaves out.
checks=$((checks + 1))
"$linux_cli" --help >"$scratch/lin.help"
"$wine" "$exe" --help >"$scratch/win.help"
if ! cmp -s "$scratch/lin.help" <(head -c "$(stat -c %s "$scratch/lin.help")" "$scratch/win.help") ||
    ! grep -q "without GDAL" "$scratch/win.help" ||
    ! tail -n 4 "$scratch/win.help" | tr '\n' ' ' | grep -q -- "--points-crs and --stations-crs are not"; then
    fail "--help: not the Linux text followed by a note on the Windows build"
fi

# What the Windows build refuses, before anything is written.
# refused NAME EXPECTED-MESSAGE ARG...
refused() {
    local name=$1 expected=$2
    shift 2
    checks=$((checks + 1))
    rm -rf "$scratch/win"
    cp -a "$seed" "$scratch/win"
    (cd "$scratch/win" && "$wine" "$exe" "$@" >"$scratch/win.out" 2>"$scratch/win.err")
    local status=$?
    [[ $status -eq 2 ]] || fail "$name: exit status $status, not 2"
    grep -qF -- "$expected" "$scratch/win.err" || fail "$name: said '$(cat "$scratch/win.err")'"
    diff -r "$seed" "$scratch/win" >/dev/null || fail "$name: files were written"
}
refused "--picture" "zorvale-cli: --picture: this Windows build draws no pictures" \
    --dem mountains.asc "${july[@]}" --out t.asc --picture t.png
refused "a GeoTIFF output" "zorvale-cli: t.tif: this Windows build writes ESRI ASCII grids only" \
    --dem mountains.asc "${july[@]}" --out t.tif
refused "--stations-crs into an ESRI ASCII grid" \
    "zorvale-cli: --stations-crs: this Windows build takes the stations in the grid's own coordinate system only" \
    --dem mountains.asc --stations stations.csv --stations-crs EPSG:4326 --month 7 --out t.asc
refused "a NetCDF output" "zorvale-cli: t.nc: this Windows build writes ESRI ASCII grids only" \
    --dem mountains.asc "${july[@]}" --out t.nc
# Windows' devices named like files, in any case and with any extension; NUL (above) is the one
# device that takes a grid.
for device in CON con.asc PRN AUX Com1 LPT9.txt 'CONOUT$' 'sub\aux.asc'; do
    name=${device##*\\}
    upper=${name%%.*}
    refused "--out $device" \
        "zorvale-cli: $device: is the Windows device ${upper^^}, not a file; choose another file" \
        --dem mountains.asc "${july[@]}" --out "$device"
done

# --- Windows paths ----------------------------------------------------------------------------
# A folder with a blank and accents, named by drive letter and backslashes, by drive letter and
# slashes, and relative with backslashes: the same grids as Linux writes, and the messages
# naming the paths as they were typed.
windows_path() {
    local path=$1
    printf 'Z:%s' "${path//\//\\}"
}
place=$scratch/win/"Höhen und Täler"/"año 2024"
reference=$scratch/lin
rm -rf "$scratch/lin" "$scratch/win"
cp -a "$seed" "$reference"
mkdir -p "$place"
cp "$seed/mountains.asc" "$seed/mountains.prj" "$seed/bad_cell.asc" "$place/"
cp "$seed/mountains.asc" "$place/mönch é.asc"
cp "$seed/mountains.prj" "$place/mönch é.prj"
(cd "$reference" && "$linux_cli" --dem mountains.asc "${july[@]}" --out t.asc 2>/dev/null &&
    "$linux_cli" --dem mountains.asc --anchor-temperature 15 --anchor-elevation 1200 \
        --month 1,7 --out 't_{month}.asc' 2>/dev/null)

# by_path NAME DEM OUT: one month from DEM into OUT, as Wine's program is given them, and the
# grid it wrote (at the Linux path WRITTEN) and its .prj must be the Linux build's.
by_path() {
    local name=$1 dem=$2 out=$3 written=$4
    checks=$((checks + 1))
    rm -f "$written" "${written%.asc}.prj"
    (cd "$scratch/win" && "$wine" "$exe" --dem "$dem" "${july[@]}" --out "$out" \
        >"$scratch/win.out" 2>"$scratch/win.err")
    local status=$?
    [[ $status -eq 0 ]] || fail "$name: exit status $status: $(cat "$scratch/win.err")"
    cmp -s "$reference/t.asc" "$written" || fail "$name: the grid differs from the Linux build's"
    cmp -s "$seed/mountains.prj" "${written%.asc}.prj" || fail "$name: no .prj beside the grid"
    grep -qF "zorvale-cli: wrote $out in " "$scratch/win.err" ||
        fail "$name: the summary does not name '$out': $(cat "$scratch/win.err")"
}
dem_abs=$(windows_path "$place/mönch é.asc")
by_path "drive letter and backslashes" "$dem_abs" "$(windows_path "$place/température.asc")" \
    "$place/température.asc"
by_path "drive letter and slashes" "Z:$place/mountains.asc" "Z:$place/juillet été.asc" \
    "$place/juillet été.asc"
by_path "relative, with backslashes" 'Höhen und Täler\año 2024\mountains.asc' \
    'Höhen und Täler\año 2024\t.asc' "$place/t.asc"

# \\?\ before a drive letter takes the path as it stands: the same grid, and the message names
# the path as typed; spelled so (or in other letters' case, or with slashes), the elevation grid
# is still the elevation grid, refused before anything is written.
by_path "\\\\?\\ before the drive letter" "\\\\?\\$dem_abs" \
    "\\\\?\\$(windows_path "$place/température.asc")" "$place/température.asc"
for spelling in "\\\\?\\$dem_abs" "$(windows_path "$place/MÖNCH É.ASC")" "Z:$place/mönch é.asc"; do
    checks=$((checks + 1))
    before=$(ls -A "$place")
    (cd "$scratch/win" && "$wine" "$exe" --dem "$dem_abs" "${july[@]}" --out "$spelling" \
        >/dev/null 2>"$scratch/win.err")
    status=$?
    [[ $status -eq 2 ]] || fail "the grid as its output, spelled $spelling: exit status $status"
    grep -qxF "zorvale-cli: $spelling: is the elevation grid itself; choose another file for the temperatures" \
        "$scratch/win.err" || fail "the grid as its output, spelled $spelling: said '$(cat "$scratch/win.err")'"
    [[ "$(ls -A "$place")" == "$before" ]] || fail "the grid as its output, spelled $spelling: left $(ls -A "$place")"
done

checks=$((checks + 1))
rm -f "$place"/t_*.asc "$place"/t_*.prj
(cd "$place" && "$wine" "$exe" --quiet --dem "$dem_abs" --anchor-temperature 15 \
    --anchor-elevation 1200 --month 1,7 --out "$(windows_path "$place")\\t_{month}.asc" \
    2>"$scratch/win.err")
for month in 01 07; do
    cmp -s "$reference/t_$month.asc" "$place/t_$month.asc" ||
        fail "{month} in a Windows path: t_$month.asc differs: $(cat "$scratch/win.err")"
done

# A run that fails keeps the old grid, leaves no temporary file, and names the paths as typed.
checks=$((checks + 1))
printf 'the grid of last year\n' >"$place/température.asc"
before=$(ls -A "$place")
bad=$(windows_path "$place/bad_cell.asc")
(cd "$scratch/win" && "$wine" "$exe" --dem "$bad" "${july[@]}" \
    --out "$(windows_path "$place/température.asc")" >/dev/null 2>"$scratch/win.err")
status=$?
[[ $status -eq 1 ]] || fail "a failed run: exit status $status, not 1"
[[ "$(cat "$place/température.asc")" == "the grid of last year" ]] ||
    fail "a failed run: the old grid was not kept"
[[ "$(ls -A "$place")" == "$before" ]] || fail "a failed run left files: $(ls -A "$place")"
grep -qF "zorvale-cli: $bad:" "$scratch/win.err" ||
    fail "a failed run does not name '$bad': $(cat "$scratch/win.err")"

checks=$((checks + 1))
missing=$(windows_path "$place/nié.asc")
(cd "$scratch/win" && "$wine" "$exe" --dem "$missing" "${july[@]}" --out t.asc \
    2>"$scratch/win.err")
status=$?
[[ $status -eq 1 ]] || fail "a missing grid: exit status $status, not 1"
grep -qxF "zorvale-cli: $missing: cannot open: No such file or directory" "$scratch/win.err" ||
    fail "a missing grid: said '$(cat "$scratch/win.err")'"

# Ctrl-C in the middle of twelve months, while the grid still comes through a pipe: exit status
# 130, the old grid kept, nothing left. The grid is larger than a pipe holds, so that the first
# part has gone through only once the program reads it (and so has its Ctrl-C handler in place):
# no guess at how long Wine takes to start. The rest comes once it has been interrupted, and the
# program, which looks at the interrupt as each block comes, stops there; its twelve grids of
# 160,000 cells and their syncs leave Wine's handler far more time than it takes to run.
checks=$((checks + 1))
printf 'the grid of last year\n' >"$place/t_07.asc"
before=$(ls -A "$place")
awk 'BEGIN { print "ncols 400"; print "nrows 400"; print "xllcorner 0"; print "yllcorner 0";
             print "cellsize 10"; print "NODATA_value -9999";
             for (r = 0; r < 400; ++r) { line = ""; for (c = 0; c < 400; ++c) line = line " " (r * 7 + c) % 4000 ".5";
                                         print line } }' >"$scratch/big.asc"
mkfifo "$scratch/grid.pipe"
{
    head -c 300000 "$scratch/big.asc"
    touch "$scratch/reading"
    until [[ -e "$scratch/interrupted" ]]; do sleep 0.05; done
    tail -c +300001 "$scratch/big.asc"
} >"$scratch/grid.pipe" 2>/dev/null &
producer=$!
cd "$place"
"$wine" "$exe" --quiet --dem - --anchor-temperature 15 --anchor-elevation 1200 --month all \
    --out 't_{month}.asc' <"$scratch/grid.pipe" 2>"$scratch/win.err" &
runner=$!
cd "$scratch"
until [[ -e "$scratch/reading" ]] || ! kill -0 "$runner" 2>/dev/null; do sleep 0.05; done
kill -INT "$runner"
touch "$scratch/interrupted"
wait "$runner"
status=$?
wait "$producer"
[[ $status -eq 130 ]] || fail "Ctrl-C: exit status $status, not 130: $(cat "$scratch/win.err")"
grep -qxF "zorvale-cli: interrupted; nothing was written" "$scratch/win.err" ||
    fail "Ctrl-C: said '$(cat "$scratch/win.err")'"
[[ "$(cat "$place/t_07.asc")" == "the grid of last year" ]] || fail "Ctrl-C: the old grid is gone"
[[ "$(ls -A "$place")" == "$before" ]] || fail "Ctrl-C left files: $(ls -A "$place")"

echo "$checks checks of zorvale-cli.exe under Wine against $linux_cli, $failures failed"
[[ $failures -eq 0 ]]
