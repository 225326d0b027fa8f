#include "calc/stations/convex_hull.h"

#include <algorithm>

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

}  // namespace zorvale
