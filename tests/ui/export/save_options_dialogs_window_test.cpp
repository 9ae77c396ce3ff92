// The save option prompts on the real window: Save As with the TIFF and GIF
// dialogs, the exports with the export section, each answered by the dialog
// answerer and the written files read back by libtiff, gifsicle and
// ImageMagick.

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>

#include "support/dialog_child.h"
#include "support/file_dialog_answers.h"
#include "support/tool_output.h"
#include "support/window_harness.h"
#include "ui/export/save_options_dialogs.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::dialog_child;
using test::WindowHarness;
using test::save_dialog_answer;

using test::identified_size;

// Pixels are reached through pixel(x, y), so nothing is assumed about how the rows lie in memory.
// Alpha defaults to 255; the JPEG test passes 0 to get a layer in which nothing shows.
[[nodiscard]] PixelBuffer solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                std::uint8_t a = 255) {
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = a;
        }
    }
    return pixels;
}

// Three opaque layers that each cover the whole canvas. The GIF tests count on one frame per
// layer, so this document gives "3 images" and three delays, while flattening gives one.
[[nodiscard]] Document three_layers(int width, int height) {
    Document document(width, height, PixelFormat::rgba8());
    document.add_pixel_layer("Red", solid(width, height, 255, 0, 0));
    document.add_pixel_layer("Green", solid(width, height, 0, 255, 0));
    document.add_pixel_layer("Blue", solid(width, height, 0, 0, 255));
    return document;
}

void accept(QWidget& widget) { static_cast<QDialog&>(widget).accept(); }

// The limit is the percentage at which the longer side reaches 30000 pixels, held between 1 and
// 1000.
TEST(ExportSectionPercentLimit, NoSidePassesThirtyThousandPixels) {
    struct Case {
        QSize canvas;
        int limit;
    };
    // 30000 / 6000 gives 500 percent and 30000 / 40000 gives 75. A 100 pixel side would allow
    // 30000 percent, so the upper bound of 1000 takes over, and an empty canvas gets that bound
    // too instead of a division by zero. Three million pixels come to exactly 1 percent; nine
    // million would come to a third of that, where the lower bound of 1 holds.
    for (const Case& c : {Case{{6000, 4000}, 500}, Case{{100, 50}, 1000}, Case{{40000, 10}, 75},
                          Case{{0, 0}, 1000}, Case{{3000000, 1}, 1}, Case{{9000000, 1}, 1}}) {
        EXPECT_EQ(export_resize_percent_limit(c.canvas), c.limit) << c.canvas.width() << "x" << c.canvas.height();
    }
}

