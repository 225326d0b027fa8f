"""A layer of stations as the stations file zorvale-cli reads: a point layer, or a table without
geometry (a CSV opened in QGIS) with x and y columns.

Which column is the name, the elevation or a month, and in which layout, is zorvale-cli's to
find: the plugin writes the layer's fields as they are, and for points their position in the
DEM's coordinate system as x and y. A table that is a file zorvale-cli reads itself is given
to it as it stands, so that its messages name the user's own file."""

import csv
import math
import os
import re
from urllib.parse import unquote, urlparse

from qgis.core import (
    QgsCoordinateTransform,
    QgsCsException,
    QgsFeatureRequest,
    QgsPointXY,
    QgsProcessingException,
    QgsWkbTypes,
)
from qgis.PyQt.QtCore import QVariant

# The files zorvale-cli reads as tables of stations.
TABLE_EXTENSIONS = (".csv", ".txt", ".tsv", ".tab")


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


def has_points(source):
    return QgsWkbTypes.geometryType(source.wkbType()) == QgsWkbTypes.PointGeometry


def table_file(layer):
    """The file of a table layer that zorvale-cli reads as it stands (a CSV that QGIS's OGR or
    delimited text provider opened, whole), or None."""
    if layer is None or layer.subsetString():
        return None
    provider = layer.providerType()
    source = layer.source()
    if provider == "ogr":
        path = source.split("|")[0]
    elif provider == "delimitedtext":
        path = unquote(urlparse(source).path)
    else:
        return None
    if not path.lower().endswith(TABLE_EXTENSIONS) or not os.path.isfile(path):
        return None
    return path


class WrittenStations:
    """The stations file written for zorvale-cli from a layer, and how its messages name the
    layer: a line of the file is the feature written there."""

    def __init__(self, path, layer_name, header, feature_ids, converted):
        self.path = path
        self.layer_name = layer_name
        # Column c of the file holds the field header[c - 1], or the point's x or y.
        self.header = header
        self.feature_ids = feature_ids  # line 2 of the file is feature_ids[0]
        self.converted = converted

    def shown(self, message):
        """zorvale-cli's message with the layer and its features in place of the file written
        for it and its lines."""
        if self.path not in message:
            return message

        def feature(match):
            line = int(match.group(1))
            if 2 <= line < len(self.feature_ids) + 2:
                return "feature {}".format(self.feature_ids[line - 2])
            return match.group(0)

        def field(match):
            column = int(match.group(1))
            if not 1 <= column <= len(self.header):
                return match.group(0)
            name = self.header[column - 1]
            return "the point's " + name[-1] if name in ("point x", "point y") else "field " + name

        message = re.sub(re.escape(self.path) + r": line 1: ", self.layer_name + ": ", message)
        message = message.replace(self.path, self.layer_name)
        message = re.sub(r"\bcolumn (\d+)", field, message)
        return re.sub(r"\bline (\d+)", feature, message)


def write_stations_file(source, layer_name, elevation_field, dem_crs, transform_context, path):
    """Writes the stations of `source` (a feature source) to `path`: a point layer's positions
    as x and y, converted by QGIS into `dem_crs` where both have a coordinate system, then its
    fields but those named x and y; a table's fields as they are. The chosen elevation field is
    written as `elevation`, in place of any field of that name. A feature without a name field
    is named by its id, in a column `id` where the layer has none. Returns WrittenStations."""
    points = has_points(source)
    source_crs = source.sourceCrs()
    convert = points and dem_crs.isValid() and source_crs.isValid() and source_crs != dem_crs
    transform = QgsCoordinateTransform(source_crs, dem_crs, transform_context) if convert else None

    def plain(name):
        return name.strip().lower()

    fields = []
    for field in source.fields():
        name = field.name()
        if points and plain(name) in ("x", "y"):
            continue
        if elevation_field and name != elevation_field and plain(name) == "elevation":
            continue
        fields.append(name)
    header = (["x", "y"] if points else []) + [
        "elevation" if name == elevation_field else name for name in fields
    ]
    with_ids = "id" not in (plain(name) for name in header)
    if with_ids:
        header.append("id")

    feature_ids = []
    with open(path, "w", newline="", encoding="utf-8") as stations:
        writer = csv.writer(stations, lineterminator="\n")
        writer.writerow(header)
        for feature in source.getFeatures(QgsFeatureRequest()):
            row = []
            if points:
                point = station_point(feature, layer_name)
                x = y = ""
                if point is not None and transform is not None:
                    try:
                        point = transform.transform(point)
                    except QgsCsException:
                        point = None
                    if point is None or not (
                        math.isfinite(point.x()) and math.isfinite(point.y())
                    ):
                        raise QgsProcessingException(
                            "{}: the station of feature {} cannot be converted from {} into the "
                            "DEM's coordinate system {}".format(
                                layer_name,
                                feature.id(),
                                source_crs.authid() or source_crs.description(),
                                dem_crs.authid() or dem_crs.description(),
                            )
                        )
                if point is not None:
                    x, y = repr(point.x()), repr(point.y())
                row += [x, y]
            row += [cell_text(feature[name]) for name in fields]
            if with_ids:
                row.append(str(feature.id()))
            writer.writerow(row)
            feature_ids.append(feature.id())
    # The columns as the messages name them: the layer's fields, the chosen elevation field by
    # its own name, and the point's coordinates.
    shown = (["point x", "point y"] if points else []) + fields + (["id"] if with_ids else [])
    return WrittenStations(path, layer_name, shown, feature_ids, convert)
