// The picker's wheel, channel sliders and screen pick.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <vector>

#include "support/window_harness.h"
#include "ui/dialogs/background_pick_cursor.h"
#include "ui/dialogs/color_picker.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

// Drives the colour picker with simulated mouse and key events and checks the resulting colour,
// spin boxes, signals and cursors. Each test builds its own fixture, which points the settings at
// a temporary folder, shows a picker that starts on pure blue and waits until it is exposed. Child
// widgets are looked up by object name, and the picker owns them, so the pointers are good only
// while the fixture lives. The page holding a widget has to be made current before that widget is
// clicked.
struct Picker {
    Picker() {
        set_app_settings_root(settings.path());
        picker.resize(700, 460);
        picker.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&picker));
        tabs = picker.findChild<QTabWidget*>(QStringLiteral("velmorColorPickerTabs"));
    }
    ~Picker() { set_app_settings_root(QString()); }
    // Uses EXPECT, because ASSERT cannot return from a function that yields a value; after a
    // failed lookup the caller goes on with a null pointer.
    [[nodiscard]] QWidget* named(const char* name) const {
        QWidget* widget = picker.findChild<QWidget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Searches by name outside the picker and gives null when no overlay is visible, which the
    // tests use to see that it has closed.
    [[nodiscard]] static QWidget* overlay() { return test::DialogAnswerer::find_visible(QStringLiteral("velmorScreenColorOverlay")); }

    QTemporaryDir settings;
    VelmorColorPicker picker{QColor(0, 0, 255)};
    QTabWidget* tabs = nullptr;
};

TEST(PickerWidgets, TheThreePagesAreSquareWheelAndSliders) {
    Picker p;
    ASSERT_EQ(p.tabs->count(), 3);
    EXPECT_EQ(p.tabs->tabText(1), QStringLiteral("Wheel"));
    p.tabs->setCurrentIndex(2);
    EXPECT_EQ(app_settings().value("colorPanel/lastTab").toInt(), 2);
}

// Hue runs counter-clockwise from the right: straight above the centre is 90, straight left is
// 180. With no background pick handler set, the right press must not even start a drag.
TEST(PickerWidgets, TheWheelRingSetsTheHueAndRefusesARightPressWithoutAReceiver) {
    Picker p;
    p.tabs->setCurrentIndex(1);
    QWidget* wheel = p.named("velmorColorWheel");
    QTRY_VERIFY(wheel->isVisible());
    const QPointF centre(wheel->width() / 2.0, wheel->height() / 2.0);
    const double outer = std::min(wheel->width(), wheel->height()) / 2.0 - 2;
    // Ten pixels inside the outer edge falls on the ring. In a 200 by 200 wheel, outer is 98 and
    // middle 88, so the upper click lands at (100, 12).
    const double middle = outer - 10;
    QSignalSpy started(&p.picker, &VelmorColorPicker::color_drag_started);
    QTest::mouseClick(wheel, Qt::RightButton, {}, (centre + QPointF(0, -middle)).toPoint());
    EXPECT_EQ(started.count(), 0);
    QTest::mouseClick(wheel, Qt::LeftButton, {}, (centre + QPointF(0, -middle)).toPoint());
    EXPECT_EQ(p.picker.findChild<QSpinBox*>(QStringLiteral("velmorColorHueSpin"))->value(), 90);
    EXPECT_EQ(started.count(), 1);
    QTest::mouseClick(wheel, Qt::LeftButton, {}, (centre + QPointF(-middle, 0)).toPoint());
    EXPECT_EQ(p.picker.findChild<QSpinBox*>(QStringLiteral("velmorColorHueSpin"))->value(), 180);
    // The centre of the square is half saturation and value.
    QTest::mouseClick(wheel, Qt::LeftButton, {}, centre.toPoint());
    // The tolerance of 1 absorbs the rounding of the centre to a whole pixel.
    EXPECT_NEAR(p.picker.findChild<QSpinBox*>(QStringLiteral("velmorColorSaturationSpin"))->value(), 50, 1);
    EXPECT_NEAR(p.picker.findChild<QSpinBox*>(QStringLiteral("velmorColorValueSpin"))->value(), 50, 1);
}

