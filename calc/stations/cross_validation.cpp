/*
 * Measures how well an interpolation method predicts each station from the other stations of its
 * month. ValidateMonth has Predict run for every station, on several threads when there are
 * enough, then gathers the results on one thread in station order into rows, left-out reasons and
 * the month's figures. For inverse distance a second pass replaces the error estimates, since they
 * rest on the errors of the whole month. CompareMethods repeats this for each method and keeps to
 * the stations they share, and CrossValidationText writes the rows as CSV.
 */
#include "calc/stations/cross_validation.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "calc/model/lapse_model.h"
#include "calc/model/layered_model.h"
#include "calc/model/month_names.h"
#include "calc/numbers/single_precision.h"
#include "calc/stations/fitted_rates.h"
#include "calc/stations/interpolation_factory.h"
#include "calc/stations/inverse_distance_method.h"

namespace zorvale {
namespace {

// to_chars writes the fewest digits that read back as the same value, with a period in any locale.
// The longest double takes 24 characters, so 32 are enough.
std::string Shortest(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}

// A float needs its own overload: widened to double, 0.1F would come out as 0.10000000149011612
// instead of 0.1.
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
        // A quote inside a quoted field is doubled, so a "b" is written as "a ""b""".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// The first three letters in lower case, so July gives jul; only A to Z are changed, whatever the
// locale.
std::string MonthColumnName(int month) {
    std::string name(MonthName(month).substr(0, 3));
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return name;
}

// The rate a station's neighbours are carried to it by, or why there is none.
std::optional<float> CarryingRate(const HeldMonth& month, const HeldStation& station,
                                  const std::vector<StationPoint>& others,
                                  std::optional<LayeredProfile>& layered, std::string& why) {
    const double elevation = static_cast<double>(station.point.elevation);
    // A fitted rate is fitted anew from the other stations, so that the held station's own
    // temperature has no part in its prediction. This case comes first, ahead of the month's bands
    // and any carried rate.
    if (month.fitted) {
        const auto fitted = FitLapseRate(others, 2);
        if (!fitted) {
            why = "no lapse rate can be fitted from the other stations";
            return std::nullopt;
        }
        const MonthBands band{LapseBand{kFittedBandAbove, kFittedBandAtMost, fitted->rate}};
        // The layered model takes its rates from a profile, here one of a single band holding the
        // fitted rate.
        if (month.model == ModelKind::Layered) layered.emplace(band);
        return fitted->rate;
    }
    if (month.model == ModelKind::Layered) {
        // With bands the profile does the carrying and the returned rate is a placeholder; it must
        // not be empty, since the caller reads none as a failure. A month without bands gets a
        // profile of empty bands.
        layered.emplace(month.bands != nullptr ? *month.bands : MonthBands{});
        return 0.0F;
    }
    // The band holding the station's elevation is asked first, and the rate stored with the
    // station serves only when no band gives one.
    if (const auto bandRate =
            month.bands != nullptr ? BandRateIn(*month.bands, elevation) : std::nullopt) {
        return *bandRate;
    }
    if (station.carriedRate) return *station.carriedRate;
    why =
        "its elevation lies in no band and its cell is outside the grid, so no rate is "
        "carried to it";
    return std::nullopt;
}

// Both numbers are rounded to hundredths before they are stored, so the validation's errors are
// those of the rounded predictions.
struct HeldPrediction {
    float value;
    float error;
};

// The prediction of station `held` from the others of its month, or why there is none. `all`,
// the month's method made from every station, gives it at once where it can take the station
// out (a method of the nearest stations, whose index skips it); else the method is made from
// the others.
std::optional<HeldPrediction> Predict(const HeldMonth& month, const Interpolation* all,
                                      std::size_t held, std::string& why) {
    const HeldStation& station = month.stations[held];
    // This path passes a zero rate and no profile, so it is open only to methods that use no lapse
    // rates.
    if (all != nullptr && month.stations.size() > 1 && !all->UsesLapseRates()) {
        const double elevation = static_cast<double>(station.point.elevation);
        const double rate = 0.0;
        const CellBatch cell{&station.point.x, &station.point.y, &elevation, &rate, nullptr, 1};
        float value = 0.0F;
        float error = 0.0F;
        // When the method cannot take the station out, nothing is reported and the slower path
        // below starts afresh.
        if (all->PredictWithout(held, cell, &value, &error)) {
            return HeldPrediction{RoundToHundredths(value), RoundToHundredths(error)};
        }
    }
    std::vector<StationPoint> others;
    for (std::size_t s = 0; s < month.stations.size(); ++s) {
        if (s != held) others.push_back(month.stations[s].point);
    }
    if (others.empty()) {
        why = "no other station has a temperature that month";
        return std::nullopt;
    }
    std::string needs;
    // Making the method can fail although the full set of stations would do, since it has one
    // station fewer here; that is a reason to leave the station out, not an error of the run.
    const auto method = MakeInterpolation(month.choice, others, month.kind, needs);
    if (!method) {
        why = "the other stations are too few for " + std::string(MethodName(month.choice.method)) +
              ", which needs " + needs;
        return std::nullopt;
    }
    // Declared out here because the cell batch below keeps a pointer to it, which must stay valid
    // until Predict has returned.
    std::optional<LayeredProfile> layered;
    double rate = 0.0;
    if (method->UsesLapseRates()) {
        const auto carrying = CarryingRate(month, station, others, layered, why);
        if (!carrying) return std::nullopt;
        rate = *carrying;
    }
    // The batch holds pointers to single values, a batch of one cell placed at the held station,
    // so these locals must outlive the call.
    const double elevation = static_cast<double>(station.point.elevation);
    const CellBatch cell{
        &station.point.x, &station.point.y, &elevation, &rate, layered ? &*layered : nullptr, 1};
    float value = 0.0F;
    float error = 0.0F;
    method->Predict(cell, &value, &error);
    return HeldPrediction{RoundToHundredths(value), RoundToHundredths(error)};
}

// Calls each(0) ... each(count - 1), on some threads when there are enough to share; an
// exception of any is thrown once all have stopped.
template <typename Each>
void ForEachSideBySide(std::size_t count, Each&& each) {
    constexpr std::size_t kPerThread = 8;
    // The least of the processor's threads, 8, and one per 8 items: 40 items on 4 hardware threads
    // give min(4, 8, 5) = 4, while fewer than 16 items run on the calling thread.
    // hardware_concurrency may return 0, hence the max.
    const std::size_t threads = std::min<std::size_t>(
        {std::max(1U, std::thread::hardware_concurrency()), 8, count / kPerThread});
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i) each(i);
        return;
    }
    // Threads draw the next index from this shared counter, so each index is handled once and a
    // slow item does not hold up the others.
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failed;
    const auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;) {
            try {
                each(i);
            } catch (...) {
                // Only the first exception is kept. An exception leaving a thread's function would
                // end the program, so it is carried to the calling thread instead.
                const std::lock_guard<std::mutex> lock(failed);
                if (!failure) failure = std::current_exception();
                // Moves the counter to the end so that no thread starts another item; items
                // already begun still finish.
                next = count;
            }
        }
    };
    std::vector<std::thread> pool;
    try {
        for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads than hoped: the calling thread does the rest.
    }
    work();
    // Every started thread is joined before the rethrow, because destroying a joinable thread ends
    // the program and the threads use locals of this function.
    for (std::thread& thread : pool) thread.join();
    if (failure) std::rethrow_exception(failure);
}

