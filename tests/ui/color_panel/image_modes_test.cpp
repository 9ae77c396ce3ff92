// Image > Mode at the window, by menu trigger with the dialogs answered:
// Convert to Indexed with its preview and progress, Convert to RGB, the snap
// commands and the bit depths with HDR toning, each with its undo step, and
// an unattended run that shows none of the dialogs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTest>

#include <cmath>
#include <set>
#include <vector>

#include "core/model/bit_depth.h"
#include "core/retouch/palette_apply.h"
#include "formats/gif/gif_encoder.h"
#include "support/scratch_folder.h"
#include "support/tool_output.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/color_panel/palette_convert_dialog.h"

namespace velmor::ui {
namespace {

// A gradient of `colours` distinct opaque colours, in rows of `width`.
Document colour_document(int width, int height, int colours) {
    Document document(width, height, PixelFormat::rgba8());
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = pixels.row(y).data();
        for (int x = 0; x < width; ++x) {
            // Red and blue both repeat after 256 indexes and green tells the runs apart: index 44
            // gives (44, 0, 52) and index 300 gives (44, 40, 52). An image with fewer pixels than
            // `colours` holds only as many colours as it has pixels.
            const int i = (y * width + x) % colours;
            row[x * 4 + 0] = static_cast<std::uint8_t>(i % 256);
            row[x * 4 + 1] = static_cast<std::uint8_t>(i / 256 * 40);
            row[x * 4 + 2] = static_cast<std::uint8_t>((i * 7) % 256);
            row[x * 4 + 3] = 255;
        }
    }
    document.add_pixel_layer("Layer 1", std::move(pixels));
    return document;
}

// Clicks the button itself, so the dialog ends the way it does for a user. The dialog must have a
// button box with that standard button.
void press(QWidget& dialog, QDialogButtonBox::StandardButton which) {
    dialog.findChild<QDialogButtonBox*>()->button(which)->click();
}

// Qt sends activated only for a choice made by the user, not for setCurrentIndex, so it is sent by
// hand for code that listens to it.
void choose_source(QWidget& dialog, int index) {
    auto* source = dialog.findChild<QComboBox*>(QStringLiteral("paletteConvertSourceCombo"));
    source->setCurrentIndex(index);
    emit source->activated(index);
}

// The wait keeps the event loop running, which lets the delayed preview be computed before its
// label is read. Call it after the change whose result is wanted.
QString preview_info(QWidget& dialog) {
    // The preview follows 180 ms after the last change.
    QTest::qWait(260);
    return dialog.findChild<QLabel*>(QStringLiteral("paletteConvertPreviewInfo"))->text();
}

QString status(test::WindowHarness& harness) { return harness.window().statusBar()->currentMessage(); }

// A test takes this count before a command and again after it: one more means a single step, the
// same means the command left no step.
int undo_steps(test::WindowHarness& harness) {
    return static_cast<int>(harness.window().session().history.undo_states.size());
}

// Records the object names of widgets shown anywhere in the application.
class ShownWidgets : public QObject {
public:
    // A filter on the application sees the events of its widgets wherever they are, so one
    // recorder covers dialogs that do not exist yet. Create it before the command is triggered; it
    // records until it is destroyed.
    ShownWidgets() { qApp->installEventFilter(this); }
    ~ShownWidgets() override { qApp->removeEventFilter(this); }
    // A set keeps each name once, so count gives 0 or 1 however often a widget is shown.
    std::set<QString> names;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Catching the Show event also finds a dialog that opens and closes within one command,
        // which a search afterwards would miss.
        if (event->type() == QEvent::Show) {
            names.insert(watched->objectName());
        }
        return false;
    }
};

