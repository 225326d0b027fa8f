#pragma once

#include <memory>
#include <string>
#include <vector>

#include "calc/stations/interpolation.h"

namespace zorvale {

// The one place where a method's object is made, for the pass, the cross-validation, the sites
// and the front ends alike.

// The methods `auto` chooses among, in the order that settles a tie.
std::vector<MethodKind> ConcreteMethods();

// What the method needs of a month's stations that these lack ("at least 4 stations at more
// than one elevation"); empty when they serve.
std::string MethodNeeds(MethodKind method, const std::vector<StationPoint>& stations);

// The method of `choice` (not Auto) over the stations of one month, in the grid's coordinate
// system (`kind` says how it measures distance); null with `why` set (MethodNeeds) when the
// stations cannot support it.
std::unique_ptr<Interpolation> MakeInterpolation(const InterpolationChoice& choice,
                                                 const std::vector<StationPoint>& stations,
                                                 DistanceKind kind, std::string& why);

}  // namespace zorvale
