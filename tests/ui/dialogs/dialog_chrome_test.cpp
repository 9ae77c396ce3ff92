// The themed frame and remembered positions, driven through the real title
// bar of a dialog run at the window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "support/window_harness.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/theme_manager.h"
#include "ui/shell/ui_text_size.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::WindowHarness;

// Builds a dialog that already has the frame on it. The dialog is a direct member while its parent
// is the harness window, so the harness has to be declared before this struct: the dialog is then
// destroyed first and leaves its parent's child list. In the other order the window would delete a
// child that does not live on the heap.
struct ChromedDialog {
    ChromedDialog(QWidget* parent, const QString& name, DialogChromeCloseMode mode = DialogChromeCloseMode::Close)
        : dialog(parent) {
        dialog.setObjectName(name);
        auto* outer = new QVBoxLayout(&dialog);
        // The chrome is given the outer layout and hands back the layout meant for the body, so
        // widgets go into content and not into outer.
        content = install_dark_dialog_chrome(dialog, outer, QStringLiteral("Chromed Probe"), mode);
        content->addWidget(new QLabel(QStringLiteral("Body"), &dialog));
    }
    QDialog dialog;
    QVBoxLayout* content = nullptr;
};

// Drags the title bar by the offset, as a person does, then closes the dialog.
void drag_title_bar_and_close(QWidget& widget, QPoint offset) {
    QTest::qWait(10);  // the placement after showing
    auto* bar = widget.findChild<QWidget*>(QStringLiteral("dialogChromeTitleBar"));
    ASSERT_NE(bar, nullptr);
    // In the bar's own coordinates. 17 is half of the bar height of 34 that BuildsTheThemedFrame
    // checks, so the press lands midway down the bar.
    const QPoint start(60, 17);
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(bar, start + offset);
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, start + offset);
    QTest::qWait(10);
    // Ends the exec_dialog() call that is waiting on this dialog. The cast is unchecked, so the
    // helper may be handed nothing but a QDialog.
    static_cast<QDialog&>(widget).reject();
}