TEST(ImageModes, ConvertToIndexedMapsTheLayersAsOneStepAndUndoes) {
    test::WindowHarness harness;
    harness.add_document(colour_document(40, 30, 600));
    test::DialogAnswerer answers;
    // The answer is set up before the trigger because it runs while the dialog is open, inside the
    // trigger call.
    answers.expect(QStringLiteral("paletteConvertDialog"), [](QWidget& dialog) {
        auto* source = dialog.findChild<QComboBox*>(QStringLiteral("paletteConvertSourceCombo"));
        const QStandardItem* current = qobject_cast<QStandardItemModel*>(source->model())->item(2);
        EXPECT_FALSE(current->isEnabled()) << "no current palette";
        EXPECT_TRUE(current->toolTip().startsWith(QStringLiteral("This document has no palette yet.")));
        auto* dither = dialog.findChild<QComboBox*>(QStringLiteral("paletteConvertDitherCombo"));
        dither->setCurrentIndex(dither->findData(1));
        EXPECT_EQ(preview_info(dialog), QStringLiteral("16 color(s)"));
        press(dialog, QDialogButtonBox::Ok);
    });
    const int steps = undo_steps(harness);
    harness.trigger(QStringLiteral("image.mode_indexed"));
    ASSERT_TRUE(answers.all_answered());
    const Document& converted = harness.window().document();
    ASSERT_TRUE(converted.palette_editing());
    EXPECT_EQ(converted.palette_editing()->colors.size(), 16U);
    EXPECT_EQ(converted.indexed_palette()->colors.size(), 16U);
    // The palette size alone would not show that the pixels were mapped, so the layer is checked
    // against a table of the same colours.
    PaletteLut lut;
    lut.build(converted.palette_editing()->colors);
    EXPECT_TRUE(pixels_are_palette_clean(converted.layers()[0].pixels(), lut));
    EXPECT_EQ(undo_steps(harness), steps + 1);
    EXPECT_EQ(harness.window().session().history.current_label, QStringLiteral("Convert to Indexed (Palette)"));
    EXPECT_EQ(status(harness), QStringLiteral("Converted to indexed palette editing (16 color(s))"));
    EXPECT_TRUE(harness.window().registered_action(QStringLiteral("image.mode_indexed"))->isChecked());

    // ImageMagick counts at most the chosen colours in the GIF export.
    test::ScratchFolder folder;
    gif::write_file(converted, folder / "indexed.gif");
    const QString counted = test::tool_output(
        QStringLiteral("/usr/bin/identify"),
        {QStringLiteral("-format"), QStringLiteral("%k"), QString::fromStdString((folder / "indexed.gif").string())});
    // Text that is not a number converts to 0, so the lower bound also fails when the tool gives
    // no count.
    EXPECT_GE(counted.toInt(), 2);
    EXPECT_LE(counted.toInt(), 16);

    // The palette state is part of the undo step: one undo removes it and one redo brings it back.
    harness.window().undo();
    EXPECT_FALSE(harness.window().document().palette_editing());
    harness.window().redo();
    EXPECT_TRUE(harness.window().document().palette_editing());
}

TEST(ImageModes, ExactColoursAboveTwoHundredFiftySixConvertNothing) {
    test::WindowHarness harness;
    // 600 pixels over 300 colours show each colour twice, which is 44 colours more than the limit
    // of 256.
    harness.add_document(colour_document(30, 20, 300));
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("paletteConvertDialog"), [](QWidget& dialog) {
        choose_source(dialog, 1);
        EXPECT_FALSE(dialog.findChild<QSpinBox*>(QStringLiteral("paletteConvertColorsSpin"))->isEnabled());
        EXPECT_EQ(preview_info(dialog),
                  QStringLiteral("The image has more than 256 colors; choose Optimized instead."));
        choose_source(dialog, 0);
        EXPECT_TRUE(dialog.findChild<QSpinBox*>(QStringLiteral("paletteConvertColorsSpin"))->isEnabled());
        // The exact source is picked again, so OK is pressed with the choice that cannot be
        // converted. The dialog closes, and the document, its undo steps and its RGB mark stay as
        // they were.
        choose_source(dialog, 1);
        press(dialog, QDialogButtonBox::Ok);
    });
    const int steps = undo_steps(harness);
    harness.trigger(QStringLiteral("image.mode_indexed"));
    ASSERT_TRUE(answers.all_answered());
    EXPECT_FALSE(harness.window().document().palette_editing());
    EXPECT_EQ(undo_steps(harness), steps);
    EXPECT_TRUE(harness.window().registered_action(QStringLiteral("image.mode_rgb"))->isChecked());
}

