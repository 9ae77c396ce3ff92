// The stress test through the real main window: the scenario with the smoke
// preset, the watchdog, what a run leaves behind, the memory refusal, the
// Preferences door, and the runner's input and content helpers.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFontComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QStatusBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <functional>

#include "core/model/bit_depth.h"
#include "core/model/deep_editing_override.h"
#include "core/model/document.h"
#include "core/model/sample_access.h"
#include "support/dialog_child.h"
#include "support/scratch_folder.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/menus/document_commands.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/session/document_session.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/window/stress/stress_test_entry.h"
#include "ui/window/stress/stress_test_runner.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::dialog_child;
using test::WindowHarness;

// Runs the stress test on a real window and checks the returned report, the files in a scratch
// folder and the state the window is left in. Several scenario tests replace the scene's phases
// with a short lambda; the setup step still runs ahead of it, so the report holds one step more
// than the lambda records. Modal dialogs block the call that opens them, so their answers are
// registered with DialogAnswerer beforehand. The fake phases and faked memory outlive a window,
// which is why tests that set them hold a TestHooksReset. The later tests build a StressTestRunner
// on a window and call its helpers directly, without a scenario.
StressTestOptions smoke_options(const test::ScratchFolder& folder, int bit_depth = 8) {
    StressTestOptions options;
    options.preset = StressPreset::smoke;
    options.report_dir = QString::fromStdString(folder.path().string());
    options.bit_depth = bit_depth;
    return options;
}

// The run's warnings without those of the move and transform steps whose
// targets the scene does not hold (the paint-hardware phase makes them).
QStringList warnings_beside_missing_targets(const StressReport& report, const Document& document) {
    const auto has = [&](const std::string& name) {
        const std::function<bool(const std::vector<Layer>&)> any = [&](const std::vector<Layer>& layers) {
            return std::any_of(layers.begin(), layers.end(),
                               [&](const Layer& l) { return l.name() == name || any(l.children()); });
        };
        return any(document.layers());
    };
    QStringList kept = report.warnings;
    if (!has("Floppies")) {
        kept.removeAll(QStringLiteral("Free transform did not start"));
    }
    if (!has("Screen")) {
        kept.removeAll(QStringLiteral("Transform proxy drag lost the screen layer"));
    }
    return kept;
}

// Clears the fake phases and the faked memory whatever the test's way out.
struct TestHooksReset {
    ~TestHooksReset() {
        // An empty list stands for the real scene and nullopt for the machine's real memory.
        // Without this, a fake left by one test would change the runs of the next.
        set_stress_test_phases_for_testing({});
        set_stress_total_memory_mb_for_testing(std::nullopt);
    }
};

