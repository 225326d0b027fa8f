#!/usr/bin/env python3
"""Zorvale's QGIS plugin run as QGIS runs it: a headless QgsApplication with Debian's
python3-qgis, the provider registered and its algorithms run with processing.run on GeoTIFFs
with a coordinate system and on point layers of stations, each output compared cell for cell
with what zorvale-cli writes for the same inputs; failures and Cancel; and the installed plugin
answering qgis_process.

Usage: ZORVALE_CLI=BUILD/cli/zorvale-cli test_provider.py --plugins BUILD/qgis --build BUILD
The plugin from the build runs the zorvale-cli that ZORVALE_CLI names, never another one
installed on the machine. Exits with 77 (which CTest counts as skipped) where QGIS's Python
bindings are missing.
"""

import argparse
import csv
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

ARGS = None
SKIPPED = 77

try:
    os.environ["QT_QPA_PLATFORM"] = "offscreen"
    from qgis.core import (
        QgsApplication,
        QgsCoordinateReferenceSystem,
        QgsCoordinateTransform,
        QgsFeature,
        QgsField,
        QgsGeometry,
        QgsPointXY,
        QgsProcessingException,
        QgsProcessingFeedback,
        QgsProject,
        QgsRasterLayer,
        QgsVectorFileWriter,
        QgsVectorLayer,
    )
    from qgis.PyQt.QtCore import QVariant
except ImportError as missing:
    print("QGIS's Python bindings (python3-qgis) cannot be imported ({}): skipped".format(missing))
    sys.exit(SKIPPED)

import numpy  # noqa: E402  (python3-gdal and python3-numpy come with python3-qgis)
from osgeo import gdal, osr  # noqa: E402

gdal.UseExceptions()

QGIS = None
processing = None
CRS = "EPSG:32633"
STATION = {"STATION_ELEVATION": 1200, "STATION_TEMPERATURE": 15.5}
STATION_ARGS = ["--anchor-temperature", "15.5", "--anchor-elevation", "1200"]


def start_qgis(plugins_folder):
    """QGIS without a display, its Processing framework, and Zorvale's provider from the build."""
    global QGIS, processing
    QGIS = QgsApplication([], False)
    QGIS.initQgis()
    sys.path.append(os.path.join(QgsApplication.pkgDataPath(), "python", "plugins"))
    from processing.core.Processing import Processing

    Processing.initialize()
    import processing as processing_module

    processing = processing_module
    sys.path.insert(0, plugins_folder)
    import zorvale

    plugin = zorvale.classFactory(None)
    plugin.initProcessing()
    return plugin


def write_dem(path, rows, columns, bands=1, nodata=-9999.0, cells=None, unit=None):
    """A Float32 GeoTIFF in UTM zone 33N whose elevations cross every band of the model: below
    1000, (1000, 1500], (1500, 4500] and above 4500, with no-data cells; `cells` may give the
    elevations instead, as a function of the arrays of rows and columns."""
    dataset = gdal.GetDriverByName("GTiff").Create(path, columns, rows, bands, gdal.GDT_Float32)
    dataset.SetGeoTransform([500000.0, 30.0, 0.0, 5200000.0, 0.0, -30.0])
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(32633)
    dataset.SetProjection(srs.ExportToWkt())
    row, column = numpy.mgrid[0:rows, 0:columns]
    for b in range(1, bands + 1):
        if cells is not None:
            values = cells(row, column)
        else:
            values = 700.25 + (row * 37 + column * 53 + b * 400) % 4300
            values[(row * columns + column) % 17 == 5] = -9999.0
        band = dataset.GetRasterBand(b)
        if nodata is not None:
            band.SetNoDataValue(nodata)
        if unit is not None:
            band.SetUnitType(unit)
        band.WriteArray(values.astype(numpy.float32))
    dataset = None


def raster(path):
    """What a reader of the raster sees: its size, geotransform, coordinate system, and each
    band's description, no-data value and cells as bytes."""
    dataset = gdal.Open(path)
    bands = []
    for b in range(1, dataset.RasterCount + 1):
        band = dataset.GetRasterBand(b)
        bands.append(
            (
                band.GetDescription(),
                band.GetNoDataValue(),
                band.DataType,
                band.ReadRaster(0, 0, dataset.RasterXSize, dataset.RasterYSize),
            )
        )
    srs = dataset.GetSpatialRef()
    shape = (
        dataset.RasterXSize,
        dataset.RasterYSize,
        dataset.GetGeoTransform(),
        srs.GetAuthorityCode(None) if srs is not None else None,
    )
    return shape, bands


def run_cli(args):
    """zorvale-cli itself, as the comparison."""
    return subprocess.run(
        [ARGS.cli, "--quiet"] + args, stdin=subprocess.DEVNULL, capture_output=True, text=True
    )


def cli_run(dem, months, out):
    """zorvale-cli's run of the test station for `months`."""
    return run_cli(["--dem", dem] + STATION_ARGS + ["--month", months, "--out", out])


def write_lapse_table(path):
    """A user's table with other bands than the built-in ones, every month: cells above 3000
    carry the rate."""
    with open(path, "w") as f:
        f.write("month,lower,upper,rate\n")
        for month in range(1, 13):
            f.write("{0},0,1200,{1}\n{0},1200,3000,{2}\n".format(month, 0.3 + month / 40, 0.85))
    return path


def model_cases(folder):
    """The model's parameters, each with the zorvale-cli options it stands for."""
    table = write_lapse_table(os.path.join(folder, "rates.csv"))
    return [
        ("the layered model", {"MODEL": 1}, ["--model", "layered"]),
        ("a lapse table", {"LAPSE_TABLE": table}, ["--lapse-table", table]),
        ("the layered model of a lapse table", {"MODEL": 1, "LAPSE_TABLE": table},
         ["--model", "layered", "--lapse-table", table]),
        ("elevations in feet", {"ELEVATION_UNIT": 2}, ["--elevation-unit", "ft"]),
    ]


