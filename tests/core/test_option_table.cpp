// The one table of options: every option the request builder knows has one entry, with every
// text the documents are made from, and its numbers are said as the program checks them.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "calc/engine/grid_pass.h"
#include "calc/picture/picture_layout.h"
#include "calc/request/run_options.h"

namespace {

using namespace zorvale;

TEST(OptionTableTest, EveryCodeHasOneEntryWithEveryText) {
    std::multiset<int> codes;
    std::set<std::string> names;
    for (const OptionDefinition& option : OptionTable()) {
        SCOPED_TRACE(option.name);
        codes.insert(option.code);
        EXPECT_TRUE(names.insert(option.name).second) << "named twice";
        EXPECT_EQ(&OptionOf(option.code), &option);
        EXPECT_NE(std::string(option.help), "");
        EXPECT_NE(std::string(option.manual), "");
        EXPECT_NE(std::string(option.readme), "");
        // What a value is told in a mistake, exactly when the usage shows a value.
        EXPECT_EQ(option.what == nullptr, option.form == ValueForm::None);
        EXPECT_EQ(std::string(option.value).empty(), option.form == ValueForm::None);
    }
    for (int code = 0; code < kOptionCount; ++code) EXPECT_EQ(codes.count(code), 1U) << code;
    EXPECT_EQ(codes.size(), static_cast<std::size_t>(kOptionCount));
}

TEST(OptionTableTest, TheTextsSayTheNumbersTheProgramHolds) {
    struct Case {
        int code;
        std::string help;  // a part of it
    };
    for (const Case& c : {Case{kPictureSize, std::to_string(kSmallestPictureSide) + " to " +
                                                 std::to_string(kLargestPictureSide) + " (" +
                                                 std::to_string(kDefaultPictureSide) + ")"},
                          Case{kThreads, "1 to " + std::to_string(kMostWorkers) + " "},
                          Case{kIdwPower, "greater than 0 (2)"}}) {
        const OptionDefinition& option = OptionOf(c.code);
        SCOPED_TRACE(option.name);
        for (const char* text : {option.help, option.manual, option.readme}) {
            EXPECT_EQ(OptionText(option, text).find('@'), std::string::npos) << text;
        }
        EXPECT_NE(OptionText(option, option.help).find(c.help), std::string::npos)
            << OptionText(option, option.help);
    }
}

TEST(OptionTableTest, TheLabelIsTheUsagesForm) {
    EXPECT_EQ(OptionLabel(OptionOf(kDem)), "--dem PATH");
    EXPECT_EQ(OptionLabel(OptionOf(kModel)), "--model banded|layered");
    EXPECT_EQ(OptionLabel(OptionOf(kProgress)), "--progress=lines");
    EXPECT_EQ(OptionLabel(OptionOf(kHelp)), "-h, --help");
    EXPECT_EQ(OptionLabel(OptionOf(kQuiet)), "--quiet");
}

}  // namespace
