#pragma once

#include <string>
#include <vector>

#include "calc/engine/grid_pass.h"

namespace zorvale {

// The request of one month between two ESRI ASCII grids: what most tests of the pass ask.
inline PassRequest RequestOf(const RunSettings& settings, const PassOptions& options = {}) {
    PassRequest request;
    request.elevations = settings.InputPath;
    request.anchorElevation = settings.AnchorElevation;
    request.months = {settings.Month};
    request.anchorTemperatures = {settings.AnchorTemperature};
    request.outputs = {settings.OutputPath};
    request.options = options;
    return request;
}

// That request run by GridPass.
inline PassOutcome GridPass(const RunSettings& settings, const PassOptions& options = {}) {
    return GridPass(RequestOf(settings, options));
}

// Several months of one station from one elevation grid, each month to its own grid.
struct MonthOutput {
    float month = 0.0F;
    std::string path;
};
struct MonthsSettings {
    std::string InputPath;
    double AnchorTemperature = 0.0;
    float AnchorElevation = 0.0F;
    std::vector<MonthOutput> months;
};

inline PassRequest RequestOf(const MonthsSettings& settings, const PassOptions& options = {}) {
    PassRequest request;
    request.elevations = settings.InputPath;
    request.anchorElevation = settings.AnchorElevation;
    for (const MonthOutput& month : settings.months) {
        request.months.push_back(month.month);
        request.anchorTemperatures.push_back(settings.AnchorTemperature);
        request.outputs.push_back(month.path);
    }
    request.options = options;
    return request;
}

inline PassOutcome GridPassMonths(const MonthsSettings& settings, const PassOptions& options = {}) {
    return GridPass(RequestOf(settings, options));
}

}  // namespace zorvale
