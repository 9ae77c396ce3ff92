// The window services off macOS: the dialog anchor stays out, the coalescing
// switch is Qt's event compression, the pointer moves through Qt, and the
// screens report the HDR defaults.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

#include "ui/canvas/pointer_history.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/display_hdr_info.h"

namespace velmor::ui {
namespace {

TEST(DialogAnchor, NoAnchorIsInstalledOffMacOs) {
    QWidget parent;
    // The parent owns the dialog and deletes it, so the test must not.
    auto* dialog = new QDialog(&parent);
    keep_dialog_above_parent_window(*dialog);
    // The second call shows that repeating the request adds nothing either.
    keep_dialog_above_parent_window(*dialog);
    EXPECT_FALSE(dialog->property("velmor.macDialogAnchorInstalled").isValid());
    EXPECT_TRUE(dialog->children().isEmpty());
}

TEST(MouseCoalescing, TheSwitchKeepsItsValueAndQtsCompressionFollows) {
    const bool original = QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents);
    // The setter returns the previous value, so each call below checks what the one before it
    // stored.
    const bool first = set_mac_mouse_coalescing_enabled(false);
    EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents));
    EXPECT_FALSE(set_mac_mouse_coalescing_enabled(true));
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents));
    EXPECT_TRUE(set_mac_mouse_coalescing_enabled(true));
    EXPECT_TRUE(set_mac_mouse_coalescing_enabled(first));
    EXPECT_EQ(QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents), first);
    // The switch and Qt's attribute may have disagreed at the start, so the attribute gets its own
    // restore for later tests.
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, original);
}

TEST(MouseCoalescing, TheUncompressedInputScopePutsTheSwitchBack) {
    const bool before = set_mac_mouse_coalescing_enabled(true);
    {
        UncompressedPointerInputScope scope;
        scope.set_engaged(true);
        EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents));
    }
    // The returned true is the value the ended scope put back; the same call then restores the
    // setting from before the test.
    EXPECT_TRUE(set_mac_mouse_coalescing_enabled(before));
}

TEST(PointerMove, MovesTheCursorToTheGlobalPoint) {
    const QRect area = QGuiApplication::primaryScreen()->geometry();
    // Two different targets ensure that at least one needs a real move. Offsets start at the
    // screen's corner, which need not be the global origin.
    for (const QPoint target : {area.topLeft() + QPoint(10, 20), area.center()}) {
        move_pointer_to_global_position(target);
        EXPECT_EQ(QCursor::pos(), target);
    }
}

TEST(ScreenHdr, NullAndOffScreenScreensGiveTheDefaults) {
    // The cast gives both list entries the same type, without which the list's element type cannot
    // be deduced.
    for (QScreen* screen : {static_cast<QScreen*>(nullptr), QGuiApplication::primaryScreen()}) {
        const ScreenHdrQuery query = query_screen_hdr(screen);
        EXPECT_FALSE(query.queried);
        EXPECT_FALSE(query.hdr_enabled);
        // A headroom of 1.0 means nothing brighter than SDR white.
        EXPECT_EQ(query.headroom, 1.0);
        EXPECT_EQ(query.potential_headroom, 1.0);
        EXPECT_FALSE(query.sdr_white_nits || query.peak_nits || query.full_frame_nits || query.min_nits);
        EXPECT_FALSE(query.remote_session);
    }
    const std::vector<ScreenHdrInfo> screens = query_display_hdr_info();
    ASSERT_FALSE(screens.empty());
    // The primary screen must come first in the list.
    EXPECT_TRUE(screens.front().primary);
    EXPECT_FALSE(screens.front().hdr.queried);
}

}  // namespace
}  // namespace velmor::ui
