// The floating Shape Appearance window over the real main window, with a
// fake host standing in for the main window's side: the unavailable reason,
// live edits and the 600 ms end of a run, pages kept or rebuilt as the target
// changes, deferred syncs and blocked rebuilds, the child dialog bracket, the
// gradient-handle switches and the remembered user size.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shape_appearance_driving.h"
#include "support/window_harness.h"
#include "ui/appearance/shape_appearance_panel.h"
#include "ui/brushes/brush_tool_window.h"
#include "ui/dialogs/color_picker.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using appearance_test::settle;
using appearance_test::type_into;
using test::DialogAnswerer;
using test::WindowHarness;

// Settings of one pretend layer: a solid fill, an enabled stroke 3 wide and a path box. The solid
// fill is set first and the gradient helper then works on that same fill, so the order matters.
// Tests also call this for a fresh layer onto which recorded edits are replayed.
ShapeAppearanceSettings layer_settings(RgbColor fill, bool gradient = false) {
    ShapeAppearanceSettings settings;
    settings.fill.kind = VectorFillKind::solid;
    settings.fill.color = fill;
    if (gradient) {
        appearance_test::make_red_blue_gradient(settings.fill);
    }
    settings.stroke.enabled = true;
    settings.stroke.width = 3.0;
    settings.path_box = ShapePathBox{4.0, 4.0, 20.0, 20.0};
    return settings;
}

// Plays the main window: a target for the "selected" layers, live runs
// held in the panel and ended through the panel.
struct Host {
    // While this is not empty, current_target gives no target, even with layers in ids.
    QString reason;
    std::int64_t session = 7;
    std::vector<std::uint64_t> ids{11, 12};
    // Goes up with each applied edit, and target() reports it for each layer, so a page built
    // before a write holds older revisions than the next target.
    std::uint64_t revision = 1;
    bool gradient = false;
    int target_calls = 0;
    int ends = 0;
    int handle_syncs = 0;
    std::vector<ShapeAppearanceSettings> applied;
    // Runs inside apply_live_edit, after the run is opened and before the idle timer restarts, so
    // a test can act while an edit is still being written.
    std::function<void()> during_apply;
    std::function<void(const std::function<bool()>&)> child_runner;
    // Not owned. make_panel sets it once the panel exists, and the edit and end callbacks
    // dereference it without a check.
    ShapeAppearancePanel* panel = nullptr;
    QElapsedTimer since_apply;
    // Stays at -1 until a run ends, then holds the milliseconds between the last edit and that
    // end.
    qint64 idle_ms = -1;

    // Builds the target anew from the current fields, so a test changes the selection or revision
    // by assigning to them and syncing the panel. ids must not be empty, because the body options
    // take the front layer's settings; current_target checks that before it calls here.
    [[nodiscard]] ShapeAppearanceTarget target() const {
        ShapeAppearanceTarget target;
        target.session_id = session;
        target.layer_ids = ids;
        // One more than the target layers: ids {11, 12} give a selected count of 3, so the two
        // figures can be told apart.
        target.selected_count = ids.size() + 1;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            target.revisions.emplace_back(revision, revision);
            // The red channel steps by 40, so layer 0 gets 0 and layer 1 gets 40, and their fills
            // differ.
            target.context.layer_settings.push_back(
                layer_settings({static_cast<std::uint8_t>(40 * i), 100, 200}, gradient));
            target.context.layer_names.push_back(QStringLiteral("Shape %1").arg(i + 1));
        }
        target.context.selected_count = target.selected_count;
        target.body_options.settings = target.context.layer_settings.front();
        target.body_options.foreground = {10, 20, 30};
        target.body_options.background = {250, 250, 250};
        return target;
    }

    // The callbacks capture this Host by pointer, so it must stay in place and outlive the panel
    // that holds them.
    [[nodiscard]] ShapeAppearancePanelHost record() {
        ShapeAppearancePanelHost host;
        host.unavailable_reason = [this] { return reason; };
        host.current_target = [this]() -> std::optional<ShapeAppearanceTarget> {
            // Counted before the early return, so requests that yield no target count too.
            ++target_calls;
            if (!reason.isEmpty() || ids.empty()) {
                return std::nullopt;
            }
            return target();
        };
        host.apply_live_edit = [this](const ShapeAppearanceSettings& settings) {
            applied.push_back(settings);
            ++revision;  // the layers changed
            // Only the first edit opens a run. Later edits find it set and extend it, until
            // end_live_run clears it.
            if (!panel->live_run.has_value()) {
                panel->live_run = ShapeAppearancePanelRun{session, ids};
            }
            if (during_apply) {
                during_apply();
            }
            // Started just before the idle timer, so the time measured at the end covers the
            // timer's whole wait.
            since_apply.start();
            panel->restart_idle_timer();
        };
        host.end_live_run = [this] {
            idle_ms = since_apply.elapsed();
            ++ends;
            // Cleared before run_finished, which therefore already sees a panel without a run.
            panel->live_run.reset();
            panel->run_finished();
        };
        host.run_child_dialog = [this](const std::function<bool()>& job) {
            if (child_runner) {
                child_runner(job);
            } else {
                (void)job();
            }
        };
        host.sync_gradient_handles = [this] { ++handle_syncs; };
        return host;
    }
};

