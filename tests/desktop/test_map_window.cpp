// The map window: "View" > "Temperature Map..." waits for a run's picture, then opens it in a
// modeless window that draws it as the command line's PNG does, at any size, and saves it.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cmath>

#include "calc/picture/colour_ramp.h"
#include "calc/picture/picture_builder.h"
#include "dialog_robot.h"
#include "draw/picture_png.h"
#include "form1.h"
#include "map_window.h"
#include "picture_painter.h"
#include "test_files.h"

namespace zorvale::testing {
namespace {

QColor QtColour(const Rgba& c) {
    return QColor(c.red, c.green, c.blue, c.alpha);
}

// 6 x 3 cells: the west third 10, the middle no data, the east third 20.
Picture WestColdEastWarm(int longSide = 600, int month = 7) {
    PictureCaption caption;
    caption.months = {month};
    caption.stationTemperatures = {15.0};
    caption.stationElevation = 1200.0;
    PictureBuilder builder(6, 3, longSide, caption, -9999.0F);
    const float row[6] = {10, 10, -9999, -9999, 20, 20};
    for (int r = 0; r < 3; ++r) builder.Add(0, row, 6);
    return builder.Finish();
}

// Points of the map in the picture's pixels: the middle of its west, middle and east thirds.
struct MapPoints {
    QPointF west, middle, east;
};

MapPoints PointsOf(const Picture& picture) {
    const PixelRect& map = picture.mapPlaces.at(0);
    const double y = map.y + map.height / 2.0;
    return {{map.x + map.width / 6.0, y},
            {map.x + map.width / 2.0, y},
            {map.x + map.width * 5 / 6.0, y}};
}

// Where a point of the picture as shown shows in the window.
QPoint InWindow(const MapWindow& window, QPointF point) {
    const QRect area = window.PictureArea();
    const Picture& shown = window.ShownPicture();
    return QPoint(area.x() + static_cast<int>(point.x() * area.width() / shown.width),
                  area.y() + static_cast<int>(point.y() * area.height() / shown.height));
}

// A grid of `columns` x `columns / 10` cells whose columns are 10 and 20 by turns.
Picture Stripes(int columns) {
    const int rows = std::max(1, columns / 10);
    PictureCaption caption;
    caption.months = {7};
    caption.stationTemperatures = {15.0};
    caption.stationElevation = 1200.0;
    PictureBuilder builder(columns, rows, 1600, caption, -9999.0F);
    std::vector<float> row(columns);
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = i % 2 == 0 ? 10.0F : 20.0F;
    for (int r = 0; r < rows; ++r) builder.Add(0, row.data(), row.size());
    return builder.Finish();
}

// How often the colour changes along the image's row at `y` from `left` to `right`.
int ColourChanges(const QImage& image, int y, int left, int right) {
    int changes = 0;
    for (int x = left + 1; x < right; ++x) changes += image.pixel(x, y) != image.pixel(x - 1, y);
    return changes;
}

// How many of the image's rows from `top` to `bottom` hold ink (black, or nearly, where the
// text is smoothed) from `left` to `right`.
int InkRows(const QImage& image, int top, int bottom, int left, int right) {
    int rows = 0;
    for (int y = top; y < bottom; ++y) {
        bool ink = false;
        for (int x = left; x < right && !ink; ++x) {
            const QColor c = image.pixelColor(x, y);
            ink = c.red() < 100 && c.green() < 100 && c.blue() < 100;
        }
        rows += ink;
    }
    return rows;
}

class MapWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    void TearDown() override {
        for (QWidget* widget : QApplication::topLevelWidgets()) widget->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    MapWindow* OpenMap() {
        form.mnuTemperatureMap->trigger();
        MapWindow* window = form.TemperatureMapWindow();
        EXPECT_NE(window, nullptr);
        if (window != nullptr) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        }
        return window;
    }

