// The main window and the About window: their design as the user sees it, and what the menus,
// the button and the keys do.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <set>

#include "dialog_robot.h"
#include "form1.h"
#include "frm_about.h"
#include "icons.h"
#include "window_place.h"

namespace zorvale::testing {
namespace {

// QFontInfo reports the family the platform really matched, not the one the widget asked for, so a
// substituted font shows up here.
std::string Family(const QWidget* widget) {
    return Text(QFontInfo(widget->font()).family());
}

// Either name passes in both sets, because the match depends on which fonts the machine has
// installed.
const std::set<std::string> kComicSans{"Comic Sans MS", "Comic Neue"};
const std::set<std::string> kTimesNewRoman{"Times New Roman", "Liberation Serif"};

// The point counts in pixels of the grabbed image, which are the widget's own coordinates only at
// a device pixel ratio of 1.
QColor PixelAt(QWidget* window, QPoint at) {
    return window->grab().toImage().pixelColor(at);
}

// topLevelWidgets also lists hidden windows, so visibility decides. The pointers are borrowed and
// go stale once a window is deleted.
std::vector<QWidget*> VisibleWindows() {
    std::vector<QWidget*> visible;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()) visible.push_back(widget);
    }
    return visible;
}

// A window that is closed but not yet deleted is hidden and therefore not counted, so this tells
// what the user sees rather than which objects exist.
std::vector<frmAbout*> AboutWindows() {
    std::vector<frmAbout*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* about = qobject_cast<frmAbout*>(widget); about && about->isVisible()) {
            found.push_back(about);
        }
    }
    return found;
}

// Lets a closed About window finish deleting itself.
void FlushDeletes() {
    // A deferred delete is only a posted event, and a test body runs outside an event loop that
    // would deliver it. The null receiver means the pending deletes of all objects are carried
    // out, not those of one window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Googletest builds a new fixture for each test, so each one starts with its own main window. The
// window is a widget, so a QApplication must exist before the fixture is constructed.
class WindowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form.show();
        form.activateWindow();
        // Frame geometry, screen positions and grabs mean little before the window is on the
        // screen. A fatal failure here skips the test body, while TearDown still runs.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    void TearDown() override {
        // This also closes windows that a failed test left open, so they cannot leak into the next
        // test's window lists. The deferred deletes are flushed only after the loop, which keeps
        // the pointers in the list valid while it runs.
        for (QWidget* widget : QApplication::topLevelWidgets()) widget->close();
        FlushDeletes();
    }

    // Opens the window through the menu action, as a user would. The checks are EXPECTs because an
    // ASSERT cannot be used in a function that returns a value; the result may be null, so callers
    // check it before use.
    frmAbout* OpenAbout() {
        form.mnuAbout->trigger();
        frmAbout* about = form.AboutWindow();
        EXPECT_NE(about, nullptr);
        if (about != nullptr) {
            // Focus and active-window checks in the tests depend on the window system having
            // activated the window, which happens some time after it is shown.
            EXPECT_TRUE(QTest::qWaitForWindowActive(about));
        }
        return about;
    }

    // Held by value, so it is destroyed with the fixture, after TearDown has closed it.
    Form1 form;
};

// --- Main window ----------------------------------------------------------------------------

TEST_F(WindowsTest, MainWindowHasTheDesignedTitlePlaceAndSize) {
    EXPECT_EQ(Text(form.windowTitle()), "Zorvale v1.0");
    // 4440 x 1050 twips at 6315, 5355: the client area below the menu bar, at 96 dpi.
    QWidget* client = form.centralWidget();
    // A twip is 1/1440 inch, so 15 make a pixel at 96 dpi: 4440 / 15 = 296 and 1050 / 15 = 70.
    EXPECT_EQ(client->size(), QSize(296, 70));
    // 6315 / 15 = 421 and 5355 / 15 = 357. The client area's origin is measured rather than the
    // window's, so the heights of the title bar and menu bar do not enter the numbers.
    EXPECT_EQ(client->mapToGlobal(QPoint(0, 0)), QPoint(421, 357));
    EXPECT_EQ(form.Command1->geometry(), QRect(24, 16, 249, 41));
    EXPECT_EQ(Text(form.Command1->text()), "Calculate Temperatures");
}