class Said(QgsProcessingFeedback):
    """A feedback that keeps the command line the algorithm shows and the lines it logs."""

    def __init__(self):
        super().__init__()
        self.commands = []
        self.lines = []

    def pushCommandInfo(self, info):  # noqa: N802
        self.commands.append(info)
        super().pushCommandInfo(info)

    def pushInfo(self, info):  # noqa: N802
        self.lines.append(info)
        super().pushInfo(info)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class Scratch(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="zorvale-qgis.")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def files(self):
        """The files in the scratch folder, but for the statistics GDAL keeps beside a DEM that
        QGIS has opened (DEM.aux.xml), which are QGIS's and no output."""
        return sorted(name for name in os.listdir(self.folder) if not name.endswith(".aux.xml"))


class TheProvider(Scratch):
    def test_the_algorithms_are_in_the_group_climate_with_help_and_the_icon(self):
        registry = QgsApplication.processingRegistry()
        provider = registry.providerById("zorvale")
        self.assertIsNotNone(provider)
        self.assertEqual(provider.name(), "Zorvale")
        # The program's icon, which a build without the desktop program does not draw.
        if os.path.exists(os.path.join(ARGS.plugins, "zorvale", "icon.png")):
            self.assertFalse(provider.icon().isNull())
            self.assertEqual(provider.icon().pixmap(48, 48).size().width(), 48)
        names = {
            "zorvale:meanmonthlytemperature": "Mean monthly temperature from elevation",
            "zorvale:yeartemperatures": "Monthly temperatures for a year",
            "zorvale:stationstemperatures": "Monthly temperatures from several stations",
        }
        for algorithm_id, shown in names.items():
            algorithm = registry.algorithmById(algorithm_id)
            self.assertIsNotNone(algorithm, algorithm_id)
            self.assertEqual(algorithm.displayName(), shown)
            self.assertEqual(algorithm.group(), "Climate")
            for words in ("lapse rate", "carries the rate", "DEM's unit", "coordinate system",
                          "layered", "lapse table"):
                self.assertIn(words, algorithm.shortHelpString())
            # The model, its table and the unit are parameters of every algorithm; fitted
            # rates need several stations.
            parameters = {p.name() for p in algorithm.parameterDefinitions()}
            self.assertLessEqual({"MODEL", "LAPSE_TABLE", "ELEVATION_UNIT"}, parameters)
            self.assertEqual(
                "FIT_LAPSE_RATES" in parameters, algorithm_id == "zorvale:stationstemperatures"
            )


class OneMonth(Scratch):
    """Mean monthly temperature from elevation against zorvale-cli, cell for cell."""

    def setUp(self):
        super().setUp()
        self.dem = self.path("dem.tif")
        write_dem(self.dem, 37, 41)

    def run_algorithm(self, month_index, output, **more):
        parameters = dict(INPUT=self.dem, MONTH=month_index, OUTPUT=output, **STATION)
        parameters.update(more)
        return processing.run("zorvale:meanmonthlytemperature", parameters)

    def test_a_geotiff_is_what_zorvale_cli_writes_with_the_dems_coordinate_system(self):
        for month_index in (0, 6, 11):
            with self.subTest(month=month_index + 1):
                output = self.path("t{}.tif".format(month_index))
                result = self.run_algorithm(month_index, output)
                self.assertEqual(result["OUTPUT"], output)
                expected = self.path("expected.tif")
                cli = cli_run(self.dem, str(month_index + 1), expected)
                self.assertEqual(cli.returncode, 0, cli.stderr)
                self.assertEqual(raster(output), raster(expected))
                self.assertEqual(raster(output)[0][3], "32633")
                layer = QgsRasterLayer(output, "t")
                self.assertTrue(layer.isValid())
                self.assertEqual(layer.crs(), QgsCoordinateReferenceSystem(CRS))

    def test_an_esri_ascii_grid_dem_and_a_temporary_output_are_zorvale_clis_too(self):
        # zorvale-cli reads an ESRI ASCII grid with its own reader, and QGIS with GDAL's.
        ascii_dem = self.path("dem.asc")
        gdal.Translate(ascii_dem, self.dem, format="AAIGrid")
        layer = QgsRasterLayer(ascii_dem, "dem")
        self.assertEqual(layer.crs(), QgsCoordinateReferenceSystem(CRS))
        result = processing.run(
            "zorvale:meanmonthlytemperature",
            dict(INPUT=layer, MONTH=1, OUTPUT="TEMPORARY_OUTPUT", **STATION),
        )
        self.assertTrue(result["OUTPUT"].endswith(".tif"), result["OUTPUT"])
        expected = self.path("expected.tif")
        cli = cli_run(ascii_dem, "2", expected)
        self.assertEqual(cli.returncode, 0, cli.stderr)
        self.assertEqual(raster(result["OUTPUT"]), raster(expected))

    def test_an_esri_ascii_grid_and_its_prj_are_zorvale_clis_bytes(self):
        output = self.path("july.asc")
        self.run_algorithm(6, output)
        expected = self.path("expected.asc")
        cli = cli_run(self.dem, "7", expected)
        self.assertEqual(cli.returncode, 0, cli.stderr)
        self.assertEqual(read_bytes(output), read_bytes(expected))
        self.assertEqual(read_bytes(self.path("july.prj")), read_bytes(self.path("expected.prj")))
        self.assertEqual(QgsRasterLayer(output, "t").crs(), QgsCoordinateReferenceSystem(CRS))

    def test_the_model_a_lapse_table_and_the_unit_are_zorvale_clis_options(self):
        default = self.path("default.asc")
        self.run_algorithm(6, default)
        for name, more, options in model_cases(self.folder):
            with self.subTest(name):
                output = self.path("t{}.asc".format(len(os.listdir(self.folder))))
                self.run_algorithm(6, output, **more)
                expected = self.path("expected.asc")
                cli = run_cli(
                    ["--dem", self.dem] + STATION_ARGS + ["--month", "7", "--out", expected]
                    + options
                )
                self.assertEqual(cli.returncode, 0, cli.stderr)
                self.assertEqual(read_bytes(output), read_bytes(expected))
                self.assertNotEqual(read_bytes(output), read_bytes(default))

    def test_the_elevation_unit_is_the_dems_own_unless_one_is_chosen(self):
        feet = self.path("dem_in_feet.tif")
        write_dem(feet, 19, 23, unit="ft")
        outputs = {}
        for name, unit, options in (
            ("the DEM's own", None, []),
            ("metres", 1, ["--elevation-unit", "m"]),
            ("feet", 2, ["--elevation-unit", "ft"]),
        ):
            with self.subTest(name):
                output = self.path("{}.tif".format(name.replace(" ", "_")))
                parameters = dict(INPUT=feet, MONTH=0, OUTPUT=output, **STATION)
                if unit is not None:
                    parameters["ELEVATION_UNIT"] = unit
                processing.run("zorvale:meanmonthlytemperature", parameters)
                expected = self.path("expected.tif")
                cli = run_cli(
                    ["--dem", feet] + STATION_ARGS + ["--month", "1", "--out", expected] + options
                )
                self.assertEqual(cli.returncode, 0, cli.stderr)
                outputs[name] = raster(output)
                self.assertEqual(outputs[name], raster(expected))
        self.assertEqual(outputs["the DEM's own"], outputs["feet"])
        self.assertNotEqual(outputs["metres"], outputs["feet"])

    def test_another_band_of_the_dem_is_read_as_zorvale_cli_reads_that_band_alone(self):
        two_bands = self.path("two_bands.tif")
        write_dem(two_bands, 23, 19, bands=2)
        output = self.path("band2.tif")
        processing.run(
            "zorvale:meanmonthlytemperature",
            dict(INPUT=two_bands, BAND=2, MONTH=3, OUTPUT=output, **STATION),
        )
        band2 = self.path("band2_alone.tif")
        gdal.Translate(band2, two_bands, bandList=[2])
        expected = self.path("expected.tif")
        cli = cli_run(band2, "4", expected)
        self.assertEqual(cli.returncode, 0, cli.stderr)
        self.assertEqual(raster(output), raster(expected))
        # Band 1 would give other temperatures: the band asked was the band read.
        processing.run(
            "zorvale:meanmonthlytemperature",
            dict(INPUT=two_bands, MONTH=3, OUTPUT=self.path("band1.tif"), **STATION),
        )
        self.assertNotEqual(raster(self.path("band1.tif"))[1], raster(expected)[1])


