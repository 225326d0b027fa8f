#include "calc/stations/cross_validation.h"

#include <charconv>
#include <cmath>

#include "calc/model/lapse_model.h"
#include "calc/model/layered_model.h"
#include "calc/model/month_names.h"
#include "calc/stations/fitted_rates.h"

namespace zorvale {
namespace {

std::string Shortest(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}

std::string Shortest(float value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}

// A CSV field, quoted when it holds a comma, a quote or a line end.
std::string Field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string MonthColumnName(int month) {
    std::string name(MonthName(month).substr(0, 3));
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return name;
}

// The prediction of station `held` from the others of its month, or why there is none.
std::optional<float> Predict(const HeldMonth& month, std::size_t held, std::string& why) {
    const HeldStation& station = month.stations[held];
    std::vector<StationPoint> others;
    for (std::size_t s = 0; s < month.stations.size(); ++s) {
        if (s != held) others.push_back(month.stations[s].point);
    }
    if (others.empty()) {
        why = "no other station has a temperature that month";
        return std::nullopt;
    }
    const double elevation = static_cast<double>(station.point.elevation);
    std::optional<LayeredProfile> layered;
    float rate = 0.0F;
    if (month.fitted) {
        const auto fitted = FitLapseRate(others, 2);
        if (!fitted) {
            why = "no lapse rate can be fitted from the other stations";
            return std::nullopt;
        }
        const MonthBands band{LapseBand{kFittedBandAbove, kFittedBandAtMost, fitted->rate}};
        if (month.model == ModelKind::Layered) layered.emplace(band);
        rate = fitted->rate;
    } else if (month.model == ModelKind::Layered) {
        layered.emplace(month.bands != nullptr ? *month.bands : MonthBands{});
    } else if (const auto bandRate =
                   month.bands != nullptr ? BandRateIn(*month.bands, elevation) : std::nullopt) {
        rate = *bandRate;
    } else if (station.carriedRate) {
        rate = *station.carriedRate;
    } else {
        why =
            "its elevation lies in no band and its cell is outside the grid, so no rate is "
            "carried to it";
        return std::nullopt;
    }
    const InverseDistance weighting(std::move(others), month.power, month.kind);
    const float combined =
        weighting.Combine(station.point.x, station.point.y, [&](const StationPoint& anchor) {
            return layered ? UnroundedLayeredTemperature(elevation, anchor.temperature,
                                                         anchor.elevation, *layered)
                           : UnroundedTemperature(elevation, anchor.temperature, anchor.elevation,
                                                  rate);
        });
    return RoundToHundredths(combined);
}

}  // namespace

CrossValidation CrossValidate(const std::vector<HeldMonth>& months) {
    CrossValidation validation;
    for (const HeldMonth& month : months) {
        MonthErrors errors;
        errors.month = month.month;
        double absolute = 0.0;
        double squared = 0.0;
        double signedSum = 0.0;
        for (std::size_t s = 0; s < month.stations.size(); ++s) {
            std::string why;
            const auto predicted = Predict(month, s, why);
            if (!predicted) {
                validation.leftOut.push_back(month.stations[s].name + " in " +
                                             std::string(MonthName(month.month)) + ": " + why);
                continue;
            }
            const CrossValidationRow row{month.stations[s].name, month.month,
                                         month.stations[s].point.temperature, *predicted};
            const double error = row.error();
            absolute += std::fabs(error);
            squared += error * error;
            signedSum += error;
            ++errors.stations;
            validation.rows.push_back(row);
        }
        if (errors.stations != 0) {
            const double n = static_cast<double>(errors.stations);
            errors.meanAbsoluteError = absolute / n;
            errors.rootMeanSquareError = std::sqrt(squared / n);
            errors.bias = signedSum / n;
        }
        validation.months.push_back(errors);
    }
    return validation;
}

std::string CrossValidationText(const CrossValidation& validation) {
    std::string text = "name,month,observed,predicted,error\n";
    for (const CrossValidationRow& row : validation.rows) {
        // The error to four decimals, beyond the two of the prediction, so that a reader sees
        // no noise of double arithmetic.
        const double error = std::nearbyint(row.error() * 1e4) / 1e4;
        text += Field(row.name) + "," + MonthColumnName(row.month) + "," + Shortest(row.observed) +
                "," + Shortest(row.predicted) + "," + Shortest(error == 0.0 ? 0.0 : error) + "\n";
    }
    return text;
}

}  // namespace zorvale
