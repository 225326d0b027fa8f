/*
 * Reduces a grid of temperatures, met in reading order, to one sum and one count per map pixel,
 * and turns the means into colours at the end. Cells go either straight into the map or through
 * parts, which are readied, filled and then taken in grid order; filling a part writes only to
 * that part and reads tables the constructor made. Floats, text lines and whole hundredths are
 * three ways in to the same sums, counts and range. All three walk a grid row in spans of cells
 * that share a pixel, gathering a sum in local variables before the pixel takes it.
 */
#include "calc/picture/cell_reduction.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "calc/picture/colour_ramp.h"
#include "calc/picture/picture_scale.h"

namespace zorvale {
namespace {

// Where a run of cells is summed: the sums and counts of the map rows from `firstLine` on.
struct Sums {
    // Points at the first pixel of map row `firstLine`, so map row r starts (r - firstLine) *
    // width further on. The whole map uses row 0, a part its own first row.
    double* sums;
    std::uint32_t* counts;
    std::size_t firstLine;
    // Starts at 0 for each call and is added to the caller's total, while the range below starts
    // from the caller's own and then replaces it.
    std::uint64_t withData = 0;
    float lowest;
    float highest;
};

// The temperature a line of a temperature grid holds in any other form than the common one
// (CommonLine), by its text; NaN for no number. `end` is at the line's CR.
float LineValue(const char* p, const char* end) {
    while (p != end && *p == ' ') ++p;
    while (end != p && end[-1] == ' ') --end;
    // from_chars skips no leading blanks, hence the trimming above, and it may stop early: "12x"
    // reads as 12 but leaves the x, so only a number that fills the whole text counts. An empty
    // text gives NaN as well.
    float value = std::numeric_limits<float>::quiet_NaN();
    const auto read = std::from_chars(p, end, value);
    return read.ec == std::errc() && read.ptr == end ? value
                                                     : std::numeric_limits<float>::quiet_NaN();
}

// A line of the common form at `p` (a sign or a blank, at most five digits, a point and one or
// two more, a blank, CR LF): its hundredths, and the next line; null for any other line. Every
// line ends in CR LF, so nothing here reads past it.
[[gnu::always_inline]] inline const char* CommonLine(const char* p, std::int32_t& hundredths) {
    // The first character is the place of the sign and is judged only at the end. A line that
    // starts with a digit is therefore not of the common form.
    const char* q = p + 1;
    std::int32_t whole = 0;
    while (static_cast<unsigned char>(*q - '0') < 10) whole = whole * 10 + (*q++ - '0');
    const auto wholeDigits = q - (p + 1);
    // Written even when the line turns out to be of another form, so a caller may use it only with
    // a non-null result.
    hundredths = whole * 100;
    bool fraction = false;
    // The first decimal is worth ten hundredths, the second one: " 7.5 " gives 700 + 50 = 750 and
    // " 7.05 " gives 700 + 0 + 5 = 705. A point with no digit after it stays unread, and the test
    // for the blank below then fails.
    if (*q == '.' && static_cast<unsigned char>(q[1] - '0') < 10) {
        hundredths += 10 * (q[1] - '0');
        q += 2;
        if (static_cast<unsigned char>(*q - '0') < 10) hundredths += *q++ - '0';
        fraction = true;
    }
    // Digits may be absent before the point or after it, but not both: "-.5 " gives -50, a lone "-
    // " gives null. An accepted line stays within 9999999 hundredths either way, far from the
    // int32 extremes that AddLinesTo uses as marks.
    if ((*p == ' ' || *p == '-') && wholeDigits <= 5 && (wholeDigits != 0 || fraction) &&
        q[0] == ' ' && q[1] == '\r' && q[2] == '\n') {
        if (*p == '-') hundredths = -hundredths;
        return q + 3;
    }
    return nullptr;
}

}  // namespace

CellReduction::CellReduction(std::uint64_t columns, std::uint64_t rows, int width, int height,
                             float noData)
    : columns_(columns),
      rows_(rows),
      width_(width),
      height_(height),
      noData_(noData),
      sums_(static_cast<std::size_t>(width) * height, 0.0),
      counts_(static_cast<std::size_t>(width) * height, 0) {
    // With no more pixels than cells each way, every pixel gets at least one column and one row.
    if (columns == 0 || rows == 0 || width < 1 || height < 1 ||
        static_cast<std::uint64_t>(width) > columns || static_cast<std::uint64_t>(height) > rows) {
        throw std::invalid_argument("a map has at least one pixel and no more than cells");
    }
    // Column c falls in pixel floor(c * width / columns); pixel p's columns end before
    // ceil((p + 1) * columns / width).
    spanEnd_.resize(static_cast<std::size_t>(width));
    // Adding width - 1 rounds the division up: 10 columns on 4 pixels end at 3, 5, 8 and 10. These
    // ends must agree with pixelOfColumn_ below, which holds 0 0 0 1 1 2 2 2 3 3, because the span
    // loops look up the pixel of the first column only.
    for (std::uint64_t pixel = 0; pixel < static_cast<std::uint64_t>(width); ++pixel) {
        spanEnd_[static_cast<std::size_t>(pixel)] =
            ((pixel + 1) * columns + static_cast<std::uint64_t>(width) - 1) /
            static_cast<std::uint64_t>(width);
    }
    // A table, so that no cell needs a division to find its pixel.
    pixelOfColumn_.resize(static_cast<std::size_t>(columns));
    for (std::uint64_t column = 0; column < columns; ++column) {
        pixelOfColumn_[static_cast<std::size_t>(column)] =
            static_cast<std::uint32_t>(column * static_cast<std::uint64_t>(width) / columns);
    }
}

namespace {

// Adds `count` cells from the grid's cell `position` on to `to`.
void Reduce(std::uint64_t columns, std::uint64_t rows, int width, int height, float noData,
            const std::uint32_t* pixelOfColumn, std::uint64_t position, const float* cells,
            std::size_t count, Sums& to) {
    float lowest = to.lowest;
    float highest = to.highest;
    std::uint64_t withData = 0;
    while (count > 0) {
        const std::uint64_t row = position / columns;
        const std::uint64_t column = position % columns;
        // One turn takes one grid row, or as much of it as the call holds. With 10 columns,
        // position 23 and count 12, the first turn takes 7 cells of row 2 from column 3 on, the
        // second 5 cells of row 3.
        const std::size_t run =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, columns - column));
        // Several grid rows may share a map row: with 6 rows on a height of 3, rows 2 and 3 both
        // give 1.
        const std::size_t line =
            (static_cast<std::size_t>(row * static_cast<std::uint64_t>(height) / rows) -
             to.firstLine) *
            static_cast<std::size_t>(width);
        double* sums = to.sums + line;
        std::uint32_t* counts = to.counts + line;
        const std::uint32_t* pixelOf = pixelOfColumn + column;
        // The cells of one pixel follow one another: summed in a register, then taken by the
        // pixel at the span's end.
        std::uint32_t pixel = pixelOf[0];
        double spanSum = 0.0;
        std::uint32_t spanCount = 0;
        for (std::size_t i = 0; i < run; ++i) {
            if (pixelOf[i] != pixel) {
                sums[pixel] += spanSum;
                counts[pixel] += spanCount;
                withData += spanCount;
                spanSum = 0.0;
                spanCount = 0;
                pixel = pixelOf[i];
            }
            const float value = cells[i];
            // Left out of sum and count alike, so it does not pull the mean. The isfinite test
            // also covers a no-data value of NaN, which compares equal to nothing.
            if (value == noData || !std::isfinite(value)) continue;
            spanSum += value;
            ++spanCount;
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
        // The last span has no change of pixel after it, so it is taken here. A pixel whose cells
        // are split between two calls simply gets two additions.
        sums[pixel] += spanSum;
        counts[pixel] += spanCount;
        withData += spanCount;
        cells += run;
        count -= run;
        position += run;
    }
    to.lowest = lowest;
    to.highest = highest;
    to.withData += withData;
}

}  // namespace