class AYear(Scratch):
    """Monthly temperatures for a year against zorvale-cli, band for band."""

    def setUp(self):
        super().setUp()
        self.dem = self.path("dem.tif")
        write_dem(self.dem, 29, 31)

    def test_the_months_asked_are_the_bands_of_zorvale_clis_geotiff_in_calendar_order(self):
        cases = [
            ("every month by default", None, "all"),
            ("three months chosen out of order", [6, 0, 3], "1,4,7"),
            ("one month", [9], "10"),
        ]
        for name, months, cli_months in cases:
            with self.subTest(name):
                output = self.path("year{}.tif".format(len(os.listdir(self.folder))))
                parameters = dict(INPUT=self.dem, OUTPUT=output, **STATION)
                if months is not None:
                    parameters["MONTHS"] = months
                processing.run("zorvale:yeartemperatures", parameters)
                expected = self.path("expected.tif")
                cli = cli_run(self.dem, cli_months, expected)
                self.assertEqual(cli.returncode, 0, cli.stderr)
                self.assertEqual(raster(output), raster(expected))
                bands = len(raster(output)[1])
                self.assertEqual(bands, {"all": 12}.get(cli_months, len(cli_months.split(","))))
                layer = QgsRasterLayer(output, "year")
                self.assertEqual(layer.crs(), QgsCoordinateReferenceSystem(CRS))
                self.assertEqual(layer.bandCount(), bands)

    def test_a_station_file_and_twelve_temperatures_are_zorvale_clis_too(self):
        normals = [-4.1, -2.6, 1.0, 5.2, 9.8, 13.1, 15.0, 14.2, 10.6, 5.9, 1.1, -2.8]
        station = self.path("station.csv")
        with open(station, "w") as f:
            f.write("month,temperature\n")
            for month, temperature in enumerate(normals, start=1):
                f.write("{},{}\n".format(month, temperature))
        listed = ",".join(str(t) for t in normals)
        expected = self.path("expected.tif")
        cli = run_cli(
            ["--dem", self.dem, "--anchor-temperature", listed, "--anchor-elevation", "1200",
             "--month", "all", "--out", expected]
        )
        self.assertEqual(cli.returncode, 0, cli.stderr)
        for name, more in (
            ("a station file", {"STATION_FILE": station}),
            ("twelve temperatures", {"STATION_TEMPERATURES": listed}),
        ):
            with self.subTest(name):
                output = self.path("year_{}.tif".format(len(os.listdir(self.folder))))
                parameters = dict(INPUT=self.dem, OUTPUT=output, STATION_ELEVATION=1200, **more)
                processing.run("zorvale:yeartemperatures", parameters)
                self.assertEqual(raster(output), raster(expected))
        with self.assertRaises(QgsProcessingException) as failed:
            processing.run(
                "zorvale:yeartemperatures",
                dict(INPUT=self.dem, OUTPUT=self.path("both.tif"), STATION_FILE=station, **STATION),
            )
        self.assertIn("in one way", str(failed.exception))

    def test_the_model_a_lapse_table_and_the_unit_are_zorvale_clis_options(self):
        for name, more, options in model_cases(self.folder):
            with self.subTest(name):
                output = self.path("year{}.tif".format(len(os.listdir(self.folder))))
                parameters = dict(INPUT=self.dem, MONTHS=[0, 6], OUTPUT=output, **STATION)
                parameters.update(more)
                processing.run("zorvale:yeartemperatures", parameters)
                expected = self.path("expected.tif")
                cli = run_cli(
                    ["--dem", self.dem] + STATION_ARGS + ["--month", "1,7", "--out", expected]
                    + options
                )
                self.assertEqual(cli.returncode, 0, cli.stderr)
                self.assertEqual(raster(output), raster(expected))

    def test_a_station_files_elevation_holds_when_none_is_given(self):
        with_elevation = self.path("with_elevation.csv")
        with open(with_elevation, "w") as f:
            f.write("month,temperature,elevation\n1,-4.1,1340\n7,15.0,1340\n")
        without = self.path("without.csv")
        with open(without, "w") as f:
            f.write("month,temperature\n1,-4.1\n7,15.0\n")
        expected = self.path("expected.tif")
        cli = run_cli(["--dem", self.dem, "--station", with_elevation, "--out", expected])
        self.assertEqual(cli.returncode, 0, cli.stderr)
        output = self.path("year.tif")
        processing.run(
            "zorvale:yeartemperatures",
            dict(INPUT=self.dem, STATION_FILE=with_elevation, MONTHS=[0, 6], OUTPUT=output),
        )
        self.assertEqual(raster(output), raster(expected))
        # The elevation given holds for a file without one.
        processing.run(
            "zorvale:yeartemperatures",
            dict(INPUT=self.dem, STATION_FILE=without, STATION_ELEVATION=1340, MONTHS=[0, 6],
                 OUTPUT=self.path("given.tif")),
        )
        self.assertEqual(raster(self.path("given.tif")), raster(expected))
        # Neither: zorvale-cli's own message, and nothing written.
        refused = run_cli(["--dem", self.dem, "--station", without, "--month", "1,7", "--out",
                           self.path("none.tif")])
        self.assertEqual(refused.returncode, 2)
        with self.assertRaises(QgsProcessingException) as failed:
            processing.run(
                "zorvale:yeartemperatures",
                dict(INPUT=self.dem, STATION_FILE=without, MONTHS=[0, 6],
                     OUTPUT=self.path("none.tif")),
            )
        self.assertEqual(str(failed.exception), refused.stderr.strip())
        self.assertFalse(os.path.exists(self.path("none.tif")))

    def test_an_output_that_is_not_a_geotiff_is_refused_before_anything_runs(self):
        with self.assertRaises(QgsProcessingException) as failed:
            processing.run(
                "zorvale:yeartemperatures",
                dict(INPUT=self.dem, OUTPUT=self.path("year.asc"), **STATION),
            )
        self.assertIn("one GeoTIFF with a band per month", str(failed.exception))
        self.assertEqual(self.files(), ["dem.tif"])


