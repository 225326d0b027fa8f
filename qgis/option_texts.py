"""The labels and help of the options the algorithms take, made from the one table of options
(calc/request/option_table.cpp) by `cmake --build build --target docs`: edit them there."""

LABELS = {
    "lapse-table": "Lapse table (CSV: month, lower, upper, rate; the built-in one when not given)",
    "model": "Model",
    "elevation-unit": "Elevation unit of the DEM and the station elevations",
    "idw-power": "Power P of the inverse-distance weights d^-P",
    "method": "Method (--method)",
    "neighbours": "Nearest stations each cell takes (--neighbours K; 0: the method's default, every station for idw, 30 for local and kriging)",
    "error-out": "Standard errors of prediction (--error-out)",
    "fit-lapse-rates": "Lapse rates fitted from the stations (in place of a lapse table)",
    "accept-any-rate": "Accept any fitted rate, even one that cannot be trusted",
    "cross-validate": "Cross-validation table (each station predicted from the others)",
}

HELP = {
    "lapse-table": "lapse rates of this run: CSV rows month,lower,upper,rate, each a band (lower, upper] with its rate in degrees per 100 units of elevation; --print-lapse-table shows the form",
    "model": "banded (the default): the rate of the cell's band over the whole height from the station; layered: each band's rate over the part of that height within it, with no steps at the band limits",
    "elevation-unit": "the unit of the grid and of --anchor-elevation; feet are converted to metres (default: the unit a raster declares, else m)",
    "idw-power": "the power P of the weights, greater than 0 (2)",
    "method": "how the stations make each month's surface: idw (inverse distance), local (local regression on elevation and position, the default where a month has four stations or more), spline (thin-plate spline), kriging (a trend with its residuals kriged) or auto (each month the method of the lowest leave-one-out error); but for idw the elevation is in the fit and no lapse table is applied",
    "neighbours": "only the K nearest stations with a value that month (idw: all; local and kriging: 30)",
    "error-out": "also write each cell's standard error of prediction, in the formats and with the {month} of --out",
    "fit-lapse-rates": "each month's lapse rate fitted from the stations by least squares, one rate for every elevation; a month needs three stations at more than one elevation; not with --lapse-table",
    "accept-any-rate": "take a fitted rate that cannot be trusted: stations' elevations spanning less than 50 m, or a rate beyond -3 to 3 degrees C per 100 m (else exit status 2)",
    "cross-validate": "also write each station's temperature predicted from the others (name,month,observed,predicted,error,error_estimate) and each month's errors in the summary; without --out, the table alone",
}
