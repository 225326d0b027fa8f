"""Zorvale: grids of mean monthly air temperature from a DEM by monthly lapse rates.

zorvale.temperature works on numpy arrays, in memory; zorvale.xarray.temperature on xarray
DataArrays, chunk by chunk with dask, on one machine or a cluster. Both give, cell for cell,
the temperatures zorvale-cli writes.
"""

import warnings as _warnings

import numpy as _numpy

from . import _options, _zorvale

__all__ = ["GridError", "lapse_table", "temperature"]


class GridError(ValueError):
    """A fault of one cell of the grid; `row` and `column` count from 0, as numpy indexes."""

    def __init__(self, message, row, column):
        super().__init__(message)
        self.row = row
        self.column = column


def _bind(crs, fit_lapse_rates, keywords):
    """The request of the keywords, built once (files read, rates fitted); mistakes raised."""
    options, rows = _options.run_options(**keywords)
    return _zorvale.bind(options, bool(fit_lapse_rates), rows, _options.crs_text(crs), GridError)


def _run(elevations, request, nodata, transform, row_lapses):
    # A masked array's masked cells are no-data; the module reads the mask beside the cells.
    mask = _numpy.ma.getmask(elevations)
    mask = None if mask is _numpy.ma.nomask else mask
    elevations = _numpy.asarray(_numpy.ma.getdata(elevations))
    nodata = float("nan") if nodata is None else float(nodata)
    temperatures, left, warned = _zorvale.temperature(
        elevations, request, nodata, _options.gdal_transform(transform), row_lapses, mask,
        GridError)
    for line in warned:
        _warnings.warn(line, stacklevel=3)
    return temperatures, left


def temperature(elevations, anchor_temperature=None, anchor_elevation=None, month=None, *,
                nodata=-9999, lapse_table=None, model=None, elevation_unit=None, station=None,
                stations=None, stations_crs=None, transform=None, crs=None, idw_power=None,
                method=None, neighbours=None, fit_lapse_rates=False, accept_any_rate=False,
                threads=None, missing=None, normals=None, min_years=None):
    """The temperatures of a 2-D array of elevations, as zorvale-cli writes them.

    elevations: any integer or floating-point type; cells equal to `nodata` (None: NaN) are
    no-data. Every other keyword is the command line's option of that name: `month` as
    --month takes it (7, "jul", "jun-aug", "all", or a list), `anchor_temperature` one value or
    one per month, `lapse_table` a file's path or rows (month, lower, upper, rate), `stations`
    a stations file in any layout the command line reads, placed on the grid by `transform`
    (GDAL's six numbers, or an Affine) and `crs` (WKT, "EPSG:32633", or a CRS object);
    `missing` its code of a missing value (-9999), `normals` the years a series is averaged over
    ("1991-2020") and `min_years` the fewest of them a month needs; `method` ("idw", "local",
    "spline", "kriging" or "auto") and `neighbours` (K) as --method and --neighbours take them.

    Returns float32 (rows, columns) for one month, (months, rows, columns) for several; no-data
    cells hold the value a raster of the run would (the no-data value where float32 holds it,
    else -9999). Mistakes raise ValueError in the command line's words, a fault of a cell
    GridError, a file that cannot be read OSError; Ctrl-C stops the run.
    """
    request = _bind(crs, fit_lapse_rates,
                    dict(anchor_temperature=anchor_temperature,
                         anchor_elevation=anchor_elevation, month=month,
                         lapse_table=lapse_table, model=model, elevation_unit=elevation_unit,
                         station=station, stations=stations, stations_crs=stations_crs,
                         idw_power=idw_power, method=method, neighbours=neighbours,
                         threads=threads, accept_any_rate=accept_any_rate,
                         missing=missing, normals=normals, min_years=min_years))
    temperatures, _ = _run(elevations, request, nodata, transform, None)
    return temperatures[0] if temperatures.shape[0] == 1 else temperatures


def lapse_table():
    """The built-in lapse table: rows (month, lower, upper, rate), a band (lower, upper] each."""
    return [(int(month), lower, upper, rate)
            for month, lower, upper, rate in _zorvale.built_in_rows()]
