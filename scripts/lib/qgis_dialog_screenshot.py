"""Draws QGIS's own dialog of the algorithm "Mean monthly temperature from elevation", filled in
for the example grid, into a PNG file for the README. Run by scripts/qgis-screenshot.

Usage: python3 qgis_dialog_screenshot.py PLUGINS_FOLDER DEM.tif OUT.png
"""

import os
import sys

from qgis.core import QgsApplication, QgsProject, QgsRasterLayer
from qgis.PyQt.QtCore import QTimer

plugins_folder, dem, picture = sys.argv[1:4]

application = QgsApplication([], True)
application.initQgis()
sys.path.append(os.path.join(QgsApplication.pkgDataPath(), "python", "plugins"))
from processing.core.Processing import Processing  # noqa: E402
from processing.gui.AlgorithmDialog import AlgorithmDialog  # noqa: E402

Processing.initialize()
sys.path.insert(0, plugins_folder)
import zorvale  # noqa: E402

plugin = zorvale.classFactory(None)  # kept: it holds the provider
plugin.initProcessing()

layer = QgsRasterLayer(dem, "mountains")
QgsProject.instance().addMapLayer(layer)
algorithm = QgsApplication.processingRegistry().createAlgorithmById(
    "zorvale:meanmonthlytemperature"
)
dialog = AlgorithmDialog(algorithm)
dialog.setParameters(
    {"INPUT": layer, "BAND": 1, "STATION_ELEVATION": 1200, "STATION_TEMPERATURE": 15, "MONTH": 6}
)
dialog.resize(900, 560)
dialog.show()


def save():
    if not dialog.grab().save(picture):
        print("cannot write " + picture, file=sys.stderr)
        application.exit(1)
    application.exit(0)


# Once the dialog has laid itself out and drawn its help.
QTimer.singleShot(1500, save)
sys.exit(application.exec_())