// Two exports in one window: the first confirms 10 percent, the second opens with that value and
// is cancelled. The stored percentage must come from the confirmed dialog alone, so it still reads
// 10 after the second dialog was set to 50.
TEST(ExportSection, ResizeLinksTheSidesAndTheNextExportStartsFromTheConfirmedValues) {
    QTemporaryDir folder;
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(three_layers(1000, 500), QStringLiteral("wide"));
    const QString target = folder.filePath(QStringLiteral("wide.png"));

    // The answers are set up before the export starts, because both dialogs open and close inside
    // export_flat_image and the written file is checked as soon as it returns.
    DialogAnswerer answerer;
    answerer.expect(QStringLiteral("exportFlatImageFileDialog"), save_dialog_answer(target));
    int dialog_width = 0;
    answerer.expect(QStringLiteral("exportScaleOptionsDialog"), [&](QWidget& widget) {
        dialog_width = widget.width();
        // dialog_child hands back a reference and so cannot express a missing widget. Plain
        // findChild with a null check is used where presence or absence is itself the question.
        EXPECT_NE(widget.findChild<QWidget*>(QStringLiteral("exportMetadataCombo")), nullptr);
        EXPECT_EQ(widget.findChild<QWidget*>(QStringLiteral("exportColorCombo")), nullptr);  // PNG has no CMYK
        auto* check = &dialog_child<QCheckBox>(widget, "exportResizeCheck");
        auto* width = &dialog_child<QSpinBox>(widget, "exportResizeWidthSpin");
        auto* height = &dialog_child<QSpinBox>(widget, "exportResizeHeightSpin");
        auto* percent = &dialog_child<QDoubleSpinBox>(widget, "exportResizePercentSpin");
        EXPECT_FALSE(width->isEnabled());
        check->setChecked(true);
        EXPECT_TRUE(width->isEnabled());
        // 30000 / 1000 would allow 3000 percent for this canvas, so the maximum shown is the upper
        // bound of 1000.
        EXPECT_DOUBLE_EQ(percent->maximum(), 1000.0);
        // Typing a width drives the other two fields: 333 of 1000 is 33.3 percent, and 500 × 0.333
        // = 166.5 rounds up to a height of 167.
        width->setValue(333);
        EXPECT_DOUBLE_EQ(percent->value(), 33.3);
        EXPECT_EQ(height->value(), 167);
        percent->setValue(200.0);
        EXPECT_EQ(width->value(), 2000);
        EXPECT_EQ(height->value(), 1000);
        // The value in place at OK is the one exported: 10 percent of 1000 x 500 is the 100x50
        // read back from the file.
        percent->setValue(10.0);
        accept(widget);
    });
    window.export_flat_image();
    ASSERT_TRUE(answerer.all_answered());
    EXPECT_GE(dialog_width, 460);
    EXPECT_EQ(identified_size(target), QStringLiteral("100x50"));

    // Cancelling writes nothing and stores nothing.
    const QString cancelled = folder.filePath(QStringLiteral("cancelled.png"));
    DialogAnswerer second;
    second.expect(QStringLiteral("exportFlatImageFileDialog"), save_dialog_answer(cancelled));
    second.expect(QStringLiteral("exportScaleOptionsDialog"), [](QWidget& widget) {
        EXPECT_TRUE(dialog_child<QCheckBox>(widget, "exportResizeCheck").isChecked());
        EXPECT_DOUBLE_EQ(dialog_child<QDoubleSpinBox>(widget, "exportResizePercentSpin").value(), 10.0);
        EXPECT_EQ(dialog_child<QSpinBox>(widget, "exportResizeWidthSpin").value(), 100);
        // Changing the value before rejecting is what gives the cancel check its force; with the
        // field left at 10, a stored 10 would prove nothing.
        dialog_child<QDoubleSpinBox>(widget, "exportResizePercentSpin").setValue(50.0);
        static_cast<QDialog&>(widget).reject();
    });
    window.export_flat_image();
    ASSERT_TRUE(second.all_answered());
    EXPECT_FALSE(QFileInfo::exists(cancelled));
    EXPECT_DOUBLE_EQ(app_settings().value(QStringLiteral("saveOptions/exportResizePercent")).toDouble(), 10.0);
}

// JPEG has no alpha channel, so the transparent layer has to be laid over a background colour.
// That fill is imposed by the format and not chosen by the user, which is why the fill setting
// must stay absent while the background colour is stored.
TEST(ExportSection, AJpegForcesTheFillAndDoesNotStoreIt) {
    QTemporaryDir folder;
    WindowHarness harness;
    MainWindow& window = harness.window();
    Document document(4, 4, PixelFormat::rgba8());
    document.add_pixel_layer("Clear", solid(4, 4, 0, 0, 0, 0));
    harness.add_document(std::move(document), QStringLiteral("clear"));
    const QString target = folder.filePath(QStringLiteral("clear.jpg"));
    DialogAnswerer answerer;
    answerer.expect(QStringLiteral("exportFlatImageFileDialog"), save_dialog_answer(target));
    answerer.expect(QStringLiteral("jpegSaveOptionsDialog"), [](QWidget& widget) {
        // isVisible needs the dialog itself to be on screen, which holds here because the answer
        // runs while the prompt is open. The radio is still found by name: it exists and is just
        // hidden.
        EXPECT_FALSE(dialog_child<QRadioButton>(widget, "exportKeepTransparencyRadio").isVisible());
        EXPECT_TRUE(dialog_child<QLabel>(widget, "exportBackgroundLabel").isVisible());
        EXPECT_NE(widget.findChild<QWidget*>(QStringLiteral("exportColorCombo")), nullptr);
        dialog_child<QCheckBox>(widget, "exportRevealCheck").setChecked(false);
        accept(widget);
    });
    window.export_flat_image();
    ASSERT_TRUE(answerer.all_answered());
    const QSettings settings = app_settings();
    // The key's presence is tested and not its value, since a missing key and a stored false would
    // both read as false.
    EXPECT_FALSE(settings.contains(QStringLiteral("saveOptions/exportFillTransparent")));
    EXPECT_EQ(settings.value(QStringLiteral("saveOptions/exportBackgroundColor")).toString(),
              QStringLiteral("#ffffff"));
    EXPECT_EQ(identified_size(target), QStringLiteral("4x4"));
}

