// The per-format pages of the save options prompt on the real window: Save
// As and Export answered with the dialog answerer, each written file read
// back by an independent program (ImageMagick, webpinfo, jxlinfo,
// opj_dump), and the pages' clamping and enabling rules.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>

#include <functional>

#include "support/dialog_child.h"
#include "support/file_dialog_answers.h"
#include "support/tool_output.h"
#include "support/window_harness.h"
#include "support/window_script.h"
#include "ui/export/save_options_dialogs.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::dialog_child;
using test::save_dialog_answer;
using test::WindowHarness;

// A gradient and not one flat colour: red grows by 7 per column and green by 5 per row, which
// gives the encoders varying pixels. The casts wrap at 256: starting from red 20, column 63 comes
// to 461 and is stored as 205. Alpha is 255 throughout, so no format needs a background fill.
[[nodiscard]] PixelBuffer solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(r + x * 7);
            p[1] = static_cast<std::uint8_t>(g + y * 5);
            p[2] = b;
            p[3] = 255;
        }
    }
    return pixels;
}

// A flat format loses nothing of a single opaque layer, so the saves that use this document
// register no answer for a flatten question.
[[nodiscard]] Document one_layer(int width, int height) {
    Document document(width, height, PixelFormat::rgba8());
    document.add_pixel_layer("Picture", solid(width, height, 20, 40, 90));
    return document;
}

// Used where a file can hold one frame per layer. Saving it as a single WebP picture is expected
// to bring up the flatten question first.
[[nodiscard]] Document three_layers(int width, int height) {
    Document document(width, height, PixelFormat::rgba8());
    document.add_pixel_layer("Red", solid(width, height, 200, 0, 0));
    document.add_pixel_layer("Green", solid(width, height, 0, 200, 0));
    document.add_pixel_layer("Blue", solid(width, height, 0, 0, 200));
    return document;
}

void accept(QWidget& widget) { static_cast<QDialog&>(widget).accept(); }
void reject(QWidget& widget) { static_cast<QDialog&>(widget).reject(); }

// The dialog must have a QDialogButtonBox with a standard OK button, as both lookups are
// dereferenced.
QPushButton& ok_button(QWidget& widget) {
    auto* box = widget.findChild<QDialogButtonBox*>();
    return *box->button(QDialogButtonBox::Ok);
}

QString tool(const QString& program, const QStringList& arguments) { return test::tool_output(program, arguments); }

// identify prints the format once for each image in the file and adds no separator of its own, so
// callers that read icons end their format with a comma.
QString identify(const QString& format, const QString& path) {
    return tool(QStringLiteral("/usr/bin/identify"), {QStringLiteral("-format"), format, path});
}

// Shows the page for the record, lets `answer` look and act, and gives back what OK returns.
std::optional<ImageSaveOptions> run_page(MainWindow& window, const QString& extension, const ImageSaveOptions& options,
                                         const QString& dialog_name, const std::function<void(QWidget&)>& answer,
                                         bool show_export_section = false) {
    // The answerer must be in place before the prompt is called: the prompt does not return until
    // its dialog is closed, and it is the answerer that closes it.
    DialogAnswerer answerer;
    answerer.expect(dialog_name, answer);
    // The tests that come through here add no document. The page is built from the options record
    // and the 8 x 8 canvas size passed in, which keeps them independent of any file being written.
    std::optional<ImageSaveOptions> chosen =
        prompt_image_save_options(&window, extension, options, show_export_section, QSize(8, 8), nullptr);
    // Not fatal, because the ASSERT macros cannot be used in a function that returns a value.
    // Callers that need the result check has_value themselves.
    EXPECT_TRUE(answerer.all_answered()) << dialog_name.toStdString();
    return chosen;
}

// Each case seeds one field with a value outside its row's range, then checks that the page shows
// the nearest allowed value and that OK returns this value and not the seed. A JPEG quality of 150
// shows and returns 100, and -5 gives 0.
TEST(PhotoPages, ShownValuesAreClampedIntoTheirRows) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    struct Case {
        const char* extension;
        const char* dialog;
        const char* spin;
        std::function<void(ImageSaveOptions&)> seed;
        std::function<int(const ImageSaveOptions&)> read;
        int shown;
    };
    // The lower ends differ by format: JPEG quality goes down to 0, while JPEG XL, JPEG 2000 and
    // JPEG XR quality stop at 1. JPEG XL effort ends at 9 and AVIF speed at 10. The extensions jpg
    // and jpeg lead to the same page.
    const Case cases[] = {
        {"jpg", "jpegSaveOptionsDialog", "jpegQualitySpin", [](auto& o) { o.jpeg_quality = 150; },
         [](const auto& o) { return o.jpeg_quality; }, 100},
        {"jpeg", "jpegSaveOptionsDialog", "jpegQualitySpin", [](auto& o) { o.jpeg_quality = -5; },
         [](const auto& o) { return o.jpeg_quality; }, 0},
        {"webp", "webpSaveOptionsDialog", "webpQualitySpin", [](auto& o) { o.webp_quality = 101; },
         [](const auto& o) { return o.webp_quality; }, 100},
        {"jxl", "jxlSaveOptionsDialog", "jxlQualitySpin", [](auto& o) { o.jxl_quality = 0; },
         [](const auto& o) { return o.jxl_quality; }, 1},
        {"jxl", "jxlSaveOptionsDialog", "jxlEffortSpin", [](auto& o) { o.jxl_effort = 12; },
         [](const auto& o) { return o.jxl_effort; }, 9},
        {"jp2", "jp2SaveOptionsDialog", "jp2QualitySpin", [](auto& o) { o.jp2_quality = 0; },
         [](const auto& o) { return o.jp2_quality; }, 1},
        {"avif", "avifSaveOptionsDialog", "avifSpeedSpin", [](auto& o) { o.avif_speed = 20; },
         [](const auto& o) { return o.avif_speed; }, 10},
        {"jxr", "jxrSaveOptionsDialog", "jxrQualitySpin", [](auto& o) { o.jxr_quality = -1; },
         [](const auto& o) { return o.jxr_quality; }, 1},
    };
    for (const Case& c : cases) {
        ImageSaveOptions options;
        c.seed(options);
        // No case expects -100, so it cannot pass for a shown value if the callback never runs.
        int shown = -100;
        const std::optional<ImageSaveOptions> chosen =
            run_page(window, QString::fromLatin1(c.extension), options, QString::fromLatin1(c.dialog),
                     [&](QWidget& widget) {
                         shown = dialog_child<QSpinBox>(widget, c.spin).value();
                         accept(widget);
                     });
        EXPECT_EQ(shown, c.shown) << c.extension << " " << c.spin;
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(c.read(*chosen), c.shown) << c.extension << " " << c.spin;
    }
}

