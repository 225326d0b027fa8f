"""Zorvale on xarray DataArrays: lazily, chunk by chunk with dask, on one machine or a cluster.

    import rioxarray, zorvale.xarray
    dem = rioxarray.open_rasterio("dem.tif", chunks=2048)
    t = zorvale.xarray.temperature(dem, anchor_temperature=15, anchor_elevation=500, month=7)
    t.rio.to_raster("t.tif", tiled=True)

Every chunking gives the temperatures zorvale.temperature gives for the whole grid, bit for
bit: the rate carried from cell to cell crosses chunk borders in reading order.
"""

import numpy
import xarray

from . import _chunks, _options, _zorvale

__all__ = ["temperature"]


def _grid_of(dem):
    """The DEM as a 2-D DataArray: a raster's single band taken as its band 1."""
    if dem.ndim == 3 and dem.shape[0] >= 1 and dem.dims[0] in ("band", "bands"):
        dem = dem.isel({dem.dims[0]: 0})
    if dem.ndim != 2:
        raise ValueError(f"the DEM must be a 2-D DataArray, found dimensions {dem.dims}")
    return dem


def _nodata_of(dem):
    rio = getattr(dem, "rio", None)
    if rio is not None and rio.nodata is not None:
        return float(rio.nodata)
    for where in (dem.attrs, dem.encoding):
        if "_FillValue" in where:
            return float(where["_FillValue"])
    return -9999.0


def _place_of(dem):
    """GDAL's six numbers and the coordinate system's WKT, from rioxarray; none without."""
    try:
        import rioxarray  # noqa: F401  (the .rio accessor)
    except ImportError:
        return None, ""
    if dem.rio.crs is None and "x" not in dem.coords:
        return None, ""
    try:
        transform = list(dem.rio.transform().to_gdal())
    except Exception:  # no coordinates to place it by
        transform = None
    crs = dem.rio.crs.to_wkt() if dem.rio.crs is not None else ""
    return transform, crs


def temperature(dem, anchor_temperature=None, anchor_elevation=None, month=None, *,
                nodata=None, lapse_table=None, model=None, elevation_unit=None, station=None,
                stations=None, stations_crs=None, transform=None, crs=None, idw_power=None,
                method=None, neighbours=None, fit_lapse_rates=False, accept_any_rate=False,
                threads=1, missing=None, normals=None, min_years=None):
    """The temperatures of a DEM DataArray (numpy- or dask-backed), as a lazy DataArray.

    The keywords are zorvale.temperature's. The DEM's no-data value (rio.nodata, else
    _FillValue, else -9999), place and coordinate system are its own unless given. The result
    has the DEM's coordinates and chunks, a `month` dimension first for several months, and
    CF attributes. `threads` are the engine's threads in each chunk's task: 1 leaves the
    parallel work to dask's workers.
    """
    import dask.array

    method_name = method
    dem = _grid_of(dem)
    if nodata is None:
        nodata = _nodata_of(dem)
    place, system = _place_of(dem)
    transform = _options.gdal_transform(transform) if transform is not None else place
    crs = _options.crs_text(crs) if crs is not None else system
    keywords = dict(anchor_temperature=anchor_temperature, anchor_elevation=anchor_elevation,
                    month=month, lapse_table=lapse_table, model=model,
                    elevation_unit=elevation_unit, station=station, stations=stations,
                    stations_crs=stations_crs, idw_power=idw_power, method=method,
                    neighbours=neighbours, threads=threads,
                    accept_any_rate=accept_any_rate, missing=missing,
                    normals=normals, min_years=min_years)
    # The request is built once, here: every mistake of the options is raised before anything
    # is computed, and every chunk's task runs it.
    request = _chunks.bound_request(crs, fit_lapse_rates, keywords)
    months = [float(m) for m in request.built().months]
    data = dem.data
    if not isinstance(data, dask.array.Array):
        data = dask.array.from_array(numpy.asarray(data), chunks=data.shape)
    run = dict(nodata=float(nodata), transform=transform, request=request)
    temperatures = _chunks.temperature_array(data, run, len(months))
    coords = {name: coord for name, coord in dem.coords.items()
              if set(coord.dims) <= set(dem.dims)}
    labels = [int(m) if m.is_integer() else m for m in months]
    if len(months) == 1:
        result = xarray.DataArray(temperatures[0], dims=dem.dims, coords=coords,
                                  name="temperature")
        result = result.assign_coords(month=labels[0])
    else:
        result = xarray.DataArray(temperatures, dims=("month",) + dem.dims,
                                  coords={**coords, "month": labels}, name="temperature")
    out_nodata = float(_zorvale.output_nodata(float(nodata)))
    method = "station temperature carried to each cell by monthly lapse rates"
    if stations is not None:
        method = "stations' temperatures carried to each cell by monthly lapse rates, " \
                 "weighted by inverse distance"
        if method_name not in (None, "idw"):
            method = f"stations interpolated by --method {method_name}"
    result.attrs.update({
        "units": "degC",
        "long_name": "mean monthly air temperature",
        "standard_name": "air_temperature",
        "history": f"zorvale: {method}",
    })
    if "grid_mapping" in dem.attrs:
        result.attrs["grid_mapping"] = dem.attrs["grid_mapping"]
    if "grid_mapping" in dem.encoding:
        result.encoding["grid_mapping"] = dem.encoding["grid_mapping"]
    try:
        import rioxarray  # noqa: F401
        if dem.rio.crs is not None:
            result = result.rio.write_crs(dem.rio.crs)
        result = result.rio.write_nodata(out_nodata, encoded=False)
    except ImportError:
        result.attrs["_FillValue"] = out_nodata
    return result
