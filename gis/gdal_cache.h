#pragma once

#include <cstdint>

namespace zorvale {

// GDAL's block cache for as long as a raster is read or written: as large as the largest
// request of those alive, and back to what it was before the first once the last is gone, so
// that a run leaves the rest of the process (the desktop program, a test) as it found it.
class GdalCacheRequest {
  public:
    explicit GdalCacheRequest(std::int64_t bytes);
    ~GdalCacheRequest();
    GdalCacheRequest(const GdalCacheRequest&) = delete;
    GdalCacheRequest& operator=(const GdalCacheRequest&) = delete;

    // Asks for more (never less) while the request lives.
    void Raise(std::int64_t bytes);

  private:
    std::int64_t bytes_ = 0;
};

// What a raster being read or written asks for: blocks are read and written a band of rows at
// a time, so the cache needs to hold little more than a band of tiles of each grid; a small
// one keeps memory flat and hands finished tiles to the compressing threads early.
inline constexpr std::int64_t kSmallGdalCache = 16 * 1024 * 1024;

}  // namespace zorvale
