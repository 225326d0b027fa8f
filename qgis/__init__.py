"""Zorvale's algorithms in QGIS's Processing toolbox."""


def classFactory(iface):  # noqa: N802 (the name QGIS calls)
    from .plugin import ZorvalePlugin

    return ZorvalePlugin(iface)
