/*
 * Drives the Levels dialog with simulated input and checks the settings, previews and layers that
 * come out. The first tests turn made-up histograms into automatic end points, then call
 * request_levels_settings directly, with no main window. An answer is registered before the dialog
 * is requested, because the request returns when the dialog closes; the answer finds widgets by
 * object name, edits them and presses a button. Preview calls collect in a log and canvas requests
 * in CanvasLog, so both can be read after closing. The last tests start from the menu of a main
 * window and go on to undo and a saved PSD.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>

#include "adjustment_dialog_support.h"
#include "core/adjust/adjustment_metadata.h"
#include "core/adjust/levels_curves.h"
#include "render/compositor.h"
#include "support/layer_fixtures.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"
#include "ui/adjustments/levels_controls_p.h"
#include "ui/adjustments/levels_dialog.h"
#include "ui/menus/menu_test_support.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using test::child;
using test::flattened_red;
using test::two_tone_document;
using test::WindowHarness;

// Levels not listed stay at zero because the array is value-initialised. Each level must lie in 0
// to 255, since operator[] does not check it, and a level listed twice keeps its last count.
std::array<std::int32_t, 256> histogram_of(std::initializer_list<std::pair<int, int>> bins) {
    std::array<std::int32_t, 256> histogram{};
    for (const auto& [level, count] : bins) {
        histogram[static_cast<std::size_t>(level)] = count;
    }
    return histogram;
}

// The first case has 100010 pixels, so about 100 may be passed over at each end. From below, level
// 5 brings 50 and level 12 makes the sum 110, so black is 12; from above, level 250 brings 40 and
// level 240 makes 110, so white is 240. Two pixels at 77 would put both points on one level, and
// white moves up to 78 to keep them apart.
TEST(LevelsAutoPoints, PicksTheLevelsPastAThousandthFromEitherEnd) {
    struct Case {
        std::array<std::int32_t, 256> histogram;
        int black;
        int white;
    };
    const Case cases[] = {
        {histogram_of({{5, 50}, {12, 60}, {128, 99790}, {240, 70}, {250, 40}}), 12, 240},
        {histogram_of({{77, 2}}), 77, 78},
        {histogram_of({{77, 1}}), 255, 255},  // nothing passes the clip of 1
        {histogram_of({}), 255, 255},
        {histogram_of({{0, 500}, {255, 500}}), 0, 255},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(levels_auto_points(c.histogram), std::make_pair(c.black, c.white));
    }
}

// The channel is written after the ones in row 0, so its own counts win even if its index is 0.
// Counts must not be negative, as the cast to an unsigned type would make them huge.
CurvesHistograms histograms_with(LevelsChannel channel, const std::array<std::int32_t, 256>& bins) {
    CurvesHistograms histograms;
    for (std::size_t index = 0; index < 256; ++index) {
        histograms.bins[0][index] = 1;  // a composite that is not all zero
        histograms.bins[static_cast<std::size_t>(channel)][index] = static_cast<std::uint32_t>(bins[index]);
    }
    return histograms;
}

// The flat composite beside the green histogram shows which one Auto reads: 12 and 240 fit the
// green counts alone. Master and black ink start from values of their own, so a write to the wrong
// record shows up, and the gamma of 300 must fall back to 100, shown as 1.00.
TEST(LevelsDialog, AutoSetsTheCurrentChannelOnlyAndOkReturnsIt) {
    LevelsAdjustment initial;
    initial.channel = LevelsChannel::green;
    initial.master = {10, 200, 150, 5, 250};
    initial.green.gamma_percent = 300;
    initial.black_ink = {20, 230, 120, 10, 240};
    const CurvesHistograms histograms =
        histograms_with(LevelsChannel::green, histogram_of({{5, 50}, {12, 60}, {128, 99790}, {240, 70}, {250, 40}}));
    test::DialogAnswerer answers;
    // Runs while request_levels_settings is still waiting, so the locals it captures by reference
    // are alive, and pressing OK lets the request return.
    answers.expect(QStringLiteral("velmorLevelsDialog"), [&](QWidget& dialog) {
        EXPECT_EQ(child<QTabBar*>(dialog, "levelsChannelTabs").currentIndex(), 2);
        QTest::mouseClick(&child<QPushButton*>(dialog, "levelsAutoButton"), Qt::LeftButton);
        EXPECT_EQ(child<QSpinBox*>(dialog, "levelsBlackInputSpin").value(), 12);
        EXPECT_EQ(child<QSpinBox*>(dialog, "levelsWhiteInputSpin").value(), 240);
        EXPECT_EQ(child<QSpinBox*>(dialog, "levelsGammaSpin").text(), QStringLiteral("1.00"));
        test::press_ok(dialog);
    });
    QWidget parent;
    test::PreviewLog<LevelsAdjustment> log;
    const std::optional<LevelsAdjustment> result =
        request_levels_settings(&parent, log.callback(), initial, histograms, {});
    ASSERT_TRUE(answers.all_answered());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->green, (LevelsRecord{12, 240, 100, 0, 255}));
    EXPECT_EQ(result->master, initial.master);
    EXPECT_EQ(result->red, LevelsRecord{});
    EXPECT_EQ(result->blue, LevelsRecord{});
    EXPECT_EQ(result->black_ink, initial.black_ink) << "the black ink record is carried through";
    EXPECT_EQ(result->channel, LevelsChannel::green);
    ASSERT_FALSE(log.calls.empty());
    EXPECT_EQ(log.calls.back().second.black_ink, initial.black_ink);
}

TEST(LevelsDialog, ADamagedChannelOpensOnRgbAndItsEditsReachTheMasterRecord) {
    LevelsAdjustment initial;
    // The cast gives a value that no tab stands for. The dialog falls back to tab 0 and must
    // return composite, not 9, so the bad value does not travel on.
    initial.channel = static_cast<LevelsChannel>(9);
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorLevelsDialog"), [&](QWidget& dialog) {
        EXPECT_EQ(child<QTabBar*>(dialog, "levelsChannelTabs").currentIndex(), 0);
        child<QSpinBox*>(dialog, "levelsBlackInputSpin").setValue(30);
        test::press_ok(dialog);
    });
    QWidget parent;
    const std::optional<LevelsAdjustment> result = request_levels_settings(&parent, {}, initial, {}, {});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->channel, LevelsChannel::composite);
    EXPECT_EQ(result->master.black_input, 30);
}

TEST(LevelsDialog, TabsMarkRecordsThatDoSomethingAndTheSpinBoxesCannotCross) {
    LevelsAdjustment initial;
    initial.red = {0, 255, 150, 0, 255};
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorLevelsDialog"), [&](QWidget& dialog) {
        auto& tabs = child<QTabBar*>(dialog, "levelsChannelTabs");
        EXPECT_EQ(tabs.tabText(0), QStringLiteral("RGB"));
        EXPECT_EQ(tabs.tabText(1), QStringLiteral("Red*"));
        auto& black = child<QSpinBox*>(dialog, "levelsBlackInputSpin");
        auto& white = child<QSpinBox*>(dialog, "levelsWhiteInputSpin");
        black.setValue(30);
        // Each box limits the other to keep white at least one level above black: black 30 gives
        // white a minimum of 31, and white 180 gives black a maximum of 179.
        EXPECT_EQ(white.minimum(), 31);
        white.setValue(180);
        EXPECT_EQ(black.maximum(), 179);
        EXPECT_EQ(tabs.tabText(0), QStringLiteral("RGB*"));
        tabs.setCurrentIndex(1);
        EXPECT_EQ(black.value(), 0) << "the red record is shown";
        // The star follows the content of the record, not whether it was touched: gamma back at
        // 100 makes red neutral again.
        child<QSpinBox*>(dialog, "levelsGammaSpin").setValue(100);
        EXPECT_EQ(tabs.tabText(1), QStringLiteral("Red"));
        test::press_ok(dialog);
    });
    QWidget parent;
    const std::optional<LevelsAdjustment> result = request_levels_settings(&parent, {}, initial, {}, {});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->master, (LevelsRecord{30, 180, 100, 0, 255})) << "the RGB edits stay";
    EXPECT_EQ(result->red, LevelsRecord{});
    EXPECT_EQ(result->channel, LevelsChannel::red);
}

TEST(LevelsDialog, ChoosingAPresetKeepsTheTabAndSetsTheMasterRecord) {
    test::ScratchFolder presets{"velmor-levels-presets"};
    // Set before the dialog is requested, so that it looks for presets in the scratch folder.
    // Being declared after the folder, it is destroyed first.
    test::ScopedEnv env{"VELMOR_ADJUSTMENT_PRESETS_DIR", presets.path().string().c_str()};
    LevelsAdjustment initial;
    initial.channel = LevelsChannel::blue;
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorLevelsDialog"), [&](QWidget& dialog) {
        auto& combo = child<QComboBox*>(dialog, "levelsPresetCombo");
        const int matte = combo.findText(QStringLiteral("Matte"));
        ASSERT_GT(matte, 0);
        combo.setCurrentIndex(matte);
        // setCurrentIndex does not emit activated, which Qt keeps for choices by the user, so the
        // signal is sent by hand to stand for a real pick.
        emit combo.activated(matte);
        EXPECT_EQ(child<QTabBar*>(dialog, "levelsChannelTabs").currentIndex(), 3);
        EXPECT_EQ(combo.currentText(), QStringLiteral("Matte"));
        test::press_ok(dialog);
    });
    QWidget parent;
    const std::optional<LevelsAdjustment> result = request_levels_settings(&parent, {}, initial, {}, {});
    ASSERT_TRUE(answers.all_answered());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->channel, LevelsChannel::blue);
    EXPECT_FALSE(levels_record_is_neutral(result->master));
    EXPECT_EQ(result->blue, LevelsRecord{});
}

// Hooks that record what the dialog asks of the canvas.
struct CanvasLog {
    // Requests are kept in call order; std::nullopt asks for the display to end.
    std::vector<std::optional<CurvesClippingMode>> clipping;
    std::vector<CurvesCanvasMode> modes;
    std::function<void(const CurvesCanvasSample&)> sample;
    int stops = 0;
    // The hooks hold this pointer, so the log must outlive the dialog and stay at one address
    // while they are in use. The local variable hides the method of the same name inside the body.
    CurvesDialogHooks hooks() {
        CurvesDialogHooks hooks;
        hooks.start_sampling = [this](CurvesCanvasMode mode, std::function<void(const CurvesCanvasSample&)> callback) {
            modes.push_back(mode);
            sample = std::move(callback);
        };
        hooks.stop_sampling = [this] { ++stops; };
        hooks.show_clipping = [this](std::optional<CurvesClippingMode> mode, CurvesChannel) {
            clipping.push_back(mode);
        };
        return hooks;
    }
    // Calls straight into the dialog. Sampling must have started before, because an empty
    // std::function throws std::bad_function_call.
    void pick(const QColor& color) const {
        CurvesCanvasSample picked;
        picked.color = color;
        picked.gesture.phase = 0;
        sample(picked);
    }
};

TEST(LevelsDialog, AltDragOnTheWhiteHandleShowsTheAdjustmentWithTheClippingDisplay) {
    CanvasLog canvas;
    test::PreviewLog<LevelsAdjustment> log;
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorLevelsDialog"), [&](QWidget& dialog) {
        // With Preview off, a later report of true can be put down to the Alt drag.
        child<QCheckBox*>(dialog, "levelsPreviewCheck").setChecked(false);
        auto& graph = child<LevelsInputGraph*>(dialog, "levelsInputGraph");
        const QPoint white(qRound(graph.level_x(255)), 50);
        // An index rather than an iterator, because more preview calls may make the vector grow
        // and invalidate iterators.
        const std::size_t before = log.calls.size();
        QTest::mousePress(&graph, Qt::LeftButton, Qt::AltModifier, white);
        ASSERT_EQ(canvas.clipping, (std::vector<std::optional<CurvesClippingMode>>{CurvesClippingMode::highlights}));
        ASSERT_GT(log.calls.size(), before);
        EXPECT_TRUE(log.calls.back().first) << "the adjustment shows with the clipping display";
        QTest::keyRelease(&graph, Qt::Key_Alt);
        EXPECT_EQ(canvas.clipping.back(), std::nullopt);
        EXPECT_FALSE(log.calls.back().first);
        QTest::mouseRelease(&graph, Qt::LeftButton, {}, white);
        // Releasing Alt has already ended the display, so the mouse release that follows must not
        // report off again: one false entry since the press.
        const auto offs = std::count_if(log.calls.begin() + static_cast<std::ptrdiff_t>(before), log.calls.end(),
                                        [](const auto& call) { return !call.first; });
        EXPECT_EQ(offs, 1);
        QTest::mousePress(&graph, Qt::LeftButton, Qt::AltModifier, white);
        test::press_cancel(dialog);
    });
    QWidget parent;
    EXPECT_FALSE(request_levels_settings(&parent, log.callback(), {}, {}, canvas.hooks()).has_value());
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(canvas.clipping.back(), std::nullopt) << "closing during a drag ends the clipping display";
    // One end comes from releasing Alt in the first drag and one from closing during the second;
    // the first mouse release adds none.
    EXPECT_EQ(std::count(canvas.clipping.begin(), canvas.clipping.end(), std::nullopt), 2);
}

TEST(LevelsDialog, EyedropperPicksSetTheColourRecordsAndEscapeOnTheCanvasCancels) {
    CanvasLog canvas;
    LevelsAdjustment initial;
    initial.master = {5, 250, 100, 0, 255};
    LevelsAdjustment after_picks;
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorLevelsDialog"), [&](QWidget& dialog) {
        auto& black = child<QToolButton*>(dialog, "levelsBlackPointButton");
        auto& white = child<QToolButton*>(dialog, "levelsWhitePointButton");
        black.click();
        ASSERT_TRUE(canvas.sample);
        canvas.pick(QColor(30, 40, 50));
        canvas.pick(QColor(0, 0, 0, 0));  // a transparent pick is ignored
        white.click();
        EXPECT_FALSE(black.isChecked());
        canvas.pick(QColor(200, 210, 220));
        EXPECT_EQ(canvas.modes,
                  (std::vector<CurvesCanvasMode>{CurvesCanvasMode::black_point, CurvesCanvasMode::white_point}));
        // The expected records come from the two opaque picks, with no middle sample. Had the
        // transparent pick counted, black would be 0, 0, 0 and the red and blue records would
        // differ. The variable lives outside the lambda because it is compared after the dialog
        // has closed.
        after_picks = levels_adjustment_from_eyedropper_samples(
            initial, CurvesEyedropperSamples{RgbColor{30, 40, 50}, std::nullopt, RgbColor{200, 210, 220}});
        EXPECT_EQ(child<QTabBar*>(dialog, "levelsChannelTabs").tabText(1), QStringLiteral("Red*"));
        CurvesCanvasSample escape;
        // Phase 4, sent through the sampling callback, acts as Escape: the dialog closes without
        // press_cancel and the request returns no value. The picks can then be checked only in the
        // last preview call.
        escape.gesture.phase = 4;
        canvas.sample(escape);
    });
    QWidget parent;
    test::PreviewLog<LevelsAdjustment> log;
    EXPECT_FALSE(request_levels_settings(&parent, log.callback(), initial, {}, canvas.hooks()).has_value());
    ASSERT_TRUE(answers.all_answered());
    EXPECT_GE(canvas.stops, 1);
    ASSERT_FALSE(log.calls.empty());
    EXPECT_EQ(log.calls.back().second.red, after_picks.red);
    EXPECT_EQ(log.calls.back().second.blue, after_picks.blue);
    EXPECT_EQ(log.calls.back().second.master, initial.master) << "the eyedroppers leave the master record";
}

void open_levels_from_menu(MainWindow& window) {
    test::open_new_adjustment_from_menu(window, "layerNewLevelsAdjustmentAction");
}

using LevelsWindow = test::TwoToneAdjustmentWindow;

// The image is 100 on its dark half and 180 on its light half, so Auto stretches 100 to 0 and 180
// to 255. The pixels at x 5 and x 35 sample one half each.
TEST_F(LevelsWindow, AutoFromTheMenuPreviewsAndOkAddsOneLevelsLayer) {
    const std::size_t steps = window.session().history.undo_states.size();
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorLevelsDialog"), [&](QWidget& dialog) {
        QTest::mouseClick(&child<QPushButton*>(dialog, "levelsAutoButton"), Qt::LeftButton);
        EXPECT_EQ(child<QSpinBox*>(dialog, "levelsBlackInputSpin").value(), 100);
        EXPECT_EQ(child<QSpinBox*>(dialog, "levelsWhiteInputSpin").value(), 180);
        // The preview may arrive after the click has returned, so the event loop runs until the
        // second layer is there, for at most five seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.document().layers().size() == 2; }, 5000));
        EXPECT_EQ(flattened_red(window.document(), 5, 5), 0) << "the preview shows the dark half black";
        EXPECT_EQ(window.session().history.undo_states.size(), steps);
        test::press_ok(dialog);
    });
    open_levels_from_menu(window);
    ASSERT_TRUE(answers.all_answered());
    const Document& after = window.document();
    ASSERT_EQ(after.layers().size(), 2U);
    EXPECT_EQ(after.layers().back().name(), "Levels");
    const auto settings = adjustment_settings_from_layer(after.layers().back());
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->kind, AdjustmentKind::levels);
    EXPECT_EQ(settings->levels.master, (LevelsRecord{100, 180, 100, 0, 255}));
    EXPECT_EQ(flattened_red(after, 5, 5), 0);
    EXPECT_EQ(flattened_red(after, 35, 5), 255);
    EXPECT_EQ(window.session().history.undo_states.size(), steps + 1);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Added Levels adjustment layer"));
    window.undo();
    EXPECT_EQ(window.document().layers().size(), 1U);
    EXPECT_EQ(flattened_red(window.document(), 5, 5), 100);
}

TEST_F(LevelsWindow, CancelLeavesTheDocumentAsItWas) {
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorLevelsDialog"), [&](QWidget& dialog) {
        child<QSpinBox*>(dialog, "levelsBlackInputSpin").setValue(60);
        // Cancel must have a preview to remove, or the test would show little. If the layer stayed
        // behind with black at 60, the pixel of 100 would read about 52: 40 of 195 levels, scaled
        // to 255.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.document().layers().size() == 2; }, 5000));
        test::press_cancel(dialog);
    });
    open_levels_from_menu(window);
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(window.document().layers().size(), 1U);
    EXPECT_EQ(flattened_red(window.document(), 5, 5), 100);
}

// Prints one line for each of the first four records: master, red, green and blue. The slice drops
// the further records a PSD levels block holds. The Python text starts at the margin because a raw
// string keeps its indentation.
constexpr const char* kReadLevels = R"PY(
import sys
from psd_tools import PSDImage
psd = PSDImage.open(sys.argv[1])
for layer in psd:
    if layer.kind == 'levels':
        for r in list(layer.data)[:4]:
            print(r.input_floor, r.input_ceiling, r.gamma, r.output_floor, r.output_ceiling)
)PY";

TEST_F(LevelsWindow, ALevelsLayerSavedAsPsdReadsBackWithPsdTools) {
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorLevelsDialog"), [&](QWidget& dialog) {
        child<QSpinBox*>(dialog, "levelsBlackInputSpin").setValue(20);
        child<QSpinBox*>(dialog, "levelsGammaSpin").setValue(150);
        // The tab switch separates the edits: those above go to the master record and the white
        // output below goes to blue. The first printed line is therefore 20 255 150 0 255 and the
        // fourth 0 255 100 0 200, with red and green neutral between them.
        child<QTabBar*>(dialog, "levelsChannelTabs").setCurrentIndex(3);
        child<QSpinBox*>(dialog, "levelsWhiteOutputSpin").setValue(200);
        test::press_ok(dialog);
    });
    open_levels_from_menu(window);
    ASSERT_TRUE(answers.all_answered());
    const QTemporaryDir folder;
    const QString psd = folder.filePath(QStringLiteral("levels.psd"));
    ASSERT_TRUE(window.save_document_to_path(psd, std::nullopt, MainWindow::SaveToPathPolicy{}));
    QString errors;
    EXPECT_EQ(test::python_script_lines(folder, kReadLevels, psd, &errors),
              (QStringList{"20 255 150 0 255", "0 255 100 0 255", "0 255 100 0 255", "0 255 100 0 200"}))
        << errors.toStdString();
}

}  // namespace
}  // namespace velmor::ui