// One document is saved flattened, then layered, then cancelled. The flat save must work on a
// copy, because the layered save that follows takes its layers from the same document.
TEST(SaveAsTiff, KeepLayersDecidesWhetherTheFileCarriesLayers) {
    QTemporaryDir folder;
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(three_layers(6, 4), QStringLiteral("layers"));

    // Unchecked: a flattened copy, and the document keeps its layers.
    const QString flat = folder.filePath(QStringLiteral("flat.tif"));
    DialogAnswerer answerer;
    answerer.expect(QStringLiteral("saveAsFileDialog"), save_dialog_answer(flat));
    answerer.expect(QStringLiteral("tiffSaveOptionsDialog"), [](QWidget& widget) {
        EXPECT_EQ(widget.windowTitle(), QStringLiteral("TIFF Options"));
        auto* check = &dialog_child<QCheckBox>(widget, "tiffLayersCheck");
        EXPECT_TRUE(check->isChecked());
        EXPECT_NE(widget.findChild<QLabel*>(QStringLiteral("tiffLayersHint")), nullptr);
        check->setChecked(false);
        accept(widget);
    });
    EXPECT_TRUE(window.save_document_as());
    ASSERT_TRUE(answerer.all_answered());
    const QString info = test::tool_output(QStringLiteral("/usr/bin/tiffinfo"), {flat});
    EXPECT_EQ(info.count(QStringLiteral("TIFF Directory")), 1) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Image Width: 6 Image Length: 4"))) << info.toStdString();
    EXPECT_FALSE(info.contains(QStringLiteral("Adobe Photoshop Document Data Block"))) << info.toStdString();
    EXPECT_EQ(window.document().layers().size(), 3U);

    // Checked: a layered TIFF, its layers in tag 37724.
    const QString layered = folder.filePath(QStringLiteral("layered.tif"));
    DialogAnswerer keep;
    keep.expect(QStringLiteral("saveAsFileDialog"), save_dialog_answer(layered));
    // The box is not touched here although the previous dialog was confirmed with it cleared. That
    // the file still gets its layers shows the page opens ticked again, so clearing the box counts
    // for one save.
    keep.expect(QStringLiteral("tiffSaveOptionsDialog"), accept);
    EXPECT_TRUE(window.save_document_as());
    ASSERT_TRUE(keep.all_answered());
    const QString layered_info = test::tool_output(QStringLiteral("/usr/bin/tiffinfo"), {layered});
    EXPECT_TRUE(layered_info.contains(QStringLiteral("Adobe Photoshop Document Data Block")))
        << layered_info.toStdString();
    EXPECT_TRUE(layered_info.contains(QStringLiteral("Image Width: 6 Image Length: 4"))) << layered_info.toStdString();

    // Cancel writes nothing.
    const QString cancelled = folder.filePath(QStringLiteral("cancelled.tif"));
    DialogAnswerer cancel;
    cancel.expect(QStringLiteral("saveAsFileDialog"), save_dialog_answer(cancelled));
    cancel.expect(QStringLiteral("tiffSaveOptionsDialog"),
                  [](QWidget& widget) { static_cast<QDialog&>(widget).reject(); });
    // Cancelling the options page calls off the whole save even though a file name was already
    // chosen: the call returns false and no file appears.
    EXPECT_FALSE(window.save_document_as());
    ASSERT_TRUE(cancel.all_answered());
    EXPECT_FALSE(QFileInfo::exists(cancelled));
}

