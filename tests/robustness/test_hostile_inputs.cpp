// zorvale-cli given whatever a user might hand it: broken, absurd or unreadable elevation grids
// and output folders it cannot write. Every case ends with the exit status and the one line the
// user is meant to see, and leaves the output folder exactly as it was: no grid created, an
// existing grid byte for byte unchanged, no temporary file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support.h"

namespace zorvale::robustness {
namespace {

using MakeDem = std::function<void(const fs::path& dem)>;

// The returned maker owns its bytes, so a table entry built from a temporary string stays valid
// until its test runs, and each call writes the same file again.
MakeDem Text(std::string bytes) {
    return [bytes = std::move(bytes)](const fs::path& dem) { WriteFileOrThrow(dem, bytes); };
}

// A literal with NUL bytes in it, all of it.
template <std::size_t N>
MakeDem Bytes(const char (&literal)[N]) {
    // The array bound N counts the literal's closing NUL, so N - 1 keeps the inner NULs and drops
    // only that one. Passing such a literal straight to Text would stop at its first NUL. An octal
    // escape ends after three digits, so "2\0003" in the table is the three bytes '2', NUL and
    // '3'.
    return Text(std::string(literal, N - 1));
}

// `size` bytes from a fixed seed, after `prefix`.
MakeDem RandomBytes(std::string prefix, std::size_t size, std::uint32_t seed) {
    return [=](const fs::path& dem) {
        // Seeded inside the lambda, so every run of a case gets the same bytes. The expected
        // messages quote those bytes, and the C++ standard fixes this generator's sequence, so
        // they hold with any standard library. A new seed or prefix needs a new expected text.
        std::mt19937 random(seed);
        std::string bytes = prefix;
        // One draw for each byte, of which only the low eight bits are kept, so NUL, line ends and
        // bytes above 0x7F can all turn up.
        for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>(random() & 0xFF);
        WriteFileOrThrow(dem, bytes);
    };
}

// `prefix`, then `unit` repeated to at least `size` bytes, with no line end after it.
MakeDem LongLine(std::string prefix, std::string unit, std::size_t size) {
    // `size` counts the bytes after the prefix, and the last unit is written whole. With "12 " and
    // 50,000,000 the loop stops after 16,666,667 units, which is the 50000001 bytes the expected
    // message names. The unit must not be empty, or the loop would not end.
    return [=](const fs::path& dem) {
        std::string bytes = prefix;
        // Room for the overshoot of the last unit too, so the string does not grow again while it
        // is filled.
        bytes.reserve(prefix.size() + size + unit.size());
        while (bytes.size() < prefix.size() + size) bytes += unit;
        WriteFileOrThrow(dem, bytes);
    };
}

// Puts a folder where the grid should be, so the path exists but cannot be read as a file.
void AFolder(const fs::path& dem) {
    fs::create_directory(dem);
}
// Leaves the path empty. The folder around it does exist, so only the grid itself is missing.
void Nothing(const fs::path&) {}

// Written first and closed off afterwards, as a file without permissions could not be opened for
// writing by an ordinary user. Root reads such a file all the same, so a case using this has to
// set `unprivileged`.
MakeDem Unreadable(std::string bytes) {
    return [bytes = std::move(bytes)](const fs::path& dem) {
        WriteFileOrThrow(dem, bytes);
        fs::permissions(dem, fs::perms::none);
    };
}

// With Missing, neither the output folder nor its parent exists. With ReadOnly, the folder can be
// listed and entered but no file can be created in it.
enum class OutFolder { Writable, Missing, ReadOnly };

// The last two members have defaults, so a case about the grid alone gives just the first four
// values.
struct HostileCase {
    const char* name;
    MakeDem make;
    int exitCode;
    // The line on standard error after "zorvale-cli: ", with {dem} and {out} for the paths as
    // given; for exit status 0, the grid written instead.
    std::string expected;
    OutFolder outFolder = OutFolder::Writable;
    bool unprivileged = false;  // run as a user that file permissions apply to
};

// A valid grid for the cases whose failure must come from a permission or the output folder, not
// from the contents.
const std::string kGoodGrid =
    "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n1200 -9999\n";
// Differs from every grid the successful cases expect, so an old grid left in place cannot pass
// for a new one.
const std::string kPrevious = "ncols 1 \r\nnrows 1 \r\nNODATA_value -9999 \r\n 4.5 \r\n";
constexpr std::size_t k50MB = 50 * 1000 * 1000;

// A number spelt with 400 digits: head, then fill digits, then tail.
std::string FourHundredDigits(const std::string& head, char fill, const std::string& tail) {
    // Only digits count, not the decimal point. For "1200." and "1" the fill is 400 - 4 - 1 = 395
    // zeros, giving a string of 401 characters. Head and tail may hold at most 400 digits
    // together, because the subtraction is unsigned.
    const auto digits = [](const std::string& text) {
        return static_cast<std::size_t>(
            std::count_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }));
    };
    return head + std::string(400 - digits(head) - digits(tail), fill) + tail;
}

