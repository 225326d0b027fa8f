# shellcheck shell=bash
# The Debian 12 packages Zorvale needs, in one place, and ensure_packages to install what is
# missing. Sourced by scripts/test, scripts/run and bench/throughput.

ZORVALE_PACKAGES_BUILD=(cmake g++ make pkg-config)
# GDAL reads and writes every raster format other than the ESRI ASCII grid.
ZORVALE_PACKAGES_GIS=(libgdal-dev)
# cairo draws the picture of a run for the command line: its pixels, its colour bar and its
# text; libpng writes it as a PNG file.
ZORVALE_PACKAGES_PICTURE=(libcairo2-dev libpng-dev)
# locales-all: the tests check number reading and writing under a decimal-comma locale.
ZORVALE_PACKAGES_TESTS=(libgtest-dev googletest locales-all)
# The Python module (pybind11) and its tests: numpy arrays, and xarray on dask, on one machine
# and on a cluster of processes, with rasters through rioxarray; Zarr for the README's example;
# netCDF4, through which xarray reads the NetCDF files zorvale-cli writes.
ZORVALE_PACKAGES_PYTHON=(python3-dev python3-pybind11 pybind11-dev python3-numpy python3-pytest
    python3-dask python3-distributed python3-xarray python3-rioxarray python3-zarr python3-gdal
    python3-netcdf4)
ZORVALE_PACKAGES_DESKTOP=(qt6-base-dev xvfb xauth fonts-comic-neue fonts-liberation)
ZORVALE_PACKAGES_INTEROP=(gdal-bin)
ZORVALE_PACKAGES_SANITIZERS=(clang libclang-rt-14-dev)
ZORVALE_PACKAGES_BENCH=(time)
ZORVALE_PACKAGES_FORMAT=(clang-format git)
# Checking the install and the Debian package: desktop-file-validate, man, dpkg-shlibdeps
# (for the package's dependencies), file.
ZORVALE_PACKAGES_PACKAGING=(desktop-file-utils man-db dpkg-dev file)
# The Windows build of zorvale-cli (scripts/build-windows): the MinGW-w64 cross compiler with
# POSIX threads (std::thread), zip for its archive, and Wine, which runs its tests.
ZORVALE_PACKAGES_WINDOWS_BUILD=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 zip)
ZORVALE_PACKAGES_WINDOWS_TESTS=(wine wine64)
# The QGIS plugin's tests run it in Debian's QGIS. Not among ZORVALE_PACKAGES: scripts/test
# installs them where it can and otherwise skips those tests.
ZORVALE_PACKAGES_QGIS=(qgis python3-qgis)

ZORVALE_PACKAGES=(
    "${ZORVALE_PACKAGES_BUILD[@]}"
    "${ZORVALE_PACKAGES_GIS[@]}"
    "${ZORVALE_PACKAGES_PICTURE[@]}"
    "${ZORVALE_PACKAGES_TESTS[@]}"
    "${ZORVALE_PACKAGES_PYTHON[@]}"
    "${ZORVALE_PACKAGES_DESKTOP[@]}"
    "${ZORVALE_PACKAGES_INTEROP[@]}"
    "${ZORVALE_PACKAGES_SANITIZERS[@]}"
    "${ZORVALE_PACKAGES_BENCH[@]}"
    "${ZORVALE_PACKAGES_FORMAT[@]}"
    "${ZORVALE_PACKAGES_PACKAGING[@]}"
    "${ZORVALE_PACKAGES_WINDOWS_BUILD[@]}"
    "${ZORVALE_PACKAGES_WINDOWS_TESTS[@]}"
)

# Prints the packages among "$@" that are not installed, one a line.
missing_packages() {
    local package status
    for package in "$@"; do
        status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
        if [[ "$status" != "install ok installed" ]]; then
            printf '%s\n' "$package"
        fi
    done
}

# ensure_packages [PACKAGE...]: installs whichever of the given packages (all of
# ZORVALE_PACKAGES when none are given) are missing. Runs apt-get as root, else through
# `sudo -n`; when neither is possible, prints the command to run and returns 1.
ensure_packages() {
    local wanted=("$@")
    if [[ ${#wanted[@]} -eq 0 ]]; then
        wanted=("${ZORVALE_PACKAGES[@]}")
    fi
    if ! command -v dpkg-query >/dev/null 2>&1; then
        echo "ensure_packages: dpkg-query not found; this script expects Debian 12." >&2
        echo "Install these packages yourself: ${wanted[*]}" >&2
        return 1
    fi

    local missing=()
    mapfile -t missing < <(missing_packages "${wanted[@]}")
    if [[ ${#missing[@]} -eq 0 ]]; then
        echo "All ${#wanted[@]} needed packages are installed."
        return 0
    fi

    local as_root=()
    if [[ $(id -u) -eq 0 ]]; then
        as_root=()
    elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
        as_root=(sudo -n)
    else
        echo "Missing Debian packages: ${missing[*]}" >&2
        echo "Install them as root with:" >&2
        echo "    apt-get update && apt-get install -y ${missing[*]}" >&2
        return 1
    fi

    echo "Installing missing Debian packages: ${missing[*]}"
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"

    mapfile -t missing < <(missing_packages "${missing[@]}")
    if [[ ${#missing[@]} -ne 0 ]]; then
        echo "ensure_packages: still missing after apt-get install: ${missing[*]}" >&2
        return 1
    fi
}