// Lossless disables the quality row, yet OK still reads it, so the 55 set while the row was open
// comes back together with the lossless flag. The extension j2k leads to the same page as jp2.
TEST(PhotoPages, LosslessDisablesTheQualityRowAndOkStillTakesItsValue) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    ImageSaveOptions options;
    options.jp2_lossless = true;
    options.jp2_quality = 40;
    const std::optional<ImageSaveOptions> chosen =
        run_page(window, QStringLiteral("j2k"), options, QStringLiteral("jp2SaveOptionsDialog"), [](QWidget& widget) {
            auto& spin = dialog_child<QSpinBox>(widget, "jp2QualitySpin");
            EXPECT_FALSE(spin.isEnabled());
            EXPECT_FALSE(dialog_child<QSlider>(widget, "jp2QualitySlider").isEnabled());
            // Clearing the box opens the row at once, and the slider then has to follow the spin
            // box to 55.
            dialog_child<QCheckBox>(widget, "jp2LosslessCheck").setChecked(false);
            EXPECT_TRUE(spin.isEnabled());
            spin.setValue(55);
            EXPECT_EQ(dialog_child<QSlider>(widget, "jp2QualitySlider").value(), 55);
            dialog_child<QCheckBox>(widget, "jp2LosslessCheck").setChecked(true);
            accept(widget);
        });
    ASSERT_TRUE(chosen.has_value());
    EXPECT_TRUE(chosen->jp2_lossless);
    EXPECT_EQ(chosen->jp2_quality, 55);
}

// The document and the stored mode decide the first choice together. An unavailable animation
// forces the flattened image; otherwise a stored "flatten" is honoured, and a missing or unknown
// mode such as "other" falls back to the animation.
TEST(PhotoPages, TheAnimationChoiceFollowsTheStoredModeAndTheDocument) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    struct Case {
        const char* stored;  // null: no stored mode
        bool available;
        bool animation_checked;
    };
    for (const Case& c : {Case{nullptr, true, true}, Case{"flatten", true, false}, Case{"other", true, true},
                          Case{nullptr, false, false}}) {
        QSettings settings = app_settings();
        // Removed at the start of every round, because OK in an earlier round may have stored
        // "flatten", which would decide how this page opens.
        settings.remove(QStringLiteral("saveOptions/webpSaveMode"));
        if (c.stored != nullptr) {
            settings.setValue(QStringLiteral("saveOptions/webpSaveMode"), QString::fromLatin1(c.stored));
        }
        ImageSaveOptions options;
        options.offer_animation_choice = true;
        options.animation_available = c.available;
        const std::optional<ImageSaveOptions> chosen = run_page(
            window, QStringLiteral("webp"), options, QStringLiteral("webpSaveOptionsDialog"), [&](QWidget& widget) {
                auto& animation = dialog_child<QRadioButton>(widget, "webpAnimationRadio");
                EXPECT_EQ(animation.isChecked(), c.animation_checked) << (c.stored ? c.stored : "none");
                EXPECT_EQ(animation.isEnabled(), c.available);
                EXPECT_EQ(dialog_child<QDoubleSpinBox>(widget, "webpFrameDelaySpin").isEnabled(),
                          c.animation_checked);
                dialog_child<QRadioButton>(widget, "webpFlattenRadio").setChecked(true);
                // The flattened image still takes the timing values.
                dialog_child<QDoubleSpinBox>(widget, "webpFrameDelaySpin").setValue(0.125);
                accept(widget);
            });
        ASSERT_TRUE(chosen.has_value());
        EXPECT_FALSE(chosen->webp_animate);
        // One delay fills two fields: 0.125 s is 125 ms, and as 12.5 hundredths of a second it
        // rounds up to 13 for GIF.
        EXPECT_EQ(chosen->animation_frame_delay_ms, 125);
        EXPECT_EQ(chosen->gif_frame_delay_cs, 13);
        // With both choices open, the one made is stored as "flatten". With the animation
        // unavailable there was no choice to remember, so the key removed at the start of the
        // round stays absent.
        EXPECT_EQ(app_settings().value(QStringLiteral("saveOptions/webpSaveMode")).toString(),
                  c.available ? QStringLiteral("flatten") : QString::fromLatin1(c.stored ? c.stored : ""));
    }

    // Without the choice the timing shows only for an animation already chosen.
    ImageSaveOptions plain;
    // The checks inside the callback are the whole point of this call. Its result is not used, so
    // the page is rejected.
    run_page(window, QStringLiteral("jxl"), plain, QStringLiteral("jxlSaveOptionsDialog"), [](QWidget& widget) {
        EXPECT_EQ(widget.findChild<QWidget*>(QStringLiteral("jxlAnimationRadio")), nullptr);
        EXPECT_EQ(widget.findChild<QWidget*>(QStringLiteral("jxlFrameDelaySpin")), nullptr);
        reject(widget);
    });
    // With no choice offered, jxl_animate alone decides: it brings up the delay field and comes
    // through OK unchanged.
    plain.jxl_animate = true;
    const std::optional<ImageSaveOptions> animated =
        run_page(window, QStringLiteral("jxl"), plain, QStringLiteral("jxlSaveOptionsDialog"), [](QWidget& widget) {
            // 16777.215 s is 16777215 ms, the largest 24-bit number, so the spin box and the
            // conversion must both carry it exactly. In hundredths it would be about 1677722,
            // which does not fit 16 bits, so the GIF field stops at 65535.
            dialog_child<QDoubleSpinBox>(widget, "jxlFrameDelaySpin").setValue(16777.215);
            accept(widget);
        });
    ASSERT_TRUE(animated.has_value());
    EXPECT_TRUE(animated->jxl_animate);
    EXPECT_EQ(animated->animation_frame_delay_ms, 16777215);
    EXPECT_EQ(animated->gif_frame_delay_cs, 65535);
}

