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

    // The places of one y: from its span across the hull (found once for the row), and only
    // near either end by Contains; the same answers, at a fraction of the cost for a row.
    class Row {
      public:
        Row(const ConvexHull& hull, double y);
        bool Contains(double x) const {
            if (x > from_ + margin_ && x < to_ - margin_) return true;
            if (x < from_ - margin_ || x > to_ + margin_) return false;
            return hull_->Contains(x, y_);
        }
        double y() const { return y_; }

      private:
        const ConvexHull* hull_;
        double y_;
        double from_, to_, margin_;
    };

  private:
    std::vector<std::pair<double, double>> corners_;  // counter-clockwise, none repeated
};

}  // namespace zorvale
