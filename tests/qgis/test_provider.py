#!/usr/bin/env python3
"""Zorvale's QGIS plugin run as QGIS runs it: a headless QgsApplication with Debian's
python3-qgis, the provider registered and its algorithms run with processing.run on GeoTIFFs
with a coordinate system, each output compared cell for cell with what zorvale-cli writes for
the same inputs; failures and Cancel; and the installed plugin answering qgis_process.

Usage: test_provider.py --cli BUILD/cli/zorvale-cli --plugins BUILD/qgis --build BUILD
Exits with 77 (which CTest counts as skipped) where QGIS's Python bindings are missing.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None
SKIPPED = 77

try:
    os.environ["QT_QPA_PLATFORM"] = "offscreen"
    from qgis.core import (
        QgsApplication,
        QgsCoordinateReferenceSystem,
        QgsProcessingException,
        QgsProcessingFeedback,
        QgsRasterLayer,
    )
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


def write_dem(path, rows, columns, bands=1, nodata=-9999.0, cells=None):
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


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class Scratch(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="zorvale-qgis.")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def path(self, name):
        return os.path.join(self.folder, name)


class TheProvider(Scratch):
    def test_both_algorithms_are_in_the_group_climate_with_help_and_the_icon(self):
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
        }
        for algorithm_id, shown in names.items():
            algorithm = registry.algorithmById(algorithm_id)
            self.assertIsNotNone(algorithm, algorithm_id)
            self.assertEqual(algorithm.displayName(), shown)
            self.assertEqual(algorithm.group(), "Climate")
            for words in ("lapse rate", "carries the rate", "DEM's unit", "coordinate system"):
                self.assertIn(words, algorithm.shortHelpString())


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

    def test_an_output_that_is_not_a_geotiff_is_refused_before_anything_runs(self):
        with self.assertRaises(QgsProcessingException) as failed:
            processing.run(
                "zorvale:yeartemperatures",
                dict(INPUT=self.dem, OUTPUT=self.path("year.asc"), **STATION),
            )
        self.assertIn("one GeoTIFF with a band per month", str(failed.exception))
        self.assertEqual(sorted(os.listdir(self.folder)), ["dem.tif"])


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
        self.assertEqual(sorted(os.listdir(self.folder)), ["bad.tif", "t.tif"])

    def test_without_zorvale_cli_the_message_says_how_to_install_it(self):
        dem = self.path("dem.tif")
        write_dem(dem, 3, 3)
        path = os.environ["PATH"]
        os.environ["PATH"] = "/nonexistent"
        self.addCleanup(os.environ.__setitem__, "PATH", path)
        with self.assertRaises(QgsProcessingException) as failed:
            processing.run(
                "zorvale:meanmonthlytemperature",
                dict(INPUT=dem, MONTH=0, OUTPUT=self.path("t.tif"), **STATION),
            )
        self.assertIn("zorvale-cli", str(failed.exception))
        self.assertIn("Install the zorvale package", str(failed.exception))
        self.assertIn("PATH", str(failed.exception))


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
        self.assertEqual(sorted(os.listdir(self.folder)), ["large.tif", "year.tif"])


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
            os.environ,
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

    def test_list_shows_both_algorithms(self):
        listed = self.qgis_process(["list"])
        self.assertEqual(listed.returncode, 0, listed.stderr)
        for line in (
            "\tzorvale:meanmonthlytemperature\tMean monthly temperature from elevation",
            "\tzorvale:yeartemperatures\tMonthly temperatures for a year",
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


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True, help="the zorvale-cli of the build")
    parser.add_argument("--plugins", required=True, help="the folder of the built zorvale/")
    parser.add_argument("--build", required=True, help="the build folder, for cmake --install")
    ARGS, rest = parser.parse_known_args()
    ARGS.cli = os.path.abspath(ARGS.cli)
    # The plugin from the build finds zorvale-cli on PATH; the installed one finds it beside it.
    os.environ["PATH"] = os.path.dirname(ARGS.cli) + os.pathsep + os.environ.get("PATH", "")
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
