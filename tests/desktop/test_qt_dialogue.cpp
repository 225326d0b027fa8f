// The Qt dialogs of a calculation run, driven like a user would drive them.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include "dialog_robot.h"
#include "name_filters.h"
#include "pass_progress_dialog.h"
#include "qt_dialogue.h"
#include "test_files.h"

namespace zorvale::testing {
namespace {

const std::string kFilter = "Ascii Files (*.asc)|*.asc|Text Files (*.txt)|*.txt";

class QtDialogueTest : public ::testing::Test {
  protected:
    QWidget window;
    QtDialogue dialogue{&window};
    DialogRobot robot;
    ScratchFolder folder;

    void TearDown() override {
        EXPECT_EQ(robot.stepsLeft(), 0U) << "a scripted dialog never opened";
    }
};

// --- Notices --------------------------------------------------------------------------------

TEST_F(QtDialogueTest, MessageIsANoticeWithTitleTextOneOkAndNoIcon) {
    robot.Then([](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(Text(box->windowTitle()), "Output Locattion?");
        EXPECT_EQ(Text(box->text()), "Please Name The Output File");
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        EXPECT_TRUE(box->isModal());
        ASSERT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->standardButton(box->buttons().first()), QMessageBox::Ok);
        box->buttons().first()->click();
    });
    dialogue.ShowMessage("Please Name The Output File", "Output Locattion?");
}

TEST_F(QtDialogueTest, WarningCarriesTheWarningIconAndOneOk) {
    robot.Then([](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(Text(box->text()), "/tmp/x.asc: cannot open");
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        ASSERT_EQ(box->buttons().size(), 1);
        box->buttons().first()->click();
    });
    dialogue.ShowWarning("/tmp/x.asc: cannot open", "Calculation Failed");
}

// --- Text boxes -----------------------------------------------------------------------------

struct TextBoxCase {
    const char* name;
    std::function<void(QInputDialog*)> act;
    std::optional<std::string> result;
};

class AskTextTest : public QtDialogueTest, public ::testing::WithParamInterface<TextBoxCase> {};

TEST_P(AskTextTest, GivesWhatTheUserConfirmed) {
    robot.Then([](QDialog* dialog) {
        QInputDialog* box =
            AsTextBox(dialog, "Mean Monthly Temperature", "Enter MMAT for Anchor Elevation");
        if (box == nullptr) return dialog->reject();
        ASSERT_NE(box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel), nullptr);
        GetParam().act(box);
    });
    EXPECT_EQ(dialogue.AskText("Enter MMAT for Anchor Elevation", "Mean Monthly Temperature"),
              GetParam().result);
}

