"""What the two algorithms share: the elevation grid, the station, the output and the run of
zorvale-cli. Each algorithm adds its months and its kind of output."""

import os

from osgeo import gdal
from qgis.core import (
    QgsProcessingAlgorithm,
    QgsProcessingException,
    QgsProcessingParameterBand,
    QgsProcessingParameterNumber,
    QgsProcessingParameterRasterLayer,
    QgsProcessingUtils,
    QgsProviderRegistry,
)

from . import zorvale_cli

MONTH_NAMES = [
    "January",
    "February",
    "March",
    "April",
    "May",
    "June",
    "July",
    "August",
    "September",
    "October",
    "November",
    "December",
]

# The model in brief, for the help beside each algorithm's parameters.
MODEL_HELP = (
    "the station's temperature moved by the cell's height above or below the station, at the "
    "month's lapse rate (degrees per 100 m) of the cell's elevation band, (1000, 1500] or "
    "(1500, 4500]; a cell outside both bands carries the rate of the last band cell before it, "
    "row by row from the north-west corner (0 before the first). Elevations, the station's "
    "too, are in the DEM's unit, metres for these bands; temperatures are in the station "
    "temperature's unit, to two decimals, and no-data cells stay no-data."
)


class TemperatureAlgorithm(QgsProcessingAlgorithm):
    INPUT = "INPUT"
    BAND = "BAND"
    STATION_ELEVATION = "STATION_ELEVATION"
    STATION_TEMPERATURE = "STATION_TEMPERATURE"
    OUTPUT = "OUTPUT"

    # The extensions of the output and what to say of any other.
    output_extensions = ()
    output_refusal = ""

    def createInstance(self):  # noqa: N802
        return type(self)()

    def group(self):
        return "Climate"

    def groupId(self):  # noqa: N802
        return "climate"

    def icon(self):
        from .provider import program_icon

        icon = program_icon()
        return icon if not icon.isNull() else super().icon()

    # --- Parameters ------------------------------------------------------------------------

    def add_elevation_parameters(self):
        self.addParameter(
            QgsProcessingParameterRasterLayer(self.INPUT, "Elevation grid (DEM)")
        )
        self.addParameter(
            QgsProcessingParameterBand(
                self.BAND,
                "Band of the elevations",
                defaultValue=1,
                parentLayerParameterName=self.INPUT,
                optional=True,  # band 1 when not given
            )
        )

    def add_station_parameters(self, temperature_description, temperature_optional=False):
        for name, description, optional in (
            (self.STATION_ELEVATION, "Station elevation (in the DEM's unit)", False),
            (self.STATION_TEMPERATURE, temperature_description, temperature_optional),
        ):
            parameter = QgsProcessingParameterNumber(
                name, description, type=QgsProcessingParameterNumber.Double, optional=optional
            )
            self.addParameter(parameter)

    # --- The command line ------------------------------------------------------------------

    def elevation_arguments(self, parameters, context, feedback):
        layer = self.parameterAsRasterLayer(parameters, self.INPUT, context)
        if layer is None:
            raise QgsProcessingException("No elevation grid (DEM) was given")
        registry = QgsProviderRegistry.instance()
        path = registry.decodeUri(layer.providerType(), layer.source()).get("path")
        if layer.providerType() != "gdal" or not path:
            raise QgsProcessingException(
                "{}: not a raster file that GDAL reads; save it as a GeoTIFF first".format(
                    layer.name()
                )
            )
        band = self.parameterAsInt(parameters, self.BAND, context) or 1
        if band < 1 or band > layer.bandCount():
            raise QgsProcessingException(
                "{} has no band {} (it has {})".format(layer.name(), band, layer.bandCount())
            )
        if band != 1:
            # zorvale-cli reads band 1: a virtual raster of the one band asked gives it that
            # band, with the DEM's geotransform, coordinate system and no-data value.
            virtual = QgsProcessingUtils.generateTempFilename("elevations_band{}.vrt".format(band))
            try:
                dataset = gdal.BuildVRT(virtual, [path], bandList=[band])
            except RuntimeError:  # where GDAL's exceptions are on
                dataset = None
            if dataset is None:
                raise QgsProcessingException(
                    "Cannot read band {} of {}: {}".format(band, path, gdal.GetLastErrorMsg())
                )
            dataset = None  # closing it writes the file
            feedback.pushInfo("Band {} of {} is read through {}".format(band, path, virtual))
            path = virtual
        return ["--dem", path]

    def station_arguments(self, parameters, context):
        elevation = self.parameterAsDouble(parameters, self.STATION_ELEVATION, context)
        temperature = self.parameterAsDouble(parameters, self.STATION_TEMPERATURE, context)
        return ["--anchor-temperature", repr(temperature), "--anchor-elevation", repr(elevation)]

    def month_arguments(self, parameters, context):
        raise NotImplementedError

    def output_path(self, parameters, context):
        path = self.parameterAsOutputLayer(parameters, self.OUTPUT, context)
        if os.path.splitext(path)[1].lower().lstrip(".") not in self.output_extensions:
            raise QgsProcessingException(self.output_refusal.format(path))
        return path

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        output = self.output_path(parameters, context)
        arguments = (
            self.elevation_arguments(parameters, context, feedback)
            + self.station_arguments(parameters, context)
            + self.month_arguments(parameters, context)
            + ["--out", output]
        )
        zorvale_cli.run(arguments, feedback)
        return {self.OUTPUT: output}
