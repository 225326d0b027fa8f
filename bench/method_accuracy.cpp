// method_accuracy: the methods of several stations on synthetic networks with a known truth:
// each method's leave-one-out mean absolute error and the share of its errors within its own
// standard error, and the time of each month's fit and of the cells' predictions. The methods
// are the kernels of calc/stations; "idw" is inverse squared distance over every station with
// the network's one least-squares lapse rate, as --fit-lapse-rates gives today.
//
//   method_accuracy [--seeds N] [--stations N] [--fit-sizes A,B,...] [--noise SD]
//
// Defaults: 3 seeds, networks of 185 stations, fits timed for 185 and 2000 stations, noise 0.3.
// Each seed gives a projected network (metres) and a geographic one (the same stations in
// longitude and latitude at 46 degrees north, put on the network's LocalPlane). The truth: a
// horizontal gradient, a ripple, a lapse rate that changes with place (4.5 to 6.5 degrees per
// km), stations fewer at height, and Gaussian noise.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "calc/stations/local_plane.h"
#include "calc/stations/local_regression.h"
#include "calc/stations/nearest_stations.h"
#include "calc/stations/residual_kriging.h"
#include "calc/stations/thin_plate_spline.h"

namespace {

using namespace zorvale;
using Clock = std::chrono::steady_clock;

// Reads a steady clock, so a change of the system time during a run does not distort a
// measurement.
double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// The three waves add at most 650 + 550 + 250 = 1450 to the mean of 1400, so heights stay within
// -50 to 2850 m. The stations and the timed cells both take their elevation from this one surface.
double Terrain(double x, double y) {
    return 1400.0 + 650.0 * std::sin(x / 19000.0 + 0.3) * std::cos(y / 27000.0) +
           550.0 * std::cos((x - 0.6 * y) / 41000.0) + 250.0 * std::sin(y / 9000.0);
}

// The true temperature before noise. tanh lies between -1 and 1, which holds the lapse rate
// between 0.0045 and 0.0065 degrees per metre. At x = y = 0 and z = 1000 the horizontal terms
// vanish and the result is 18 - 0.0055 * 1000 = 12.5.
double Truth(double x, double y, double z) {
    const double lapse = 0.0055 + 0.001 * std::tanh((x + 0.5 * y) / 80000.0);
    return 18.0 + 2.5e-5 * x - 1.5e-5 * y + 0.6 * std::sin(x / 45000.0) * std::cos(y / 70000.0) -
           lapse * z;
}

// `count` stations over 240 km x 240 km, fewer at height (as networks sit in valleys).
std::vector<PlaneStation> Network(int count, unsigned seed, double noise) {
    // The seed fixes the whole network, so the methods are compared on the same stations. The
    // standard leaves the distributions' algorithms to the library, so another standard library
    // may draw other stations from the same seed.
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> place(-120000.0, 120000.0), keep(0.0, 1.0);
    std::normal_distribution<double> error(0.0, noise);
    std::vector<PlaneStation> stations;
    while (static_cast<int>(stations.size()) < count) {
        const double x = place(random), y = place(random), z = Terrain(x, y);
        // Rejection sampling: up to z = 700 the limit is at least 1.2 - 0.2 = 1.0 and no candidate
        // is dropped, while at z = 2100 it is 0.6 and about 60 % are kept. The loop counts
        // accepted stations, so rejections do not shrink the network.
        if (keep(random) > 1.2 - z / 3500.0) continue;
        stations.push_back({x, y, z, Truth(x, y, z) + error(random)});
    }
    return stations;
}

// The same stations in longitude and latitude about 10 E 46 N, then on their LocalPlane.
std::vector<PlaneStation> Geographic(const std::vector<PlaneStation>& metres) {
    constexpr double kMetresPerDegree = 6371008.8 * std::numbers::pi / 180.0;
    std::vector<std::pair<double, double>> lonLat;
    for (const auto& s : metres) {
        const double lat = 46.0 + s.y / kMetresPerDegree;
        // A degree of longitude shortens with the cosine of the latitude, taken here at the
        // station's own latitude: about 111.2 km at the equator but 77.2 km at 46 degrees.
        lonLat.push_back(
            {10.0 + s.x / (kMetresPerDegree * std::cos(lat * std::numbers::pi / 180)), lat});
    }
    // The plane is made from the whole list, so the conversion needs two passes: all positions
    // first, then the placing. The second pass pairs by index, so lonLat must keep the order of
    // `metres`.
    const LocalPlane plane = LocalPlane::About(lonLat);
    std::vector<PlaneStation> placed;
    for (std::size_t i = 0; i < metres.size(); ++i) {
        const auto [x, y] = plane.ToPlane(lonLat[i].first, lonLat[i].second);
        placed.push_back({x, y, metres[i].elevation, metres[i].temperature});
    }
    return placed;
}

// The slope is fitted anew from the stations passed in, so in the leave-one-out a station has no
// part in the lapse rate that predicts it. The method has no error estimate; the 0.0 returned as
// standard error is a filler that main keeps out of the table.
Prediction InverseDistance(const std::vector<PlaneStation>& stations, double x, double y,
                           double z) {
    double n = 0, sz = 0, st = 0, szz = 0, szt = 0;
    for (const auto& s : stations) {
        n += 1;
        sz += s.elevation;
        st += s.temperature;
    }
    for (const auto& s : stations) {
        szz += (s.elevation - sz / n) * (s.elevation - sz / n);
        szt += (s.elevation - sz / n) * (s.temperature - st / n);
    }
    // Without any spread in elevation, as with a single station, no slope can be fitted, and
    // temperatures are carried unchanged.
    const double slope = szz > 0 ? szt / szz : 0.0;
    double sum = 0, weights = 0;
    for (const auto& s : stations) {
        const double d2 = (s.x - x) * (s.x - x) + (s.y - y) * (s.y - y);
        // Brings the station's temperature to the target's height before weighting: with a slope
        // of -0.006, 10 degrees at 500 m count as 4 degrees at 1500 m.
        const double carried = s.temperature + slope * (z - s.elevation);
        // On a station's own position the weight 1 / d2 would be infinite and the quotient not a
        // number, so the first station found there decides alone.
        if (d2 == 0) return {carried, 0.0};
        sum += carried / d2;
        weights += 1 / d2;
    }
    return {sum / weights, 0.0};
}

// `error` is a sum until main divides it by `count`; `within` becomes a percentage in the same
// way.
struct Score {
    double error = 0;
    int within = 0;
    int count = 0;
    bool hasError = true;
};

// Leave-one-out: `predict(others, station)` with the station left out.
Score LeaveOneOut(const std::vector<PlaneStation>& stations,
                  const std::function<Prediction(const std::vector<PlaneStation>&,
                                                 const PlaneStation&)>& predict) {
    Score score;
    std::vector<PlaneStation> others;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        // A fresh copy restores the station erased in the previous turn. The predictor gets a list
        // of its own each time and must fit from it, so a network of 185 stations costs 185 fits.
        others = stations;
        others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
        const Prediction p = predict(others, stations[i]);
        // The comparison is with the noisy reading, not the truth, so even a perfect prediction
        // keeps the noise's mean absolute error, about 0.8 of its standard deviation: 0.24 for a
        // noise of 0.3.
        const double error = std::abs(p.value - stations[i].temperature);
        score.error += error;
        score.within += error <= p.standardError;
        ++score.count;
    }
    return score;
}