// Members are destroyed in reverse order: the panel goes first, while the host behind its
// callbacks and the main window that is its parent still exist. The harness callback removes the
// stored shapeAppearance settings, so sizes and switches start from their defaults.
struct PanelWindow {
    WindowHarness harness{[](QSettings& settings) { settings.remove(QStringLiteral("shapeAppearance")); }};
    Host host;
    std::unique_ptr<ShapeAppearancePanel> panel;

    PanelWindow() { make_panel(); }

    void make_panel() {
        // On a second call the new panel is constructed before the old one is destroyed, and
        // host.panel moves over only afterwards.
        panel = std::make_unique<ShapeAppearancePanel>(&harness.window(), host.record());
        host.panel = panel.get();
    }
    [[nodiscard]] BrushToolWindow* window() const { return panel->window(); }
    [[nodiscard]] QWidget* page() const { return window() != nullptr ? window()->body() : nullptr; }
    template <typename W>
    [[nodiscard]] W* control(const char* name) const {
        // Null without a page or a matching child. A rebuild replaces the controls, so look them
        // up again afterwards instead of keeping the pointer.
        return page() != nullptr ? page()->findChild<W*>(QLatin1String(name)) : nullptr;
    }
    [[nodiscard]] QLabel* reason_label() const {
        // Needs a window, so the panel must have been opened first.
        return window()->findChild<QLabel*>(QStringLiteral("brushToolWindowUnavailableLabel"));
    }
};

// Keys in recorded order, so back() is the latest edit. Settings without an edit list give an
// empty result.
[[nodiscard]] std::vector<std::string> keys_of(const ShapeAppearanceSettings& settings) {
    std::vector<std::string> keys;
    if (settings.edits != nullptr) {
        for (const auto& edit : settings.edits->items) {
            keys.push_back(edit.key);
        }
    }
    return keys;
}

TEST(ShapeAppearancePanel, ReasonAtOpenShowsNoPageUntilATargetComesBack) {
    PanelWindow w;
    w.host.reason = QStringLiteral("Select an unlocked, editable shape layer");
    w.panel->open();
    ASSERT_NE(w.window(), nullptr);
    EXPECT_TRUE(w.panel->is_open());
    EXPECT_EQ(w.window()->objectName(), QStringLiteral("shapeAppearanceWindow"));
    EXPECT_EQ(w.window()->windowTitle(), QStringLiteral("Shape Appearance"));
    EXPECT_EQ(w.page(), nullptr);
    EXPECT_FALSE(w.reason_label()->isHidden());
    EXPECT_EQ(w.reason_label()->text(), w.host.reason);

    // Clearing the text changes nothing by itself. The panel asks again on sync, and the page is
    // built while the events are processed.
    w.host.reason.clear();
    w.panel->sync();
    settle();
    ASSERT_NE(w.page(), nullptr);
    EXPECT_EQ(w.page()->objectName(), QStringLiteral("shapeAppearanceBody"));
    EXPECT_TRUE(w.reason_label()->isHidden());
    EXPECT_TRUE(w.page()->isEnabled());
    EXPECT_TRUE(w.panel->page_targets(7, {11, 12}));
    // The whole list has to match: a page for layers 11 and 12 is not a page for 11 alone, nor for
    // the same ids in session 8.
    EXPECT_FALSE(w.panel->page_targets(7, {11}));
    EXPECT_FALSE(w.panel->page_targets(8, {11, 12}));

    // A reason coming back keeps the old page, disabled.
    QWidget* page = w.page();
    w.host.reason = QStringLiteral("Finish the transform to edit the shape here.");
    w.panel->sync();
    settle();
    EXPECT_EQ(w.page(), page);
    EXPECT_FALSE(w.page()->isEnabled());
    EXPECT_EQ(w.reason_label()->text(), w.host.reason);
}

