// Filter > Camera Raw Filter in the real window: the dialog previews, OK
// develops the layer inside a soft selection as one undo step, Cancel and
// settings without effect leave it alone, and unsuitable layers are refused
// before the dialog.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTest>

#include <functional>

#include "support/window_harness.h"
#include "ui/adjustments/adjustment_dialog_support.h"
#include "ui/adjustments/adjustment_pixels.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/filter_selection.h"
#include "ui/filters/zoomable_image_preview.h"
#include "ui/menus/menu_test_support.h"
#include "ui/raw/camera_raw_filter_dialog.h"
#include "ui/raw/raw_histogram_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using test::child;

// findChild searches the dialog's descendants and matches both object name and type, so T has to
// be the widget's own class or a base of it. Renaming a control in the dialog breaks its lookup
// here.
template <typename T>
T& named(QWidget& dialog, const char* name) {
    T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return *widget;
}

// Goes through the visible menu, so the action's place under Filter is tested too. Callers queue
// their DialogAnswerer first and check all_answered directly after this returns, because the
// dialog is opened and answered while this call runs.
void open_camera_raw_filter(MainWindow& window) {
    test::activate(window);
    test::click_menu_path(window, QStringLiteral("&Filter"), {QStringLiteral("filterCameraRawFilterAction")});
    test::close_open_menus();
}

// qWaitFor keeps processing events while it polls, which lets the dialog's preview work finish. A
// property that was never set reads as false, so a dialog that does not report its state ends in
// false after 10000 ms and not in an early pass.
bool wait_accurate(QWidget& dialog) {
    return QTest::qWaitFor([&] { return dialog.property("cameraRawFilterPreviewAccurate").toBool(); }, 10000);
}

// Full on the left quarter, half across the middle, none on the right.
void select_softly(CanvasWidget& canvas) {
    QImage mask(40, 40, QImage::Format_Grayscale8);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            // Column 5 gets 255, columns 10 to 29 get 128 and column 35 gets 0. The first test
            // reads pixels at x 5 and x 35 and depends on these limits.
            mask.scanLine(y)[x] = static_cast<uchar>(x < 10 ? 255 : x < 30 ? 128 : 0);
        }
    }
    // The region spans columns 0 to 29, exactly those where the mask is not zero, while the mask's
    // rectangle covers the whole 40 x 40 layer. Changing a limit in the loop means changing the
    // region with it.
    canvas.set_selection_from_mask(QRegion(0, 0, 30, 40), QRect(0, 0, 40, 40), mask);
}

// The harness has to stay declared before the window reference, since members are initialised in
// that order and the reference is taken from it. The document is added in the constructor body,
// once both exist.
struct CameraRawWindow : testing::Test {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    CameraRawWindow() { harness.add_document(test::two_tone_document()); }
    [[nodiscard]] std::size_t steps() const { return window.session().history.undo_states.size(); }
    [[nodiscard]] QString status() const { return window.statusBar()->currentMessage(); }
    // Refers to the live front layer, so a later call sees the command's result. A test that needs
    // the old pixels copies them into a PixelBuffer first.
    [[nodiscard]] const PixelBuffer& pixels() const { return window.document().layers().front().pixels(); }
};