// The one scenario test here that plays the whole scene without fake phases, so it is where a
// changed step count, layer count or document size shows up.
TEST(StressScenario, SmokeRunCreatesTheDocumentAndWritesTheFourFiles) {
    WindowHarness harness;
    // Gives the run a document to close. It is unmodified, so no save question comes up.
    harness.add_blank_document(32, 32);
    const test::ScratchFolder folder("velmor-stress-smoke");
    const StressReport report = run_stress_test_scenario(harness.window(), smoke_options(folder));

    EXPECT_TRUE(report.success) << report.warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(report.cancelled);
    // The setup step first, then the scene's other 59.
    ASSERT_EQ(report.steps.size(), 60u);
    EXPECT_EQ(report.steps[0].id, QStringLiteral("01_create_document"));
    // The canvas as created: 512 x 512 = 262144 pixels, before the scene widens it.
    EXPECT_DOUBLE_EQ(report.steps[0].megapixels, 0.262144);
    EXPECT_DOUBLE_EQ(report.steps[0].baseline_ms, 131.7);
    EXPECT_EQ(report.steps[0].inputs, 0);
    // Speed depends on the machine, so the score is only checked to exist; -1 would mean that no
    // step could be rated.
    EXPECT_GE(report.score, 0.0);
    // Holds only where the tests run without a real screen.
    EXPECT_TRUE(report.offscreen);
    EXPECT_EQ(report.preset, QStringLiteral("smoke"));
    EXPECT_EQ(report.app_version, QStringLiteral("1.55"));
    EXPECT_TRUE(report.warnings.isEmpty()) << report.warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(report.canvas_viewport.first, 0);

    // The old document was closed; the stress document is open and saved.
    ui::MainWindow& window = harness.window();
    ASSERT_EQ(window.session_store().size(), 1u);
    // Widened by half for the arcade corner.
    EXPECT_EQ(window.document().width(), 768);
    // Only the width grows, by 512 / 2 = 256 to 768. The report's canvas_px stays at 512 too.
    EXPECT_EQ(window.document().height(), 512);
    EXPECT_EQ(window.document().format().depth, BitDepth::u8);
    EXPECT_FALSE(window.session_is_modified(window.session()));
    // Sixty steps have edited this document, yet almost no undo states may be left, so a finished
    // run does not keep the scene's history in memory.
    EXPECT_LE(window.session().history.undo_states.size(), 2u);
    EXPECT_EQ(report.final_layer_count, StressTestRunner::count_layers(window.document().layers()));

    // The four report files beside the scene files.
    QStringList files = QDir(QString::fromStdString(folder.path().string())).entryList(QDir::Files);
    EXPECT_TRUE(files.contains(QStringLiteral("stress-scene.psd")));
    // Takes out whatever scene files the run saved, so that the count covers the report files
    // alone.
    files.removeIf([](const QString& name) { return name.startsWith(QLatin1String("stress-scene.")); });
    EXPECT_EQ(files.size(), 4);
    QFile latest(QString::fromStdString((folder / "stress-latest.json").string()));
    ASSERT_TRUE(latest.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(latest.readAll()).object();
    EXPECT_TRUE(root.value(u"success").toBool());
    EXPECT_EQ(root.value(u"run").toObject().value(u"canvas_px").toInt(), 512);
    EXPECT_TRUE(root.value(u"run").toObject().value(u"offscreen").toBool());
}

// Deep documents need the editing override, which lies outside the window. The fake phase reads it
// in the middle of the run, and the end of the test checks that the run put it back.
TEST(StressScenario, DeepRunConvertsFirstAndPutsTheOverrideBack) {
    TestHooksReset reset;
    WindowHarness harness;
    const test::ScratchFolder folder("velmor-stress-deep");
    // May be nullopt. The comparison at the end covers that state too, so a run that leaves the
    // override at false instead of unset fails.
    const std::optional<bool> before = deep_editing_override();
    std::optional<bool> during;
    set_stress_test_phases_for_testing({[&](StressTestRunner&) { during = deep_editing_override(); }});
    const StressReport report = run_stress_test_scenario(harness.window(), smoke_options(folder, 16));
    EXPECT_TRUE(report.success);
    EXPECT_EQ(harness.window().document().format().depth, BitDepth::u16);
    EXPECT_EQ(during, std::optional<bool>(true));
    EXPECT_EQ(deep_editing_override(), before);
    // The depth appears in the preset line of the text report beside the canvas size.
    EXPECT_TRUE(report_to_text(report).contains(QStringLiteral("(512 px, 16-bit)")));
}

TEST(StressScenario, WatchdogRejectsAMessageBoxAndTheRunFails) {
    TestHooksReset reset;
    WindowHarness harness;
    const test::ScratchFolder folder("velmor-stress-watchdog");
    // QDialog::Rejected is 0, so starting at -1 tells a box that never ran from one that was
    // rejected.
    int answer = -1;
    set_stress_test_phases_for_testing({[&](StressTestRunner& runner) {
        // A failed ASSERT leaves this lambda but not the test, so the checks after the run still
        // take place.
        ASSERT_TRUE(runner.begin_step(QStringLiteral("02_wall_gradient"), QStringLiteral("Opens a box"),
                                      QStringLiteral("paint"), -1.0));
        // With chained QString::arg calls, a %1 inside the inserted title would itself be replaced
        // by the next argument. The warning expected below keeps it as it is.
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Odd %1 title"), QStringLiteral("Text"),
                        QMessageBox::Ok | QMessageBox::Cancel, &harness.window());
        box.setObjectName(QStringLiteral("someStepMessageBox"));
        // Nothing in this test answers the box. exec returns only because the watchdog acts from
        // inside the box's own event loop; if it did not, the test would hang here.
        answer = box.exec();
        runner.settle();
        runner.finish_step();
    }});
    const StressReport report = run_stress_test_scenario(harness.window(), smoke_options(folder));
    EXPECT_EQ(answer, QDialog::Rejected);
    EXPECT_FALSE(report.success);
    // The setup step and the phase's own step: the one that opened the dialog is still recorded,
    // and the warning is what marks the run as failed.
    ASSERT_EQ(report.steps.size(), 2u);
    EXPECT_TRUE(report.warnings.contains(
        QStringLiteral("Step 02_wall_gradient opened modal dialog \"Odd %1 title\" (someStepMessageBox); dismissed")));
    QFile latest(QString::fromStdString((folder / "stress-latest.json").string()));
    ASSERT_TRUE(latest.open(QIODevice::ReadOnly));
    // The fallback is true, so a missing key fails the check instead of passing as false.
    EXPECT_FALSE(QJsonDocument::fromJson(latest.readAll()).object().value(u"success").toBool(true));
}

// The phase changes the tools and then throws, so this checks the restoring on the error path,
// where code placed after the phases would be skipped.
TEST(StressScenario, ToolBrushAndColourComeBackAfterTheRun) {
    TestHooksReset reset;
    WindowHarness harness;
    harness.add_blank_document(32, 32);
    ui::MainWindow& window = harness.window();
    // Three values to look for afterwards. The brush size is read from the canvas instead of being
    // set, so the test does not depend on its default.
    window.activate_tool(CanvasTool::Eraser);
    window.apply_foreground_color(QColor(200, 10, 20));
    window.stash_active_colors();
    const int brush_size = window.active_canvas()->brush_size();
    const test::ScratchFolder folder("velmor-stress-restore");
    set_stress_test_phases_for_testing({[](StressTestRunner& runner) {
        runner.set_linear_gradient({}, 50, true);
        runner.add_named_layer(QStringLiteral("Shape"));
        runner.draw_shape(CanvasTool::Rect, QRect(10, 10, 40, 30), QColor(0, 0, 255), 4);
        // Leaves in the middle of the scene, with the gradient and shape settings still changed.
        throw std::runtime_error("phase broke");
    }});
    const StressReport report = run_stress_test_scenario(window, smoke_options(folder));
    EXPECT_FALSE(report.success);
    // The exception does not leave run_stress_test_scenario; its text becomes the last warning.
    EXPECT_EQ(report.warnings.back(), QStringLiteral("Scenario failed: phase broke"));
    EXPECT_EQ(window.current_tool(), CanvasTool::Eraser);
    // The run closed the 32 x 32 document, so the colour and the brush size are read from
    // whichever canvas is active now, and there has to be one.
    ASSERT_NE(window.active_canvas(), nullptr);
    EXPECT_EQ(window.active_canvas()->primary_color(), QColor(200, 10, 20));
    EXPECT_EQ(window.active_foreground(), QColor(200, 10, 20));
    EXPECT_EQ(window.active_canvas()->brush_size(), brush_size);
}