class Failures(Scratch):
    def test_a_bad_cell_fails_with_zorvale_clis_message_and_leaves_the_old_output(self):
        dem = self.path("bad.tif")
        # A NaN cell where the no-data value is not NaN is an error in zorvale-cli.
        write_dem(
            dem,
            5,
            6,
            cells=lambda row, column: numpy.where((row == 3) & (column == 4), numpy.nan, 1300.0),
        )
        expected = cli_run(dem, "7", self.path("cli.tif"))
        self.assertEqual(expected.returncode, 1)
        message = expected.stderr.strip()
        self.assertTrue(message.startswith("zorvale-cli: ") and "\n" not in message, message)
        output = self.path("t.tif")
        with open(output, "wb") as f:
            f.write(b"an earlier grid")
        for algorithm_id, month in (
            ("zorvale:meanmonthlytemperature", "MONTH"),
            ("zorvale:yeartemperatures", "MONTHS"),
        ):
            with self.subTest(algorithm_id):
                parameters = {"INPUT": dem, month: 6, "OUTPUT": output, **STATION}
                with self.assertRaises(QgsProcessingException) as failed:
                    processing.run(algorithm_id, parameters)
                self.assertEqual(str(failed.exception), message.replace("cli.tif", "t.tif"))
                self.assertEqual(read_bytes(output), b"an earlier grid")
        self.assertEqual(self.files(), ["bad.tif", "t.tif"])

    def test_the_zorvale_cli_run_is_the_one_zorvale_cli_names(self):
        dem = self.path("dem.tif")
        write_dem(dem, 3, 3)
        said = Said()
        processing.run(
            "zorvale:meanmonthlytemperature",
            dict(INPUT=dem, MONTH=0, OUTPUT=self.path("t.tif"), **STATION),
            feedback=said,
        )
        self.assertEqual(len(said.commands), 1, said.commands)
        self.assertTrue(said.commands[0].startswith(ARGS.cli + " --dem "), said.commands)
        # Named and missing, it is said, and no other zorvale-cli is run in its place.
        missing = self.path("no-such-zorvale-cli")
        with mock.patch.dict(os.environ, {"ZORVALE_CLI": missing}):
            with self.assertRaises(QgsProcessingException) as failed:
                processing.run(
                    "zorvale:meanmonthlytemperature",
                    dict(INPUT=dem, MONTH=0, OUTPUT=self.path("u.tif"), **STATION),
                )
        self.assertIn("ZORVALE_CLI=" + missing, str(failed.exception))
        self.assertFalse(os.path.exists(self.path("u.tif")))

    def test_without_zorvale_cli_the_message_says_how_to_install_it(self):
        dem = self.path("dem.tif")
        write_dem(dem, 3, 3)
        environment = {key: value for key, value in os.environ.items() if key != "ZORVALE_CLI"}
        environment["PATH"] = "/nonexistent"
        # Nothing beside the plugin either, whatever this machine has installed.
        import zorvale.zorvale_cli

        empty = self.path("bin")
        os.mkdir(empty)
        patches = [
            mock.patch.dict(os.environ, environment, clear=True),
            mock.patch.object(zorvale.zorvale_cli, "PROGRAM_FOLDER_FROM_PLUGIN", empty),
        ]
        for patch in patches:
            patch.start()
            self.addCleanup(patch.stop)
        with self.assertRaises(QgsProcessingException) as failed:
            processing.run(
                "zorvale:meanmonthlytemperature",
                dict(INPUT=dem, MONTH=0, OUTPUT=self.path("t.tif"), **STATION),
            )
        self.assertIn("zorvale-cli", str(failed.exception))
        self.assertIn("Install the zorvale package", str(failed.exception))
        self.assertIn("PATH", str(failed.exception))


