/*
 * Answers nearest-station queries from a k-d tree held as ranges over one permuted index array.
 * The constructor lets Build reorder order_ and fill nodes_, then copies the coordinates into that
 * same order, so a leaf's stations are read in sequence. Nearest walks down from the root, node 0,
 * stacking the farther halves and keeping a sorted list whose last entry, once the list is full,
 * is the bound for skipping boxes.
 */
#include "calc/stations/nearest_stations.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

namespace zorvale {

namespace {

// Stations a leaf holds at most: few enough that a query reads little beyond its answer, enough
// that the tree stays shallow.
constexpr std::uint32_t kLeafSize = 8;

struct Candidate {
    double squared;
    std::size_t index;
};

bool Before(double squared, std::size_t index, const Candidate& c) {
    return squared < c.squared || (squared == c.squared && index < c.index);
}

// Zero inside the box or on its edge, so it never exceeds the squared distance to a station
// within. For x in [2, 5], y in [0, 1] and the point (0, 3), dx = 2 and dy = 2 give 8.
double BoxSquaredDistance(double x, double y, double minX, double maxX, double minY, double maxY) {
    const double dx = x < minX ? minX - x : (x > maxX ? x - maxX : 0.0);
    const double dy = y < minY ? minY - y : (y > maxY ? y - maxY : 0.0);
    return dx * dx + dy * dy;
}

}  // namespace

NearestStations::NearestStations(std::vector<PlaneStation> stations)
    : stations_(std::move(stations)) {
    if (stations_.size() >= std::numeric_limits<std::uint32_t>::max()) {
        throw std::invalid_argument("too many stations for the nearest-station tree");
    }
    const auto count = static_cast<std::uint32_t>(stations_.size());
    order_.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) order_[i] = i;
    if (count > 0) Build(0, count);
    xs_.resize(count);
    ys_.resize(count);
    // Must follow Build, which is still permuting order_ until it returns.
    for (std::uint32_t i = 0; i < count; ++i) {
        xs_[i] = stations_[order_[i]].x;
        ys_[i] = stations_[order_[i]].y;
    }
}

// Needs a non-empty range, since the box starts from its first station. A node is appended before
// its halves, which puts the root at index 0, where Nearest starts.
std::int32_t NearestStations::Build(std::uint32_t begin, std::uint32_t end) {
    Node node{stations_[order_[begin]].x,
              stations_[order_[begin]].x,
              stations_[order_[begin]].y,
              stations_[order_[begin]].y,
              begin,
              end,
              kLeaf,
              kLeaf};
    for (std::uint32_t i = begin; i < end; ++i) {
        const PlaneStation& s = stations_[order_[i]];
        node.minX = std::min(node.minX, s.x);
        node.maxX = std::max(node.maxX, s.x);
        node.minY = std::min(node.minY, s.y);
        node.maxY = std::max(node.maxY, s.y);
    }
    const auto at = static_cast<std::int32_t>(nodes_.size());
    nodes_.push_back(node);
    if (end - begin <= kLeafSize) return at;
    // Split at the median of the wider side, ties by index, so the tree is one for one input.
    const bool alongX = node.maxX - node.minX >= node.maxY - node.minY;
    // More than kLeafSize stations remain here, so neither half is empty: 9 stations split into 4
    // and 5, both leaves.
    const std::uint32_t middle = begin + (end - begin) / 2;
    std::nth_element(order_.begin() + begin, order_.begin() + middle, order_.begin() + end,
                     [&](std::uint32_t a, std::uint32_t b) {
                         const double ca = alongX ? stations_[a].x : stations_[a].y;
                         const double cb = alongX ? stations_[b].x : stations_[b].y;
                         return ca < cb || (ca == cb && a < b);
                     });
    const std::int32_t lower = Build(begin, middle);
    const std::int32_t upper = Build(middle, end);
    // The halves are written through the index because the recursive calls grow nodes_, which can
    // move its elements; `node` is only the copy made before them.
    nodes_[static_cast<std::size_t>(at)].lower = lower;
    nodes_[static_cast<std::size_t>(at)].upper = upper;
    return at;
}

