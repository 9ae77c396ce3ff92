// Image > Canvas Size and Crop to Selection (Advanced) through the real
// window: sizes per unit and anchor, relative sizes, the extension colour,
// the clean-up options, and what lands in the document, history and status.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QStatusBar>
#include <QToolButton>

#include <functional>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/dialog_child.h"
#include "support/layer_fixtures.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

using test::dialog_child;
using test::DialogAnswerer;
using test::WindowHarness;

// Both Canvas Size and Crop to Selection (Advanced) are answered under this one object name, so
// the tests tell the two apart by window title.
const QString kDialog = QStringLiteral("velmorCanvasSizeDialog");

// Gives the message on show at the moment of the call, so it has to be read before a later command
// replaces it.
[[nodiscard]] QString status(const MainWindow& window) { return window.statusBar()->currentMessage(); }

// A 10 x 10 document with one red layer covering it.
[[nodiscard]] Document red_document(const char* name = "Background") {
    // The layer's id has to come from the document's own allocator before the layer is added. The
    // active layer is then set through the list, because the local variable has been moved from by
    // that point.
    Document document(10, 10, PixelFormat::rgba8());
    Layer layer = test::placed_layer(document.allocate_layer_id(), test::solid_rgba8(10, 10, 255, 0, 0));
    layer.set_name(name);
    document.layers().push_back(std::move(layer));
    document.set_active_layer(document.layers().back().id());
    return document;
}

// Finds the entry by the enum number stored as its data, so the order of the entries is free to
// change. The width combo alone is driven: the tests go on to read and set the height in the same
// unit, so they count on the height following. A unit that is not in the list makes findData
// return -1, which clears the choice instead of failing here.
void choose_unit(QWidget& dialog, MeasurementUnit unit) {
    auto& combo = dialog_child<QComboBox>(dialog, "canvasSizeWidthUnitCombo");
    combo.setCurrentIndex(combo.findData(static_cast<int>(unit)));
}

// The index counts the nine buttons row by row from the top left: 0 is top left, 3 left, 4 centre,
// 5 right and 8 bottom right. The size check guards the indexing, and its failure leaves this
// helper but not the calling test.
void choose_anchor(QWidget& dialog, int anchor) {
    const QList<QToolButton*> buttons = dialog.findChildren<QToolButton*>(QStringLiteral("canvasSizeAnchorButton"));
    ASSERT_EQ(buttons.size(), 9);
    buttons[anchor]->click();
}

// Clicks the button instead of calling accept(), so the dialog's own OK handling runs. The
// signature lets it be handed to run_command as a complete answer.
void press_ok(QWidget& dialog) { dialog_child<QAbstractButton>(dialog, "canvasSizeOkButton").click(); }

// The answer is queued before the trigger because the dialog is opened, answered and closed within
// that call. The last check matters: if the dialog never appeared, the expectations inside the
// answer would be skipped without a failure.
void run_command(WindowHarness& harness, const QString& id, const std::function<void(QWidget&)>& answer) {
    DialogAnswerer answerer;
    answerer.expect(kDialog, answer);
    harness.trigger(id);
    EXPECT_TRUE(answerer.all_answered());
}

// A 10 x 10 document whose only layer is a red background: opaque RGB with its position locked.
[[nodiscard]] Document red_background_document() {
    Document document(10, 10, PixelFormat::rgb8());
    PixelBuffer pixels(10, 10, PixelFormat::rgb8());
    // Walks the buffer one three-byte pixel at a time and sets the first channel, which gives red
    // as long as the new buffer starts out zeroed.
    for (std::size_t i = 0; i < pixels.data().size(); i += 3) {
        pixels.data()[i] = 255;
    }
    Layer layer = test::placed_layer(document.allocate_layer_id(), std::move(pixels));
    layer.set_name("Background");
    // With this lock and no alpha channel the layer is expected to grow with the canvas and take
    // the extension colour. The RGBA layer of red_document is expected to keep its own size and
    // just move.
    layer.set_lock_flags(kLayerLockPosition);
    document.layers().push_back(std::move(layer));
    document.set_active_layer(document.layers().back().id());
    return document;
}