    void ExpectMapShown(MapWindow* window) {
        const QImage shown = window->grab().toImage();
        const MapPoints points = PointsOf(window->ShownPicture());
        // The image has the screen's pixels, `ratio` of them to one of the window's.
        const double ratio = shown.devicePixelRatio();
        auto at = [&](QPointF point) { return shown.pixelColor(InWindow(*window, point) * ratio); };
        EXPECT_EQ(at(points.west), QtColour(RampColour(0.0)));
        EXPECT_EQ(at(points.east), QtColour(RampColour(1.0)));
        // No data shows the window behind the picture.
        EXPECT_EQ(at(points.middle), window->palette().color(QPalette::Window));
    }

    Form1 form;
};

TEST_F(MapWindowTest, TheViewMenuOffersTheMapOnlyOnceARunGaveIt) {
    QStringList bar;
    for (QAction* action : form.menuBar()->actions()) bar << action->text();
    EXPECT_EQ(bar, QStringList({"File", "&View", "&Calculation", "Help"}));
    EXPECT_EQ(form.mnuView->actions(), QList<QAction*>{form.mnuTemperatureMap});
    EXPECT_EQ(Text(form.mnuTemperatureMap->text()), "Temperature &Map...");
    EXPECT_EQ(form.mnuTemperatureMap->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
    EXPECT_FALSE(form.mnuTemperatureMap->isEnabled());
    form.mnuTemperatureMap->trigger();
    EXPECT_EQ(form.TemperatureMapWindow(), nullptr);

    form.ShowableMap(WestColdEastWarm());
    EXPECT_TRUE(form.mnuTemperatureMap->isEnabled());
    EXPECT_EQ(form.TemperatureMapWindow(), nullptr) << "the map waits to be asked for";
}

TEST_F(MapWindowTest, TheMenuOpensAModelessResizableWindowShowingTheMap) {
    form.ShowableMap(WestColdEastWarm());
    MapWindow* window = OpenMap();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Text(window->windowTitle()), "Temperature Map");
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->parentWidget(), nullptr);
    EXPECT_EQ(window->windowHandle()->transientParent(), nullptr);
    EXPECT_NE(window->minimumSize(), window->maximumSize()) << "the user can resize it";
    EXPECT_EQ(Text(window->cmdSave->text()), "Save as PNG...");
    ExpectMapShown(window);

    // Larger, the picture grows with the window and keeps its proportions.
    const QRect before = window->PictureArea();
    window->resize(window->width() + 300, window->height() + 200);
    QApplication::processEvents();
    const QRect after = window->PictureArea();
    EXPECT_GT(after.width(), before.width());
    EXPECT_NEAR(double(after.width()) / after.height(),
                double(window->picture().width) / window->picture().height, 0.02);
    ExpectMapShown(window);

    // The main window can come in front of it.
    form.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_TRUE(window->isVisible());
}

// Also run on a real X server, where the windows have frames.
TEST_F(MapWindowTest, TheMapOpensBesideTheMainWindowAndHidesNoneOfIt) {
    form.ShowableMap(WestColdEastWarm(1600));
    MapWindow* window = OpenMap();
    ASSERT_NE(window, nullptr);
    QApplication::processEvents();
    const QRect main = form.frameGeometry();
    const QRect map = window->frameGeometry();
    EXPECT_FALSE(map.intersects(main))
        << "map at " << map.x() << "," << map.y() << " " << map.width() << " x " << map.height()
        << ", main window at " << main.x() << "," << main.y() << " " << main.width() << " x "
        << main.height();
    EXPECT_TRUE(form.screen()->availableGeometry().contains(map));
    EXPECT_GE(window->width(), window->minimumWidth());
    ExpectMapShown(window);
}