// Also run at twice the scale on a small screen, where the design's place lies partly off it.
TEST_F(WindowsTest, MainWindowStandsWhollyOnItsScreen) {
    // The available geometry leaves out space reserved by the desktop, such as a taskbar, and the
    // frame geometry includes the title bar and borders, so the whole frame has to fit.
    const QRect screen = form.screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(form.frameGeometry()))
        << "window at " << form.frameGeometry().x() << "," << form.frameGeometry().y() << " "
        << form.frameGeometry().width() << " x " << form.frameGeometry().height() << ", screen "
        << screen.width() << " x " << screen.height();
    EXPECT_EQ(form.centralWidget()->size(), QSize(296, 70)) << "moved, not resized";
}

TEST(WindowPlace, AWindowKeepsItsPlaceWhereItFitsAndMovesTheLeastOntoTheScreen) {
    const QRect screen(0, 0, 640, 512);
    // Rectangles read x, y, width, height. In "beyond the right edge", 421 + 500 = 921 passes 640,
    // so x becomes 640 - 500 = 140 and y stays. A window larger than the screen is not shrunk; its
    // top left corner goes to the screen's.
    const struct {
        const char* what;
        QRect window, placed;
    } cases[] = {
        {"fits", {300, 338, 296, 89}, {300, 338, 296, 89}},
        {"fits to the pixel", {344, 423, 296, 89}, {344, 423, 296, 89}},
        {"beyond the right edge", {421, 338, 500, 89}, {140, 338, 500, 89}},
        {"beyond the bottom", {100, 480, 296, 89}, {100, 423, 296, 89}},
        {"beyond both", {600, 500, 296, 89}, {344, 423, 296, 89}},
        {"above and left of it", {-50, -20, 296, 89}, {0, 0, 296, 89}},
        {"larger than the screen", {300, 200, 800, 600}, {0, 0, 800, 600}},
    };
    for (const auto& c : cases) EXPECT_EQ(OnScreen(c.window, screen), c.placed) << c.what;
    // The screen starts at x = 640, so a window at 421 moves right to 640. Its y stays, since 338
    // + 89 = 427 is still above 512.
    EXPECT_EQ(OnScreen({421, 338, 296, 89}, {640, 0, 640, 512}), QRect(640, 338, 296, 89))
        << "a second screen to the right";
}

