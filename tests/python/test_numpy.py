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