void NearestStations::Nearest(double x, double y, std::size_t k, std::vector<std::size_t>& indices,
                              std::size_t skip) const {
    indices.clear();
    const std::size_t available = stations_.size() - (skip < stations_.size() ? 1 : 0);
    const std::size_t wanted = std::min(k, available);
    // Also keeps an empty tree, which has no node 0, from being read.
    if (wanted == 0) return;

    // The best so far, nearest first.
    thread_local std::vector<Candidate> best;
    // The buffer only grows and keeps entries of earlier queries, so `found`, not its size, tells
    // how many are valid.
    if (best.size() < wanted) best.resize(wanted);
    std::size_t found = 0;

    // The nodes still to read, each with the squared distance of its box; the nearer half of a
    // node is read first, the farther one waits here.
    struct Pending {
        std::int32_t node;
        double squared;
    };
    // A descent adds at most one waiting half per level, and halving a 32-bit count gives far
    // fewer than 128 levels.
    std::array<Pending, 128> stack;
    std::size_t depth = 0;
    stack[depth++] = {0, 0.0};
    while (depth > 0) {
        const Pending pending = stack[--depth];
        // The bound may have tightened since this node was stacked. A box at exactly the bound is
        // still read, as it may hold a tied station with a lower index.
        if (found == wanted && pending.squared > best[wanted - 1].squared) continue;
        std::int32_t current = pending.node;
        // Down to a leaf, nearer halves first.
        for (;;) {
            const Node& node = nodes_[static_cast<std::size_t>(current)];
            if (node.lower == kLeaf) break;
            const Node& lower = nodes_[static_cast<std::size_t>(node.lower)];
            const Node& upper = nodes_[static_cast<std::size_t>(node.upper)];
            const double toLower =
                BoxSquaredDistance(x, y, lower.minX, lower.maxX, lower.minY, lower.maxY);
            const double toUpper =
                BoxSquaredDistance(x, y, upper.minX, upper.maxX, upper.minY, upper.maxY);
            const bool lowerFirst = toLower <= toUpper;
            const std::int32_t nearer = lowerFirst ? node.lower : node.upper;
            const std::int32_t farther = lowerFirst ? node.upper : node.lower;
            const double farSquared = lowerFirst ? toUpper : toLower;
            const double nearSquared = lowerFirst ? toLower : toUpper;
            if (!(found == wanted && farSquared > best[wanted - 1].squared)) {
                stack[depth++] = {farther, farSquared};
            }
            // The farther half is no nearer than this one, so it was not stacked either; kLeaf
            // here marks that nothing is left to read on this path.
            if (found == wanted && nearSquared > best[wanted - 1].squared) {
                current = kLeaf;
                break;
            }
            current = nearer;
        }
        if (current == kLeaf) continue;
        const Node& leaf = nodes_[static_cast<std::size_t>(current)];
        for (std::uint32_t i = leaf.begin; i < leaf.end; ++i) {
            const std::size_t index = order_[i];
            // `skip` is an index into stations_, so it is compared with the entry of order_, not
            // with the position i.
            if (index == skip) continue;
            const double dx = xs_[i] - x, dy = ys_[i] - y;
            const double squared = dx * dx + dy * dy;
            if (found == wanted && !Before(squared, index, best[wanted - 1])) continue;
            // Insert in order, the last one dropping off when the list is full.
            std::size_t at = found < wanted ? found++ : wanted - 1;
            // With k = 3 and squares 1, 4, 9 held, a new 2 overwrites the 9 with the 4 and settles
            // in second place: 1, 2, 4.
            while (at > 0 && Before(squared, index, best[at - 1])) {
                best[at] = best[at - 1];
                --at;
            }
            best[at] = {squared, index};
        }
    }
    indices.resize(found);
    for (std::size_t i = 0; i < found; ++i) indices[i] = best[i].index;
}

}  // namespace zorvale