# Five stations over the 41 x 37 cells of the test DEM (x 500000 to 501230, y 5198890 to
# 5200000): "Col" stands on a cell's centre, "Eck, Ost" has a comma in its name, and "Dorf"
# has no April.
STATIONS = [
    ("Alm", 500100.0, 5199900.0, 850.0, (-1.5, 6.25, 15.0)),
    ("Brunn", 501000.0, 5199100.0, 1320.5, (-3.0, 4.0, 13.1)),
    ("Col", 500615.0, 5199445.0, 1780.0, (-6.2, 1.5, 10.4)),
    ("Dorf", 500300.0, 5199000.0, 1050.0, (-2.0, None, 14.2)),
    ("Eck, Ost", 501200.0, 5199800.0, 2400.0, (-9.0, -1.0, 7.5)),
]
# The month fields as a layer may name them; "Janitor" and "13" are no months.
MONTH_FIELDS = ("Jan", "APRIL", "7")


def stations_layer(stations=STATIONS, crs=CRS, named=True, elevation="Elevation"):
    """A memory layer of points with the stations' fields, an x field that is no coordinate,
    and fields that are no months."""
    fields = ([("Name", QVariant.String)] if named else []) + [
        ("x", QVariant.String),
        (elevation, QVariant.Double),
        ("Janitor", QVariant.Double),
        ("13", QVariant.Double),
    ] + [(month, QVariant.Double) for month in MONTH_FIELDS]
    layer = QgsVectorLayer("Point?crs=" + crs, "stations", "memory")
    provider = layer.dataProvider()
    provider.addAttributes([QgsField(name, kind) for name, kind in fields])
    layer.updateFields()
    features = []
    for name, x, y, height, months in stations:
        feature = QgsFeature(layer.fields())
        feature.setGeometry(QgsGeometry.fromPointXY(QgsPointXY(x, y)))
        values = ([name] if named else []) + ["no coordinate", height, 99.0, 98.0] + list(months)
        feature.setAttributes(values)
        features.append(feature)
    provider.addFeatures(features)
    return layer


def write_stations_csv(path, stations):
    """The stations file zorvale-cli reads, as a user would write it for the same stations."""
    with open(path, "w", newline="") as f:
        writer = csv.writer(f, lineterminator="\n")
        writer.writerow(["name", "x", "y", "elevation", "jan", "apr", "jul"])
        for name, x, y, height, months in stations:
            writer.writerow(
                [name, repr(x), repr(y), repr(height)]
                + ["" if value is None else repr(value) for value in months]
            )
    return path


def project_transform(source, destination):
    return QgsCoordinateTransform(
        QgsCoordinateReferenceSystem(source),
        QgsCoordinateReferenceSystem(destination),
        QgsProject.instance().transformContext(),
    )


def without_stations_file(message):
    """A message about a stations file, with the file's path taken out."""
    return re.sub(r"[^\s'\"]*\.csv", "STATIONS.csv", message)


