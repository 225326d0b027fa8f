"""Monthly temperatures for a year: one GeoTIFF with a band per month."""

from qgis.core import (
    QgsProcessingException,
    QgsProcessingParameterEnum,
    QgsProcessingParameterRasterDestination,
)

from .temperature_algorithm import MODEL_HELP, MONTH_NAMES, TemperatureAlgorithm


class YearAlgorithm(TemperatureAlgorithm):
    MONTHS = "MONTHS"

    output_extensions = ("tif", "tiff")
    output_refusal = (
        "{}: the months are written into one GeoTIFF with a band per month; give it a name "
        "ending in .tif"
    )

    def name(self):
        return "yeartemperatures"

    def displayName(self):  # noqa: N802
        return "Monthly temperatures for a year"

    def shortHelpString(self):  # noqa: N802
        return (
            "The mean air temperature of each month asked (all twelve by default) in every cell "
            "of the DEM, from one weather station's elevation and one temperature for every "
            "month: "
            + MODEL_HELP
            + " The output is one GeoTIFF with a band per month, in calendar order, each named "
            "for its month, in the DEM's coordinate system."
        )

    def initAlgorithm(self, config=None):  # noqa: N802
        self.add_elevation_parameters()
        self.add_station_parameters("Station's mean monthly temperature")
        self.addParameter(
            QgsProcessingParameterEnum(
                self.MONTHS,
                "Months",
                options=MONTH_NAMES,
                allowMultiple=True,
                defaultValue=list(range(12)),
            )
        )
        self.addParameter(
            QgsProcessingParameterRasterDestination(
                self.OUTPUT, "Monthly temperatures", defaultValue=None
            )
        )

    def month_arguments(self, parameters, context):
        months = sorted(set(self.parameterAsEnums(parameters, self.MONTHS, context)))
        if not months:
            raise QgsProcessingException("No month was chosen")
        return ["--month", ",".join(str(month + 1) for month in months)]
