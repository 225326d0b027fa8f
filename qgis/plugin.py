"""The plugin: it only adds the Processing provider, in QGIS and in qgis_process alike."""

from qgis.core import QgsApplication

from .provider import ZorvaleProvider


class ZorvalePlugin:
    def __init__(self, iface):
        self.iface = iface
        self.provider = None

    # qgis_process calls this alone; the desktop calls initGui.
    def initProcessing(self):  # noqa: N802
        if self.provider is None:
            self.provider = ZorvaleProvider()
            QgsApplication.processingRegistry().addProvider(self.provider)

    def initGui(self):  # noqa: N802
        self.initProcessing()

    def unload(self):
        if self.provider is not None:
            QgsApplication.processingRegistry().removeProvider(self.provider)
            self.provider = None
