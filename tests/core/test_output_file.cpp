// The temperature grid's file: written beside the target under a temporary name, then put in
// its place. Every name the file system takes for the target must work, the longest included.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "calc/engine/grid_pass.h"
#include "calc/grid/output_file.h"
#include "file_bytes.h"
#include "scratch_folder.h"
#include "tests/support/pass_requests.h"

namespace zorvale {
namespace {

using namespace test_support;

constexpr std::size_t kLongestName = 255;  // bytes, on the usual Linux file systems

const char* const kDem =
    "ncols 2\r\nnrows 1\r\nxllcorner 0\r\nyllcorner 0\r\ncellsize 1\r\nNODATA_value -9999\r\n"
    "1501 4600\r\n";
const char* const kWritten =
    "ncols 2 \r\nnrows 1 \r\nxllcorner 0 \r\nyllcorner 0 \r\ncellsize 1 \r\nNODATA_value -9999 "
    "\r\n 12.41 \r\n-14.24 \r\n";

struct LongName {
    const char* name;
    std::string fileName;
};

// "é" is two bytes: a name of them cannot be cut anywhere without splitting one, unless the
// cut respects the characters.
const LongName kLongNames[] = {
    {"244 bytes", std::string(240, 'x') + ".asc"},
    {"the longest", std::string(kLongestName - 4, 'x') + ".asc"},
    {"the longest, two-byte characters",
     [] {
         std::string name;
         while (name.size() + 2 <= kLongestName - 4) name += "\xC3\xA9";
         return name + ".asc";
     }()},
};

TEST(OutputFile, TheLongestNamesAreWrittenAndReplacedWithNoFileLeftBehind) {
    for (const LongName& c : kLongNames) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.fileName.size(), kLongestName);
        ScratchFolder folder;
        WriteFile(folder / "dem.asc", kDem);
        RunSettings settings;
        settings.InputPath = folder.File("dem.asc");
        settings.OutputPath = folder.File(c.fileName);
        settings.AnchorTemperature = 15.0;
        settings.AnchorElevation = 1200.0F;
        settings.Month = 7.0F;
        for (const char* before : {"a new file", "an earlier temperature grid"}) {
            SCOPED_TRACE(before);
            const PassOutcome outcome = GridPass(settings);
            EXPECT_EQ(outcome.status, PassStatus::Written) << outcome.message;
            EXPECT_EQ(ReadFile(settings.OutputPath), std::string(kWritten));
            EXPECT_EQ(folder.Names(), (std::vector<std::string>{"dem.asc", c.fileName}));
        }
    }
}

// A named temporary file (GDAL's, or where the system has no unnamed files) carries the id of
// the process that made it, so that a later run can tell whether its maker is gone.
TEST(OutputFile, ANamedTemporaryFileIsHiddenBesideTheTargetAndNamedAfterItAndItsProcess) {
    ScratchFolder folder;
    std::string error;
    const auto out = OutputFile::CreateNamed(folder.File("july.asc"), error);
    ASSERT_NE(out, nullptr) << error;
    const std::string name = out->temporaryPath().filename().string();
    EXPECT_EQ(out->temporaryPath().parent_path(), folder.path());
    EXPECT_TRUE(name.starts_with(".july.asc.zorvale-" + std::to_string(getpid()) + "-")) << name;
    EXPECT_TRUE(name.ends_with(".tmp")) << name;
    EXPECT_EQ(folder.Names(), std::vector<std::string>{name});
}

}  // namespace
}  // namespace zorvale
