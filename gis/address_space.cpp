// The one file of the raster library with POSIX calls.

#include "gis/address_space.h"

#include <sys/resource.h>

namespace zorvale {

bool AddressSpaceIsLimited() {
    rlimit limit{};
    return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

}  // namespace zorvale