// Going from 10 to 13 columns adds three. No anchor is clicked, so the dialog's starting anchor
// has to be the centre, which puts one column on the left and two on the right.
TEST(CanvasSizeDialog, GrowingCentredAddsTheOddPixelRightAndPaintsTheExtension) {
    WindowHarness harness;
    DocumentSession& session = harness.add_document(red_background_document());
    run_command(harness, QStringLiteral("image.canvas_size"), [](QWidget& dialog) {
        EXPECT_EQ(static_cast<QDialog&>(dialog).windowTitle(), QStringLiteral("Canvas Size"));
        // The unit comes first because the label below is compared in pixels and the 13 typed
        // afterwards has to mean pixels.
        choose_unit(dialog, MeasurementUnit::Pixels);
        EXPECT_EQ(dialog_child<QLabel>(dialog, "canvasSizeCurrentWidthLabel").text(), QStringLiteral("10 px"));
        EXPECT_FALSE(dialog_child<QCheckBox>(dialog, "canvasSizeCropLayersCheck").isChecked());
        dialog_child<QDoubleSpinBox>(dialog, "canvasSizeWidthSpin").setValue(13);
        // 13 x 10 pixels at three bytes each are 390 bytes, about 0.38 of a kilobyte, shown
        // rounded as 0.4K.
        EXPECT_EQ(dialog_child<QLabel>(dialog, "canvasSizeNewSizeLabel").text(), QStringLiteral("New Size: 0.4K"));
        auto& colours = dialog_child<QComboBox>(dialog, "canvasSizeExtensionColorCombo");
        // Qt sends activated for a user's choice but not for setCurrentIndex, so the signal is
        // emitted by hand as well. Entry 2 has to be black, which the swatch check confirms.
        colours.setCurrentIndex(2);
        emit colours.activated(2);
        EXPECT_TRUE(dialog_child<QAbstractButton>(dialog, "canvasSizeExtensionColorSwatch")
                        .styleSheet()
                        .contains(QStringLiteral("rgb(0, 0, 0)")));
        press_ok(dialog);
    });
    const Document& grown = session.document;
    EXPECT_EQ(grown.width(), 13);
    EXPECT_EQ(grown.height(), 10);
    ASSERT_EQ(grown.layers().size(), 1u);
    const Layer& background = grown.layers().front();
    // Bounds equal to the whole new canvas show that the extension became part of this layer's
    // pixels. A layer that was merely moved would be 10 wide and start at x 1.
    EXPECT_EQ(background.bounds(), (Rect{0, 0, 13, 10}));
    // The old canvas sits one column in: black at 0, red from 1 to 10, black at 11 and 12.
    const auto red_at = [&](int x) { return background.pixels().data()[static_cast<std::size_t>(x) * 3]; };
    // These samples come from row 0 and sit on both sides of each seam: 0 and 1 at the left, 10
    // and 11 at the right.
    EXPECT_EQ(red_at(0), 0);
    EXPECT_EQ(red_at(1), 255);
    EXPECT_EQ(red_at(10), 255);
    EXPECT_EQ(red_at(11), 0);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Canvas size"));
    EXPECT_EQ(status(harness.window()), QStringLiteral("Canvas 13 x 10"));
    // The unit is remembered as its short text, not as the enum number that choose_unit searches
    // for.
    EXPECT_EQ(harness.setting(QStringLiteral("canvasSize/lastUnit")).toString(), QStringLiteral("px"));
    harness.trigger(QStringLiteral("edit.undo"));
    EXPECT_EQ(session.document.width(), 10);
}