// A picture of 1600 pixels shown in a window a fifth as wide keeps the text of a picture that
// small, which is not a fifth of its own.
TEST_F(MapWindowTest, TheCaptionAndTheLabelsKeepAReadableSizeInASmallWindow) {
    form.ShowableMap(WestColdEastWarm(1600));
    MapWindow* window = OpenMap();
    ASSERT_NE(window, nullptr);
    window->resize(320, 300);
    QApplication::processEvents();
    const Picture& shown = window->ShownPicture();
    int texts = 0;
    for (const DrawItem& item : shown.items) {
        if (const auto* text = std::get_if<TextItem>(&item)) {
            EXPECT_GE(text->size * window->PictureArea().width() / shown.width, 10.5) << text->text;
            ++texts;
        }
    }
    EXPECT_GE(texts, 4) << "the month, the station and the ticks";

    // The caption's two lines, above the map, as the window shows them.
    const QImage image = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRect area = window->PictureArea();
    const double ratio = image.devicePixelRatio();
    const int mapTop = InWindow(*window, {0.0, double(shown.mapPlaces.at(0).y)}).y();
    EXPECT_GE(InkRows(image, qRound(area.top() * ratio), qRound(mapTop * ratio),
                      qRound(area.left() * ratio), qRound(area.right() * ratio)),
              15 * ratio);
    ExpectMapShown(window);
}

// Where a map's place in the picture as shown lies in the window's image, `inset` pixels of the
// window inside its frame.
QRect MapInImage(const MapWindow& window, double ratio, int inset) {
    const PixelRect& place = window.ShownPicture().mapPlaces.at(0);
    const QPoint topLeft = InWindow(window, {double(place.x), double(place.y)});
    const QPoint bottomRight =
        InWindow(window, {double(place.x + place.width), double(place.y + place.height)});
    return QRect(
        QPoint(qRound((topLeft.x() + inset) * ratio), qRound(topLeft.y() * ratio)),
        QPoint(qRound((bottomRight.x() - inset) * ratio), qRound(bottomRight.y() * ratio)));
}

// Also run at twice the scale, where the window has twice the pixels across: the map then shows
// more stripes than the window has pixels of its own.
TEST_F(MapWindowTest, TheMapIsDrawnInEveryPixelOfTheScreen) {
    form.ShowableMap(Stripes(100));
    MapWindow* window = OpenMap();
    ASSERT_NE(window, nullptr);
    window->resize(300, 240);
    QApplication::processEvents();
    const double ratio = window->devicePixelRatioF();
    // Stripes of about 1.4 pixels of the screen each, so that every one shows.
    const int windowPixels = MapInImage(*window, 1.0, 2).width();
    const int stripes = static_cast<int>(windowPixels * ratio / 1.4);
    window->SetPicture(Stripes(stripes));
    QApplication::processEvents();

    const QImage image = window->grab().toImage();
    ASSERT_EQ(image.width(), qRound(window->width() * ratio));
    const QRect map = MapInImage(*window, ratio, 2);
    ASSERT_GT(map.width(), 100);
    const int changes = ColourChanges(image, map.center().y(), map.left(), map.right());
    // A map drawn in the window's pixels alone shows at most one change in `ratio` pixels.
    EXPECT_GE(changes, (stripes - 1) * map.width() / (stripes * 1.4) * 0.9)
        << stripes << " stripes over " << map.width() << " pixels at a device pixel ratio of "
        << ratio;
}

TEST(PicturePainters, APictureDrawnForAScreenOfTwiceThePixelsHasThemAll) {
    // 220 stripes over a map of some 310 pixels of the image and 155 of the size asked.
    const Picture picture = PictureForSide(Stripes(220), 400);
    const QImage image = PictureImage(picture, QSize(200, picture.height / 2), 2.0);
    EXPECT_EQ(image.size(), QSize(400, picture.height / 2 * 2));
    EXPECT_EQ(image.devicePixelRatio(), 2.0);
    const PixelRect& map = picture.mapPlaces.at(0);
    ASSERT_LT(map.width / 2, 220);
    ASSERT_GT(map.width, 220 * 1.3);
    const int y = map.y + map.height / 2;
    EXPECT_GE(ColourChanges(image, y, map.x + 1, map.x + map.width - 1), 210);
}

