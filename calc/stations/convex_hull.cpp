#include "calc/stations/convex_hull.h"

#include <algorithm>
#include <cmath>

namespace zorvale {
namespace {

using Place = std::pair<double, double>;

// Twice the signed area of the triangle o, a, b: positive when b lies left of o -> a.
double Turn(const Place& o, const Place& a, const Place& b) {
    return (a.first - o.first) * (b.second - o.second) -
           (a.second - o.second) * (b.first - o.first);
}

}  // namespace

// Andrew's monotone chain: the lower and the upper chain of the places sorted by x, then y.
ConvexHull ConvexHull::Of(std::vector<Place> places) {
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    ConvexHull hull;
    if (places.size() < 3) {
        hull.corners_ = places;
        return hull;
    }
    std::vector<Place> chain(2 * places.size());
    std::size_t k = 0;
    for (const Place& place : places) {
        while (k >= 2 && Turn(chain[k - 2], chain[k - 1], place) <= 0.0) --k;
        chain[k++] = place;
    }
    for (std::size_t i = places.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && Turn(chain[k - 2], chain[k - 1], places[i]) <= 0.0) --k;
        chain[k++] = places[i];
    }
    chain.resize(k - 1);
    hull.corners_ = std::move(chain);
    return hull;
}

bool ConvexHull::Contains(double x, double y) const {
    const Place at{x, y};
    const std::size_t n = corners_.size();
    if (n == 0) return false;
    if (n == 1) return at == corners_[0];
    if (n == 2) {
        const Place& a = corners_[0];
        const Place& b = corners_[1];
        return Turn(a, b, at) == 0.0 && std::min(a.first, b.first) <= x &&
               x <= std::max(a.first, b.first) && std::min(a.second, b.second) <= y &&
               y <= std::max(a.second, b.second);
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (Turn(corners_[i], corners_[(i + 1) % n], at) < 0.0) return false;
    }
    return true;
}

ConvexHull::Row::Row(const ConvexHull& hull, double y) : hull_(&hull), y_(y) {
    // The edges that cross the row give its span; a row that misses the hull has none.
    from_ = HUGE_VAL;
    to_ = -HUGE_VAL;
    const std::vector<Place>& corners = hull.corners_;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const Place& a = corners[i];
        const Place& b = corners[(i + 1) % corners.size()];
        if ((a.second <= y && y <= b.second) || (b.second <= y && y <= a.second)) {
            const double x =
                a.second == b.second
                    ? a.first
                    : a.first + (y - a.second) / (b.second - a.second) * (b.first - a.first);
            from_ = std::min({from_, x, a.second == b.second ? b.first : x});
            to_ = std::max({to_, x, a.second == b.second ? b.first : x});
        }
    }
    // Places this near either end are left to the exact test.
    margin_ = from_ <= to_ ? 1e-9 * (std::fabs(from_) + std::fabs(to_) + (to_ - from_) + 1.0) : 0.0;
}

}  // namespace zorvale