TEST(CanvasSizeDialog, AnchorsUnitsAndRelativeSizesPlaceTheFrame) {
    // The width is given in the case's own unit and, when relative is set, as a difference from
    // the current 10 pixels. The height is never typed, so it changes just where the link is on.
    struct Case {
        const char* name;
        MeasurementUnit unit;
        bool relative;
        bool linked;
        double width;
        int anchor;
        Rect layer_bounds;  // where the 10 x 10 layer ends up
        int new_width;
        int new_height;
    };
    // In the second case 10 + 4 gives 14 columns, and a fixed right edge puts the new ones on the
    // left, so the layer lands at x 4. In the third, half of 10 is 5 both ways; the five columns
    // lost split into 2 on the left and 3 on the right, hence -2. In the last, 10 - 3 leaves 7 and
    // the three columns go from the left, hence -3.
    const Case cases[] = {
        {"top left, 20 px", MeasurementUnit::Pixels, false, false, 20, 0, Rect{0, 0, 10, 10}, 20, 10},
        {"bottom right, +4 px relative", MeasurementUnit::Pixels, true, false, 4, 8, Rect{4, 0, 10, 10}, 14, 10},
        {"centre, 50 %, linked", MeasurementUnit::Percent, false, true, 50, 4, Rect{-2, -2, 10, 10}, 5, 5},
        {"right, shrink by 3 relative", MeasurementUnit::Pixels, true, false, -3, 5, Rect{-3, 0, 10, 10}, 7, 10},
    };
    for (const Case& c : cases) {
        // A fresh window and document for each case, since the expected numbers all start from 10
        // x 10.
        WindowHarness harness;
        DocumentSession& session = harness.add_document(red_document("layer"));
        run_command(harness, QStringLiteral("image.canvas_size"), [&c](QWidget& dialog) {
            choose_unit(dialog, c.unit);
            // Relative and the link have to be set before the width. Relative resets the field to
            // 0, which would wipe a value typed earlier, and the link has to be on when the width
            // changes for the height to follow it.
            dialog_child<QCheckBox>(dialog, "canvasSizeRelativeCheck").setChecked(c.relative);
            dialog_child<QToolButton>(dialog, "canvasSizeLinkButton").setChecked(c.linked);
            if (c.relative) {
                EXPECT_EQ(dialog_child<QDoubleSpinBox>(dialog, "canvasSizeWidthSpin").value(), 0.0) << c.name;
            }
            dialog_child<QDoubleSpinBox>(dialog, "canvasSizeWidthSpin").setValue(c.width);
            choose_anchor(dialog, c.anchor);
            press_ok(dialog);
        });
        EXPECT_EQ(session.document.width(), c.new_width) << c.name;
        EXPECT_EQ(session.document.height(), c.new_height) << c.name;
        // The layer stays 10 x 10 even where the canvas shrinks, because the box for cropping
        // layers is left unticked.
        EXPECT_EQ(session.document.layers().front().bounds(), c.layer_bounds) << c.name;
    }
}

TEST(CanvasSizeDialog, DeletesLayersOffTheNewCanvasAndCancelChangesNothing) {
    WindowHarness harness;
    Document document = red_document();
    // The blue layer covers columns and rows 8 and 9, well outside the 4 x 4 canvas chosen at the
    // end.
    document.layers().push_back(
        test::placed_layer(document.allocate_layer_id(), test::solid_rgba8(2, 2, 0, 0, 255), 8, 8));
    DocumentSession& session = harness.add_document(std::move(document));
    // The current history label serves as the marker: if it stays the same, no step was added.
    const QString before = session.history.current_label;
    run_command(harness, QStringLiteral("image.canvas_size"), [](QWidget& dialog) {
        dialog_child<QDoubleSpinBox>(dialog, "canvasSizeWidthSpin").setValue(3);
        static_cast<QDialog&>(dialog).reject();
    });
    EXPECT_EQ(session.document.width(), 10);
    EXPECT_EQ(session.history.current_label, before);
    // Unchanged frame without options: no step.
    run_command(harness, QStringLiteral("image.canvas_size"), press_ok);
    EXPECT_EQ(session.history.current_label, before);

    run_command(harness, QStringLiteral("image.canvas_size"), [](QWidget& dialog) {
        choose_unit(dialog, MeasurementUnit::Pixels);
        dialog_child<QDoubleSpinBox>(dialog, "canvasSizeWidthSpin").setValue(4);
        dialog_child<QDoubleSpinBox>(dialog, "canvasSizeHeightSpin").setValue(4);
        // Anchor 0 keeps columns and rows 0 to 3. The red layer still overlaps that area and
        // stays, while the blue one starts at 8 and goes, so the count in the status is 1.
        choose_anchor(dialog, 0);
        dialog_child<QCheckBox>(dialog, "canvasSizeDeleteOffCanvasCheck").setChecked(true);
        press_ok(dialog);
    });
    EXPECT_EQ(session.document.width(), 4);
    EXPECT_EQ(session.document.layers().size(), 1u);
    EXPECT_EQ(status(harness.window()), QStringLiteral("Canvas 4 x 4, off-canvas layers deleted: 1"));
}