TEST(StressScenario, HugeDeepRunIsRefusedOnASmallMachine) {
    TestHooksReset reset;
    WindowHarness harness;
    harness.add_blank_document(32, 32);
    // Fakes a 16 GB machine, below what huge at 32 bits needs, so the result does not depend on
    // the test machine. If the refusal broke, this test would start a real 8192 px run.
    set_stress_total_memory_mb_for_testing(16384);
    const test::ScratchFolder folder("velmor-stress-memory");
    StressTestOptions options = smoke_options(folder, 32);
    // Replaces the smoke preset; the folder and the 32 bits stay.
    options.preset = StressPreset::huge;
    const StressReport report = run_stress_test_scenario(harness.window(), options);
    EXPECT_FALSE(report.success);
    EXPECT_TRUE(report.steps.empty());
    ASSERT_EQ(report.warnings.size(), 1);
    EXPECT_TRUE(report.warnings[0].startsWith(QStringLiteral("Not enough memory: the huge preset at 32 bits needs")));
    // Nothing ran: the person's document is still there.
    EXPECT_EQ(harness.window().document().width(), 32);
    // A refused run still writes its report files, so the reason can be read there.
    EXPECT_TRUE(QFile::exists(QString::fromStdString((folder / "stress-latest.txt").string())));
}

TEST(StressScenario, KeptDocumentAbortsTheRun) {
    WindowHarness harness;
    ui::DocumentSession& kept = harness.add_blank_document(32, 32);
    // An unmodified document would be closed without a question, and the run would go ahead.
    harness.window().mark_session_modified(kept);
    DialogAnswerer answers;
    // Finds the box by its type and not by an object name, so any message box that comes up first
    // would be taken for it.
    answers.expect_matching(QStringLiteral("the save question"),
                            [](QWidget& widget) { return qobject_cast<QMessageBox*>(&widget) != nullptr; },
                            [](QWidget& box) {
                                auto& message = static_cast<QMessageBox&>(box);
                                // Cancel keeps the document open, and a run does not start beside
                                // an open document.
                                message.button(QMessageBox::Cancel)->click();
                            });
    const test::ScratchFolder folder("velmor-stress-kept");
    const StressReport report = run_stress_test_scenario(harness.window(), smoke_options(folder));
    EXPECT_FALSE(report.success);
    // Compares the whole list, so the abort must be the only warning.
    EXPECT_EQ(report.warnings,
              QStringList{QStringLiteral("Aborted: documents were left open (close was cancelled)")});
    EXPECT_TRUE(report.steps.empty());
    // The run stops before a start time is set. The stamp in the file name is therefore empty,
    // which gives stress-.json below.
    EXPECT_FALSE(report.timestamp_utc.isValid());
    EXPECT_TRUE(QFile::exists(QString::fromStdString((folder / "stress-.json").string())));
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(harness.window().document().width(), 32);
}

// Clicks the real button, so the dialog's own handling of OK runs just as it does for a user.
void press_ok(QWidget& dialog) {
    dialog_child<QDialogButtonBox>(dialog, "preferencesButtonBox").button(QDialogButtonBox::Ok)->click();
}

TEST(StressPreferences, UnknownStoredSizeSelectsQuickAndOkStoresNothing) {
    WindowHarness harness([](QSettings& settings) {
        // Written with a capital S. stress_preset_from_string would accept it, but the combo
        // compares the stored text exactly, so it counts as unknown and Quick is shown.
        settings.setValue(QStringLiteral("development/stressPreset"), QStringLiteral("Small"));
    });
    DialogAnswerer answers;
    QString shown;
    answers.expect(QStringLiteral("velmorPreferencesDialog"), [&](QWidget& dialog) {
        auto& size = dialog_child<QComboBox>(dialog, "preferencesStressSizeCombo");
        shown = size.currentText();
        // One fewer than the five presets, so not all of them can be picked here.
        EXPECT_EQ(size.count(), 4);
        // Moves the choice off Quick, so that a size stored on OK would show in the setting
        // checked at the end.
        size.setCurrentIndex(3);
        press_ok(dialog);
    });
    harness.window().show_preferences(MainWindow::PreferencesPage::Application);
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(shown, QStringLiteral("Quick (1024 px)"));
    EXPECT_EQ(harness.setting(QStringLiteral("development/stressPreset")).toString(), QStringLiteral("Small"));
}

// Two dialogs come one after the other here, the preferences and then the warning, and the first
// has to be gone before the second opens.
TEST(StressPreferences, RunButtonStoresTheSizeAndAsksAfterTheDialogClosed) {
    WindowHarness harness([](QSettings& settings) {
        settings.setValue(QStringLiteral("development/stressPreset"), QStringLiteral("standard"));
    });
    DialogAnswerer answers;
    QString shown;
    bool preferences_gone = false;
    answers.expect(QStringLiteral("velmorPreferencesDialog"), [&](QWidget& dialog) {
        auto& size = dialog_child<QComboBox>(dialog, "preferencesStressSizeCombo");
        shown = size.currentText();
        // The item data is the preset's token, so the choice does not depend on the label or on
        // the order of the items.
        size.setCurrentIndex(size.findData(QStringLiteral("huge")));
        dialog_child<QPushButton>(dialog, "preferencesRunStressTestButton").click();
    });
    answers.expect(QStringLiteral("stressTestWarningMessageBox"), [&](QWidget& box) {
        // A dialog that was merely hidden would still be found among the window's children, so it
        // has to be destroyed by the time the warning shows.
        preferences_gone = harness.window().findChild<QDialog*>(QStringLiteral("velmorPreferencesDialog")) == nullptr;
        static_cast<QMessageBox&>(box).button(QMessageBox::Cancel)->click();
    });
    harness.add_blank_document(32, 32);
    harness.window().show_preferences(MainWindow::PreferencesPage::Application);
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(shown, QStringLiteral("Standard (4096 px)"));
    EXPECT_TRUE(preferences_gone);
    // The size is stored by the run button; cancelling the warning afterwards does not take it
    // back.
    EXPECT_EQ(harness.setting(QStringLiteral("development/stressPreset")).toString(), QStringLiteral("huge"));
    // Cancel in the warning: nothing ran.
    EXPECT_EQ(harness.window().document().width(), 32);
}

