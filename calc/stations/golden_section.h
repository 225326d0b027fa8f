#pragma once

#include <cmath>

namespace zorvale {

// The x of least f(x) found by `steps` steps of golden section over [low, high], starting from
// a best point already known (x, with f(x) = least): every point read below the least so far
// becomes the best, and `least` its value. The methods search a smoothing or a variogram's range
// this way about the best point of a coarse grid.
template <typename Function>
double GoldenSectionLeast(Function&& f, double low, double high, int steps, double x,
                          double& least) {
    const double golden = 0.5 * (std::sqrt(5.0) - 1.0);
    for (int step = 0; step < steps; ++step) {
        const double a = high - golden * (high - low), b = low + golden * (high - low);
        const double fa = f(a), fb = f(b);
        if (fa < least) {
            least = fa;
            x = a;
        }
        if (fb < least) {
            least = fb;
            x = b;
        }
        if (fa < fb) {
            high = b;
        } else {
            low = a;
        }
    }
    return x;
}

}  // namespace zorvale
