#pragma once

namespace zorvale {

// A station of one month on a plane: its place (metres, or the units of a projected grid), its
// elevation and its temperature that month. The kernels of several stations (nearest stations,
// local regression, the thin-plate spline, kriging) all take stations in this form.
struct PlaneStation {
    double x;
    double y;
    double elevation;
    double temperature;
};

// A method's value at a place and the standard error of that value as a prediction of what a
// station there would read.
struct Prediction {
    double value;
    double standardError;
};

}  // namespace zorvale
