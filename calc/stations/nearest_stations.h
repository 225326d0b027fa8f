#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "calc/stations/plane_station.h"

namespace zorvale {

// The stations nearest a place: a k-d tree over the stations' places on a plane. A query visits
// the cells of the tree nearest the place first and leaves every cell whose box lies farther
// than the k-th station found so far, so that it reads a few dozen stations of thousands. The
// tree is built once and never changes: any number of threads may query it at once.
class NearestStations {
  public:
    // The stations' places must be finite.
    explicit NearestStations(std::vector<PlaneStation> stations);

    // The indices (into stations()) of the k stations nearest (x, y), nearest first; stations at
    // the same distance (squared, in double) in the order of their indices, so that the answer
    // is one whatever the tree's shape. Fewer than k when there are fewer stations. `skip` leaves
    // that station out (for leave-one-out). No allocation beyond growing `indices` and, once
    // per thread, a buffer of k candidates.
    void Nearest(double x, double y, std::size_t k, std::vector<std::size_t>& indices,
                 std::size_t skip = SIZE_MAX) const;

    const std::vector<PlaneStation>& stations() const { return stations_; }

  private:
    struct Node {
        // The box of the node's stations.
        double minX, maxX, minY, maxY;
        // The node's stations in the tree's order: [begin, end).
        std::uint32_t begin, end;
        // The two halves; kLeaf for a node whose stations are read one by one.
        std::int32_t lower, upper;
    };
    static constexpr std::int32_t kLeaf = -1;

    std::int32_t Build(std::uint32_t begin, std::uint32_t end);

    std::vector<PlaneStation> stations_;
    // The stations' places and indices in the tree's order, each leaf's stations together.
    std::vector<double> xs_, ys_;
    std::vector<std::uint32_t> order_;
    std::vector<Node> nodes_;
};

}  // namespace zorvale