// Works in two stages: the parts are found by object name before anything is shown, then sizes and
// clicks are checked from inside the running dialog. The same close button answers Rejected in the
// default mode and Accepted in ApplyAndClose mode.
TEST(DialogChrome, BuildsTheThemedFrame) {
    WindowHarness harness;
    ChromedDialog chromed(&harness.window(), QStringLiteral("kitChromeDialog"));
    QDialog& dialog = chromed.dialog;
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    auto* bar = dialog.findChild<QWidget*>(QStringLiteral("dialogChromeTitleBar"));
    ASSERT_NE(bar, nullptr);
    auto* close = dialog.findChild<QToolButton*>(QStringLiteral("dialogChromeCloseButton"));
    ASSERT_NE(close, nullptr);
    auto* title = dialog.findChild<QLabel*>(QStringLiteral("dialogChromeTitleLabel"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Chromed Probe"));
    EXPECT_EQ(close->toolTip(), QStringLiteral("Close"));
    EXPECT_FALSE(dialog.findChild<QLabel*>(QStringLiteral("dialogChromeVelmorBadge"))->pixmap().isNull());
    // Tokens resolved against the palette; none left over.
    EXPECT_FALSE(dialog.styleSheet().contains(QLatin1Char('@')));
    EXPECT_TRUE(dialog.styleSheet().contains(theme().window_bg.name()));
    // The template with its @ names stays on the dialog as a property, apart from the resolved
    // sheet checked above.
    EXPECT_TRUE(dialog.property("velmor.styleTemplate").toString().contains(QStringLiteral("@window_bg")));

    DialogAnswerer answerer;
    // The answer is registered before exec_dialog(), because that call does not return until the
    // dialog has closed. The lambda runs inside it.
    answerer.expect("kitChromeDialog", [&](QWidget&) {
        QTest::qWait(10);
        // Sizes are read here and not earlier because the layout settles them once the dialog is
        // shown.
        EXPECT_EQ(bar->height(), 34);
        EXPECT_EQ(close->size(), QSize(46, 34));
        QTest::mouseClick(close, Qt::LeftButton);
    });
    EXPECT_EQ(exec_dialog(dialog), QDialog::Rejected);
    EXPECT_TRUE(answerer.all_answered());

    ChromedDialog applying(&harness.window(), QStringLiteral("kitApplyDialog"), DialogChromeCloseMode::ApplyAndClose);
    auto* apply = applying.dialog.findChild<QToolButton*>(QStringLiteral("dialogChromeCloseButton"));
    EXPECT_EQ(apply->toolTip(), QStringLiteral("Apply and Close"));
    answerer.expect("kitApplyDialog", [&](QWidget&) { QTest::mouseClick(apply, Qt::LeftButton); });
    EXPECT_EQ(exec_dialog(applying.dialog), QDialog::Accepted);
}

// The same dialog is run three times: nudged, moved, and left alone. The distance that counts is
// the sum of both axes: (2, 0) gives 2 and is ignored, while (2, 1) gives 3 and is stored although
// neither axis reaches three.
TEST(DialogPositions, AThreePixelMoveIsRememberedAndTwoPixelsAreNot) {
    WindowHarness harness;
    ChromedDialog chromed(&harness.window(), QStringLiteral("kitMoveDialog"));
    DialogAnswerer answerer;
    QPoint centred;
    answerer.expect("kitMoveDialog", [&](QWidget& widget) {
        QTest::qWait(10);
        // Taken after the wait, so it is the placed position that the later runs are measured
        // against.
        centred = widget.pos();
        drag_title_bar_and_close(widget, QPoint(2, 0));
    });
    (void)exec_dialog(chromed.dialog);
    ASSERT_TRUE(answerer.all_answered());
    EXPECT_FALSE(harness.settings_bytes().contains("kitMoveDialog"));

    QPoint moved_to;
    answerer.expect("kitMoveDialog", [&](QWidget& widget) {
        drag_title_bar_and_close(widget, QPoint(2, 1));
        // Read after the dialog was rejected. It is hidden by then but still alive, because
        // chromed owns it, and pos() keeps its last value.
        moved_to = widget.pos();
    });
    (void)exec_dialog(chromed.dialog);
    ASSERT_TRUE(answerer.all_answered());
    const QByteArray ini = harness.settings_bytes();
    EXPECT_TRUE(ini.contains("[dialogPositions]")) << ini.constData();
    // QSettings turns the first part of a key into the INI section and joins the deeper parts with
    // a backslash, so dialogPositions/kitMoveDialog/moved reads like this under [dialogPositions].
    EXPECT_TRUE(ini.contains("kitMoveDialog\\moved=true")) << ini.constData();
    EXPECT_TRUE(ini.contains(QStringLiteral("kitMoveDialog\\pos=@Point(%1 %2)")
                                 .arg(moved_to.x())
                                 .arg(moved_to.y())
                                 .toLatin1()))
        << ini.constData();
    // The sum is (2, 1) and not (4, 1): the ignored first drag left no trace, and the second run
    // started from the centre again.
    EXPECT_EQ(moved_to, centred + QPoint(2, 1));

    // Shown again where it was left; closing unmoved keeps the memory.
    QPoint reopened;
    answerer.expect("kitMoveDialog", [&](QWidget& widget) {
        QTest::qWait(10);
        reopened = widget.pos();
        static_cast<QDialog&>(widget).reject();
    });
    (void)exec_dialog(chromed.dialog);
    EXPECT_EQ(reopened, moved_to);
    EXPECT_TRUE(harness.settings_bytes().contains("kitMoveDialog\\moved=true"));
}

// Plants a stored position as if the box had once been moved, then shows that the box ignores it
// and that the entry is gone afterwards.
TEST(DialogPositions, MessageBoxesAreCentredAndForgetStoredPositions) {
    WindowHarness harness;
    {
        // The block ends the life of this QSettings before the box is shown, which writes the
        // planted values out first.
        QSettings settings = app_settings();
        settings.setValue(QStringLiteral("dialogPositions/kitNoticeBox/pos"), QPoint(3, 4));
        settings.setValue(QStringLiteral("dialogPositions/kitNoticeBox/moved"), true);
    }
    DialogAnswerer answerer;
    QRect box_frame;
    answerer.expect("kitNoticeBox", [&](QWidget& widget) {
        QTest::qWait(10);
        box_frame = widget.frameGeometry();
        static_cast<QDialog&>(widget).accept();
    });
    show_information_message(&harness.window(), QStringLiteral("Notice"), QStringLiteral("Centred."),
                             QStringLiteral("kitNoticeBox"));
    ASSERT_TRUE(answerer.all_answered());
    const QPoint window_centre = harness.window().frameGeometry().center();
    // One pixel of slack, since QRect::center() works in whole pixels. A width of 200 from x = 0
    // has its centre at 99, a width of 201 at 100, so odd and even sizes cannot line up exactly.
    EXPECT_LE(std::abs(box_frame.center().x() - window_centre.x()), 1);
    EXPECT_LE(std::abs(box_frame.center().y() - window_centre.y()), 1);
    EXPECT_FALSE(harness.settings_bytes().contains("kitNoticeBox"));
}

TEST(DialogPositions, ALargerInterfaceTextSizeGrowsDialogsButNeverShrinksThem) {
    WindowHarness harness;
    // The text size outlives the dialogs made here, so it is put back in a destructor, which also
    // runs when the test is left early.
    struct Restore {
        ~Restore() { set_ui_text_size_percent(100); }
    } restore;
    for (const int percent : {100, 125}) {
        SCOPED_TRACE(percent);
        set_ui_text_size_percent(percent);
        QDialog dialog(&harness.window());
        dialog.setObjectName(QStringLiteral("kitGrowingDialog"));
        auto* layout = new QVBoxLayout(&dialog);
        auto* body = new QLabel(QStringLiteral("Body"), &dialog);
        body->setMinimumSize(400, 300);
        layout->addWidget(body);
        // Deliberately smaller than the body's minimum of 400 by 300, so that any growth is plain
        // to see.
        dialog.resize(100, 80);
        remember_dialog_position(dialog);
        // At 100 percent the size given above is left alone, even though the body does not fit. At
        // 125 the dialog has to be at least as large as the body; layout margins may add more,
        // hence the lower bounds.
        if (percent == 100) {
            EXPECT_EQ(dialog.size(), QSize(100, 80));
        } else {
            EXPECT_GE(dialog.width(), 400);
            EXPECT_GE(dialog.height(), 300);
        }
    }
}

TEST(DialogPositions, ADialogWiderThanTheScreenStandsAtItsLeftEdge) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    QDialog dialog;
    dialog.resize(area.width() + 300, 100);
    // The dialog is 300 pixels wider than the area, so both edges cannot fit. The left one wins: x
    // falls back from 50 to the area's edge, while y fits and stays at 10.
    const QPoint placed = keep_dialog_position_on_screen(dialog, QPoint(area.x() + 50, area.y() + 10));
    EXPECT_EQ(placed, QPoint(area.x(), area.y() + 10));
    dialog.resize(200, 100);
    // Now it fits, and each axis is pulled in by itself. On an area 1920 wide starting at 0, x
    // becomes 1920 - 200 = 1720, and y rises from 40 above the area to its top.
    EXPECT_EQ(keep_dialog_position_on_screen(dialog, QPoint(area.right() + 500, area.y() - 40)),
              QPoint(area.x() + area.width() - 200, area.y()));
}

}  // namespace
}  // namespace velmor::ui
