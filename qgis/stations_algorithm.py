"""Monthly temperatures from several stations: a point layer of stations, each station's
temperature moved to every cell's elevation and the stations weighted by inverse distance."""

from qgis.core import (
    QgsProcessing,
    QgsProcessingFeatureSourceDefinition,
    QgsProcessingException,
    QgsProcessingParameterBoolean,
    QgsProcessingParameterEnum,
    QgsProcessingParameterFeatureSource,
    QgsProcessingParameterField,
    QgsProcessingParameterFileDestination,
    QgsProcessingParameterNumber,
    QgsProcessingParameterRasterDestination,
    QgsProcessingUtils,
)

from . import zorvale_cli
from .station_layer import has_points, table_file, write_stations_file
from .option_texts import LABELS
from .temperature_algorithm import MODEL_HELP, MODELS, MONTH_NAMES, TemperatureAlgorithm


class StationsAlgorithm(TemperatureAlgorithm):
    STATIONS = "STATIONS"
    ELEVATION_FIELD = "ELEVATION_FIELD"
    MONTHS = "MONTHS"
    IDW_POWER = "IDW_POWER"
    METHOD = "METHOD"
    NEIGHBOURS = "NEIGHBOURS"
    ERROR_OUTPUT = "ERROR_OUTPUT"
    # The methods as shown and as --method names them (None: zorvale-cli's default).
    METHODS = (
        ("Default: local regression where a month has four stations or more, else idw", None),
        ("idw: inverse distance", "idw"),
        ("local: local regression on elevation and position", "local"),
        ("spline: a thin-plate spline", "spline"),
        ("kriging: a trend on elevation and position, its residuals kriged", "kriging"),
        ("auto: each month the method of the lowest leave-one-out error", "auto"),
    )
    # Without --model the rates are fitted from the stations where a month allows.
    models = (
        ("Rates fitted from the stations where a month has three at more than one elevation, "
         "else the lapse table's, banded", None),
    ) + MODELS
    FIT_LAPSE_RATES = "FIT_LAPSE_RATES"
    ACCEPT_ANY_RATE = "ACCEPT_ANY_RATE"
    CROSS_VALIDATION = "CROSS_VALIDATION"

    output_extensions = ("tif", "tiff", "asc")
    output_refusal = (
        "{}: the temperatures are written as a GeoTIFF (.tif, a band per month) or, for one "
        "month, an ESRI ASCII grid (.asc); give the name one of these extensions"
    )

    def name(self):
        return "stationstemperatures"

    def displayName(self):  # noqa: N802
        return "Monthly temperatures from several stations"

    def shortHelpString(self):  # noqa: N802
        return (
            "The mean air temperature of each month asked in every cell of the DEM from a "
            "network of weather stations: a point layer (any format QGIS reads, converted by "
            "QGIS into the DEM's coordinate system), or a table without geometry (a CSV file "
            "opened in QGIS) with x and y fields in the DEM's coordinate system, with an "
            "elevation field and a field for each month it has, found by name (jan ... dec, "
            "January ... December or 1 ... 12, in any case; an empty value or NA: no value that "
            "month), or month and temperature fields for a row per station and month, each "
            "field by its common names as zorvale-cli reads a stations file (altitude, lon, "
            "lat, ...); the station's name from a field called name (or station, id) where the "
            "layer has one, else the feature's id. For each cell "
            "and month, every station with a value that month gives the one-station result "
            "for that cell: "
            + MODEL_HELP
            + " The stations' results are weighted by d^-P for the horizontal distance d from "
            "the cell's centre to the station (P: the IDW power), normalised to sum to one; a "
            "cell at a station takes that station's value. With fitted lapse rates, each "
            "month's rate is fitted by least squares from the stations that have that month "
            "(three or more, not all at one elevation), one rate over every elevation; a fit "
            "whose stations span less than 50 m of elevation, or whose rate lies outside -3 to "
            "3 degrees C per 100 m, is refused unless any fitted rate is to be accepted. The "
            "cross-validation table gives, for every station and month, the temperature "
            "predicted at the station from the others and its error. Without months chosen, "
            "every month the layer has a field for; the output is a GeoTIFF with a band per "
            "month, or for one month a GeoTIFF or an ESRI ASCII grid, in the DEM's coordinate "
            "system."
        )

    def initAlgorithm(self, config=None):  # noqa: N802
        self.add_elevation_parameters()
        self.addParameter(
            QgsProcessingParameterFeatureSource(
                self.STATIONS,
                "Stations (points, or a table with x and y fields)",
                types=[QgsProcessing.TypeVectorPoint, QgsProcessing.TypeVector],
            )
        )
        self.addParameter(
            QgsProcessingParameterField(
                self.ELEVATION_FIELD,
                "Stations' elevation field (in the DEM's unit; when not given, the one "
                "zorvale-cli finds by name: elevation, altitude, height, ...)",
                parentLayerParameterName=self.STATIONS,
                optional=True,
            )
        )
        self.addParameter(
            QgsProcessingParameterEnum(
                self.MONTHS,
                "Months (every month the stations have a field for when none is chosen)",
                options=MONTH_NAMES,
                allowMultiple=True,
                optional=True,
            )
        )
        self.add_option_parameter(
            QgsProcessingParameterNumber(
                self.IDW_POWER,
                LABELS["idw-power"],
                type=QgsProcessingParameterNumber.Double,
                defaultValue=2.0,
            ),
            "idw-power",
        )
        self.add_option_parameter(
            QgsProcessingParameterBoolean(
                self.FIT_LAPSE_RATES,
                LABELS["fit-lapse-rates"],
                defaultValue=False,
            ),
            "fit-lapse-rates",
        )
        self.addParameter(
            QgsProcessingParameterEnum(
                self.METHOD,
                "Method (--method)",
                options=[shown for shown, _ in self.METHODS],
                defaultValue=0,
            )
        )
        self.addParameter(
            QgsProcessingParameterNumber(
                self.NEIGHBOURS,
                "Nearest stations each cell takes (--neighbours K; 0: the method's default, "
                "every station for idw, 30 for local and kriging)",
                type=QgsProcessingParameterNumber.Integer,
                minValue=0,
                defaultValue=0,
            )
        )
        self.addParameter(
            QgsProcessingParameterBoolean(
                self.ACCEPT_ANY_RATE,
                LABELS["accept-any-rate"],
                defaultValue=False,
            )
        )
        self.add_model_parameters()
        self.addParameter(
            QgsProcessingParameterRasterDestination(
                self.OUTPUT, "Monthly temperatures", optional=True, createByDefault=True
            )
        )
        self.add_option_parameter(
            QgsProcessingParameterFileDestination(
                self.CROSS_VALIDATION,
                LABELS["cross-validate"],
                fileFilter="CSV files (*.csv)",
                optional=True,
                createByDefault=False,
            ),
            "cross-validate",
        )
        self.addParameter(
            QgsProcessingParameterRasterDestination(
                self.ERROR_OUTPUT,
                "Standard errors of prediction (--error-out)",
                optional=True,
                createByDefault=False,
            )
        )

    def stations(self, parameters, context):
        """The stations' feature source, its name and the elevation field chosen ("" for the
        one zorvale-cli finds by name)."""
        source = self.parameterAsSource(parameters, self.STATIONS, context)
        if source is None:
            raise QgsProcessingException("No stations layer was given")
        chosen = self.parameterAsFields(parameters, self.ELEVATION_FIELD, context)
        return source, source.sourceName(), chosen[0] if chosen else ""

    def whole_table_file(self, parameters, context, source, elevation_field):
        """The file of a table layer given whole, with no field chosen, which zorvale-cli reads
        as it stands; else None."""
        if has_points(source) or elevation_field:
            return None
        given = parameters.get(self.STATIONS)
        if isinstance(given, QgsProcessingFeatureSourceDefinition) and (
            given.selectedFeaturesOnly or given.featureLimit != -1
        ):
            return None
        return table_file(self.parameterAsVectorLayer(parameters, self.STATIONS, context))

    def station_arguments(self, parameters, context, feedback):
        source, layer_name, elevation_field = self.stations(parameters, context)
        dem = self.parameterAsRasterLayer(parameters, self.INPUT, context)
        self.written = None
        path = self.whole_table_file(parameters, context, source, elevation_field)
        if path:
            feedback.pushInfo("The stations are zorvale-cli's reading of {}".format(path))
        else:
            path = QgsProcessingUtils.generateTempFilename("stations.csv")
            self.written = write_stations_file(
                source, layer_name, elevation_field, dem.crs(), context.transformContext(), path
            )
            feedback.pushInfo(
                "The stations of {}, {}, are written for zorvale-cli to {}".format(
                    layer_name,
                    "their points converted by QGIS into the DEM's coordinate system"
                    if self.written.converted
                    else "their coordinates as they are",
                    path,
                )
            )
        if not dem.crs().isValid():
            feedback.pushWarning(
                "The DEM has no coordinate system: the stations' coordinates are taken as "
                "they are, in the DEM's"
            )
        power = self.parameterAsDouble(parameters, self.IDW_POWER, context)
        arguments = ["--stations", path, "--idw-power", repr(power)]
        method = self.METHODS[self.parameterAsEnum(parameters, self.METHOD, context)][1]
        if method is not None:
            arguments += ["--method", method]
        neighbours = self.parameterAsInt(parameters, self.NEIGHBOURS, context)
        if neighbours > 0:
            arguments += ["--neighbours", str(neighbours)]
        if self.parameterAsBoolean(parameters, self.FIT_LAPSE_RATES, context):
            arguments.append("--fit-lapse-rates")
            if self.parameterAsBoolean(parameters, self.ACCEPT_ANY_RATE, context):
                arguments.append("--accept-any-rate")
        return arguments

    def run_program(self, arguments, feedback):
        # A mistake in a file written for zorvale-cli names the layer and its features.
        try:
            zorvale_cli.run(arguments, feedback)
        except QgsProcessingException as failure:
            if self.written is None:
                raise
            raise QgsProcessingException(self.written.shown(str(failure))) from None

    def month_arguments(self, parameters, context):
        # None chosen, zorvale-cli computes every month the stations file has (QGIS would
        # take the first month for a list left empty).
        if parameters.get(self.MONTHS) in (None, "", []):
            return []
        months = sorted(set(self.parameterAsEnums(parameters, self.MONTHS, context)))
        return ["--month", ",".join(str(month + 1) for month in months)]

    def output_arguments(self, parameters, context):
        arguments, results = [], {}
        output = self.output_path(parameters, context)
        if output:
            arguments += ["--out", output]
            results[self.OUTPUT] = output
        table = self.parameterAsFileOutput(parameters, self.CROSS_VALIDATION, context)
        if table:
            arguments += ["--cross-validate", table]
            results[self.CROSS_VALIDATION] = table
        errors = self.parameterAsOutputLayer(parameters, self.ERROR_OUTPUT, context)
        if errors:
            arguments += ["--error-out", errors]
            results[self.ERROR_OUTPUT] = errors
        return arguments, results
