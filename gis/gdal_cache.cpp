/*
 * Sets GDAL's process-wide block cache from the requests alive, which share one multiset under a
 * mutex.
 */
#include "gis/gdal_cache.h"

#include <gdal.h>

#include <algorithm>
#include <mutex>
#include <set>

namespace zorvale {
namespace {

std::mutex guard;
std::multiset<std::int64_t> requests;
std::int64_t before = 0;  // the cache size when the first request came

// With `guard` held.
void Apply() {
    // The multiset is sorted, so its last entry is the largest request.
    GDALSetCacheMax64(requests.empty() ? before : *requests.rbegin());
}

}  // namespace

GdalCacheRequest::GdalCacheRequest(std::int64_t bytes) : bytes_(bytes) {
    const std::lock_guard<std::mutex> lock(guard);
    if (requests.empty()) before = GDALGetCacheMax64();
    requests.insert(bytes_);
    Apply();
}

GdalCacheRequest::~GdalCacheRequest() {
    const std::lock_guard<std::mutex> lock(guard);
    // Erasing by iterator removes one entry; erasing by value would also drop other requests of
    // the same size.
    requests.erase(requests.find(bytes_));
    Apply();
}

void GdalCacheRequest::Raise(std::int64_t bytes) {
    if (bytes <= bytes_) return;
    const std::lock_guard<std::mutex> lock(guard);
    requests.erase(requests.find(bytes_));
    bytes_ = bytes;
    requests.insert(bytes_);
    Apply();
}

}  // namespace zorvale
