#pragma once

#include <cstdint>

#include "calc/engine/cell_rules.h"
#include "calc/engine/temperature_table.h"
#include "calc/grid/field_scan.h"

namespace zorvale {

// The cell reader of the sweep: a field read as whole tenths where it is one (see
// TemperatureTable), else as its value. The text it reads ends with EndWithZeros (block_sweep.h).

// A field of at most four digits, with one decimal or none, then a separator: most fields of a
// grid. `length` is 0 for any other field.
struct ShortTenths {
    std::uint32_t tenths;
    unsigned length;
};

namespace cell_reader_detail {
// Whether an unsigned plain number of `digits`, with one decimal or none, is one of the table's
// elevations in whole tenths.
constexpr bool InTable(std::uint64_t digits, bool oneDecimal) {
    return digits < (oneDecimal ? TemperatureTable::kTenths : TemperatureTable::kTenths / 10);
}

inline unsigned DigitAt(const char* p) {
    return static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';  // 10 or more: none
}
}  // namespace cell_reader_detail

// Reads at most seven bytes from p: the text's own, or the zeros after it, which are neither
// digits, a point nor separators.
inline ShortTenths ReadShortTenths(const char* p) {
    using namespace cell_reader_detail;
    std::uint32_t whole = 0;
    unsigned digits = 0;
    for (unsigned digit; digits < 5 && (digit = DigitAt(p + digits)) < 10; ++digits)
        whole = whole * 10 + digit;
    if (digits > 4) return {0, 0};
    if (p[digits] == '.') {
        const unsigned fraction = DigitAt(p + digits + 1);
        const std::uint32_t tenths = whole * 10 + fraction;
        if (fraction < 10 && IsSeparator(p[digits + 2]) && InTable(tenths, true))
            return {tenths, digits + 2};
    } else if (digits != 0 && IsSeparator(p[digits]) && InTable(whole, false)) {
        return {whole * 10, digits};
    }
    return {0, 0};
}

// Any other field: its tenths when it has whole tenths after all, else its value; or why it is
// no cell.
struct OtherField {
    const char* end;  // past the separator after the field, or the field's end if it is bad
    std::uint32_t tenths = CellRules::kNoTenths;
    double elevation = 0.0;
    FieldProblem problem = FieldProblem::None;
};
// Apart from the sweep's loop, so that the loop keeps its values in registers.
[[gnu::noinline]] OtherField ReadOtherField(const char* p, const char* end, bool cut,
                                            bool acceptNaN);

}  // namespace zorvale
