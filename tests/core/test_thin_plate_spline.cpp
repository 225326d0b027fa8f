// The thin-plate spline against a reference written here: the whole system
// [K + rho I, T; T', 0] [c; d] = [t; 0] in metres solved at once, its influence matrix column by
// column for the cross-validation score, and the spline refitted without each station.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "calc/stations/local_plane.h"
#include "calc/stations/thin_plate_spline.h"
#include "station_networks.h"

namespace {

using namespace zorvale;
using namespace zorvale::testing;
using Form = ThinPlateSpline::Form;

// The spline of the definition through the whole system, in metres about the first station.
struct ReferenceSpline {
    // Builds and solves the bordered system, leaving one kernel weight per station and then four
    // trend coefficients in `coefficients`. The initialisers matter here: Kernel reads `form` and
    // `scale` and Row reads `origin`, all before the body has finished. The station list must not
    // be empty, since the first one becomes the origin.
    ReferenceSpline(const std::vector<PlaneStation>& stations, Form form, double scale, double rho)
        : form(form), scale(scale), origin(stations.front()), places(stations) {
        // The four extra rows belong to the constant, x, y and elevation. Their corner of the
        // matrix and their right-hand sides stay zero, which forces the kernel weights to sum to
        // zero against each trend term.
        const std::size_t n = stations.size(), size = n + 4;
        std::vector<double> a(size * size, 0.0), b(size, 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                a[i * size + j] =
                    Kernel(stations[i], stations[j].x, stations[j].y, stations[j].elevation);
            }
            // Smoothing goes on the station diagonal only. With rho at zero the solution would
            // pass through each reading.
            a[i * size + i] += rho;
            const auto row = Row(stations[i].x, stations[i].y, stations[i].elevation);
            for (std::size_t k = 0; k < 4; ++k) {
                a[i * size + n + k] = a[(n + k) * size + i] = row[k];
            }
            b[i] = stations[i].temperature;
        }
        coefficients = SolveDense(a, b);
    }
    std::vector<double> Row(double x, double y, double z) const {
        return {1.0, x - origin.x, y - origin.y, z - origin.elevation};
    }
    // With elevation as a covariate the kernel is r² ln r in plan, written from r² to spare a
    // root: at r = 10, 0.5 * 100 * ln 100 is about 230.3, as is 100 * ln 10. As a coordinate,
    // elevation is stretched by `scale` first, so at 150 a 10 m climb counts as 1500 m of
    // distance.
    double Kernel(const PlaneStation& s, double x, double y, double z) const {
        const double dx = s.x - x, dy = s.y - y, dz = scale * (s.elevation - z);
        if (form == Form::ElevationCovariate) {
            const double r2 = dx * dx + dy * dy;
            // At a station itself the logarithm would be minus infinity and the product NaN; zero
            // is the limit.
            return r2 > 0 ? 0.5 * r2 * std::log(r2) : 0.0;
        }
        return -std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    // Sums the weighted kernels and the trend. Rho is not added here, so at a station this gives
    // the smoothed value and not the reading.
    double At(double x, double y, double z) const {
        const std::size_t n = places.size();
        double value = 0;
        for (std::size_t i = 0; i < n; ++i) value += coefficients[i] * Kernel(places[i], x, y, z);
        const auto row = Row(x, y, z);
        for (std::size_t k = 0; k < 4; ++k) value += coefficients[n + k] * row[k];
        return value;
    }
    Form form;
    double scale;
    PlaneStation origin;
    std::vector<PlaneStation> places;
    std::vector<double> coefficients;
};

// n |(I - A) t|^2 / tr(I - A)^2, A column by column from the reference fitted to unit data.
double ReferenceScore(const std::vector<PlaneStation>& stations, Form form, double scale,
                      double rho) {
    // The fitted values are linear in the readings, so a fit to data that is 1 at station j and 0
    // elsewhere yields column j of A. That costs one full solve per station. Dividing by the
    // squared trace penalises flexible fits: with 60 stations and a trace of 30 the score is 4
    // times the mean squared residual.
    const std::size_t n = stations.size();
    std::vector<double> residual(n);
    double trace = 0;
    for (std::size_t i = 0; i < n; ++i) {
        residual[i] = stations[i].temperature;
    }
    for (std::size_t j = 0; j < n; ++j) {
        std::vector<PlaneStation> unit = stations;
        for (std::size_t i = 0; i < n; ++i) unit[i].temperature = i == j ? 1.0 : 0.0;
        const ReferenceSpline column(unit, form, scale, rho);
        for (std::size_t i = 0; i < n; ++i) {
            const double aij = column.At(stations[i].x, stations[i].y, stations[i].elevation);
            // `residual` started as the readings, so once every column is subtracted it holds (I -
            // A) t.
            residual[i] -= aij * stations[j].temperature;
            if (i == j) trace += 1 - aij;
        }
    }
    double squares = 0;
    for (const double r : residual) squares += r * r;
    return static_cast<double>(n) * squares / (trace * trace);
}

TEST(ThinPlateSpline, MatchesTheWholeSystemInEitherForm) {
    const auto stations = SyntheticNetwork(60, 41, 0.4);
    const struct {
        Form form;
        double scale;
    } cases[] = {{Form::ElevationCovariate, 0.0}, {Form::ElevationCoordinate, 150.0}};
    for (const auto& c : cases) {
        // Form and scale are imposed, and the reference takes over the smoothing found here, so
        // any difference in the values comes from the solution and not from the choice of
        // parameters.
        const auto spline = ThinPlateSpline::FitForm(stations, c.form, c.scale);
        ASSERT_EQ(spline.form(), c.form);
        EXPECT_EQ(spline.elevationScale(), c.scale);
        const ReferenceSpline reference(stations, c.form, c.scale, spline.smoothing());
        for (int cell = 0; cell < 30; ++cell) {
            // The cells run diagonally from (-97000, 91000) to (91500, -80100), with the elevation
            // taken from the terrain under each.
            const double x = -97000.0 + 6500.0 * cell, y = 91000.0 - 5900.0 * cell;
            const double z = Terrain(x, y);
            EXPECT_NEAR(spline.At(x, y, z).value, reference.At(x, y, z), 1e-6)
                << spline.Description() << " cell " << cell;
        }
        // The score is the reference's at the chosen smoothing, and less than at any other.
        const double rho = spline.smoothing();
        const double score = ReferenceScore(stations, c.form, c.scale, rho);
        // The tolerance is relative to the score, unlike the absolute ones for temperatures.
        EXPECT_NEAR(spline.score(), score, 1e-6 * score) << spline.Description();
        // Factors on both sides of 1 show that the chosen smoothing is a minimum among these
        // values and not merely on a slope.
        for (const double factor : {0.1, 0.5, 2.0, 10.0}) {
            EXPECT_LT(score, ReferenceScore(stations, c.form, c.scale, rho * factor))
                << spline.Description() << " times " << factor;
        }
        // Each leave-one-out error is the reading less the spline refitted without it.
        for (std::size_t i = 0; i < stations.size(); i += 7) {
            std::vector<PlaneStation> others = stations;
            others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
            // Rho stays at the value chosen with all the stations. Leaving out station 0 also
            // moves the reference's origin to the next station, which changes nothing: the kernel
            // uses differences only and the constant term absorbs the shift.
            const ReferenceSpline without(others, c.form, c.scale, rho);
            const PlaneStation& s = stations[i];
            EXPECT_NEAR(spline.leaveOneOutErrors()[i],
                        s.temperature - without.At(s.x, s.y, s.elevation), 1e-6)
                << i;
        }
    }
}

TEST(ThinPlateSpline, MatchesOnAGeographicNetworkThroughItsPlane) {
    const auto metres = SyntheticNetwork(70, 43, 0.3);
    const GeographicNetwork network(metres, -120.0, 44.0, 80000.0);
    const LocalPlane& plane = network.plane;
    const auto& onPlane = network.onPlane;
    const auto& reference = network.reference;
    const auto spline = ThinPlateSpline::Fit(onPlane);
    // Fit picks the form itself here, so the reference copies form, scale and smoothing from the
    // result.
    const ReferenceSpline expected(reference, spline.form(), spline.elevationScale(),
                                   spline.smoothing());
    for (int cell = 0; cell < 20; ++cell) {
        const double lon = -121.1 + 0.1 * cell, lat = 43.3 + 0.07 * cell, z = 200.0 + 120.0 * cell;
        // The same longitude and latitude go through two conversions, one for each spline, and the
        // points must not be swapped. The values need agree only to 0.01, against 1e-6 where both
        // splines share coordinates.
        const auto [x, y] = plane.ToPlane(lon, lat);
        const auto [rx, ry] = network.Reference(lon, lat);
        EXPECT_NEAR(spline.At(x, y, z).value, expected.At(rx, ry, z), 0.01) << cell;
    }
}

TEST(ThinPlateSpline, BeatsInverseDistanceOnAKnownTruthAndItsErrorHoldsTwoThirds) {
    // Over every station, its exact leave-one-out error at the fit's smoothing and the error
    // model's standard error without it; over every sixth, the spline refitted without it
    // (smoothing and form chosen again). Each must beat inverse distance with the one fitted
    // lapse rate by a tenth, and the standard errors must hold about 68 % of the errors.
    const auto stations = SyntheticNetwork(185, 21, 0.3);
    const auto spline = ThinPlateSpline::Fit(stations);
    double atFit = 0, refitted = 0, baseline = 0, baselineRefitted = 0;
    int within = 0;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        const PlaneStation& s = stations[i];
        const double error = std::abs(spline.leaveOneOutErrors()[i]);
        atFit += error;
        within += error <= spline.leaveOneOutStandardErrors()[i];
        const double idw =
            std::abs(InverseDistanceBaseline(stations, s.x, s.y, s.elevation, i) - s.temperature);
        baseline += idw;
        // The baseline is summed again over just these stations, so that both sides of the second
        // comparison cover the same ones.
        if (i % 6 == 0) {
            std::vector<PlaneStation> others = stations;
            others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
            refitted += std::abs(ThinPlateSpline::Fit(others).At(s.x, s.y, s.elevation).value -
                                 s.temperature);
            baselineRefitted += idw;
        }
    }
    const double n = static_cast<double>(stations.size());
    EXPECT_LT(atFit, 0.9 * baseline) << "spline " << atFit / n << " idw " << baseline / n;
    EXPECT_LT(refitted, 0.9 * baselineRefitted) << refitted << " against " << baselineRefitted;
    // The bounds leave room around 68 %: for 185 stations, from 108 to 147 of the errors may lie
    // within their standard error.
    EXPECT_GT(within / n, 0.58);
    EXPECT_LT(within / n, 0.80);
}

