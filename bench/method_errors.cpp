// The leave-one-out error of every method of several stations on synthetic networks whose truth
// is known: which method serves best, and so which the program takes by default.
//
//     build/bench/method_errors [--months N]
//
// Each network is a region of 200 x 200 km over a terrain of ridges and valleys; its stations
// stand at random places, at the terrain's elevation there. A month's truth has a horizontal
// gradient (warmer to the south-east), a lapse rate that changes across the region (steeper in
// the west) and station noise of 0.35 degrees; the months differ in their gradients and rates.
// Every station of every month is predicted from the others by each method, as
// --cross-validate predicts it; the table gives each method's mean absolute error over the
// months, for each network, and the mean over the networks; in brackets, the share of the
// errors within the method's own standard error (error_estimate), about 68 % for an honest one.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "calc/stations/cross_validation.h"
#include "calc/stations/interpolation.h"

namespace {

using namespace zorvale;

// A small generator of our own, so that the networks are the same with every library.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    double Uniform() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state_ >> 11) / 9007199254740992.0;
    }
    double Normal() {
        const double u = std::max(Uniform(), 1e-300);
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * Uniform());
    }

  private:
    std::uint64_t state_;
};

double Terrain(double x, double y) {
    const double z = 1400.0 + 1100.0 * std::sin(x / 23000.0) * std::cos(y / 31000.0) +
                     500.0 * std::sin((x + y) / 11000.0) + 300.0 * std::cos(x / 7000.0);
    return std::max(0.0, z);
}

struct Network {
    const char* name;
    std::size_t stations;
    std::uint64_t seed;
    bool valleys;  // stations mostly low, as real networks are
};

// Month m's truth at a place.
double Truth(int month, double x, double y, double z) {
    const double season = std::cos(2.0 * std::numbers::pi * (month - 7) / 12.0);
    const double gradientEast = (1.0 + 0.5 * season) / 100000.0;
    const double gradientNorth = -(2.0 - 0.5 * season) / 100000.0;
    const double lapse = (0.55 + 0.1 * season) + 0.2 * std::sin(x / 60000.0 + month);
    return 8.0 + 10.0 * season + gradientEast * (x - 100000.0) + gradientNorth * (y - 100000.0) -
           lapse * z / 100.0;
}

std::vector<StationPoint> Stations(const Network& network, int month) {
    Random random(network.seed);
    std::vector<StationPoint> stations;
    while (stations.size() < network.stations) {
        const double x = 200000.0 * random.Uniform();
        const double y = 200000.0 * random.Uniform();
        const double z = Terrain(x, y);
        // In valleys: a high place is kept less often.
        if (network.valleys && random.Uniform() > 1.2 - z / 3000.0) continue;
        stations.push_back({x, y, static_cast<float>(z), 0.0});
    }
    Random noise(network.seed * 31 + static_cast<std::uint64_t>(month));
    for (StationPoint& station : stations) {
        station.temperature =
            Truth(month, station.x, station.y, station.elevation) + 0.35 * noise.Normal();
    }
    return stations;
}

struct Candidate {
    const char* name;
    InterpolationChoice choice;
};

}  // namespace

int main(int argc, char** argv) {
    int months = 4;
    if (argc == 3 && std::strcmp(argv[1], "--months") == 0) months = std::atoi(argv[2]);
    const std::vector<Network> networks = {
        {"40 stations", 40, 11, false},
        {"120 stations, valleys", 120, 23, true},
        {"185 stations", 185, 37, false},
    };
    const std::vector<Candidate> candidates = {
        {"idw", {MethodKind::InverseDistance, 0, 2.0}},
        {"idw --neighbours 30", {MethodKind::InverseDistance, 30, 2.0}},
        {"local", {MethodKind::Local, 0, 2.0}},
        {"spline", {MethodKind::Spline, 0, 2.0}},
        {"kriging", {MethodKind::Kriging, 0, 2.0}},
    };
    std::printf("| method |");
    for (const Network& network : networks) std::printf(" %s |", network.name);
    std::printf(" mean |\n| --- |");
    for (std::size_t i = 0; i <= networks.size(); ++i) std::printf(" --- |");
    std::printf("\n");
    for (const Candidate& candidate : candidates) {
        std::printf("| %s |", candidate.name);
        double overall = 0.0;
        for (const Network& network : networks) {
            double sum = 0.0;
            std::size_t within = 0;
            std::size_t rows = 0;
            for (int m = 0; m < months; ++m) {
                const int month = 1 + m * 12 / months;
                HeldMonth held;
                held.month = month;
                held.fitted = true;  // the rates fitted from the stations, as by default
                held.choice = candidate.choice;
                for (const StationPoint& station : Stations(network, month)) {
                    held.stations.push_back({"s", station, std::nullopt});
                }
                const CrossValidation validation = CrossValidate({held});
                sum += validation.months[0].meanAbsoluteError;
                for (const CrossValidationRow& row : validation.rows) {
                    within += std::fabs(row.error()) <= static_cast<double>(row.errorEstimate);
                    ++rows;
                }
            }
            std::printf(" %.3f (%.0f %%) |", sum / months,
                        100.0 * static_cast<double>(within) / static_cast<double>(rows));
            overall += sum / months;
            std::fflush(stdout);
        }
        std::printf(" %.3f |\n", overall / static_cast<double>(networks.size()));
    }
    return 0;
}
