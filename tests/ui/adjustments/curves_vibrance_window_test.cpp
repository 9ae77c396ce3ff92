/*
 * Runs the Curves and Vibrance dialogs from the menu of a real main window, and the Curves dialog
 * once on its own. A test first registers an answer for the dialog it expects and then opens it.
 * The answer works the controls and the canvas while the dialog is up and finishes by accepting or
 * cancelling. After that the test checks the layers, the undo history, the status bar and any
 * files written. The preview adds its layer with a delay, so the answers wait for it before they
 * look at the document.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QToolButton>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>

#include "adjustment_dialog_support.h"
#include "core/adjust/adjustment_metadata.h"
#include "core/adjust/levels_curves.h"
#include "formats/presets/curves_preset.h"
#include "render/compositor.h"
#include "support/file_dialog_answers.h"
#include "support/layer_fixtures.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"
#include "ui/adjustments/curves_dialog.h"
#include "core/adjust/white_balance.h"
#include "ui/adjustments/curves_editor_widget.h"
#include "ui/adjustments/curves_graph_widget.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/menus/menu_test_support.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using test::child;
using test::flattened_red;
using test::two_tone_document;
using test::WindowHarness;
using Points = std::vector<CurveControlPoint>;

// The expected answer must be registered before this call, since the tests check the outcome as
// soon as it returns.
void open_curves_from_menu(MainWindow& window) {
    test::open_new_adjustment_from_menu(window, "layerNewCurvesAdjustmentAction");
}

using CurvesWindow = test::TwoToneAdjustmentWindow;

TEST_F(CurvesWindow, APointDraggedOnTheGraphPreviewsAndOkAddsOneCurvesLayer) {
    // The number of undo steps before the dialog opens: the preview must not raise it, and OK must
    // raise it by exactly one.
    const std::size_t steps = window.session().history.undo_states.size();
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorCurvesDialog"), [&](QWidget& dialog) {
        auto& combo = child<QComboBox*>(dialog, "curvesPresetCombo");
        EXPECT_EQ(combo.currentText(), QStringLiteral("Default"));
        test::drag_curve_point(child<CurvesGraphWidget*>(dialog, "curvesGraph"), 100, 160);
        EXPECT_EQ(combo.currentText(), QStringLiteral("Custom"));
        // The preview arrives through the event loop, so the test waits up to five seconds for the
        // second layer.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.document().layers().size() == 2; }, 5000));
        EXPECT_GT(flattened_red(window.document(), 5, 5), 140) << "the preview lifts the grey";
        EXPECT_EQ(window.session().history.undo_states.size(), steps);
        test::press_ok(dialog);
    });
    open_curves_from_menu(window);
    // Without this check the test could pass although the dialog never opened and the answer never
    // ran.
    ASSERT_TRUE(answers.all_answered());
    const Document& after = window.document();
    ASSERT_EQ(after.layers().size(), 2U);
    EXPECT_EQ(after.layers().back().name(), "Curves");
    const auto settings = adjustment_settings_from_layer(after.layers().back());
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->kind, AdjustmentKind::curves);
    ASSERT_EQ(settings->curves.rgb.size(), 3U);
    // The drag works in whole pixels, so the levels may miss their targets by up to two.
    EXPECT_NEAR(settings->curves.rgb[1].input, 100, 2);
    EXPECT_NEAR(settings->curves.rgb[1].output, 160, 2);
    EXPECT_GT(flattened_red(after, 5, 5), 140);
    EXPECT_EQ(window.session().history.undo_states.size(), steps + 1);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Added Curves adjustment layer"));
    // One undo has to remove the whole layer and bring the grey back to its original 100.
    window.undo();
    EXPECT_EQ(window.document().layers().size(), 1U);
    EXPECT_EQ(flattened_red(window.document(), 5, 5), 100);
}

TEST_F(CurvesWindow, CancelLeavesTheDocumentAsItWas) {
    const std::size_t steps = window.session().history.undo_states.size();
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorCurvesDialog"), [&](QWidget& dialog) {
        auto& combo = child<QComboBox*>(dialog, "curvesPresetCombo");
        combo.setCurrentIndex(combo.findData(QStringLiteral("curves.strong_contrast")));
        // Setting the index in code does not emit activated, which Qt sends when a user picks an
        // item. The test emits it to make the choice count.
        emit combo.activated(combo.currentIndex());
        // Waiting for the preview layer first means that Cancel really has something to remove.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.document().layers().size() == 2; }, 5000));
        test::press_cancel(dialog);
    });
    open_curves_from_menu(window);
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(window.document().layers().size(), 1U);
    EXPECT_EQ(window.session().history.undo_states.size(), steps);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Cancelled Curves"));
}

// The light area has the value 180 and the grey area 100. Both tools have to read these values
// from the document itself, although a preview layer already changes what is on the canvas.
TEST_F(CurvesWindow, TheEyedroppersAndTheTargetToolSampleTheImageBeforeThePreview) {
    CanvasWidget& canvas = *window.active_canvas();
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorCurvesDialog"), [&](QWidget& dialog) {
        auto& editor = child<CurvesEditorWidget*>(dialog, "curvesEditor");
        child<QPushButton*>(dialog, "curvesWhitePointButton").click();
        ASSERT_TRUE(canvas.has_transient_read_interaction());
        const QPoint light = canvas.widget_position(QPoint(30, 10)) + QPoint(1, 1);
        // The white point is set by the press, and the release completes the gesture.
        QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, light);
        QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, light);
        // White at 180: the colour curves take 180 to 255.
        EXPECT_EQ(build_curve_lut(editor.adjustment().red)[180], 255);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.document().layers().size() == 2; }, 5000));
        // A second press samples the image without the preview: still 180.
        QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, light);
        QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, light);
        EXPECT_EQ(build_curve_lut(editor.adjustment().red)[180], 255);

        // Target: a press on the grey half adds a point at 100; dragging up 30 px lifts it by 30.
        child<QPushButton*>(dialog, "curvesTargetedAdjustmentButton").click();
        // Choosing one sampling tool releases the other, so a press on the canvas has one meaning.
        EXPECT_FALSE(child<QPushButton*>(dialog, "curvesWhitePointButton").isChecked());
        // Reset returns the curves to the identity, so the new point starts at (100, 100) and the
        // drag ends at 130.
        child<QPushButton*>(dialog, "curvesResetButton").click();
        const QPoint grey = canvas.widget_position(QPoint(5, 20)) + QPoint(1, 1);
        QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, grey);
        // Widget y grows downwards, so dragging up subtracts from y.
        QTest::mouseMove(&canvas, grey - QPoint(0, 30));
        QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, grey - QPoint(0, 30));
        const Points& rgb = editor.adjustment().rgb;
        ASSERT_EQ(rgb.size(), 3U);
        EXPECT_EQ(rgb[1].input, 100);
        EXPECT_EQ(rgb[1].output, 130);
        test::press_ok(dialog);
    });
    open_curves_from_menu(window);
    ASSERT_TRUE(answers.all_answered());
    EXPECT_FALSE(canvas.has_transient_read_interaction()) << "the tool ends with the dialog";
    const auto settings = adjustment_settings_from_layer(window.document().layers().back());
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->curves.rgb[1], (CurveControlPoint{100, 130}));
}

TEST_F(CurvesWindow, ClippingFollowsTheButtonsAndEndsWithTheDialog) {
    CanvasWidget& canvas = *window.active_canvas();
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorCurvesDialog"), [&](QWidget& dialog) {
        child<QPushButton*>(dialog, "curvesShadowClippingButton").click();
        EXPECT_EQ(canvas.curves_clipping_preview_mode(), CurvesClippingMode::shadows);
        child<QPushButton*>(dialog, "curvesClippingPreviewButton").click();
        // The clipping buttons exclude each other: choosing the combined display releases the
        // shadow button.
        EXPECT_FALSE(child<QPushButton*>(dialog, "curvesShadowClippingButton").isChecked());
        EXPECT_EQ(canvas.curves_clipping_preview_mode(), CurvesClippingMode::shadows_and_highlights);
        auto& before = child<QPushButton*>(dialog, "curvesBeforeButton");
        // Clipping is hidden while the Before button is held, and the release brings back the mode
        // that was active.
        QTest::mousePress(&before, Qt::LeftButton);
        EXPECT_FALSE(canvas.curves_clipping_preview_mode().has_value());
        QTest::mouseRelease(&before, Qt::LeftButton);
        EXPECT_EQ(canvas.curves_clipping_preview_mode(), CurvesClippingMode::shadows_and_highlights);
        // Clipping is still on at this point, so the check after the dialog shows that closing it
        // clears the canvas.
        test::press_cancel(dialog);
    });
    open_curves_from_menu(window);
    ASSERT_TRUE(answers.all_answered());
    EXPECT_FALSE(canvas.curves_clipping_preview_mode().has_value());
}

TEST_F(CurvesWindow, PresetsAreSavedListedAndChosen) {
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorCurvesDialog"), [&](QWidget& dialog) {
        auto& combo = child<QComboBox*>(dialog, "curvesPresetCombo");
        auto& editor = child<CurvesEditorWidget*>(dialog, "curvesEditor");
        editor.add_point(64, 90);
        editor.graph().setFocus();
        QTest::mouseRelease(&editor.graph(), Qt::LeftButton);
        // Saving opens a second dialog from within the first, so it needs its own answer,
        // registered before the click.
        test::DialogAnswerer names;
        names.expect(QStringLiteral("adjustmentPresetNameDialog"), [](QWidget& widget) {
            auto& input = static_cast<QInputDialog&>(widget);
            input.setTextValue(QStringLiteral("Film"));
            input.accept();
        });
        child<QPushButton*>(dialog, "curvesSavePresetButton").click();
        EXPECT_TRUE(names.all_answered());
        // A saved preset is listed under its name with a user: prefix, which keeps it apart from
        // built-in entries such as curves.matte.
        EXPECT_EQ(combo.currentData().toString(), QStringLiteral("user:Film"));
        EXPECT_TRUE(child<QPushButton*>(dialog, "curvesDeletePresetButton").isEnabled());

        combo.setCurrentIndex(combo.findData(QStringLiteral("curves.matte")));
        emit combo.activated(combo.currentIndex());
        EXPECT_EQ(editor.adjustment().rgb.size(), 5U);
        // The delete button is enabled for the user's preset and disabled for the built-in one.
        EXPECT_FALSE(child<QPushButton*>(dialog, "curvesDeletePresetButton").isEnabled());
        // Going to another preset and back shows that the point comes from the saved preset and
        // not from the editor's current state.
        combo.setCurrentIndex(combo.findData(QStringLiteral("user:Film")));
        emit combo.activated(combo.currentIndex());
        EXPECT_EQ(editor.adjustment().rgb[1], (CurveControlPoint{64, 90}));
        test::press_ok(dialog);
    });
    open_curves_from_menu(window);
    ASSERT_TRUE(answers.all_answered());
    // Reads the file itself, so the check does not depend on the dialog's own list.
    const CurvesAdjustment saved = acv::read_file(presets.path() / "curves" / "Film.acv");
    EXPECT_EQ(saved.rgb, (Points{{0, 0}, {64, 90}, {255, 255}}));
}

// Prints one line for every curve stored in a curves layer: the channel id and then its points.
// The stored pairs have the output first, so the script swaps them and prints input,output.
constexpr const char* kReadCurves = R"PY(
import sys
from psd_tools import PSDImage
psd = PSDImage.open(sys.argv[1])
for layer in psd:
    if layer.kind == 'curves':
        for item in layer.data.extra:
            print(item.channel_id, ' '.join('%d,%d' % (p[1], p[0]) for p in item.points))
)PY";

TEST_F(CurvesWindow, ACurvesLayerSavedAsPsdReadsBackWithPsdTools) {
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorCurvesDialog"), [&](QWidget& dialog) {
        auto& editor = child<CurvesEditorWidget*>(dialog, "curvesEditor");
        // The composite channel is active when the dialog opens, so this point goes into channel
        // id 0 of the file. The blue point below goes into id 3.
        editor.add_point(70, 40);
        editor.set_active_channel(CurvesChannel::blue);
        editor.add_point(128, 150);
        test::press_ok(dialog);
    });
    open_curves_from_menu(window);
    ASSERT_TRUE(answers.all_answered());
    // The temporary folder is deleted with its contents at the end of the test, so the script has
    // to run before that.
    const QTemporaryDir folder;
    const QString psd = folder.filePath(QStringLiteral("curves.psd"));
    ASSERT_TRUE(window.save_document_to_path(psd, std::nullopt, MainWindow::SaveToPathPolicy{}));
    QString errors;
    // The two edited channels are the ones listed; red and green were left as the identity and do
    // not appear. Any error text from the script is shown if the lines differ.
    EXPECT_EQ(test::python_script_lines(folder, kReadCurves, psd, &errors),
              (QStringList{"0 0,0 70,40 255,255", "3 0,0 128,150 255,255"}))
        << errors.toStdString();
}

// The editor turns the black curve into the identity, so the dialog has to put the original one
// back, both into its result and into the previews it sends.
TEST(CurvesDialog, TheBlackCurveOfTheOpeningRecordComesBackOnOk) {
    CurvesAdjustment initial;
    initial.black = {{0, 30}, {255, 240}};
    initial.rgb = {{0, 0}, {128, 150}, {255, 255}};
    std::vector<CurvesAdjustment> previews;
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorCurvesDialog"), [&](QWidget& dialog) {
        // Edits the inner composite point, so the result differs from the opening record while its
        // black curve must not.
        child<CurvesEditorWidget*>(dialog, "curvesEditor").change_point(1, 128, 170, true);
        test::press_ok(dialog);
    });
    QWidget parent;
    const std::optional<CurvesAdjustment> result = request_curves_settings(
        &parent, [&](bool, const CurvesAdjustment& curves) { previews.push_back(curves); }, initial, {}, {});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->black, initial.black);
    EXPECT_EQ(result->rgb[1], (CurveControlPoint{128, 170}));
    // An empty list would make the call to back() undefined, so this check has to stop the test.
    ASSERT_FALSE(previews.empty());
    EXPECT_EQ(previews.back().black, initial.black);
}

}  // namespace
}  // namespace velmor::ui

namespace velmor::ui {
namespace {

// A one-layer document in a single warm colour. Both halves have the same red, green and blue and
// differ in alpha alone, so a sample refused on the right is refused because of its transparency.
Document warm_document() {
    Document document(24, 24, PixelFormat::rgba8());
    PixelBuffer pixels(24, 24, PixelFormat::rgba8());
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 24; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            p[0] = 210;
            p[1] = 160;
            p[2] = 110;
            p[3] = x < 12 ? 255 : 0;  // the right half is transparent
        }
    }
    document.layers().push_back(test::placed_layer(document.allocate_layer_id(), std::move(pixels)));
    // The layer is made active after it has been added, using the id it got in the document.
    document.set_active_layer(document.layers().back().id());
    return document;
}

void open_vibrance_from_menu(MainWindow& window) {
    test::open_new_adjustment_from_menu(window, "layerNewVibranceAdjustmentAction");
}

TEST(VibranceWindow, TheWhiteBalanceEyedropperSetsTemperatureAndTint) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(warm_document());
    CanvasWidget& canvas = *window.active_canvas();
    // The expected values come from the same function for the same colour, so the test checks how
    // the sample travels from the canvas to the controls, not the formula.
    const NeutralTemperatureTint expected = neutral_temperature_tint(210, 160, 110);
    // The temperature control starts at 0. An expected value of 0 could not show whether the
    // sample had any effect.
    ASSERT_NE(expected.temperature, 0);
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorVibranceDialog"), [&](QWidget& dialog) {
        auto& temperature = child<QSpinBox*>(dialog, "vibranceTemperatureSpin");
        auto& tint = child<QSpinBox*>(dialog, "vibranceTintSpin");
        auto& legacy = child<QCheckBox*>(dialog, "vibranceUseLegacyCheck");
        EXPECT_TRUE(legacy.isChecked());
        EXPECT_EQ(child<QLabel*>(dialog, "vibranceWhiteBalanceLabel").text(), QStringLiteral("White Balance"));
        child<QToolButton*>(dialog, "vibranceWhiteBalanceButton").click();
        ASSERT_TRUE(canvas.has_transient_read_interaction());
        // A transparent spot changes nothing.
        const QPoint clear = canvas.widget_position(QPoint(20, 5)) + QPoint(1, 1);
        QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, clear);
        QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, clear);
        EXPECT_EQ(temperature.value(), 0);
        const QPoint warm = canvas.widget_position(QPoint(4, 5)) + QPoint(1, 1);
        QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, warm);
        QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, warm);
        EXPECT_EQ(temperature.value(), expected.temperature);
        EXPECT_EQ(tint.value(), expected.tint);
        // The box works the other way round from the stored setting: unchecking it gives
        // color_and_vibrance = true, which is checked below.
        legacy.setChecked(false);
        child<QSpinBox*>(dialog, "vibranceAmountSpin").setValue(35);
        // Waits until the preview layer exists before accepting.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.document().layers().size() == 2; }, 5000));
        test::press_ok(dialog);
    });
    open_vibrance_from_menu(window);
    ASSERT_TRUE(answers.all_answered());
    // The eyedropper was never switched off by hand, so closing the dialog has to end it.
    EXPECT_FALSE(canvas.has_transient_read_interaction());
    ASSERT_EQ(window.document().layers().size(), 2U);
    const auto settings = adjustment_settings_from_layer(window.document().layers().back());
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->kind, AdjustmentKind::vibrance);
    EXPECT_EQ(settings->vibrance.vibrance, 35);
    EXPECT_EQ(settings->vibrance.temperature, expected.temperature);
    EXPECT_EQ(settings->vibrance.tint, expected.tint);
    EXPECT_TRUE(settings->vibrance.color_and_vibrance);
    window.undo();
    // The amount and the sampled temperature and tint belong to one layer, so a single undo takes
    // them all back.
    EXPECT_EQ(window.document().layers().size(), 1U);
}

TEST(VibranceWindow, EscapeOnTheCanvasCancels) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(warm_document());
    CanvasWidget& canvas = *window.active_canvas();
    test::DialogAnswerer answers;
    // The answer presses no button of the dialog. Escape goes to the canvas, which has the focus
    // while the eyedropper is active, and that alone has to close the dialog as a cancel.
    answers.expect(QStringLiteral("velmorVibranceDialog"), [&](QWidget& dialog) {
        child<QToolButton*>(dialog, "vibranceWhiteBalanceButton").click();
        canvas.setFocus();
        QTest::keyClick(&canvas, Qt::Key_Escape);
    });
    open_vibrance_from_menu(window);
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(window.document().layers().size(), 1U);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Cancelled Vibrance"));
    // Cancelling from the canvas has to release the eyedropper as well, or later clicks would
    // still be taken as samples.
    EXPECT_FALSE(canvas.has_transient_read_interaction());
}

}  // namespace
}  // namespace velmor::ui
