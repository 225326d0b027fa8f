"""zorvale.xarray.temperature: every chunking gives the whole grid's temperatures, on dask's
local schedulers and on a cluster of processes; the DEM's coordinates, place and no-data."""

import pathlib

import dask
import dask.array
import numpy
import pytest
import rioxarray
import xarray

import zorvale
import zorvale.xarray
from conftest import EXAMPLES, PLACE, mountain, same_bits, write_dem

STATIONS = str(EXAMPLES / "mountain_stations.csv")
KEYWORDS = dict(anchor_temperature=[15, 16.5], anchor_elevation=500, month=[7, 1])


@pytest.fixture(scope="module")
def cluster():
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as local:
        with distributed.Client(local) as client:
            yield client


def deep_first_band_cell():
    """Every cell below the bands or no-data until one band cell deep in the grid."""
    cells = numpy.full((40, 30), 600.0)
    cells[::3] = -9999
    cells[23, 17] = 1200  # the first band cell: its rate is carried over every chunk after it
    cells[31, 4] = 2000
    return cells


def no_data_rows():
    cells = mountain(40, 30, seed=3)
    cells[5:12] = -9999
    cells[20:33] = numpy.where(cells[20:33] > 990, -9999, cells[20:33])
    return cells


def a_band_of_chunks_without_band_cells():
    """Rows 10 to 19 (a band of chunks of 10 rows) hold no band cell; before and after do."""
    cells = mountain(40, 30, seed=5)
    cells[10:20] = numpy.clip(cells[10:20], 0, 950)
    return cells


GRIDS = [deep_first_band_cell, no_data_rows, a_band_of_chunks_without_band_cells]
CHUNKINGS = [(40, 30), (10, 30), (10, 7), (1, 30), (40, 1), (7, 11), (13, 4)]


def whole(cells, **keywords):
    return zorvale.temperature(cells, **keywords)


def chunked(cells, chunks, **keywords):
    dem = xarray.DataArray(dask.array.from_array(cells, chunks=chunks), dims=("y", "x"))
    return zorvale.xarray.temperature(dem, **keywords)


def test_the_carried_rate_crosses_chunks_in_these_grids():
    # Chunks swept each on their own would give other temperatures: the grids test the carry.
    for grid in GRIDS:
        cells = grid()
        parts = [zorvale.temperature(cells[r:r + 10, c:c + 7], **KEYWORDS)
                 for r in range(0, 40, 10) for c in range(0, 30, 7)]
        expected = whole(cells, **KEYWORDS)
        pieced = numpy.concatenate(
            [numpy.concatenate(parts[i * 5:(i + 1) * 5], axis=2) for i in range(4)], axis=1)
        assert not same_bits(pieced, expected)


@pytest.mark.parametrize("grid", GRIDS)
@pytest.mark.parametrize("chunks", CHUNKINGS)
def test_every_chunking_on_a_cluster_of_processes(cluster, grid, chunks):
    cells = grid()
    result = chunked(cells, chunks, **KEYWORDS)
    assert result.dims == ("month", "y", "x")
    assert list(result["month"].values) == [7, 1]
    assert same_bits(cluster.compute(result).result().values, whole(cells, **KEYWORDS))


@pytest.mark.parametrize("scheduler", ["sync", "threads", "processes"])
def test_local_schedulers(scheduler):
    cells = no_data_rows()
    result = chunked(cells, (9, 8), anchor_temperature=15, anchor_elevation=500, month=7)
    with dask.config.set(scheduler=scheduler):
        values = result.values
    assert result.dims == ("y", "x")
    expected = whole(cells, anchor_temperature=15, anchor_elevation=500, month=7)
    assert same_bits(values, expected)


@pytest.mark.parametrize("scheduler", ["sync", "threads"])
def test_the_files_are_read_once_when_the_graph_is_made(tmp_path, scheduler):
    # The request is built once for the whole graph: its chunks' tasks read no file, so a
    # stations file gone by the time the graph is computed changes nothing.
    stations = tmp_path / "stations.csv"
    stations.write_bytes(pathlib.Path(STATIONS).read_bytes())
    cells = mountain(40, 30, seed=11)
    keywords = dict(stations=str(stations), month="jun-aug", transform=PLACE, crs="EPSG:4326",
                    fit_lapse_rates=True, accept_any_rate=True)
    expected = whole(cells, **keywords)
    result = chunked(cells, (9, 8), **keywords)
    stations.unlink()
    with dask.config.set(scheduler=scheduler):
        assert same_bits(result.values, expected)


@pytest.mark.parametrize("method", [dict(), dict(method="local"), dict(method="auto")])
def test_stations_see_the_whole_network_from_every_chunk(cluster, method):
    cells = mountain(40, 30, seed=11)
    dem = xarray.DataArray(dask.array.from_array(cells, chunks=(9, 8)), dims=("y", "x"))
    keywords = dict(stations=STATIONS, month="jun-aug", transform=PLACE, crs="EPSG:4326",
                    **method)
    result = zorvale.xarray.temperature(dem, **keywords)
    assert same_bits(cluster.compute(result).result().values, whole(cells, **keywords))


def test_a_raster_keeps_its_place_no_data_and_chunks(tmp_path, cli_grid):
    cells = mountain(50, 40, seed=2).astype(numpy.float32)
    cells[cells == -9999] = -32768
    path = tmp_path / "dem.tif"
    write_dem(path, cells, nodata=-32768)
    dem = rioxarray.open_rasterio(path, chunks=(1, 16, 12))
    result = zorvale.xarray.temperature(dem, anchor_temperature=15, anchor_elevation=500,
                                        month=7)
    assert result.chunks == ((16, 16, 16, 2), (12, 12, 12, 4))
    assert result.rio.crs == dem.rio.crs
    assert result.rio.transform() == dem.rio.transform()
    assert result.rio.nodata == -32768
    assert result.attrs["units"] == "degC"
    numpy.testing.assert_array_equal(result["x"], dem["x"])
    expected = cli_grid(cells, -32768, **{"anchor-temperature": "15",
                                          "anchor-elevation": "500", "month": "7"})
    assert same_bits(result.values, expected)
    # Written back as a raster, the same cells.
    out = tmp_path / "t.tif"
    result.rio.to_raster(out)
    assert same_bits(rioxarray.open_rasterio(out).values[0], expected)


def test_mistakes_are_raised_before_anything_is_computed():
    dem = xarray.DataArray(dask.array.zeros((4, 4), chunks=2), dims=("y", "x"))
    with pytest.raises(ValueError, match="--month"):
        zorvale.xarray.temperature(dem, anchor_temperature=15, anchor_elevation=0, month=13)