// The expected pixels come from calling apply_camera_raw_filter_to_pixels directly with the
// parameters the sliders should produce. The dialog route then has to match them byte for byte,
// which checks the slider scales, the use of the selection and the final develop together.
TEST_F(CameraRawWindow, OkDevelopsTheLayerInsideASoftSelectionAsOneUndoStep) {
    select_softly(*window.active_canvas());
    const FilterSelection selection = filter_selection(*window.active_canvas());
    PixelBuffer expected = pixels();
    const PixelBuffer before = pixels();
    PhotoDevelopParams params;
    params.exposure = 1.0;
    params.vibrance = 20.0;
    apply_camera_raw_filter_to_pixels(expected, {0, 0, 40, 40}, selection, params);
    const std::size_t before_steps = steps();

    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("cameraRawFilterDialog"), [&](QWidget& dialog) {
        EXPECT_EQ(static_cast<QDialog&>(dialog).windowTitle(), QStringLiteral("Camera Raw Filter"));
        EXPECT_TRUE(named<QLabel>(dialog, "cameraRawFilterInfoLabel")
                        .text()
                        .startsWith("Layer: 40 x 40, 8 bits per channel\nApplies inside the selection.\n"));
        // The first quick preview is refined at once; then the mean colour enables Auto.
        ASSERT_TRUE(wait_accurate(dialog));
        auto& histogram = named<RawHistogramWidget>(dialog, "cameraRawFilterHistogram");
        EXPECT_GT(histogram.property("rawHistogramSamples").toULongLong(), 0u);
        EXPECT_TRUE(named<QPushButton>(dialog, "cameraRawFilterAutoWhiteBalanceButton").isEnabled());
        // The Exposure slider counts hundredths of a stop, so 100 matches the exposure of 1.0
        // above. Vibrance counts whole units, so 20 matches 20.0.
        named<QSlider>(dialog, "cameraRawFilterExposureSlider").setValue(100);
        EXPECT_EQ(named<QLabel>(dialog, "cameraRawFilterExposureSliderValue").text(), QStringLiteral("1.00 EV"));
        // The flag has to drop inside setValue itself, before any event is processed. Otherwise
        // the next wait_accurate could return at once on the preview of the old settings.
        EXPECT_FALSE(dialog.property("cameraRawFilterPreviewAccurate").toBool());
        named<QSlider>(dialog, "cameraRawFilterVibranceSlider").setValue(20);
        EXPECT_EQ(named<QLabel>(dialog, "cameraRawFilterStatus").text(), QStringLiteral("Updating quick preview..."));
        ASSERT_TRUE(wait_accurate(dialog));
        EXPECT_EQ(pixels().const_bytes(), before.const_bytes()) << "the layer is untouched while the dialog runs";
        named<QPushButton>(dialog, "cameraRawFilterOkButton").click();
    });
    open_camera_raw_filter(window);
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(pixels().const_bytes(), expected.const_bytes());
    EXPECT_NE(pixels().pixel(5, 5)[0], before.pixel(5, 5)[0]);
    EXPECT_EQ(pixels().pixel(35, 5)[0], before.pixel(35, 5)[0]) << "outside the selection";
    EXPECT_EQ(steps(), before_steps + 1);
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("Camera Raw Filter"));
    EXPECT_EQ(status(), QStringLiteral("Applied Camera Raw Filter"));
    window.undo();
    EXPECT_EQ(pixels().const_bytes(), before.const_bytes());
}

// Both rounds share one document. The first moves Shadows to 40 and cancels, so there is a real
// change to throw away; the second leaves it at 0 and presses OK.
TEST_F(CameraRawWindow, CancelAndSettingsWithoutEffectChangeNothing) {
    const PixelBuffer before = pixels();
    for (const bool cancel : {true, false}) {
        const std::size_t before_steps = steps();
        // Without this the second round would still show the message of the cancelled first round,
        // while it expects an empty status.
        window.statusBar()->clearMessage();
        test::DialogAnswerer answers;
        answers.expect(QStringLiteral("cameraRawFilterDialog"), [&](QWidget& dialog) {
            named<QSlider>(dialog, "cameraRawFilterShadowsSlider").setValue(cancel ? 40 : 0);
            if (cancel) {
                named<QDialogButtonBox>(dialog, "").button(QDialogButtonBox::Cancel)->click();
                return;
            }
            // All zeros accept at once, with nothing to develop.
            named<QPushButton>(dialog, "cameraRawFilterOkButton").click();
        });
        open_camera_raw_filter(window);
        ASSERT_TRUE(answers.all_answered());
        EXPECT_EQ(pixels().const_bytes(), before.const_bytes());
        EXPECT_EQ(steps(), before_steps);
        EXPECT_EQ(status(), cancel ? QStringLiteral("Cancelled Camera Raw Filter") : QString());
    }
}