void TypeAndPress(QInputDialog* box, const char* text, QDialogButtonBox::StandardButton button) {
    box->findChild<QLineEdit*>()->insert(QString::fromUtf8(text));
    box->findChild<QDialogButtonBox*>()->button(button)->click();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AskTextTest,
    ::testing::Values(
        TextBoxCase{"TypedAndOk",
                    [](QInputDialog* b) { TypeAndPress(b, "-3.5", QDialogButtonBox::Ok); }, "-3.5"},
        TextBoxCase{"EmptyAndOk",
                    [](QInputDialog* b) { TypeAndPress(b, "", QDialogButtonBox::Ok); }, ""},
        TextBoxCase{"TypedAndCancel",
                    [](QInputDialog* b) { TypeAndPress(b, "12", QDialogButtonBox::Cancel); },
                    std::nullopt},
        TextBoxCase{"ClosedFromItsFrame", [](QInputDialog* b) { b->close(); }, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// --- File choosers ----------------------------------------------------------------------------

TEST(QtNameFilters, TurnsDescriptionAndPatternPairsIntoQtsForm) {
    const struct {
        std::string filter;
        QStringList expected;
    } cases[] = {
        {kFilter, {"Ascii Files (*.asc)", "Text Files (*.txt)"}},
        {"All Files|*.*", {"All Files (*.*)"}},
        {"Grids|*.asc;*.txt", {"Grids (*.asc *.txt)"}},
        {"Grids (*.asc;*.txt)|*.asc;*.txt", {"Grids (*.asc;*.txt) (*.asc *.txt)"}},
        {"Lonely description", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(QtNameFilters(c.filter), c.expected) << c.filter;
}

TEST_F(QtDialogueTest, OpenChooserOffersTheTwoFileTypesAndSetsTheFullPath) {
    const std::string dem = folder / "dem.asc";
    WriteFile(dem, kSmallDem);
    robot.Then([&](QDialog* dialog) {
        auto* chooser = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(chooser, nullptr);
        EXPECT_TRUE(chooser->isModal());
        EXPECT_EQ(chooser->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(chooser->nameFilters(),
                  QStringList({"Ascii Files (*.asc)", "Text Files (*.txt)"}));
        ChooseFile(QFileDialog::AcceptOpen, dem)(dialog);
    });
    FileChooser chooser{"", kFilter, true};
    EXPECT_TRUE(dialogue.ChooseOpenFile(chooser));
    EXPECT_EQ(chooser.FileName, dem);
}

TEST_F(QtDialogueTest, CancelledChooserProposedTheLastFileAndKeepsIt) {
    const std::string earlier = folder / "earlier.asc";
    WriteFile(earlier, kSmallDem);
    for (bool save : {false, true}) {
        robot.Then([&](QDialog* dialog) {
            auto* chooser = qobject_cast<QFileDialog*>(dialog);
            ASSERT_NE(chooser, nullptr);
            EXPECT_EQ(chooser->selectedFiles(), QStringList{QString::fromStdString(earlier)});
            chooser->reject();
        });
        FileChooser chooser{earlier, kFilter, true};
        EXPECT_FALSE(save ? dialogue.ChooseSaveFile(chooser) : dialogue.ChooseOpenFile(chooser));
        EXPECT_EQ(chooser.FileName, earlier);
    }
}

struct ReplaceCase {
    const char* name;
    QMessageBox::StandardButton answer;
    bool confirmed;
};

class SaveChooserReplaceTest : public QtDialogueTest,
                               public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(SaveChooserReplaceTest, AsksBeforeItPicksAnExistingFile) {
    const std::string out = folder / "temperatures.asc";
    WriteFile(out, "an earlier temperature grid\r\n");
    bool asked = false;
    robot.Then([&](QDialog* dialog) {
        auto* chooser = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(chooser, nullptr);
        ChooseFile(QFileDialog::AcceptSave, out)(dialog);
        // Answered No, the user is back in the chooser and gives up.
        if (chooser->isVisible()) chooser->reject();
    });
    robot.Then([&](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        EXPECT_NE(Text(box->text()).find("already exists"), std::string::npos) << Text(box->text());
        asked = true;
        box->button(GetParam().answer)->click();
    });
    FileChooser chooser{"", kFilter, false};
    EXPECT_EQ(dialogue.ChooseSaveFile(chooser), GetParam().confirmed);
    EXPECT_TRUE(asked);
    EXPECT_EQ(chooser.FileName, GetParam().confirmed ? out : "");
    EXPECT_EQ(ReadFile(out), "an earlier temperature grid\r\n");
}

INSTANTIATE_TEST_SUITE_P(Answers, SaveChooserReplaceTest,
                         ::testing::Values(ReplaceCase{"Yes", QMessageBox::Yes, true},
                                           ReplaceCase{"No", QMessageBox::No, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QtDialogueTest, SaveChooserUsesANameWithoutExtensionAsTyped) {
    const std::string typed = folder / "july";
    robot.Then(ChooseFile(QFileDialog::AcceptSave, typed));
    FileChooser chooser{"", kFilter, false};
    EXPECT_TRUE(dialogue.ChooseSaveFile(chooser));
    EXPECT_EQ(chooser.FileName, typed);
}

// --- Progress of the pass ---------------------------------------------------------------------

TEST(PassProgressDialog, FollowsTheBytesReadAndBlocksEveryOtherWindow) {
    QWidget window;
    PassProgressDialog progress(&window);
    EXPECT_EQ(progress.dialog().windowModality(), Qt::ApplicationModal);
    const struct {
        std::uint64_t done, total;
        int shown;
    } cases[] = {{0, 2000, 0}, {1, 2, 500}, {2000, 2000, 1000}, {0, 0, 0}};
    for (const auto& c : cases) {
        progress.Update(c.done, c.total);
        EXPECT_EQ(progress.dialog().value(), c.shown) << c.done << " of " << c.total;
    }
}

TEST(PassProgressDialog, CancelButtonAsksThePassToStop) {
    QWidget window;
    PassProgressDialog progress(&window);
    progress.dialog().show();
    EXPECT_FALSE(progress.CancelRequested());
    auto* cancel = progress.dialog().findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(Text(cancel->text()), "Cancel");
    cancel->click();
    EXPECT_TRUE(progress.CancelRequested());
}

}  // namespace
}  // namespace zorvale::testing
