// The window's icons as a person sees them: the Layers panel's lock and
// filter buttons, the options bar's buttons and the menu entries carry their
// glyphs or artwork, and a scheme switch repaints them in the new colours.

#include <gtest/gtest.h>

#include <QAction>
#include <QPainter>
#include <QToolButton>

#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/shell/theme_manager.h"
#include "ui/shell/theme_palette.h"
#include "ui/window/options_bar/options_bar.h"

namespace velmor::ui {
namespace {

// Renders icons into images and inspects their pixels, since an icon can exist and still paint
// nothing or keep an old colour. The first test looks for ink and for the icon names on buttons
// and menu entries; the second switches the colour scheme and looks for each palette's ink. The
// scheme belongs to one manager shared by the whole process, so the fixture sets it back when a
// test ends.
class WindowIcons : public ::testing::Test {
protected:
    // The destructor also runs when a failed assertion leaves the test early, so later tests in
    // the process start from the dark scheme.
    ~WindowIcons() override { ThemeManager::instance().set_preference(ColorSchemePreference::Dark, false); }
};

// The icon as its widget paints it, at the device pixel ratio of the screen.
QImage painted(const QIcon& icon, int side) {
    QPixmap target(side, side);
    // A new pixmap has undefined contents. Only on a cleared one does an alpha above zero mean
    // that the icon painted there.
    target.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is converted; it must not be painted
        // on any more by then.
        QPainter painter(&target);
        icon.paint(&painter, QRect(0, 0, side, side));
    }
    return target.toImage();
}

// Only fully opaque pixels are compared, and exactly. Smoothed edges are blends of ink and
// background, so they prove neither colour.
bool shows_colour(const QImage& image, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 255 && pixel.rgb() == colour.rgb()) {
                return true;
            }
        }
    }
    return false;
}

TEST_F(WindowIcons, PanelsOptionsBarAndMenusCarryTheirIcons) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    for (const char* name : {"layerLockTransparentButton", "layerLockPixelsButton", "layerLockPositionButton",
                             "layerLockAllButton", "layerFilterButton", "layerFilterClearButton"}) {
        auto* button = window.findChild<QToolButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_FALSE(button->icon().isNull()) << name;
        // A glyph may be hollow in the middle, so three points are sampled: the centre, one above
        // it and one to its left. Ink at any of them makes the sum positive.
        EXPECT_GT(painted(button->icon(), 16).pixelColor(8, 8).alpha() +
                      painted(button->icon(), 16).pixelColor(8, 4).alpha() +
                      painted(button->icon(), 16).pixelColor(4, 8).alpha(),
                  0)
            << name;
    }
    EXPECT_EQ(window.findChild<QToolButton*>(QStringLiteral("layerFilterButton"))->icon().name(),
              QStringLiteral("layer-filter"));
    EXPECT_EQ(window.findChild<QToolButton*>(QStringLiteral("layerLockAllButton"))->icon().name(),
              QStringLiteral("layer-lock-all"));

    int options_buttons = 0;
    for (QToolButton* button : window.findChildren<QToolButton*>()) {
        // Buttons that mirror an action are left out; the others in the options bar must bring an
        // icon of their own.
        if (button->property(kOptionsBarButtonProperty).toBool() &&
            !button->property(kOptionsBarMirrorsActionProperty).toBool()) {
            EXPECT_FALSE(button->icon().isNull()) << button->objectName().toStdString();
            ++options_buttons;
        }
    }
    // Without this count the loop would also pass if it had found no button at all.
    EXPECT_GT(options_buttons, 0);

    struct Entry {
        const char* action;
        const char* icon;
    };
    const Entry entries[] = {
        {"editCutAction", "cut"},
        {"editPasteAction", "paste"},
        {"layerNewAction", "new"},
        {"layerRenameAction", "rename"},
        {"layerDeleteAction", "trash"},
        {"layerAlignLeftAction", "align-edge-0"},
        {"imageAdjustLevelsAction", "levels"},
        {"layerDistributeVSpacingAction", "distribute-mode-7"},
        {"editRemoveObjectAction", "RO"},
        {"selectQuickMaskAction", "quick-mask"},
    };
    // A null check finds only a missing icon. Comparing the name as well catches an entry that
    // carries the icon of another.
    for (const Entry& entry : entries) {
        auto* action = window.findChild<QAction*>(QLatin1String(entry.action));
        ASSERT_NE(action, nullptr) << entry.action;
        EXPECT_FALSE(action->icon().isNull()) << entry.action;
        EXPECT_EQ(action->icon().name(), QLatin1String(entry.icon)) << entry.action;
    }
}

TEST_F(WindowIcons, SwitchingToLightRepaintsTheIconsInTheLightColours) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    auto* lock = window.findChild<QToolButton*>(QStringLiteral("layerLockAllButton"));
    auto* cut = window.findChild<QAction*>(QStringLiteral("editCutAction"));
    ASSERT_NE(lock, nullptr);
    ASSERT_NE(cut, nullptr);
    // Dark is set explicitly, so the first colour checks do not depend on the scheme in force
    // before.
    ThemeManager::instance().set_preference(ColorSchemePreference::Dark, false);
    EXPECT_TRUE(shows_colour(painted(lock->icon(), 16), dark_palette().icon_ink));
    EXPECT_TRUE(shows_colour(painted(cut->icon(), 32), dark_palette().icon_ink));
    ThemeManager::instance().set_preference(ColorSchemePreference::Light, false);
    // The icons are fetched again from the same button and action, which shows that the switch
    // itself updated them.
    EXPECT_TRUE(shows_colour(painted(lock->icon(), 16), light_palette().icon_ink));
    EXPECT_TRUE(shows_colour(painted(cut->icon(), 32), light_palette().icon_ink));
    // Finding the light ink is not enough: none of the dark ink may remain beside it.
    EXPECT_FALSE(shows_colour(painted(lock->icon(), 16), dark_palette().icon_ink));
}

}  // namespace
}  // namespace velmor::ui