// Three saves in one window: one confirmed, one cancelled and one scripted without a dialog. The
// first sets the defaults, the second must not change them, and the third shows that a save
// without options picks them up.
TEST(SaveAsJpeg, TheChosenQualityIsWrittenAndBecomesTheNextDefault) {
    QTemporaryDir folder;
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(one_layer(16, 8), QStringLiteral("photo"));
    const QString target = folder.filePath(QStringLiteral("photo.jpg"));
    DialogAnswerer answerer;
    answerer.expect(QStringLiteral("saveAsFileDialog"), save_dialog_answer(target));
    answerer.expect(QStringLiteral("jpegSaveOptionsDialog"), [](QWidget& widget) {
        EXPECT_EQ(widget.windowTitle(), QStringLiteral("JPEG Options"));
        EXPECT_EQ(widget.findChild<QWidget*>(QStringLiteral("exportTransformSection")), nullptr);
        // Moving the slider must move the spin box, the opposite direction to the one the JPEG
        // 2000 test covers.
        dialog_child<QSlider>(widget, "jpegQualitySlider").setValue(63);
        EXPECT_EQ(dialog_child<QSpinBox>(widget, "jpegQualitySpin").value(), 63);
        dialog_child<QCheckBox>(widget, "jpegProgressiveCheck").setChecked(true);
        accept(widget);
    });
    EXPECT_TRUE(window.save_document_as());
    ASSERT_TRUE(answerer.all_answered());
    // A JPEG file does not store a quality number. identify estimates it from the quantisation
    // tables, so reading 63 shows that the encoder was given that value.
    EXPECT_EQ(identify(QStringLiteral("%Q"), target), QStringLiteral("63"));
    // "JPEG" is the interlace type identify prints for a progressive file; a baseline one reads
    // "None".
    EXPECT_EQ(identify(QStringLiteral("%[interlace]"), target), QStringLiteral("JPEG"));
    EXPECT_EQ(app_settings().value(QStringLiteral("saveOptions/jpegQuality")).toInt(), 63);

    // Cancel writes nothing and stores nothing.
    const QString cancelled = folder.filePath(QStringLiteral("cancelled.jpg"));
    DialogAnswerer second;
    second.expect(QStringLiteral("saveAsFileDialog"), save_dialog_answer(cancelled));
    second.expect(QStringLiteral("jpegSaveOptionsDialog"), [](QWidget& widget) {
        auto& spin = dialog_child<QSpinBox>(widget, "jpegQualitySpin");
        EXPECT_EQ(spin.value(), 63);
        EXPECT_TRUE(dialog_child<QCheckBox>(widget, "jpegProgressiveCheck").isChecked());
        // Moved away from 63 before the page is rejected, so that a cancel which stored its values
        // would show up as 20 in the check below.
        spin.setValue(20);
        reject(widget);
    });
    EXPECT_FALSE(window.save_document_as());
    ASSERT_TRUE(second.all_answered());
    EXPECT_FALSE(QFileInfo::exists(cancelled));
    EXPECT_EQ(app_settings().value(QStringLiteral("saveOptions/jpegQuality")).toInt(), 63);

    // A script's save without options starts from the confirmed values.
    const QString scripted = folder.filePath(QStringLiteral("scripted.jpg"));
    // The path is placed between single quotes in the script, so it must not contain one itself.
    // The script's return value comes back as text in a list, hence "[true]".
    EXPECT_EQ(test::run_window_script(window, QStringLiteral("return doc.saveAs(%1);")
                                                  .arg(QStringLiteral("'") + scripted + QStringLiteral("'"))),
              QStringLiteral("[true]"));
    EXPECT_EQ(identify(QStringLiteral("%Q"), scripted), QStringLiteral("63"));
}

