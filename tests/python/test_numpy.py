"""zorvale.temperature on numpy arrays: zorvale-cli's grids bit for bit, and its words."""

import os
import signal
import subprocess
import sys
import threading

import numpy
import pytest

import zorvale
from conftest import EXAMPLES, PLACE, mountain, run_cli, same_bits

STATIONS = str(EXAMPLES / "mountain_stations.csv")
RATES = str(EXAMPLES / "rates.csv")

# (elevation type, no-data value, keywords, the command line's options for them)
CASES = [
    ("int16", -9999, dict(anchor_temperature=15, anchor_elevation=500, month=7),
     {"anchor-temperature": "15", "anchor-elevation": "500", "month": "7"}),
    ("float32", -9999, dict(anchor_temperature=[-4.1, -2.6, 1.0], anchor_elevation=412.5,
                            month="jan-mar"),
     {"anchor-temperature": "-4.1,-2.6,1.0", "anchor-elevation": "412.5", "month": "jan-mar"}),
    ("float64", numpy.nan, dict(anchor_temperature=12.25, anchor_elevation=800, month="all"),
     {"anchor-temperature": "12.25", "anchor-elevation": "800", "month": "all"}),
    ("uint16", 65535, dict(anchor_temperature=9, anchor_elevation=300, month=[1, 7, 12],
                           model="layered"),
     {"anchor-temperature": "9", "anchor-elevation": "300", "month": "1,7,12",
      "model": "layered"}),
    ("int32", -32768, dict(anchor_temperature=20, anchor_elevation=1640, month="jul",
                           elevation_unit="ft"),
     {"anchor-temperature": "20", "anchor-elevation": "1640", "month": "jul",
      "elevation-unit": "ft"}),
    ("float32", -9999, dict(anchor_temperature=14, anchor_elevation=600, month=6,
                            lapse_table=RATES),
     {"anchor-temperature": "14", "anchor-elevation": "600", "month": "6",
      "lapse-table": RATES}),
    ("float32", -9999, dict(stations=STATIONS, month="jun-aug", idw_power=1.5),
     {"stations": STATIONS, "month": "jun-aug", "idw-power": "1.5"}),
    ("float32", -9999, dict(stations=STATIONS, month=1, fit_lapse_rates=True),
     {"stations": STATIONS, "month": "1", "fit-lapse-rates": True}),
    ("float32", -9999, dict(stations=STATIONS, month="jun-jul", method="local", neighbours=4),
     {"stations": STATIONS, "month": "jun-jul", "method": "local", "neighbours": "4"}),
    ("float32", -9999, dict(stations=STATIONS, month=7, method="idw", neighbours=2),
     {"stations": STATIONS, "month": "7", "method": "idw", "neighbours": "2"}),
]


def typed(elevations, dtype, nodata):
    info = numpy.iinfo(dtype) if numpy.dtype(dtype).kind in "iu" else None
    cells = numpy.clip(elevations, info.min, info.max) if info else elevations
    cells = cells.astype(dtype)
    cells[elevations == -9999] = nodata
    return cells


@pytest.mark.parametrize("dtype, nodata, keywords, options", CASES)
def test_the_command_lines_grid_bit_for_bit(cli_grid, dtype, nodata, keywords, options):
    elevations = typed(mountain(), dtype, nodata)
    expected = cli_grid(elevations, nodata, **options)
    for threads in (1, 4):
        got = zorvale.temperature(elevations, nodata=nodata, transform=PLACE, crs="EPSG:4326",
                                  threads=threads, **keywords)
        assert got.dtype == numpy.float32
        assert same_bits(got, expected)


