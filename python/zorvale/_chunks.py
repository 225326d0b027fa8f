"""The temperatures of a chunked grid, chunk by chunk, as the whole grid's in one pass.

The banded model carries the rate of the last band cell before a cell, in the whole grid's
reading order, so a chunk's cells depend on the chunks before it. Three kinds of task make
that small:

1. for each chunk, the lapse index each of its rows leaves (its last band cell's, or 0),
   found by sweeping the chunk with every row entered with none;
2. for each band of chunks (the chunks side by side), in order, the lapse index entering each
   row part of its chunks, from those of the band and what the band before left;
3. for each chunk, its temperatures, each row entered with its own.

No task holds more than its chunk and vectors of a few bytes a row. The run's request (its
files read, its rates fitted) is built once where the graph is made, and used by every task;
a process it is sent to builds it once from its keywords, for all the tasks it runs.
"""

import threading
import uuid

import numpy

from . import _bind, _run

_NAMES = ("zorvale-left", "zorvale-enter", "zorvale-temperature")

# The requests built in this process, by the graph they were made for.
_BUILT = {}
_BUILDING = threading.Lock()


class Request:
    """A graph's request, built once in each process that runs its tasks: where the graph is
    made, and in a process it is sent to (as its keywords) by the first task that runs it."""

    def __init__(self, key, crs, fit_lapse_rates, keywords):
        self.key, self.crs, self.fit_lapse_rates, self.keywords = (key, crs, fit_lapse_rates,
                                                                   keywords)

    def built(self):
        with _BUILDING:
            request = _BUILT.get(self.key)
            if request is None:
                request = _BUILT[self.key] = _bind(self.crs, self.fit_lapse_rates,
                                                   self.keywords)
            return request

    def __reduce__(self):
        return Request, (self.key, self.crs, self.fit_lapse_rates, self.keywords)

    def __dask_tokenize__(self):
        return self.key


def bound_request(crs, fit_lapse_rates, keywords):
    """A new graph's Request, built here at once: the keywords' mistakes are raised now."""
    request = Request(uuid.uuid4().hex, crs, fit_lapse_rates, keywords)
    request.built()
    return request


def chunk_transform(transform, row, column):
    """GDAL's six numbers of a chunk whose first cell is (row, column) of the grid."""
    if transform is None:
        return None
    x, dx, rx, y, ry, dy = transform
    return [x + column * dx + row * rx, dx, rx, y + column * ry + row * dy, ry, dy]


def rows_left(block, run, months, row, column):
    """The lapse index each row of the chunk leaves, entered with none: (months, rows)."""
    entering = numpy.zeros((months, block.shape[0]), numpy.uint8)
    _, left = _run(block, run["request"].built(), run["nodata"],
                   chunk_transform(run["transform"], row, column), entering)
    return left


def rows_entering(before, lefts):
    """The lapse index entering each row part of a band's chunks, and what the band leaves.

    `before`: (months,) what the bands before left; `lefts`: each chunk's rows_left, in
    order. A row part is entered with the last band cell's before it: of the chunks to its
    left in its row, then of the rows before it.
    """
    months, rows = lefts[0].shape
    # Every row part of the band in reading order: row by row, chunk by chunk.
    parts = numpy.stack(lefts, axis=2).reshape(months, rows * len(lefts))
    positions = numpy.arange(parts.shape[1])
    last = numpy.where(parts != 0, positions, -1)
    numpy.maximum.accumulate(last, axis=1, out=last)
    # Entering a part: the last part before it that left a rate.
    previous = numpy.concatenate([numpy.full((months, 1), -1), last[:, :-1]], axis=1)
    entering = numpy.where(previous >= 0,
                           numpy.take_along_axis(parts, numpy.maximum(previous, 0), axis=1),
                           before[:, None]).astype(numpy.uint8)
    after = numpy.where(last[:, -1] >= 0,
                        parts[numpy.arange(months), numpy.maximum(last[:, -1], 0)], before)
    by_chunk = entering.reshape(months, rows, len(lefts))
    return [numpy.ascontiguousarray(by_chunk[:, :, j]) for j in range(len(lefts))], \
        after.astype(numpy.uint8)


def band_entering(before, lefts):
    """rows_entering of a band after the band `before` (None for the first)."""
    start = numpy.zeros(lefts[0].shape[0], numpy.uint8) if before is None else before[1]
    return rows_entering(start, lefts)


def chunk_temperatures(block, entered, index, run, row, column):
    """The chunk's temperatures, (months, rows, columns), each row entered with its own."""
    temperatures, _ = _run(block, run["request"].built(), run["nodata"],
                           chunk_transform(run["transform"], row, column), entered[0][index])
    return temperatures


def temperature_array(elevations, run, months):
    """A dask array (months, rows, columns) of the temperatures of the dask array
    `elevations`."""
    import dask.array
    from dask.base import tokenize
    from dask.highlevelgraph import HighLevelGraph

    token = tokenize(elevations, run, months)
    left_name, enter_name, out_name = (f"{name}-{token}" for name in _NAMES)
    row_starts = numpy.cumsum((0,) + elevations.chunks[0])
    column_starts = numpy.cumsum((0,) + elevations.chunks[1])
    bands, across = elevations.numblocks
    left, enter, out = {}, {}, {}
    for i in range(bands):
        for j in range(across):
            left[(left_name, i, j)] = (rows_left, (elevations.name, i, j), run, months,
                                       int(row_starts[i]), int(column_starts[j]))
        before = (enter_name, i - 1) if i > 0 else None
        enter[(enter_name, i)] = (band_entering, before,
                                  [(left_name, i, j) for j in range(across)])
        for j in range(across):
            out[(out_name, 0, i, j)] = (chunk_temperatures, (elevations.name, i, j),
                                        (enter_name, i), j, run, int(row_starts[i]),
                                        int(column_starts[j]))
    layers = dict(elevations.dask.layers)
    dependencies = dict(elevations.dask.dependencies)
    inputs = set(elevations.__dask_layers__())
    layers.update({left_name: left, enter_name: enter, out_name: out})
    dependencies.update({left_name: inputs, enter_name: {left_name},
                         out_name: inputs | {enter_name}})
    graph = HighLevelGraph(layers, dependencies)
    chunks = ((months,),) + elevations.chunks
    return dask.array.Array(graph, out_name, chunks, dtype=numpy.float32)