TEST(WindowPlace, AWindowOpensBesideAnotherAndCoversNoneOfIt) {
    const QRect screen(0, 0, 1280, 1024);
    const QSize smallest(160, 160);
    // The rows follow the order of preference: right, left, below, above. In the first, x is 421 +
    // 296 = 717; in the second, y is 1024 - 300 = 724. In the third, the right has 1280 - 996 =
    // 284 pixels, too few for 600, so the window goes left to 700 - 600 = 100.
    const struct {
        const char* what;
        QSize size;
        QRect other, placed;
    } cases[] = {
        {"right of it, level with its top", {400, 300}, {421, 338, 296, 89}, {717, 338, 400, 300}},
        {"right of it, raised to end on the screen",
         {400, 300},
         {421, 900, 296, 89},
         {717, 724, 400, 300}},
        {"left of it where the right has no room",
         {600, 300},
         {700, 338, 296, 89},
         {100, 338, 600, 300}},
        {"below it where neither side has room",
         {700, 300},
         {300, 100, 680, 89},
         {300, 189, 700, 300}},
        {"above it where it stands at the bottom",
         {900, 300},
         {200, 800, 880, 224},
         {200, 500, 900, 300}},
        // Below, the content keeps its proportions at 663 x 597; right of it, 563 x 507.
        {"shrunk to the side where its content is largest",
         {1000, 900},
         {421, 338, 296, 89},
         {421, 427, 663, 597}},
        {"on a second screen, right of the first",
         {400, 300},
         {1700, 40, 296, 89},
         {1996, 40, 400, 300}},
    };
    for (const auto& c : cases) {
        // The second screen starts at x = 1280, so the other window's left edge tells which screen
        // applies. The conditional yields a temporary, which the const reference keeps alive to
        // the end of the loop body.
        const QRect& scr = c.other.left() >= 1280 ? QRect(1280, 0, 1280, 1024) : screen;
        const QRect placed = BesideWindow(c.size, c.other, scr, smallest);
        EXPECT_EQ(placed, c.placed) << c.what;
        // Touching is allowed: a window covering columns 421 to 716 and one starting at 717 share
        // no pixel, so they do not intersect.
        EXPECT_FALSE(placed.intersects(c.other)) << c.what;
        EXPECT_TRUE(scr.contains(placed)) << c.what;
    }
    // A map window of a 1600 x 1200 map under a row of 60 pixels, beside the main window on a
    // 1280 x 800 screen: the widest room (below, 1280 x 343) gives the map 377 x 283, the room
    // on the right 563 x 800 gives it 563 x 422; the window is no larger than its map needs.
    const QRect main(421, 357, 296, 100);
    // The last argument is the part that does not scale, here a 60 pixel row. Below, 343 - 60 =
    // 283 rows give 377 columns; on the right, 563 columns give 422 rows, and 422 + 60 = 482.
    // Starting at 357 it would end at 839, past the screen, so it is raised to 800 - 482 = 318.
    const QRect map =
        BesideWindow({1600, 1260}, main, QRect(0, 0, 1280, 800), smallest, QSize(0, 60));
    EXPECT_EQ(map, QRect(717, 318, 563, 482));
    EXPECT_FALSE(map.intersects(main));

    // Only where not even the smallest size fits beside it does it cover the other window.
    EXPECT_EQ(BesideWindow({400, 300}, {0, 0, 640, 512}, {0, 0, 640, 512}, smallest),
              QRect(240, 0, 400, 300));
}

TEST_F(WindowsTest, MainWindowFrameIsSizableWithoutMinimiseOrMaximise) {
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_EQ(form.windowType(), Qt::Window);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // A window of fixed size has equal minimum and maximum sizes, so a difference means the user
    // can resize it.
    EXPECT_NE(form.minimumSize(), form.maximumSize());
}

TEST_F(WindowsTest, MainWindowFontsAndBackground) {
    EXPECT_TRUE(kComicSans.contains(Family(&form))) << Family(&form);
    // Read as a floating-point size, because pointSize() returns a whole number and could not tell
    // 9.75 from 10.
    EXPECT_DOUBLE_EQ(form.font().pointSizeF(), 9.75);
    EXPECT_TRUE(kComicSans.contains(Family(form.Command1))) << Family(form.Command1);
    EXPECT_DOUBLE_EQ(form.Command1->font().pointSizeF(), 12.0);
    EXPECT_FALSE(form.Command1->font().bold());
    // The desktop colour fills the client area around the button.
    EXPECT_EQ(PixelAt(form.centralWidget(), QPoint(5, 5)), QColor(0x00, 0x80, 0x80));
    // One point lies near the top left corner and the other near the bottom right of the 296 x 70
    // area, both clear of the button, which spans x 24 to 272 and y 16 to 56.
    EXPECT_EQ(PixelAt(form.centralWidget(), QPoint(290, 65)), QColor(0x00, 0x80, 0x80));
}

TEST_F(WindowsTest, ButtonHoldsTheFocusWhenTheWindowOpens) {
    // QApplication has no focus widget until one of its windows is active, so the wait must come
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(QApplication::focusWidget(), form.Command1);
}

TEST_F(WindowsTest, ResizingMovesNothingInside) {
    const QRect button = form.Command1->geometry();
    form.resize(form.width() + 200, form.height() + 150);
    // Lets resize and layout events run before the geometry is read; otherwise a button that moves
    // later would go unnoticed.
    QApplication::processEvents();
    EXPECT_EQ(form.Command1->geometry(), button);
    // The requested width of 120 is less than the button's 249, so a layout that fitted the button
    // to the window would have to change it.
    form.resize(120, 60);
    QApplication::processEvents();
    EXPECT_EQ(form.Command1->geometry(), button);
}

