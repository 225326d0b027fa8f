"""Mean monthly temperature from elevation: one month's temperature grid."""

from qgis.core import QgsProcessingParameterEnum, QgsProcessingParameterRasterDestination

from .temperature_algorithm import MODEL_HELP, MONTH_NAMES, TemperatureAlgorithm


class MeanMonthAlgorithm(TemperatureAlgorithm):
    MONTH = "MONTH"

    output_extensions = ("tif", "tiff", "asc")
    output_refusal = (
        "{}: the temperature grid is written as a GeoTIFF (.tif) or an ESRI ASCII grid (.asc); "
        "give its name one of these extensions"
    )

    def name(self):
        return "meanmonthlytemperature"

    def displayName(self):  # noqa: N802
        return "Mean monthly temperature from elevation"

    def shortHelpString(self):  # noqa: N802
        return (
            "The mean air temperature of one month in every cell of the DEM, from one weather "
            "station's elevation and mean temperature of that month: "
            + MODEL_HELP
            + " The output is a GeoTIFF (.tif) or an ESRI ASCII grid (.asc), in the DEM's "
            "coordinate system."
        )

    def initAlgorithm(self, config=None):  # noqa: N802
        self.add_elevation_parameters()
        self.add_station_parameters("Station's mean temperature of the month")
        self.addParameter(
            QgsProcessingParameterEnum(self.MONTH, "Month", options=MONTH_NAMES, defaultValue=0)
        )
        self.addParameter(
            QgsProcessingParameterRasterDestination(self.OUTPUT, "Mean monthly temperature")
        )
        self.add_model_parameters()

    def month_arguments(self, parameters, context):
        month = self.parameterAsEnum(parameters, self.MONTH, context) + 1
        return ["--month", str(month)]