TEST_F(CameraRawWindow, ClickShortcutsResetAndSetAutomaticValuesAndTheZoomBoxReadsPercentages) {
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("cameraRawFilterDialog"), [&](QWidget& dialog) {
        auto& exposure = named<QSlider>(dialog, "cameraRawFilterExposureSlider");
        auto& saturation = named<QSlider>(dialog, "cameraRawFilterSaturationSlider");
        // Before any preview the automatic exposure has nothing to measure.
        QTest::mouseClick(&exposure, Qt::LeftButton, Qt::ShiftModifier, exposure.rect().center());
        EXPECT_EQ(exposure.value(), 0);
        ASSERT_TRUE(wait_accurate(dialog));
        exposure.setValue(150);
        QTest::mouseClick(&exposure, Qt::LeftButton, Qt::AltModifier | Qt::ShiftModifier, exposure.rect().center());
        // Alt and Shift are held together and the slider returns from 150 to 0, so the reset takes
        // precedence over the automatic value.
        EXPECT_EQ(exposure.value(), 0);
        saturation.setValue(30);
        QTest::mouseClick(&saturation, Qt::LeftButton, Qt::ShiftModifier, saturation.rect().center());
        EXPECT_EQ(saturation.value(), 30);
        // The changed sliders made the preview stale, and the automatic contrast is measured from
        // a preview, so a current one is needed before the next click.
        ASSERT_TRUE(wait_accurate(dialog));
        // The two-tone layer spans 100..180: the automatic contrast stretches it.
        auto& contrast = named<QSlider>(dialog, "cameraRawFilterContrastSlider");
        QTest::mouseClick(&contrast, Qt::LeftButton, Qt::ShiftModifier, contrast.rect().center());
        EXPECT_GT(contrast.value(), 0);
        EXPECT_TRUE(contrast.toolTip().contains("Shift-click sets the automatic value."));

        auto& combo = named<QComboBox>(dialog, "cameraRawFilterZoomCombo");
        auto& preview = named<ZoomableImagePreview>(dialog, "cameraRawFilterPreview");
        // The rows run in order on one dialog. "abc" and "-20" are no usable percentages and
        // expect 150 because that is what the first row set; moving them changes their expected
        // value.
        const std::pair<const char*, int> typed[] = {{"150 %", 150}, {"abc", 150}, {"-20", 150}, {"25", 25}};
        for (const auto& [text, percent] : typed) {
            combo.lineEdit()->setText(QString::fromLatin1(text));
            QTest::keyClick(combo.lineEdit(), Qt::Key_Return);
            EXPECT_EQ(preview.property("previewZoomPercent").toInt(), percent) << text;
            EXPECT_TRUE(dialog.isVisible()) << "Return never presses OK";
        }
        EXPECT_EQ(combo.currentText(), QStringLiteral("25%"));
        combo.lineEdit()->setText(QStringLiteral("fit"));
        QTest::keyClick(combo.lineEdit(), Qt::Key_Return);
        EXPECT_TRUE(preview.fit_mode());
        EXPECT_TRUE(combo.currentText().startsWith("Fit ("));
        static_cast<QDialog&>(dialog).reject();
    });
    open_camera_raw_filter(window);
    ASSERT_TRUE(answers.all_answered());
}

// While a slider is held the preview stays quick; its release refines it.
TEST_F(CameraRawWindow, NoRefinementWhileASliderIsHeld) {
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("cameraRawFilterDialog"), [&](QWidget& dialog) {
        ASSERT_TRUE(wait_accurate(dialog));
        auto& exposure = named<QSlider>(dialog, "cameraRawFilterExposureSlider");
        auto& status = named<QLabel>(dialog, "cameraRawFilterStatus");
        exposure.setSliderDown(true);
        exposure.setValue(40);
        ASSERT_TRUE(QTest::qWaitFor([&] { return status.text() == "Quick preview - waiting to refine"; }, 5000));
        // Twice the refinement's delay passes without a refinement.
        QTest::qWait(1000);
        EXPECT_FALSE(dialog.property("cameraRawFilterPreviewAccurate").toBool());
        EXPECT_EQ(status.text(), QStringLiteral("Quick preview - waiting to refine"));
        // Lifting the handle makes the slider emit sliderReleased with no value change to go with
        // it, so the refinement has to start from the release alone.
        exposure.setSliderDown(false);
        EXPECT_TRUE(wait_accurate(dialog));
        static_cast<QDialog&>(dialog).reject();
    });
    open_camera_raw_filter(window);
    ASSERT_TRUE(answers.all_answered());
}