// The index is rebuilt for each call because the positions in `nearest` refer to this very list
// `others`, which differs for each station left out.
Prediction Local(const std::vector<PlaneStation>& others, const PlaneStation& s) {
    const NearestStations tree(others);
    std::vector<std::size_t> nearest;
    tree.Nearest(s.x, s.y, 30, nearest);
    return LocalRegressionAt(others, nearest, s.x, s.y, s.elevation).prediction;
}

// atoi stops at the comma and the inner loop then moves past it, so "185,2000" gives 185 and 2000.
// Text that is no number gives 0, and a trailing comma adds nothing.
std::vector<int> Sizes(const char* text) {
    std::vector<int> sizes;
    for (const char* p = text; *p;) {
        sizes.push_back(std::atoi(p));
        while (*p && *p != ',') ++p;
        if (*p == ',') ++p;
    }
    return sizes;
}

}  // namespace

int main(int argc, char** argv) {
    int seeds = 3, count = 185;
    double noise = 0.3;
    std::vector<int> fitSizes = {185, 2000};
    // Options are read as pairs of name and value; the bound i + 1 < argc keeps the read of the
    // value inside argv.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seeds")) {
            seeds = std::atoi(argv[i + 1]);
        } else if (!std::strcmp(argv[i], "--stations")) {
            count = std::atoi(argv[i + 1]);
        } else if (!std::strcmp(argv[i], "--noise")) {
            noise = std::atof(argv[i + 1]);
        } else if (!std::strcmp(argv[i], "--fit-sizes")) {
            fitSizes = Sizes(argv[i + 1]);
        } else {
            std::fprintf(stderr, "method_accuracy: unknown option %s\n", argv[i]);
            return 2;
        }
    }

    std::printf(
        "Leave-one-out over %d stations, noise %.2f: mean absolute error (share of the "
        "errors within the method's standard error)\n\n",
        count, noise);
    std::printf("| network | idw | local (30) | kriging (30) | spline | spline form |\n");
    std::printf("|---|---|---|---|---|---|\n");
    // The index is the method's, in the order of the header's columns: idw, local, kriging,
    // spline. The scores below must keep that order.
    double totals[4] = {0, 0, 0, 0};
    int networks = 0;
    for (int seed = 1; seed <= seeds; ++seed) {
        const auto projected = Network(count, static_cast<unsigned>(seed), noise);
        // Both rows of a seed hold the same stations and noise, so a difference between them comes
        // from the way through longitude, latitude and the plane.
        for (const bool geographic : {false, true}) {
            const auto stations = geographic ? Geographic(projected) : projected;
            Score scores[4];
            scores[0] = LeaveOneOut(stations, [](const auto& others, const PlaneStation& s) {
                return InverseDistance(others, s.x, s.y, s.elevation);
            });
            scores[0].hasError = false;
            scores[1] = LeaveOneOut(stations, Local);
            scores[2] = LeaveOneOut(stations, [](const auto& others, const PlaneStation& s) {
                return ResidualKriging::Fit(others, 30).At(s.x, s.y, s.elevation);
            });
            scores[3] = LeaveOneOut(stations, [](const auto& others, const PlaneStation& s) {
                return ThinPlateSpline::Fit(others).At(s.x, s.y, s.elevation);
            });
            std::printf("| seed %d %s |", seed, geographic ? "geographic" : "projected");
            for (int m = 0; m < 4; ++m) {
                const double mae = scores[m].error / scores[m].count;
                totals[m] += mae;
                if (scores[m].hasError) {
                    std::printf(" %.3f (%.0f %%) |", mae,
                                100.0 * scores[m].within / scores[m].count);
                } else {
                    std::printf(" %.3f |", mae);
                }
            }
            // This form comes from a fit over all the stations, while the scores come from fits
            // that each lack one.
            std::printf(" %s |\n", ThinPlateSpline::Fit(stations).Description().c_str());
            ++networks;
        }
    }
    // Guards the division when no seed was run. Each network weighs the same in the mean, and the
    // last cell stays blank because a form has no mean.
    if (networks > 0) {
        std::printf("| mean |");
        for (int m = 0; m < 4; ++m) std::printf(" %.3f |", totals[m] / networks);
        std::printf(" |\n");
    }
    std::printf("\n");

    std::printf(
        "Time of one month's fit, and of the predictions for 100,000 cells (one thread)\n\n");
    std::printf(
        "| stations | kriging fit | spline fit (both forms) | spline, one form | "
        "kriging cells | spline cells | local cells | nearest 30, cells |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const int size : fitSizes) {
        // A fixed seed, apart from those of the accuracy table unless 99 seeds are asked for,
        // gives the same stations for a size from run to run.
        const auto stations = Network(size, 99, noise);
        auto start = Clock::now();
        const auto kriging = ResidualKriging::Fit(stations, 30);
        const double krigingFit = Seconds(start);
        start = Clock::now();
        const auto spline = ThinPlateSpline::Fit(stations);
        const double splineFit = Seconds(start);
        start = Clock::now();
        // The fitted spline is dropped, as just the time of a single form is wanted, to set
        // against the full fit above.
        ThinPlateSpline::FitForm(stations, ThinPlateSpline::Form::ElevationCovariate, 0.0);
        const double oneForm = Seconds(start);
        const NearestStations tree(stations);
        constexpr int kCells = 100000;
        // Spreads the cells over a 316-wide lattice, inside the stations' square by at least 10
        // km. Cell 317 is column 1, row 1, at about -109304 in both directions. As 316 * 316 =
        // 99856, the last 144 cells start one more row at y = 110000.
        const auto cell = [](int i, double& x, double& y) {
            x = -110000.0 + 220000.0 * ((i % 316) / 316.0);
            y = -110000.0 + 220000.0 * ((i / 316) / 316.0);
        };
        // Collects a value from each prediction so that the optimiser cannot drop the timed loops
        // as unused work; the odd comparison after the table makes the sum count.
        double sink = 0, x, y;
        start = Clock::now();
        for (int i = 0; i < kCells; ++i) {
            cell(i, x, y);
            sink += kriging.At(x, y, Terrain(x, y)).value;
        }
        const double krigingCells = Seconds(start);
        start = Clock::now();
        for (int i = 0; i < kCells; ++i) {
            cell(i, x, y);
            sink += spline.At(x, y, Terrain(x, y)).value;
        }
        const double splineCells = Seconds(start);
        std::vector<std::size_t> nearest;
        start = Clock::now();
        for (int i = 0; i < kCells; ++i) {
            cell(i, x, y);
            tree.Nearest(x, y, 30, nearest);
            // This time includes the neighbour search; the loop below times the search alone, so
            // their difference is roughly the cost of the regression and Terrain.
            sink += LocalRegressionAt(stations, nearest, x, y, Terrain(x, y)).prediction.value;
        }
        const double localCells = Seconds(start);
        start = Clock::now();
        for (int i = 0; i < kCells; ++i) {
            cell(i, x, y);
            tree.Nearest(x, y, 30, nearest);
            sink += static_cast<double>(nearest[0]);
        }
        const double nearestCells = Seconds(start);
        std::printf("| %d | %.3f s | %.3f s | %.3f s | %.3f s | %.3f s | %.3f s | %.3f s |\n", size,
                    krigingFit, splineFit, oneForm, krigingCells, splineCells, localCells,
                    nearestCells);
        if (sink == 12345.678) std::printf(" ");
    }
    // The spatial index alone over a large network, as inverse distance over the K nearest
    // and every method with neighbours use it for each cell.
    for (const int size : {10000}) {
        const NearestStations tree(Network(size, 7, noise));
        std::vector<std::size_t> nearest;
        std::size_t sink = 0;
        const auto start = Clock::now();
        for (int i = 0; i < 1000000; ++i) {
            // Walks the grid row by row from the top left corner in steps of 220 m, so successive
            // cells are mostly neighbours: cell 1001 lies at x = -109780, y = 109780.
            const double x = -110000.0 + 220.0 * (i % 1000), y = 110000.0 - 220.0 * (i / 1000);
            tree.Nearest(x, y, 30, nearest);
            sink += nearest[29];
        }
        std::printf(
            "\nThe 30 nearest of %d stations for 1,000,000 cells of a 1000 x 1000 grid: "
            "%.3f s (one thread)%s\n",
            size, Seconds(start), sink == 0 ? " " : "");
    }
    return 0;
}
