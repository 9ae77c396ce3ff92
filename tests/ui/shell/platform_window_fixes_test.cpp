// The platform fixes: when the Wayland ones apply (decided from a platform
// name and Qt version given here, as offscreen runs cannot show them), the
// popup anchor's scaling, and a window under a modal dialog showing the
// arrow and getting its own cursor back afterwards.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <tuple>
#include <vector>

#include "ui/shell/platform_window_fixes.h"

namespace velmor::ui {
namespace {

TEST(PlatformWindowFixes, ThePopupAnchorFixIsForWaylandWithQt611AndAScale) {
    const std::vector<std::tuple<const char*, QVersionNumber, double, bool>> cases = {
        {"wayland", QVersionNumber(6, 11, 2), 1.5, true},
        {"Wayland-EGL", QVersionNumber(6, 11, 0), 2.0, true},
        {"wayland", QVersionNumber(6, 12, 0), 1.5, false},
        {"wayland", QVersionNumber(6, 10, 9), 1.5, false},
        {"wayland", QVersionNumber(6, 11, 2), 1.0000005, false},
        {"xcb", QVersionNumber(6, 11, 2), 1.5, false},
        {"offscreen", QVersionNumber(6, 4, 2), 1.5, false},
    };
    for (const auto& [platform, version, scale, needed] : cases) {
        EXPECT_EQ(wayland_popup_anchor_fix_needed(QString::fromLatin1(platform), version, scale), needed)
            << platform << " " << version.toString().toStdString() << " " << scale;
    }
}

TEST(PlatformWindowFixes, ThePointerCursorFixIsForWaylandBeforeQt610) {
    EXPECT_TRUE(wayland_pointer_cursor_fix_needed("wayland", QVersionNumber(6, 4, 2)));
    EXPECT_TRUE(wayland_pointer_cursor_fix_needed("WAYLAND", QVersionNumber(6, 9, 9)));
    EXPECT_FALSE(wayland_pointer_cursor_fix_needed("wayland", QVersionNumber(6, 10, 0)));
    EXPECT_FALSE(wayland_pointer_cursor_fix_needed("xcb", QVersionNumber(6, 4, 2)));
}

TEST(PlatformWindowFixes, AnchorRectanglesScaleWithHalvesAwayFromZero) {
    EXPECT_EQ(scale_popup_anchor_rect(QRect(10, 21, 101, 31), 1.5), QRect(15, 32, 152, 47));
    EXPECT_EQ(scale_popup_anchor_rect(QRect(-3, 0, 1, 1), 1.5), QRect(-5, 0, 2, 2));
    EXPECT_EQ(scale_popup_anchor_rect(QRect(4, 4, 8, 8), 1.0), QRect(4, 4, 8, 8));
}

TEST(PlatformWindowFixes, TheEffectiveCursorIsTheNearestSetOneAndTheArrowWhenDisabled) {
    QWidget top;
    top.setCursor(Qt::CrossCursor);
    QWidget middle(&top);
    QWidget leaf(&middle);
    EXPECT_EQ(effective_widget_cursor(leaf).shape(), Qt::CrossCursor);
    middle.setCursor(Qt::IBeamCursor);
    EXPECT_EQ(effective_widget_cursor(leaf).shape(), Qt::IBeamCursor);
    middle.setEnabled(false);
    EXPECT_EQ(effective_widget_cursor(leaf).shape(), Qt::ArrowCursor);
}

TEST(PlatformWindowFixes, AWindowUnderAModalDialogShowsTheArrowAndGetsItsCursorBack) {
    const std::unique_ptr<QObject> filter(create_blocked_window_cursor_filter(nullptr));
    qApp->installEventFilter(filter.get());
    QWidget window;
    window.setCursor(Qt::CrossCursor);
    window.resize(200, 150);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWindow* handle = window.windowHandle();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->cursor().shape(), Qt::CrossCursor);

    auto dialog = std::make_unique<QDialog>();
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QCoreApplication::processEvents();
    EXPECT_EQ(handle->cursor().shape(), Qt::ArrowCursor);
    // A cursor the tool sets meanwhile does not show through the dialog.
    window.setCursor(Qt::SizeAllCursor);
    QCoreApplication::processEvents();
    EXPECT_EQ(handle->cursor().shape(), Qt::ArrowCursor);

    dialog->hide();
    dialog.reset();
    QCoreApplication::processEvents();
    EXPECT_NE(handle->cursor().shape(), Qt::ArrowCursor);
    qApp->removeEventFilter(filter.get());
}

}  // namespace
}  // namespace velmor::ui