// The field takes seconds and the setting holds hundredths, the unit GIF itself uses: 0.25 s is
// stored as 25.
TEST(SaveAsGif, TheAnimationChoiceAndDelayAreWrittenAndRemembered) {
    QTemporaryDir folder;
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(three_layers(5, 5), QStringLiteral("walk"));
    const QString target = folder.filePath(QStringLiteral("walk.gif"));
    DialogAnswerer answerer;
    answerer.expect(QStringLiteral("saveAsFileDialog"), save_dialog_answer(target));
    QString title;
    answerer.expect(QStringLiteral("gifSaveOptionsDialog"), [&](QWidget& widget) {
        title = widget.windowTitle();
        EXPECT_TRUE(dialog_child<QRadioButton>(widget, "gifAnimationRadio").isChecked());
        EXPECT_EQ(widget.findChild<QWidget*>(QStringLiteral("exportTransformSection")), nullptr);
        // Going to the flattened image and back checks that the delay field follows the radio
        // buttons both ways. The two exclude one another, so checking one clears the other.
        auto* flatten = &dialog_child<QRadioButton>(widget, "gifFlattenRadio");
        flatten->setChecked(true);
        EXPECT_FALSE(dialog_child<QDoubleSpinBox>(widget, "gifFrameDelaySpin").isEnabled());
        dialog_child<QRadioButton>(widget, "gifAnimationRadio").setChecked(true);
        EXPECT_TRUE(dialog_child<QDoubleSpinBox>(widget, "gifFrameDelaySpin").isEnabled());
        dialog_child<QDoubleSpinBox>(widget, "gifFrameDelaySpin").setValue(0.25);
        accept(widget);
    });
    EXPECT_TRUE(window.save_document_as());
    ASSERT_TRUE(answerer.all_answered());
    EXPECT_EQ(title, QStringLiteral("GIF Options"));
    const QString info = test::tool_output(QStringLiteral("/usr/bin/gifsicle"), {QStringLiteral("--info"), target});
    EXPECT_TRUE(info.contains(QStringLiteral("3 images"))) << info.toStdString();
    EXPECT_EQ(info.count(QStringLiteral("delay 0.25s")), 3) << info.toStdString();
    const QSettings settings = app_settings();
    EXPECT_EQ(settings.value(QStringLiteral("saveOptions/gifFrameDelayCs")).toInt(), 25);
    EXPECT_EQ(settings.value(QStringLiteral("saveOptions/gifSaveMode")).toString(), QStringLiteral("animation"));

    // The next Save As starts from the confirmed delay; a flattened image is one frame.
    const QString flat = folder.filePath(QStringLiteral("flat.gif"));
    DialogAnswerer second;
    second.expect(QStringLiteral("saveAsFileDialog"), save_dialog_answer(flat));
    second.expect(QStringLiteral("gifSaveOptionsDialog"), [](QWidget& widget) {
        EXPECT_DOUBLE_EQ(dialog_child<QDoubleSpinBox>(widget, "gifFrameDelaySpin").value(), 0.25);
        dialog_child<QRadioButton>(widget, "gifFlattenRadio").setChecked(true);
        accept(widget);
    });
    EXPECT_TRUE(window.save_document_as());
    ASSERT_TRUE(second.all_answered());
    const QString flat_info = test::tool_output(QStringLiteral("/usr/bin/gifsicle"), {QStringLiteral("--info"), flat});
    EXPECT_TRUE(flat_info.contains(QStringLiteral("1 image"))) << flat_info.toStdString();
    EXPECT_EQ(app_settings().value(QStringLiteral("saveOptions/gifSaveMode")).toString(), QStringLiteral("flatten"));
}

