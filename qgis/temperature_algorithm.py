"""What the algorithms share: the elevation grid, the model and its lapse rates, the output
and the run of zorvale-cli. Each algorithm adds its station or stations, its months and its
kind of output."""

import os

from osgeo import gdal
from qgis.core import (
    QgsProcessingAlgorithm,
    QgsProcessingException,
    QgsProcessingParameterBand,
    QgsProcessingParameterEnum,
    QgsProcessingParameterFile,
    QgsProcessingParameterNumber,
    QgsProcessingParameterRasterLayer,
    QgsProcessingUtils,
    QgsProviderRegistry,
)

from . import zorvale_cli
from .option_texts import HELP, LABELS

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
    "row by row from the north-west corner (0 before the first). The layered model takes each "
    "band's rate over the part of that height within the band instead, and a lapse table file "
    "(CSV rows month,lower,upper,rate; zorvale-cli --print-lapse-table shows the built-in one) "
    "gives other bands and rates. Elevations, the station's too, are in the DEM's unit (metres "
    "unless the DEM says feet or the elevation unit is set; feet are converted to metres); "
    "temperatures are in the station temperature's unit, to two decimals, and no-data cells "
    "stay no-data."
)

# The choices of the model and of the elevation unit, as shown and as zorvale-cli takes them
# (None: the option is left out and zorvale-cli's default holds).
MODELS = (("Banded", "banded"), ("Layered", "layered"))
ELEVATION_UNITS = (
    ("The DEM's own (feet where it says so, else metres)", None),
    ("Metres", "m"),
    ("Feet", "ft"),
)


class TemperatureAlgorithm(QgsProcessingAlgorithm):
    INPUT = "INPUT"
    BAND = "BAND"
    STATION_ELEVATION = "STATION_ELEVATION"
    STATION_TEMPERATURE = "STATION_TEMPERATURE"
    MODEL = "MODEL"
    LAPSE_TABLE = "LAPSE_TABLE"
    ELEVATION_UNIT = "ELEVATION_UNIT"
    OUTPUT = "OUTPUT"
    # The model's choices, as shown and as --model takes them.
    models = MODELS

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

    def add_station_parameters(
        self,
        temperature_description,
        temperature_optional=False,
        elevation_description="Station elevation (in the DEM's unit)",
        elevation_optional=False,
    ):
        for name, description, optional in (
            (self.STATION_ELEVATION, elevation_description, elevation_optional),
            (self.STATION_TEMPERATURE, temperature_description, temperature_optional),
        ):
            parameter = QgsProcessingParameterNumber(
                name, description, type=QgsProcessingParameterNumber.Double, optional=optional
            )
            self.addParameter(parameter)

    def add_option_parameter(self, parameter, option):
        """A parameter that gives zorvale-cli's option: its help is the option's, as --help says."""
        parameter.setHelp(HELP[option])
        self.addParameter(parameter)

    def add_model_parameters(self):
        self.add_option_parameter(
            QgsProcessingParameterEnum(
                self.MODEL,
                LABELS["model"],
                options=[shown for shown, _ in self.models],
                defaultValue=0,
            ),
            "model",
        )
        self.add_option_parameter(
            QgsProcessingParameterFile(
                self.LAPSE_TABLE,
                LABELS["lapse-table"],
                extension="csv",
                optional=True,
            ),
            "lapse-table",
        )
        self.add_option_parameter(
            QgsProcessingParameterEnum(
                self.ELEVATION_UNIT,
                LABELS["elevation-unit"],
                options=[shown for shown, _ in ELEVATION_UNITS],
                defaultValue=0,
            ),
            "elevation-unit",
        )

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

    def station_elevation_arguments(self, parameters, context):
        """--anchor-elevation when the station's elevation is given; zorvale-cli says when it is
        needed and missing."""
        if parameters.get(self.STATION_ELEVATION) is None:
            return []
        elevation = self.parameterAsDouble(parameters, self.STATION_ELEVATION, context)
        return ["--anchor-elevation", repr(elevation)]

    def station_arguments(self, parameters, context, feedback):
        temperature = self.parameterAsDouble(parameters, self.STATION_TEMPERATURE, context)
        return ["--anchor-temperature", repr(temperature)] + self.station_elevation_arguments(
            parameters, context
        )

    def model_arguments(self, parameters, context):
        model = self.models[self.parameterAsEnum(parameters, self.MODEL, context)][1]
        arguments = ["--model", model] if model is not None else []
        table = self.parameterAsFile(parameters, self.LAPSE_TABLE, context)
        if table:
            arguments += ["--lapse-table", table]
        unit = ELEVATION_UNITS[self.parameterAsEnum(parameters, self.ELEVATION_UNIT, context)][1]
        if unit is not None:
            arguments += ["--elevation-unit", unit]
        return arguments

    def month_arguments(self, parameters, context):
        raise NotImplementedError

    def output_path(self, parameters, context):
        """The temperature grid's path ("" where an optional output is skipped), or the
        refusal of a name whose extension this algorithm does not write."""
        path = self.parameterAsOutputLayer(parameters, self.OUTPUT, context)
        if path and os.path.splitext(path)[1].lower().lstrip(".") not in self.output_extensions:
            raise QgsProcessingException(self.output_refusal.format(path))
        return path

    def output_arguments(self, parameters, context):
        """zorvale-cli's outputs and what the algorithm returns of them."""
        output = self.output_path(parameters, context)
        return ["--out", output], {self.OUTPUT: output}

    def checkParameterValues(self, parameters, context):  # noqa: N802
        # A name refused here is said once, before the run, where the dialogue shows it beside
        # the parameters; raised from the run, QGIS would log it and report it again.
        ok, message = super().checkParameterValues(parameters, context)
        if not ok:
            return ok, message
        try:
            self.output_path(parameters, context)
        except QgsProcessingException as refusal:
            return False, str(refusal)
        return True, ""

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        outputs, results = self.output_arguments(parameters, context)
        arguments = (
            self.elevation_arguments(parameters, context, feedback)
            + self.station_arguments(parameters, context, feedback)
            + self.month_arguments(parameters, context)
            + self.model_arguments(parameters, context)
            + outputs
        )
        self.run_program(arguments, feedback)
        return results

    def run_program(self, arguments, feedback):
        zorvale_cli.run(arguments, feedback)