TEST_F(WindowsTest, MenusInOrderEachOpeningWithAVisibleSeparator) {
    QStringList bar;
    for (QAction* action : form.menuBar()->actions()) bar << action->text();
    // The menus added to the design's, with an access key each, stand between its two.
    EXPECT_EQ(bar, QStringList({"File", "&View", "&Calculation", "Help"}));

    const struct {
        QMenu* menu;
        std::vector<QAction*> items;
        QStringList texts;
    } menus[] = {
        {form.mnuFile, {form.mnuSpacer, form.mnuSave, form.mnuClose}, {"", "Save", "Close"}},
        {form.mnuHelp, {form.spacer, form.mnuAbout}, {"", "About"}},
    };
    for (const auto& m : menus) {
        const QList<QAction*> actions = m.menu->actions();
        // Compares the action pointers, so both the order and the absence of extra entries are
        // checked. It is fatal because the checks below assume these items.
        ASSERT_EQ(std::vector<QAction*>(actions.begin(), actions.end()), m.items);
        EXPECT_TRUE(m.items.front()->isSeparator());
        QStringList texts;
        for (QAction* item : m.items) {
            texts << item->text();
            // Save, Close and About are reached by the menus alone: none of them has a keyboard
            // shortcut.
            EXPECT_TRUE(item->shortcut().isEmpty()) << Text(item->text());
            EXPECT_TRUE(item->isEnabled() && item->isVisible()) << Text(item->text());
        }
        EXPECT_EQ(texts, m.texts);
        // The separator takes a line of its own when the menu opens.
        m.menu->popup(QPoint(0, 0));
        // QMenu collapses a leading separator by default and gives it no room, so a positive
        // height shows that it is kept. The menu has to be open for its layout to be worked out.
        EXPECT_GT(m.menu->actionGeometry(m.items.front()).height(), 0);
        m.menu->close();
    }
    // The design's menus have no access keys: no '&' in any of their texts.
    for (QAction* action : {form.mnuFile->menuAction(), form.mnuSpacer, form.mnuSave, form.mnuClose,
                            form.mnuHelp->menuAction(), form.spacer, form.mnuAbout}) {
        // In a menu text, '&' marks the next letter as the access key.
        EXPECT_FALSE(action->text().contains(u'&')) << Text(action->text());
    }
    EXPECT_EQ(form.mnuSpacer->objectName(), "mnuSpacer");
    EXPECT_EQ(form.spacer->objectName(), "spacer");
}

// A line is drawn across the separator: a row of pixels, inside the separator's own place and
// apart from the menu's frame, that differs from the menu's background across the width.
TEST_F(WindowsTest, EachMenuDrawsItsSeparatorLine) {
    for (QMenu* menu : {form.mnuFile, form.mnuHelp}) {
        SCOPED_TRACE(Text(menu->title()));
        menu->popup(QPoint(0, 0));
        QApplication::processEvents();
        const QImage drawn = menu->grab().toImage();
        const QList<QAction*> actions = menu->actions();
        const QRect separator = menu->actionGeometry(actions.front());
        const QRect firstItem = menu->actionGeometry(actions.at(1));
        // The background is sampled near the right end of the first real item, at half its height,
        // rather than assumed, because it depends on the platform's style.
        const QColor background = drawn.pixelColor(firstItem.right() - 3, firstItem.center().y());
        int lines = 0;
        // The separator's first and last rows are left out, so a line on its very edge does not
        // count. With a height of 5, the three rows between them are searched.
        for (int y = separator.top() + 1; y < separator.bottom(); ++y) {
            bool across = true;
            // Only the middle half of the width is tested, x 25 to 75 in a menu 100 pixels wide,
            // so the menu's side borders and any inset of the line play no part.
            for (int x = drawn.width() / 4; x <= drawn.width() * 3 / 4; ++x) {
                across = across && drawn.pixelColor(x, y) != background;
            }
            // Adds one for a row in which no tested pixel had the background colour. A single gap
            // makes the row count as no line.
            lines += across;
        }
        EXPECT_GE(lines, 1) << "no line inside the separator's rows " << separator.top() << " to "
                            << separator.bottom();
        EXPECT_GE(separator.height(), 5) << "a line needs room above and below it";
        menu->close();
    }
}