// Goes through the whole chain with the built-in phases: preferences, warning, a full quick run
// and the results dialog. That makes it slower than the tests with the smoke preset or fake
// phases.
TEST(StressPreferences, ConfirmedRunShowsTheResults) {
    WindowHarness harness;
    DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorPreferencesDialog"), [&](QWidget& dialog) {
        dialog_child<QPushButton>(dialog, "preferencesRunStressTestButton").click();
    });
    answers.expect(QStringLiteral("stressTestWarningMessageBox"),
                   [](QWidget& box) { static_cast<QMessageBox&>(box).button(QMessageBox::Ok)->click(); });
    QString results;
    QString rating;
    answers.expect(QStringLiteral("stressTestResultsDialog"), [&](QWidget& dialog) {
        results = dialog_child<QPlainTextEdit>(dialog, "stressTestResultsText").toPlainText();
        rating = dialog_child<QLabel>(dialog, "stressTestRatingLabel").text();
        // The texts are copied out first because the dialog is gone once it has been accepted and
        // the call returns.
        static_cast<QDialog&>(dialog).accept();
    });
    harness.window().show_preferences(MainWindow::PreferencesPage::Application);
    EXPECT_TRUE(answers.all_answered());
    // The quick canvas of 1024 px, widened by half: 1024 + 512 = 1536.
    EXPECT_EQ(harness.window().document().width(), 1536);
    EXPECT_TRUE(results.contains(QStringLiteral("Preset: quick (1024 px)")));
    EXPECT_TRUE(rating.startsWith(QStringLiteral("Rating: ")));
    EXPECT_NE(rating, QStringLiteral("Rating: n/a"));
    // The harness started without a stored size, so the combo stood on Quick and the run button
    // stored it.
    EXPECT_EQ(harness.setting(QStringLiteral("development/stressPreset")).toString(), QStringLiteral("quick"));
}

// No dialog answers are registered, so a warning box would block this test. The width of 32 shows
// that the document was not replaced by the run's 512 px one.
TEST(StressPreferences, UnattendedWindowShowsNoWarningAndRunsNothing) {
    WindowHarness harness;
    harness.add_blank_document(32, 32);
    harness.window().set_unattended_automation(true);
    run_stress_test_interactive(harness.window(), StressPreset::smoke);
    EXPECT_EQ(harness.window().document().width(), 32);
}

// The moment at which the dialog is seen varies, so the test accepts a cancel before the first
// step was recorded or after it, and checks that the report fits whichever happened.
TEST(StressScenario, CancelInTheProgressDialogSkipsTheRemainingSteps) {
    TestHooksReset reset;
    WindowHarness harness;
    const test::ScratchFolder folder("velmor-stress-cancel");
    int phases_entered = 0;
    bool skipped = false;
    set_stress_test_phases_for_testing({[&](StressTestRunner& runner) {
        ++phases_entered;
        // After a cancel the call returns false and starts no step. A phase has to check the
        // result and skip its work.
        skipped = !runner.begin_counted_step(QStringLiteral("29_move_small_live"), QStringLiteral("x"),
                                             QStringLiteral("move"), -1.0);
    }});
    DialogAnswerer answers;
    answers.expect(QStringLiteral("stressTestProgressDialog"),
                   [](QWidget& dialog) { static_cast<QProgressDialog&>(dialog).cancel(); });
    const StressReport report = run_stress_test_scenario(harness.window(), smoke_options(folder));
    EXPECT_TRUE(answers.all_answered());
    EXPECT_TRUE(report.cancelled);
    EXPECT_FALSE(report.success);
    // The dialog is seen at the first step's progress update or at its end.
    ASSERT_LE(report.steps.size(), 1u);
    // The phase is entered even though the run was cancelled; the skipping happens in its begin
    // calls.
    EXPECT_EQ(phases_entered, 1);
    EXPECT_TRUE(skipped);
    EXPECT_EQ(report.warnings, QStringList{QStringLiteral("Cancelled by user after step %1 of 60")
                                               .arg(report.steps.size())});
    // With no step there is nothing to rate and the score stays -1. The setup step alone is enough
    // for a score.
    EXPECT_EQ(report.score < 0.0, report.steps.empty());
    // A cancel before the first step comes before the document is created, so the window is left
    // without one.
    EXPECT_EQ(harness.window().has_active_document(), !report.steps.empty());
    EXPECT_EQ(harness.window().statusBar()->currentMessage(), QStringLiteral("Stress test cancelled"));
}

// A counted step differs from a plain one in that it records the canvas's paint events. It has its
// own begin and finish calls, which belong together.
TEST(StressScenario, CountedStepsRecordTheirPaintEvents) {
    TestHooksReset reset;
    WindowHarness harness;
    const test::ScratchFolder folder("velmor-stress-frames");
    set_stress_test_phases_for_testing({[](StressTestRunner& runner) {
        ASSERT_TRUE(runner.begin_counted_step(QStringLiteral("35_zoom_pan"), QStringLiteral("Zoom"),
                                              QStringLiteral("interact"), -1.0));
        runner.settle();
        runner.finish_counted_step();
    }});
    const StressReport report = run_stress_test_scenario(harness.window(), smoke_options(folder));
    ASSERT_EQ(report.steps.size(), 2u);
    const StressStepResult& counted = report.steps[1];
    EXPECT_GE(counted.frames, 1);  // settle repaints the canvas
    // Guards the division, since a very short step can measure 0 ms.
    if (counted.ms > 0.0) {
        // Frames per second of step time: 3 frames in 150 ms would be 3 / 0.15 = 20.
        EXPECT_DOUBLE_EQ(counted.fps, counted.frames / (counted.ms / 1000.0));
    }
    // The setup step is not a counted one, so it has no frames, and -1 marks the missing rate.
    EXPECT_EQ(report.steps[0].frames, 0);
    EXPECT_EQ(report.steps[0].fps, -1.0);
    // This number was not handed in by the phase; it is looked up in the baseline table by the
    // step's id.
    EXPECT_DOUBLE_EQ(counted.baseline_ms, 139.5);
}