// The same document is saved both ways. As an animation each layer becomes a frame, so three
// layers give three ANMF chunks, each lasting 250 ms.
TEST(SaveAsWebp, AnAnimationOrAFlattenedImageAsChosen) {
    QTemporaryDir folder;
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(three_layers(6, 4), QStringLiteral("walk"));
    const QString target = folder.filePath(QStringLiteral("walk.webp"));
    DialogAnswerer answerer;
    answerer.expect(QStringLiteral("saveAsFileDialog"), save_dialog_answer(target));
    answerer.expect(QStringLiteral("webpSaveOptionsDialog"), [](QWidget& widget) {
        EXPECT_TRUE(dialog_child<QRadioButton>(widget, "webpAnimationRadio").isChecked());
        dialog_child<QDoubleSpinBox>(widget, "webpFrameDelaySpin").setValue(0.25);
        auto& lossless = dialog_child<QCheckBox>(widget, "webpLosslessCheck");
        lossless.setChecked(true);
        EXPECT_FALSE(dialog_child<QSpinBox>(widget, "webpQualitySpin").isEnabled());
        accept(widget);
    });
    EXPECT_TRUE(window.save_document_as());
    ASSERT_TRUE(answerer.all_answered());
    const QString info = tool(QStringLiteral("/usr/bin/webpinfo"), {target});
    EXPECT_TRUE(info.contains(QStringLiteral("Animation: 1"))) << info.toStdString();
    EXPECT_EQ(info.count(QStringLiteral("Chunk ANMF")), 3) << info.toStdString();
    // The duration line is looked for in two spacings. A given line can match just one of them, so
    // the sum still counts frames and must be 3.
    EXPECT_EQ(info.count(QStringLiteral("Duration:    250")) + info.count(QStringLiteral("Duration: 250")), 3)
        << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Lossless"))) << info.toStdString();
    EXPECT_EQ(app_settings().value(QStringLiteral("saveOptions/webpSaveMode")).toString(), QStringLiteral("animation"));
    EXPECT_EQ(app_settings().value(QStringLiteral("saveOptions/animationFrameDelayMs")).toInt(), 250);

    // The flattened image asks the flatten question and writes one lossy picture.
    const QString flat = folder.filePath(QStringLiteral("flat.webp"));
    // Three answers are needed here, one more than for the animation: the file name, the options
    // page, and the question whether the layers may be flattened.
    DialogAnswerer second;
    second.expect(QStringLiteral("saveAsFileDialog"), save_dialog_answer(flat));
    second.expect(QStringLiteral("webpSaveOptionsDialog"), [](QWidget& widget) {
        EXPECT_DOUBLE_EQ(dialog_child<QDoubleSpinBox>(widget, "webpFrameDelaySpin").value(), 0.25);
        dialog_child<QRadioButton>(widget, "webpFlattenRadio").setChecked(true);
        dialog_child<QCheckBox>(widget, "webpLosslessCheck").setChecked(false);
        accept(widget);
    });
    second.expect(QStringLiteral("flattenLayersMessageBox"), [](QWidget& widget) {
        // Goes on with the save through the standard Save button if the box has one, and otherwise
        // through the first button in its list.
        auto& box = static_cast<QMessageBox&>(widget);
        (box.button(QMessageBox::Save) != nullptr ? box.button(QMessageBox::Save) : box.buttons().front())->click();
    });
    EXPECT_TRUE(window.save_document_as());
    ASSERT_TRUE(second.all_answered());
    const QString flat_info = tool(QStringLiteral("/usr/bin/webpinfo"), {flat});
    // No frame chunk may appear at all: the flattened image is a still picture, not an animation
    // of one frame.
    EXPECT_FALSE(flat_info.contains(QStringLiteral("ANMF"))) << flat_info.toStdString();
    EXPECT_TRUE(flat_info.contains(QStringLiteral("Lossy"))) << flat_info.toStdString();
    EXPECT_EQ(app_settings().value(QStringLiteral("saveOptions/webpSaveMode")).toString(), QStringLiteral("flatten"));
}

// Both states are tried for both formats and read back by each format's own tool. The rounds share
// one window, and the last of them, d.jp2, is confirmed as lossy, which is why the setting read at
// the end is false.
TEST(SaveAsPhotoFormats, LosslessAndQualityReachTheJpegXlAndJpeg2000Files) {
    QTemporaryDir folder;
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(one_layer(16, 16), QStringLiteral("photo"));
    struct Case {
        const char* file;
        const char* dialog;
        const char* lossless_check;
        bool lossless;
        QString program;
        QStringList arguments;
        const char* expected;
    };
    // In opj_dump's report qmfbid names the wavelet: 1 is the reversible 5-3 transform that
    // lossless coding needs, 0 the irreversible 9-7 one.
    const Case cases[] = {
        {"a.jxl", "jxlSaveOptionsDialog", "jxlLosslessCheck", true, QStringLiteral("/usr/bin/jxlinfo"), {},
         "(possibly) lossless"},
        {"b.jxl", "jxlSaveOptionsDialog", "jxlLosslessCheck", false, QStringLiteral("/usr/bin/jxlinfo"), {},
         ", lossy,"},
        {"c.jp2", "jp2SaveOptionsDialog", "jp2LosslessCheck", true, QStringLiteral("/usr/bin/opj_dump"),
         {QStringLiteral("-i")}, "qmfbid=1"},
        {"d.jp2", "jp2SaveOptionsDialog", "jp2LosslessCheck", false, QStringLiteral("/usr/bin/opj_dump"),
         {QStringLiteral("-i")}, "qmfbid=0"},
    };
    for (const Case& c : cases) {
        const QString target = folder.filePath(QString::fromLatin1(c.file));
        DialogAnswerer answerer;
        answerer.expect(QStringLiteral("saveAsFileDialog"), save_dialog_answer(target));
        answerer.expect(QString::fromLatin1(c.dialog), [&](QWidget& widget) {
            // Set in both directions and not just ticked, since the page may open with the state
            // confirmed in the round before.
            dialog_child<QCheckBox>(widget, c.lossless_check).setChecked(c.lossless);
            accept(widget);
        });
        EXPECT_TRUE(window.save_document_as()) << c.file;
        ASSERT_TRUE(answerer.all_answered()) << c.file;
        const QString report = tool(c.program, QStringList(c.arguments) << target);
        EXPECT_TRUE(report.contains(QString::fromLatin1(c.expected))) << c.file << ": " << report.toStdString();
    }
    EXPECT_FALSE(app_settings().value(QStringLiteral("saveOptions/jp2Lossless")).toBool());
}

