#pragma once

#include <utility>
#include <vector>

namespace zorvale {

// The convex hull of a month's stations, for the summary's count of the cells beyond the
// network, where every method extrapolates.
class ConvexHull {
  public:
    // The hull of these places (x, y); fewer than three distinct places, or all on a line,
    // leave every place but those on the segment or point outside.
    static ConvexHull Of(std::vector<std::pair<double, double>> places);

    // Whether (x, y) lies inside the hull or on its edge.
    bool Contains(double x, double y) const;

  private:
    std::vector<std::pair<double, double>> corners_;  // counter-clockwise, none repeated
};

}  // namespace zorvale