// A delta is after minus before: 7 - 2 = 5 patches and 1500 - 1000 = 500 pixels. A counter that
// fell, here from 5 to 1, must have started again, so its new value 1 is taken instead of -4.
TEST(StressStepFrame, CounterDeltasRestartWithANewCanvas) {
    RenderCacheDiagnostics before;
    before.full_refreshes = 5;
    before.partial_patches = 2;
    before.dirty_region_pixels = 1000;
    RenderCacheDiagnostics after;
    after.full_refreshes = 1;  // a new canvas started again
    after.partial_patches = 7;
    after.dirty_region_pixels = 1500;
    // Left out of the deltas, so the result has to stay 0 even though this counter rose.
    after.async_refreshes_started = 9;  // not reported
    const RenderCacheDiagnostics delta = stress_diag_deltas(before, after);
    EXPECT_EQ(delta.full_refreshes, 1);
    EXPECT_EQ(delta.partial_patches, 5);
    EXPECT_EQ(delta.dirty_region_pixels, 500u);
    EXPECT_EQ(delta.async_refreshes_started, 0);
}

// ---- The runner's hands, on a window document.

class RecordingFilter : public QObject {
public:
    // Holds the type and the widget position, rounded to whole pixels, in the order of arrival.
    std::vector<std::pair<QEvent::Type, QPoint>> events;

protected:
    // Notes presses, moves and releases and passes each event on. Returning true would keep the
    // event from the canvas, and the drag under test would have no effect.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove ||
            event->type() == QEvent::MouseButtonRelease) {
            events.emplace_back(event->type(), static_cast<QMouseEvent*>(event)->position().toPoint());
        }
        return QObject::eventFilter(watched, event);
    }
};

TEST(StressInput, DragPathSendsItsInputs) {
    WindowHarness harness;
    harness.add_blank_document(64, 64);
    ui::MainWindow& window = harness.window();
    window.activate_tool(CanvasTool::Pick);
    StressTestRunner runner(window, StressTestOptions{}, QString());
    CanvasWidget* canvas = window.active_canvas();
    ASSERT_NE(canvas, nullptr);
    RecordingFilter recorder;
    canvas->installEventFilter(&recorder);

    // One point makes no path, so not even a press is sent.
    runner.drag_path({QPoint(5, 5)}, 4);
    EXPECT_EQ(runner.step_inputs(), 0);
    EXPECT_TRUE(recorder.events.empty());

    // Three moves for each of the two segments between one press and one release: 1 + 2 x 3 + 1 =
    // 8.
    runner.drag_path({QPoint(0, 0), QPoint(10, 0), QPoint(10, 10)}, 3);
    EXPECT_EQ(runner.step_inputs(), 8);
    ASSERT_EQ(recorder.events.size(), 8u);
    EXPECT_EQ(recorder.events.front().first, QEvent::MouseButtonPress);
    EXPECT_EQ(recorder.events.back().first, QEvent::MouseButtonRelease);
    // The moves split a segment evenly and round to whole document pixels: 10 / 3 = 3.33 gives 3,
    // 20 / 3 = 6.67 gives 7, and the last one lands on the corner itself.
    const QPoint expected[] = {{3, 0}, {7, 0}, {10, 0}, {10, 3}, {10, 7}, {10, 10}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(recorder.events[i + 1].first, QEvent::MouseMove);
        // Index i + 1 skips the press. The filter sees widget positions, so the expected document
        // points are converted the same way.
        EXPECT_EQ(recorder.events[i + 1].second, canvas->widget_position_for_document_point(expected[i])) << i;
    }
    recorder.events.clear();
    // With 0 moves for each segment, just the press and the release remain.
    runner.drag_path({QPoint(0, 0), QPoint(20, 20)}, 0);
    EXPECT_EQ(recorder.events.size(), 2u);
    runner.send_key(Qt::Key_Right, Qt::NoModifier);
    // The count runs on across calls: 8 + 2 + 1 = 11. A key counts as one input.
    EXPECT_EQ(runner.step_inputs(), 11);
    canvas->removeEventFilter(&recorder);
}

TEST(StressInput, ShortShapeDragsZoomInFirstAndFitAfter) {
    WindowHarness harness;
    harness.add_blank_document(400, 400);
    ui::MainWindow& window = harness.window();
    window.activate_tool(CanvasTool::Pick);
    StressTestRunner runner(window, StressTestOptions{}, QString());
    CanvasWidget* canvas = window.active_canvas();
    ASSERT_NE(canvas, nullptr);
    canvas->fit_to_view();
    // Kept for comparison, because a drag that zoomed in ends with a fit and does not go back to
    // the zoom it found.
    const double fitted = canvas->zoom();

    canvas->set_zoom(2.0);  // 10 px × 2 = 20 widget pixels: long enough
    runner.shape_drag(QPoint(100, 100), QPoint(110, 105));
    // A shape drag sends six inputs with or without the zoom, so the count goes 6, 12, 18 through
    // the test.
    EXPECT_EQ(runner.step_inputs(), 6);
    EXPECT_DOUBLE_EQ(canvas->zoom(), 2.0);

    canvas->set_zoom(1.5);  // 15 widget pixels: zoomed in for the drag, fitted after
    runner.shape_drag(QPoint(100, 100), QPoint(110, 105));
    EXPECT_EQ(runner.step_inputs(), 12);
    // The 1.5 set above is lost here. Code that needs its own zoom has to set it again after a
    // short drag.
    EXPECT_DOUBLE_EQ(canvas->zoom(), fitted);

    canvas->set_zoom(1.5);
    // No zoom makes a span of 0 any longer, so the zoom is left alone; the inputs are still sent.
    runner.shape_drag(QPoint(50, 50), QPoint(50, 50));  // no span: no zoom
    EXPECT_EQ(runner.step_inputs(), 18);
    EXPECT_DOUBLE_EQ(canvas->zoom(), 1.5);
}

