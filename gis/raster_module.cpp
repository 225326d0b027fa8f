// The entry point of the raster module that zorvale-cli loads when a job reads or writes a
// raster other than an ESRI ASCII grid.

#include "gis/grid_job.h"

extern "C" __attribute__((visibility("default"))) zorvale::GridJobFunction zorvale_grid_job() {
    return &zorvale::RunGridJob;
}