// The icon part seeds two sizes and a resample value that has no entry in the combo; the page
// falls back to entry 0, which OK returns as automatic. The cursor part checks when a hotspot
// stops following the layers.
TEST(IconPage, SizesHotspotAndTheOkRule) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    ImageSaveOptions options;
    options.ico_sizes = {20, 256};
    options.ico_resample = static_cast<IcoResample>(9);
    const std::optional<ImageSaveOptions> icon =
        run_page(window, QStringLiteral("ico"), options, QStringLiteral("icoSaveOptionsDialog"), [](QWidget& widget) {
            EXPECT_EQ(widget.windowTitle(), QStringLiteral("Icon Options"));
            QStringList shown;
            QStringList checked;
            for (const QCheckBox* check : widget.findChildren<QCheckBox*>()) {
                shown << check->text();
                if (check->isChecked()) {
                    checked << check->text();
                }
            }
            // The list must be exactly these eight although the export section was asked for, so
            // no check box of that section may turn up on the icon page.
            EXPECT_EQ(shown, (QStringList{"16 x 16", "20 x 20", "24 x 24", "32 x 32", "48 x 48", "64 x 64",
                                          "128 x 128", "256 x 256"}));
            EXPECT_EQ(checked, (QStringList{"20 x 20", "256 x 256"}));
            EXPECT_EQ(dialog_child<QComboBox>(widget, "icoResampleCombo").currentIndex(), 0);
            EXPECT_EQ(widget.findChild<QWidget*>(QStringLiteral("curHotspotXSpin")), nullptr);
            dialog_child<QCheckBox>(widget, "icoSize20Check").setChecked(false);
            dialog_child<QCheckBox>(widget, "icoSize256Check").setChecked(false);
            // An icon without any image cannot be written, so OK is closed while no size is
            // checked and opens again once there is one.
            EXPECT_FALSE(ok_button(widget).isEnabled());
            dialog_child<QCheckBox>(widget, "icoSize20Check").setChecked(true);
            dialog_child<QCheckBox>(widget, "icoSize256Check").setChecked(true);
            EXPECT_TRUE(ok_button(widget).isEnabled());
            accept(widget);
        }, true);
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->ico_sizes, (std::vector<int>{20, 256}));
    EXPECT_EQ(icon->ico_resample, IcoResample::automatic);

    struct Case {
        int x;
        int y;
        int typed_x;  // -1: left alone
        bool from_layers_after;
        int stored_x;
    };
    // A hotspot that is left alone keeps following the layers: 12 stays 12 and the flag remains.
    // Typing 13 breaks the link. So does the limit of the field: 300 is cut to 255, which is no
    // longer the value that came in, and the flag is dropped.
    for (const Case& c : {Case{12, 10, -1, true, 12}, Case{12, 10, 13, false, 13}, Case{300, 10, -1, false, 255}}) {
        ImageSaveOptions cursor;
        cursor.cur_hotspot_x = c.x;
        cursor.cur_hotspot_y = c.y;
        cursor.cur_hotspot_from_layers = true;
        // The extension is in capitals here and still leads to the cursor page, so its case must
        // not matter.
        const std::optional<ImageSaveOptions> chosen = run_page(
            window, QStringLiteral("CUR"), cursor, QStringLiteral("curSaveOptionsDialog"), [&](QWidget& widget) {
                EXPECT_EQ(dialog_child<QSpinBox>(widget, "curHotspotXSpin").value(), std::min(c.x, 255));
                EXPECT_EQ(dialog_child<QSpinBox>(widget, "curHotspotYSpin").value(), c.y);
                if (c.typed_x >= 0) {
                    dialog_child<QSpinBox>(widget, "curHotspotXSpin").setValue(c.typed_x);
                }
                accept(widget);
            });
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->cur_hotspot_from_layers, c.from_layers_after) << c.x;
        EXPECT_EQ(chosen->cur_hotspot_x, c.stored_x);
        EXPECT_EQ(chosen->cur_hotspot_y, c.y);
    }
}