TEST(ShapeAppearancePanel, EditsFormOneRunEndedOnce600msAfterTheLastAndThePageIsRebased) {
    PanelWindow w;
    w.panel->open();
    QWidget* page = w.page();
    ASSERT_NE(page, nullptr);
    auto* width = w.control<QAbstractSpinBox>("shapeStrokeWidthSpin");
    ASSERT_NE(width, nullptr);
    // The host's refresh after each write asks for a sync: the run keeps the page.
    w.host.during_apply = [&] { w.panel->sync(); };
    type_into(width, QStringLiteral("7"));
    ASSERT_FALSE(w.host.applied.empty());
    EXPECT_EQ(keys_of(w.host.applied.back()).back(), "stroke.width");
    // The edit is replayed onto a layer with another fill and the default stroke width of 3, so
    // the 7 can only come from the recorded edit.
    EXPECT_DOUBLE_EQ(apply_shape_appearance_edits(layer_settings({1, 2, 3}), w.host.applied.back()).stroke.width, 7.0);
    EXPECT_TRUE(w.panel->live_run.has_value());
    const std::size_t first = w.host.applied.size();
    type_into(width, QStringLiteral("9"));
    ASSERT_GT(w.host.applied.size(), first);
    EXPECT_EQ(w.host.ends, 0);
    // The revisions have moved on with the writes, yet an open run keeps the page through this
    // sync.
    w.panel->sync();
    settle();
    EXPECT_EQ(w.page(), page);

    ASSERT_TRUE(QTest::qWaitFor([&] { return w.host.ends > 0; }, 5000));
    // The 5 ms below 600 allow for a timer that fires slightly early against the elapsed clock.
    EXPECT_GE(w.host.idle_ms, 595);
    settle();
    // Checked again after the events have settled, so a second end following the first would be
    // caught.
    EXPECT_EQ(w.host.ends, 1);
    EXPECT_FALSE(w.panel->live_run.has_value());
    // Rebased, not rebuilt: the same page, its edits cleared, its value kept.
    EXPECT_EQ(w.page(), page);
    EXPECT_TRUE(keys_of(w.panel->page_settings()).empty());
    EXPECT_DOUBLE_EQ(w.panel->page_settings().stroke.width, 9.0);
    // The rebase took the layers' new revisions: a sync finds the page current.
    w.panel->sync();
    settle();
    EXPECT_EQ(w.page(), page);

    // Without a run, changed revisions make a new page.
    ++w.host.revision;
    w.panel->sync();
    settle();
    EXPECT_NE(w.page(), page);
}

TEST(ShapeAppearancePanel, OtherLayersRebuildOnceKeepingTheScrollPosition) {
    PanelWindow w;
    w.panel->open();
    // As on a small screen: the page does not fit and scrolls.
    w.window()->setMaximumHeight(220);
    settle();
    auto* scroll = w.page()->findChild<QScrollArea*>(QStringLiteral("shapeAppearanceScroll"));
    ASSERT_NE(scroll, nullptr);
    // With a shorter range the scroll bar would clamp the 30 set next, and the comparison at the
    // end would have no such value to find.
    ASSERT_GE(scroll->verticalScrollBar()->maximum(), 30);
    scroll->verticalScrollBar()->setValue(30);
    // Turns null when the page is deleted, which a plain pointer could not show.
    QPointer<QWidget> old_page = w.page();
    int pages_deleted = 0;
    QObject::connect(w.page(), &QObject::destroyed, [&] { ++pages_deleted; });
    w.host.ids = {12, 13};
    w.panel->sync();
    w.panel->sync();
    w.panel->sync();
    EXPECT_EQ(w.page(), old_page.data());  // coalesced into one later rebuild
    settle();
    ASSERT_NE(w.page(), old_page.data());
    EXPECT_TRUE(w.panel->page_targets(7, {12, 13}));
    // Carries out pending deleteLater calls now, so the checks below do not depend on when the
    // event loop gets to them.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old_page.isNull());
    EXPECT_EQ(w.window()->findChildren<QWidget*>(QStringLiteral("shapeAppearanceBody")).size(), 1);
    EXPECT_EQ(pages_deleted, 1);
    auto* new_scroll = w.page()->findChild<QScrollArea*>(QStringLiteral("shapeAppearanceScroll"));
    ASSERT_NE(new_scroll, nullptr);
    EXPECT_EQ(new_scroll->verticalScrollBar()->value(), 30);
}

