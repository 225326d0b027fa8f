/*
 * Writes the text of a grid interpolated from several stations, one line per cell, in row order.
 * Each station's temperature is first carried to the cell's elevation by the banded or the layered
 * model, and the results are then averaged with weights that fall with distance. The cells must be
 * taken in order, because the banded model's rate passes from one cell to the next.
 */
#include "network_reference.h"

#include <cmath>
#include <numbers>

#include "calc/model/lapse_model.h"
#include "calc/model/layered_model.h"
#include "calc/numbers/number_form.h"

namespace zorvale::test_support {
namespace {

float Single(double value) {
    return static_cast<float>(value);
}

// The banded model's steps for one station, as the model's description writes them.
float OneStation(double elevation, const ReferenceStation& station, float lapse) {
    const double anchor = station.elevation;
    // The side is chosen in single precision, but the difference is taken in double and narrowed
    // only once multiplied by the rate.
    if (Single(elevation) < station.elevation) {
        const float correction = Single(((anchor - elevation) / 100.0) * lapse);
        return Single(static_cast<double>(correction) + station.temperature);
    }
    const float correction = Single(((elevation - anchor) / 100.0) * lapse);
    return Single(station.temperature - static_cast<double>(correction));
}

double SquaredDistance(const ReferenceNetwork& network, double x, double y,
                       const ReferenceStation& station) {
    if (!network.greatCircle) {
        return (x - station.x) * (x - station.x) + (y - station.y) * (y - station.y);
    }
    const double toRadians = std::numbers::pi / 180.0;
    // Here x and y are degrees of longitude and latitude; the haversine formula turns them into an
    // arc length.
    const double lat1 = y * toRadians;
    const double lat2 = station.y * toRadians;
    const double a = std::sin((lat1 - lat2) / 2.0);
    const double b = std::sin((x * toRadians - station.x * toRadians) / 2.0);
    const double h = a * a + std::cos(lat1) * std::cos(lat2) * (b * b);
    // Rounding can lift the root just over 1 for opposite points, where asin would give NaN.
    const double d = 2.0 * 6371008.8 * std::asin(std::min(1.0, std::sqrt(h)));
    return d * d;
}

}  // namespace

std::string ReferenceNetworkCells(const ReferenceGrid& grid, const ReferenceNetwork& network,
                                  float month) {
    const LapseTable& table = network.table != nullptr ? *network.table : BuiltInLapseTable();
    const MonthBands* bands = BandsForMonth(table, month);
    const LayeredProfile profile(bands != nullptr ? *bands : MonthBands{});
    std::string lines;
    // Kept across cells: an elevation in no band takes the rate of the last cell that was in one,
    // and 0 applies until then. With bands up to 500 and from 600, a cell at 550 after one at 400
    // uses the lower band's rate.
    float currentLapse = 0.0F;
    for (std::size_t i = 0; i < grid.elevations.size(); ++i) {
        const double elevation = grid.elevations[i];
        // This comes before the no-data test below, so a cell holding the grid's own no-data
        // value, if not -9999, still moves the rate on. Where bands overlap, the last one listed
        // wins.
        if (bands != nullptr && elevation != -9999.0) {
            for (const LapseBand& band : *bands) {
                if (elevation > band.above && elevation <= band.atMost) currentLapse = band.rate;
            }
        }
        if (elevation == -9999.0 || elevation == grid.noData) {
            lines += grid.noDataText + "\r\n";
            continue;
        }
        const double x =
            grid.xllcorner + (static_cast<double>(i % grid.ncols) + 0.5) * grid.cellsize;
        const double rows = static_cast<double>(grid.elevations.size() / grid.ncols);
        // Rows count down from the top edge, and the half step gives the cell's centre: with 3
        // rows of 100 from 0, the first row lies at 250.
        const double y = (grid.yllcorner + rows * grid.cellsize) +
                         (static_cast<double>(i / grid.ncols) + 0.5) * -grid.cellsize;
        const auto valueOf = [&](const ReferenceStation& station) {
            // The layered model's own literal reference rounds; the model before rounding is
            // held to it elsewhere, and taken here as it is.
            if (network.model == ModelKind::Layered) {
                return UnroundedLayeredTemperature(elevation, station.temperature,
                                                   station.elevation, profile);
            }
            return OneStation(elevation, station, currentLapse);
        };
        std::vector<double> squared;
        float value = 0.0F;
        bool atStation = false;
        for (const ReferenceStation& station : network.stations) {
            squared.push_back(SquaredDistance(network, x, y, station));
            // At zero distance the weight would be 0 / 0, so the station's own value stands alone;
            // of several at one point, the first listed is taken.
            if (squared.back() == 0.0) {
                value = valueOf(station);
                atStation = true;
                break;
            }
        }
        if (!atStation) {
            // Needs at least one station.
            double nearest = squared[0];
            for (const double d2 : squared) nearest = std::min(nearest, d2);
            // A station beyond the K nearest weighs nothing: it has K nearer (or as near and
            // earlier in the file).
            const std::size_t k = network.neighbours == 0 ? squared.size() : network.neighbours;
            std::vector<double> weights;
            double total = 0.0;
            for (std::size_t s = 0; s < squared.size(); ++s) {
                std::size_t nearer = 0;
                for (std::size_t o = 0; o < squared.size(); ++o) {
                    nearer += squared[o] < squared[s] || (squared[o] == squared[s] && o < s);
                }
                // Dividing by the nearest distance gives that station weight 1, so the total
                // cannot be zero. The power is halved because the distances are squared: at 100
                // and 200 with power 2, the weights are 1 and 0.25, which become shares of 0.8 and
                // 0.2.
                weights.push_back(nearer < k ? std::pow(nearest / squared[s], network.power / 2.0)
                                             : 0.0);
                total += weights.back();
            }
            double sum = 0.0;
            for (std::size_t s = 0; s < network.stations.size(); ++s) {
                // Multiplying by the reciprocal can differ in the last bit from dividing by the
                // total.
                sum += (weights[s] * (1.0 / total)) *
                       static_cast<double>(valueOf(network.stations[s]));
            }
            value = Single(sum);
        }
        // Rounded once, after the averaging, so that no station's share carries a rounding of its
        // own to hundredths.
        AppendNumberDisplayForm(lines, RoundToHundredths(value));
        lines += "\r\n";
    }
    return lines;
}

}  // namespace zorvale::test_support