TEST_F(WindowsTest, SaveDoesNothing) {
    // A file name is set beforehand so that a Save that cleared or replaced it would show; with an
    // empty name, clearing would go unseen.
    form.CommonDialog1.FileName = "/data/dem.asc";
    const std::vector<QWidget*> before = VisibleWindows();
    DialogRobot robot;  // fails the test if any dialog opens

    form.mnuSave->trigger();
    // Gives anything the action might have posted a chance to appear before the windows are
    // compared.
    QApplication::processEvents();

    EXPECT_EQ(VisibleWindows(), before);
    EXPECT_EQ(form.CommonDialog1.FileName, "/data/dem.asc");
    EXPECT_EQ(form.CommonDialog3.FileName, "");
    EXPECT_TRUE(robot.seen().empty());
}

TEST_F(WindowsTest, ButtonStartsARunAlsoWhileAboutIsOpen) {
    OpenAbout();
    // Both answers are queued before the click, because the counts are read straight after it with
    // no event processing between. The first step answers the message, the second cancels the file
    // chooser.
    DialogRobot robot;
    robot.Then(PressOk("Where is the DEM File Located?", "Please select DEM/Elevation file"));
    robot.Then([](QDialog* dialog) {
        ASSERT_NE(qobject_cast<QFileDialog*>(dialog), nullptr);
        dialog->reject();
    });
    QTest::mouseClick(form.Command1, Qt::LeftButton);
    EXPECT_EQ(robot.stepsLeft(), 0U);
    EXPECT_EQ(robot.seen().size(), 2U) << "a cancelled chooser ends the run";
}

TEST_F(WindowsTest, IconsHaveTwoSixteenColourImagesWithTransparency) {
    // Both functions take the size in pixels, so the loops cover four images: two icons at two
    // sizes.
    for (const auto& image : {ProgramIconImage, AboutIconImage}) {
        for (int size : {32, 16}) {
            const QImage icon = image(size);
            EXPECT_EQ(icon.size(), QSize(size, size));
            // The set keeps each colour once, so its size is the number of distinct opaque
            // colours. Fully transparent pixels stay out, as their colour is not seen.
            std::set<QRgb> opaque;
            bool transparent = false;
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    const QRgb pixel = icon.pixel(x, y);
                    if (qAlpha(pixel) == 0) {
                        transparent = true;
                    } else {
                        // A pixel is either fully transparent or fully opaque; partial
                        // transparency, as from smoothed edges, fails here.
                        EXPECT_EQ(qAlpha(pixel), 255);
                        opaque.insert(pixel);
                    }
                }
            }
            EXPECT_TRUE(transparent);
            EXPECT_GE(opaque.size(), 3U);
            EXPECT_LE(opaque.size(), 16U);
        }
    }
    EXPECT_NE(ProgramIconImage(32), AboutIconImage(32));
    const QList<QSize> sizes = form.windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(32, 32)) && sizes.contains(QSize(16, 16)));
}

// --- About window ---------------------------------------------------------------------------