TEST(StressInput, LayerSelectionsForCommandsAndInsertion) {
    WindowHarness harness;
    harness.add_blank_document(32, 32);
    ui::MainWindow& window = harness.window();
    StressTestRunner runner(window, StressTestOptions{}, QString());
    const std::uint64_t a = runner.add_named_layer(QStringLiteral("A"));
    const std::uint64_t b = runner.add_named_layer(QStringLiteral("B"));
    const std::uint64_t c = runner.add_named_layer(QStringLiteral("C"));

    // No layer has the id 999. Unknown ids are passed over and the others are still selected.
    runner.select_layer_rows({a, c, 999});
    std::vector<std::uint64_t> selected = window.selected_layer_ids();
    // The order in which the window lists its selection is not part of the check. The expected
    // list relies on ids that grow with each new layer.
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (std::vector<std::uint64_t>{a, c}));
    // An empty list clears the selection instead of leaving it as it was.
    runner.select_layer_rows({});
    EXPECT_TRUE(window.layer_list()->selectedItems().isEmpty());

    // Sets up a move of several layers: the first id becomes the active layer, and the canvas gets
    // the whole list in the given order.
    runner.select_move_targets({b, c});
    EXPECT_EQ(window.document().active_layer_id(), std::optional<std::uint64_t>(b));
    EXPECT_EQ(window.active_canvas()->selected_layer_ids(), (std::vector<std::uint64_t>{b, c}));

    // 0 stands for no layer and must not upset the call after it.
    runner.activate_layer_for_insert(0);
    runner.activate_layer_for_insert(a);
    EXPECT_EQ(window.document().active_layer_id(), std::optional<std::uint64_t>(a));
    const std::uint64_t above_a = runner.add_named_layer(QStringLiteral("Above A"));
    const std::vector<Layer>& top = window.document().layers();
    std::size_t index_a = 0;
    std::size_t index_new = 0;
    for (std::size_t i = 0; i < top.size(); ++i) {
        // Keeps the index found so far unless this layer is the one looked for.
        index_a = top[i].id() == a ? i : index_a;
        index_new = top[i].id() == above_a ? i : index_new;
    }
    // The layers are stored from bottom to top, so one index higher is directly above A, not at
    // the top above C.
    EXPECT_EQ(index_new, index_a + 1);

    // Takes no id: it works on the active layer, which is the one just added.
    runner.set_layer_blend_mode(BlendMode::multiply);
    EXPECT_EQ(window.document().find_layer(above_a)->blend_mode(), BlendMode::multiply);
}

TEST(StressContent, StylesShapesFoldersAndGradientSettings) {
    WindowHarness harness;
    ui::MainWindow& window = harness.window();
    reset_document(window, 120, 90, QColor(58, 56, 60), QStringLiteral("Stress test"), 72.0, QString(), false);
    StressTestRunner runner(window, StressTestOptions{}, QString());
    const std::uint64_t id = runner.add_named_layer(QStringLiteral("Styled"));

    LayerStyle style;
    style.drop_shadows.emplace_back();
    style.drop_shadows.back().enabled = true;
    const std::size_t undo_before = window.session().history.undo_states.size();
    // The style is set without a dialog but still makes exactly one undo state.
    runner.set_layer_style_direct(id, style, QStringLiteral("Shadow"));
    EXPECT_EQ(window.session().history.undo_states.size(), undo_before + 1);
    EXPECT_EQ(window.document().find_layer(id)->layer_style().drop_shadows.size(), 1u);
    // No layer has this id, so nothing changes and no undo state is added.
    runner.set_layer_style_direct(424242, style, QStringLiteral("Nothing"));
    EXPECT_EQ(window.session().history.undo_states.size(), undo_before + 1);

    // A filled rectangle rasterised into the active layer, committed as one
    // "Shape" step when the mode goes back to shape layers.
    window.activate_tool(CanvasTool::Rect);
    // draw_shape switches the mode for its drag. Setting it here lets the check below see that the
    // old mode comes back.
    window.active_canvas()->set_vector_tool_mode(0);
    runner.draw_shape(CanvasTool::Rect, QRect(20, 10, 40, 30), QColor(0xE2, 0x82, 0x2C), 0);
    EXPECT_EQ(runner.step_inputs(), 6);
    EXPECT_EQ(window.current_tool(), CanvasTool::Rect);
    EXPECT_EQ(window.active_canvas()->vector_tool_mode(), 0);
    const Layer* shaped = window.document().find_layer(id);
    const Rect bounds = shaped->bounds();
    // Pixels count from the corner of the layer's bounds, so the document point is shifted by it.
    // (40, 25) is the middle of the 40 x 30 rectangle that starts at (20, 10).
    const std::uint8_t* inside = shaped->pixels().pixel(40 - bounds.x, 25 - bounds.y);
    EXPECT_EQ(inside[0], 0xE2);
    EXPECT_EQ(inside[1], 0x82);
    EXPECT_EQ(inside[2], 0x2C);
    EXPECT_EQ(inside[3], 255);
    // A point outside the rectangle stays transparent. Reading it works only while the layer's
    // bounds still reach (5, 5), so the layer must not have been cropped to the shape.
    EXPECT_EQ(shaped->pixels().pixel(5 - bounds.x, 5 - bounds.y)[3], 0);

    // A "folder" that is a pixel layer: the moved layer goes to the top, active.
    const std::uint64_t other = runner.add_named_layer(QStringLiteral("Other"));
    // The first layer is the bottom one. Low goes in right above it, below the others, so ending
    // at the top is a real move.
    runner.activate_layer_for_insert(window.document().layers().front().id());
    const std::uint64_t low = runner.add_named_layer(QStringLiteral("Low"));
    runner.move_layer_into_folder(low, other, QStringLiteral("Into a pixel layer"));
    EXPECT_EQ(window.document().layers().back().id(), low);
    EXPECT_EQ(window.document().active_layer_id(), std::optional<std::uint64_t>(low));

    // Makes the gradient tool active as well, so a drag after this call draws with these settings.
    runner.set_radial_gradient({GradientStop{}, GradientStop{}}, 40, true);
    EXPECT_EQ(window.current_tool(), CanvasTool::Gradient);
    EXPECT_EQ(window.active_canvas()->gradient_method(), GradientMethod::radial);
    EXPECT_EQ(window.active_canvas()->gradient_opacity(), 40);
    EXPECT_TRUE(window.active_canvas()->gradient_reverse());
    // The stops are optional, so their presence is asserted before they are read through the
    // arrow.
    ASSERT_TRUE(window.active_canvas()->gradient_stops().has_value());
    EXPECT_EQ(window.active_canvas()->gradient_stops()->size(), 2u);
}