class SeveralStations(Scratch):
    """Monthly temperatures from several stations against zorvale-cli with the same stations
    in its stations file, cell for cell."""

    def setUp(self):
        super().setUp()
        self.dem = self.path("dem.tif")
        write_dem(self.dem, 37, 41)
        self.csv = write_stations_csv(self.path("stations.csv"), STATIONS)

    def run_stations(self, stations, output, **more):
        parameters = dict(INPUT=self.dem, STATIONS=stations, OUTPUT=output)
        parameters.update(more)
        return processing.run("zorvale:stationstemperatures", parameters)

    def expected(self, options, stations_csv=None, out="expected.tif"):
        expected = self.path(out)
        cli = run_cli(
            ["--dem", self.dem, "--stations", stations_csv or self.csv, "--out", expected]
            + options
        )
        self.assertEqual(cli.returncode, 0, cli.stderr)
        return expected

    def layers(self):
        """The same stations in three formats QGIS reads, one of them in longitude and
        latitude, each with the stations file zorvale-cli gets for it."""
        memory = stations_layer()
        geopackage = self.path("stations.gpkg")
        written = QgsVectorFileWriter.writeAsVectorFormatV2(
            memory,
            geopackage,
            QgsProject.instance().transformContext(),
            QgsVectorFileWriter.SaveVectorOptions(),
        )
        self.assertEqual(written[0], QgsVectorFileWriter.NoError, written)
        # A table of longitudes and latitudes, as stations are often listed; QGIS converts
        # them into the DEM's coordinates, which zorvale-cli then reads.
        to_degrees = project_transform(CRS, "EPSG:4326")
        to_dem = project_transform("EPSG:4326", CRS)
        table = self.path("stations_lonlat.csv")
        converted = []
        with open(table, "w", newline="") as f:
            writer = csv.writer(f, lineterminator="\n")
            writer.writerow(["name", "lon", "lat", "x", "elevation"] + list(MONTH_FIELDS))
            for name, x, y, height, months in STATIONS:
                degrees = to_degrees.transform(QgsPointXY(x, y))
                writer.writerow(
                    [name, repr(degrees.x()), repr(degrees.y()), "no coordinate", repr(height)]
                    + ["" if value is None else repr(value) for value in months]
                )
                back = to_dem.transform(QgsPointXY(degrees.x(), degrees.y()))
                converted.append((name, back.x(), back.y(), height, months))
        text = QgsVectorLayer(
            "file://{}?type=csv&xField=lon&yField=lat&crs=EPSG:4326&detectTypes=yes".format(table),
            "stations_lonlat",
            "delimitedtext",
        )
        self.assertTrue(text.isValid())
        return [
            ("a memory layer", memory, self.csv),
            ("a GeoPackage", geopackage, self.csv),
            (
                "a CSV table in longitude and latitude",
                text,
                write_stations_csv(self.path("converted.csv"), converted),
            ),
        ]

    def test_every_format_gives_zorvale_clis_grid_of_the_same_stations(self):
        for name, layer, stations_csv in self.layers():
            with self.subTest(name):
                output = self.path("t{}.tif".format(len(os.listdir(self.folder))))
                said = Said()
                result = processing.run(
                    "zorvale:stationstemperatures",
                    dict(INPUT=self.dem, STATIONS=layer, OUTPUT=output),
                    feedback=said,
                )
                self.assertEqual(result["OUTPUT"], output)
                expected = self.expected([], stations_csv)
                self.assertEqual(raster(output), raster(expected))
                # Every month the layer has a field for, in calendar order.
                self.assertEqual(len(raster(output)[1]), 3)
                self.assertTrue(said.commands[0].startswith(ARGS.cli + " --dem "))
                self.assertIn(" --stations ", said.commands[0])

    def test_the_parameters_are_zorvale_clis_options(self):
        table = write_lapse_table(self.path("rates.csv"))
        default = self.path("default.tif")
        self.run_stations(stations_layer(), default)
        # The default method (local regression) takes elevation into its fit: the lapse
        # rates' parameters show with inverse distance.
        idw = {"METHOD": 1}
        cases = [
            ("months chosen", {"MONTHS": [6, 0]}, ["--month", "1,7"]),
            ("one month into an ESRI ASCII grid", {"MONTHS": [3], "OUTPUT": self.path("apr.asc")},
             ["--month", "4"]),
            ("another power of the distances", {"IDW_POWER": 1.0, **idw},
             ["--idw-power", "1", "--method", "idw"]),
            ("kriging", {"METHOD": 4}, ["--method", "kriging"]),
            ("the two nearest stations", {"NEIGHBOURS": 2}, ["--neighbours", "2"]),
            # Asked for, the rates are fitted as a network that allows it has them by default.
            ("lapse rates fitted from the stations", {"FIT_LAPSE_RATES": True},
             ["--fit-lapse-rates"], "as by default"),
            ("any fitted rate accepted", {"FIT_LAPSE_RATES": True, "ACCEPT_ANY_RATE": True},
             ["--fit-lapse-rates", "--accept-any-rate"], "as by default"),
            ("the built-in table", {"MODEL": 1, **idw}, ["--model", "banded", "--method", "idw"]),
            ("the layered model", {"MODEL": 2, **idw}, ["--model", "layered", "--method", "idw"]),
            ("a lapse table", {"LAPSE_TABLE": table, **idw},
             ["--lapse-table", table, "--method", "idw"]),
            # Fitted rates take feet and metres alike: the built-in table shows the unit.
            ("elevations in feet", {"ELEVATION_UNIT": 2, "MODEL": 1, **idw},
             ["--elevation-unit", "ft", "--model", "banded", "--method", "idw"]),
        ]
        for name, more, options, *as_default in cases:
            with self.subTest(name):
                output = more.pop("OUTPUT", None) or self.path(
                    "t{}.tif".format(len(os.listdir(self.folder)))
                )
                self.run_stations(stations_layer(), output, **more)
                if output.endswith(".asc"):
                    expected = self.expected(options, out="expected.asc")
                    self.assertEqual(read_bytes(output), read_bytes(expected))
                    continue
                expected = self.expected(options)
                self.assertEqual(raster(output), raster(expected))
                if as_default:
                    self.assertEqual(raster(output)[1], raster(default)[1])
                else:
                    self.assertNotEqual(raster(output)[1], raster(default)[1])

    def test_the_standard_errors_are_zorvale_clis_error_grid(self):
        errors = self.path("errors.tif")
        result = self.run_stations(
            stations_layer(), self.path("t.tif"), METHOD=4, ERROR_OUTPUT=errors
        )
        self.assertEqual(result["ERROR_OUTPUT"], errors)
        expected = self.path("expected_errors.tif")
        self.expected(["--method", "kriging", "--error-out", expected])
        self.assertEqual(raster(errors), raster(expected))

    def test_the_cross_validation_table_names_the_stations_or_their_feature_ids(self):
        table = self.path("loo.csv")
        self.run_stations(
            stations_layer(), self.path("t.tif"), CROSS_VALIDATION=table, FIT_LAPSE_RATES=True
        )
        expected_table = self.path("expected_loo.csv")
        self.expected(["--fit-lapse-rates", "--cross-validate", expected_table])
        self.assertEqual(read_bytes(table), read_bytes(expected_table))
        self.assertIn(b"Eck, Ost", read_bytes(table))

        # Without a name field, a station is named by its feature's id.
        unnamed = stations_layer(named=False)
        ids = [str(feature.id()) for feature in unnamed.getFeatures()]
        by_id = write_stations_csv(
            self.path("by_id.csv"),
            [(fid,) + station[1:] for fid, station in zip(ids, STATIONS)],
        )
        self.run_stations(
            unnamed, self.path("u.tif"), CROSS_VALIDATION=self.path("loo_ids.csv")
        )
        self.expected(["--cross-validate", self.path("expected_ids.csv")], by_id, "ids.tif")
        self.assertEqual(read_bytes(self.path("loo_ids.csv")),
                         read_bytes(self.path("expected_ids.csv")))

    def test_the_elevation_field_may_be_chosen_and_is_needed(self):
        layer = stations_layer(elevation="height_m")
        output = self.path("t.tif")
        self.run_stations(layer, output, ELEVATION_FIELD="height_m")
        self.assertEqual(raster(output), raster(self.expected([])))
        with self.assertRaises(QgsProcessingException) as failed:
            self.run_stations(layer, self.path("u.tif"))
        message = str(failed.exception)
        self.assertTrue(
            message.startswith("zorvale-cli: stations: the header row names no elevation column "),
            message,
        )
        self.assertIn("height_m", message)
        self.assertFalse(os.path.exists(self.path("u.tif")))

    def test_a_table_without_geometry_with_x_and_y_fields_is_taken_as_zorvale_cli_reads_it(self):
        # As QGIS opens a CSV file: a table, no points; and the same table in memory, and one
        # with semicolons and decimal commas, as a European export writes it.
        european = self.path("stations_semicolons.csv")
        with open(self.csv, encoding="utf-8") as wide, open(european, "w", encoding="utf-8") as f:
            for line in wide.read().split("\n"):
                f.write(";".join(
                    field.replace(".", ",") for field in next(csv.reader([line]))
                ) + "\r\n" if line else "")
        memory = QgsVectorLayer("None", "table", "memory")
        memory.dataProvider().addAttributes(
            [QgsField("Station", QVariant.String), QgsField("X", QVariant.Double),
             QgsField("Y", QVariant.Double), QgsField("Altitude", QVariant.Double)]
            + [QgsField(month, QVariant.Double) for month in MONTH_FIELDS]
        )
        memory.updateFields()
        features = []
        for name, x, y, height, months in STATIONS:
            feature = QgsFeature(memory.fields())
            feature.setAttributes([name, x, y, height] + list(months))
            features.append(feature)
        memory.dataProvider().addFeatures(features)
        tables = [
            ("a CSV file opened by QGIS", QgsVectorLayer(self.csv, "stations", "ogr")),
            ("a table in memory", memory),
            ("semicolons and decimal commas", QgsVectorLayer(european, "european", "ogr")),
        ]
        expected = self.expected([])
        for name, layer in tables:
            with self.subTest(name):
                self.assertTrue(layer.isValid())
                self.assertFalse(layer.isSpatial())
                output = self.path("t{}.tif".format(len(os.listdir(self.folder))))
                self.run_stations(layer, output)
                self.assertEqual(raster(output), raster(expected))

    def test_the_examples_stations_table_on_the_example_grid_is_zorvale_clis_grid(self):
        examples = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
        dem = os.path.join(examples, "mountains.asc")
        table = os.path.join(examples, "mountain_stations.csv")
        layer = QgsVectorLayer(table, "mountain_stations", "ogr")
        self.assertTrue(layer.isValid())
        self.assertFalse(layer.isSpatial())
        output = self.path("july.tif")
        processing.run(
            "zorvale:stationstemperatures",
            dict(INPUT=dem, STATIONS=layer, MONTHS=[6], OUTPUT=output),
        )
        expected = self.path("expected.tif")
        cli = run_cli(["--dem", dem, "--stations", table, "--month", "7", "--out", expected])
        self.assertEqual(cli.returncode, 0, cli.stderr)
        self.assertEqual(raster(output), raster(expected))
        del layer

    def test_a_mistake_in_a_table_file_names_that_file_as_zorvale_cli_does(self):
        table = self.path("my_stations.csv")
        with open(table, "w") as f:
            f.write("name;x;y;elevation;jul\nAlm;500100;5199900;850;warm\n")
        refused = run_cli(["--dem", self.dem, "--stations", table, "--out", self.path("c.tif")])
        self.assertEqual(refused.returncode, 2, refused.stderr)
        # The file named as qgis_process names it; QGIS opens it as a table.
        with self.assertRaises(QgsProcessingException) as failed:
            self.run_stations(table, self.path("t.tif"))
        self.assertEqual(str(failed.exception), refused.stderr.strip())
        self.assertIn(table + ": line 2, column 5: ", str(failed.exception))

    def test_a_mistake_in_the_stations_is_zorvale_clis_message_and_the_old_output_stays(self):
        twice = [STATIONS[0], ("Alm",) + STATIONS[1][1:]] + STATIONS[2:]
        layer = stations_layer(twice)
        ids = [feature.id() for feature in layer.getFeatures()]
        cases = [
            ("the same name twice", layer, {},
             "zorvale-cli: stations: feature {}, field Name: the station 'Alm' is named twice, "
             "also on feature {}".format(ids[1], ids[0])),
            ("a month no station has, asked", stations_layer(), {"MONTHS": [1]},
             "zorvale-cli: stations: no station has a temperature for February, a month asked"),
        ]
        for name, layer, more, said in cases:
            with self.subTest(name):
                output = self.path("t.tif")
                with open(output, "wb") as f:
                    f.write(b"an earlier grid")
                with self.assertRaises(QgsProcessingException) as failed:
                    self.run_stations(layer, output, **more)
                # The layer and its features, not the file written for zorvale-cli.
                self.assertEqual(str(failed.exception), said)
                self.assertEqual(read_bytes(output), b"an earlier grid")


