// One key press toggles the guarded command once: synthetic shortcut events
// stand in for the platform's double delivery.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include <memory>
#include <optional>

#include "support/stderr_capture.h"
#include "ui/menus/shortcut_double_trigger_guard.h"

namespace velmor::ui {
namespace {

// Sends hand-made shortcut and key release events to a guarded action and counts how many of them
// reach its triggered signal. Guarded holds the action, its guard, a widget that receives the key
// releases and a clock, so a test can send a shortcut, perhaps release the key, wait, and send the
// shortcut again. The result depends on real time, so the timed tests measure their wait and count
// only a run whose wait landed where the expected answer holds. The remaining tests cover direct
// triggers, object labels and the guard's lifetime.
class Guarded {
public:
    explicit Guarded(const QKeySequence& shortcut = QKeySequence(Qt::Key_Q)) {
        action_.setShortcut(shortcut);
        QObject::connect(&action_, &QAction::triggered, [this] { ++toggles; });
        // The action is the guard's parent and deletes it, so no pointer is kept here.
        new ShortcutDoubleTriggerGuard(&action_);
    }

    void shortcut() {
        QShortcutEvent event(action_.shortcut(), false);
        QCoreApplication::sendEvent(&action_, &event);
        // Restarted after delivery, so the measured wait leaves out the time the delivery itself
        // took.
        since_.restart();
        // The zero-delay restart of the guard's timer runs here.
        QCoreApplication::processEvents();
    }
    // The release goes to a separate widget, not to the action, so the guard has to notice key
    // releases sent to other objects.
    void release_key() {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Q, Qt::NoModifier);
        QCoreApplication::sendEvent(&receiver_, &release);
    }
    // Milliseconds since the last shortcut, after waiting at least `ms`.
    qint64 wait(int ms) {
        // qWait can overrun on a busy machine, so callers judge a run by the elapsed time
        // returned, not by the time they asked for.
        QTest::qWait(ms);
        return since_.elapsed();
    }

    QAction& action() { return action_; }
    int toggles = 0;

private:
    QAction action_;
    QWidget receiver_;
    QElapsedTimer since_;
};

TEST(ShortcutDoubleTriggerGuard, ASecondDeliveryOfOnePressIsDropped) {
    test::StderrCapture capture;
    Guarded guarded;
    guarded.shortcut();
    guarded.shortcut();
    EXPECT_EQ(guarded.toggles, 1);
    guarded.release_key();
    guarded.shortcut();
    EXPECT_EQ(guarded.toggles, 1) << "within 200 ms even a released key is dropped";
    EXPECT_TRUE(capture.text().isEmpty()) << "no trace without VELMOR_QUICK_MASK_TRACE=1";
}

// A scenario whose wait fell outside its band under load runs again on a fresh guard.
struct Timed {
    int wait_ms;
    qint64 band_low;
    qint64 band_high;
    bool release;
    int expected_toggles;
    const char* what;
};

TEST(ShortcutDoubleTriggerGuard, TheKeyReleaseAndTheTimeDecide) {
    // The second case may start its band at 0 because a shorter wait without a release is dropped
    // as well. The third shows that from 500 ms on no release is needed.
    const Timed cases[] = {
        {300, 200, 499, true, 2, "released, 300 ms later: accepted"},
        {300, 0, 499, false, 1, "not released, 300 ms later: dropped"},
        {600, 500, 100000, false, 2, "600 ms later: always accepted"},
    };
    for (const Timed& c : cases) {
        std::optional<int> toggles;
        for (int attempt = 0; attempt < 5 && !toggles; ++attempt) {
            Guarded guarded;
            guarded.shortcut();
            if (c.release) {
                guarded.release_key();
            }
            const qint64 waited = guarded.wait(c.wait_ms);
            guarded.shortcut();
            // The second shortcut has already been sent here; a wait outside the band only
            // discards its count and leads to another of at most five attempts.
            if (waited >= c.band_low && waited <= c.band_high) {
                toggles = guarded.toggles;
            }
        }
        ASSERT_TRUE(toggles.has_value()) << c.what << ": the waits never fell in their band";
        EXPECT_EQ(*toggles, c.expected_toggles) << c.what;
    }
}

TEST(ShortcutDoubleTriggerGuard, DirectTriggersAlwaysRunAndLeaveTheTimingAlone) {
    Guarded guarded;
    // trigger() sends no shortcut event, so two calls in a row both count.
    guarded.action().trigger();
    guarded.action().trigger();
    EXPECT_EQ(guarded.toggles, 2);
    // The first shortcut after direct triggers is still the first one.
    guarded.shortcut();
    EXPECT_EQ(guarded.toggles, 3);
}

TEST(ShortcutDoubleTriggerGuard, ATwoKeyShortcutNeverCountsAsReleased) {
    std::optional<int> toggles;
    for (int attempt = 0; attempt < 5 && !toggles; ++attempt) {
        // Releasing Q after 300 ms would let a one-key shortcut through again; with a two-key
        // sequence the same release changes nothing and the count stays 1.
        Guarded guarded(QKeySequence(QStringLiteral("Q, W")));
        guarded.shortcut();
        guarded.release_key();
        const qint64 waited = guarded.wait(300);
        guarded.shortcut();
        if (waited >= 200 && waited < 500) {
            toggles = guarded.toggles;
        }
    }
    ASSERT_TRUE(toggles.has_value());
    EXPECT_EQ(*toggles, 1);
}

TEST(ShortcutDoubleTriggerGuard, ObjectLabels) {
    QWidget field;
    field.setObjectName(QStringLiteral("nameField"));
    field.setAttribute(Qt::WA_InputMethodEnabled, true);
    QObject plain;
    EXPECT_EQ(ShortcutDoubleTriggerGuard::object_label(nullptr), QStringLiteral("(none)"));
    EXPECT_EQ(ShortcutDoubleTriggerGuard::object_label(&plain), QStringLiteral("QObject"));
    EXPECT_EQ(ShortcutDoubleTriggerGuard::object_label(&field),
              QStringLiteral("QWidget 'nameField' (input method on)"));
}

TEST(ShortcutDoubleTriggerGuard, TheGuardGoesWithItsAction) {
    auto action = std::make_unique<QAction>();
    // QPointer turns null when its object is destroyed, so the deletion can be checked without
    // touching freed memory.
    QPointer<ShortcutDoubleTriggerGuard> guard = new ShortcutDoubleTriggerGuard(action.get());
    action.reset();
    EXPECT_TRUE(guard.isNull());
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Q, Qt::NoModifier);
    QWidget receiver;
    QCoreApplication::sendEvent(&receiver, &release);  // no filter of a dead guard runs
}

}  // namespace
}  // namespace velmor::ui