// Each station's distance to its nearest other station of the month, as inverse distance
// measures it.
std::vector<double> NearestOthers(const HeldMonth& month) {
    std::vector<StationPoint> points;
    for (const HeldStation& station : month.stations) points.push_back(station.point);
    // A lone station has no other to measure to; its distance is given as zero, and the result
    // still has one entry per station.
    if (points.size() < 2) return std::vector<double>(points.size(), 0.0);
    return InverseDistanceMethod(points, 2.0, month.kind, 0).NearestSpacings();
}

// Inverse distance states its error from the month's own leave-one-out errors (see
// InverseDistanceMethod): each station's estimate is the model at its distance to the nearest
// other station.
void EstimateInverseDistanceErrors(const HeldMonth& month, CrossValidationRow* rows,
                                   std::size_t count) {
    const std::vector<double> nearest = NearestOthers(month);
    std::vector<double> errors, distances;
    for (std::size_t r = 0; r < count; ++r) {
        // A row carries its station's name but not its index, so the index is looked up. The
        // search needs no bound, since the row's name was copied from a station of this month.
        std::size_t held = 0;
        while (month.stations[held].name != rows[r].name) ++held;
        errors.push_back(rows[r].error());
        distances.push_back(nearest[held]);
    }
    // The fit needs all the errors first, hence two loops: one to collect, one to write the
    // estimates.
    const ErrorModel model = FitErrorModel(errors, distances);
    for (std::size_t r = 0; r < count; ++r) {
        rows[r].errorEstimate = RoundToHundredths(ToSingle(model.At(distances[r])));
    }
}