TEST(ThinPlateSpline, ReproducesALinearFieldAndSaysWhatItNeeds) {
    std::vector<PlaneStation> linear, level, line;
    for (int i = 0; i < 12; ++i) {
        const double x = 1000.0 * (i % 4), y = 1500.0 * (i / 4), z = 200.0 + 97.0 * ((i * 5) % 7);
        // These readings lie wholly within the spline's trend, so the kernel weights vanish and
        // the fit is exact at any smoothing. The elevations reach only 782 m, so the check at 1500
        // m also tests extrapolation: 15 - 9.75 + 0.2468 = 5.4968.
        linear.push_back({x, y, z, 15.0 - 0.0065 * z + 0.0002 * x});
        // With a single elevation, that trend column is a multiple of the constant one, and a
        // four-term trend would have no unique solution.
        level.push_back({x, y, 700.0, 10.0 + 0.1 * ((i * 7) % 5)});
        // The line is one in plan only: elevations still vary along it, and that does not make up
        // for the missing direction.
        line.push_back({x, 2 * x, z, 10.0});
    }
    const auto exact = ThinPlateSpline::Fit(linear);
    const Prediction p = exact.At(1234.0, 987.0, 1500.0);
    EXPECT_NEAR(p.value, 15.0 - 0.0065 * 1500 + 0.0002 * 1234, 1e-8);
    EXPECT_NEAR(p.standardError, 0.0, 1e-6);
    // One elevation: a spline on position alone, all the same finite.
    const auto flat = ThinPlateSpline::Fit(level);
    EXPECT_NE(flat.Description().find("one elevation"), std::string::npos) << flat.Description();
    const Prediction q = flat.At(500.0, 500.0, 2000.0);
    EXPECT_TRUE(std::isfinite(q.value) && std::isfinite(q.standardError));
    const struct {
        std::vector<PlaneStation> stations;
        const char* message;
    } cases[] = {
        {{linear.begin(), linear.begin() + 6}, "the spline needs at least 7 stations, not 6"},
        {line, "the spline needs stations that are not all on one line"},
    };
    for (const auto& c : cases) {
        try {
            ThinPlateSpline::Fit(c.stations);
            // Reached only when Fit did not throw. The second case has 12 stations, so it gets
            // past the minimum count and meets the check on their layout.
            ADD_FAILURE() << c.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

}  // namespace