TEST(ImageModes, DeepAndSmartDocumentsAreRefusedWithTheirMarkKept) {
    test::WindowHarness harness;
    Document deep = colour_document(4, 4, 3);
    convert_document_depth(deep, BitDepth::u16);
    harness.add_document(std::move(deep));
    // Enabling the action by hand makes the trigger reach the command's own refusal, whatever
    // state the menu gave the action.
    harness.window().registered_action(QStringLiteral("image.mode_indexed"))->setEnabled(true);
    harness.trigger(QStringLiteral("image.mode_indexed"));
    EXPECT_EQ(status(harness), QStringLiteral("Convert to 8 Bits/Channel before converting to Indexed color"));
    // Triggering a checkable action changes its mark, so after a refusal the mark has to be back
    // on RGB.
    EXPECT_TRUE(harness.window().registered_action(QStringLiteral("image.mode_rgb"))->isChecked());
    EXPECT_FALSE(harness.window().document().palette_editing());
}

TEST(ImageModes, AProgressDialogShowsFromTwoHundredFiftyThousandPixels) {
    struct Size {
        int width;
        int height;
        bool progress;
    };
    // 500 x 500 is exactly 250000 and 499 x 501 is 249999, so the two sizes sit on either side of
    // the limit.
    for (const Size& size : {Size{500, 500, true}, Size{499, 501, false}}) {
        test::WindowHarness harness;
        harness.add_document(colour_document(size.width, size.height, 8));
        // Every pixel is opaque and counts here. Widening the width first makes the product
        // 64-bit.
        EXPECT_EQ(countable_palette_pixels(harness.window().document().layers()),
                  static_cast<std::int64_t>(size.width) * size.height);
        test::DialogAnswerer answers;
        answers.expect(QStringLiteral("paletteConvertDialog"),
                       [](QWidget& dialog) { press(dialog, QDialogButtonBox::Ok); });
        ShownWidgets shown;
        harness.trigger(QStringLiteral("image.mode_indexed"));
        EXPECT_EQ(shown.names.count(QStringLiteral("paletteConvertProgressDialog")), size.progress ? 1U : 0U)
            << size.width << " x " << size.height;
        EXPECT_TRUE(harness.window().document().palette_editing());
    }
}

// A palette document whose pixel (0, 0) is off the palette when `off` is set.
Document palette_document(bool off) {
    // One colour means index 0 throughout, which is black and a palette entry.
    Document document = colour_document(4, 4, 1);
    document.palette_editing() = DocumentPaletteEditing{{{0, 0, 0}, {255, 255, 255}}, {}, 128, 1};
    sync_document_indexed_palette(document);
    if (off) {
        // (200, 0, 0) is neither black nor white. Its distance to black is 200 and to white about
        // 365, so mapping it gives black and red reads 0.
        document.layers()[0].pixels().pixel(0, 0)[0] = 200;
    }
    return document;
}