def test_a_series_in_a_european_export_gives_the_command_lines_normals(cli_grid, tmp_path):
    # Every station's July from 2000 to 2003, a row each, semicolons and decimal commas, -9999
    # for a missing value; the normals need 3 of the 4 years.
    rows = ["Station;Lon;Lat;Altitude;Year;Month;Temp"]
    for line in open(STATIONS).read().split("\n")[1:]:
        if not line:
            continue
        name, x, y, elevation, *months = line.split(",")
        for year, shift in ((2000, "0"), (2001, "0,5"), (2002, None), (2003, "-1,25")):
            value = "-9999" if shift is None else repr(float(months[6]) + float(
                shift.replace(",", "."))).replace(".", ",")
            rows.append(";".join([name, x.replace(".", ","), y.replace(".", ","), elevation,
                                  str(year), "7", value]))
    series = tmp_path / "series.csv"
    series.write_text("\r\n".join(rows) + "\r\n")
    elevations = mountain().astype("float32")
    options = {"stations": str(series), "normals": "2000-2003", "min-years": "3",
               "missing": "-9999"}
    expected = cli_grid(elevations, -9999, **options)
    got = zorvale.temperature(elevations, nodata=-9999, transform=PLACE, crs="EPSG:4326",
                              stations=series, normals="2000-2003", min_years=3, missing=-9999)
    assert same_bits(got, expected)
    # With the default 80 % of the years, none of the stations' Julys is kept.
    with pytest.raises(ValueError, match="no station's month has a value in at least 4 of the 4 "
                       "years of --normals 2000-2003"):
        zorvale.temperature(elevations, transform=PLACE, crs="EPSG:4326", stations=series,
                            normals="2000-2003", missing=-9999)


def test_a_grid_of_many_blocks_carries_the_rate_across_them(cli_grid):
    # More cells than several of the engine's blocks of a grid in memory: elevations of no
    # short decimal form, cells on the bands' limits, and a run of cells in no band longer than
    # a block, through which the rate of the cells before it is carried.
    elevations = mountain(700, 250).astype(numpy.float32)
    elevations[100:380] = 500.25
    elevations[380, :6] = [1000, 1500, 4500, numpy.nextafter(numpy.float32(1000), 2000), -0.0,
                           1200]
    expected = cli_grid(elevations, -9999, **{"anchor-temperature": "15.3",
                                              "anchor-elevation": "1200", "month": "7"})
    for threads in (1, 4):
        got = zorvale.temperature(elevations, 15.3, 1200, 7, threads=threads)
        assert same_bits(got, expected)


def test_lapse_table_rows_as_the_command_line_prints_them(cli_grid):
    printed = run_cli("--print-lapse-table").stdout.splitlines()
    rows = [line.split(",") for line in printed if line and not line.startswith(("#", "month"))]
    expected = [(int(m), float(lo), float(hi), float(rate)) for m, lo, hi, rate in rows]
    assert zorvale.lapse_table() == expected
    # Rows given back are the built-in table: the same grid as none given.
    elevations = mountain()
    plain = zorvale.temperature(elevations, anchor_temperature=15, anchor_elevation=500, month=3)
    rows_given = zorvale.temperature(elevations, anchor_temperature=15, anchor_elevation=500,
                                     month=3, lapse_table=zorvale.lapse_table())
    assert same_bits(plain, rows_given)
    # And rows of its own: the rates file's rows give that file's grid.
    own = [(1, 0.0, 5000.0, 0.9)]
    assert not same_bits(plain, zorvale.temperature(
        elevations, anchor_temperature=15, anchor_elevation=500, month=1, lapse_table=own)[None])