void CellReduction::Add(const float* cells, std::size_t count) {
    // Compared with the cells still missing, because position_ + count could wrap around.
    if (count > columns_ * rows_ - position_) {
        throw std::logic_error("more cells than the grid holds");
    }
    Sums sums{sums_.data(), counts_.data(), 0, 0, lowest_, highest_};
    Reduce(columns_, rows_, width_, height_, noData_, pixelOfColumn_.data(), position_, cells,
           count, sums);
    position_ += count;
    lowest_ = sums.lowest;
    highest_ = sums.highest;
    cellsWithData_ += sums.withData;
}

void CellReduction::Begin(MapPart& part, std::uint64_t firstCell, std::uint64_t cells) const {
    // The first test keeps the subtraction in the second from wrapping. A part without cells may
    // start right at the grid's end.
    if (firstCell > columns_ * rows_ || cells > columns_ * rows_ - firstCell) {
        throw std::logic_error("more cells than the grid holds");
    }
    // Every field is set afresh, so a part that was taken can be readied again for other cells.
    part.first_ = firstCell;
    part.cells_ = cells;
    part.added_ = 0;
    part.withData_ = 0;
    part.lowest_ = std::numeric_limits<float>::infinity();
    part.highest_ = -std::numeric_limits<float>::infinity();
    const auto lineOf = [&](std::uint64_t cell) {
        return static_cast<std::size_t>(cell / columns_ * static_cast<std::uint64_t>(height_) /
                                        rows_);
    };
    part.firstLine_ = lineOf(firstCell);
    // Counts the map rows of the first and last cell and those between. With 10 columns, 6 rows
    // and a height of 3, 25 cells from cell 20 on lie in grid rows 2 to 4, so in map rows 1 and 2:
    // 2 lines. Without cells there is no last cell to ask for, hence the case apart.
    const std::size_t lines = cells == 0 ? 0 : lineOf(firstCell + cells - 1) - part.firstLine_ + 1;
    part.sums_.assign(lines * static_cast<std::size_t>(width_), 0.0);
    part.counts_.assign(lines * static_cast<std::size_t>(width_), 0);
}

