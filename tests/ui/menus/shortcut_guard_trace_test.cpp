// The guard's trace under "VELMOR_QUICK_MASK_TRACE=1": it names the guarded
// key and the triggers, and of input-method text only its length, so what a
// person types into another field never reaches standard error.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include "support/scoped_env.h"
#include "support/stderr_capture.h"
#include "ui/menus/shortcut_double_trigger_guard.h"

namespace velmor::ui {
namespace {

// Turns the trace on, gives a line edit the focus and sends it input-method text and key presses,
// then triggers a guarded action twice by shortcut and once directly. The captured standard error
// is then searched for what has to appear and for what must not. The variable has to be set before
// the first guard event, and the field needs the focus before the events are sent.
TEST(ShortcutGuardTrace, TracesTheGuardedKeyAndOnlyLengthsOfTypedText) {
    // Read once per process, on the first trace: this program's only test sets it.
    const test::ScopedEnv trace("VELMOR_QUICK_MASK_TRACE", "1");
    QLineEdit field;
    field.setObjectName(QStringLiteral("passwordField"));
    field.show();
    field.activateWindow();
    field.setFocus();
    // Focus reaches the field only once its window is active, and the focus check after this
    // relies on that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field));
    ASSERT_EQ(QGuiApplication::focusObject(), &field);

    QAction action;
    action.setShortcut(QKeySequence(Qt::Key_Q));
    int toggles = 0;
    QObject::connect(&action, &QAction::triggered, [&toggles] { ++toggles; });
    new ShortcutDoubleTriggerGuard(&action);

    // Started after the set-up, so output from showing the window stays out of the text whose
    // lines are checked at the end.
    test::StderrCapture capture;
    QInputMethodEvent composing(QStringLiteral("secr"), {});
    QCoreApplication::sendEvent(&field, &composing);
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("hunter2"));
    QCoreApplication::sendEvent(&field, &committed);
    // X is not the guarded key; its press must leave no line, which the count of one key press
    // checks below.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QCoreApplication::sendEvent(&field, &other);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
    QCoreApplication::sendEvent(&field, &press);
    QShortcutEvent first(QKeySequence(Qt::Key_Q), false);
    QCoreApplication::sendEvent(&action, &first);
    // No key release was sent since the first shortcut, so this one is dropped for that reason.
    QShortcutEvent second(QKeySequence(Qt::Key_Q), false);
    QCoreApplication::sendEvent(&action, &second);
    action.trigger();
    const QString text = capture.text();

    // One accepted shortcut plus the direct trigger make two; the dropped shortcut adds nothing.
    EXPECT_EQ(toggles, 2);
    EXPECT_FALSE(text.contains(QStringLiteral("hunter2"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("secr"))) << text.toStdString();
    // The lengths are those of the texts sent above, 4 for the composing text and 7 for the
    // committed one.
    EXPECT_TRUE(text.contains(QStringLiteral("preedit 4 characters"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("commit 7 characters"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("key press, time"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("to QLineEdit 'passwordField' (input method on)"))) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("key press")), 1) << "only the guarded key is traced\n" << text.toStdString();
    // With no earlier shortcut trigger to measure from, the trace gives -1 as the time.
    EXPECT_TRUE(text.contains(QStringLiteral("shortcut trigger accepted (-1 ms after the previous one)")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("shortcut trigger dropped: ")));
    EXPECT_TRUE(text.contains(QStringLiteral("key not released")));
    EXPECT_EQ(text.count(QStringLiteral("triggered directly (menu, toolbox button or script)")), 1);
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("[quick-mask "))) << line.toStdString();
    }
}

}  // namespace
}  // namespace velmor::ui
