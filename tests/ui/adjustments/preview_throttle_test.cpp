/*
 * Checks the adjustment previews from the inside out. The first tests drive the coalescing emitter
 * alone with a plain int as the request: scheduled values collapse into the newest one, which is
 * delivered when a waiting window ends. The next group opens a whole dialog frame, changes its
 * controls from a hook, and compares the logged previews with the value the dialog returns. The
 * last tests cover tab order and the gradient slider. Delayed deliveries need a running Qt event
 * loop, so the tests wait with calls that keep it turning.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QObject>
#include <QSlider>
#include <QTest>

#include <memory>
#include <vector>

#include "adjustment_dialog_support.h"
#include "ui/adjustments/adjustment_dialog_frame.h"
#include "ui/dialogs/coalesced_preview_emitter.h"

namespace velmor::ui {
namespace {

using test::PreviewLog;

// A new request replaces the waiting one, so ten calls give a single delivery of 10 and the values
// 1 to 9 are never seen.
TEST(CoalescedPreviewEmitter, TenSchedulesDeliverTheTenthOnceAfterTheWindow) {
    QObject owner;
    std::vector<int> delivered;
    QElapsedTimer clock;
    qint64 delivered_at = -1;
    CoalescedPreviewEmitter<int> emitter(owner, [&](const int& request) {
        delivered.push_back(request);
        delivered_at = clock.elapsed();
    });
    clock.start();
    for (int i = 1; i <= 10; ++i) {
        emitter.schedule(i);
    }
    // The ten calls must fit well inside the 30 ms window to count as one burst. On a run too slow
    // for that the test stops here.
    ASSERT_LT(clock.elapsed(), 5);
    EXPECT_TRUE(delivered.empty());
    EXPECT_TRUE(emitter.waiting());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delivered.empty(); }, 2000));
    EXPECT_EQ(delivered, std::vector<int>{10});
    // The clock started just before the first request, so this covers the whole wait. There is no
    // upper limit, because a busy machine may run the timer late.
    EXPECT_GE(delivered_at, 30);
    EXPECT_FALSE(emitter.waiting());
    EXPECT_FALSE(emitter.has_pending());
}

TEST(CoalescedPreviewEmitter, FlushDeliversAtOnceAndClosesTheWindow) {
    QObject owner;
    std::vector<int> delivered;
    CoalescedPreviewEmitter<int> emitter(owner, [&](const int& request) { delivered.push_back(request); });
    emitter.schedule(1);
    // The flushed 2 takes the place of the waiting 1. It arrives during the call itself, since no
    // event loop runs before the next check.
    emitter.flush(2);
    EXPECT_EQ(delivered, std::vector<int>{2});
    // The timer is stopped: nothing can come when the window would have ended.
    EXPECT_FALSE(emitter.waiting());
    EXPECT_FALSE(emitter.has_pending());
}

TEST(CoalescedPreviewEmitter, WithoutADeliveryTheRequestStaysPending) {
    QObject owner;
    // An empty callback leaves the emitter with nobody to deliver to. The flush then keeps the 5
    // as pending instead of losing it, and starts no timer.
    CoalescedPreviewEmitter<int> emitter(owner, {});
    emitter.flush(5);
    EXPECT_TRUE(emitter.has_pending());
    EXPECT_FALSE(emitter.waiting());
}

TEST(CoalescedPreviewEmitter, ARequestFromInsideTheDeliveryOpensANewWindow) {
    QObject owner;
    std::vector<int> delivered;
    // The pointer is declared before the emitter is built so that the callback can refer to it.
    // That works because the callback first runs in the flush, after the assignment.
    std::unique_ptr<CoalescedPreviewEmitter<int>> emitter;
    emitter = std::make_unique<CoalescedPreviewEmitter<int>>(owner, [&](const int& request) {
        delivered.push_back(request);
        // Only request 1 schedules a follow-up. Without this condition each delivery would ask for
        // another and the chain would not end.
        if (request == 1) {
            emitter->schedule(2);
        }
    });
    emitter->flush(1);
    // The 2 must not be delivered from within the flush. It waits for a window of its own, so only
    // the 1 is here yet.
    EXPECT_EQ(delivered, std::vector<int>{1});
    EXPECT_TRUE(emitter->waiting());
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered.size() == 2; }, 2000));
    EXPECT_EQ(delivered, (std::vector<int>{1, 2}));
}

TEST(CoalescedPreviewEmitter, DestroyingTheOwnerDropsThePendingRequest) {
    std::vector<int> delivered;
    {
        auto owner = std::make_unique<QObject>();
        CoalescedPreviewEmitter<int> emitter(*owner, [&](const int& request) { delivered.push_back(request); });
        emitter.schedule(1);
        // The owner goes while request 1 is still waiting and the emitter still exists. The 50 ms
        // wait below outlasts the 30 ms window, so a surviving timer would show up in the list.
        owner.reset();
    }
    QTest::qWait(50);
    EXPECT_TRUE(delivered.empty());
}

// A two-row frame with a hook that reads its own check box.
std::optional<int> run_frame(QWidget* parent, const AdjustmentPreview<int>& preview,
                             const std::function<void(QWidget&)>& drive) {
    const std::vector<SliderRowSetup> rows{{QStringLiteral("A:"), QStringLiteral("frameA"), 0, 100, 10, {}, false},
                                          {QStringLiteral("B:"), QStringLiteral("frameB"), -5, 5, 0, {}, true}};
    // Packs both rows into one number. Row B stays within -5 to 5, so it cannot be confused with a
    // step of row A: A at 20 and B at 3 read as 2003.
    const auto read = [](const RowSpinBoxes& spins) { return spins[0]->value() * 100 + spins[1]->value(); };
    return test::run_with<std::optional<int>>(QStringLiteral("velmorFrameDialog"), drive, [&] {
        return request_adjustment_settings_dialog<int>(parent, QStringLiteral("velmorFrameDialog"),
                                                       QStringLiteral("Frame"), QStringLiteral("framePreviewCheck"),
                                                       rows, read, preview, {});
    });
}

TEST(AdjustmentDialogFrame, PreviewBoxTurnsThePreviewOffOnceAndOnAgain) {
    PreviewLog<int> log;
    const std::optional<int> result = run_frame(nullptr, log.callback(), [&log](QWidget& dialog) {
        test::wait_for_first_preview(log);
        ASSERT_EQ(log.calls.size(), 1U);
        // Row A starts at 10 and row B at 0, so the opening preview is 10 * 100 + 0 = 1000.
        EXPECT_EQ(log.calls[0], std::make_pair(true, 1000));
        auto& preview = test::child<QCheckBox*>(dialog, "framePreviewCheck");
        preview.setChecked(false);
        // Clearing the box reports at once, without a window. Only the flag is checked for this
        // call, as the value means nothing when the preview is off.
        ASSERT_EQ(log.calls.size(), 2U);
        EXPECT_FALSE(log.calls[1].first);
        // Changes while it is off deliver nothing.
        test::child<QSpinBox*>(dialog, "frameASpin").setValue(20);
        test::child<QSlider*>(dialog, "frameBSlider").setValue(3);
        QTest::qWait(80);
        EXPECT_EQ(log.calls.size(), 2U);
        preview.setChecked(true);
        ASSERT_EQ(log.calls.size(), 3U);
        // Ticking the box again previews the current controls at once, including what changed
        // while it was off: 20 * 100 + 3.
        EXPECT_EQ(log.calls[2], std::make_pair(true, 2003));
        // A change just before OK is never previewed but is returned.
        test::child<QSpinBox*>(dialog, "frameASpin").setValue(30);
        test::press_ok(dialog);
    });
    // OK reads the controls afresh instead of reusing the last preview, so the result is 30 * 100
    // + 3 although 2003 was the last value logged.
    EXPECT_EQ(result, 3003);
    EXPECT_EQ(log.calls.size(), 3U);
}

TEST(AdjustmentDialogFrame, SliderMovesAreThrottledAndCancelReturnsNothing) {
    PreviewLog<int> log;
    const std::optional<int> result = run_frame(nullptr, log.callback(), [&log](QWidget& dialog) {
        test::wait_for_first_preview(log);
        auto& slider = test::child<QSlider*>(dialog, "frameASlider");
        // No events are processed between these moves, so all ten fall into one window and only
        // the last, 20, is previewed, as 2000.
        for (int v = 11; v <= 20; ++v) {
            slider.setValue(v);
        }
        EXPECT_EQ(log.calls.size(), 1U);
        ASSERT_TRUE(QTest::qWaitFor([&log] { return log.calls.size() == 2; }, 2000));
        EXPECT_EQ(log.calls[1], std::make_pair(true, 2000));
        test::press_cancel(dialog);
    });
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(log.calls.size(), 2U);
}

TEST(AdjustmentDialogFrame, UnattendedDialogsReturnNothingAtOnce) {
    test::WindowHarness harness(true, true);
    harness.run_control()->active = true;
    harness.run_control()->unattended = true;
    PreviewLog<int> log;
    const std::vector<SliderRowSetup> rows{{QStringLiteral("A:"), QStringLiteral("frameA"), 0, 100, 10, {}, false}};
    QElapsedTimer clock;
    clock.start();
    const std::optional<int> result = request_adjustment_settings_dialog<int>(
        &harness.window(), QStringLiteral("velmorFrameDialog"), QStringLiteral("Frame"),
        QStringLiteral("framePreviewCheck"), rows, [](const RowSpinBoxes& spins) { return spins[0]->value(); },
        log.callback(), {});
    EXPECT_FALSE(result.has_value());
    EXPECT_LT(clock.elapsed(), 1000);
    // Gives a preview that was queued but not yet delivered the chance to arrive, so that the
    // empty log below means something.
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.calls.empty());
    // The kinds' own dialogs take the same road.
    PreviewLog<PosterizeAdjustment> posterize_log;
    EXPECT_FALSE(request_posterize_settings(&harness.window(), posterize_log.callback(), {}).has_value());
    QCoreApplication::processEvents();
    EXPECT_TRUE(posterize_log.calls.empty());
}

TEST(AdjustmentDialogFrame, FirstTabControlLeadsAndTheButtonsComeLast) {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    std::vector<QSpinBox*> spins;
    for (int i = 0; i < 4; ++i) {
        spins.push_back(new QSpinBox(&dialog));
        layout->addWidget(spins.back());
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->insertWidget(0, buttons);
    dialog.setProperty("velmor.firstTabControl", QVariant::fromValue<QObject*>(spins[2]));
    keep_buttons_last_in_tab_order(dialog, buttons);
    std::vector<QWidget*> chain;
    // The focus chain is a ring, so the walk ends on a count: four spin boxes and two buttons.
    for (QWidget* w = spins[2]; chain.size() < 6; w = w->nextInFocusChain()) {
        // A spin box holds a line edit that hands its focus to the box. Skipping such pairs makes
        // each control count once.
        const bool inner_editor =
            w->focusProxy() != nullptr || (w->parentWidget() != nullptr && w->parentWidget()->focusProxy() == w);
        if ((w->focusPolicy() & Qt::TabFocus) != 0 && !inner_editor) {
            chain.push_back(w);
        }
    }
    // The named control leads and the others keep their order, wrapping round: 2, 3, 0, 1.
    EXPECT_EQ((std::vector<QWidget*>(chain.begin(), chain.begin() + 4)),
              (std::vector<QWidget*>{spins[2], spins[3], spins[0], spins[1]}));
    // Which button comes first depends on the platform style, so the check asks only that it
    // belongs to the button box.
    EXPECT_TRUE(buttons->isAncestorOf(chain[4]));
}

TEST(GradientTrackSlider, ColoursAndClicksFollowTheTrack) {
    GradientTrackSlider slider(Qt::Horizontal);
    EXPECT_FALSE(slider.color_at(0.5).isValid());
    slider.set_stops({{0.0, QColor(0, 255, 255)}, {1.0, QColor(255, 0, 0)}});
    EXPECT_EQ(slider.property("velmor.trackStart").value<QColor>(), QColor(0, 255, 255));
    EXPECT_EQ(slider.property("velmor.trackEnd").value<QColor>(), QColor(255, 0, 0));
    const QColor middle = slider.property("velmor.trackMiddle").value<QColor>();
    // Halfway between cyan and red each channel is half of 255, and the tolerance leaves room for
    // 8-bit rounding.
    EXPECT_NEAR(middle.redF(), 0.5, 0.01);
    EXPECT_NEAR(middle.greenF(), 0.5, 0.01);
    slider.setRange(-100, 100);
    slider.resize(211, 20);  // a track of 200 pixels from x = 5.5
    EXPECT_EQ(slider.value_at_x(5.5), -100);
    // (105.5 - 5.5) / 200 is half the track, which is 0 in a range of -100 to 100. The x of 500
    // below lies past the end and is held at the maximum.
    EXPECT_EQ(slider.value_at_x(105.5), 0);
    EXPECT_EQ(slider.value_at_x(500), 100);
    slider.resize(8, 20);  // narrower than the insets: a track of 1
    EXPECT_EQ(slider.value_at_x(6.5), 100);
}

}  // namespace
}  // namespace velmor::ui
