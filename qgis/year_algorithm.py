"""Monthly temperatures for a year: one GeoTIFF with a band per month."""

from qgis.core import (
    QgsProcessingException,
    QgsProcessingParameterEnum,
    QgsProcessingParameterFile,
    QgsProcessingParameterRasterDestination,
    QgsProcessingParameterString,
)

from .temperature_algorithm import MODEL_HELP, MONTH_NAMES, TemperatureAlgorithm


class YearAlgorithm(TemperatureAlgorithm):
    MONTHS = "MONTHS"
    STATION_TEMPERATURES = "STATION_TEMPERATURES"
    STATION_FILE = "STATION_FILE"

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
            "of the DEM, from one weather station's elevation and its temperature: one for "
            "every month, one per month asked (comma-separated, in calendar order), or a station "
            "file (CSV with a month and a temperature column, as a normals table is exported): "
            + MODEL_HELP
            + " The output is one GeoTIFF with a band per month, in calendar order, each named "
            "for its month, in the DEM's coordinate system."
        )

    def initAlgorithm(self, config=None):  # noqa: N802
        self.add_elevation_parameters()
        self.add_station_parameters(
            "Station's mean monthly temperature (the same in every month)",
            temperature_optional=True,
            elevation_description=(
                "Station elevation (in the DEM's unit; with a station file that has an "
                "elevation column, the file's when not given)"
            ),
            elevation_optional=True,
        )
        self.addParameter(
            QgsProcessingParameterString(
                self.STATION_TEMPERATURES,
                "Station's temperature in each month asked, comma-separated, in calendar order",
                optional=True,
            )
        )
        self.addParameter(
            QgsProcessingParameterFile(
                self.STATION_FILE,
                "Station file (CSV: month and temperature columns, and an elevation column if "
                "wished)",
                extension="csv",
                optional=True,
            )
        )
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
        self.add_model_parameters()

    def month_arguments(self, parameters, context):
        months = sorted(set(self.parameterAsEnums(parameters, self.MONTHS, context)))
        if not months:
            raise QgsProcessingException("No month was chosen")
        return ["--month", ",".join(str(month + 1) for month in months)]

    def station_arguments(self, parameters, context, feedback):
        temperatures = self.parameterAsString(parameters, self.STATION_TEMPERATURES, context)
        station_file = self.parameterAsFile(parameters, self.STATION_FILE, context)
        one = parameters.get(self.STATION_TEMPERATURE) is not None
        given = [bool(station_file), bool(temperatures.strip()), one]
        if sum(given) != 1:
            raise QgsProcessingException(
                "Give the station's temperature in one way: one temperature, one per month "
                "asked, or a station file"
            )
        # The elevation given holds; without it, the station file's (zorvale-cli says when
        # there is none).
        elevation = self.station_elevation_arguments(parameters, context)
        if station_file:
            return ["--station", station_file] + elevation
        if temperatures.strip():
            return ["--anchor-temperature", temperatures.replace(" ", "")] + elevation
        return super().station_arguments(parameters, context, feedback)