// Messages are compared whole, so a change of wording in the program has to be made here too. The
// least size of the data is one digit a cell and one separator between cells: 6 cells need 6 + 5 =
// 11 bytes, and 2147483647 cells need 4294967293. The table has to stay below kGoodGrid, which it
// copies while it is initialised.
const HostileCase kCases[] = {
    {"EmptyFile", Text(""), 1, "{dem}: the header has no ncols line"},
    {"HeaderOnly",
     Text("ncols 3\nnrows 2\nxllcorner -120.5\nyllcorner 35.25\ncellsize 0.5\n"
          "NODATA_value -9999\n"),
     1,
     "{dem}: the data ends before the last cell: ncols 3 and nrows 2 make 6 cells, "
     "at least 11 bytes, and the file holds 0 bytes after its header"},
    // Bytes that are no grid: the first line is no header line.
    {"RandomBytes", RandomBytes("", 4096, 20240611), 1,
     "{dem}: line 1: '\\xE2\\xA6\\x18\\xE5\\xB4\\x11\\xAD\\xCA6B<\\x02\\xA4p>sAXG\\x90X\\xA0\\xD8!a"
     "\\xD3T\\xA0\\xAF\\x13\\xB2+4\\x81pY\\xCD$%j...' is not a header line: a keyword and one "
     "number are expected"},
    // The line of bytes, with every byte that is not printable escaped.
    {"RandomBytesAfterAHeader",
     RandomBytes("ncols 40\nnrows 40\nxllcorner 0\nyllcorner 0\ncellsize 1\n", 4096, 7), 1,
     "{dem}: line 6: '\\xAF\\xC4\\x19\\xF6C\\xD3\\x97g\\\\\\xB9\\x8E\\x17HYn*\\xDA\\x88\\xA7\\xE6D"
     "\\xB0\\x7F\\x87\\xAC\\x00K7\\xFA\\x06\\x13\\xBC,\\xBFE8\\x98\\xB7\\xB5p...' is not a header "
     "line: a keyword and one number are expected"},
    {"NulInsideACellNumber",
     Bytes("ncols 3\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2\0003 4\n"), 1,
     "{dem}: line 6, row 1, column 2: '2\\x003' is not a number"},
    {"NulAsACell", Bytes("ncols 3\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 \000 3\n"), 1,
     "{dem}: line 6, row 1, column 2: '\\x00' is not a number"},
    {"NulInsideAHeaderNumber",
     Bytes("ncols 3\0001\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3\n"), 1,
     "{dem}: line 1: the value of ncols is not a number: '3\\x001'"},
    {"FiftyMegabyteFieldWithoutLineEnd",
     LongLine("ncols 3\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n", "1", k50MB), 1,
     "{dem}: line 6, row 1, column 1: a value of more than a million characters, beginning "
     "'1111111111111111111111111111111111111111...'"},
    {"FiftyMegabyteLineOfCellsWithoutLineEnd",
     LongLine("ncols 2147483647\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n", "12 ", k50MB), 1,
     "{dem}: the data ends before the last cell: ncols 2147483647 and nrows 1 make 2147483647 "
     "cells, "
     "at least 4294967293 bytes, and the file holds 50000001 bytes after its header"},
    {"HugeNcolsWithThreeCells",
     Text("ncols 2147483647\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3\n"), 1,
     "{dem}: the data ends before the last cell: ncols 2147483647 and nrows 1 make 2147483647 "
     "cells, "
     "at least 4294967293 bytes, and the file holds 6 bytes after its header"},
    {"HugeNrowsWithThreeCells",
     Text("ncols 1\nnrows 2147483647\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3\n"), 1,
     "{dem}: the data ends before the last cell: ncols 1 and nrows 2147483647 make 2147483647 "
     "cells, "
     "at least 4294967293 bytes, and the file holds 6 bytes after its header"},
    {"HugeNcolsAndNrowsWithThreeCells",
     Text("ncols 2147483647\nnrows 2147483647\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3\n"), 1,
     "{dem}: the data ends before the last cell: ncols 2147483647 and nrows 2147483647 make "
     "4611686014132420609 cells, "
     "at least 9223372028264841217 bytes, and the file holds 6 bytes after its header"},
    {"FourHundredDigitInteger",
     Text("ncols 3\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 " +
          FourHundredDigits("", '9', "") + " 3\n"),
     1,
     "{dem}: line 6, row 1, column 2: '9999999999999999999999999999999999999999...' is out "
     "of range"},
    {"FourHundredDigitsOfAnOrdinaryElevation",
     Text("ncols 1\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n" +
          FourHundredDigits("1200.", '0', "1") + "\n"),
     0,
     "ncols 1 \r\nnrows 1 \r\nxllcorner 0 \r\nyllcorner 0 \r\ncellsize 1 \r\nNODATA_value -9999 "
     "\r\n 15 \r\n"},
    // Blanks and blank lines between header and cells, more than the header reader takes in
    // one piece: the grid is fine.
    {"TwoMegabytesOfBlanksBeforeTheFirstCell",
     Text("ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n" + std::string(2 << 20, ' ') +
          "1200 1500\n"),
     0,
     "ncols 2 \r\nnrows 1 \r\nxllcorner 0 \r\nyllcorner 0 \r\ncellsize 1 \r\nNODATA_value -9999 "
     "\r\n 15 \r\n 10.38 \r\n"},
    {"AMillionBlankLinesBetweenHeaderAndCells",
     Text("ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n" + std::string(1 << 20, '\n') +
          "1200\r\n\r\n1500\n"),
     0,
     "ncols 2 \r\nnrows 1 \r\nxllcorner 0 \r\nyllcorner 0 \r\ncellsize 1 \r\nNODATA_value -9999 "
     "\r\n 15 \r\n 10.38 \r\n"},
    {"ElevationOf1e999",
     Text("ncols 3\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 1e999 3\n"), 1,
     "{dem}: line 6, row 1, column 2: '1e999' is out of range"},
    {"HeaderValueOf1e999", Text("ncols 1\nnrows 1\nxllcorner 1e999\n1\n"), 1,
     "{dem}: line 3: the value of xllcorner is not a number: '1e999'"},
    {"NanCellWithoutNanNoData",
     Text("ncols 3\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n1200 nan "
          "1200\n"),
     1, "{dem}: line 7, row 1, column 2: 'nan' is not a finite elevation"},
    {"NanCellsWithNanNoData",
     Text("ncols 3\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value nan\n1200 nan "
          "NaN\n"),
     0,
     "ncols 3 \r\nnrows 1 \r\nxllcorner 0 \r\nyllcorner 0 \r\ncellsize 1 \r\nNODATA_value nan \r\n "
     "15 \r\n nan \r\n nan \r\n"},
    {"NcolsRepeated",
     Text("ncols 2\nncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2\n"), 1,
     "{dem}: line 2: ncols is given twice"},
    {"NoDataRepeatedInOtherCase",
     Text("ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value "
          "-9999\nnodata_value -32768\n1 2\n"),
     1, "{dem}: line 7: nodata_value is given twice"},
    {"DemIsAFolder", AFolder, 1, "{dem}: is a folder, not an elevation grid"},
    {"DemDoesNotExist", Nothing, 1, "{dem}: cannot open: No such file or directory"},
    {"DemWithoutReadPermission", Unreadable(kGoodGrid), 1, "{dem}: cannot open: Permission denied",
     OutFolder::Writable, true},
    {"OutputFolderDoesNotExist", Text(kGoodGrid), 1,
     "{out}: cannot create the temperature grid: the folder {dir} does not exist",
     OutFolder::Missing},
    {"OutputFolderReadOnly", Text(kGoodGrid), 1,
     "{out}: cannot create the temperature grid: Permission denied", OutFolder::ReadOnly, true},
};

