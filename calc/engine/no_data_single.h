#pragma once

#include "calc/numbers/single_precision.h"

namespace zorvale {

// The no-data value of a grid's header as the single it was written from. A header value that is
// not a whole number of tenths is most often a single written in fewer digits than the cells
// (GDAL writes a Float32 grid's no-data value "-3.402823e+038" in the header and
// "-3.4028234663852886e+038" in its cells): a cell is no-data when its own single is that single.
// Whole tenths, which people write by hand, stay compared exactly, so no grid that names
// -32768, 0 or 1400.5 loses an elevation near it.
struct NoDataSingle {
    bool applies = false;
    // The singles that are no-data: the header's own, and for a header that is the largest
    // single written to six or more digits, every single from it out to that largest one.
    float lowest = 0.0F;
    float highest = 0.0F;

    static NoDataSingle Of(double headerNoData);

    // For an elevation that is not a whole number of tenths of the cell reader's table: those
    // are compared by their tenths.
    bool Holds(double elevation) const {
        const float single = ToSingle(elevation);
        return single >= lowest && single <= highest;
    }
};

}  // namespace zorvale