TEST(ShapeAppearancePanel, ASyncWhileTheHostAppliesRunsRightAfter) {
    PanelWindow w;
    w.panel->open();
    QWidget* page = w.page();
    bool page_kept_during_apply = false;
    w.host.during_apply = [&] {
        // Another selection arrives while the edit is written.
        w.host.ids = {13};
        // An open run would keep the page, so it is cleared to give this sync a reason to rebuild.
        w.panel->live_run.reset();
        w.panel->sync();
        settle();
        // The spin box being typed into belongs to this page, and its change is still being
        // handled here, so the page must survive until the apply returns.
        page_kept_during_apply = w.page() == page;
    };
    type_into(w.control<QAbstractSpinBox>("shapeStrokeWidthSpin"), QStringLiteral("5"));
    ASSERT_FALSE(w.host.applied.empty());
    EXPECT_TRUE(page_kept_during_apply);
    // The rebuild tried during the apply is retried.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.page() != page; }, 2000));
    EXPECT_TRUE(w.panel->page_targets(7, {13}));
}

TEST(ShapeAppearancePanel, RebuildWaitsForAnOpenPopupAndReopeningMakesAFreshPage) {
    PanelWindow w;
    w.panel->open();
    QWidget* page = w.page();
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000));
    w.host.ids = {13};
    w.panel->sync();
    // Retried every 100 ms while the popup stays open.
    EXPECT_FALSE(QTest::qWaitFor([&] { return w.page() != page; }, 350));
    menu.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.page() != page; }, 2000));
    EXPECT_TRUE(w.panel->page_targets(7, {13}));

    // Hidden and opened again on the same layers: a fresh page.
    page = w.page();
    w.window()->close();
    EXPECT_FALSE(w.panel->is_open());
    // Closing the window stores it as closed, unlike hide_for_shutdown in the size test, which
    // leaves it remembered as open.
    EXPECT_FALSE(BrushToolWindow::remembered_open(QStringLiteral("shapeAppearance/window")));
    w.panel->open();
    EXPECT_TRUE(w.panel->is_open());
    EXPECT_NE(w.page(), page);
    EXPECT_TRUE(BrushToolWindow::remembered_open(QStringLiteral("shapeAppearance/window")));
}

TEST(ShapeAppearancePanel, AUserSizedWindowKeepsItsSizeAcrossOpensAndRestarts) {
    PanelWindow w;
    w.panel->open();
    const QSize fitted = w.window()->size();
    // The property records the size the panel chose itself, which at this point is also the
    // window's size.
    EXPECT_EQ(w.window()->property(kShapeAppearanceAutoSizeProperty).toSize(), fitted);
    // Never resized by the user: fitted again at the next open.
    w.window()->close();
    EXPECT_FALSE(app_settings().value(QStringLiteral("shapeAppearance/windowUserSized")).toBool());

    w.panel->open();
    // Differs from the fitted size in both directions, so the close below stores the window as
    // sized by the user.
    const QSize chosen = fitted + QSize(60, 80);
    w.window()->resize(chosen);
    settle();
    w.window()->close();
    EXPECT_TRUE(app_settings().value(QStringLiteral("shapeAppearance/windowUserSized")).toBool());
    w.panel->open();
    EXPECT_EQ(w.window()->size(), chosen);
    // A new page of other layers only grows the window.
    w.host.ids = {13};
    w.panel->sync();
    settle();
    EXPECT_EQ(w.window()->size(), chosen);
    w.panel->hide_for_shutdown();
    EXPECT_TRUE(BrushToolWindow::remembered_open(QStringLiteral("shapeAppearance/window")));

    // After a restart the stored size stands.
    delete w.window();
    // The old window is gone, so the new panel can take the chosen size only from the stored
    // settings.
    w.make_panel();
    w.panel->open();
    EXPECT_EQ(w.window()->size(), chosen);
}

