// The module _zorvale: the request and the pass, for the package zorvale. The options arrive as
// the command line's texts, made by the package from its keywords; every rule of them is the
// request builder's.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <cstring>

#include "calc/engine/raster_cells.h"
#include "gis/gdal_messages.h"
#include "python/array_run.h"

namespace py = pybind11;

namespace zorvale::python {
namespace {

std::optional<ElevationType> TypeOf(const py::dtype& dtype) {
    const char kind = dtype.kind();
    const auto size = dtype.itemsize();
    if (kind == 'f') {
        if (size == 4) return ElevationType::Float32;
        if (size == 8) return ElevationType::Float64;
    } else if (kind == 'i' || kind == 'u') {
        const bool sign = kind == 'i';
        switch (size) {
            case 1:
                return sign ? ElevationType::Int8 : ElevationType::UInt8;
            case 2:
                return sign ? ElevationType::Int16 : ElevationType::UInt16;
            case 4:
                return sign ? ElevationType::Int32 : ElevationType::UInt32;
            case 8:
                return sign ? ElevationType::Int64 : ElevationType::UInt64;
            default:
                break;
        }
    }
    return std::nullopt;
}

// The array as numpy gives it in reading order, one row after another, in the machine's own
// byte order and aligned to its type: itself when it is so already, else a copy of it as
// `dtype` (the array's own type, or the one it is made). A copy that cannot be made raises
// numpy's own error, MemoryError when there is no room for it.
py::array InReadingOrder(const py::handle& array, py::dtype dtype) {
    namespace detail = py::detail;
    const int flags = detail::npy_api::NPY_ARRAY_C_CONTIGUOUS_ |
                      detail::npy_api::NPY_ARRAY_ALIGNED_ | detail::npy_api::NPY_ARRAY_FORCECAST_;
    // The type in the machine's byte order: '>i2' read on a little-endian machine as '<i2'.
    py::dtype native = dtype.attr("newbyteorder")("=");
    PyObject* made = detail::npy_api::get().PyArray_FromAny_(array.ptr(), native.release().ptr(), 0,
                                                             0, flags, nullptr);
    if (made == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::array>(made);
}

// Raises the fault of a run: ValueError (zorvale.GridError for a fault of a cell), OSError,
// MemoryError, KeyboardInterrupt or RuntimeError.
[[noreturn]] void Raise(const RunResult& result, const py::object& gridError) {
    switch (result.fault) {
        case RunFault::Unreadable:
            PyErr_SetString(PyExc_OSError, result.message.c_str());
            break;
        case RunFault::Memory:
            PyErr_SetString(PyExc_MemoryError, result.message.c_str());
            break;
        case RunFault::Cancelled:
            PyErr_SetNone(PyExc_KeyboardInterrupt);
            break;
        case RunFault::Other:
            PyErr_SetString(PyExc_RuntimeError, result.message.c_str());
            break;
        default:
            if (result.cell) {
                py::object error = gridError(result.message, (*result.cell)[0], (*result.cell)[1]);
                PyErr_SetObject(gridError.ptr(), error.ptr());
            } else {
                PyErr_SetString(PyExc_ValueError, result.message.c_str());
            }
            break;
    }
    throw py::error_already_set();
}

ArrayRun RunOf(const std::map<std::string, std::string>& options, bool fitLapseRates,
               const std::optional<std::string>& lapseRows, const std::string& crs) {
    ArrayRun run;
    run.options = options;
    run.fitLapseRates = fitLapseRates;
    run.lapseRows = lapseRows;
    run.crs = crs;
    return run;
}

// The request of the options, built once: every mistake of them raised here.
BoundRun Bind(const std::map<std::string, std::string>& options, bool fitLapseRates,
              const std::optional<std::string>& lapseRows, const std::string& crs,
              const py::object& gridError) {
    const ArrayRun run = RunOf(options, fitLapseRates, lapseRows, crs);
    std::variant<BoundRun, RunResult> bound;
    {
        py::gil_scoped_release release;
        bound = BindRun(run);
    }
    if (auto* result = std::get_if<RunResult>(&bound)) Raise(*result, gridError);
    return std::get<BoundRun>(std::move(bound));
}

// The months the options ask, in order.
std::vector<float> Months(const BoundRun& bound) {
    return bound.request->months;
}

// The temperatures of every month of the grid by a bound request, as an array (months, rows,
// columns), and with rowLapses (months, rows) the lapse index each row leaves.
py::tuple Temperature(const py::array& elevations, const BoundRun& bound, double noData,
                      const std::optional<std::array<double, 6>>& transform,
                      const std::optional<py::array>& rowLapses,
                      const std::optional<py::array>& mask, const py::object& gridError) {
    if (elevations.ndim() != 2) throw py::value_error("the elevations must be a 2-D array");
    const std::optional<ElevationType> type = TypeOf(elevations.dtype());
    if (!type) {
        throw py::value_error("the elevations must be numbers: integers or floating point, not " +
                              std::string(py::str(elevations.dtype())));
    }
    // The cells in reading order; a copy only when they are not (a view with strides, Fortran
    // order, another byte order).
    const py::array cells = InReadingOrder(elevations, elevations.dtype());
    ArrayRun run;
    const auto rows = static_cast<std::uint64_t>(cells.shape(0));
    const auto columns = static_cast<std::uint64_t>(cells.shape(1));
    // A masked array's mask: its masked cells are no-data.
    py::array masked;
    if (mask) {
        masked = InReadingOrder(*mask, py::dtype::of<std::uint8_t>());
        if (masked.ndim() != 2 || masked.shape(0) != cells.shape(0) ||
            masked.shape(1) != cells.shape(1)) {
            throw py::value_error("the mask must have the shape of the elevations");
        }
        run.arrays.noDataMask = static_cast<const std::uint8_t*>(masked.data());
    }
    run.arrays.elevations = cells.data();
    run.arrays.type = *type;
    run.arrays.rows = rows;
    run.arrays.columns = columns;
    run.arrays.noDataValue = noData;
    run.arrays.geoTransform = transform;
    if (rowLapses) {
        const auto lapses =
            py::array_t<std::uint8_t, py::array::c_style | py::array::forcecast>(*rowLapses);
        if (lapses.ndim() != 2 || static_cast<std::uint64_t>(lapses.shape(1)) != rows) {
            throw py::value_error("the rates entering rows must be an array (months, rows)");
        }
        for (py::ssize_t month = 0; month < lapses.shape(0); ++month) {
            const std::uint8_t* first = lapses.data(month, 0);
            run.rowLapses.emplace_back(first, first + rows);
        }
    }
    const std::size_t months = bound.months();
    py::array_t<float> temperatures({static_cast<py::ssize_t>(months),
                                     static_cast<py::ssize_t>(rows),
                                     static_cast<py::ssize_t>(columns)});
    run.arrays.temperatures = temperatures.mutable_data();
    std::atomic<bool> cancel{false};
    bool interrupted = false;
    // Called on this thread between blocks: Ctrl-C reaches Python's handler, which only sets a
    // flag; it is looked at here, and stops the pass.
    const auto progress = [&] {
        py::gil_scoped_acquire acquire;
        if (PyErr_CheckSignals() != 0) {
            PyErr_Clear();
            interrupted = true;
            cancel.store(true);
        }
    };
    RunResult result;
    {
        py::gil_scoped_release release;
        result = RunBound(bound, run.arrays, run.rowLapses, progress, cancel);
    }
    if (interrupted) {
        PyErr_SetNone(PyExc_KeyboardInterrupt);
        throw py::error_already_set();
    }
    if (result.fault != RunFault::None) Raise(result, gridError);
    py::object left = py::none();
    if (rowLapses) {
        py::array_t<std::uint8_t> lapses(
            {static_cast<py::ssize_t>(months), static_cast<py::ssize_t>(rows)});
        for (std::size_t month = 0; month < months; ++month) {
            std::memcpy(lapses.mutable_data(static_cast<py::ssize_t>(month), 0),
                        result.rowLapsesLeft[month].data(), rows);
        }
        left = std::move(lapses);
    }
    return py::make_tuple(temperatures, left, result.warnings);
}

}  // namespace
}  // namespace zorvale::python

PYBIND11_MODULE(_zorvale, module) {
    using namespace zorvale::python;
    // GDAL's settings are the host's: the module only ever registers its drivers, and not on
    // import.
    zorvale::BeGdalGuest();
    // A request is used from any thread, and by several at once: it is never changed.
    py::class_<BoundRun>(module, "Request").def_property_readonly("months", &Months);
    module.def("bind", &Bind, py::arg("options"), py::arg("fit_lapse_rates"), py::arg("lapse_rows"),
               py::arg("crs"), py::arg("grid_error"));
    module.def("temperature", &Temperature, py::arg("elevations"), py::arg("request"),
               py::arg("nodata"), py::arg("transform"), py::arg("row_lapses"), py::arg("mask"),
               py::arg("grid_error"));
    module.def("built_in_rows", &BuiltInRows);
    module.def("output_nodata", &zorvale::OutputNoData, py::arg("nodata"));
}
