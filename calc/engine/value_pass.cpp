/*
 * Runs the temperature model over elevations that arrive in runs, hands each run's temperatures to
 * the sink month by month, and commits once after the last cell. ValuePass wraps its sink as a
 * sink of one month and goes through ValuePassMonths, so both share one loop. Each month's carried
 * lapse rate and summary last from run to run, while the elevation and temperature buffers are
 * refilled. A failure or cancel seen before the commit returns early and leaves the sink
 * uncommitted.
 */
#include "calc/engine/value_pass.h"

#include <cmath>

#include "calc/model/lapse_model.h"

namespace zorvale {
namespace {

PassOutcome Failed(PassStatus status, std::string message) {
    PassOutcome outcome;
    outcome.status = status;
    outcome.message = std::move(message);
    return outcome;
}

// Without a cancel flag in the options the pass cannot be cancelled.
bool Cancelled(const PassOptions& options) {
    return options.cancel != nullptr && options.cancel->load();
}

}  // namespace

float OutputNoData(double sourceNoData) {
    if (std::isnan(sourceNoData)) return static_cast<float>(sourceNoData);
    const float single = static_cast<float>(sourceNoData);
    // The bound is the largest finite float, so an infinite value falls through to -9999. -32768
    // survives the round trip and is kept; 0.1 does not, as its float widens to a different
    // double.
    if (std::fabs(sourceNoData) <= 3.4028234663852886e38 &&
        static_cast<double>(single) == sourceNoData) {
        return single;
    }
    return static_cast<float>(NoDataElevation);
}

namespace {

// A one-month sink as the sink of a run of several months.
class OneMonthSink : public MonthsCellSink {
  public:
    explicit OneMonthSink(CellSink& sink) : sink_(sink) {}
    bool Write(std::size_t, float* temperatures, std::size_t count) override {
        return sink_.Write(temperatures, count);
    }
    bool Commit() override { return sink_.Commit(); }
    const std::string& error() const override { return sink_.error(); }

  private:
    // Borrowed, not owned: the wrapped sink must outlive this object.
    CellSink& sink_;
};

MonthsOutcome MonthsFailed(PassStatus status, std::string message) {
    MonthsOutcome outcome;
    outcome.status = status;
    outcome.message = std::move(message);
    return outcome;
}

}  // namespace

PassOutcome ValuePass(CellSource& source, CellSink& sink, const RunSettings& settings,
                      const PassOptions& options) {
    OneMonthSink months(sink);
    MonthsOutcome outcome = ValuePassMonths(source, months, {settings}, options);
    if (outcome.status != PassStatus::Written) return Failed(outcome.status, outcome.message);
    PassOutcome written;
    written.summary = outcome.summaries.front();
    return written;
}

MonthsOutcome ValuePassMonths(CellSource& source, MonthsCellSink& sink,
                              const std::vector<RunSettings>& months, const PassOptions& options) {
    const double noData = source.noDataValue();
    const bool noDataIsNaN = std::isnan(noData);
    const float noDataOut = OutputNoData(noData);
    const std::uint64_t totalCells = source.columns() * source.rows();
    const char* const cancelled = "Cancelled: nothing was written.";
    MonthsOutcome outcome;
    outcome.summaries.assign(months.size(), PassSummary{});
    // Kept outside the loop over runs, so that where the source cuts its runs does not change the
    // temperatures.
    std::vector<float> currentLapses(months.size(), 0.0F);
    std::uint64_t cellsRead = 0;
    std::vector<double> elevations;
    std::vector<float> temperatures;
    // A source or sink that stops for the cancel flag fails; that is the cancel, not a fault.
    const auto failed = [&](PassStatus status, const std::string& message) {
        if (Cancelled(options)) return MonthsFailed(PassStatus::Cancelled, cancelled);
        return MonthsFailed(status, message);
    };
    while (cellsRead < totalCells) {
        if (Cancelled(options)) return MonthsFailed(PassStatus::Cancelled, cancelled);
        if (!source.Next(elevations)) break;
        cellsRead += elevations.size();
        temperatures.resize(elevations.size());
        for (std::size_t m = 0; m < months.size(); ++m) {
            PassSummary& s = outcome.summaries[m];
            float& currentLapse = currentLapses[m];
            for (std::size_t i = 0; i < elevations.size(); ++i) {
                const double elevation = elevations[i];
                // NaN equals nothing, itself included, so a NaN no-data value needs a test of its
                // own. The skip comes before CellTemperature, so a no-data cell leaves the month's
                // carried lapse rate as it was.
                if (elevation == NoDataElevation || elevation == noData ||
                    (noDataIsNaN && std::isnan(elevation))) {
                    temperatures[i] = noDataOut;
                    ++s.noDataCells;
                    ++s.cells;
                    continue;
                }
                const float temperature = CellTemperature(elevation, months[m], currentLapse);
                // True until the month has its first cell with a value: after three no-data cells
                // both counts are 3, and the next temperature sets lowest and highest whatever
                // they held.
                const bool first = s.cells == s.noDataCells;
                if (first || temperature < s.lowest) s.lowest = temperature;
                if (first || temperature > s.highest) s.highest = temperature;
                ++s.cells;
                temperatures[i] = temperature;
            }
            // The sink may change the buffer in place, so the summary is taken before this call,
            // and the next month fills every element again from the untouched elevations.
            if (!sink.Write(m, temperatures.data(), temperatures.size())) {
                return failed(PassStatus::OutputError, sink.error());
            }
        }
        if (options.progress) options.progress(source.done(), source.total());
    }
    // Next() returns false both at the end and on a failure, so the source's own error is asked
    // for first; otherwise a failed read would be reported as a grid that ended early.
    if (!source.error().empty()) return failed(PassStatus::InputError, source.error());
    if (cellsRead != totalCells) {
        return MonthsFailed(PassStatus::InputError,
                            "the elevation grid ended before its last cell");
    }
    // The last report comes before the output replaces anything, so that a cancel prompted by
    // it still leaves the old file in place.
    if (options.progress) options.progress(source.total(), source.total());
    if (Cancelled(options)) return MonthsFailed(PassStatus::Cancelled, cancelled);
    if (!sink.Commit()) return failed(PassStatus::OutputError, sink.error());
    return outcome;
}

}  // namespace zorvale
