// make_dem: writes a synthetic elevation grid in ESRI ASCII form, for the throughput benchmark
// and the examples. The terrain is smooth (a sum of separable waves, shaped so that valleys are
// broad and peaks narrow), with a lowland basin across the middle rows and a sprinkling of
// no-data cells. Elevations carry a fixed number of decimals: 0 as in grids derived from SRTM,
// 1 by default, up to 3 as in resampled lidar. The same arguments always give the same bytes.
//
//   make_dem (--size N | --cols N --rows N) [--min-elevation M] [--max-elevation M]
//            [--decimals D] [--nodata-fraction F] [--seed S] [--xllcorner X] [--yllcorner Y]
//            [--cellsize C] [--lf] --out PATH|-
//
// Defaults: 4000 x 4000 cells, 0 to 4400, 1 decimal, 2% no-data (-9999), CR LF line ends.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Options {
    std::uint64_t cols = 4000;
    std::uint64_t rows = 4000;
    double minElevation = 0.0;
    double maxElevation = 4400.0;
    int decimals = 1;
    double noDataFraction = 0.02;
    std::uint64_t seed = 20240611;
    std::string xllcorner = "-120.5";
    std::string yllcorner = "35.25";
    std::string cellsize = "0.000833333333";
    bool crlf = true;
    std::string out;
};

[[noreturn]] void Usage(const char* message) {
    if (message != nullptr) std::fprintf(stderr, "make_dem: %s\n", message);
    std::fprintf(stderr,
                 "usage: make_dem (--size N | --cols N --rows N) [--min-elevation M]\n"
                 "                [--max-elevation M] [--decimals D] [--nodata-fraction F]\n"
                 "                [--seed S] [--xllcorner X] [--yllcorner Y] [--cellsize C]\n"
                 "                [--lf] --out PATH|-\n");
    std::exit(message != nullptr ? 2 : 0);
}

std::uint64_t ParseCount(std::string_view text, const char* what) {
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        std::fprintf(stderr, "make_dem: %s must be a whole number, not '%.*s'\n", what,
                     static_cast<int>(text.size()), text.data());
        std::exit(2);
    }
    return value;
}

double ParseNumber(std::string_view text, const char* what) {
    double value = 0.0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        std::fprintf(stderr, "make_dem: %s must be a number, not '%.*s'\n", what,
                     static_cast<int>(text.size()), text.data());
        std::exit(2);
    }
    return value;
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") Usage(nullptr);
        if (arg == "--lf") {
            options.crlf = false;
            continue;
        }
        if (i + 1 >= argc) Usage("an option lacks its value");
        std::string_view value = argv[++i];
        if (arg == "--cols") {
            options.cols = ParseCount(value, "--cols");
        } else if (arg == "--rows") {
            options.rows = ParseCount(value, "--rows");
        } else if (arg == "--size") {
            options.cols = options.rows = ParseCount(value, "--size");
        } else if (arg == "--min-elevation") {
            options.minElevation = ParseNumber(value, "--min-elevation");
        } else if (arg == "--max-elevation") {
            options.maxElevation = ParseNumber(value, "--max-elevation");
        } else if (arg == "--decimals") {
            const std::uint64_t decimals = ParseCount(value, "--decimals");
            if (decimals > 3) Usage("--decimals must lie within 0 to 3");
            options.decimals = static_cast<int>(decimals);
        } else if (arg == "--nodata-fraction") {
            options.noDataFraction = ParseNumber(value, "--nodata-fraction");
        } else if (arg == "--seed") {
            options.seed = ParseCount(value, "--seed");
        } else if (arg == "--xllcorner") {
            options.xllcorner = std::string(value);
        } else if (arg == "--yllcorner") {
            options.yllcorner = std::string(value);
        } else if (arg == "--cellsize") {
            options.cellsize = std::string(value);
        } else if (arg == "--out") {
            options.out = std::string(value);
        } else {
            Usage("unknown option");
        }
    }
    if (options.out.empty()) Usage("--out is required");
    if (options.cols == 0 || options.rows == 0) Usage("--cols and --rows must be at least 1");
    if (!(options.minElevation < options.maxElevation))
        Usage("--min-elevation must be below --max-elevation");
    if (options.minElevation < -9000.0 || options.maxElevation > 99999.0)
        Usage("elevations must lie within -9000 to 99999");
    if (!(options.noDataFraction >= 0.0 && options.noDataFraction <= 1.0))
        Usage("--nodata-fraction must lie within 0 to 1");
    return options;
}

// splitmix64: a small, well-mixed generator; also used as a hash of a cell's position.
std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

double Unit(std::uint64_t bits) {
    return static_cast<double>(bits >> 11) * 0x1.0p-53;
}

// The terrain as a sum of products of a wave across the columns and one down the rows, so that
// each cell costs a few multiplications: the waves are tabulated once per column and per row.
class Terrain {
  public:
    static constexpr int kWaves = 7;

    Terrain(const Options& options) : cols_(options.cols), rows_(options.rows) {
        std::uint64_t state = options.seed;
        auto next = [&state] { return Unit(state = Mix(state)); };
        colWave_.assign(kWaves * cols_, 0.0);
        rowWave_.assign(kWaves * rows_, 0.0);
        const double span = static_cast<double>(std::max(cols_, rows_));
        for (int k = 0; k < kWaves; ++k) {
            // Longer waves carry more height. No wave is shorter than about ten cells, so that
            // small grids are as smooth as large ones.
            const double cycles = std::min(0.6 + 2.2 * k + next(), span / 10.0);
            const double amplitude = 1.0 / (1.0 + 0.9 * k);
            const double fx = 2.0 * std::numbers::pi * cycles * (0.7 + 0.6 * next()) / span;
            const double fy = 2.0 * std::numbers::pi * cycles * (0.7 + 0.6 * next()) / span;
            const double px = 2.0 * std::numbers::pi * next();
            const double py = 2.0 * std::numbers::pi * next();
            for (std::uint64_t c = 0; c < cols_; ++c)
                colWave_[k * cols_ + c] = amplitude * std::sin(fx * static_cast<double>(c) + px);
            for (std::uint64_t r = 0; r < rows_; ++r)
                rowWave_[k * rows_ + r] = std::cos(fy * static_cast<double>(r) + py);
        }
    }

