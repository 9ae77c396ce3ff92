// Even button rows by role, and progress titles that fit their window.

#include <gtest/gtest.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "support/window_harness.h"
#include "ui/dialogs/dialog_utils.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::WindowHarness;

// A button whose size hint the test sets.
class HintedButton : public QPushButton {
public:
    // Created without a parent; the button box takes ownership when the button is added.
    HintedButton(const QString& text, int hint) : QPushButton(text), hint_(hint) {}
    void set_hint(int hint) {
        hint_ = hint;
        // Tells the layout that the size hint changed; otherwise it could go on using a cached
        // one.
        updateGeometry();
    }
    [[nodiscard]] QSize sizeHint() const override { return {hint_, 24}; }

private:
    int hint_;
};

// The member initializers create the four buttons before the constructor body adds them to the
// box. From then on the dialog owns the box and the box owns the buttons, so the raw pointers stay
// valid as long as the dialog and nothing here deletes them.
struct Row {
    explicit Row(QWidget* parent) : dialog(parent) {
        // The answerer in the run test names the dialog by this string, so the two must match.
        dialog.setObjectName(QStringLiteral("kitButtonRowDialog"));
        auto* layout = new QVBoxLayout(&dialog);
        box = new QDialogButtonBox(&dialog);
        layout->addWidget(box);
        box->addButton(ok, QDialogButtonBox::AcceptRole);
        box->addButton(cancel, QDialogButtonBox::RejectRole);
        box->addButton(help, QDialogButtonBox::HelpRole);
        box->addButton(reset, QDialogButtonBox::ResetRole);
    }
    QDialog dialog;
    QDialogButtonBox* box = nullptr;
    HintedButton* ok = new HintedButton(QStringLiteral("OK"), 80);
    HintedButton* cancel = new HintedButton(QStringLiteral("Cancel"), 96);
    HintedButton* help = new HintedButton(QStringLiteral("Help"), 60);
    HintedButton* reset = new HintedButton(QStringLiteral("Reset"), 140);
};

TEST(DialogButtonRows, RolesDecideTheCommonWidthInARunDialog) {
    WindowHarness harness;
    Row row(&harness.window());
    DialogAnswerer answerer;
    // Registered before exec_dialog because that call blocks until the dialog closes. The checks
    // thus see the widths as they are while the dialog runs.
    answerer.expect("kitButtonRowDialog", [&](QWidget& widget) {
        // OK asks for 80 and Cancel for 96, so 96 is the common width and Help is raised to it
        // from 60. Reset's 140 does not count, or the others would be 140 wide.
        EXPECT_EQ(row.ok->minimumWidth(), 96);
        EXPECT_EQ(row.cancel->minimumWidth(), 96);
        EXPECT_EQ(row.help->minimumWidth(), 96);
        EXPECT_EQ(row.reset->minimumWidth(), 0);  // wider already: keeps its own
        EXPECT_GE(row.ok->width(), 96);
        // Closes the dialog, which lets exec_dialog return Accepted.
        static_cast<QDialog&>(widget).accept();
    });
    EXPECT_EQ(exec_dialog(row.dialog), QDialog::Accepted);
    // Without this, a handler that never ran would leave its width checks silently skipped.
    EXPECT_TRUE(answerer.all_answered());
}

TEST(DialogButtonRows, EveningFollowsTextChangesAndSkipsHiddenButtons) {
    Row row(nullptr);
    equalize_dialog_button_widths(row.box);
    // A second pass must give the same result, although the minimum widths now hold what the first
    // pass set.
    equalize_dialog_button_widths(row.box);
    EXPECT_EQ(row.ok->minimumWidth(), 96);
    row.cancel->set_hint(120);
    equalize_dialog_button_widths(row.box);
    EXPECT_EQ(row.ok->minimumWidth(), 120);
    EXPECT_EQ(row.help->minimumWidth(), 120);
    // The common width can also shrink: 80 and 90 give 90. Minimums left by an earlier pass must
    // not count as the buttons' own widths, or the row would stay at 120.
    row.cancel->set_hint(90);
    equalize_dialog_button_widths(row.box);
    EXPECT_EQ(row.ok->minimumWidth(), 90);
    // A width the caller set after evening counts as the button's own.
    row.help->setMinimumWidth(110);
    equalize_dialog_button_widths(row.box);
    EXPECT_EQ(row.help->minimumWidth(), 110);
    // Help's own 110 does not lift the others, so a help button follows the common width without
    // helping to set it.
    EXPECT_EQ(row.ok->minimumWidth(), 90);
    // Hidden buttons neither count nor change; fixed-width buttons are left alone.
    row.cancel->hide();
    // The dialog is never shown here, so isVisible() is false for all four buttons; the explicit
    // hide() is what sets Cancel apart. If its 300 counted, Help would grow past 110.
    row.cancel->set_hint(300);
    row.ok->setMaximumWidth(50);
    equalize_dialog_button_widths(row.box);
    EXPECT_EQ(row.cancel->minimumWidth(), 90);
    EXPECT_EQ(row.help->minimumWidth(), 110);
    // A null box is accepted and ignored.
    equalize_dialog_button_widths(nullptr);
}