// A map of several months shows them all, or the month chosen alone, in the page's colours.
TEST_F(MapWindowTest, AMonthOfSeveralIsShownAloneWhenChosen) {
    PictureCaption caption;
    caption.months = {1, 7};
    caption.stationTemperatures = {-2.0, 15.0};
    caption.stationElevation = 1200.0;
    PictureBuilder builder(6, 3, 600, caption, -9999.0F);
    const float january[6] = {0, 0, 1, 1, 2, 2};
    const float july[6] = {10, 10, -9999, -9999, 20, 20};
    for (int r = 0; r < 3; ++r) builder.Add(0, january, 6);
    for (int r = 0; r < 3; ++r) builder.Add(1, july, 6);
    const Picture page = builder.Finish();
    form.ShowableMap(page);
    MapWindow* window = OpenMap();
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(window->cboMonth->isHidden());
    ASSERT_EQ(window->cboMonth->count(), 3);
    EXPECT_EQ(Text(window->cboMonth->itemText(0)), "All months");
    EXPECT_EQ(window->picture().maps.size(), 2U);

    window->cboMonth->setCurrentIndex(2);
    const Picture& shown = window->picture();
    ASSERT_EQ(shown.maps.size(), 1U);
    EXPECT_EQ(shown.maps[0].bytes, page.maps[1].bytes) << "July's map, in the page's colours";
    EXPECT_EQ(std::max(shown.width, shown.height), std::max(page.width, page.height));
    const std::vector<std::string> texts = [&] {
        std::vector<std::string> all;
        for (const DrawItem& item : shown.items) {
            if (const auto* text = std::get_if<TextItem>(&item)) all.push_back(text->text);
        }
        return all;
    }();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "July"), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "January"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Anchor station: 15 at elevation 1200"),
              texts.end());

    window->cboMonth->setCurrentIndex(0);
    EXPECT_EQ(window->picture().maps.size(), 2U);
    // A map of one month has nothing to choose.
    form.ShowableMap(WestColdEastWarm());
    EXPECT_TRUE(window->cboMonth->isHidden());
}

// From the keyboard: Ctrl+M in the main window opens the map, Esc in the map closes it.
TEST_F(MapWindowTest, TheMapOpensAndClosesFromTheKeyboard) {
    form.ShowableMap(WestColdEastWarm());
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_M, Qt::ControlModifier);
    MapWindow* window = form.TemperatureMapWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(form.TemperatureMapWindow(), nullptr);
}

TEST_F(MapWindowTest, OneWindowThatShowsTheLatestMap) {
    form.ShowableMap(WestColdEastWarm(600, 7));
    MapWindow* first = OpenMap();
    ASSERT_NE(first, nullptr);
    form.ShowableMap(WestColdEastWarm(400, 1));
    EXPECT_EQ(first->picture().width, 400) << "the open window shows the new map";
    EXPECT_EQ(OpenMap(), first);

    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form.TemperatureMapWindow(), nullptr);
    MapWindow* again = OpenMap();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->picture().width, 400);
}

TEST_F(MapWindowTest, SaveWritesThePictureAsAPngFileAtItsOwnSize) {
    ScratchFolder folder;
    form.ShowableMap(WestColdEastWarm());
    MapWindow* window = OpenMap();
    ASSERT_NE(window, nullptr);
    DialogRobot robot;
    robot.Then(ChooseFile(QFileDialog::AcceptSave, folder / "july"));
    QTest::mouseClick(window->cmdSave, Qt::LeftButton);
    EXPECT_EQ(robot.stepsLeft(), 0U);

    const QImage saved(QString::fromStdString(folder / "july.png"));
    ASSERT_FALSE(saved.isNull()) << "no PNG file july.png";
    const Picture& picture = window->picture();
    EXPECT_EQ(saved.size(), QSize(picture.width, picture.height));
    const MapPoints points = PointsOf(picture);
    EXPECT_EQ(saved.pixelColor(points.west.toPoint()), QtColour(RampColour(0.0)));
    EXPECT_EQ(saved.pixelColor(points.east.toPoint()), QtColour(RampColour(1.0)));
    EXPECT_EQ(saved.pixelColor(points.middle.toPoint()).alpha(), 0);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"july.png"}) << "no temporary left";
}

TEST_F(MapWindowTest, ASaveThatFailsIsSaidSo) {
    form.ShowableMap(WestColdEastWarm());
    MapWindow* window = OpenMap();
    ASSERT_NE(window, nullptr);
    QString error;
    EXPECT_FALSE(window->SaveAs(QStringLiteral("/no such folder/july.png"), error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("/no such folder/july.png: cannot write")))
        << Text(error);
}