// The steps build on each other, since each click changes one channel of the colour left by the
// click before.
TEST(PickerWidgets, ChannelSlidersSetTheirChannelFromTheLeftEdgeToTheRight) {
    Picker p;
    p.tabs->setCurrentIndex(2);
    QWidget* red = p.named("velmorChannelSliderRed");
    QWidget* hue = p.named("velmorChannelSliderHue");
    QTRY_VERIFY(red->isVisible());
    QTest::mouseClick(red, Qt::LeftButton, {}, QPoint(red->width() - 1, 10));
    // Blue is untouched, so full red on the initial (0, 0, 255) gives magenta.
    EXPECT_EQ(p.picker.currentColor(), QColor(255, 0, 255));
    QTest::mousePress(red, Qt::LeftButton, {}, QPoint(10, 10));
    // The drag leaves the widget on the left; the value must stop at 0 instead of going negative
    // or staying at the last position inside.
    QTest::mouseMove(red, QPoint(-50, 10));
    QTest::mouseRelease(red, Qt::LeftButton, {}, QPoint(-50, 10));
    EXPECT_EQ(p.picker.currentColor(), QColor(0, 0, 255));
    QTest::mouseClick(hue, Qt::LeftButton, {}, QPoint(0, 10));
    // Saturation and value are still full from the blue, so hue 0 gives pure red.
    EXPECT_EQ(p.picker.currentColor(), QColor(255, 0, 0));
    QTest::mouseClick(p.named("velmorChannelSliderVal"), Qt::LeftButton, {}, QPoint(0, 10));
    EXPECT_EQ(p.picker.currentColor(), QColor(0, 0, 0));
    // QColor itself reports hue -1 for black, yet the spin box has to go on showing 0.
    EXPECT_EQ(p.picker.findChild<QSpinBox*>(QStringLiteral("velmorColorHueSpin"))->value(), 0);
}

TEST(PickerWidgets, EscapeOrTheRightButtonOnTheScreenOverlayChangesNothing) {
    Picker p;
    auto* button = p.picker.findChild<QPushButton*>(QStringLiteral("velmorPickScreenColorButton"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    QWidget* overlay = Picker::overlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->cursor().shape(), Qt::CrossCursor);
    QTest::keyClick(overlay, Qt::Key_Escape);
    // Polls, as the overlay may need the event loop to go away; it must be gone before the button
    // is pressed again.
    QTRY_COMPARE(Picker::overlay(), nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_NE(Picker::overlay(), nullptr);
    QTest::mouseClick(Picker::overlay(), Qt::RightButton, {}, QPoint(5, 5));
    QTRY_COMPARE(Picker::overlay(), nullptr);
    // Lets a pick that is still queued arrive first, so that the colour check below would notice
    // it.
    QCoreApplication::processEvents();
    EXPECT_EQ(p.picker.currentColor(), QColor(0, 0, 255));
}

TEST(PickerWidgets, AScreenPickReadsThePixelOfTheProgramsOwnWindow) {
    Picker p;
    // Paints one flat, known colour, so the exact position of the pick inside it does not matter.
    struct Patch : QWidget {
        void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(200, 100, 50)); }
    } patch;
    patch.setGeometry(50, 50, 80, 80);
    patch.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&patch));
    QTest::mouseClick(p.picker.findChild<QPushButton*>(QStringLiteral("velmorPickScreenColorButton")), Qt::LeftButton);
    QWidget* overlay = Picker::overlay();
    ASSERT_NE(overlay, nullptr);
    // (40, 40) is the middle of the 80 by 80 patch. The point goes through global coordinates
    // because patch and overlay have different origins.
    const QPoint inside = patch.mapToGlobal(QPoint(40, 40));
    QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->mapFromGlobal(inside));
    QTRY_COMPARE(p.picker.currentColor(), QColor(200, 100, 50));
    EXPECT_EQ(Picker::overlay(), nullptr);
}

TEST(PickerWidgets, TheBackgroundPickShowsItsCursorOnlyWhileItWouldPick) {
    Picker p;
    QWidget* plane = p.named("velmorColorPlane");
    EXPECT_EQ(plane->findChild<BackgroundPickCursor*>(), nullptr);
    std::vector<QColor> picked;
    p.picker.set_background_pick_handler([&picked](const QColor& color) { picked.push_back(color); });
    // Setting the handler a second time must reuse the cursor child, and must not make one press
    // report twice.
    p.picker.set_background_pick_handler([&picked](const QColor& color) { picked.push_back(color); });
    ASSERT_EQ(plane->findChildren<BackgroundPickCursor*>().size(), 1);
    auto* cursor = plane->findChild<BackgroundPickCursor*>();
    QTest::mouseMove(plane, QPoint(20, 20));
    // Hovering alone does not pick, so the cursor stays hidden.
    EXPECT_FALSE(cursor->showing());
    QTest::mousePress(plane, Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_TRUE(cursor->showing());
    QTest::mouseRelease(plane, Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_FALSE(cursor->showing());
    EXPECT_EQ(plane->cursor().shape(), Qt::CrossCursor);
    QTest::mousePress(plane, Qt::LeftButton, Qt::AltModifier, QPoint(20, 20));
    EXPECT_TRUE(cursor->showing());
    // Alt is no longer held at the release, and the cursor must still disappear.
    QTest::mouseRelease(plane, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(cursor->showing());
    // One pick for the right press and one for the Alt press; the moves and releases add none.
    EXPECT_EQ(picked.size(), 2U);
    // The palette grid's right press does not pick, so it shows nothing.
    QWidget* grid = p.named("velmorColorPaletteGrid");
    auto* grid_cursor = grid->findChild<BackgroundPickCursor*>();
    ASSERT_NE(grid_cursor, nullptr);
    QTest::mousePress(grid, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_FALSE(grid_cursor->showing());
    QTest::mouseRelease(grid, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(grid->cursor().shape(), Qt::PointingHandCursor);
}

}  // namespace
}  // namespace velmor::ui