    double Raw(std::uint64_t row, std::uint64_t col) const {
        double sum = 0.0;
        for (int k = 0; k < kWaves; ++k)
            sum += colWave_[k * cols_ + col] * rowWave_[k * rows_ + row];
        return sum;
    }

  private:
    std::uint64_t cols_;
    std::uint64_t rows_;
    std::vector<double> colWave_;
    std::vector<double> rowWave_;
};

// How much of the relief a row keeps: 1 in the uplands, falling to a low basin across a band of
// rows in the middle of the grid, so that whole stretches of rows stay low.
double BasinFactor(std::uint64_t row, std::uint64_t rows) {
    const double t = (static_cast<double>(row) + 0.5) / static_cast<double>(rows);
    const double distance = std::fabs(t - 0.55) / 0.05;  // the basin spans about a tenth
    if (distance >= 1.0) return 1.0;
    const double s = distance * distance * (3.0 - 2.0 * distance);  // smoothstep
    return 0.18 + 0.82 * s;
}

class Output {
  public:
    explicit Output(const std::string& path) : path_(path) {
        file_ = path == "-" ? stdout : std::fopen(path.c_str(), "wb");
        if (file_ == nullptr) Fail("cannot create");
        buffer_.reserve(kFlushAt + 4096);
    }
    void Append(std::string_view text) {
        buffer_.append(text);
        if (buffer_.size() >= kFlushAt) Flush();
    }
    void Close() {
        Flush();
        if (std::fflush(file_) != 0) Fail("cannot write");
        if (file_ != stdout && std::fclose(file_) != 0) Fail("cannot write");
    }

  private:
    static constexpr std::size_t kFlushAt = std::size_t{4} << 20;

    void Flush() {
        if (!buffer_.empty() &&
            std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
            Fail("cannot write");
        buffer_.clear();
    }
    [[noreturn]] void Fail(const char* what) {
        std::fprintf(stderr, "make_dem: %s %s: %s\n", what, path_.c_str(), std::strerror(errno));
        std::exit(1);
    }

    std::string path_;
    std::FILE* file_ = nullptr;
    std::string buffer_;
};

// Writes an elevation given in units of the last decimal, e.g. with one decimal 12345 as
// "1234.5" and -7 as "-0.7", with three 7 as "0.007", with none 12345 as "12345".
void AppendFixed(std::string& text, std::int64_t scaled, int decimals) {
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    const bool negative = scaled < 0;
    std::uint64_t magnitude =
        negative ? static_cast<std::uint64_t>(-scaled) : static_cast<std::uint64_t>(scaled);
    for (int d = 0; d < decimals; ++d) {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    if (decimals > 0) *--p = '.';
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) *--p = '-';
    text.append(p, end);
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    const Terrain terrain(options);
    const std::uint64_t cols = options.cols;
    const std::uint64_t rows = options.rows;

    // The raw relief's range, so that the shaped terrain spans the requested elevations.
    double lo = HUGE_VAL;
    double hi = -HUGE_VAL;
    for (std::uint64_t r = 0; r < rows; ++r)
        for (std::uint64_t c = 0; c < cols; ++c) {
            const double v = terrain.Raw(r, c);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    const double range = hi > lo ? hi - lo : 1.0;
    const double relief = options.maxElevation - options.minElevation;
    const double scale = std::pow(10.0, options.decimals);
    const std::uint64_t noDataBelow =
        options.noDataFraction >= 1.0
            ? UINT64_MAX
            : static_cast<std::uint64_t>(options.noDataFraction * 0x1.0p64);

    Output out(options.out);
    const char* eol = options.crlf ? "\r\n" : "\n";
    std::string header;
    header += "ncols        " + std::to_string(cols) + eol;
    header += "nrows        " + std::to_string(rows) + eol;
    header += "xllcorner    " + options.xllcorner + eol;
    header += "yllcorner    " + options.yllcorner + eol;
    header += "cellsize     " + options.cellsize + eol;
    header += "NODATA_value -9999" + std::string(eol);
    out.Append(header);

    std::string line;
    line.reserve(cols * (8 + options.decimals) + 2);
    for (std::uint64_t r = 0; r < rows; ++r) {
        line.clear();
        const double basin = BasinFactor(r, rows);
        for (std::uint64_t c = 0; c < cols; ++c) {
            if (c != 0) line.push_back(' ');
            const std::uint64_t cellHash = Mix(options.seed ^ Mix(r * cols + c));
            if (cellHash < noDataBelow) {
                line.append("-9999");
                continue;
            }
            // Broad valleys, narrow peaks; a little roughness from the cell hash.
            const double t = (terrain.Raw(r, c) - lo) / range;
            const double shaped = std::pow(t, 1.6) * basin;
            const double roughness = (Unit(Mix(cellHash)) - 0.5) * 0.004;
            const double unit = std::clamp(shaped + roughness * shaped, 0.0, 1.0);
            const double elevation = options.minElevation + relief * unit;
            AppendFixed(line, static_cast<std::int64_t>(std::llround(elevation * scale)),
                        options.decimals);
        }
        line.append(eol);
        out.Append(line);
    }
    out.Close();
    return 0;
}