TEST_F(WindowsTest, AboutWindowHasTheDesignedPlaceSizeAndFrame) {
    // The expected geometry again follows from 15 twips to the pixel: 5790 / 15 = 386 by 3555 / 15
    // = 237, at 2340 / 15 = 156 and 1935 / 15 = 129.
    frmAbout* about = OpenAbout();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(Text(about->windowTitle()), "Information");
    // 5790 x 3555 twips at 2340, 1935, wherever the main window stands.
    EXPECT_EQ(about->geometry(), QRect(156, 129, 386, 237));
    EXPECT_EQ(about->minimumSize(), about->maximumSize()) << "the user cannot resize it";
    EXPECT_FALSE(about->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(about->windowFlags() & Qt::WindowMaximizeButtonHint);
    // No owner, and no taskbar entry of its own.
    EXPECT_EQ(about->parentWidget(), nullptr);
    // A transient parent would let the window manager keep this window above the main one. The
    // window handle exists because the window has already been shown.
    EXPECT_EQ(about->windowHandle()->transientParent(), nullptr);
    EXPECT_EQ(about->windowType(), Qt::Tool);
    // The icons are compared as rendered images, since QIcon offers no comparison of its own.
    EXPECT_NE(about->windowIcon().pixmap(32).toImage(), form.windowIcon().pixmap(32).toImage());
}

TEST_F(WindowsTest, AboutControlsStandWhereTheDesignPutsThem) {
    frmAbout* about = OpenAbout();
    ASSERT_NE(about, nullptr);
    // Places are relative to each control's parent. The two lines adjoin: Line1[1] fills row 163
    // and Line1[0] rows 164 and 165, which together look like an engraved edge.
    const struct {
        QWidget* control;
        QRect pixels;
    } controls[] = {
        {about->picIcon, {16, 16, 36, 36}},        {about->cmdOK, {299, 175, 68, 23}},
        {about->Label1, {72, 8, 297, 25}},         {about->lblDescription, {72, 40, 299, 118}},
        {about->lblDisclaimer, {9, 175, 282, 47}}, {about->Line1[1], {6, 163, 371, 1}},
        {about->Line1[0], {7, 164, 370, 2}},
    };
    for (const auto& c : controls) {
        EXPECT_EQ(c.control->geometry(), c.pixels) << Text(c.control->objectName());
    }
}

TEST_F(WindowsTest, AboutTextsFontsAndColours) {
    frmAbout* about = OpenAbout();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(Text(about->cmdOK->text()), "OK");
    EXPECT_EQ(Text(about->Label1->text()), "Zorvale: v.1a");
    EXPECT_EQ(Text(about->lblDescription->text()),
              "This program calculates mean monthly air temperature using a digital elevation "
              "model,  monthly lapse rates derived from climate station data, and also requires "
              "the elevation and mean monthly air temperature at an anchor station within the "
              "area of interest.");
    const std::string disclaimer = Text(about->lblDisclaimer->text());
    EXPECT_NE(disclaimer.find("the Zorvale developers"), std::string::npos) << disclaimer;
    for (QLabel* label : {about->Label1, about->lblDescription, about->lblDisclaimer}) {
        EXPECT_TRUE(label->wordWrap());
        EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
        // Every line of the text shows: the last baseline lies inside the label (the descent
        // below it may touch the border, as the fonts' line spacing differs by a pixel between
        // platforms).
        const int descent = QFontMetrics(label->font()).descent();
        EXPECT_LE(label->heightForWidth(label->contentsRect().width()) - descent,
                  label->contentsRect().height())
            << Text(label->objectName());
    }
    for (QLabel* label : {about->Label1, about->lblDescription}) {
        EXPECT_TRUE(kTimesNewRoman.contains(Family(label))) << Family(label);
        EXPECT_DOUBLE_EQ(label->font().pointSizeF(), 11.25);
        EXPECT_TRUE(label->font().bold());
    }
    // The disclaimer has no font of its own and follows the application's default, unlike the two
    // labels above.
    EXPECT_EQ(about->lblDisclaimer->font(), QApplication::font());

    const QImage shown = about->grab().toImage();
    // The points are window coordinates. Offsets of 2 step past a control's border into its fill,
    // while the description's x() with no offset lands on the border itself.
    const struct {
        const char* where;
        QPoint at;
        QColor colour;
    } pixels[] = {
        {"window background", {380, 5}, QColor(0x00, 0x80, 0x80)},
        {"icon box", {about->picIcon->x() + 2, about->picIcon->y() + 2}, QColor(0x80, 0x80, 0x80)},
        {"description background",
         {about->lblDescription->geometry().right() - 2,
          about->lblDescription->geometry().bottom() - 2},
         QColor(0xC0, 0xC0, 0xC0)},
        {"description border",
         {about->lblDescription->x(), about->lblDescription->y() + 50},
         QColor(Qt::black)},
        {"grey line", {200, 163}, QColor(0x80, 0x80, 0x80)},
        {"white line", {200, 164}, QColor(0xFF, 0xFF, 0xFF)},
        {"white line, second pixel", {200, 165}, QColor(0xFF, 0xFF, 0xFF)},
    };
    for (const auto& p : pixels) EXPECT_EQ(shown.pixelColor(p.at), p.colour) << p.where;
}

// The relative luminance used by the WCAG contrast rules: the sRGB curve is undone for each
// channel, then the channels are weighted. Inputs run from 0 to 1; black gives 0 and white 1.
double Luminance(const QColor& colour) {
    auto linear = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A desktop with a dark theme gives light text colours; the About window's texts stand on its
// own fixed backgrounds and keep colours that go with them.
TEST_F(WindowsTest, AboutTextsStayReadableUnderADarkPalette) {
    // The palette belongs to the whole application and would carry over into later tests. The
    // destructor restores it even when an ASSERT leaves the test early.
    struct PaletteScope {
        QPalette saved = QApplication::palette();
        ~PaletteScope() { QApplication::setPalette(saved); }
    } scope;
    QPalette dark = scope.saved;
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        dark.setColor(role, QColor(0xEE, 0xEE, 0xEC));
    }
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
        dark.setColor(role, QColor(0x35, 0x35, 0x35));
    }
    // Set before the window is opened, so that the About window is built under the dark palette.
    QApplication::setPalette(dark);

    frmAbout* about = OpenAbout();
    ASSERT_NE(about, nullptr);
    // The design's black on its teal and silver, as under a light palette.
    for (QLabel* label : {about->Label1, about->lblDescription, about->lblDisclaimer}) {
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::black))
            << Text(label->objectName());
    }
    // The darkest pixel of the description's text, against its silver.
    const QImage shown = about->lblDescription->grab().toImage();
    // Starting from white, any darker pixel takes its place. Smoothed text has many shades, and
    // the darkest comes closest to the true text colour.
    QColor darkest = Qt::white;
    // The two outermost pixels on each side are skipped, because the label's black border would
    // otherwise be found as the darkest pixel and hide pale text.
    for (int y = 2; y < shown.height() - 2; ++y) {
        for (int x = 2; x < shown.width() - 2; ++x) {
            if (Luminance(shown.pixelColor(x, y)) < Luminance(darkest)) {
                darkest = shown.pixelColor(x, y);
            }
        }
    }
    // Black on this silver gives about 11.5, while the palette's light text colour 0xEEEEEC would
    // give only about 1.6, well below the 4.5 asked for.
    EXPECT_GE(Contrast(darkest, QColor(0xC0, 0xC0, 0xC0)), 4.5) << Text(darkest.name());
}