// The dialog is the one Save As uses, but opened by Export it also carries scaling and metadata.
// Scale 4 turns the 5 x 3 canvas into 20 x 12, and the delay of 0.5 s must still reach all three
// frames.
TEST(ExportGif, TheGifDialogCarriesTheExportSection) {
    QTemporaryDir folder;
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(three_layers(5, 3), QStringLiteral("walk"));
    const QString target = folder.filePath(QStringLiteral("walk.gif"));
    DialogAnswerer answerer;
    answerer.expect(QStringLiteral("exportFlatImageFileDialog"), save_dialog_answer(target));
    answerer.expect(QStringLiteral("gifSaveOptionsDialog"), [](QWidget& widget) {
        EXPECT_GE(widget.width(), 460);
        EXPECT_NE(widget.findChild<QWidget*>(QStringLiteral("exportTransformSection")), nullptr);
        EXPECT_NE(widget.findChild<QWidget*>(QStringLiteral("exportMetadataCombo")), nullptr);
        auto* scale = &dialog_child<QComboBox>(widget, "exportScaleCombo");
        // The entry is found by its factor, so the order of the list does not matter. If 4 were
        // not offered, findData would give -1 and the combo would be left with no selection.
        scale->setCurrentIndex(scale->findData(4));
        dialog_child<QDoubleSpinBox>(widget, "gifFrameDelaySpin").setValue(0.5);
        accept(widget);
    });
    window.export_flat_image();
    ASSERT_TRUE(answerer.all_answered());
    const QString info = test::tool_output(QStringLiteral("/usr/bin/gifsicle"), {QStringLiteral("--info"), target});
    EXPECT_TRUE(info.contains(QStringLiteral("3 images"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("logical screen 20x12"))) << info.toStdString();
    EXPECT_EQ(info.count(QStringLiteral("delay 0.50s")), 3) << info.toStdString();
    EXPECT_EQ(app_settings().value(QStringLiteral("saveOptions/exportScale")).toInt(), 4);
}

// No document is added; the prompt is called directly and told that there is no animation to
// offer. The flattened image is then forced, with the animation radio and the delay field
// disabled.
TEST(GifSaveOptions, WithoutVisibleLayersOnlyTheFlattenedImageIsOffered) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    DialogAnswerer answerer;
    answerer.expect(QStringLiteral("gifSaveOptionsDialog"), [](QWidget& widget) {
        EXPECT_FALSE(dialog_child<QRadioButton>(widget, "gifAnimationRadio").isEnabled());
        EXPECT_TRUE(dialog_child<QRadioButton>(widget, "gifFlattenRadio").isChecked());
        EXPECT_FALSE(dialog_child<QDoubleSpinBox>(widget, "gifFrameDelaySpin").isEnabled());
        accept(widget);
    });
    const std::optional<ImageSaveOptions> chosen =
        prompt_gif_save_options(&window, ImageSaveOptions{}, true, false, false, QSize());
    ASSERT_TRUE(chosen.has_value());
    EXPECT_FALSE(chosen->gif_animate);
    // A forced choice is not remembered. If it were, saving one such document would make the next
    // one with layers open on the flattened image.
    EXPECT_FALSE(app_settings().contains(QStringLiteral("saveOptions/gifSaveMode")));
}

// No answerer is set up, so none of these calls may open a dialog: nothing would be there to close
// it.
TEST(SaveOptionPrompts, AnUnattendedWindowShowsNothingAndTheExportOnlyPathResets) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    ImageSaveOptions seeded;
    seeded.export_scale = 4;
    seeded.export_trim = true;
    // Without the export section PNG has nothing to ask, so the options come back with no dialog
    // shown. The seeded scale of 4 and the trim are put back to 1 and off, since the user was
    // given no chance to see or change them.
    const std::optional<ImageSaveOptions> direct =
        prompt_image_save_options(&window, QStringLiteral("png"), seeded, false, QSize(10, 10), nullptr);
    ASSERT_TRUE(direct.has_value());
    EXPECT_EQ(direct->export_scale, 1);
    EXPECT_FALSE(direct->export_trim);

    window.set_unattended_automation(true);
    // An unattended prompt returns no options at all, not the seeded ones, so a caller has to
    // handle the empty result.
    EXPECT_FALSE(prompt_image_save_options(&window, QStringLiteral("png"), seeded, true, QSize(10, 10), nullptr));
    EXPECT_FALSE(prompt_tiff_save_options(&window, seeded));
    EXPECT_FALSE(prompt_gif_save_options(&window, seeded, true, true, true, QSize(10, 10)));
    // Every format's own page too, with or without the export section.
    for (const char* extension : {"jpg", "webp", "jxl", "jp2", "avif", "jxr", "vntex", "dds", "ico", "cur", "bmp",
                                  "pdf"}) {
        // The section can be a reason of its own to show a dialog, as it is for PNG, so both
        // values are tried: twelve extensions make 24 calls.
        for (const bool section : {false, true}) {
            EXPECT_FALSE(prompt_image_save_options(&window, QString::fromLatin1(extension), seeded, section,
                                                   QSize(10, 10), nullptr))
                << extension;
        }
    }
}

}  // namespace
}  // namespace velmor::ui
