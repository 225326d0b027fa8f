#pragma once

namespace zorvale {

// Whether the process runs under a ceiling on its address space (`ulimit -v`). Under one, an
// allocation can fail anywhere, and GDAL's pool of worker threads does not always survive a
// failed allocation: it may wait forever for a block it never queued.
bool AddressSpaceIsLimited();

}  // namespace zorvale