// The icon is saved first. The cursor page's size boxes are then left alone, so the 16 and 48
// pixel images in the cursor come from the sizes confirmed for the icon.
TEST(SaveAsIcon, TheCheckedSizesAndTheHotspotAreWritten) {
    QTemporaryDir folder;
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(one_layer(64, 64), QStringLiteral("mark"));
    const QString icon = folder.filePath(QStringLiteral("mark.ico"));
    DialogAnswerer answerer;
    answerer.expect(QStringLiteral("saveAsFileDialog"), save_dialog_answer(icon));
    answerer.expect(QStringLiteral("icoSaveOptionsDialog"), [](QWidget& widget) {
        for (QCheckBox* check : widget.findChildren<QCheckBox*>()) {
            // Every box is set and not just the two wanted, so that sizes checked when the page
            // opens are cleared.
            check->setChecked(check->objectName() == QLatin1String("icoSize16Check") ||
                              check->objectName() == QLatin1String("icoSize48Check"));
        }
        accept(widget);
    });
    EXPECT_TRUE(window.save_document_as());
    ASSERT_TRUE(answerer.all_answered());
    EXPECT_EQ(identify(QStringLiteral("%wx%h,"), icon), QStringLiteral("16x16,48x48,"));
    EXPECT_EQ(app_settings().value(QStringLiteral("saveOptions/icoSizes")).toString(), QStringLiteral("16,48"));

    const QString cursor = folder.filePath(QStringLiteral("mark.cur"));
    DialogAnswerer second;
    second.expect(QStringLiteral("saveAsFileDialog"), save_dialog_answer(cursor));
    second.expect(QStringLiteral("curSaveOptionsDialog"), [](QWidget& widget) {
        dialog_child<QSpinBox>(widget, "curHotspotXSpin").setValue(30);
        dialog_child<QSpinBox>(widget, "curHotspotYSpin").setValue(4);
        accept(widget);
    });
    EXPECT_TRUE(window.save_document_as());
    ASSERT_TRUE(second.all_answered());
    EXPECT_EQ(identify(QStringLiteral("%wx%h,"), cursor), QStringLiteral("16x16,48x48,"));
    // Each directory entry keeps its hotspot where an icon keeps planes and bit count.
    QFile file(cursor);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // 38 bytes are a 6 byte header and two directory entries of 16 bytes each; the reads below
    // reach no further than byte 29.
    ASSERT_GE(bytes.size(), 38);
    // Reads a little-endian number. The casts to an unsigned byte keep values above 127 from being
    // sign-extended where char is signed.
    const auto u16 = [&](int at) { return int(std::uint8_t(bytes[at])) | int(std::uint8_t(bytes[at + 1])) << 8; };
    EXPECT_EQ(u16(2), 2);                                    // a cursor
    // The hotspot counts in pixels of the largest image written, 48 here, and not of the 64 pixel
    // canvas. That entry therefore keeps 30 and 4 as typed, and the smaller image gets a scaled
    // position.
    EXPECT_EQ(u16(6 + 16 + 4), 30);                          // the 48-pixel entry, x
    EXPECT_EQ(u16(6 + 16 + 6), 4);                           // and y
    EXPECT_EQ(u16(6 + 4), 10);                               // 16 pixels: 30 × 16 / 48
}

// One dialog is walked through several depths, since the depth decides which palette choices are
// open. The seeded encoding 7 matches no radio and falls back to 32-bit, where the exact palette
// and the path field are closed.
TEST(BmpPage, TheDepthAndPaletteRules) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    ImageSaveOptions options;
    options.bmp_encoding = static_cast<bmp::BmpEncoding>(7);
    options.bmp_palette_path = QStringLiteral("  /palettes/web.pal  ");
    const std::optional<ImageSaveOptions> chosen = run_page(
        window, QStringLiteral("bmp"), options, QStringLiteral("bmpSaveOptionsDialog"), [](QWidget& widget) {
            EXPECT_TRUE(dialog_child<QRadioButton>(widget, "bmpEncodingRgba32Radio").isChecked());
            EXPECT_FALSE(dialog_child<QRadioButton>(widget, "bmpPaletteExactRadio").isEnabled());
            EXPECT_FALSE(dialog_child<QLineEdit>(widget, "bmpPalettePathEdit").isEnabled());
            // Browse switches to 8-bit and the palette file first, even when the file dialog is cancelled.
            DialogAnswerer files;
            // A second answerer inside the callback, because the file dialog opens while the
            // options page is still waiting for its own answer. It must be in place before
            // click(), as the check right after the click expects the file dialog to be over.
            files.expect(QStringLiteral("bmpChoosePaletteFileDialog"), reject);
            dialog_child<QPushButton>(widget, "bmpPaletteBrowseButton").click();
            EXPECT_TRUE(files.all_answered());
            EXPECT_TRUE(dialog_child<QRadioButton>(widget, "bmpEncodingIndexed8Radio").isChecked());
            EXPECT_TRUE(dialog_child<QRadioButton>(widget, "bmpPaletteFileRadio").isChecked());
            auto& path = dialog_child<QLineEdit>(widget, "bmpPalettePathEdit");
            EXPECT_TRUE(path.isEnabled());
            // Blanks count as no path, so OK closes. A path with blanks around it is accepted and
            // comes back trimmed.
            path.setText(QStringLiteral("   "));
            EXPECT_FALSE(ok_button(widget).isEnabled());
            path.setText(QStringLiteral("  /palettes/web.pal  "));
            EXPECT_TRUE(ok_button(widget).isEnabled());
            // 2-bit has no palette file; 24-bit no palette at all.
            dialog_child<QRadioButton>(widget, "bmpEncodingIndexed2Radio").click();
            // The palette file was the selected choice until now. As 2-bit does not offer it, the
            // selection has to move to a choice that is open, the exact palette.
            EXPECT_TRUE(dialog_child<QRadioButton>(widget, "bmpPaletteExactRadio").isChecked());
            EXPECT_FALSE(dialog_child<QRadioButton>(widget, "bmpPaletteFileRadio").isEnabled());
            EXPECT_FALSE(path.isEnabled());
            dialog_child<QRadioButton>(widget, "bmpEncodingRgb24Radio").click();
            EXPECT_FALSE(dialog_child<QRadioButton>(widget, "bmpPaletteQuantizeRadio").isEnabled());
            // The depth comes before the palette because click() does nothing on a disabled radio,
            // and 24-bit has just closed the palette choices. The path typed earlier outlasts
            // these changes of depth and is returned.
            dialog_child<QRadioButton>(widget, "bmpEncodingIndexed4Radio").click();
            dialog_child<QRadioButton>(widget, "bmpPaletteFileRadio").click();
            accept(widget);
        });
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->bmp_encoding, bmp::BmpEncoding::indexed4);
    EXPECT_EQ(chosen->bmp_palette_mode, bmp::BmpPaletteMode::paletteFile);
    EXPECT_EQ(chosen->bmp_palette_path, QStringLiteral("/palettes/web.pal"));
}

