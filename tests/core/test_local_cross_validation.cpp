// The cross-validation of the local regression takes each station out of the one method made
// from every station (its index skips the station): each prediction must be, bit for bit, that
// of the method made from the other stations, as a cell at the station's place would be.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "calc/model/lapse_model.h"
#include "calc/stations/cross_validation.h"
#include "calc/stations/local_method.h"

namespace {

using namespace zorvale;

// A network on a lattice, so that many stations tie in their distances to a place, with
// elevations and temperatures of no short decimal form.
HeldMonth LatticeNetwork(std::size_t side, std::size_t neighbours, DistanceKind kind) {
    HeldMonth month;
    month.month = 7;
    month.choice.method = MethodKind::Local;
    month.choice.neighbours = neighbours;
    month.kind = kind;
    for (std::size_t i = 0; i < side * side; ++i) {
        const double x =
            static_cast<double>(i % side) * (kind == DistanceKind::Planar ? 500 : 0.05);
        const double y =
            static_cast<double>(i / side) * (kind == DistanceKind::Planar ? 500 : 0.05);
        const auto elevation = static_cast<float>(300.0 + 97.3 * static_cast<double>((i * 7) % 11));
        const double temperature =
            18.0 - 0.0061 * elevation + 0.0007 * x - 0.0003 * y + 0.13 * static_cast<double>(i % 3);
        std::string name = std::to_string(i);
        name.insert(name.begin(), 'S');
        month.stations.push_back({name, {x, y, elevation, temperature}, {}});
    }
    return month;
}

// Station `held`'s value from the method made from the others.
float FromTheOthers(const HeldMonth& month, std::size_t held) {
    std::vector<StationPoint> others;
    for (std::size_t s = 0; s < month.stations.size(); ++s) {
        if (s != held) others.push_back(month.stations[s].point);
    }
    const LocalMethod method(others, month.kind, month.choice.neighbours);
    const StationPoint& at = month.stations[held].point;
    const double elevation = at.elevation;
    const double rate = 0.0;
    const CellBatch cell{&at.x, &at.y, &elevation, &rate, nullptr, 1};
    float value = 0.0F;
    float error = 0.0F;
    method.Predict(cell, &value, &error);
    return RoundToHundredths(value);
}

TEST(LocalCrossValidation, EachStationIsPredictedAsTheMethodOfTheOthersPredictsIt) {
    struct Case {
        const char* what;
        std::size_t side;
        std::size_t neighbours;
        DistanceKind kind;
    };
    const Case cases[] = {
        {"the default 30 of 64 stations", 8, 0, DistanceKind::Planar},
        {"4 of 25, ties at every distance", 5, 4, DistanceKind::Planar},
        {"every other station: K is the whole network", 5, 25, DistanceKind::Planar},
        {"a geographic network, whose plane the stations centre", 6, 8, DistanceKind::GreatCircle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HeldMonth month = LatticeNetwork(c.side, c.neighbours, c.kind);
        const CrossValidation validation = CrossValidate({month});
        ASSERT_EQ(validation.rows.size(), month.stations.size());
        for (std::size_t s = 0; s < month.stations.size(); ++s) {
            EXPECT_EQ(validation.rows[s].predicted, FromTheOthers(month, s))
                << month.stations[s].name;
        }
    }
}

}  // namespace
