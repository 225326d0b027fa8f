#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "calc/engine/cell_rules.h"
#include "calc/engine/temperature_table.h"
#include "calc/grid/field_scan.h"

namespace zorvale {

// The cell reader of the sweep: a field read as whole tenths where it is one (see
// TemperatureTable), else as its value. The text it reads ends with EndWithZeros (block_sweep.h).

// A field of at most four digits, with one decimal or none, then a separator: most fields of a
// grid, read a word at a time. `length` is 0 for any other field.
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

// Eight bytes of text with the first in the lowest byte, whatever the machine's byte order.
inline std::uint64_t LoadWord(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}
}  // namespace cell_reader_detail

// The text after p holds at least eight bytes, the text's own or the zeros after it; a zero is
// neither a digit, a point nor a separator, so the bytes that decide are always the text's own.
inline ShortTenths ReadShortTenths(const char* p) {
    using namespace cell_reader_detail;
    const std::uint64_t word = LoadWord(p);
    // A byte is a digit when it is below 10 once '0' is taken away; a borrow or carry out of
    // a byte that is not a digit changes only the bytes after it.
    const std::uint64_t less = word - 0x3030303030303030U;
    const std::uint64_t notDigits = (less | (less + 0x7676767676767676U)) & 0x8080808080808080U;
    // The last byte counts as no digit, which spares the check for a word of digits only.
    const unsigned digits =
        static_cast<unsigned>(std::countr_zero(notDigits | 0x8000000000000000U)) / 8;
    if (digits > 4) return {0, 0};
    const unsigned shift = 8 * digits;
    // The digits moved to the top of the low four bytes, then summed in pairs, then in fours.
    std::uint64_t whole = static_cast<std::uint32_t>(word << (32 - shift)) & 0x0F0F0F0FU;
    whole = ((whole * 2561) >> 8) & 0x00FF00FFU;
    whole = ((whole * 6553601) >> 16) & 0xFFFFU;
    const std::uint64_t rest = word >> shift;  // from the byte after the digits
    const unsigned after = static_cast<unsigned char>(rest);
    if (after == '.') {
        const unsigned fraction = static_cast<unsigned char>(rest >> 8) - '0';
        const auto next = static_cast<char>(rest >> 16);
        const auto tenths = static_cast<std::uint32_t>(whole * 10 + fraction);
        if (fraction < 10 && IsSeparator(next) && InTable(tenths, true))
            return {tenths, digits + 2};
    } else if (digits != 0 && IsSeparator(static_cast<char>(after)) && InTable(whole, false)) {
        return {static_cast<std::uint32_t>(whole * 10), digits};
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