TEST(SaveAsBmp, TheChosenDepthIsWritten) {
    QTemporaryDir folder;
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(one_layer(9, 5), QStringLiteral("tile"));
    struct Case {
        const char* radio;
        const char* palette;  // null: left alone
        const char* depth;    // bits per pixel in the info header
    };
    for (const Case& c : {Case{"bmpEncodingRgb24Radio", nullptr, "24"}, Case{"bmpEncodingIndexed8Radio",
                                                                            "bmpPaletteQuantizeRadio", "8"}}) {
        const QString target = folder.filePath(QString::fromLatin1(c.radio) + QStringLiteral(".bmp"));
        DialogAnswerer answerer;
        answerer.expect(QStringLiteral("saveAsFileDialog"), save_dialog_answer(target));
        answerer.expect(QStringLiteral("bmpSaveOptionsDialog"), [&](QWidget& widget) {
            dialog_child<QRadioButton>(widget, c.radio).click();
            if (c.palette != nullptr) {
                // Clicked after the depth, since the quantize choice is closed for depths without
                // a palette.
                dialog_child<QRadioButton>(widget, c.palette).click();
            }
            accept(widget);
        });
        EXPECT_TRUE(window.save_document_as());
        ASSERT_TRUE(answerer.all_answered());
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray head = file.read(30);
        // Byte 28 is the low byte of the bit count: 14 bytes of file header and 14 more into the
        // info header. Both 24 and 8 fit in that one byte.
        EXPECT_EQ(int(std::uint8_t(head[28])), QString::fromLatin1(c.depth).toInt()) << c.radio;
        EXPECT_EQ(identify(QStringLiteral("%wx%h"), target), QStringLiteral("9x5"));
    }
    EXPECT_EQ(app_settings().value(QStringLiteral("saveOptions/bmpEncoding")).toString(), QStringLiteral("indexed8"));
}

// Three kinds of value are told apart. A page choice the document cannot offer is replaced by one
// it can, settings this page does not offer come back cleared, and the hidden box for original
// images passes its incoming value through.
TEST(PdfPage, PagesQualityAndTheChoicesThePageDoesNotOffer) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    struct Case {
        bool artboards;
        bool groups;
        const char* entry_pages;
        QStringList items;  // empty: the row is hidden
        const char* stored_pages;
    };
    const Case cases[] = {
        {false, false, "groups", {}, "groups"},
        {false, true, "artboards", {"One page per top-level group", "One page of the whole canvas"}, "groups"},
        {true, true, "canvas",
         {"One page per artboard", "One page per top-level group", "One page of the whole canvas"}, "canvas"},
    };
    // In the second case "artboards" comes in for a document with groups only; it is not in the
    // list, so the first entry, groups, is taken. In the first case the row is hidden and "groups"
    // comes through as it was.
    for (const Case& c : cases) {
        ImageSaveOptions options;
        options.pdf_document_has_artboards = c.artboards;
        options.pdf_document_has_page_groups = c.groups;
        options.pdf_pages = QString::fromLatin1(c.entry_pages);
        // From here on the seeds differ from what OK must return, so the checks below can see that
        // JPEG 2000, the resolution limit, the reopening layers and the password are cleared.
        options.pdf_jpeg2000 = true;
        options.pdf_downsample_ppi = 150;
        options.pdf_keep_layers_for_reopening = true;
        options.pdf_password = QStringLiteral("secret");
        options.pdf_keep_original_images = false;
        const std::optional<ImageSaveOptions> chosen = run_page(
            window, QStringLiteral("pdf"), options, QStringLiteral("pdfSaveOptionsDialog"), [&](QWidget& widget) {
                EXPECT_EQ(widget.windowTitle(), QStringLiteral("PDF Options"));
                auto& pages = dialog_child<QComboBox>(widget, "pdfPagesCombo");
                EXPECT_EQ(pages.isVisible(), !c.items.isEmpty()) << c.entry_pages;
                if (!c.items.isEmpty()) {
                    QStringList items;
                    for (int i = 0; i < pages.count(); ++i) {
                        items << pages.itemText(i);
                    }
                    EXPECT_EQ(items, c.items);
                }
                EXPECT_FALSE(dialog_child<QCheckBox>(widget, "pdfKeepOriginalCheck").isVisible());
                EXPECT_FALSE(dialog_child<QCheckBox>(widget, "pdfSearchableTextCheck").isVisible());
                EXPECT_FALSE(dialog_child<QLabel>(widget, "pdfEditableLayersWarning").isVisible());
                EXPECT_EQ(dialog_child<QComboBox>(widget, "pdfImageQualityCombo").currentData().toString(),
                          QStringLiteral("lossless"));
                accept(widget);
            });
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->pdf_pages, QString::fromLatin1(c.stored_pages));
        EXPECT_TRUE(chosen->pdf_lossless);
        EXPECT_FALSE(chosen->pdf_jpeg2000);
        EXPECT_EQ(chosen->pdf_downsample_ppi, 0);
        EXPECT_FALSE(chosen->pdf_keep_layers_for_reopening);
        EXPECT_TRUE(chosen->pdf_password.isEmpty());
        EXPECT_FALSE(chosen->pdf_keep_original_images);  // hidden: as it came in
    }

    struct Quality {
        const char* id;
        int quality;
    };
    // Each named quality turns lossless off and stands for a fixed number; medium, for example,
    // gives 75.
    for (const Quality& q : {Quality{"low", 50}, Quality{"medium", 75}, Quality{"high", 90}}) {
        const std::optional<ImageSaveOptions> chosen = run_page(
            window, QStringLiteral("pdf"), ImageSaveOptions{}, QStringLiteral("pdfSaveOptionsDialog"),
            [&](QWidget& widget) {
                auto& combo = dialog_child<QComboBox>(widget, "pdfImageQualityCombo");
                combo.setCurrentIndex(combo.findData(QString::fromLatin1(q.id)));
                accept(widget);
            });
        ASSERT_TRUE(chosen.has_value());
        EXPECT_FALSE(chosen->pdf_lossless) << q.id;
        EXPECT_EQ(chosen->pdf_image_quality, q.quality) << q.id;
    }
}