TEST(StressContent, TextLayersThroughTheInlineEditorInAMonospaceFamily) {
    WindowHarness harness;
    harness.add_blank_document(400, 200);
    ui::MainWindow& window = harness.window();
    StressTestRunner runner(window, StressTestOptions{}, QString());
    runner.set_monospace_text_family();
    auto* family = window.findChild<QFontComboBox*>(QStringLiteral("textFontCombo"));
    ASSERT_NE(family, nullptr);
    // Expects this exact family, so the machine that runs the tests must have the font installed.
    EXPECT_EQ(family->currentFont().family(), QStringLiteral("DejaVu Sans Mono"));

    // Quotes, a star and commas go through the editor as typed and come back unchanged as the
    // layer's name.
    const std::uint64_t id = runner.add_text_layer(QPoint(20, 60), QStringLiteral("LOAD \"*\",8,1"), 24,
                                                   QColor(0x70, 0xA0, 0xFF));
    // An id of 0 means that no text layer was made; the runner's warnings then say why.
    ASSERT_NE(id, 0u) << runner.report().warnings.join(QLatin1Char('\n')).toStdString();
    const Layer* layer = window.document().find_layer(id);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(text_render_inputs_from_layer(*layer).has_value());  // the editor's text layer
    EXPECT_EQ(layer->name(), "LOAD \"*\",8,1");
    EXPECT_TRUE(runner.report().warnings.isEmpty());
    // The text colour is set as the canvas's primary colour and stays there after the call.
    EXPECT_EQ(window.active_canvas()->primary_color(), QColor(0x70, 0xA0, 0xFF));
}

// The window has no document and so no canvas. The runner's helpers must cope with that, since the
// setup step begins before the stress document exists.
TEST(StressInput, WithoutACanvasNothingIsSentAndSettleReturns) {
    WindowHarness harness;
    StressTestRunner runner(harness.window(), StressTestOptions{}, QString());
    runner.drag_path({QPoint(0, 0), QPoint(10, 10)}, 4);
    EXPECT_EQ(runner.step_inputs(), 0);
    // Without a canvas there is no mapping, and the answer is the point (0, 0).
    EXPECT_EQ(runner.doc_to_widget(QPoint(4, 4)), QPoint());
    ASSERT_TRUE(runner.begin_step(QStringLiteral("01_create_document"), QStringLiteral("x"), QStringLiteral("setup"), -1));
    // Has to return without running into its time-out: the step below is not marked, and no
    // warning was added.
    runner.settle();
    runner.finish_step();
    ASSERT_EQ(runner.report().steps.size(), 1u);
    EXPECT_FALSE(runner.report().steps[0].timed_out);
    EXPECT_EQ(runner.report().steps[0].diag.full_refreshes, 0);
    EXPECT_TRUE(runner.report().warnings.isEmpty());
}

// Each letter becomes one square cell and a dot leaves a gap. With cells of 4 px and the offset
// (10, 20), column 2 lies at 10 + 2 x 4 = 18 and row 1 at 20 + 4 = 24.
TEST(StressContent, SpriteRowsBecomeCells) {
    const char* const rows[] = {"B.S", "..W"};
    StressCellList plain;
    StressTestRunner::append_sprite_cells(plain, rows, 2, QPoint(0, 0), 4, QPoint(10, 20), false);
    const StressCellList expected_plain = {{QRect(10, 20, 4, 4), QColor(0x28, 0x24, 0x22)},
                                           {QRect(18, 20, 4, 4), QColor(0x46, 0x6E, 0xB4)},
                                           {QRect(18, 24, 4, 4), QColor(0xF2, 0xEE, 0xE4)}};
    EXPECT_EQ(plain, expected_plain);
    StressCellList mirrored;
    // Mirroring turns the columns round within the row's width of three, so column 2 goes to 10
    // and column 0 to 18. The cells are still listed from left to right as they will appear.
    StressTestRunner::append_sprite_cells(mirrored, rows, 2, QPoint(0, 0), 4, QPoint(10, 20), true);
    const StressCellList expected_mirrored = {{QRect(10, 20, 4, 4), QColor(0x46, 0x6E, 0xB4)},
                                              {QRect(18, 20, 4, 4), QColor(0x28, 0x24, 0x22)},
                                              {QRect(10, 24, 4, 4), QColor(0xF2, 0xEE, 0xE4)}};
    EXPECT_EQ(mirrored, expected_mirrored);
}

// Pairs a depth with a check on the raw bytes of one pixel, so the same drawing can be tested on
// 8-bit, 16-bit and float samples.
struct DepthCase {
    BitDepth depth;
    // The red sample of #C43E4A and the alpha sample of an opaque cell.
    std::function<void(const std::uint8_t*)> check;
};