// Appends the month's rows and left-out stations to the validation and returns the month's
// figures, which the caller stores. Stations without a prediction count in neither the rows nor
// the means.
MonthErrors ValidateMonth(const HeldMonth& month, CrossValidation& validation) {
    MonthErrors errors;
    errors.month = month.month;
    double absolute = 0.0;
    double squared = 0.0;
    double signedSum = 0.0;
    // The rows of earlier months are in the same vector, so this marks where this month's begin.
    const std::size_t first = validation.rows.size();
    // Each station's prediction is its own, made side by side; they are taken in the file's
    // order.
    const std::size_t count = month.stations.size();
    // One element per station, sized beforehand: each thread writes only the elements of its own
    // station, so no lock is needed.
    std::vector<std::optional<HeldPrediction>> predictions(count);
    std::vector<std::string> whys(count);
    // The local regression takes a station out of the one method made from them all.
    std::unique_ptr<Interpolation> all;
    if (count > 1 && month.choice.method == MethodKind::Local) {
        std::vector<StationPoint> points;
        for (const HeldStation& station : month.stations) points.push_back(station.point);
        std::string needs;
        // If the method cannot be made, this stays null and Predict builds one from the others for
        // each station, giving the reason where that fails too.
        all = MakeInterpolation(month.choice, points, month.kind, needs);
    }
    ForEachSideBySide(
        count, [&](std::size_t s) { predictions[s] = Predict(month, all.get(), s, whys[s]); });
    for (std::size_t s = 0; s < count; ++s) {
        const std::string& why = whys[s];
        const std::optional<HeldPrediction>& predicted = predictions[s];
        if (!predicted) {
            validation.leftOut.push_back(month.stations[s].name + " in " +
                                         std::string(MonthName(month.month)) + ": " + why);
            continue;
        }
        const CrossValidationRow row{month.stations[s].name, month.month,
                                     month.stations[s].point.temperature, predicted->value,
                                     predicted->error};
        // The signed sum lets errors cancel and the other two do not: errors of 0.5 and -0.3 give
        // a mean absolute error of 0.4, a root-mean-square error of 0.41 and a bias of 0.1.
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
    // Must follow the gathering above, as it reads the finished rows. It gets a pointer into the
    // vector, which must not grow meanwhile.
    if (month.choice.method == MethodKind::InverseDistance) {
        EstimateInverseDistanceErrors(month, validation.rows.data() + first,
                                      validation.rows.size() - first);
    }
    return errors;
}

}  // namespace

// Fits a straight line through the squared errors against distance by least squares, then keeps
// both parts from going negative. Errors 1 and 2 at distances 1 and 2 have squares 1 and 4, giving
// a slope of 3 and a start of -2; the start is set to 0 and the slope refitted as 9 / 5 = 1.8.
// With no errors the default model is returned.
ErrorModel FitErrorModel(const std::vector<double>& errors, const std::vector<double>& distances) {
    ErrorModel model;
    const std::size_t n = errors.size();
    if (n == 0) return model;
    double sumD = 0.0, sumE = 0.0, sumDD = 0.0, sumDE = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double e = errors[i] * errors[i];
        sumD += distances[i];
        sumE += e;
        sumDD += distances[i] * distances[i];
        sumDE += distances[i] * e;
    }
    const double count = static_cast<double>(n);
    // The denominator of the slope; it is zero when all distances are equal, as with a single
    // station, and then no slope can be found.
    const double spread = count * sumDD - sumD * sumD;
    if (spread > 0.0) {
        model.perDistance = (count * sumDE - sumD * sumE) / spread;
        model.atStation = (sumE - model.perDistance * sumD) / count;
    }
    // Neither part may be negative: without one, the other alone by least squares.
    if (!(spread > 0.0) || model.perDistance < 0.0) {
        // With no slope the best constant is the mean of the squared errors.
        model.perDistance = 0.0;
        model.atStation = sumE / count;
    } else if (model.atStation < 0.0) {
        model.atStation = 0.0;
        model.perDistance = sumDD > 0.0 ? sumDE / sumDD : 0.0;
    }
    return model;
}