// Puts the paths of the current run into an expected message; {dir} is the folder that holds
// {out}.
std::string Filled(std::string text, const fs::path& dem, const fs::path& out) {
    for (const auto& [mark, path] : {std::pair{"{dem}", dem}, std::pair{"{out}", out},
                                     std::pair{"{dir}", out.parent_path()}}) {
        // Each mark is five characters long, hence the 5 in the replacement. The search starts
        // again from the front each time, so no path may itself contain its mark.
        for (auto at = text.find(mark); at != text.npos; at = text.find(mark)) {
            text.replace(at, 5, path.string());
        }
    }
    return text;
}

// Google Test finds this by argument-dependent lookup, so it must stay in the namespace of
// HostileCase. Without it, a failure would show the parameter as raw bytes.
void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.name;
}

class HostileInput : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, EndsWithOneMessageAndLeavesTheOutputFolderAsItWas) {
    const HostileCase& c = GetParam();
    // Skips the whole case, giving the reason, where the program cannot be started as another
    // user; file permissions would not hold root back.
    if (c.unprivileged) {
        if (const auto why = CannotRunUnprivileged(ZORVALE_CLI)) GTEST_SKIP() << *why;
    }
    // Each case runs the plain and the parallel pass, into an empty folder and over an existing
    // grid (where the folder exists at all).
    for (const char* threads : {"1", "4"}) {
        for (const bool previous : {false, true}) {
            // A missing folder cannot hold an earlier grid, so that case makes two runs where the
            // others make four.
            if (previous && c.outFolder == OutFolder::Missing) continue;
            SCOPED_TRACE(std::string("--threads ") + threads +
                         (previous ? ", over an existing grid" : ", no existing grid"));
            ScratchFolder tmp;
            // Mode 0755, so that a child running as another user can pass through to the grid and
            // the output folder. Otherwise it could be refused here, and not at the file or folder
            // the case is about.
            fs::permissions(tmp.path(), fs::perms::owner_all | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read |
                                            fs::perms::others_exec);
            // The grid lies outside the output folder, so the listings of that folder show only
            // what the program did there.
            const fs::path in = tmp / "in";
            fs::create_directory(in);
            const fs::path dem = in / "dem.asc";
            c.make(dem);
            const fs::path folder =
                c.outFolder == OutFolder::Missing ? tmp / "missing" / "out" : tmp / "out";
            const fs::path out = folder / "t.asc";
            if (c.outFolder != OutFolder::Missing) {
                fs::create_directory(folder);
                // Has to come before the folder is made read-only, after which an ordinary user
                // could not create the file.
                if (previous) WriteFileOrThrow(out, kPrevious);
                if (c.outFolder == OutFolder::ReadOnly) {
                    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec |
                                                fs::perms::group_read | fs::perms::group_exec |
                                                fs::perms::others_read | fs::perms::others_exec);
                } else if (c.unprivileged) {
                    // Opens the folder to the other user, so that in a case about an unreadable
                    // grid the grid's own permissions are the only obstacle.
                    OpenToUnprivileged(folder);
                }
            }
            // Taken once the folder is fully set up, so any difference after the run is the
            // program's doing.
            const std::set<std::string> before = Entries(folder);

            ChildSetup setup;
            setup.unprivileged = c.unprivileged;
            // A claimed size must never turn into an allocation: 2 GiB is far below any of
            // the claimed grids and far above what a run needs.
            if (!kReservesAddressSpace) setup.addressSpaceLimit = rlim_t{2} << 30;
            const RunResult run = RunProgram(CliArgs(dem, out, {"--threads", threads}), setup);

            // A wrong exit status ends the test here, since the status decides which of the checks
            // below apply.
            ASSERT_EQ(run.exitCode, c.exitCode) << run.Describe();
            EXPECT_EQ(run.out, "");
            // One line of printable text, whatever bytes the grid held.
            ASSERT_FALSE(run.err.empty());
            // The first line end must also be the last byte: "a\nb\n" would give 1 and not 3. The
            // check for empty text above is needed first, because on an empty string size() - 1
            // wraps round to npos, which is also what find returns, and the two would match.
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
            // The final line end is left out of the range. Bytes from 0x80 up fail whether char is
            // signed (they are negative) or unsigned (they are too large). The message holds the
            // paths, so the scratch folder's name must be printable ASCII as well.
            EXPECT_TRUE(std::all_of(run.err.begin(), run.err.end() - 1, [](char ch) {
                return ch >= 0x20 && ch < 0x7F;
            })) << run.err;
            // A successful run also has to write one line, as checked above, but its wording is
            // left open; what counts there is the grid.
            if (c.exitCode != 0) {
                EXPECT_EQ(run.err, "zorvale-cli: " + Filled(c.expected, dem, out) + "\n");
                EXPECT_EQ(Entries(folder), before) << "an output or temporary file was left";
                if (previous) {
                    EXPECT_EQ(ReadFileOrThrow(out), kPrevious);
                }
            } else {
                std::set<std::string> after = before;
                // Over an existing grid the name is already in the set and nothing is added;
                // otherwise exactly one new file is allowed.
                after.insert("t.asc");
                EXPECT_EQ(Entries(folder), after) << "a temporary file was left";
                EXPECT_EQ(ReadFileOrThrow(out), c.expected);
            }
        }
    }
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HostileInput, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorvale::robustness