@pytest.mark.parametrize("keywords, options", [
    (dict(anchor_temperature="warm", anchor_elevation=500, month=7),
     ["--anchor-temperature", "warm", "--anchor-elevation", "500", "--month", "7"]),
    (dict(anchor_temperature=15, anchor_elevation=500, month=13),
     ["--anchor-temperature", "15", "--anchor-elevation", "500", "--month", "13"]),
    (dict(anchor_temperature=[1, 2], anchor_elevation=500, month="jun-aug"),
     ["--anchor-temperature", "1,2", "--anchor-elevation", "500", "--month", "jun-aug"]),
    (dict(anchor_temperature=15, month=7),
     ["--anchor-temperature", "15", "--month", "7"]),
    (dict(anchor_temperature=15, anchor_elevation=500, month=7, model="flat"),
     ["--anchor-temperature", "15", "--anchor-elevation", "500", "--month", "7",
      "--model", "flat"]),
    (dict(stations=STATIONS, month=7, idw_power=0),
     ["--stations", STATIONS, "--month", "7", "--idw-power", "0"]),
    (dict(stations=STATIONS, month=7, method="nearest"),
     ["--stations", STATIONS, "--month", "7", "--method", "nearest"]),
    (dict(stations=STATIONS, month=7, neighbours=0),
     ["--stations", STATIONS, "--month", "7", "--neighbours", "0"]),
])
def test_mistakes_raise_value_error_in_the_command_lines_words(tmp_path, keywords, options):
    dem = tmp_path / "dem.asc"
    dem.write_text("ncols 1\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n100\n")
    words = run_cli("--dem", str(dem), "--out", str(tmp_path / "t.tif"), *options).stderr
    with pytest.raises(ValueError) as raised:
        zorvale.temperature(numpy.zeros((2, 2)), **keywords)
    assert str(raised.value) and str(raised.value) in words
    assert not isinstance(raised.value, zorvale.GridError)


def test_a_lapse_table_row_mistake_names_its_line():
    with pytest.raises(ValueError, match="lapse_table: line 3"):
        zorvale.temperature(numpy.zeros((2, 2)), anchor_temperature=1, anchor_elevation=0,
                            month=1, lapse_table=[(1, 0, 100, 0.5), (1, 50, 200, 0.5)])


def test_a_file_that_cannot_be_read_raises_os_error(tmp_path):
    with pytest.raises(OSError, match="missing.csv"):
        zorvale.temperature(numpy.zeros((2, 2)), stations=str(tmp_path / "missing.csv"),
                            month=7, transform=PLACE)


def test_a_fault_of_a_cell_carries_its_row_and_column():
    elevations = numpy.zeros((4, 5))
    elevations[2, 3] = -1e300
    with pytest.raises(zorvale.GridError) as raised:
        zorvale.temperature(elevations, anchor_temperature=15, anchor_elevation=0, month=7,
                            lapse_table=[(7, -1e308, 1e308, 0.6)])
    assert (raised.value.row, raised.value.column) == (2, 3)
    assert "row 3, column 4" in str(raised.value)


def test_one_month_is_two_dimensional_several_are_stacked():
    elevations = mountain(5, 6)
    one = zorvale.temperature(elevations, anchor_temperature=15, anchor_elevation=500, month=7)
    several = zorvale.temperature(elevations, anchor_temperature=15, anchor_elevation=500,
                                  month=[7, 8])
    assert one.shape == (5, 6) and several.shape == (2, 5, 6)
    assert same_bits(several[0], one)


def test_elevations_must_be_a_grid_of_numbers():
    with pytest.raises(ValueError, match="2-D"):
        zorvale.temperature(numpy.zeros(5), anchor_temperature=1, anchor_elevation=0, month=1)
    with pytest.raises(ValueError, match="numbers"):
        zorvale.temperature(numpy.zeros((2, 2), dtype=bool), anchor_temperature=1,
                            anchor_elevation=0, month=1)