// Validates the month into a scratch result and fits the model to its errors, those of the method
// that month.choice names. Stations that could not be predicted have no row and so no part in the
// fit.
ErrorModel InverseDistanceErrorModel(const HeldMonth& month) {
    CrossValidation validation;
    ValidateMonth(month, validation);
    const std::vector<double> nearest = NearestOthers(month);
    std::vector<double> errors, distances;
    for (const CrossValidationRow& row : validation.rows) {
        std::size_t held = 0;
        while (month.stations[held].name != row.name) ++held;
        errors.push_back(row.error());
        distances.push_back(nearest[held]);
    }
    return FitErrorModel(errors, distances);
}

CrossValidation CrossValidate(const std::vector<HeldMonth>& months) {
    CrossValidation validation;
    for (const HeldMonth& month : months)
        validation.months.push_back(ValidateMonth(month, validation));
    return validation;
}

std::vector<std::pair<MethodKind, MonthErrors>> CompareMethods(const HeldMonth& month) {
    std::vector<std::pair<MethodKind, CrossValidation>> validated;
    for (const MethodKind method : ConcreteMethods()) {
        // Works on a copy in which only the method differs; the rest of the choice stays as given.
        HeldMonth as = month;
        as.choice.method = method;
        CrossValidation validation;
        // A method that predicts no station is dropped here; kept, it would leave no station in
        // common and empty the whole comparison.
        if (ValidateMonth(as, validation).stations != 0) {
            validated.emplace_back(method, std::move(validation));
        }
    }
    // The methods are measured on the same stations: those that every one of them predicts.
    std::vector<bool> common(month.stations.size(), true);
    // A station stays common only while every method so far has a row for it: if one method
    // predicts five stations and another only four of them, both are measured on those four.
    for (const auto& [method, validation] : validated) {
        for (std::size_t s = 0; s < month.stations.size(); ++s) {
            common[s] = common[s] && std::any_of(validation.rows.begin(), validation.rows.end(),
                                                 [&](const CrossValidationRow& row) {
                                                     return row.name == month.stations[s].name;
                                                 });
        }
    }
    std::vector<std::pair<MethodKind, MonthErrors>> compared;
    for (const auto& [method, validation] : validated) {
        // The figures are summed again over the common stations, since those from ValidateMonth
        // cover every station the method predicted.
        MonthErrors errors;
        errors.month = month.month;
        double absolute = 0.0;
        double squared = 0.0;
        double signedSum = 0.0;
        for (const CrossValidationRow& row : validation.rows) {
            std::size_t s = 0;
            while (month.stations[s].name != row.name) ++s;
            if (!common[s]) continue;
            absolute += std::fabs(row.error());
            squared += row.error() * row.error();
            signedSum += row.error();
            ++errors.stations;
        }
        // Without a common station there is nothing to divide by, and the comparison comes back
        // empty.
        if (errors.stations == 0) continue;
        const double n = static_cast<double>(errors.stations);
        errors.meanAbsoluteError = absolute / n;
        errors.rootMeanSquareError = std::sqrt(squared / n);
        errors.bias = signedSum / n;
        compared.emplace_back(method, errors);
    }
    return compared;
}

std::string CrossValidationText(const CrossValidation& validation) {
    std::string text = "name,month,observed,predicted,error,error_estimate\n";
    for (const CrossValidationRow& row : validation.rows) {
        // The error to four decimals, beyond the two of the prediction, so that a reader sees
        // no noise of double arithmetic.
        const double error = std::nearbyint(row.error() * 1e4) / 1e4;
        // Comparing with 0.0 also catches negative zero, which rounding makes of an error such as
        // -0.00001, so that 0 is written and not -0.
        text += Field(row.name) + "," + MonthColumnName(row.month) + "," + Shortest(row.observed) +
                "," + Shortest(row.predicted) + "," + Shortest(error == 0.0 ? 0.0 : error) + "," +
                Shortest(row.errorEstimate) + "\n";
    }
    return text;
}

}  // namespace zorvale