class Cancel(Scratch):
    def test_cancel_stops_zorvale_cli_and_leaves_the_old_output_and_nothing_else(self):
        dem = self.path("large.tif")
        write_dem(
            dem, 1800, 1800, cells=lambda row, column: 800.0 + (row * 7 + column * 3) % 3000
        )
        output = self.path("year.tif")
        with open(output, "wb") as f:
            f.write(b"an earlier grid")

        feedback = QgsProcessingFeedback()
        seen = []

        def on_progress(percent):
            seen.append(percent)
            if 0 < percent < 100:
                feedback.cancel()

        feedback.progressChanged.connect(on_progress)
        with self.assertRaises(QgsProcessingException) as failed:
            processing.run(
                "zorvale:yeartemperatures",
                dict(INPUT=dem, OUTPUT=output, **STATION),
                feedback=feedback,
            )
        self.assertEqual(str(failed.exception), "zorvale-cli: interrupted; nothing was written")
        self.assertTrue(any(0 < p < 100 for p in seen), seen)
        self.assertEqual(read_bytes(output), b"an earlier grid")
        self.assertEqual(self.files(), ["large.tif", "year.tif"])


def qgis_process_program():
    """Debian's qgis_process is a script that passes QGIS 3.22's qgis_process an option it does
    not know (--noversioncheck); the program itself is beside it as qgis_process.bin."""
    for name in ("qgis_process.bin", "qgis_process"):
        found = shutil.which(name)
        if found:
            return found
    return None


