"""A point layer of stations written as the stations file zorvale-cli reads: a header row, then
one station a row with its name, its position in the DEM's coordinate system, its elevation and
its temperature in each month the layer has a field for."""

import csv
import math

from qgis.core import (
    QgsCoordinateTransform,
    QgsCsException,
    QgsFeatureRequest,
    QgsPointXY,
    QgsProcessingException,
)
from qgis.PyQt.QtCore import QVariant

from .temperature_algorithm import MONTH_NAMES

MONTH_NAMES_LOWERED = tuple(name.lower() for name in MONTH_NAMES)


def is_month_name(name):
    """Whether a field's name names a month as zorvale-cli reads month columns: 1 to 12, an
    English month name or its first three letters, in any case."""
    text = name.strip()
    if text.isascii() and text.isdigit():
        return 1 <= int(text) <= 12
    lowered = text.lower()
    return any(lowered in (month, month[:3]) for month in MONTH_NAMES_LOWERED)


def field_named(fields, name):
    """The first field whose name is `name` in any case, or None."""
    for field in fields:
        if field.name().strip().lower() == name:
            return field.name()
    return None


def cell_text(value):
    """An attribute as a CSV cell: empty for NULL (a month without a value), numbers in the
    shortest form that reads back as the same number, text as it is."""
    if value is None or (isinstance(value, QVariant) and value.isNull()):
        return ""
    if isinstance(value, bool):
        return str(value)
    if isinstance(value, float):
        return repr(value)
    return str(value)


def station_point(feature, layer_name):
    """The feature's one point, or None where it has no geometry (zorvale-cli then names the
    station whose position is missing)."""
    geometry = feature.geometry()
    if geometry is None or geometry.isNull() or geometry.isEmpty():
        return None
    if geometry.isMultipart():
        points = geometry.asMultiPoint()
        if len(points) != 1:
            raise QgsProcessingException(
                "{}: feature {} has {} points; a station stands at one".format(
                    layer_name, feature.id(), len(points)
                )
            )
        return QgsPointXY(points[0])
    return QgsPointXY(geometry.asPoint())


class StationColumns:
    """Which fields of the layer become which columns of the stations file."""

    def __init__(self, fields, elevation_field, layer_name):
        self.name = field_named(fields, "name")
        self.elevation = elevation_field or field_named(fields, "elevation")
        if not self.elevation:
            raise QgsProcessingException(
                "{}: no field is named elevation (its fields: {}); choose the field that "
                "holds the stations' elevations".format(
                    layer_name, ", ".join(field.name() for field in fields) or "none"
                )
            )
        # The months keep the layer's names, in the layer's order: zorvale-cli reads them
        # by name and says what is wrong with them.
        self.months = [
            field.name()
            for field in fields
            if field.name() not in (self.name, self.elevation) and is_month_name(field.name())
        ]

    def header(self):
        return ["name", "x", "y", "elevation"] + self.months


def write_stations_file(source, layer_name, elevation_field, dem_crs, transform_context, path):
    """Writes the stations of `source` (a feature source) to `path`, their positions converted
    by QGIS into `dem_crs` where both have a coordinate system. Returns the month fields and
    whether the positions were converted."""
    columns = StationColumns(source.fields(), elevation_field, layer_name)
    source_crs = source.sourceCrs()
    convert = dem_crs.isValid() and source_crs.isValid() and source_crs != dem_crs
    transform = QgsCoordinateTransform(source_crs, dem_crs, transform_context) if convert else None

    with open(path, "w", newline="", encoding="utf-8") as stations:
        writer = csv.writer(stations, lineterminator="\n")
        writer.writerow(columns.header())
        for feature in source.getFeatures(QgsFeatureRequest()):
            name = cell_text(feature[columns.name]) if columns.name else ""
            if not name.strip():
                name = str(feature.id())
            point = station_point(feature, layer_name)
            x = y = ""
            if point is not None:
                if transform is not None:
                    try:
                        point = transform.transform(point)
                    except QgsCsException:
                        point = None
                    if point is None or not (math.isfinite(point.x()) and math.isfinite(point.y())):
                        raise QgsProcessingException(
                            "{}: the station {} (feature {}) cannot be converted from {} into "
                            "the DEM's coordinate system {}".format(
                                layer_name,
                                name,
                                feature.id(),
                                source_crs.authid() or source_crs.description(),
                                dem_crs.authid() or dem_crs.description(),
                            )
                        )
                x, y = repr(point.x()), repr(point.y())
            writer.writerow(
                [name, x, y, cell_text(feature[columns.elevation])]
                + [cell_text(feature[month]) for month in columns.months]
            )
    return columns.months, convert