TEST(ImageModes, ConvertToRgbAsksOnlyAboutOffPaletteLayers) {
    {
        // With the pixels already on the palette both answers would look the same, so nothing is
        // asked. Only the editing state goes; the indexed palette stays with the document.
        test::WindowHarness harness;
        harness.add_document(palette_document(false));
        ShownWidgets shown;
        harness.trigger(QStringLiteral("image.mode_rgb"));
        EXPECT_EQ(shown.names.count(QStringLiteral("convertToRgbKeepLookMessageBox")), 0U);
        EXPECT_FALSE(harness.window().document().palette_editing());
        EXPECT_TRUE(harness.window().document().indexed_palette());
        EXPECT_EQ(status(harness), QStringLiteral("Converted to RGB color; pixels are unchanged"));
        EXPECT_TRUE(harness.window().registered_action(QStringLiteral("image.mode_rgb"))->isChecked());
    }
    // A null button stands for dismissing the question. Restoring keeps the stored 200, keeping
    // the look writes black's 0, and dismissing leaves a palette document with its 200 and no new
    // step.
    struct Answer {
        const char* button;
        bool converted;
        int red;
    };
    for (const Answer& answer : {Answer{"Restore Original Colors", true, 200}, Answer{"Keep Palettized Look", true, 0},
                                 Answer{nullptr, false, 200}}) {
        test::WindowHarness harness;
        harness.add_document(palette_document(true));
        test::DialogAnswerer answers;
        answers.expect(QStringLiteral("convertToRgbKeepLookMessageBox"), [&answer](QWidget& widget) {
            auto& box = static_cast<QMessageBox&>(widget);
            for (QAbstractButton* button : box.buttons()) {
                // Named answers are matched by their text, and the null one by the reject role,
                // which needs no label.
                if (answer.button != nullptr ? button->text() == QLatin1String(answer.button)
                                             : box.buttonRole(button) == QMessageBox::RejectRole) {
                    button->click();
                    return;
                }
            }
        });
        const int steps = undo_steps(harness);
        harness.trigger(QStringLiteral("image.mode_rgb"));
        ASSERT_TRUE(answers.all_answered());
        EXPECT_EQ(!harness.window().document().palette_editing(), answer.converted);
        EXPECT_EQ(harness.window().document().layers()[0].pixels().pixel(0, 0)[0], answer.red);
        EXPECT_EQ(undo_steps(harness), steps + (answer.converted ? 1 : 0));
        EXPECT_EQ(harness.window().registered_action(QStringLiteral("image.mode_indexed"))->isChecked(),
                  !answer.converted);
    }
}

TEST(ImageModes, SnapImageToPaletteMakesTheSnappedColoursPermanent) {
    test::WindowHarness harness;
    harness.add_document(palette_document(true));
    // The check is run by hand before each reading of palette_compliant, so that the answer
    // belongs to the present pixels.
    harness.window().run_palette_compliance_check();
    ASSERT_FALSE(harness.window().palette_compliant());
    harness.trigger(QStringLiteral("image.snap_image_to_palette"));
    EXPECT_EQ(harness.window().session().history.current_label, QStringLiteral("Snap image to palette"));
    EXPECT_EQ(status(harness), QStringLiteral("Image snapped to the palette"));
    EXPECT_EQ(harness.window().document().layers()[0].pixels().pixel(0, 0)[0], 0);
    harness.window().run_palette_compliance_check();
    EXPECT_TRUE(harness.window().palette_compliant());
    // Undo brings back the 200, so the layer command starts from an off-palette pixel again and
    // the 0 is its own work.
    harness.window().undo();
    EXPECT_EQ(harness.window().document().layers()[0].pixels().pixel(0, 0)[0], 200);
    harness.trigger(QStringLiteral("image.snap_layer_to_palette"));
    EXPECT_EQ(harness.window().session().history.current_label, QStringLiteral("Snap layer to palette"));
    EXPECT_EQ(harness.window().document().layers()[0].pixels().pixel(0, 0)[0], 0);
}