class InstalledPlugin(Scratch):
    """The plugin as cmake --install puts it, found by qgis_process, and finding zorvale-cli
    beside it in the same prefix."""

    @classmethod
    def setUpClass(cls):
        cls.program = qgis_process_program()
        if cls.program is None:
            raise unittest.SkipTest("qgis_process is not installed")
        cls.prefix = tempfile.mkdtemp(prefix="zorvale-prefix.")
        subprocess.run(
            ["cmake", "--install", ARGS.build, "--prefix", cls.prefix],
            check=True,
            stdout=subprocess.DEVNULL,
        )
        cls.home = os.path.join(cls.prefix, "home")
        os.mkdir(cls.home)
        cls.environment = dict(
            {key: value for key, value in os.environ.items() if key != "ZORVALE_CLI"},
            HOME=cls.home,  # QGIS's settings, with the plugin enabled, go here
            XDG_RUNTIME_DIR=cls.home,
            QGIS_PLUGINPATH=os.path.join(cls.prefix, "share", "qgis", "python", "plugins"),
            PATH="/usr/bin:/bin",  # no zorvale-cli here: the one beside the plugin is used
            QT_QPA_PLATFORM="offscreen",
        )
        enabled = cls.qgis_process(["plugins", "enable", "zorvale"])
        if enabled.returncode != 0:
            raise AssertionError("qgis_process plugins enable zorvale: " + enabled.stderr)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, True)

    @classmethod
    def qgis_process(cls, args):
        return subprocess.run(
            [cls.program] + args,
            env=cls.environment,
            stdin=subprocess.DEVNULL,
            capture_output=True,
            text=True,
            timeout=120,
        )

    def test_list_shows_the_three_algorithms(self):
        listed = self.qgis_process(["list"])
        self.assertEqual(listed.returncode, 0, listed.stderr)
        for line in (
            "\tzorvale:meanmonthlytemperature\tMean monthly temperature from elevation",
            "\tzorvale:yeartemperatures\tMonthly temperatures for a year",
            "\tzorvale:stationstemperatures\tMonthly temperatures from several stations",
        ):
            self.assertIn(line, listed.stdout)

    def test_run_writes_what_zorvale_cli_writes_and_a_failure_exits_non_zero(self):
        dem = self.path("dem.tif")
        write_dem(dem, 13, 17)
        output = self.path("july.tif")
        ran = self.qgis_process(
            [
                "run",
                "zorvale:meanmonthlytemperature",
                "--",
                "INPUT=" + dem,
                "STATION_ELEVATION=1200",
                "STATION_TEMPERATURE=15.5",
                "MONTH=6",
                "OUTPUT=" + output,
            ]
        )
        self.assertEqual(ran.returncode, 0, ran.stdout + ran.stderr)
        self.assertIn(os.path.join(self.prefix, "bin", "zorvale-cli") + " --dem", ran.stdout)
        expected = self.path("expected.tif")
        cli = cli_run(dem, "7", expected)
        self.assertEqual(cli.returncode, 0, cli.stderr)
        self.assertEqual(raster(output), raster(expected))

        missing = self.qgis_process(
            [
                "run",
                "zorvale:yeartemperatures",
                "--",
                "INPUT=" + dem,
                "STATION_ELEVATION=1200",
                "STATION_TEMPERATURE=15.5",
                "OUTPUT=" + self.path("no-such-folder/year.tif"),
            ]
        )
        self.assertNotEqual(missing.returncode, 0)
        self.assertIn(
            "zorvale-cli: " + self.path("no-such-folder/year.tif"), missing.stdout + missing.stderr
        )

    def test_a_year_sent_to_an_esri_ascii_grid_is_refused_once_before_the_run(self):
        dem = self.path("dem.tif")
        write_dem(dem, 5, 7)
        output = self.path("year.asc")
        refused = self.qgis_process(
            [
                "run",
                "zorvale:yeartemperatures",
                "--",
                "INPUT=" + dem,
                "STATION_ELEVATION=1200",
                "STATION_TEMPERATURE=15.5",
                "OUTPUT=" + output,
            ]
        )
        self.assertNotEqual(refused.returncode, 0)
        said = refused.stdout + refused.stderr
        refusal = output + ": the months are written into one GeoTIFF with a band per month"
        self.assertEqual(said.count(refusal), 1, said)
        self.assertNotIn("zorvale-cli --dem", said)
        self.assertEqual(self.files(), ["dem.tif"])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--plugins", required=True, help="the folder of the built zorvale/")
    parser.add_argument("--build", required=True, help="the build folder, for cmake --install")
    ARGS, rest = parser.parse_known_args()
    # The build's zorvale-cli, which the plugin from the build runs and the tests compare
    # with; the installed plugin finds the one installed beside it.
    if not os.environ.get("ZORVALE_CLI"):
        parser.error("ZORVALE_CLI must name the zorvale-cli of the build")
    ARGS.cli = os.environ["ZORVALE_CLI"] = os.path.abspath(os.environ["ZORVALE_CLI"])
    # QGIS keeps its settings and caches below HOME: a scratch one, not the user's.
    home = tempfile.mkdtemp(prefix="zorvale-qgis-home.")
    os.environ["HOME"] = home
    os.environ["XDG_RUNTIME_DIR"] = home
    plugin = start_qgis(ARGS.plugins)
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    plugin.unload()
    QGIS.exitQgis()
    shutil.rmtree(home, True)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
