// Pick Screen Color where the desktop picks: the portal's PickColor answer
// reaches the foreground colour, a cancel changes nothing, and without the
// portal's Screenshot service the button is disabled and says why.

#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include "support/fake_desktop_portal.h"
#include "support/foreground_color_window.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/color_picker.h"
#include "ui/dialogs/desktop_color_portal.h"
#include "ui/shell/preferences.h"
#include "ui/tools/color_well.h"
#include "ui/tools/tool_palette_footer.h"

namespace velmor::ui {
namespace {

// The portal road as under Wayland, with the fake portal's Screenshot service.
struct PortalRoad {
    // gtest allows no ASSERT in a constructor, so a missing service is just recorded here; the
    // tests repeat the check with ASSERT before they use the pointer.
    PortalRoad() {
        set_screen_pick_uses_desktop_portal_for_testing(true);
        service = test::DesktopPortalService::instance();
        EXPECT_TRUE(service != nullptr && service->ready());
    }
    // Undoes the setup for the tests that follow: the override gets std::nullopt, and the service
    // offers screenshots again with no picked colour set. A null service is skipped.
    ~PortalRoad() {
        set_screen_pick_uses_desktop_portal_for_testing(std::nullopt);
        if (service != nullptr) {
            service->set_screenshot_offered(true);
            service->set_picked_color(std::nullopt);
        }
    }
    test::DesktopPortalService* service = nullptr;
};

// EXPECT_NE records a missing button but null is still returned, so the caller has to ASSERT
// before clicking it.
QPushButton* pick_button(QWidget& within) {
    auto* button = within.findChild<QPushButton*>(QStringLiteral("velmorPickScreenColorButton"));
    EXPECT_NE(button, nullptr);
    return button;
}

TEST(ScreenColorPortal, ThePortalsAnswerBecomesTheForegroundColourAndACancelChangesNothing) {
    // Declared before the harness, so it is destroyed after the window and the override holds for
    // the window's whole life.
    PortalRoad road;
    ASSERT_NE(road.service, nullptr);
    ASSERT_TRUE(road.service->ready());
    test::WindowHarness harness;
    QDialog* dialog = test::open_foreground_color_window(harness);
    ToolPaletteFooter* footer = harness.window().tool_palette_footer();
    ASSERT_NE(dialog, nullptr);
    QPushButton* button = pick_button(*dialog);
    ASSERT_NE(button, nullptr);
    QTRY_VERIFY(button->isEnabled());
    EXPECT_TRUE(button->toolTip().isEmpty());
    CanvasWidget& canvas = *harness.window().active_canvas();

    // The answer is in fractions of 255: 0.2 gives 51, 0.4 gives 102 and 0.6 gives 153.
    road.service->set_picked_color(test::PortalPickedColor{0.2, 0.4, 0.6});
    // The service may already have counted requests, so the later checks are relative to this
    // number.
    const int asked = road.service->pick_color_requests();
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE(canvas.primary_color(), QColor(51, 102, 153));
    EXPECT_EQ(road.service->pick_color_requests(), asked + 1);
    EXPECT_EQ(footer->foreground_swatch()->color(), QColor(51, 102, 153));

    // Out-of-range answers are clamped to the channel range.
    road.service->set_picked_color(test::PortalPickedColor{1.5, -0.25, 1.0});
    QTest::mouseClick(button, Qt::LeftButton);
    // 1.5 ends as 255, -0.25 as 0 and 1.0 as 255.
    QTRY_COMPARE(canvas.primary_color(), QColor(255, 0, 255));

    auto* portal = dialog->findChild<DesktopColorPortal*>();
    ASSERT_NE(portal, nullptr);
    road.service->set_picked_color(std::nullopt);
    // The spy is connected before the click so that the end of the pick cannot slip past it.
    QSignalSpy ended(portal, &DesktopColorPortal::pick_ended);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(portal->pending());
    ASSERT_TRUE(ended.wait(5000));
    EXPECT_FALSE(portal->pending());
    // Three clicks were made since the count was taken; the cancelled one reached the portal too.
    EXPECT_EQ(road.service->pick_color_requests(), asked + 3);
    EXPECT_EQ(canvas.primary_color(), QColor(255, 0, 255));
    dialog->close();
}

TEST(ScreenColorPortal, WithoutTheScreenshotServiceTheButtonIsDisabledAndSaysWhy) {
    PortalRoad road;
    ASSERT_NE(road.service, nullptr);
    // Comes before the picker is built, so the picker meets a portal without the service from its
    // first moment.
    road.service->set_screenshot_offered(false);
    QTemporaryDir settings;
    set_app_settings_root(settings.path());
    {
        // The inner block destroys the picker before the settings root is changed back and the
        // temporary folder is removed.
        VelmorColorPicker picker(QColor(10, 20, 30));
        picker.show();
        QPushButton* button = pick_button(picker);
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->isEnabled());
        QTRY_VERIFY(!button->toolTip().isEmpty());
        EXPECT_FALSE(button->isEnabled());
        EXPECT_TRUE(button->toolTip().contains(QStringLiteral("portal")));
        const int asked = road.service->pick_color_requests();
        QTest::mouseClick(button, Qt::LeftButton);
        // Lets queued events run, so a request sent by mistake would be counted before the
        // comparison.
        QTest::qWait(0);
        EXPECT_EQ(road.service->pick_color_requests(), asked);
        EXPECT_EQ(picker.currentColor(), QColor(10, 20, 30));
    }
    set_app_settings_root(QString());
}

}  // namespace
}  // namespace velmor::ui