void CellReduction::AddTo(MapPart& part, const float* cells, std::size_t count) const {
    if (count > part.cells_ - part.added_) throw std::logic_error("more cells than the part holds");
    Sums sums{part.sums_.data(), part.counts_.data(), part.firstLine_, 0,
              part.lowest_,      part.highest_};
    // The position handed on is the one in the grid, not in the part, since the pixel follows from
    // the place in the grid.
    Reduce(columns_, rows_, width_, height_, noData_, pixelOfColumn_.data(),
           part.first_ + part.added_, cells, count, sums);
    part.added_ += count;
    part.lowest_ = sums.lowest;
    part.highest_ = sums.highest;
    part.withData_ += sums.withData;
}

namespace {

// A line in any other form than the common one, rare: no data, or a number that goes straight
// into its pixel. Returns the next line.
[[gnu::noinline]] const char* OtherLine(const char* p, const char* end, std::string_view noDataLine,
                                        float noData, double& sum, std::uint32_t& count,
                                        std::uint64_t& withData, float& lowest, float& highest) {
    const char* lineEnd = static_cast<const char*>(std::memchr(p, '\r', end - p));
    if (lineEnd == nullptr) throw std::logic_error("a grid line without its end");
    // The size is tested first so that memcmp stays within the text. As noDataLine carries its
    // line end, a longer number that merely begins the same way does not match.
    const bool isNoData = static_cast<std::size_t>(end - p) >= noDataLine.size() &&
                          std::memcmp(p, noDataLine.data(), noDataLine.size()) == 0;
    const float value = isNoData ? std::numeric_limits<float>::quiet_NaN() : LineValue(p, lineEnd);
    // The number is tested besides the text, so no data written with other decimals than
    // noDataLine is still left out.
    if (std::isfinite(value) && value != noData) {
        sum += value;
        ++count;
        ++withData;
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    return std::min(end, lineEnd + 2);  // over CR LF
}

}  // namespace

void CellReduction::AddLinesTo(MapPart& part, const char* text, std::size_t size,
                               std::string_view noDataLine) const {
    // The no-data line in the common form is that number: a grid reader takes it as no data.
    std::int32_t noDataHundredths = INT32_MIN;
    // CommonLine needs a line end to stop at, so it sees noDataLine only when there is one. If
    // that line is not of the common form, the mark stays INT32_MIN, which no common line can
    // give, and OtherLine tells the cell by its text.
    if (noDataLine.size() >= 3 && noDataLine.substr(noDataLine.size() - 2) == "\r\n") {
        std::int32_t value;
        if (CommonLine(noDataLine.data(), value) == noDataLine.data() + noDataLine.size()) {
            noDataHundredths = value;
        }
    }
    const std::uint64_t columns = columns_;
    std::uint64_t position = part.first_ + part.added_;
    const std::uint64_t last = part.first_ + part.cells_;
    std::uint64_t row = position / columns;
    std::uint64_t column = position % columns;
    // Gives the index of the map row's first pixel in the part's arrays, not the number of the
    // row.
    const auto lineOf = [&](std::uint64_t r) {
        return (static_cast<std::size_t>(r * static_cast<std::uint64_t>(height_) / rows_) -
                part.firstLine_) *
               static_cast<std::size_t>(width_);
    };
    std::size_t lineBase = row < rows_ ? lineOf(row) : 0;
    // The start values are crossed: lowest stays above highest until a common line with data
    // comes, which the test at the end relies on.
    std::int32_t lowest = INT32_MAX, highest = INT32_MIN;  // in hundredths
    std::uint64_t withData = 0;
    const char* p = text;
    const char* const end = text + size;
    while (p != end) {
        // How many cells the text holds is not known beforehand, so the room left is checked at
        // each span rather than once at the start.
        if (position == last) throw std::logic_error("more cells than the part holds");
        // The cells of one pixel in a row follow one another: their hundredths are summed in
        // whole numbers, exactly, and the pixel takes their sum at the span's end.
        const std::uint32_t pixelColumn = pixelOfColumn_[column];
        const std::size_t pixel = lineBase + pixelColumn;
        const std::uint64_t spanEnd = spanEnd_[pixelColumn];
        // Cut at the pixel's last column and at the part's last cell. With 10 columns on 4 pixels,
        // column 3 has its span end at 5, which gives 2 cells. The text may end sooner; the next
        // call then goes on inside the same pixel.
        const std::uint64_t span = std::min(spanEnd - column, last - position);
        std::int64_t sum = 0;
        std::uint32_t count = 0;
        std::int32_t low = lowest, high = highest;
        double otherSum = 0.0;
        std::uint32_t otherCount = 0;
        std::uint64_t taken = 0;
        for (; taken < span && p != end; ++taken) {
            std::int32_t hundredths;
            if (const char* next = CommonLine(p, hundredths)) [[likely]] {
                p = next;
                if (hundredths != noDataHundredths) {
                    sum += hundredths;
                    ++count;
                    low = std::min(low, hundredths);
                    high = std::max(high, hundredths);
                }
            } else {
                // Enters the cell in the part's data count and range at once, while its sum and
                // count come back here to reach the pixel with the rest of the span.
                p = OtherLine(p, end, noDataLine, noData_, otherSum, otherCount, part.withData_,
                              part.lowest_, part.highest_);
            }
        }
        lowest = low;
        highest = high;
        // One division a span: 1250, -305 and 55 add up to exactly 1000 and give 10.0, whereas
        // adding the fractions one by one could round at each step.
        part.sums_[pixel] += static_cast<double>(sum) / 100.0 + otherSum;
        part.counts_[pixel] += count + otherCount;
        // Leaves out otherCount, because OtherLine has already counted those cells in
        // part.withData_.
        withData += count;
        position += taken;
        column += taken;
        // The last pixel's span ends at `columns`, so a span cannot run past the row and equality
        // is enough.
        if (column == columns) {
            column = 0;
            ++row;
            if (row < rows_) lineBase = lineOf(row);
        }
    }
    part.added_ = position - part.first_;
    part.withData_ += withData;
    // Without a common line that held data, the start values are still there and must not reach
    // the part's range.
    if (lowest <= highest) {
        part.lowest_ = std::min(part.lowest_, static_cast<float>(lowest / 100.0));
        part.highest_ = std::max(part.highest_, static_cast<float>(highest / 100.0));
    }
}

void CellReduction::AddHundredthsTo(MapPart& part, const std::int16_t* hundredths,
                                    std::size_t count, std::int16_t noDataCell,
                                    std::int16_t otherCell, const float*& others) const {
    // Checked for the whole call, so the spans below need no cut at the part's end.
    if (count > part.cells_ - part.added_) throw std::logic_error("more cells than the part holds");
    const std::uint64_t columns = columns_;
    std::uint64_t position = part.first_ + part.added_;
    std::uint64_t row = position / columns;
    std::uint64_t column = position % columns;
    const auto lineOf = [&](std::uint64_t r) {
        return (static_cast<std::size_t>(r * static_cast<std::uint64_t>(height_) / rows_) -
                part.firstLine_) *
               static_cast<std::size_t>(width_);
    };
    std::size_t lineBase = row < rows_ ? lineOf(row) : 0;
    std::int32_t lowest = INT32_MAX, highest = INT32_MIN;
    std::uint64_t withData = 0;
    const std::int16_t* const end = hundredths + count;
    while (hundredths != end) {
        // The cells of one pixel in a row follow one another: summed exactly in whole
        // hundredths, then taken by the pixel at the span's end.
        const std::uint32_t pixelColumn = pixelOfColumn_[column];
        const std::size_t pixel = lineBase + pixelColumn;
        const std::uint64_t spanEnd = spanEnd_[pixelColumn];
        const std::size_t span = static_cast<std::size_t>(std::min<std::uint64_t>(
            spanEnd - column, static_cast<std::uint64_t>(end - hundredths)));
        // Without branches, so that the compiler may take several cells at once; the other
        // cells, rare, are taken apart.
        std::int64_t sum = 0;
        std::uint32_t cells = 0;
        std::uint32_t otherCells = 0;
        std::int32_t low = lowest, high = highest;
        for (std::size_t i = 0; i < span; ++i) {
            const std::int32_t h = hundredths[i];
            const bool data = h != noDataCell && h != otherCell;
            sum += data ? h : 0;
            cells += data;
            otherCells += h == otherCell;
            // A cell without data offers INT32_MAX here and INT32_MIN in the next line, neither of
            // which can move the range.
            low = std::min(low, data ? h : INT32_MAX);
            high = std::max(high, data ? h : INT32_MIN);
        }
        // The span is gone over again only if it holds other cells, and only as far as the last of
        // them.
        for (std::size_t i = 0; otherCells != 0 && i < span; ++i) {
            if (hundredths[i] != otherCell) continue;
            --otherCells;
            // Moves on even when the value is then left out; otherwise each later other cell would
            // get the value of the one before it.
            const float value = *others++;
            if (!std::isfinite(value) || value == noData_) continue;
            part.sums_[pixel] += value;
            ++part.counts_[pixel];
            ++part.withData_;
            part.lowest_ = std::min(part.lowest_, value);
            part.highest_ = std::max(part.highest_, value);
        }
        lowest = low;
        highest = high;
        part.sums_[pixel] += static_cast<double>(sum) / 100.0;
        part.counts_[pixel] += cells;
        withData += cells;
        hundredths += span;
        position += span;
        column += span;
        if (column == columns) {
            column = 0;
            ++row;
            if (row < rows_) lineBase = lineOf(row);
        }
    }
    part.added_ = position - part.first_;
    part.withData_ += withData;
    if (lowest <= highest) {
        part.lowest_ = std::min(part.lowest_, static_cast<float>(lowest / 100.0));
        part.highest_ = std::max(part.highest_, static_cast<float>(highest / 100.0));
    }
}

void CellReduction::Take(const MapPart& part) {
    // The part must be full and start where the map stands. Sums of doubles depend on the order of
    // adding, so taking the same parts in this order gives the same map whichever thread finished
    // first.
    if (part.first_ != position_ || part.added_ != part.cells_) {
        throw std::logic_error("a part of the map out of reading order");
    }
    // Pixels are added, not copied, because the part before may have cells in the same map row.
    const std::size_t from = part.firstLine_ * static_cast<std::size_t>(width_);
    for (std::size_t i = 0; i < part.sums_.size(); ++i) {
        sums_[from + i] += part.sums_[i];
        counts_[from + i] += part.counts_[i];
    }
    position_ += part.added_;
    if (part.withData_ != 0) {
        lowest_ = std::min(lowest_, part.lowest_);
        highest_ = std::max(highest_, part.highest_);
        cellsWithData_ += part.withData_;
    }
}

RgbaImage CellReduction::Image(const PictureScale& scale) const {
    // All bytes start at 0, so a pixel skipped below keeps alpha 0.
    RgbaImage image{width_, height_, std::vector<std::uint8_t>(sums_.size() * 4, 0)};
    for (std::size_t i = 0; i < sums_.size(); ++i) {
        if (counts_[i] == 0) continue;
        // The mean is formed only here and the sums stay as they are, so more cells can be added
        // after an image was made.
        const Rgba colour = RampColour(ScaleFraction(scale, sums_[i] / counts_[i]));
        image.bytes[i * 4] = colour.red;
        image.bytes[i * 4 + 1] = colour.green;
        image.bytes[i * 4 + 2] = colour.blue;
        image.bytes[i * 4 + 3] = colour.alpha;
    }
    return image;
}

}  // namespace zorvale
