// A run of the desktop program with its stop handlers and nothing else: the temperature grid
// OUT of DEM for July, as the guided run makes it, so that a test can stop it from outside.
// Usage: zorvale-stop-probe DEM OUT

#include <cstdio>
#include <variant>

#include "calc/request/request_builder.h"
#include "gis/gdal_library.h"
#include "stop_signals.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    zorvale::InstallStopHandlers();
    zorvale::RunInputs inputs;
    inputs.Give(zorvale::kDem, argv[1]);
    inputs.Give(zorvale::kAnchorTemperature, "15");
    inputs.Give(zorvale::kAnchorElevation, "1200");
    inputs.Give(zorvale::kMonth, "7");
    inputs.Give(zorvale::kOut, argv[2]);
    auto built = zorvale::BuildRequest(inputs);
    if (std::holds_alternative<zorvale::RequestMistake>(built)) return 2;
    const auto outcome =
        zorvale::GridPass(std::get<zorvale::PassRequest>(built), &zorvale::Rasters());
    std::fprintf(stderr, "%s\n", outcome.message.c_str());
    return outcome.status == zorvale::PassStatus::Written ? 0 : 1;
}