def test_ctrl_c_stops_a_long_call_with_keyboard_interrupt():
    elevations = numpy.full((3000, 3000), 1200.0, numpy.float32)
    timer = threading.Timer(0.3, lambda: os.kill(os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            zorvale.temperature(elevations, stations=STATIONS, month="all", transform=PLACE,
                                crs="EPSG:4326", threads=2)
    finally:
        timer.cancel()


def test_import_and_a_run_leave_the_hosts_gdal_settings_alone():
    program = """
from osgeo import gdal
before = [gdal.GetConfigOption(name) for name in ("GDAL_PAM_ENABLED", "GDAL_NUM_THREADS")]
import numpy, zorvale
zorvale.temperature(numpy.zeros((3, 3)), stations=%r, month=7,
                    transform=(0, 1, 0, 3, 0, -1), crs="EPSG:32611", stations_crs="EPSG:4326")
after = [gdal.GetConfigOption(name) for name in ("GDAL_PAM_ENABLED", "GDAL_NUM_THREADS")]
print(before == after == [None, None])
""" % STATIONS
    done = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True)
    assert done.stdout.strip() == "True", done.stderr


def native(cells):
    """The same cells, contiguous and in this machine's byte order, as rasterio writes them."""
    cells = numpy.ascontiguousarray(cells)
    return cells.astype(cells.dtype.newbyteorder("="))


JULY = {"anchor-temperature": 15, "anchor-elevation": 500, "month": 7}

# Every layout numpy gives an array in: (name, the array made from elevations (60, 80))
LAYOUTS = [
    ("big-endian int16, as np.fromfile(f, '>i2') reads an SRTM tile",
     lambda e: e.astype(">i2")),
    ("big-endian float64", lambda e: e.astype(">f8")),
    ("little-endian float32", lambda e: e.astype("<f4")),
    ("Fortran order", lambda e: numpy.asfortranarray(e.astype(numpy.float32))),
    ("a strided view", lambda e: numpy.repeat(e, 2, axis=1)[::2, ::3]),
    ("rows and columns reversed", lambda e: e.astype(numpy.int32)[::-1, ::-1]),
    ("a transposed view", lambda e: e.astype(numpy.float32).T),
    ("a row broadcast down the grid", lambda e: numpy.broadcast_to(e[7], (40, e.shape[1]))),
    ("unaligned cells in a byte buffer",
     lambda e: numpy.frombuffer(b"\0" + e.astype("<f8").tobytes(), "<f8", offset=1)
     .reshape(e.shape)),
]


@pytest.mark.parametrize("name, layout", LAYOUTS, ids=[name for name, _ in LAYOUTS])
def test_every_layout_gives_the_command_lines_grid(cli_grid, name, layout):
    cells = layout(numpy.round(mountain()))
    expected = cli_grid(native(cells), **JULY)
    got = zorvale.temperature(cells, anchor_temperature=15, anchor_elevation=500, month=7,
                              transform=PLACE, crs="EPSG:4326")
    assert same_bits(got, expected)


def test_the_example_of_a_big_endian_tile():
    cells = numpy.array([[412, 1248, 1500], [2316, -9999, 3105]])
    keywords = dict(anchor_temperature=15, anchor_elevation=500, month=7)
    expected = zorvale.temperature(cells.astype(numpy.int16), **keywords)
    assert expected[1, 1] == -9999 and expected[0, 0] == 15
    for dtype in (">i2", ">f8", ">u4"):
        if dtype == ">u4":
            cells = numpy.where(cells < 0, 65535, cells)
            expected = zorvale.temperature(cells.astype(numpy.uint16), nodata=65535, **keywords)
            got = zorvale.temperature(cells.astype(dtype), nodata=65535, **keywords)
        else:
            got = zorvale.temperature(cells.astype(dtype), **keywords)
        assert same_bits(got, expected), dtype


def test_masked_cells_are_no_data(cli_grid):
    elevations = numpy.round(mountain()).astype(numpy.float32)
    rng = numpy.random.default_rng(3)
    hidden = rng.random(elevations.shape) < 0.2
    # A masked cell's value counts for nothing, not even NaN.
    values = elevations.copy()
    values[hidden & (rng.random(elevations.shape) < 0.5)] = numpy.nan
    cut = elevations.copy()
    cut[hidden] = -9999
    expected = cli_grid(cut, stations=STATIONS, month="jun-aug")
    for masked in (numpy.ma.masked_array(values, hidden),
                   numpy.ma.masked_array(numpy.asfortranarray(values), hidden)):
        got = zorvale.temperature(masked, stations=STATIONS, month="jun-aug", transform=PLACE,
                                  crs="EPSG:4326")
        assert same_bits(got, expected)
    # A masked array with nothing masked is its cells.
    plain = numpy.ma.masked_array(cut)
    assert same_bits(zorvale.temperature(plain, stations=STATIONS, month="jun-aug",
                                         transform=PLACE, crs="EPSG:4326"), expected)


@pytest.mark.parametrize("bad", [numpy.nan, numpy.inf, -numpy.inf])
def test_a_cell_that_is_no_number_is_refused_as_the_command_line_refuses_it(tmp_path, bad):
    from conftest import write_dem
    elevations = numpy.full((3, 4), 800.0, numpy.float32)
    elevations[1, 2] = bad
    dem = tmp_path / "dem.tif"
    write_dem(dem, elevations, nodata=-9999)
    done = run_cli("--dem", str(dem), "--out", str(tmp_path / "t.tif"),
                   "--anchor-temperature", "15", "--anchor-elevation", "500", "--month", "7")
    assert done.returncode == 1
    words = done.stderr.strip().split(": row 2, column 3: ")[1]
    with pytest.raises(zorvale.GridError) as raised:
        zorvale.temperature(elevations, anchor_temperature=15, anchor_elevation=500, month=7)
    assert str(raised.value) == "elevations: row 2, column 3: " + words
    assert (raised.value.row, raised.value.column) == (1, 2)
    assert not (tmp_path / "t.tif").exists()


def test_nan_is_no_data_when_the_no_data_value_is_nan(cli_grid):
    elevations = numpy.round(mountain()).astype(numpy.float32)
    elevations[elevations == -9999] = numpy.nan
    expected = cli_grid(elevations, numpy.nan, **JULY)
    got = zorvale.temperature(elevations, nodata=None, anchor_temperature=15,
                              anchor_elevation=500, month=7)
    assert same_bits(got, expected)


def test_a_copy_that_cannot_be_made_is_memory_error():
    # Under a limit on the address space, the reading-order copy of a broadcast grid of 8 GB
    # cannot be made: MemoryError, and the interpreter goes on.
    program = """
import resource, numpy, zorvale
pages = int(open("/proc/self/statm").read().split()[0])
room = pages * resource.getpagesize() + (1 << 30)
resource.setrlimit(resource.RLIMIT_AS, (room, room))
huge = numpy.broadcast_to(numpy.float64(800), (32768, 32768))
try:
    zorvale.temperature(huge, anchor_temperature=15, anchor_elevation=500, month=7)
except MemoryError:
    print("MemoryError")
"""
    done = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "MemoryError"


def test_a_fit_that_cannot_be_trusted_is_the_command_lines_mistake_unless_accepted(tmp_path):
    flat = tmp_path / "flat.csv"
    flat.write_text("name,x,y,elevation,jul\nA,-120.41,35.33,1000,20\n"
                    "B,-120.12,35.71,1000.002,14\nC,-119.83,35.52,1000.001,17\n")
    dem = tmp_path / "dem.asc"
    dem.write_text("ncols 2\nnrows 2\nxllcorner -120.5\nyllcorner 35\ncellsize 0.5\n"
                   "1 2\n3 4\n")
    words = run_cli("--dem", str(dem), "--out", str(tmp_path / "t.asc"), "--stations",
                    str(flat), "--month", "7", "--fit-lapse-rates").stderr
    assert "too little to fit a lapse rate" in words
    keywords = dict(stations=str(flat), month=7, fit_lapse_rates=True, transform=PLACE,
                    crs="EPSG:4326")
    with pytest.raises(ValueError) as raised:
        zorvale.temperature(numpy.full((3, 3), 1500.0), **keywords)
    assert str(raised.value) and str(raised.value) in words
    taken = zorvale.temperature(numpy.full((3, 3), 1500.0), accept_any_rate=True, **keywords)
    assert taken.shape == (3, 3) and abs(float(taken[0, 0])) > 1000