TEST(StressContent, CellsAndTighteningFollowTheLayerDepth) {
    const DepthCase cases[] = {
        {BitDepth::u8, [](const std::uint8_t* at) {
             EXPECT_EQ(at[0], 0xC4);
             EXPECT_EQ(at[3], 255);
         }},
        {BitDepth::u16, [](const std::uint8_t* at) {
             std::uint16_t red = 0;
             std::uint16_t alpha = 0;
             // A sample has 2 bytes, so alpha, the fourth, starts at byte 6. memcpy reads it
             // without needing the byte pointer to be aligned.
             std::memcpy(&red, at, 2);
             std::memcpy(&alpha, at + 6, 2);
             // An 8-bit value is widened by 257, which takes 255 to exactly 65535: 0xC4 is 196,
             // and 196 x 257 = 50372.
             EXPECT_EQ(red, 0xC4 * 257);
             EXPECT_EQ(alpha, 65535);
         }},
        {BitDepth::f32, [](const std::uint8_t* at) {
             float red = 0.0f;
             float alpha = 0.0f;
             std::memcpy(&red, at, 4);
             // Four bytes for each sample put alpha at byte 12.
             std::memcpy(&alpha, at + 12, 4);
             // Float layers hold linear light, so the colour goes through the table, whose values
             // run up to 255. Alpha is not converted that way and is plainly 1.
             EXPECT_NEAR(red, linear_from_u8_table()[0xC4] / 255.0f, 1e-6f);
             EXPECT_EQ(alpha, 1.0f);
         }},
    };
    // Editing deep documents needs the override. It lasts beyond this test, so the value found
    // here is put back after the loop.
    const std::optional<bool> override_before = deep_editing_override();
    set_deep_editing_override(true);
    for (const DepthCase& c : cases) {
        WindowHarness harness;
        Document document(64, 48, PixelFormat::rgba8());
        // Converted before the window takes the document, so the layers added by the runner get
        // the new depth.
        convert_document_depth(document, c.depth);
        harness.add_document(std::move(document));
        ui::MainWindow& window = harness.window();
        StressTestRunner runner(window, StressTestOptions{}, QString());
        const std::uint64_t id = runner.add_named_layer(QStringLiteral("Cells"));
        ASSERT_NE(id, 0u);
        const Layer* layer = window.document().find_layer(id);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->name(), "Cells");
        EXPECT_EQ(layer->pixels().format().depth, c.depth);

        const std::size_t undo_before = window.session().history.undo_states.size();
        // The cell lies outside the 64 x 48 canvas and paints no pixel, but the call still adds
        // its undo state.
        runner.paint_cells_direct(id, {{QRect(100, 100, 4, 4), QColor(1, 2, 3)}}, QStringLiteral("Outside"));
        EXPECT_EQ(window.session().history.undo_states.size(), undo_before + 1);

        runner.paint_cells_direct(id, {{QRect(5, 7, 1, 1), QColor(0xC4, 0x3E, 0x4A)}}, QStringLiteral("Cells"));
        // Looked up again after each change, because a pointer taken before an edit may no longer
        // be valid.
        layer = window.document().find_layer(id);
        const Rect bounds = layer->bounds();
        c.check(layer->pixels().pixel(5 - bounds.x, 7 - bounds.y));

        // Crops the layer to its opaque pixels. The one painted pixel remains, so the bounds move
        // to (5, 7), and pixel (0, 0) of the layer is now the one checked before.
        runner.tighten_layer_to_opaque(id);
        layer = window.document().find_layer(id);
        EXPECT_EQ(layer->bounds().x, 5);
        EXPECT_EQ(layer->bounds().y, 7);
        EXPECT_EQ(layer->pixels().width(), 1);
        EXPECT_EQ(layer->pixels().height(), 1);
        c.check(layer->pixels().pixel(0, 0));
        // Already tight: nothing changes.
        runner.tighten_layer_to_opaque(id);
        EXPECT_EQ(window.document().find_layer(id)->pixels().width(), 1);
    }
    set_deep_editing_override(override_before);
}

TEST(StressContent, FoldersNeedMembersAndARefusedFolderRenamesNothing) {
    WindowHarness harness;
    ui::MainWindow& window = harness.window();
    reset_document(window, 32, 32, QColor(58, 56, 60), QStringLiteral("Stress test"), 72.0, QString(), false);
    StressTestRunner runner(window, StressTestOptions{}, QString());
    // Ids of 0 are not members, so a list of two zeros counts as empty: the result is 0, and a
    // warning names the folder.
    EXPECT_EQ(runner.group_layers_into_folder({0, 0}, QStringLiteral("Empty")), 0u);
    EXPECT_EQ(runner.report().warnings, QStringList{QStringLiteral("Folder Empty had no members")});

    const std::uint64_t a = runner.add_named_layer(QStringLiteral("A"));
    const std::uint64_t b = runner.add_named_layer(QStringLiteral("B"));
    // Returns the id of the new folder, which the move further down needs as its target.
    const std::uint64_t folder = runner.group_layers_into_folder({a, b}, QStringLiteral("Pair"));
    ASSERT_NE(folder, 0u);
    const Layer* group = window.document().find_layer(folder);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->name(), "Pair");
    ASSERT_EQ(group->children().size(), 2u);

    const std::uint64_t c = runner.add_named_layer(QStringLiteral("C"));
    runner.move_layer_into_folder(c, folder, QStringLiteral("Into folder"));
    EXPECT_EQ(window.document().find_layer(folder)->children().size(), 3u);
    // The moved layer stays active inside the folder, so the next insertion starts from there.
    EXPECT_EQ(window.document().active_layer_id(), std::optional<std::uint64_t>(c));

    // The Background cannot go into a folder: the command refuses and the active layer keeps its name.
    const std::uint64_t d = runner.add_named_layer(QStringLiteral("D"));
    const std::uint64_t background = window.document().layers().front().id();
    // Makes sure that the bottom layer really is the Background, since the refusal tested next
    // depends on it.
    ASSERT_EQ(window.document().layers().front().name(), "Background");
    // One member that cannot be moved refuses the whole folder, although D alone could have gone
    // in.
    EXPECT_EQ(runner.group_layers_into_folder({background, d}, QStringLiteral("Refused")), 0u);
    EXPECT_EQ(runner.report().warnings.back(), QStringLiteral("Folder Refused could not be created"));
    EXPECT_EQ(window.document().find_layer(d)->name(), "D");
    EXPECT_EQ(window.document().find_layer(background)->name(), "Background");
}

}  // namespace
}  // namespace velmor::ui
