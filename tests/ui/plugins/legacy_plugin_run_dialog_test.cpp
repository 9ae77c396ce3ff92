// The window that accompanies a running classic plug-in: its three faces,
// progress, the show-window request, the stop button and its one placement
// next to the plug-in's window.

#include "ui/dialogs/legacy_plugin_run_dialog.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace velmor::ui {
namespace {

// Holds one dialog per test and looks its child widgets up by object name on every call, so the
// tests reach labels, bar and buttons without access to the dialog's private members. The tests
// feed in phases, progress and plug-in window rectangles, then read back texts, hidden flags and
// positions. The object names are therefore a contract: renaming a child in the dialog means
// renaming it here too, because findChild returns null for an unknown name.
struct Faces {
    LegacyPluginRunDialog dialog{QStringLiteral("Soft Blur"), nullptr};

    QLabel* message() { return dialog.findChild<QLabel*>(QStringLiteral("legacyPluginRunMessage")); }
    QLabel* hint() { return dialog.findChild<QLabel*>(QStringLiteral("legacyPluginRunHint")); }
    QProgressBar* bar() { return dialog.findChild<QProgressBar*>(QStringLiteral("legacyPluginRunProgressBar")); }
    QPushButton* show_window() { return dialog.findChild<QPushButton*>(QStringLiteral("legacyPluginShowWindowButton")); }
    QPushButton* stop() { return dialog.findChild<QPushButton*>(QStringLiteral("legacyPluginStopButton")); }
};

// These texts embed the name passed to the dialog in Faces and are compared whole, so the two must
// change together.
const QString kStarting = QStringLiteral("Starting Soft Blur...");
const QString kApplying = QStringLiteral("Applying Soft Blur...");
const QString kInWindow = QStringLiteral(
    "Soft Blur is open in its own window. Adjust its settings there and click its OK button to apply it to this layer.");

TEST(LegacyPluginRunDialog, AFreshDialogIsStartingWithABusyBar) {
    Faces faces;
    EXPECT_EQ(faces.dialog.objectName(), QStringLiteral("legacyPluginRunDialog"));
    EXPECT_EQ(faces.dialog.windowTitle(), QStringLiteral("Legacy Photoshop Plug-in"));
    EXPECT_EQ(faces.dialog.windowModality(), Qt::WindowModal);
    EXPECT_TRUE(faces.dialog.testAttribute(Qt::WA_ShowWithoutActivating));
    // Together with WA_ShowWithoutActivating, this keeps the dialog from taking keyboard focus
    // from the plug-in's window.
    EXPECT_TRUE(faces.dialog.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_FALSE(faces.dialog.isVisible());
    EXPECT_EQ(faces.message()->text(), kStarting);
    // The dialog has not been shown yet, so isVisible() would be false for every child; isHidden()
    // reports whether the child itself is hidden.
    EXPECT_TRUE(faces.hint()->isHidden());
    EXPECT_FALSE(faces.bar()->isHidden());
    // With a minimum of 0 as well, a maximum of 0 makes QProgressBar draw a busy indicator instead
    // of a percentage.
    EXPECT_EQ(faces.bar()->maximum(), 0);
    EXPECT_FALSE(faces.bar()->isTextVisible());
    EXPECT_TRUE(faces.show_window()->isHidden());
    EXPECT_EQ(faces.stop()->text(), QStringLiteral("Force Stop Plug-in"));
    // Push buttons in a QDialog are autoDefault unless told otherwise, which would let Enter
    // trigger the stop.
    EXPECT_FALSE(faces.stop()->autoDefault());
    EXPECT_GE(faces.dialog.minimumWidth(), 420);
}

TEST(LegacyPluginRunDialog, PhasesAndTheWindowChooseTheFace) {
    struct Case {
        int phase;
        bool window;
        QString message;
    };
    const QRect window(100, 100, 200, 150);
    // Without a window, 2 and 5 give the applying text and the unknown values 9 and -1 fall back
    // to starting. With a window, 4 and 5 still give applying, while 0, 3 and even 7 give the
    // in-window text.
    for (const Case& item : {Case{0, false, kStarting}, Case{1, false, kStarting}, Case{2, false, kApplying},
                             Case{5, false, kApplying}, Case{9, false, kStarting}, Case{-1, false, kStarting},
                             Case{0, true, kInWindow}, Case{3, true, kInWindow}, Case{4, true, kApplying},
                             Case{5, true, kApplying}, Case{7, true, kInWindow}}) {
        // A new dialog for each case keeps the phase and window of the previous one from leaking
        // in.
        Faces faces;
        faces.dialog.set_phase(static_cast<LegacyPluginPhase>(item.phase));
        if (item.window) {
            faces.dialog.set_plugin_window(window);
            EXPECT_TRUE(faces.dialog.isVisible());
        }
        EXPECT_EQ(faces.message()->text(), item.message) << item.phase << " " << item.window;
        // This button follows the window, not the message: phase 4 with a window says applying yet
        // still offers it.
        EXPECT_EQ(faces.show_window()->isHidden(), !item.window);
        EXPECT_EQ(faces.hint()->isHidden(), item.message != kInWindow);
        EXPECT_EQ(faces.bar()->isHidden(), item.message == kInWindow);
        EXPECT_EQ(faces.stop()->text(),
                  item.message == kApplying ? QStringLiteral("Cancel") : QStringLiteral("Force Stop Plug-in"));
    }
}

TEST(LegacyPluginRunDialog, ProgressTurnsTheBarIntoPercentages) {
    Faces faces;
    // A total of 0 gives no fraction, so the bar stays busy and the face stays on starting.
    faces.dialog.set_progress(5, 0);
    EXPECT_EQ(faces.bar()->maximum(), 0);
    EXPECT_EQ(faces.message()->text(), kStarting);
    // A usable total switches to the applying face without any set_phase call; 3 of 4 becomes 75.
    faces.dialog.set_progress(3, 4);
    EXPECT_EQ(faces.bar()->maximum(), 100);
    EXPECT_EQ(faces.bar()->value(), 75);
    EXPECT_TRUE(faces.bar()->isTextVisible());
    EXPECT_EQ(faces.message()->text(), kApplying);
    EXPECT_EQ(faces.stop()->toolTip(), QStringLiteral("Stops the plug-in. The layer stays unchanged."));
    // Values past the total are held at 100. Multiplying this one by 100 would overflow a 32-bit
    // int, so the scaling needs a wider type.
    faces.dialog.set_progress(2000000000, 1000);
    EXPECT_EQ(faces.bar()->value(), 100);
    faces.dialog.set_progress(-5, 10);
    EXPECT_EQ(faces.bar()->value(), 0);
}

TEST(LegacyPluginRunDialog, TheShowWindowRequestIsTakenOnceAndStopCloses) {
    Faces faces;
    faces.dialog.set_plugin_window(QRect(50, 50, 100, 100));
    QTest::mouseClick(faces.show_window(), Qt::LeftButton);
    // Two clicks before the request is taken still count as one, since taking it clears it.
    QTest::mouseClick(faces.show_window(), Qt::LeftButton);
    EXPECT_TRUE(faces.dialog.take_show_window_request());
    EXPECT_FALSE(faces.dialog.take_show_window_request());
    QTest::mouseClick(faces.stop(), Qt::LeftButton);
    EXPECT_FALSE(faces.dialog.isVisible());
    EXPECT_EQ(faces.dialog.result(), QDialog::Rejected);
    // Once stopped, the dialog stays closed: neither reveal() nor a new window rectangle brings it
    // back.
    faces.dialog.reveal();
    faces.dialog.set_plugin_window(QRect(60, 60, 100, 100));
    EXPECT_FALSE(faces.dialog.isVisible());
}

TEST(LegacyPluginRunDialog, ItSitsBelowAboveOrInsideTheScreenOnce) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // At a ratio of 1.0 device and logical pixels coincide, so the expected positions need no
    // scaling.
    ASSERT_EQ(screen->devicePixelRatio(), 1.0);
    const QRect available = screen->availableGeometry();
    {
        Faces faces;
        const QRect window(available.left() + 100, available.top() + 50, 300, 200);
        faces.dialog.set_plugin_window(window);
        // QRect::bottom() is top + height - 1, so with the window top at 50 the dialog starts at
        // 249 + 8 = 257.
        EXPECT_EQ(faces.dialog.pos().y(), window.bottom() + 8);
        EXPECT_EQ(faces.dialog.pos().x(), (window.left() + window.right()) / 2 - faces.dialog.width() / 2);
        const QPoint first = faces.dialog.pos();
        faces.dialog.set_plugin_window(QRect(available.left() + 10, available.top() + 10, 50, 50));
        EXPECT_EQ(faces.dialog.pos(), first);
    }
    {
        Faces faces;
        // Only about 10 pixels remain below this window, so the dialog goes above it. Centred, its
        // width of at least 420 would run past the right edge, so x is pulled back to fit, but
        // never left of the available area.
        const QRect window(available.right() - 60, available.bottom() - 60, 50, 50);
        faces.dialog.set_plugin_window(window);
        EXPECT_EQ(faces.dialog.pos().y(), window.top() - faces.dialog.height() - 8);
        EXPECT_EQ(faces.dialog.pos().x(), std::max(available.left(), available.right() - faces.dialog.width()));
    }
    {
        // No screen under the window: not moved, and later windows do not move it either.
        Faces faces;
        faces.dialog.move(3, 4);
        // This off-screen rectangle uses up the single placement.
        faces.dialog.set_plugin_window(QRect(-50000, -50000, 100, 100));
        faces.dialog.set_plugin_window(QRect(available.left() + 100, available.top() + 50, 300, 200));
        EXPECT_EQ(faces.dialog.pos(), QPoint(3, 4));
    }
}

}  // namespace
}  // namespace velmor::ui
