// The map window: "View" > "Temperature Map..." waits for a run's picture, then opens it in a
// modeless window that draws it as the command line's PNG does, at any size, and saves it.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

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
    PictureCaption caption{{month}, {15.0}, 1200.0};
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

// Where a point of the picture shows in the window.
QPoint InWindow(const MapWindow& window, QPointF point) {
    const QRect area = window.PictureArea();
    return QPoint(area.x() + static_cast<int>(point.x() * area.width() / window.picture().width),
                  area.y() + static_cast<int>(point.y() * area.height() / window.picture().height));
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
        const MapPoints points = PointsOf(window->picture());
        EXPECT_EQ(shown.pixelColor(InWindow(*window, points.west)), QtColour(RampColour(0.0)));
        EXPECT_EQ(shown.pixelColor(InWindow(*window, points.east)), QtColour(RampColour(1.0)));
        // No data shows the window behind the picture.
        EXPECT_EQ(shown.pixelColor(InWindow(*window, points.middle)),
                  window->palette().color(QPalette::Window));
    }

    Form1 form;
};

TEST_F(MapWindowTest, TheViewMenuOffersTheMapOnlyOnceARunGaveIt) {
    QStringList bar;
    for (QAction* action : form.menuBar()->actions()) bar << action->text();
    EXPECT_EQ(bar, QStringList({"File", "View", "Help"}));
    EXPECT_EQ(form.mnuView->actions(), QList<QAction*>{form.mnuTemperatureMap});
    EXPECT_EQ(Text(form.mnuTemperatureMap->text()), "Temperature Map...");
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
    PictureCaption caption{{1, 4, 7}, {15.0, 15.0, 15.0}, 1200.0};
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

    int mapPixels = 0;
    for (const PixelRect& map : picture.mapPlaces) {
        for (int y = map.y; y < map.y + map.height; ++y) {
            for (int x = map.x; x < map.x + map.width; ++x) {
                ASSERT_EQ(cairo.pixel(x, y), qt.pixel(x, y)) << "map pixel " << x << "," << y;
                ++mapPixels;
            }
        }
    }
    EXPECT_GT(mapPixels, 3 * 100 * 100);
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
