"""The Processing provider "Zorvale" and its algorithms."""

import os

from qgis.core import QgsProcessingProvider
from qgis.PyQt.QtGui import QIcon

from .mean_month_algorithm import MeanMonthAlgorithm
from .stations_algorithm import StationsAlgorithm
from .year_algorithm import YearAlgorithm

# The program's own icon, drawn by the build beside this file.
ICON_PATH = os.path.join(os.path.dirname(__file__), "icon.png")


def program_icon():
    return QIcon(ICON_PATH) if os.path.exists(ICON_PATH) else QIcon()


class ZorvaleProvider(QgsProcessingProvider):
    def id(self):
        return "zorvale"

    def name(self):
        return "Zorvale"

    def longName(self):  # noqa: N802
        return "Zorvale: mean monthly air temperature from elevation"

    def icon(self):
        icon = program_icon()
        return icon if not icon.isNull() else super().icon()

    def loadAlgorithms(self):  # noqa: N802
        self.addAlgorithm(MeanMonthAlgorithm())
        self.addAlgorithm(YearAlgorithm())
        self.addAlgorithm(StationsAlgorithm())

    # zorvale-cli writes these; the name decides the format.
    def supportedOutputRasterLayerExtensions(self):  # noqa: N802
        return ["tif", "asc"]

    def defaultRasterFileExtension(self):  # noqa: N802
        return "tif"