// The desktop's painter and the command line's cairo draw the same picture alike: the maps to
// the pixel, the colour bar to a shade, and the page around them.
TEST(PicturePainters, QtAndCairoDrawTheSamePicture) {
    ScratchFolder folder;
    // Everything a picture of a run of several stations holds: coordinates along the frames,
    // stations with their names, the unit and the footer.
    PictureCaption caption;
    caption.months = {1, 4, 7};
    caption.stationsFile = "stations.csv";
    caption.stations = {{"Alta", 105.0, 215.0}, {"Baja", 330.0, 60.0}};
    caption.model = "banded";
    caption.lapseTable = "built-in";
    caption.geoTransform = std::array<double, 6>{0.0, 10.0, 0.0, 300.0, 0.0, -10.0};
    PictureBuilder builder(40, 30, 900, caption, -9999.0F);
    std::vector<float> cells(40 * 30);
    for (std::size_t month = 0; month < 3; ++month) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            cells[i] = i % 40 < 3 ? -9999.0F : float(month * 5 + (i % 40) * 0.25 + i / 400);
        }
        builder.Add(month, cells.data(), cells.size());
    }
    const Picture picture = builder.Finish();
    std::string error;
    const std::string path = folder / "cli.png";
    ASSERT_TRUE(WritePicturePng(picture, path, error)) << error;
    const QImage cairo =
        QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_ARGB32);
    const QImage qt = PictureImage(picture).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(cairo.size(), qt.size());

    // The stations' names stand over the maps; each renderer smooths its text its own way.
    std::vector<QRect> names;
    for (const DrawItem& item : picture.items) {
        const auto* text = std::get_if<TextItem>(&item);
        if (text == nullptr || (text->text != "Alta" && text->text != "Baja")) continue;
        const int size = static_cast<int>(std::ceil(text->size));
        names.emplace_back(static_cast<int>(text->x) - 3 * size,
                           static_cast<int>(text->baseline) - size, 6 * size, 2 * size);
    }
    EXPECT_EQ(names.size(), 6U) << "both names on every map";
    int mapPixels = 0;
    for (const PixelRect& map : picture.mapPlaces) {
        for (int y = map.y; y < map.y + map.height; ++y) {
            for (int x = map.x; x < map.x + map.width; ++x) {
                if (std::any_of(names.begin(), names.end(),
                                [&](const QRect& r) { return r.contains(x, y); })) {
                    continue;
                }
                ASSERT_EQ(cairo.pixel(x, y), qt.pixel(x, y)) << "map pixel " << x << "," << y;
                ++mapPixels;
            }
        }
    }
    EXPECT_GT(mapPixels, 3 * 100 * 100);
    // Alta's symbol, dark in both, about a quarter of the way across the first map and down.
    const PixelRect& first = picture.mapPlaces[0];
    const int altaX = first.x + first.width * 105 / 400, altaY = first.y + first.height * 85 / 300;
    EXPECT_EQ(qRed(cairo.pixel(altaX, altaY)), 0);
    EXPECT_EQ(cairo.pixel(altaX, altaY), qt.pixel(altaX, altaY));
    for (const DrawItem& item : picture.items) {
        const auto* bar = std::get_if<GradientItem>(&item);
        if (bar == nullptr) continue;
        for (int y = bar->place.y; y < bar->place.y + bar->place.height; ++y) {
            const QColor a = cairo.pixelColor(bar->place.x + 2, y);
            const QColor b = qt.pixelColor(bar->place.x + 2, y);
            EXPECT_LE(std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                          std::abs(a.blue() - b.blue()),
                      6)
                << "bar at " << y;
        }
    }
    EXPECT_EQ(cairo.pixel(0, 0), qt.pixel(0, 0));
    EXPECT_EQ(cairo.pixel(qt.width() - 1, qt.height() - 1),
              qt.pixel(qt.width() - 1, qt.height() - 1));
}

}  // namespace
}  // namespace zorvale::testing