TEST_F(WindowsTest, AboutIsASingleWindowBroughtToTheFront) {
    frmAbout* first = OpenAbout();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form)) << "the main window can come in front of it";
    EXPECT_TRUE(first->isVisible());
    OpenAbout();
    OpenAbout();
    // Comparing with the first pointer shows that the later menu calls reused the same window
    // rather than replacing it with a new one.
    EXPECT_EQ(AboutWindows(), std::vector<frmAbout*>{first});
    EXPECT_EQ(QApplication::activeWindow(), first);
    EXPECT_EQ(QApplication::focusWidget(), first->cmdOK);
}

// The keys are sent straight to the named widget. The label takes no focus and does not use the
// key itself, so that case relies on the unused key passing up to the window. Return and keypad
// Enter have separate key codes and are tried separately.
TEST_F(WindowsTest, EnterEscAndOkCloseAbout) {
    const struct {
        const char* name;
        std::function<void(frmAbout*)> press;
    } ways[] = {
        {"OK", [](frmAbout* a) { QTest::mouseClick(a->cmdOK, Qt::LeftButton); }},
        {"Enter", [](frmAbout* a) { QTest::keyClick(a->cmdOK, Qt::Key_Return); }},
        {"keypad Enter", [](frmAbout* a) { QTest::keyClick(a->cmdOK, Qt::Key_Enter); }},
        {"Esc", [](frmAbout* a) { QTest::keyClick(a->cmdOK, Qt::Key_Escape); }},
        {"Enter on a label",
         [](frmAbout* a) { QTest::keyClick(a->lblDescription, Qt::Key_Return); }},
        {"Esc on the window", [](frmAbout* a) { QTest::keyClick(a, Qt::Key_Escape); }},
        {"its frame", [](frmAbout* a) { a->close(); }},
    };
    for (const auto& way : ways) {
        frmAbout* about = OpenAbout();
        ASSERT_NE(about, nullptr) << way.name;
        EXPECT_EQ(QApplication::focusWidget(), about->cmdOK) << way.name;
        way.press(about);
        // The deletion has to be finished before the checks below, as the main window is expected
        // to report no About window once the object is gone.
        FlushDeletes();
        EXPECT_TRUE(AboutWindows().empty()) << way.name;
        EXPECT_EQ(form.AboutWindow(), nullptr) << way.name;
        EXPECT_TRUE(form.isVisible()) << way.name;
    }
}