TEST(CameraRawFilterDialog, ZoomTextsAndTheProxyOfALargeLayer) {
    EXPECT_EQ(format_zoom_percent(0.125), QStringLiteral("12.5%"));
    EXPECT_EQ(format_zoom_percent(2.0 / 3.0), QStringLiteral("66.7%"));
    EXPECT_EQ(format_zoom_percent(1.0), QStringLiteral("100%"));
    EXPECT_EQ(format_zoom_percent(0.7), QStringLiteral("70%"));

    test::WindowHarness harness;
    CameraRawFilterRequest request;
    auto big = std::make_shared<PixelBuffer>(4000, 3000, PixelFormat::rgb8());
    big->clear(90);
    request.pixels = big;
    request.bounds = {0, 0, 4000, 3000};
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("cameraRawFilterDialog"), [&](QWidget& dialog) {
        auto& preview = named<ZoomableImagePreview>(dialog, "cameraRawFilterPreview");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !preview.image().isNull(); }, 10000));
        // The long side is reduced to 1280, a factor of 0.32, which turns 3000 into 960. The
        // logical size stays that of the layer, so the preview still knows the real pixel size.
        EXPECT_EQ(preview.image().size(), QSize(1280, 960));
        EXPECT_EQ(preview.logical_size(), QSize(4000, 3000));
        EXPECT_EQ(named<QLabel>(dialog, "cameraRawFilterInfoLabel").text().count('\n'), 1) << "no selection line";
        static_cast<QDialog&>(dialog).reject();
    });
    EXPECT_FALSE(run_camera_raw_filter_dialog(&harness.window(), request));
    // The empty request carries no pixels, and no handler is queued for a second dialog, so the
    // call has to return false by itself.
    EXPECT_FALSE(run_camera_raw_filter_dialog(&harness.window(), CameraRawFilterRequest{}));
}

TEST(CameraRawFilterCommand, UnsuitableLayersAreRefusedBeforeTheDialog) {
    using Prepare = std::function<void(Document&)>;
    // Each entry breaks one condition of an otherwise suitable document: the pixel format, the
    // Smart Object mark in the metadata, or the pixel lock. The text next to it is the exact
    // status message for that refusal.
    const std::pair<Prepare, const char*> cases[] = {
        {[](Document& d) { d.layers().front().set_pixels(PixelBuffer(40, 40, PixelFormat::gray8())); },
         "Select an editable RGB pixel layer"},
        {[](Document& d) { d.layers().front().metadata()["velmor.smart_object"] = "x"; },
         "Rasterize the Smart Object before applying destructive filters or adjustments"},
        {[](Document& d) { d.layers().front().set_lock_flags(kLayerLockImagePixels); }, "Layer pixels are locked."},
    };
    for (const auto& [prepare, message] : cases) {
        // A new window for each case keeps the message of one refusal from satisfying the next
        // check.
        test::WindowHarness harness;
        Document document = test::two_tone_document();
        prepare(document);
        harness.add_document(std::move(document));
        MainWindow& window = harness.window();
        test::DialogAnswerer answers;
        bool shown = false;
        // Queued to notice a dialog that should not appear, which is why all_answered is not
        // asserted here.
        answers.expect(QStringLiteral("cameraRawFilterDialog"), [&](QWidget&) { shown = true; });
        harness.trigger(QStringLiteral("filter.camera_raw_filter"));
        EXPECT_FALSE(shown) << message;
        EXPECT_EQ(window.statusBar()->currentMessage(), QString::fromLatin1(message));
    }
    // Without a document nothing happens and nothing is said.
    test::WindowHarness empty;
    const QString said = empty.window().statusBar()->currentMessage();
    empty.trigger(QStringLiteral("filter.camera_raw_filter"));
    EXPECT_EQ(empty.window().statusBar()->currentMessage(), said);
}

}  // namespace
}  // namespace velmor::ui
