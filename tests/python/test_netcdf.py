"""zorvale-cli's NetCDF file as xarray reads it: a time axis of the months asked, the cells'
longitudes and latitudes, CF's names and units, and the GeoTIFF stack's very floats."""

import numpy
import rasterio
import xarray

from conftest import PLACE, mountain, run_cli, same_bits, write_dem


def test_xarray_reads_the_months_of_the_stack_on_a_time_axis(tmp_path):
    dem = tmp_path / "dem.tif"
    write_dem(dem, mountain(45, 70).astype(numpy.float32))
    months = ["--anchor-temperature", "15", "--anchor-elevation", "1200", "--month", "jun,jan,dec"]
    for out in ("t.nc", "t.tif"):
        done = run_cli("--dem", str(dem), "--out", str(tmp_path / out), "--quiet", *months)
        assert done.returncode == 0, done.stderr
    with rasterio.open(tmp_path / "t.tif") as raster:
        stack = raster.read()
        nodata = raster.nodata

    with xarray.open_dataset(tmp_path / "t.nc", mask_and_scale=False) as exact:
        assert exact.temperature.dims == ("time", "lat", "lon")
        assert exact.temperature.dtype == numpy.float32
        assert same_bits(exact.temperature.values, stack)
        assert exact.temperature.attrs["_FillValue"] == nodata
    with xarray.open_dataset(tmp_path / "t.nc") as dataset:
        temperature = dataset.temperature
        assert temperature.attrs["standard_name"] == "air_temperature"
        assert temperature.attrs["units"] == "degC"
        assert list(dataset.time.dt.month.values) == [6, 1, 12]
        assert str(dataset.time.values[1]) == "2001-01-16T12:00:00.000000000"
        bounds = dataset[dataset.time.attrs["bounds"]].values
        assert str(bounds[2][1]) == "2002-01-01T00:00:00.000000000"
        # No-data cells are NaN once xarray applies the fill value, and only those.
        assert numpy.array_equal(numpy.isnan(temperature.values), stack == nodata)
        west, size = PLACE[0], PLACE[1]
        assert numpy.allclose(dataset.lon.values, west + size * (numpy.arange(70) + 0.5))
        assert dataset.lat.values[0] > dataset.lat.values[-1]
        assert dataset.lon.attrs["units"] == "degrees_east"
        mapping = dataset[temperature.attrs["grid_mapping"]]
        assert mapping.attrs["grid_mapping_name"] == "latitude_longitude"
        assert list(dataset.station_temperature.values) == [15, 15, 15]