TEST(ProgressDialogTitles, ShortNamesStayWholeAndLongOnesAreCutInTheMiddle) {
    QDialog dialog;
    const int reserved = progress_dialog_title_reserved_width(dialog);
    const int cap = progress_dialog_title_width_cap(dialog);
    EXPECT_GE(reserved, 200);
    const FittedProgressTitle short_title =
        fit_progress_dialog_title(dialog, QStringLiteral("Opening %1"), QStringLiteral("a.png"));
    EXPECT_EQ(short_title.title, QStringLiteral("Opening a.png"));
    // The window must be wide enough for the reserved part plus the whole title, but is never
    // asked to exceed the cap.
    EXPECT_EQ(short_title.minimum_width,
              std::min(cap, reserved + progress_dialog_title_text_width(dialog, QStringLiteral("Opening a.png"))));

    const QString long_name = QString(300, QLatin1Char('x')) + QStringLiteral(".png");
    const FittedProgressTitle cut = fit_progress_dialog_title(dialog, QStringLiteral("Opening %1"), long_name);
    EXPECT_EQ(cut.minimum_width, cap);
    // The name is shortened, not the text around it. Its start and its end both survive, so the
    // file extension can still be read.
    EXPECT_TRUE(cut.title.startsWith(QStringLiteral("Opening x")));
    EXPECT_TRUE(cut.title.contains(QChar(0x2026)));
    EXPECT_TRUE(cut.title.endsWith(QStringLiteral(".png")));

    // This template has no %1 and the name is empty, so there is nothing to shorten: the title
    // stays whole even though it is too long, and just the width is limited.
    const FittedProgressTitle capped = fit_progress_dialog_title(dialog, QString(300, QLatin1Char('y')), QString());
    EXPECT_EQ(capped.title, QString(300, QLatin1Char('y')));
    EXPECT_EQ(capped.minimum_width, cap);

    // Applies both results of the fit to the dialog, the title and the minimum width.
    set_progress_dialog_title(dialog, QStringLiteral("Opening %1"), long_name);
    EXPECT_EQ(dialog.windowTitle(), cut.title);
    EXPECT_EQ(dialog.minimumWidth(), cap);
}

}  // namespace
}  // namespace velmor::ui

namespace velmor::ui {
namespace {

TEST(HeldWindowSizes, AWindowPutBackIsCorrectedThreeTimes) {
    QWidget hidden;
    hidden.resize(200, 100);
    resize_window_and_hold(hidden, QSize(300, 150));
    EXPECT_EQ(hidden.size(), QSize(300, 150));
    // A hidden window is resized at once and gets no helper object to watch over its size.
    EXPECT_EQ(hidden.findChild<QObject*>(QStringLiteral("velmorHeldWindowSize")), nullptr);

    QWidget window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    resize_window_and_hold(window, QSize(320, 160));
    // Rounds 0 to 2 each undo the resize and return to 320 by 160. In round 3 the corrections are
    // used up and 200 by 100 stays, so a window system that insists cannot cause an endless tug of
    // war.
    for (int round = 0; round < 4; ++round) {
        window.resize(200, 100);  // the window system restores the old size
        // Runs the event loop, so a correction that is not made at once has time to happen before
        // the size is checked.
        QTest::qWait(5);
        EXPECT_EQ(window.size(), round < 3 ? QSize(320, 160) : QSize(200, 100)) << round;
    }
}

TEST(WindowSettling, AVisibleWindowSettlesAndAHiddenOneDoesNot) {
    QWidget window;
    // A window that was never shown cannot settle, so the result is false whatever time is
    // allowed.
    EXPECT_FALSE(wait_for_window_to_settle(window, 100));
    window.resize(120, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // With no time allowed, a window that is already exposed still counts as settled.
    EXPECT_TRUE(wait_for_window_to_settle(window, 0));
    EXPECT_TRUE(wait_for_window_to_settle(window, 500));
}

}  // namespace
}  // namespace velmor::ui