TEST(ImageModes, BitDepthsConvertAndLeavingThirtyTwoBitsTonesFirst) {
    test::WindowHarness harness;
    harness.add_document(colour_document(4, 4, 3));
    harness.trigger(QStringLiteral("image.mode_16_bit"));
    EXPECT_EQ(harness.window().document().color_state().depth, BitDepth::u16);
    EXPECT_EQ(harness.window().session().history.current_label, QStringLiteral("16 Bits/Channel"));
    EXPECT_EQ(status(harness), QStringLiteral("Converted to 16 Bits/Channel"));
    // The document is already 16-bit, so the second trigger must leave no step and must not lose
    // the mark.
    const int steps = undo_steps(harness);
    harness.trigger(QStringLiteral("image.mode_16_bit"));
    EXPECT_EQ(undo_steps(harness), steps);
    EXPECT_TRUE(harness.window().registered_action(QStringLiteral("image.mode_16_bit"))->isChecked());
    harness.trigger(QStringLiteral("image.mode_32_bit"));
    ASSERT_EQ(harness.window().document().color_state().depth, BitDepth::f32);

    {
        // Cancelling the toning cancels the depth change too. The inner block ends this answerer
        // before the next one is made.
        test::DialogAnswerer answers;
        answers.expect(QStringLiteral("hdrToningDialog"),
                       [](QWidget& dialog) { press(dialog, QDialogButtonBox::Cancel); });
        harness.trigger(QStringLiteral("image.mode_8_bit"));
        ASSERT_TRUE(answers.all_answered());
        EXPECT_EQ(harness.window().document().color_state().depth, BitDepth::f32);
        EXPECT_TRUE(harness.window().registered_action(QStringLiteral("image.mode_32_bit"))->isChecked());
    }
    // Exposure 1 doubles the linear light before the return to 8 bits.
    Document expected = harness.window().document();
    tone_map_linear_document(expected, 1.0, 1.0);
    // The tone mapping works on the floating-point values, so the depth is reduced last.
    convert_document_depth(expected, BitDepth::u8);
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("hdrToningDialog"), [](QWidget& dialog) {
        dialog.findChild<QDoubleSpinBox*>(QStringLiteral("hdrToningExposureSpin"))->setValue(1.0);
        press(dialog, QDialogButtonBox::Ok);
    });
    harness.trigger(QStringLiteral("image.mode_8_bit"));
    ASSERT_TRUE(answers.all_answered());
    ASSERT_EQ(harness.window().document().color_state().depth, BitDepth::u8);
    const PixelBuffer& toned = harness.window().document().layers()[0].pixels();
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(toned.pixel(x, 0)[2], expected.layers()[0].pixels().pixel(x, 0)[2]) << x;
    }
    // Matching the expected copy would also pass if neither side were brightened, so the third
    // colour has to have grown as well.
    EXPECT_GT(toned.pixel(2, 0)[2], 14) << "blue 14 doubled in linear light";
    EXPECT_EQ(harness.window().session().history.current_label, QStringLiteral("8 Bits/Channel"));

    // A palette document has to leave indexed colour first, so 16 bits is refused even with the
    // action enabled.
    harness.add_document(palette_document(false));
    harness.window().registered_action(QStringLiteral("image.mode_16_bit"))->setEnabled(true);
    harness.trigger(QStringLiteral("image.mode_16_bit"));
    EXPECT_EQ(status(harness), QStringLiteral("Convert to RGB Color before changing the bit depth"));
    EXPECT_EQ(harness.window().document().color_state().depth, BitDepth::u8);
}

TEST(ImageModes, AnUnattendedRunShowsNoDialogAndChangesNothing) {
    test::WindowHarness harness(true, true);
    // Both flags are set before the first command, so that each question is already taken as
    // having nobody to answer it.
    harness.run_control()->active = true;
    harness.run_control()->unattended = true;
    harness.add_document(colour_document(4, 4, 3));
    ShownWidgets shown;
    harness.trigger(QStringLiteral("image.mode_indexed"));
    EXPECT_FALSE(harness.window().document().palette_editing());
    // Going up to 32 bits asks nothing and still works unattended; going down needs the toning
    // dialog, so the depth stays.
    harness.trigger(QStringLiteral("image.mode_32_bit"));
    ASSERT_EQ(harness.window().document().color_state().depth, BitDepth::f32);
    harness.trigger(QStringLiteral("image.mode_8_bit"));
    EXPECT_EQ(harness.window().document().color_state().depth, BitDepth::f32) << "HDR Toning counts as cancelled";
    // The document has to be off its palette: one on it converts without a question and would not
    // test the refusal.
    harness.add_document(palette_document(true));
    harness.trigger(QStringLiteral("image.mode_rgb"));
    EXPECT_TRUE(harness.window().document().palette_editing());
    for (const char* name : {"paletteConvertDialog", "hdrToningDialog", "convertToRgbKeepLookMessageBox"}) {
        EXPECT_EQ(shown.names.count(QString::fromLatin1(name)), 0U) << name;
    }
}

}  // namespace
}  // namespace velmor::ui