TEST(CanvasSizeDialog, CropToSelectionAdvancedStartsFromTheSelection) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    DocumentSession& session = harness.add_document(red_document());
    // Triggered directly, not through run_command, because without a selection no dialog may open
    // and there is nothing to answer.
    harness.trigger(QStringLiteral("image.crop_to_selection_advanced"));
    EXPECT_EQ(status(window), QStringLiteral("Make a rectangular selection before cropping"));
    EXPECT_EQ(session.document.width(), 10);

    CanvasWidget* canvas = window.active_canvas();
    ASSERT_NE(canvas, nullptr);
    // QRect takes x, y, width and height, so this selects columns 2 to 6 and rows 3 to 6, and the
    // dialog has to start at 5 x 4.
    canvas->select_region(QRegion(QRect(2, 3, 5, 4)));
    run_command(harness, QStringLiteral("image.crop_to_selection_advanced"), [](QWidget& dialog) {
        EXPECT_EQ(static_cast<QDialog&>(dialog).windowTitle(), QStringLiteral("Crop to Selection (Advanced)"));
        // Ticked from the start here, whereas Canvas Size starts with it off.
        EXPECT_TRUE(dialog_child<QCheckBox>(dialog, "canvasSizeCropLayersCheck").isChecked());
        choose_unit(dialog, MeasurementUnit::Pixels);
        EXPECT_EQ(dialog_child<QDoubleSpinBox>(dialog, "canvasSizeWidthSpin").value(), 5.0);
        EXPECT_EQ(dialog_child<QDoubleSpinBox>(dialog, "canvasSizeHeightSpin").value(), 4.0);
        // One more column, anchored left: the crop keeps x 2 to 7.
        dialog_child<QDoubleSpinBox>(dialog, "canvasSizeWidthSpin").setValue(6);
        choose_anchor(dialog, 3);
        press_ok(dialog);
    });
    EXPECT_EQ(session.document.width(), 6);
    EXPECT_EQ(session.document.height(), 4);
    // The layer is cut to the new canvas because the crop box stayed ticked. Without it the bounds
    // would be -2, -3 and still 10 x 10.
    EXPECT_EQ(session.document.layers().front().bounds(), (Rect{0, 0, 6, 4}));
    EXPECT_FALSE(canvas->has_selection());
    EXPECT_EQ(session.history.current_label, QStringLiteral("Crop"));
    EXPECT_EQ(status(window), QStringLiteral("Canvas 6 x 4"));
}

TEST(CanvasSizeDialog, OtherTakesTheColourDialogsPickAndACancelKeepsTheColour) {
    WindowHarness harness;
    DocumentSession& session = harness.add_document(red_background_document());
    // Three answers are needed, so run_command does not fit. All are queued before the trigger,
    // because both colour dialogs open while the first answer is still running.
    DialogAnswerer answerer;
    answerer.expect(kDialog, [](QWidget& dialog) {
        choose_unit(dialog, MeasurementUnit::Pixels);
        // Two more columns on a centred canvas put one on each side.
        dialog_child<QDoubleSpinBox>(dialog, "canvasSizeWidthSpin").setValue(12);
        auto& colours = dialog_child<QComboBox>(dialog, "canvasSizeExtensionColorCombo");
        ASSERT_EQ(colours.itemText(0), QStringLiteral("Other..."));
        colours.setCurrentIndex(0);
        // The colour dialog opens and closes inside this emit, so the swatch can be read straight
        // after it.
        emit colours.activated(0);
        auto& swatch = dialog_child<QAbstractButton>(dialog, "canvasSizeExtensionColorSwatch");
        EXPECT_TRUE(swatch.styleSheet().contains(QStringLiteral("rgb(0, 0, 255)")));
        // The swatch opens the colour dialog again; a cancel there keeps blue.
        swatch.click();
        EXPECT_TRUE(swatch.styleSheet().contains(QStringLiteral("rgb(0, 0, 255)")));
        press_ok(dialog);
    });
    answerer.expect(QStringLiteral("velmorColorDialog"), [](QWidget& picker) {
        ASSERT_TRUE(apply_color_to_open_color_picker(QColor(0, 0, 255)));
        static_cast<QDialog&>(picker).accept();
    });
    // Green is applied before the cancel, so a swatch that stays blue proves the pick was dropped,
    // not that nothing had been picked.
    answerer.expect(QStringLiteral("velmorColorDialog"), [](QWidget& picker) {
        ASSERT_TRUE(apply_color_to_open_color_picker(QColor(0, 255, 0)));
        static_cast<QDialog&>(picker).reject();
    });
    harness.trigger(QStringLiteral("image.canvas_size"));
    ASSERT_TRUE(answerer.all_answered());
    ASSERT_EQ(session.document.width(), 12);
    // Just the width grew, so row 5 looks like the others. Bytes 0 to 2 are the new left pixel,
    // with blue at index 2, and byte 3 is the red channel of the first old pixel.
    const std::span<const std::uint8_t> row = session.document.layers().front().pixels().row(5);
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[2], 255) << "the extension is blue";
    EXPECT_EQ(row[3], 255) << "the old canvas starts one column in";
}

}  // namespace
}  // namespace velmor::ui
