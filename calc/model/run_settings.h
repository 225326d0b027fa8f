#pragma once

#include <string>

namespace zorvale {

// The answers of one calculation run. A fresh value is made for every run; nothing carries over.
struct RunSettings {
    std::string InputPath;
    std::string OutputPath;
    double AnchorTemperature = 0.0;  // mean monthly air temperature at the anchor station
    float AnchorElevation = 0.0F;    // in the unit of the grid's elevations
    float Month = 0.0F;              // one of 1..12 once validated (see answers.h)
};

}  // namespace zorvale
