"""The keywords of zorvale.temperature as the command line's option texts.

Every rule of the options is the core's: here a keyword only becomes the text its option
would be given on the command line.
"""

import numbers
import os


def option_text(value):
    """A number in its shortest form, a text as it is, a list as its items joined by commas."""
    if isinstance(value, (str, os.PathLike)):
        return os.fspath(value)
    if isinstance(value, bool):
        raise TypeError(f"expected a number or a text, found {value!r}")
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real):
        return repr(float(value))
    try:
        items = list(value)
    except TypeError:
        raise TypeError(f"expected a number, a text or a list, found {value!r}") from None
    return ",".join(option_text(item) for item in items)


def lapse_rows_text(rows):
    """Rows (month, lower, upper, rate) as the text of a lapse table file."""
    lines = ["month,lower,upper,rate"]
    for row in rows:
        row = list(row)
        if len(row) != 4:
            raise ValueError(f"a lapse table row is (month, lower, upper, rate), found {row!r}")
        month, limits = row[0], row[1:]
        month = month if isinstance(month, str) else option_text(month)
        lines.append(",".join([month] + [repr(float(number)) for number in limits]))
    return "\n".join(lines) + "\n"


def run_options(anchor_temperature=None, anchor_elevation=None, month=None, lapse_table=None,
                model=None, elevation_unit=None, station=None, stations=None,
                stations_crs=None, idw_power=None, method=None, neighbours=None, threads=None,
                accept_any_rate=False, missing=None, normals=None, min_years=None):
    """The options by their command-line names, and lapse table rows as a file's text."""
    given = {
        "anchor-temperature": anchor_temperature,
        "anchor-elevation": anchor_elevation,
        "month": month,
        "model": model,
        "elevation-unit": elevation_unit,
        "station": station,
        "stations": stations,
        "stations-crs": stations_crs,
        "idw-power": idw_power,
        "method": method,
        "neighbours": neighbours,
        "threads": threads,
        "missing": missing,
        "normals": normals,
        "min-years": min_years,
    }
    rows = None
    if lapse_table is not None:
        if isinstance(lapse_table, (str, os.PathLike)):
            given["lapse-table"] = lapse_table
        else:
            rows = lapse_rows_text(lapse_table)
    options = {name: option_text(value) for name, value in given.items() if value is not None}
    if accept_any_rate:
        options["accept-any-rate"] = ""  # an option without a value
    return options, rows


def gdal_transform(transform):
    """GDAL's six numbers of a transform given as them or as an affine.Affine."""
    if transform is None:
        return None
    if hasattr(transform, "to_gdal"):
        transform = transform.to_gdal()
    numbers_ = [float(number) for number in transform]
    if len(numbers_) != 6:
        raise ValueError(f"transform takes GDAL's six numbers, found {len(numbers_)}")
    return numbers_


def crs_text(crs):
    """A coordinate system as a text GDAL reads: as given, or a CRS object's WKT."""
    if crs is None:
        return ""
    if isinstance(crs, str):
        return crs
    if hasattr(crs, "to_wkt"):
        return crs.to_wkt()
    return str(crs)
