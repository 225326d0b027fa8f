// The Qt dialogs of a calculation run, driven like a user would drive them.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <thread>

#include "dialog_robot.h"
#include "name_filters.h"
#include "pass_progress_dialog.h"
#include "qt_dialogue.h"
#include "test_files.h"

namespace zorvale::testing {
namespace {

namespace fs = std::filesystem;

// Description and pattern alternate, separated by "|", so this string holds two file types. Tests
// that need a third type append another pair, starting with "|" to keep the alternation.
const std::string kFilter = "Ascii Files (*.asc)|*.asc|Text Files (*.txt)|*.txt";

// The window is declared before the dialogue because the dialogue's initializer takes its address;
// destruction runs the other way round, so the dialogue goes first.
class QtDialogueTest : public ::testing::Test {
  protected:
    QWidget window;
    QtDialogue dialogue{&window};
    DialogRobot robot;
    ScratchFolder folder;

    // The expectations on a dialog sit inside its scripted step. Without this check, a test whose
    // dialog never opened would skip them and could still pass.
    void TearDown() override {
        EXPECT_EQ(robot.stepsLeft(), 0U) << "a scripted dialog never opened";
    }
};

// --- Notices --------------------------------------------------------------------------------

TEST_F(QtDialogueTest, MessageIsANoticeWithTitleTextOneOkAndNoIcon) {
    // The step is queued before the call that opens the box, since the click inside it is what
    // closes the box again.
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
    // Becomes the last part of the test's name, so it has to be unique among the cases and made of
    // letters, digits or underscores.
    const char* name;
    std::function<void(QInputDialog*)> act;
    // An empty optional stands for a box that was cancelled or closed, while an empty string is an
    // answer confirmed with nothing typed. The two must not be merged.
    std::optional<std::string> result;
};

class AskTextTest : public QtDialogueTest, public ::testing::WithParamInterface<TextBoxCase> {};

TEST_P(AskTextTest, GivesWhatTheUserConfirmed) {
    // The lambda captures nothing and can still call GetParam(), because that is a static member
    // of the parameter interface.
    robot.Then([](QDialog* dialog) {
        QInputDialog* box =
            AsTextBox(dialog, "Mean Monthly Temperature", "Enter MMAT for Anchor Elevation");
        // An unexpected dialog is rejected instead of left open, so that the AskText call below
        // can return and the test can end.
        if (box == nullptr) return dialog->reject();
        ASSERT_NE(box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel), nullptr);
        GetParam().act(box);
    });
    EXPECT_EQ(dialogue.AskText("Enter MMAT for Anchor Elevation", "Mean Monthly Temperature", ""),
              GetParam().result);
}

// insert() puts the text at the cursor and needs no keyboard focus. The box starts empty in these
// cases, so the field then holds exactly the given text, and an empty text leaves it empty.
void TypeAndPress(QInputDialog* box, const char* text, QDialogButtonBox::StandardButton button) {
    box->findChild<QLineEdit*>()->insert(QString::fromUtf8(text));
    box->findChild<QDialogButtonBox*>()->button(button)->click();
}

// "12" followed by Cancel must give no value, so typed text counts only when confirmed, and
// closing the box from its frame counts as Cancel. The closing lambda names the tests, for
// instance Answers/AskTextTest.GivesWhatTheUserConfirmed/TypedAndOk.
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

// A refused answer comes back in the box, selected: typing replaces it, and it can be mended.
TEST_F(QtDialogueTest, AskTextStartsWithTheRefusedAnswerSelected) {
    robot.Then([](QDialog* dialog) {
        auto* box = qobject_cast<QInputDialog*>(dialog);
        ASSERT_NE(box, nullptr);
        auto* field = box->findChild<QLineEdit*>();
        EXPECT_EQ(Text(field->text()), "12,5");
        EXPECT_EQ(Text(field->selectedText()), "12,5");
        // Real key events are used so that the selection matters: the first key replaces it. Were
        // the old answer unselected with the cursor at its end, the field would read "12,512.5".
        QTest::keyClicks(field, "12.5");
        QTest::keyClick(field, Qt::Key_Return);
    });
    EXPECT_EQ(
        dialogue.AskText("Enter MMAT for Anchor Elevation", "Mean Monthly Temperature", "12,5"),
        "12.5");
}

// --- File choosers ----------------------------------------------------------------------------

TEST(QtNameFilters, TurnsDescriptionAndPatternPairsIntoQtsForm) {
    // Semicolons between patterns become spaces inside one pair of brackets. A description that
    // already ends in that bracket is not given a second one, so "Ascii Files (*.asc)|*.asc" stays
    // "Ascii Files (*.asc)". The last Grids case does get one, since its own bracket uses a
    // semicolon and so differs. A description without a pattern yields no entry.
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

// "(*.tif *.tiff)" gives "tif", without star or dot. An empty result means that nothing is added:
// this holds for entries that start with *.asc or *.txt, for the bare "*" and for an entry without
// patterns.
TEST(QtNameFilters, TheExtensionASaveChooserAddsIsThatOfTheFirstPattern) {
    const struct {
        const char* entry;
        const char* extension;
    } cases[] = {
        {"GeoTIFF (*.tif *.tiff)", "tif"},
        {"Erdas Imagine (*.img)", "img"},
        {"Ascii Files (*.asc)", ""},
        {"Text Files (*.txt)", ""},
        {"All files (*)", ""},
        {"Grids (*.asc *.txt)", ""},
        {"No patterns", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text(ExtensionAddedFor(QString::fromUtf8(c.entry))), c.extension) << c.entry;
    }
}

// The ending is compared without regard to case, so "july.Tif" is kept. A dot alone makes no
// extension: "july_26.5C" becomes "july_26.5C.tif", and the dot in the folder "v1.2" is ignored.
// For "july.tif.asc" the ".asc" is dropped first; what remains already ends in ".tif", so no
// second one is added.
TEST(QtNameFilters, ANameGetsTheEntrysExtensionUnlessItEndsInOneOfItsPatterns) {
    const struct {
        const char* entry;
        const char* typed;
        const char* given;
    } cases[] = {
        {"GeoTIFF (*.tif *.tiff)", "/d/july", "/d/july.tif"},
        {"GeoTIFF (*.tif *.tiff)", "/d/july_26.5C", "/d/july_26.5C.tif"},
        {"GeoTIFF (*.tif *.tiff)", "/d/v1.2/july", "/d/v1.2/july.tif"},
        {"GeoTIFF (*.tif *.tiff)", "/d/july.tiff", "/d/july.tiff"},
        {"GeoTIFF (*.tif *.tiff)", "/d/july.Tif", "/d/july.Tif"},
        // A typed ESRI ASCII grid's extension is replaced, not kept before the entry's.
        {"GeoTIFF (*.tif *.tiff)", "/d/july.tif.asc", "/d/july.tif"},
        {"GeoTIFF (*.tif *.tiff)", "/d/july.asc", "/d/july.tif"},
        {"GeoTIFF (*.tif *.tiff)", "/d/july.TXT", "/d/july.tif"},
        {"GeoTIFF (*.tif *.tiff)", "/d/my.dem.v2", "/d/my.dem.v2.tif"},
        {"Erdas Imagine (*.img)", "/d/july.5", "/d/july.5.img"},
        {"Ascii Files (*.asc)", "/d/july_26.5C", "/d/july_26.5C"},
        {"Text Files (*.txt)", "/d/july", "/d/july"},
        {"All files (*)", "/d/july", "/d/july"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text(NameForEntry(QString::fromUtf8(c.typed), QString::fromUtf8(c.entry))),
                  c.given)
            << c.entry << " " << c.typed;
    }
}

TEST_F(QtDialogueTest, OpenChooserOffersTheTwoFileTypesAndSetsTheFullPath) {
    // The file is written first because the chooser is in ExistingFile mode, which accepts only a
    // file that is there.
    const std::string dem = folder / "dem.asc";
    WriteFile(dem, kSmallDem);
    robot.Then([&](QDialog* dialog) {
        auto* chooser = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(chooser, nullptr);
        EXPECT_TRUE(chooser->isModal());
        EXPECT_EQ(chooser->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(chooser->nameFilters(),
                  QStringList({"Ascii Files (*.asc)", "Text Files (*.txt)"}));
        // ChooseFile returns a step, that is, a function taking the dialog. Here it is called
        // directly after the checks; a test without checks of its own hands it straight to the
        // robot.
        ChooseFile(QFileDialog::AcceptOpen, dem)(dialog);
    });
    FileChooser chooser{"", kFilter, true};
    // The return value says whether the user confirmed; the path itself comes back in the FileName
    // of the struct passed in.
    EXPECT_TRUE(dialogue.ChooseOpenFile(chooser));
    EXPECT_EQ(chooser.FileName, dem);
}

TEST_F(QtDialogueTest, CancelledChooserProposedTheLastFileAndKeepsIt) {
    const std::string earlier = folder / "earlier.asc";
    WriteFile(earlier, kSmallDem);
    // Both choosers share this rule. A new step is queued on every turn, since each turn opens one
    // dialog.
    for (bool save : {false, true}) {
        robot.Then([&](QDialog* dialog) {
            auto* chooser = qobject_cast<QFileDialog*>(dialog);
            ASSERT_NE(chooser, nullptr);
            EXPECT_EQ(chooser->selectedFiles(), QStringList{QString::fromStdString(earlier)});
            chooser->reject();
        });
        FileChooser chooser{earlier, kFilter, true};
        EXPECT_FALSE(save ? dialogue.ChooseSaveFile(chooser, {})
                          : dialogue.ChooseOpenFile(chooser));
        // Cancelling leaves FileName as it was passed in, so a caller keeps its earlier choice.
        EXPECT_EQ(chooser.FileName, earlier);
    }
}

struct ReplaceCase {
    const char* name;
    // The button pressed in the question whether to replace the file.
    QMessageBox::StandardButton answer;
    // What ChooseSaveFile returns after that answer; it also decides whether FileName is set.
    bool confirmed;
};

class SaveChooserReplaceTest : public QtDialogueTest,
                               public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(SaveChooserReplaceTest, AsksBeforeItPicksAnExistingFile) {
    const std::string out = folder / "temperatures.asc";
    WriteFile(out, "an earlier temperature grid\r\n");
    // Set only once the second dialog has been recognised as a message box, so a true value means
    // the question was really put.
    bool asked = false;
    // The two steps nest. ChooseFile presses Save, the question opens while that call is still
    // running, and the second step answers it. Control then comes back here: after Yes the chooser
    // is gone, after No it is still visible and has to be rejected, or ChooseSaveFile would go on
    // waiting.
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
    EXPECT_EQ(dialogue.ChooseSaveFile(chooser, {}), GetParam().confirmed);
    EXPECT_TRUE(asked);
    // After No, FileName keeps the empty string it started with.
    EXPECT_EQ(chooser.FileName, GetParam().confirmed ? out : "");
    // The old content survives even a Yes, because choosing a file only picks a path and writes
    // nothing to it.
    EXPECT_EQ(ReadFile(out), "an earlier temperature grid\r\n");
}

INSTANTIATE_TEST_SUITE_P(Answers, SaveChooserReplaceTest,
                         ::testing::Values(ReplaceCase{"Yes", QMessageBox::Yes, true},
                                           ReplaceCase{"No", QMessageBox::No, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Neither entry of kFilter adds an extension, so "july" must not turn into "july.asc".
TEST_F(QtDialogueTest, SaveChooserUsesANameWithoutExtensionAsTyped) {
    const std::string typed = folder / "july";
    // The path does not exist yet, so no replace question follows and one step is enough.
    robot.Then(ChooseFile(QFileDialog::AcceptSave, typed));
    FileChooser chooser{"", kFilter, false};
    EXPECT_TRUE(dialogue.ChooseSaveFile(chooser, {}));
    EXPECT_EQ(chooser.FileName, typed);
}

// The save chooser of a run that writes rasters: a name that does not end in an extension of the
// chosen type gets the type's, a dot inside the name notwithstanding, but for the ESRI ASCII
// grid's two entries, which use it as typed.
TEST_F(QtDialogueTest, SaveChooserAddsTheChosenTypesExtensionToANameWithoutOne) {
    // The GeoTIFF pair comes third, after the two entries that keep a name as typed, so it has to
    // be chosen explicitly for its extension to apply.
    const std::string rasterFilter = kFilter + "|GeoTIFF (*.tif *.tiff)|*.tif;*.tiff";
    const struct {
        const char* entry;
        const char* typed;
        const char* chosen;
    } cases[] = {
        {"GeoTIFF (*.tif *.tiff)", "july", "july.tif"},
        {"GeoTIFF (*.tif *.tiff)", "july.tiff", "july.tiff"},
        {"GeoTIFF (*.tif *.tiff)", "july.TIF", "july.TIF"},
        {"GeoTIFF (*.tif *.tiff)", "july_26.5C", "july_26.5C.tif"},
        {"GeoTIFF (*.tif *.tiff)", "july.asc", "july.tif"},
        {"GeoTIFF (*.tif *.tiff)", "out2", "out2.tif"},
        {"Ascii Files (*.asc)", "july_26.5C", "july_26.5C"},
        {"Ascii Files (*.asc)", "july", "july"},
        {"Text Files (*.txt)", "july", "july"},
    };
    // The Save button and Enter in the name's box give the same file, whether the type was
    // chosen before the name was typed or after, and the type chosen is kept for the next
    // showing.
    enum Way { kSaveButton, kEnter, kTypeChosenLast };
    for (const Way way : {kSaveButton, kEnter, kTypeChosenLast}) {
        for (const auto& c : cases) {
            // Nine cases in three ways make 27 showings of the chooser; the trace tells which of
            // them failed, with the way printed as 0, 1 or 2.
            SCOPED_TRACE(std::string(c.entry) + " " + c.typed + " way " + std::to_string(way));
            robot.Then([&](QDialog* dialog) {
                auto* chooser = qobject_cast<QFileDialog*>(dialog);
                ASSERT_NE(chooser, nullptr);
                auto* types = chooser->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                ASSERT_NE(types, nullptr);
                // findText gives -1 for an entry that is not in the list, and the check on the
                // selected filter then fails. An ASSERT inside a lambda leaves just that lambda,
                // not the step around it.
                const auto chooseType = [&] {
                    // Chosen as a user does, in the list of types.
                    types->setCurrentIndex(types->findText(QString::fromUtf8(c.entry)));
                    ASSERT_EQ(Text(chooser->selectedNameFilter()), c.entry);
                };
                // This way passes a full path. The two others type a bare name, which is resolved
                // against the folder shown, so they set the scratch folder before typing.
                if (way == kSaveButton) {
                    chooseType();
                    return ChooseFile(QFileDialog::AcceptSave, folder / c.typed)(dialog);
                }
                // Typed key by key in the folder shown, as a user does, then Enter.
                chooser->setDirectory(QString::fromStdString(folder.path().string()));
                auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                if (way == kEnter) chooseType();
                name->setFocus();
                QTest::keyClicks(name, QString::fromUtf8(c.typed));
                // The name is already in the field when the type changes, so the extension has to
                // follow the final type: "july" typed first and GeoTIFF chosen after still has to
                // give "july.tif".
                if (way == kTypeChosenLast) chooseType();
                QTest::keyClick(name, Qt::Key_Return);
                // A name the chooser did not take leaves it open; closing it fails the test.
                if (chooser->isVisible()) chooser->reject();
            });
            FileChooser chooser{"", rasterFilter, false};
            EXPECT_TRUE(dialogue.ChooseSaveFile(chooser, {}));
            // The result is a full path, even where just a bare name was typed.
            EXPECT_EQ(chooser.FileName, folder / c.chosen);
            // SelectedFilter carries the chosen entry back to the caller, who can pass it in again
            // to preselect that type.
            EXPECT_EQ(chooser.SelectedFilter, c.entry);
        }
    }
}

// After a run that failed for a folder that is not there, the chooser proposes the whole path
// again, leading slash and all, with the type chosen then, and confirming it gives that path.
TEST_F(QtDialogueTest, ChooserProposesAPathInAMissingFolderWhole) {
    // Neither "no-such-folder" nor "deeper" is created, so the scratch folder is the nearest one
    // that exists, and that is where the chooser has to open.
    const std::string gone = folder / "no-such-folder/deeper/t.asc";
    robot.Then([&](QDialog* dialog) {
        auto* chooser = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(chooser, nullptr);
        auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        EXPECT_EQ(Text(name->text()), gone);
        EXPECT_EQ(chooser->directory().absolutePath().toStdString(), folder.path().string());
        EXPECT_EQ(Text(chooser->selectedNameFilter()), "Text Files (*.txt)");
        // Save is pressed without touching the name. The field must therefore hold the absolute
        // path; with its leading slash lost, the same text would be resolved below the folder
        // shown.
        chooser->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
    });
    FileChooser chooser{gone, kFilter, false};
    // SelectedFilter is read on the way in as well. The second entry is used so that a chooser
    // merely falling back to the first one would fail the test.
    chooser.SelectedFilter = "Text Files (*.txt)";
    EXPECT_TRUE(dialogue.ChooseSaveFile(chooser, {}));
    EXPECT_EQ(chooser.FileName, gone);
}

// "july" itself does not exist, only "july.tif" does. The question can therefore appear only if
// the extension is added before the check for an existing file.
TEST_F(QtDialogueTest, SaveChooserAsksBeforeReplacingTheFileWithTheAddedExtension) {
    const std::string existing = folder / "july.tif";
    WriteFile(existing, "an earlier GeoTIFF");
    robot.Then([&](QDialog* dialog) {
        auto* chooser = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(chooser, nullptr);
        // The type is selected before Save is pressed, because the added extension depends on it.
        chooser->selectNameFilter(QStringLiteral("GeoTIFF (*.tif *.tiff)"));
        ChooseFile(QFileDialog::AcceptSave, folder / "july")(dialog);
        if (chooser->isVisible()) chooser->reject();
    });
    robot.Then([&](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr) << "no question before replacing july.tif";
        EXPECT_NE(Text(box->text()).find("july.tif"), std::string::npos) << Text(box->text());
        // No leads back to the still visible chooser, which the first step then rejects; that is
        // why ChooseSaveFile returns false below.
        box->button(QMessageBox::No)->click();
    });
    FileChooser chooser{"", kFilter + "|GeoTIFF (*.tif *.tiff)|*.tif;*.tiff", false};
    EXPECT_FALSE(dialogue.ChooseSaveFile(chooser, {}));
    EXPECT_EQ(ReadFile(existing), "an earlier GeoTIFF");
}

TEST_F(QtDialogueTest, ChooserWithNoFileToProposeOpensInItsInitDir) {
    const std::string elsewhere = folder / "grids";
    // The folder must exist, or the chooser could not open in it.
    fs::create_directory(elsewhere);
    for (bool save : {false, true}) {
        robot.Then([&](QDialog* dialog) {
            auto* chooser = qobject_cast<QFileDialog*>(dialog);
            ASSERT_NE(chooser, nullptr);
            EXPECT_EQ(Text(chooser->directory().absolutePath()), elsewhere);
            chooser->reject();
        });
        // The fourth member is the starting folder. It is what counts here because FileName is
        // empty and so proposes no place of its own.
        FileChooser chooser{"", kFilter, false, elsewhere};
        EXPECT_FALSE(save ? dialogue.ChooseSaveFile(chooser, {})
                          : dialogue.ChooseOpenFile(chooser));
    }
}

TEST_F(QtDialogueTest, SaveChooserRefusesWhatTheRunRefusesBeforeAnyQuestionAndStaysOpen) {
    const std::string dem = folder / "dem.asc";
    const std::string other = folder / "temperatures.asc";
    WriteFile(dem, kSmallDem);
    // The callback gets the chosen path and returns nothing to accept it, or the message to show
    // to refuse it. Here the elevation grid alone is refused.
    const FileRefusal refuse = [&](const std::string& path) -> std::optional<std::string> {
        if (path != dem) return std::nullopt;
        return path + " is the elevation grid itself.";
    };
    // This one step covers both attempts, since the chooser stays open in between. The first Save
    // is refused and the warning is answered by the second step; the next Save picks a path that
    // does not exist yet and so raises no question.
    robot.Then([&](QDialog* dialog) {
        auto* chooser = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(chooser, nullptr);
        ChooseFile(QFileDialog::AcceptSave, dem)(dialog);
        ASSERT_TRUE(chooser->isVisible()) << "the chooser is shown again";
        // A name typed anew drops the file the list still holds selected; the test's typing has
        // no keyboard focus to do that, so it is dropped here.
        chooser->selectFile(QString::fromStdString(other));
        ChooseFile(QFileDialog::AcceptSave, other)(dialog);
    });
    // The elevation grid exists on disk, so a replace question would be due as well. That the
    // second dialog is the refusal shows which of the two checks comes first.
    robot.Then([&](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr) << "expected the refusal, got '" << Text(dialog->windowTitle())
                                << "'";
        EXPECT_EQ(Text(box->text()), dem + " is the elevation grid itself.");
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        ASSERT_EQ(box->buttons().size(), 1);
        box->buttons().first()->click();
    });
    FileChooser chooser{"", kFilter, false};
    EXPECT_TRUE(dialogue.ChooseSaveFile(chooser, refuse));
    EXPECT_EQ(chooser.FileName, other);
    // The two dialogs are the chooser and the refusal; a replace question would have made it
    // three.
    EXPECT_EQ(robot.seen().size(), 2U) << "no question whether to replace the elevation grid";
    EXPECT_EQ(ReadFile(dem), kSmallDem);
}

// --- Titles -----------------------------------------------------------------------------------

// What a title bar needs beside the caption: at least a window icon and three buttons of 24
// pixels at 96 dpi. The caption is drawn in the title font, bold, as window managers do.
int NeededWidth(const QWidget& dialog, const QString& title) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    // pointSizeF() is -1 for a font sized in pixels, and taking the larger value falls back to the
    // dialog's own size in that case. Otherwise the bigger of the two fonts counts, which errs
    // towards a wider title.
    font.setPointSizeF(std::max(font.pointSizeF(), dialog.font().pointSizeF()));
    font.setBold(true);
    // The icon and three buttons make four times 24 pixels, scaled by the resolution: 96 pixels at
    // 96 dpi, 144 at 144 dpi. Multiplying before dividing matters in integer arithmetic, as 24 /
    // 96 would be 0.
    return QFontMetrics(font, &dialog).horizontalAdvance(title) +
           4 * 24 * dialog.logicalDpiX() / 96;
}

TEST_F(QtDialogueTest, EveryBoxOfTheRunIsWideEnoughForItsWholeTitle) {
    const struct {
        // Opens the box and returns when it is closed. What AskText gives back is dropped, since
        // just the width matters here.
        std::function<void()> show;
        std::string title;
    } boxes[] = {
        {[&] {
             dialogue.ShowMessage("Please select DEM/Elevation file",
                                  "Where is the DEM File Located?");
         },
         "Where is the DEM File Located?"},
        {[&] { dialogue.ShowMessage("Please Name The Output File", "Output Locattion?"); },
         "Output Locattion?"},
        {[&] {
             dialogue.ShowMessage("The calculation was cancelled. No temperature grid was written.",
                                  "Cancelled");
         },
         "Cancelled"},
        {[&] { dialogue.ShowWarning("x: cannot open", "Calculation Failed"); },
         "Calculation Failed"},
        {[&] {
             dialogue.AskText("Enter MMAT for Anchor Elevation", "Mean Monthly Temperature", "");
         },
         "Mean Monthly Temperature"},
        {[&] {
             dialogue.AskText("Please Enter the Elevation of Your Anchor Station",
                              "Elevation of Anchor Station", "");
         },
         "Elevation of Anchor Station"},
        {[&] {
             dialogue.AskText("Enter the Month of Interest (1-12)",
                              "Which Month Are You Interested In?", "");
         },
         "Which Month Are You Interested In?"},
    };
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.title);
        // Capturing the loop variable by reference works because the step runs inside box.show(),
        // within the same turn of the loop.
        robot.Then([&](QDialog* dialog) {
            EXPECT_EQ(Text(dialog->windowTitle()), box.title);
            // The width is measured while the dialog is open, when its layout has settled its
            // size.
            EXPECT_GE(dialog->width(), NeededWidth(*dialog, dialog->windowTitle()));
            dialog->reject();
        });
        box.show();
    }
    // This dialog needs no scripted step: show() returns at once, so it can be measured right
    // here.
    PassProgressDialog progress(&window);
    progress.show();
    EXPECT_GE(progress.width(), NeededWidth(progress, progress.windowTitle()))
        << Text(progress.windowTitle());
}

// --- Progress of the pass ---------------------------------------------------------------------

TEST(PassProgressDialog, CancelAsksThePassToStopAndTheDialogStaysUntilItHas) {
    QWidget window;
    PassProgressDialog progress(&window);
    EXPECT_EQ(progress.windowModality(), Qt::ApplicationModal);
    auto* cancel = progress.findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(Text(cancel->text()), "Cancel");
    const struct {
        const char* name;
        std::function<void()> act;
    } ways[] = {
        {"the Cancel button", [&] { cancel->click(); }},
        {"Esc", [&] { QTest::keyClick(&progress, Qt::Key_Escape); }},
        {"its close box", [&] { progress.close(); }},
    };
    // The same dialog serves all three ways, which works because none of them may hide it. It
    // would otherwise be gone before the job had noticed the request and ended.
    for (const auto& way : ways) {
        progress.show();
        // The counter lives for one turn of the loop, so the connection that refers to it is cut
        // before the turn ends; left in place, the next cancel would write to a dead variable.
        int asked = 0;
        const auto connection =
            QObject::connect(&progress, &QProgressDialog::canceled, [&asked] { ++asked; });
        way.act();
        QObject::disconnect(connection);
        // At least one signal is required, not exactly one, so a way that emits it more than once
        // still passes.
        EXPECT_GE(asked, 1) << way.name;
        EXPECT_TRUE(progress.isVisible()) << way.name;
    }
}

// Counts the progress dialogs that were shown.
class ProgressDialogsShown : public QObject {
  public:
    // Installed on the application object, the filter sees events before the widgets they are
    // meant for, so a dialog is counted without being known beforehand.
    ProgressDialogsShown() { qApp->installEventFilter(this); }
    ~ProgressDialogsShown() override { qApp->removeEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Show events are counted, so a dialog hidden and shown again counts twice.
        if (event->type() == QEvent::Show && qobject_cast<PassProgressDialog*>(watched)) ++count;
        // Returning false passes the event on; true would swallow it and disturb the widget under
        // test.
        return false;
    }
};

// Gives null both when no such dialog exists and when it exists but is hidden.
PassProgressDialog* VisibleProgressDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<PassProgressDialog*>(widget);
            dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// Waits on the worker thread, up to a limit, for what the user does in the window.
bool WaitFor(const std::atomic<bool>& flag) {
    // 2000 rounds of 10 ms make a limit of about 20 seconds. If the flag is never set the result
    // is false, so the job ends and the test fails instead of hanging.
    for (int i = 0; i < 2000 && !flag; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return flag;
}

TEST_F(QtDialogueTest, JobRunsOnAWorkerThreadWhileTheDialogFollowsItAndCancelReachesIt) {
    std::thread::id jobThread;
    bool cancelSeen = false;
    bool halfwayShown = false;
    bool modal = false;
    // The window's side: once the dialog shows the job's half-way mark, the user presses Cancel.
    QTimer user;
    // The timer fires in the window's thread, so it can do so only while RunWithProgress keeps
    // handling events there. That is part of what this test shows.
    QObject::connect(&user, &QTimer::timeout, [&] {
        PassProgressDialog* dialog = VisibleProgressDialog();
        // Until the job's Update(1, 2) has reached the dialog as half of kSteps, the callback does
        // nothing and the timer tries again 10 ms later.
        if (dialog == nullptr || dialog->value() != PassProgressDialog::kSteps / 2) return;
        halfwayShown = true;
        // Recorded before the click, because the cancel lets the job end and the dialog disappear.
        modal = QApplication::activeModalWidget() == dialog;
        // Stopped before the click so that a later tick cannot press Cancel a second time.
        user.stop();
        dialog->findChild<QPushButton*>()->click();
    });
    user.start(10);
    // The job reports once and then only waits: the window answers all the same, since nothing
    // of it depends on the job calling back.
    dialogue.RunWithProgress([&](ProgressView& progress) {
        // This variable and cancelSeen are written on the worker thread and read after
        // RunWithProgress has returned, when the job is over.
        jobThread = std::this_thread::get_id();
        progress.Update(1, 2);
        cancelSeen = WaitFor(progress.CancelRequested());
    });
    EXPECT_NE(jobThread, std::this_thread::get_id());
    EXPECT_TRUE(halfwayShown);
    EXPECT_TRUE(modal) << "no other window answers while the job runs";
    EXPECT_TRUE(cancelSeen);
    EXPECT_EQ(VisibleProgressDialog(), nullptr) << "the dialog goes when the job has ended";
}

TEST_F(QtDialogueTest, QuickJobShowsNoDialog) {
    // A dialog that flashed up and went would be missed by looking for a visible one afterwards,
    // so showings are counted from before the call.
    ProgressDialogsShown shown;
    bool ran = false;
    dialogue.RunWithProgress([&](ProgressView& progress) {
        // Reports the whole work as done at once, so the job ends before a dialog is worth
        // showing.
        progress.Update(2000, 2000);
        ran = true;
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(shown.count, 0);
}

TEST_F(QtDialogueTest, ExceptionOfTheJobComesOutOfTheCall) {
    // The job runs on another thread, where an exception that escapes the thread's function ends
    // the program. It has to be caught there and thrown again in the caller, with its type kept.
    EXPECT_THROW(dialogue.RunWithProgress([](ProgressView&) { throw std::bad_alloc(); }),
                 std::bad_alloc);
}

}  // namespace
}  // namespace zorvale::testing