TEST_F(WindowsTest, AboutOpenedAgainIsBuiltAnewAsDesigned) {
    frmAbout* first = OpenAbout();
    ASSERT_NE(first, nullptr);
    // The altered text marks the first window. Comparing pointers would prove little, since a new
    // object may be given the address of the deleted one.
    first->cmdOK->setText(QStringLiteral("changed"));
    first->cmdOK->click();
    FlushDeletes();
    frmAbout* second = OpenAbout();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Text(second->cmdOK->text()), "OK");
    EXPECT_EQ(second->geometry(), QRect(156, 129, 386, 237));
    EXPECT_EQ(QApplication::focusWidget(), second->cmdOK);
}

// --- How the program ends -------------------------------------------------------------------

// Runs the event loop as the program does, with `act` called from inside it, and tells whether
// the program ended. A loop still running once `act` and the events it caused are done is
// stopped by a probe queued behind them.
bool ProgramEnds(const std::function<void()>& act) {
    // Timers still queued when the loop ends die with this object, not in a later loop.
    QObject scope;
    // Set only by the probe, and captured by reference; this is sound because exec() below does
    // not return before the loop has ended.
    bool probed = false;
    // The action starts from a timer because a request to quit has no effect before the loop is
    // running.
    QTimer::singleShot(0, &scope, [&] {
        act();
        // Two more timer rounds follow the action, so a quit that it posted is handled before the
        // probe can stop the loop.
        QTimer::singleShot(0, &scope, [&] {
            QTimer::singleShot(0, &scope, [&] {
                probed = true;
                QCoreApplication::exit(1);
            });
        });
    });
    const int status = QApplication::exec();
    // A normal quit returns 0 with the probe never run. If windows keep the loop alive, the probe
    // ends it with 1 and the answer is false.
    return status == 0 && !probed;
}

TEST_F(WindowsTest, CloseInTheFileMenuEndsTheProgramWithEveryWindow) {
    frmAbout* about = OpenAbout();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(ProgramEnds([&] { form.mnuClose->trigger(); }));
    // Ending the loop alone would not hide anything, so this checks that the About window was
    // closed as well.
    EXPECT_TRUE(VisibleWindows().empty());
}

TEST_F(WindowsTest, ClosingTheMainWindowAloneEndsTheProgram) {
    EXPECT_TRUE(ProgramEnds([&] { form.close(); }));
}

// Qt by default does not count a tool window among those whose closing ends the program, so this
// test holds the About window to doing so. The loop is run twice: the first run is stopped by the
// probe, and the second must end by itself.
TEST_F(WindowsTest, ProgramEndsWhenTheAboutWindowClosesAfterTheMainWindow) {
    frmAbout* about = OpenAbout();
    ASSERT_NE(about, nullptr);
    EXPECT_FALSE(ProgramEnds([&] { form.close(); })) << "the About window keeps it running";
    EXPECT_FALSE(form.isVisible());
    // The window has to survive the first loop, because the second run clicks its button through
    // the same pointer.
    EXPECT_EQ(AboutWindows(), std::vector<frmAbout*>{about});
    EXPECT_TRUE(ProgramEnds([&] { about->cmdOK->click(); }));
}

}  // namespace
}  // namespace zorvale::testing
