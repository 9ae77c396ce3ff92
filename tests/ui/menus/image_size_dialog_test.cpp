// Image > Image Size through the real window: linked sizes, units, Resample
// off, Fit To, the readouts and preview, and what the command leaves in the
// document, the history, the status bar and the preference store.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QToolButton>

#include <cmath>
#include <functional>
#include <limits>

#include "core/model/document.h"
#include "core/model/pixel_format.h"
#include "support/dialog_child.h"
#include "support/window_harness.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window_image_size.h"

namespace velmor::ui {
namespace {

using test::dialog_child;
using test::DialogAnswerer;
using test::WindowHarness;

// Drives the Image Size dialog through run_image_size(), which queues the answer, triggers the
// command and returns when the dialog has closed. Inside the answer the controls are set and the
// labels read, where dimensions() shows the rounded pixel size the dialog would apply. After it,
// the tests read the document, the history label, the status text and the stored preferences. An
// accepted dialog may change these; a rejected one must leave the image and the stored unit alone.
// The last tests call the command and its sizing helpers directly.
const QString kDialog = QStringLiteral("velmorImageSizeDialog");

[[nodiscard]] QString status(const MainWindow& window) { return window.statusBar()->currentMessage(); }

[[nodiscard]] QString dimensions(QWidget& dialog) {
    return dialog_child<QLabel>(dialog, "imageSizeDimensionsLabel").text();
}

// Finds the unit by the enum value stored with each entry, not by its text. Only the width's combo
// is set; the height's unit follows it.
void choose_unit(QWidget& dialog, MeasurementUnit unit) {
    auto& combo = dialog_child<QComboBox>(dialog, "imageSizeWidthUnitCombo");
    combo.setCurrentIndex(combo.findData(static_cast<int>(unit)));
}

void accept(QWidget& dialog) { static_cast<QDialog&>(dialog).accept(); }

// Runs Image > Image Size with the answer and checks that it was given.
void run_image_size(WindowHarness& harness, const std::function<void(QWidget&)>& answer) {
    DialogAnswerer answerer;
    // The answer must be queued before the trigger, because the dialog is already over when
    // trigger() returns.
    answerer.expect(kDialog, answer);
    harness.trigger(QStringLiteral("image.size"));
    EXPECT_TRUE(answerer.all_answered());
}

TEST(ImageSizeDialog, LinkedWidthResamplesAsOneUndoStepAndReportsThePrintSize) {
    WindowHarness harness;
    DocumentSession& session = harness.add_blank_document(3000, 2000);
    run_image_size(harness, [](QWidget& dialog) {
        EXPECT_TRUE(dialog_child<QToolButton>(dialog, "imageSizeLinkButton").isChecked());
        EXPECT_EQ(dimensions(dialog), QStringLiteral("3000 px x 2000 px"));
        choose_unit(dialog, MeasurementUnit::Pixels);
        // Set after the unit, as the number is read in the current unit. The link then gives the
        // height: 1500 x 2000 / 3000 = 1000.
        dialog_child<QDoubleSpinBox>(dialog, "imageSizeWidthSpin").setValue(1500);
        EXPECT_EQ(dialog_child<QDoubleSpinBox>(dialog, "imageSizeHeightSpin").value(), 1000);
        EXPECT_EQ(dimensions(dialog), QStringLiteral("1500 px x 1000 px"));
        // 1500 x 1000 pixels at 4 bytes are 6,000,000 bytes, divided by 1,048,576 about 5.72.
        EXPECT_EQ(dialog_child<QLabel>(dialog, "imageSizeSizeLabel").text(), QStringLiteral("5.7M"));
        auto& method = dialog_child<QComboBox>(dialog, "imageSizeResampleCombo");
        method.setCurrentIndex(method.findData(QStringLiteral("bilinear")));
        accept(dialog);
    });
    EXPECT_EQ(session.document.width(), 1500);
    EXPECT_EQ(session.document.height(), 1000);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Image size"));
    // At 300 pixels per inch, 1500 / 300 = 5.00 and 1000 / 300 = 3.33.
    EXPECT_EQ(status(harness.window()), QStringLiteral("Image 1500 x 1000 px (5.00 x 3.33 in) at 300 ppi"));
    EXPECT_EQ(harness.setting(QStringLiteral("imageSize/lastUnit")).toString(), QStringLiteral("px"));
    EXPECT_EQ(harness.setting(QStringLiteral("imageSize/lastResampleMethod")).toString(), QStringLiteral("bilinear"));

    harness.trigger(QStringLiteral("edit.undo"));
    EXPECT_EQ(session.document.width(), 3000);
    EXPECT_EQ(session.document.height(), 2000);

    // The remembered unit and method come back; a typed height sets the width through the ratio.
    run_image_size(harness, [](QWidget& dialog) {
        EXPECT_EQ(dialog_child<QComboBox>(dialog, "imageSizeHeightUnitCombo").currentData().toInt(),
                  static_cast<int>(MeasurementUnit::Pixels));
        EXPECT_EQ(dialog_child<QComboBox>(dialog, "imageSizeResampleCombo").currentData().toString(),
                  QStringLiteral("bilinear"));
        // 1001 x 3000 / 2000 = 1501.5, which rounds up to 1502.
        dialog_child<QDoubleSpinBox>(dialog, "imageSizeHeightSpin").setValue(1001);
        EXPECT_EQ(dimensions(dialog), QStringLiteral("1502 px x 1001 px"));
        // Above the pixel limit the target stops at 30000 while the field keeps what was typed.
        dialog_child<QDoubleSpinBox>(dialog, "imageSizeWidthSpin").setValue(40000);
        EXPECT_EQ(dialog_child<QDoubleSpinBox>(dialog, "imageSizeWidthSpin").value(), 40000);
        EXPECT_TRUE(dimensions(dialog).startsWith(QStringLiteral("30000 px x ")));
        static_cast<QDialog&>(dialog).reject();
    });
    EXPECT_EQ(session.document.width(), 3000);
}

TEST(ImageSizeDialog, ResampleOffOnlySetsThePrintResolution) {
    WindowHarness harness;
    DocumentSession& session = harness.add_blank_document(600, 400);
    // Starting away from 300 makes the later result a real change that earns a history step.
    session.document.print_settings().horizontal_resolution = 72.0;
    session.document.print_settings().vertical_resolution = 72.0;
    const QString before = session.history.current_label;
    run_image_size(harness, [](QWidget& dialog) {
        // Pixels is chosen first so that switching Resample off has to move the unit to inches.
        choose_unit(dialog, MeasurementUnit::Pixels);
        dialog_child<QCheckBox>(dialog, "imageSizeResampleCheck").setChecked(false);
        auto& units = dialog_child<QComboBox>(dialog, "imageSizeWidthUnitCombo");
        EXPECT_EQ(units.currentData().toInt(), static_cast<int>(MeasurementUnit::Inches));
        EXPECT_EQ(dialog_child<QComboBox>(dialog, "imageSizeHeightUnitCombo").currentIndex(), units.currentIndex());
        // A QComboBox uses a QStandardItemModel by default, whose items can be disabled one by
        // one. Pixels and percent would set a pixel count, which is fixed while nothing is
        // resampled.
        const auto* model = qobject_cast<QStandardItemModel*>(units.model());
        ASSERT_NE(model, nullptr);
        EXPECT_FALSE(model->item(units.findData(static_cast<int>(MeasurementUnit::Pixels)))->isEnabled());
        EXPECT_FALSE(model->item(units.findData(static_cast<int>(MeasurementUnit::Percent)))->isEnabled());
        EXPECT_FALSE(dialog_child<QComboBox>(dialog, "imageSizeFitCombo").isEnabled());
        EXPECT_TRUE(dialog_child<QLabel>(dialog, "imageSizeResampleHintLabel").isVisibleTo(&dialog));
        // 600 pixels across 2 inches is 300 ppi; the pixel size stays.
        dialog_child<QDoubleSpinBox>(dialog, "imageSizeWidthSpin").setValue(2.0);
        EXPECT_DOUBLE_EQ(dialog_child<QDoubleSpinBox>(dialog, "imageSizeResolutionSpin").value(), 300.0);
        EXPECT_EQ(dimensions(dialog), QStringLiteral("600 px x 400 px"));
        accept(dialog);
    });
    EXPECT_EQ(session.document.width(), 600);
    // One resolution field sets both axes.
    EXPECT_DOUBLE_EQ(session.document.print_settings().horizontal_resolution, 300.0);
    EXPECT_DOUBLE_EQ(session.document.print_settings().vertical_resolution, 300.0);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Print resolution"));
    EXPECT_EQ(status(harness.window()), QStringLiteral("Image size unchanged; print resolution set to 300 ppi"));

    // Unchanged again: the message, but no second step.
    harness.trigger(QStringLiteral("edit.undo"));
    EXPECT_EQ(session.history.current_label, before);
    // Written straight into the document, past the history, so accepting finds the value already
    // in place.
    session.document.print_settings().horizontal_resolution = 300.0;
    session.document.print_settings().vertical_resolution = 300.0;
    run_image_size(harness, [](QWidget& dialog) {
        dialog_child<QCheckBox>(dialog, "imageSizeResampleCheck").setChecked(false);
        accept(dialog);
    });
    EXPECT_EQ(session.history.current_label, before);
    EXPECT_EQ(status(harness.window()), QStringLiteral("Image size unchanged; print resolution set to 300 ppi"));
}

TEST(ImageSizeDialog, UnitsResolutionAndFitToChangeTheTarget) {
    WindowHarness harness;
    DocumentSession& session = harness.add_blank_document(101, 50);
    session.document.print_settings().horizontal_resolution = 20000.0;
    run_image_size(harness, [](QWidget& dialog) {
        // Out-of-range stored resolutions open clamped.
        EXPECT_DOUBLE_EQ(dialog_child<QDoubleSpinBox>(dialog, "imageSizeResolutionSpin").value(), 9999.0);
        choose_unit(dialog, MeasurementUnit::Percent);
        auto& width = dialog_child<QDoubleSpinBox>(dialog, "imageSizeWidthSpin");
        EXPECT_DOUBLE_EQ(width.value(), 100.0);
        dialog_child<QToolButton>(dialog, "imageSizeLinkButton").setChecked(false);
        // With the link off the height stays at 50; half of 101 is 50.5, rounded up to 51.
        width.setValue(50.0);
        EXPECT_EQ(dimensions(dialog), QStringLiteral("51 px x 50 px"));
        // Fit To sets the size exactly, whatever the link.
        auto& fit = dialog_child<QComboBox>(dialog, "imageSizeFitCombo");
        fit.setCurrentIndex(3);
        EXPECT_EQ(dimensions(dialog), QStringLiteral("1920 px x 1080 px"));
        // The first entry goes back to the document's own size.
        fit.setCurrentIndex(0);
        EXPECT_EQ(dimensions(dialog), QStringLiteral("101 px x 50 px"));
        // In inches a lower resolution keeps the print size, so the pixels halve.
        choose_unit(dialog, MeasurementUnit::Inches);
        auto& resolution = dialog_child<QDoubleSpinBox>(dialog, "imageSizeResolutionSpin");
        resolution.setValue(300.0);
        fit.setCurrentIndex(1);
        // The fitted 640 x 480 measures 640 / 300 = 2.13 inches across; at 150 ppi that is 320
        // pixels.
        resolution.setValue(150.0);
        EXPECT_EQ(dimensions(dialog), QStringLiteral("320 px x 240 px"));
        static_cast<QDialog&>(dialog).reject();
    });
    // The unit was changed twice above, but a rejected dialog stores no unit.
    EXPECT_FALSE(harness.setting(QStringLiteral("imageSize/lastUnit")).isValid());
    // Values that cannot be a resolution open as 300 and are not clamped to a limit; infinity too
    // gives 300, not the 9999 that 20000 gave.
    for (const double stored : {0.0, -3.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        session.document.print_settings().horizontal_resolution = stored;
        run_image_size(harness, [stored](QWidget& dialog) {
            EXPECT_DOUBLE_EQ(dialog_child<QDoubleSpinBox>(dialog, "imageSizeResolutionSpin").value(), 300.0) << stored;
            static_cast<QDialog&>(dialog).reject();
        });
    }
}

TEST(ImageSizeDialog, SamePixelsAndResolutionChangeNothing) {
    WindowHarness harness;
    DocumentSession& session = harness.add_blank_document(40, 30);
    const QString before = session.history.current_label;
    harness.window().statusBar()->showMessage(QStringLiteral("before"));
    // accept() itself serves as the answer, confirming the dialog untouched. Neither a history
    // step nor a status message may follow, so the text set before remains.
    run_image_size(harness, accept);
    EXPECT_EQ(session.history.current_label, before);
    EXPECT_EQ(status(harness.window()), QStringLiteral("before"));
}

TEST(ImageSizeDialog, WithoutADocumentTheCommandDoesNothing) {
    WindowHarness harness;
    ASSERT_FALSE(harness.window().has_active_document());
    // Called directly, since the menu entry is disabled while no document is open.
    EXPECT_NO_THROW(harness.window().resize_image_dialog());
}

TEST(ImageSizeDialog, ReadoutsAndPreviewFitting) {
    struct Case {
        int width;
        int height;
        QString text;
    };
    // Four bytes per pixel: 1024 x 768 x 4 is exactly 3 x 1,048,576, and 100 x 100 x 4 / 1024 =
    // 39.06. Small sizes are shown in K.
    for (const Case& c : {Case{1024, 768, QStringLiteral("3.0M")}, Case{100, 100, QStringLiteral("39.1K")},
                          Case{0, 100, QStringLiteral("0.0K")}}) {
        EXPECT_EQ(format_image_size_bytes(c.width, c.height, PixelFormat::rgba8()), c.text) << c.width;
    }
    // The tighter side decides the scale and the other is cut to whole pixels: 10 x 276 / 400 =
    // 6.9 gives 6, and 10 x 304 / 400 = 7.6 gives 7. A result under 1 is raised to 1, as for 30000
    // x 1, where it would be 0.0092.
    EXPECT_EQ(image_size_preview_size(400, 10, QSize(276, 304)), QSize(276, 6));
    EXPECT_EQ(image_size_preview_size(10, 400, QSize(276, 304)), QSize(7, 304));
    EXPECT_EQ(image_size_preview_size(30000, 1, QSize(276, 304)), QSize(276, 1));
    EXPECT_TRUE(image_size_preview_size(0, 5, QSize(276, 304)).isEmpty());
}

}  // namespace
}  // namespace velmor::ui