// Editable layers rule out scaling and a change of colour. The export section stays on the page
// but is disabled, the colour is held at its first entry, and a warning is shown.
TEST(PdfPage, EditableLayersLimitTheExportSection) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    ImageSaveOptions options;
    options.pdf_editable_layers = true;
    // With original images available the box for keeping them is visible, so OK reads it and
    // clearing it gives false. In the test above the box is hidden and the incoming value is kept.
    options.pdf_original_images_available = true;
    options.pdf_keep_original_images = true;
    const std::optional<ImageSaveOptions> chosen = run_page(
        window, QStringLiteral("pdf"), options, QStringLiteral("pdfSaveOptionsDialog"), [](QWidget& widget) {
            EXPECT_GE(widget.width(), 460);
            EXPECT_TRUE(dialog_child<QLabel>(widget, "pdfEditableLayersWarning").isVisible());
            auto& fonts = dialog_child<QCheckBox>(widget, "pdfMissingFontsAsImagesCheck");
            EXPECT_TRUE(fonts.isVisible());
            fonts.setChecked(true);
            auto& keep = dialog_child<QCheckBox>(widget, "pdfKeepOriginalCheck");
            EXPECT_TRUE(keep.isVisible());
            keep.setChecked(false);
            EXPECT_FALSE(dialog_child<QWidget>(widget, "exportTransformSection").isEnabled());
            auto& color = dialog_child<QComboBox>(widget, "exportColorCombo");
            EXPECT_EQ(color.currentIndex(), 0);
            EXPECT_FALSE(color.isEnabled());
            EXPECT_FALSE(dialog_child<QCheckBox>(widget, "exportBlackInkOnlyCheck").isEnabled());
            accept(widget);
        }, true);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_TRUE(chosen->pdf_missing_fonts_as_images);
    EXPECT_FALSE(chosen->pdf_keep_original_images);
    EXPECT_FALSE(chosen->export_cmyk);
    // The colour counts as chosen even though its combo was disabled, so the false in export_cmyk
    // is an answer and not a gap.
    EXPECT_TRUE(chosen->export_color_chosen);
    // The transform controls were disabled, so their values are no choice of the user and must not
    // become the next export's defaults.
    EXPECT_FALSE(app_settings().contains(QStringLiteral("saveOptions/exportScale")));
}

// Exporting a PDF opens a dialog of its own and not the options page tested above. It is finished
// through its export button, so whatever the dialog ties to that button runs as it would for a
// user.
TEST(ExportPdf, TheImageCompressionReachesThePdf) {
    QTemporaryDir folder;
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(one_layer(32, 24), QStringLiteral("page"));
    struct Case {
        const char* file;
        const char* compression;
        const char* encoding;  // pdfimages' enc column
    };
    for (const Case& c : {Case{"a.pdf", "jpeg", "jpeg"}, Case{"b.pdf", "zip", "image"}, Case{"c.pdf", "jpeg2000", "jpx"}}) {
        const QString target = folder.filePath(QString::fromLatin1(c.file));
        DialogAnswerer answerer;
        answerer.expect(QStringLiteral("exportFlatImageFileDialog"), save_dialog_answer(target));
        answerer.expect(QStringLiteral("multiPagePdfExportDialog"), [&](QWidget& widget) {
            auto& preset = dialog_child<QComboBox>(widget, "multiPagePdfPresetCombo");
            preset.setCurrentIndex(preset.findData(QStringLiteral("custom")));
            auto& combo = dialog_child<QComboBox>(widget, "multiPagePdfCompressionCombo");
            combo.setCurrentIndex(combo.findData(QString::fromLatin1(c.compression)));
            // One pixel layer: nothing of it is lost, so no layer choice is offered.
            EXPECT_FALSE(dialog_child<QCheckBox>(widget, "multiPagePdfEditableCheck").isVisibleTo(&widget));
            // isVisibleTo asks whether the box would show once its dialog does, so the answer does
            // not depend on the dialog being on screen.
            EXPECT_FALSE(dialog_child<QCheckBox>(widget, "multiPagePdfReopenLayersCheck").isVisibleTo(&widget));
            dialog_child<QPushButton>(widget, "multiPagePdfExportButton").click();
        });
        window.export_flat_image();
        ASSERT_TRUE(answerer.all_answered());
        const QStringList rows =
            tool(QStringLiteral("/usr/bin/pdfimages"), {QStringLiteral("-list"), target}).split(QLatin1Char('\n'));
        // pdfimages prints a heading and a dashed rule before the first image, so the image stands
        // in row 2 and three rows are the least that will do.
        ASSERT_GE(rows.size(), 3) << c.file;
        const QStringList columns = rows[2].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        ASSERT_GE(columns.size(), 9) << rows[2].toStdString();
        // The encoding is the ninth column, after page, num, type, width, height, color, comp and
        // bpc. Zip-compressed data is listed as "image", which is why that case does not expect
        // its own name.
        EXPECT_EQ(columns[8], QString::fromLatin1(c.encoding)) << rows[2].toStdString();
    }
}

}  // namespace
}  // namespace velmor::ui
