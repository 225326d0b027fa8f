"""What the Python module's tests share: zorvale-cli's own grids, to hold the module to."""

import os
import pathlib
import subprocess

import numpy
import pytest
import rasterio
from rasterio.transform import Affine

CLI = os.environ.get("ZORVALE_CLI", "zorvale-cli")
EXAMPLES = pathlib.Path(os.environ.get("ZORVALE_EXAMPLES", "examples"))
# A grid of lon/lat cells over the example stations.
PLACE = (-120.5, 0.03, 0.0, 36.0, 0.0, -0.03)


def option_args(options):
    args = []
    for name, value in options.items():
        if value is True:
            args.append(f"--{name}")
        else:
            args += [f"--{name}", str(value)]
    return args


def write_dem(path, elevations, nodata=-9999, transform=PLACE, crs="EPSG:4326"):
    profile = dict(driver="GTiff", width=elevations.shape[1], height=elevations.shape[0],
                   count=1, dtype=elevations.dtype, nodata=nodata,
                   transform=Affine.from_gdal(*transform), crs=crs)
    with rasterio.open(path, "w", **profile) as raster:
        raster.write(elevations, 1)


def run_cli(*args):
    return subprocess.run([CLI, *args], capture_output=True, text=True)


@pytest.fixture
def cli_grid(tmp_path):
    """cli_grid(elevations, nodata, **options): what zorvale-cli writes, as float32 bands."""

    def grid(elevations, nodata=-9999, transform=PLACE, crs="EPSG:4326", **options):
        dem = tmp_path / "dem.tif"
        out = tmp_path / "t.tif"
        write_dem(dem, elevations, nodata, transform, crs)
        done = run_cli("--dem", str(dem), "--out", str(out), "--quiet", *option_args(options))
        assert done.returncode == 0, done.stderr
        with rasterio.open(out) as raster:
            bands = raster.read()
        return bands[0] if bands.shape[0] == 1 else bands

    return grid


def same_bits(a, b):
    a = numpy.asarray(a, numpy.float32)
    b = numpy.asarray(b, numpy.float32)
    return a.shape == b.shape and numpy.array_equal(a.view(numpy.uint32), b.view(numpy.uint32))


def mountain(rows=60, columns=80, seed=7):
    """Elevations over the bands, with no-data cells among them."""
    rng = numpy.random.default_rng(seed)
    ridge = numpy.add.outer(numpy.linspace(0, 2500, rows), numpy.linspace(0, 1500, columns))
    elevations = ridge + rng.normal(0, 300, (rows, columns))
    elevations[rng.random((rows, columns)) < 0.1] = -9999
    return elevations