TEST(ShapeAppearancePanel, GradientHandleSwitchesAreStoredAndPushedOnlyWhenTheyChange) {
    PanelWindow w;
    w.host.gradient = true;
    w.panel->open();
    settle();
    EXPECT_TRUE(w.panel->gradient_handles_wanted());
    // The number of syncs caused by showing is not fixed, so the later counts are relative to this
    // one.
    const int shown_syncs = w.host.handle_syncs;
    EXPECT_GE(shown_syncs, 1);  // the window's Show
    // Both values are the current ones, so nothing is pushed and the key is not even written.
    w.panel->set_gradient_handles(true, false);
    EXPECT_EQ(w.host.handle_syncs, shown_syncs);
    EXPECT_FALSE(app_settings().contains(QStringLiteral("shapeAppearance/showGradientHandles")));

    auto* check = w.control<QCheckBox>("shapeFillGradientHandlesCheck");
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->isChecked());
    // On the box itself: the row is wider than the box and its text.
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
    EXPECT_EQ(w.host.handle_syncs, shown_syncs + 1);
    EXPECT_FALSE(w.panel->gradient_handles_wanted());
    EXPECT_FALSE(app_settings().value(QStringLiteral("shapeAppearance/showGradientHandles")).toBool());
    // The switch is a view setting and not an edit, so it never reaches apply_live_edit.
    EXPECT_TRUE(w.host.applied.empty());

    // Changes both switches in one call for one sync. With the click before it and the Hide after
    // it, that makes the three expected below.
    w.panel->set_gradient_handles(true, true);
    EXPECT_TRUE(w.panel->gradient_handles_on_stroke);
    EXPECT_TRUE(app_settings().value(QStringLiteral("shapeAppearance/gradientHandlesOnStroke")).toBool());
    w.window()->close();
    settle();
    // The stored switch is still on, but a hidden window wants no handles.
    EXPECT_FALSE(w.panel->gradient_handles_wanted());
    EXPECT_EQ(w.host.handle_syncs, shown_syncs + 3);  // the switch and the Hide
    // A new panel reads both switches back.
    w.make_panel();
    EXPECT_TRUE(w.panel->gradient_handles_on_stroke);
}

TEST(ShapeAppearancePanel, ChildDialogsPreviewThroughTheBracketAndOnlyTheOuterEndRebases) {
    PanelWindow w;
    w.panel->open();
    QWidget* page = w.page();
    std::vector<ShapeAppearanceSettings> previews;
    int calls_before_end = 0;
    // Plays the main window's bracket: begin, set the preview receiver, run the dialog, clear the
    // receiver, end. The receiver is cleared before the end, so no preview can follow it.
    w.host.child_runner = [&](const std::function<bool()>& job) {
        w.panel->begin_child_dialog();
        w.panel->set_child_preview([&](const ShapeAppearanceSettings& s) { previews.push_back(s); });
        (void)job();
        w.panel->set_child_preview(nullptr);
        calls_before_end = w.host.target_calls;
        w.panel->end_child_dialog();
    };
    DialogAnswerer answers;
    // Registered before the click, because the click returns only once the dialog has been
    // answered.
    answers.expect(QStringLiteral("velmorColorDialog"), [&](QWidget& dialog) {
        dialog.findChild<VelmorColorPicker*>()->setCurrentColor(QColor(0, 128, 0));
        // A sync meanwhile waits for the end of the dialog.
        w.host.ids = {13};
        w.panel->sync();
        static_cast<QDialog&>(dialog).accept();
    });
    QTest::mouseClick(w.control<QPushButton>("shapeFillColorButton"), Qt::LeftButton);
    ASSERT_TRUE(answers.all_answered());
    ASSERT_FALSE(previews.empty());
    EXPECT_EQ(apply_shape_appearance_edits(layer_settings({1, 2, 3}), previews.back()).fill.color,
              (RgbColor{0, 128, 0}));
    // Inside the bracket the colour goes to the preview receiver and not to apply_live_edit, even
    // though the dialog was accepted.
    EXPECT_TRUE(w.host.applied.empty());
    EXPECT_GT(w.host.target_calls, calls_before_end);  // the rebase and the deferred sync
    settle();
    EXPECT_NE(w.page(), page);
    EXPECT_TRUE(w.panel->page_targets(7, {13}));

    // Nested: the inner end neither rebases nor lets changes through.
    w.panel->begin_child_dialog();
    w.panel->begin_child_dialog();
    const int calls = w.host.target_calls;
    w.panel->end_child_dialog();
    EXPECT_EQ(w.host.target_calls, calls);
    type_into(w.control<QAbstractSpinBox>("shapeStrokeWidthSpin"), QStringLiteral("6"));
    // The outer bracket is still open, so the typed 6 is not applied; the 8 typed after the outer
    // end is.
    EXPECT_TRUE(w.host.applied.empty());
    w.panel->end_child_dialog();
    // Exactly one more request: the rebase of the outer end, with no deferred sync waiting this
    // time.
    EXPECT_EQ(w.host.target_calls, calls + 1);
    type_into(w.control<QAbstractSpinBox>("shapeStrokeWidthSpin"), QStringLiteral("8"));
    EXPECT_FALSE(w.host.applied.empty());
}

}  // namespace
}  // namespace velmor::ui
