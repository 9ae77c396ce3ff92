// Export for Web through the real main window: the File menu command and
// the animated-layer commands open the dialog, QTest drives its controls,
// results come from the real encoders, and the written files are read back
// by independent programs.

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <QDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/color/icc_test_profiles.h"
#include "mcp/connector_process.h"
#include "support/dialog_child.h"
#include "support/file_dialog_answers.h"
#include "support/layer_fixtures.h"
#include "support/scratch_folder.h"
#include "support/tool_output.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "support/window_script.h"
#include "ui/shell/preferences.h"
#include "ui/web_export/web_export_dialog.h"
#include "ui/web_export/web_export_pane.h"

namespace velmor::test {
namespace {

using ui::WebExportPane;
using velmor::test::Connector;
using velmor::test::make_test_wide_rgb_profile;
using velmor::test::script_result;

// A document of opaque noise (so encoders have work and sizes differ), one layer per frame.
Document noise_document(int width, int height, int frames = 1) {
    // Builds the frames as separate top-level layers, because the animated exports take one frame
    // from each. Layer ids and names count from 1, while the noise seeds run from 7 upward, so the
    // frames get different seeds and stepping through them shows different pictures.
    Document document(width, height, PixelFormat::rgba8());
    for (int i = 0; i < frames; ++i) {
        PixelBuffer pixels = noise_rgba8(width, height, 7 + i);
        // Visits bytes 3, 7, 11 and so on, the alpha of each four-byte pixel, and makes them
        // opaque. Tests on transparency rely on this: one of them clears a single alpha byte and
        // expects the dialog to open differently.
        for (std::size_t at = 3; at < pixels.data().size(); at += 4) {
            pixels.data()[at] = 255;
        }
        Layer layer = placed_layer(static_cast<std::uint64_t>(i + 1), std::move(pixels));
        layer.set_name("frame " + std::to_string(i + 1));
        document.layers().push_back(std::move(layer));
    }
    return document;
}

// A file that cannot be opened gives the same empty array as an empty file, so a comparison
// against it should be paired with a check that the other side holds bytes.
QByteArray file_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

WebExportPane& pane(QWidget& dialog, const char* name) { return dialog_child<WebExportPane>(dialog, name); }

// The result pane shows the encoding of the present settings.
bool wait_for_current(QWidget& dialog) {
    // Polls a property the result pane publishes. Typing a value or choosing a format can make the
    // shown result out of date, so tests call this again after such a change and before they save
    // or read captions.
    return wait_until([&dialog] { return pane(dialog, "webExportPreview").property("webExportShowsCurrent").toBool(); });
}

// Sends real key events so the spin box handles the text as user input. The old number is selected
// and deleted first, otherwise the new digits would be added to it.
void type_into(QAbstractSpinBox& spin, const QString& text) {
    spin.selectAll();
    QTest::keyClick(&spin, Qt::Key_Delete);
    QTest::keyClicks(&spin, text);
}

// Finds the row by the key stored in its first column's user data, so the visible names can change
// without breaking the tests. A fatal assertion in here leaves just this helper; the calling test
// goes on with the failure recorded.
void choose_format(QWidget& dialog, const QString& key) {
    auto& list = dialog_child<QTreeWidget>(dialog, "webExportFormatList");
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list.topLevelItem(i);
        if (item->data(0, Qt::UserRole).toString() == key) {
            // An item view receives mouse events on its viewport, and visualItemRect is given in
            // viewport coordinates, so the click has to go there and not to the list itself.
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(item).center());
            ASSERT_EQ(list.currentItem(), item) << key.toStdString();
            return;
        }
    }
    ADD_FAILURE() << "no format row " << key.toStdString();
}

QTreeWidgetItem* format_row(QWidget& dialog, const QString& key) {
    auto& list = dialog_child<QTreeWidget>(dialog, "webExportFormatList");
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        if (list.topLevelItem(i)->data(0, Qt::UserRole).toString() == key) {
            return list.topLevelItem(i);
        }
    }
    // After recording the failure the first row is returned, so callers that use the pointer
    // straight away can continue to their own checks.
    ADD_FAILURE() << "no format row " << key.toStdString();
    return list.topLevelItem(0);
}

// Lays out what a change just showed, then clicks; check boxes take clicks on their box and text only.
void click(QWidget& dialog, const char* name) {
    // A widget that was just shown keeps its old geometry until the posted layout request is
    // handled. Sending only events of that type settles the positions without running timers, so a
    // pending debounce is not moved along by the click helper.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    auto& widget = dialog_child<QWidget>(dialog, name);
    ASSERT_TRUE(widget.isVisible()) << name;
    // The hot area of a check box or radio button covers the indicator and its label, not the
    // empty space a layout may stretch it into. The centre could miss it, so the click lands 6
    // pixels from the left at half height; other widgets are clicked in the middle.
    const bool box = qobject_cast<QCheckBox*>(&widget) != nullptr || qobject_cast<QRadioButton*>(&widget) != nullptr;
    QTest::mouseClick(&widget, Qt::LeftButton, {}, box ? QPoint(6, widget.height() / 2) : widget.rect().center());
}

QString info_text(QWidget& dialog) { return dialog_child<QLabel>(dialog, "webExportInfoLabel").text(); }

// Each test gets its own window harness and scratch folder. A test adds a document, triggers a
// menu command through run_dialog and then inspects the written file or the stored settings once
// the dialog is gone.
class WebExportDialog : public ::testing::Test {
protected:
    // Runs the command with `steps` answering the dialog; true when the dialog was seen.
    bool run_dialog(const QString& command, const std::function<void(QWidget&)>& steps,
                    const QString& save_path = QString()) {
        // The answers are registered before the command is triggered because they are given while
        // the trigger call is still running. The file dialog is expected only when a save path is
        // passed, so tests that cancel leave it empty. A fatal assertion inside the steps ends
        // just the steps, not the test.
        DialogAnswerer answers;
        answers.expect(QStringLiteral("webExportDialog"), steps);
        if (!save_path.isEmpty()) {
            answers.expect(QStringLiteral("exportForWebFileDialog"), save_dialog_answer(save_path));
        }
        harness.trigger(command);
        return answers.all_answered();
    }

    WindowHarness harness;
    ScratchFolder folder{"web-export-dialog"};
};

// Follows one JPEG from the preview to disk: the size shown in the list and in the caption, the
// quality and dimensions read from the file, and a byte comparison with the script encoder. The
// quality of 55 must also be remembered in the settings after saving.
TEST_F(WebExportDialog, SavesTheJpegThePreviewShowedAtTheChosenQuality) {
    harness.add_document(noise_document(64, 48));
    const QString path = QString::fromStdString((folder / "photo.jpg").string());
    QString shown_size;
    ASSERT_TRUE(run_dialog(
        QStringLiteral("file.export_for_web"),
        [&](QWidget& dialog) {
            EXPECT_EQ(dialog.findChild<QTreeWidget*>("webExportFormatList")->currentItem()->text(0), "JPEG");
            ASSERT_TRUE(wait_for_current(dialog));
            // The script below passes nothing but the quality, so every other option has to match
            // the encoder's defaults. The two clicks flip the progressive and optimize options to
            // get there; leaving them out would make the byte comparison depend on different
            // settings.
            type_into(dialog_child<QSpinBox>(dialog, "webExportJpegQualitySpin"), QStringLiteral("55"));
            click(dialog, "webExportJpegProgressiveCheck");
            click(dialog, "webExportJpegOptimizeCheck");
            // The previous size stays in italics with " ..." until the new result is in.
            QTreeWidgetItem* row = format_row(dialog, QStringLiteral("jpeg"));
            EXPECT_TRUE(row->text(2).endsWith(QStringLiteral(" ..."))) << row->text(2).toStdString();
            EXPECT_TRUE(row->font(2).italic());
            EXPECT_EQ(row->toolTip(2), QStringLiteral("Encoding..."));
            // The new result brings the row back to an upright font. The size text is copied at
            // this point because the caption of the result pane must show the same figure.
            ASSERT_TRUE(wait_for_current(dialog));
            EXPECT_FALSE(row->font(2).italic());
            shown_size = row->text(2);
            EXPECT_TRUE(info_text(dialog).startsWith(QStringLiteral("Output 64 x 48, JPEG "))) << info_text(dialog).toStdString();
            EXPECT_EQ(pane(dialog, "webExportPreview").right_caption, QStringLiteral("JPEG: ") + shown_size);
            click(dialog, "webExportSaveButton");
        },
        path));
    const QByteArray written = file_bytes(path);
    ASSERT_FALSE(written.isEmpty());
    // The format string prints the estimated JPEG quality, the width and the height, so one line
    // covers both the typed quality and the unscaled output size.
    EXPECT_EQ(tool_output("identify", {"-format", "%Q %w %h", path}).trimmed(), QStringLiteral("55 64 48"));
    // The same settings through the script host's encoder give the same file.
    const QString script = run_window_script(
        harness.window(), QStringLiteral("var e = doc.encodeForWeb('jpeg', {quality: 55}); var b = new Uint8Array(e.bytes);"
                                         "var s = ''; for (var i = 0; i < b.length; ++i) s += ('0' + b[i].toString(16)).slice(-2);"
                                         "return s;"));
    EXPECT_EQ(script.toLatin1(), written.toHex());
    EXPECT_EQ(harness.setting("exportForWeb/jpegQuality").toInt(), 55);
}

// Nothing but the format is chosen in the dialog, so its starting settings must agree with what
// the scripts ask for: WebP at quality 75, and PNG with no options at all.
TEST_F(WebExportDialog, WebpAndPngFilesMatchTheScriptEncoderAndReadBack) {
    harness.add_document(noise_document(40, 30));
    struct Case {
        const char* key;
        const char* file;
        const char* script;
    };
    const Case cases[] = {
        {"webp", "shot.webp", "var e = doc.encodeForWeb('webp', {quality: 75});"},
        {"png", "shot.png", "var e = doc.encodeForWeb('png');"},
    };
    for (const Case& c : cases) {
        const QString path = QString::fromStdString((folder / c.file).string());
        ASSERT_TRUE(run_dialog(
            QStringLiteral("file.export_for_web"),
            [&](QWidget& dialog) {
                choose_format(dialog, QLatin1String(c.key));
                ASSERT_TRUE(wait_for_current(dialog));
                click(dialog, "webExportSaveButton");
            },
            path))
            << c.key;
        // The case's own script defines e, and the shared tail turns its bytes into hex, so both
        // formats go through the same comparison.
        const QString hex = run_window_script(
            harness.window(), QLatin1String(c.script) +
                                  QStringLiteral("var b = new Uint8Array(e.bytes); var s = '';"
                                                 "for (var i = 0; i < b.length; ++i) s += ('0' + b[i].toString(16)).slice(-2);"
                                                 "return s;"));
        EXPECT_EQ(hex.toLatin1(), file_bytes(path).toHex()) << c.key;
        // The next case opens the dialog again, and a window in unattended mode shows none, so the
        // mode has to be off after the script has run.
        harness.window().set_unattended_automation(false);
    }
    EXPECT_TRUE(tool_output("webpinfo", {QString::fromStdString((folder / "shot.webp").string())})
                    .contains(QStringLiteral("Width: 40")));
    EXPECT_EQ(identified_size(QString::fromStdString((folder / "shot.png").string())), QStringLiteral("40x30"));
}

TEST_F(WebExportDialog, PaletteGifAndJpegXlReadBackByTheirOwnTools) {
    harness.add_document(noise_document(32, 32));
    // Starts at a value no palette can have, so the comparison with the file's colour count cannot
    // pass by accident if the steps stop before the property is read.
    int swatches = -1;
    const QString gif = QString::fromStdString((folder / "few.gif").string());
    ASSERT_TRUE(run_dialog(
        QStringLiteral("file.export_for_web"),
        [&](QWidget& dialog) {
            choose_format(dialog, QStringLiteral("gif"));
            type_into(dialog_child<QSpinBox>(dialog, "webExportGifColorsSpin"), QStringLiteral("16"));
            ASSERT_TRUE(wait_for_current(dialog));
            swatches = dialog_child<QWidget>(dialog, "webExportGifPaletteSwatches").property("webExportPaletteCount").toInt();
            click(dialog, "webExportSaveButton");
        },
        gif));
    // The swatches show the colours the file holds, never more than asked for.
    const int colours = tool_output("identify", {"-format", "%k", gif}).trimmed().toInt();
    EXPECT_EQ(swatches, colours);
    // GIF colour tables come in powers of two. Anything from 9 to 16 colours needs a table of 16
    // entries, so this lower bound is what makes the table size checked below certain; with 8
    // colours or fewer a table of 8 would do.
    EXPECT_GT(colours, 8);
    EXPECT_LE(colours, 16);
    EXPECT_TRUE(tool_output("gifsicle", {"--info", gif}).contains(QStringLiteral("color table [16]")))
        << tool_output("gifsicle", {"--info", gif}).toStdString();

    const QString jxl = QString::fromStdString((folder / "slow.jxl").string());
    ASSERT_TRUE(run_dialog(
        QStringLiteral("file.export_for_web"),
        [&](QWidget& dialog) {
            // JPEG XL is left unencoded until its row is selected, so choosing the format is what
            // starts the work that wait_for_current then waits for.
            choose_format(dialog, QStringLiteral("jxl"));
            EXPECT_TRUE(dialog_child<QGroupBox>(dialog, "webExportJxlGroup").isVisible());
            ASSERT_TRUE(wait_for_current(dialog));
            click(dialog, "webExportSaveButton");
        },
        jxl));
    // The file is decoded to a PNG by the format's own tool first, and the size is read from that
    // PNG. A failed decode leaves no file to measure, so the size check fails as well.
    const QString decoded = QString::fromStdString((folder / "slow.png").string());
    (void)tool_output("djxl", {jxl, decoded});  // the size check below reads what it decoded
    EXPECT_EQ(identified_size(decoded), QStringLiteral("32x32"));
}

TEST_F(WebExportDialog, ChosenMetadataReachesTheFile) {
    Document document = noise_document(24, 24);
    const std::string xmp =
        "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">"
        "Harbour at dusk</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta>"
        "<?xpacket end=\"w\"?>";
    // The packet is stored as raw bytes in a shared constant vector, copied from the string. Its
    // title is the text the test later looks for in the exported file.
    document.file_info().xmp = std::make_shared<const std::vector<std::uint8_t>>(xmp.begin(), xmp.end());
    harness.add_document(std::move(document));
    const QString path = QString::fromStdString((folder / "tagged.jpg").string());
    ASSERT_TRUE(run_dialog(
        QStringLiteral("file.export_for_web"),
        [&](QWidget& dialog) {
            auto& combo = dialog_child<QComboBox>(dialog, "webExportMetadataCombo");
            // The entry is found by its data key, independent of its label and position. findData
            // gives -1 when the key is missing, and setting that index would clear the choice
            // instead of selecting anything, hence the check.
            const int all = combo.findData(QStringLiteral("all"));
            ASSERT_GE(all, 0);
            combo.setCurrentIndex(all);
            ASSERT_TRUE(wait_for_current(dialog));
            click(dialog, "webExportSaveButton");
        },
        path));
    // Three -s options make the tool print the bare value without the tag name. The full listing
    // is printed only when the title is missing.
    EXPECT_TRUE(tool_output("exiftool", {"-s", "-s", "-s", "-Title", path}).contains(QStringLiteral("Harbour at dusk")))
        << tool_output("exiftool", {path}).toStdString();
}

TEST_F(WebExportDialog, SlowFormatsWaitUntilSelectedOnce) {
    struct Case {
        int width;
        int height;
        bool slow;
    };
    // The two sizes sit on either side of the limit for PNG: 2000 x 1500 is 3,000,000 pixels and
    // waits, while 2000 x 1499 is 2,998,000 and is encoded without being selected. JPEG XL waits
    // in both cases.
    for (const Case c : {Case{2000, 1500, true}, Case{2000, 1499, false}}) {
        harness.add_document(noise_document(c.width, c.height));
        ASSERT_TRUE(run_dialog(QStringLiteral("file.export_for_web"), [&](QWidget& dialog) {
            EXPECT_EQ(format_row(dialog, QStringLiteral("jxl"))->text(2), QStringLiteral("select to encode"));
            EXPECT_EQ(format_row(dialog, QStringLiteral("png"))->text(2) == QStringLiteral("select to encode"), c.slow)
                << c.height;
            if (c.slow) {
                choose_format(dialog, QStringLiteral("png"));
                QTreeWidgetItem* png = format_row(dialog, QStringLiteral("png"));
                // Selected, it is requested when the debounce ends.
                ASSERT_TRUE(wait_until([&] { return png->text(2) != QStringLiteral("select to encode"); }));
                // There is no earlier size to keep for this row, so it shows plain \"encoding...\"
                // in italics, unlike a row that already had a result and keeps its number with
                // dots after it.
                EXPECT_EQ(png->text(2), QStringLiteral("encoding..."));
                EXPECT_TRUE(png->font(2).italic());
                EXPECT_TRUE(wait_for_current(dialog));
                // Moving to another format must not put PNG back to waiting: having been selected
                // once, the row keeps its result or its progress.
                choose_format(dialog, QStringLiteral("jpeg"));
                EXPECT_NE(png->text(2), QStringLiteral("select to encode"));
            }
            click(dialog, "webExportCancelButton");
        }));
    }
}

// With JPEG at its starting quality of 80, the two extra panes encode at a half and a quarter of
// it: 80 / 2 = 40 and 80 / 4 = 20. Lossless WebP has no such number, so the panes show a note
// instead of a picture at lower quality.
TEST_F(WebExportDialog, FourUpShowsReducedQualitiesAndLosslessHasNone) {
    harness.add_document(noise_document(48, 48));
    ASSERT_TRUE(run_dialog(QStringLiteral("file.export_for_web"), [&](QWidget& dialog) {
        click(dialog, "webExportCompareQuad");
        WebExportPane& half = pane(dialog, "webExportHalfQualityPreview");
        WebExportPane& quarter = pane(dialog, "webExportQuarterQualityPreview");
        EXPECT_TRUE(half.isVisible());
        EXPECT_TRUE(quarter.isVisible());
        EXPECT_TRUE(pane(dialog, "webExportOriginalPreview").isVisible());
        // The two reduced encodings finish independently of each other and of the main result, so
        // both are awaited together and the main pane separately.
        ASSERT_TRUE(wait_until([&] {
            return half.property("webExportShowsCurrent").toBool() && quarter.property("webExportShowsCurrent").toBool();
        }));
        EXPECT_EQ(half.property("webExportQualityLabel").toString(), QStringLiteral("Quality 40"));
        EXPECT_EQ(quarter.property("webExportQualityLabel").toString(), QStringLiteral("Quality 20"));
        EXPECT_TRUE(half.right_caption.startsWith(QStringLiteral("JPEG, Quality 40: ")));
        ASSERT_TRUE(wait_for_current(dialog));
        // In the four-up view the main caption names its quality too; in the view the dialog
        // starts with it is just the format and the size.
        EXPECT_TRUE(pane(dialog, "webExportPreview").right_caption.startsWith(QStringLiteral("JPEG, Quality 80: ")));

        choose_format(dialog, QStringLiteral("webp"));
        click(dialog, "webExportWebpLosslessCheck");
        EXPECT_EQ(half.property("webExportNote").toString(),
                  QStringLiteral("WebP at these settings has no quality to reduce."));
        EXPECT_EQ(quarter.property("webExportNote").toString(),
                  QStringLiteral("WebP at these settings has no quality to reduce."));
        ASSERT_TRUE(wait_for_current(dialog));
        // The main result being current does not mean the other work is over, so the spinner is
        // awaited as well before the dialog is cancelled.
        EXPECT_TRUE(wait_until([&] { return !dialog_child<QWidget>(dialog, "webExportBusySpinner").property("webExportBusy").toBool(); }));
        click(dialog, "webExportCancelButton");
    }));
    // The comparison mode is stored although the dialog was cancelled, unlike the encoder
    // settings.
    EXPECT_EQ(harness.setting("exportForWeb/compare").toString(), QStringLiteral("quad"));
}

// Three frames let the test tell wrapping forwards, wrapping backwards and stopping at the end
// apart. Indices in the properties count from 0, while the label counts from 1, so index 2 reads
// \"Frame 3 of 3\".
TEST_F(WebExportDialog, AnimatedGifPlaysStepsAndLoops) {
    harness.add_document(noise_document(20, 20, 3));
    const QString path = QString::fromStdString((folder / "moving.gif").string());
    ASSERT_TRUE(run_dialog(
        QStringLiteral("file.export_animated_gif"),
        [&](QWidget& dialog) {
            EXPECT_EQ(format_row(dialog, QStringLiteral("gif")), dialog_child<QTreeWidget>(dialog, "webExportFormatList").currentItem());
            EXPECT_TRUE(dialog_child<QCheckBox>(dialog, "webExportGifAnimateCheck").isChecked());
            WebExportPane& result = pane(dialog, "webExportPreview");
            // The frame count reaches 3 when the animated result is in the pane; the controls and
            // the playing state mean something only from then on.
            ASSERT_TRUE(wait_until([&] { return result.property("webExportFrameCount").toUInt() == 3; }));
            EXPECT_TRUE(dialog_child<QWidget>(dialog, "webExportPlaybackControls").isVisible());
            EXPECT_TRUE(result.property("webExportPlaying").toBool());
            // Playing moves on by itself.
            const unsigned first = result.property("webExportFrameIndex").toUInt();
            EXPECT_TRUE(wait_until([&] { return result.property("webExportFrameIndex").toUInt() != first; }));
            // Stepping by hand also stops playback. The exact index checks that follow depend on
            // that, because a running animation could change the frame between a click and the
            // check.
            click(dialog, "webExportNextFrameButton");
            EXPECT_FALSE(result.property("webExportPlaying").toBool());
            EXPECT_EQ(dialog_child<QPushButton>(dialog, "webExportPlayButton").text(), QStringLiteral("Play"));
            // Next on the last frame wraps to the first; Previous on the first to the last.
            while (result.property("webExportFrameIndex").toUInt() != 2) {
                // Playback stopped on a frame that depends on timing, so the test steps until it
                // reaches index 2 before it checks the wrap.
                click(dialog, "webExportNextFrameButton");
            }
            click(dialog, "webExportNextFrameButton");
            EXPECT_EQ(result.property("webExportFrameIndex").toUInt(), 0U);
            click(dialog, "webExportPreviousFrameButton");
            EXPECT_EQ(result.property("webExportFrameIndex").toUInt(), 2U);
            EXPECT_EQ(dialog_child<QLabel>(dialog, "webExportFrameLabel").text(), QStringLiteral("Frame 3 of 3 (0.10 s)"));
            // Without Loop, playback stops on the last frame; Play then starts from the first.
            click(dialog, "webExportLoopCheck");
            // Playback is started on the last frame with looping off, so it has to go back to
            // index 0 first; otherwise it would end immediately with nothing played.
            click(dialog, "webExportPlayButton");
            EXPECT_EQ(result.property("webExportFrameIndex").toUInt(), 0U);
            EXPECT_TRUE(wait_until([&] { return !result.property("webExportPlaying").toBool(); }));
            EXPECT_EQ(result.property("webExportFrameIndex").toUInt(), 2U);
            // Three frames at 0.10 s each add up to the 0.30 s shown.
            EXPECT_TRUE(info_text(dialog).contains(QStringLiteral("3 frames, 0.30 s per loop"))) << info_text(dialog).toStdString();
            click(dialog, "webExportSaveButton");
        },
        path));
    EXPECT_TRUE(tool_output("gifsicle", {"--info", path}).contains(QStringLiteral("3 images")));
}

// A delay of 0.01 s is shown as 0.10 s, in line with the way browsers slow down very short
// animation delays. The test also follows the play count from the spin box into the file and back
// into the document.
TEST_F(WebExportDialog, ShortFrameDelaysShowAndPlayAsATenthOfASecond) {
    harness.add_document(noise_document(16, 16, 2));
    const QString path = QString::fromStdString((folder / "quick.webp").string());
    ASSERT_TRUE(run_dialog(
        QStringLiteral("file.export_animated_webp"),
        [&](QWidget& dialog) {
            auto& delay = dialog_child<QDoubleSpinBox>(dialog, "webExportWebpFrameDelaySpin");
            delay.setValue(0.01);
            // Both conditions are needed: the frame count shows that a decoded animation is in the
            // pane, and the label shows that the delay in use is the one displayed for the new
            // setting.
            ASSERT_TRUE(wait_until([&] {
                return pane(dialog, "webExportPreview").property("webExportFrameCount").toUInt() == 2 &&
                       dialog_child<QLabel>(dialog, "webExportFrameLabel").text().contains(QStringLiteral("(0.10 s)"));
            }));
            auto& forever_check = dialog_child<QCheckBox>(dialog, "webExportWebpForeverCheck");
            // Playing forever and a finite count exclude each other, so the box has to be cleared
            // before the count of 3 can take effect. It is clicked only when checked, as a click
            // would otherwise turn it on.
            if (forever_check.isChecked()) {
                click(dialog, "webExportWebpForeverCheck");
            }
            auto& count = dialog_child<QSpinBox>(dialog, "webExportWebpPlayCountSpin");
            count.setValue(3);
            ASSERT_TRUE(wait_for_current(dialog));
            click(dialog, "webExportSaveButton");
        },
        path));
    EXPECT_TRUE(tool_output("webpmux", {"-info", path}).contains(QStringLiteral("Number of frames: 2")))
        << tool_output("webpmux", {"-info", path}).toStdString();
    EXPECT_TRUE(tool_output("webpmux", {"-info", path}).contains(QStringLiteral("Loop Count : 3")));
    // Saving also records the count in the open document's metadata, under the key from which a
    // later animated export takes its starting value.
    EXPECT_EQ(harness.window().document().metadata().text_entries.at("webp.loop_count"), "3");
}

TEST_F(WebExportDialog, OneLayerNeverAnimatesAndAnimationCommandsOpenOnTheirFormat) {
    harness.add_document(noise_document(16, 16, 1));
    struct Case {
        const char* command;
        const char* key;
    };
    // The command decides the format even when nothing can be animated. With a single layer the
    // dialog opens on that format but hides the animation settings.
    for (const Case c : {Case{"file.export_animated_gif", "gif"}, Case{"file.export_animated_webp", "webp"},
                         Case{"file.export_animated_png", "png"}}) {
        ASSERT_TRUE(run_dialog(QLatin1String(c.command), [&](QWidget& dialog) {
            EXPECT_EQ(dialog_child<QTreeWidget>(dialog, "webExportFormatList").currentItem(),
                      format_row(dialog, QLatin1String(c.key)));
            EXPECT_FALSE(dialog_child<QGroupBox>(dialog, "webExportAnimationGroup").isVisible());
            // Playback controls would appear along with a result, so checking that they are hidden
            // says something only after the result has arrived.
            ASSERT_TRUE(wait_for_current(dialog));
            EXPECT_FALSE(dialog_child<QWidget>(dialog, "webExportPlaybackControls").isVisible());
            click(dialog, "webExportCancelButton");
        })) << c.command;
    }
}

// Walks one user preset through its life: saved with quality 37, replaced under the same name with
// 41, left for a built-in preset, chosen again and deleted. The selection index tells whether the
// present settings belong to a preset; -1 means they do not.
TEST_F(WebExportDialog, PresetsSaveReplaceSelectAndDelete) {
    harness.add_document(noise_document(16, 16));
    ASSERT_TRUE(run_dialog(QStringLiteral("file.export_for_web"), [&](QWidget& dialog) {
        auto& combo = dialog_child<QComboBox>(dialog, "webExportPresetCombo");
        auto& remove = dialog_child<QPushButton>(dialog, "webExportPresetDeleteButton");
        type_into(dialog_child<QSpinBox>(dialog, "webExportJpegQualitySpin"), QStringLiteral("37"));
        // Typing a quality makes the settings differ from the selected preset, so the selection is
        // cleared, the text goes blank and there is nothing to delete.
        EXPECT_EQ(combo.currentIndex(), -1);
        EXPECT_EQ(combo.currentText(), QString());
        EXPECT_FALSE(remove.isEnabled());
        const auto save_as = [&](const QString& name) {
            // This answerer works inside the steps of the outer one, because the name dialog opens
            // on top of the export dialog. Its expectation is set before the click, since the name
            // is entered while the click is still being handled.
            DialogAnswerer names;
            names.expect(QStringLiteral("webExportPresetNameDialog"), [name](QWidget& input) {
                auto* edit = input.findChild<QLineEdit*>();
                // The assertion leaves this callback alone if the input has no line edit; without
                // it the next line would use a null pointer.
                ASSERT_NE(edit, nullptr);
                edit->setText(name);
                static_cast<QDialog&>(input).accept();
            });
            click(dialog, "webExportPresetSaveButton");
            EXPECT_TRUE(names.all_answered());
        };
        save_as(QStringLiteral("Thumbnails"));
        EXPECT_EQ(combo.currentText(), QStringLiteral("Thumbnails"));
        EXPECT_TRUE(remove.isEnabled());
        type_into(dialog_child<QSpinBox>(dialog, "webExportJpegQualitySpin"), QStringLiteral("41"));
        EXPECT_EQ(combo.currentIndex(), -1);
        save_as(QStringLiteral("Thumbnails"));
        // User presets come after the built-in ones, so the one user preset is the last entry. The
        // key presses further down depend on this order: Home reaches a built-in preset and End
        // the user's.
        EXPECT_EQ(combo.findText(QStringLiteral("Thumbnails")), combo.count() - 1);
        EXPECT_EQ(combo.findText(QStringLiteral("Thumbnails"), Qt::MatchExactly), combo.currentIndex());
        // findText stops at the first match and would not notice a second entry with the same
        // name, so the entries are counted one by one.
        int named = 0;
        for (int i = 0; i < combo.count(); ++i) {
            named += combo.itemText(i) == QStringLiteral("Thumbnails") ? 1 : 0;
        }
        EXPECT_EQ(named, 1);
        // Choosing a built-in preset applies it; choosing the user preset brings 41 back.
        combo.setFocus();
        // A key press changes the choice as a user would, so the combo box also emits its
        // activated signal, which setCurrentIndex does not.
        QTest::keyClick(&combo, Qt::Key_Home);
        EXPECT_EQ(combo.currentIndex(), 0);
        EXPECT_NE(dialog_child<QSpinBox>(dialog, "webExportJpegQualitySpin").value(), 41);
        // Built-in presets can be applied but not deleted.
        EXPECT_FALSE(remove.isEnabled());
        QTest::keyClick(&combo, Qt::Key_End);
        EXPECT_EQ(combo.currentText(), QStringLiteral("Thumbnails"));
        EXPECT_EQ(dialog_child<QSpinBox>(dialog, "webExportJpegQualitySpin").value(), 41);
        // Deleting takes the entry away and leaves no preset selected, rather than moving on to a
        // neighbour.
        click(dialog, "webExportPresetDeleteButton");
        EXPECT_EQ(combo.findText(QStringLiteral("Thumbnails")), -1);
        EXPECT_EQ(combo.currentIndex(), -1);
        click(dialog, "webExportCancelButton");
    }));
}

// A 1000 x 500 document keeps the numbers easy to follow. Width 333 gives a height of 500 x 333 /
// 1000 = 166.5, rounded to 167, and a scale of 33.3 percent.
TEST_F(WebExportDialog, SizeFieldsFollowProportionsAndPixelArtFactors) {
    harness.add_blank_document(1000, 500);
    const QString path = QString::fromStdString((folder / "sprite.png").string());
    ASSERT_TRUE(run_dialog(
        QStringLiteral("file.export_for_web"),
        [&](QWidget& dialog) {
            auto& width = dialog_child<QSpinBox>(dialog, "webExportWidthSpin");
            auto& height = dialog_child<QSpinBox>(dialog, "webExportHeightSpin");
            auto& scale = dialog_child<QDoubleSpinBox>(dialog, "webExportScaleSpin");
            type_into(width, QStringLiteral("333"));
            EXPECT_EQ(width.value(), 333);
            EXPECT_EQ(height.value(), 167);
            EXPECT_DOUBLE_EQ(scale.value(), 33.3);
            // Width 2600 is a factor of 2.6, which pixel art resampling cannot use because it
            // works in whole multiples. Switching to it rounds the factor to 3, giving 3000 x 1500
            // and 300 percent.
            type_into(width, QStringLiteral("2600"));
            auto& resample = dialog_child<QComboBox>(dialog, "webExportResampleCombo");
            resample.setCurrentIndex(resample.findData(QStringLiteral("pixelArt")));
            EXPECT_EQ(width.value(), 3000);
            EXPECT_EQ(height.value(), 1500);
            EXPECT_DOUBLE_EQ(scale.value(), 300.0);
            // With pixel art selected the width is no longer typed freely, as an arbitrary number
            // would break the whole factor.
            EXPECT_FALSE(width.isEnabled());
            choose_format(dialog, QStringLiteral("png"));
            ASSERT_TRUE(wait_for_current(dialog));
            EXPECT_TRUE(info_text(dialog).startsWith(QStringLiteral("Output 3000 x 1500, PNG")));
            click(dialog, "webExportSaveButton");
        },
        path));
    EXPECT_EQ(identified_size(path), QStringLiteral("3000x1500"));
}

TEST_F(WebExportDialog, TransparencyFillReachesThePng) {
    Document document(8, 8, PixelFormat::rgba8());
    // The red 4 x 4 layer covers the top left of an 8 x 8 document, so pixel (7, 7) is transparent
    // before export. That is the pixel read back from the file to show that the fill replaced it.
    document.layers().push_back(placed_layer(1, solid_rgba8(4, 4, 255, 0, 0), 0, 0));
    harness.add_document(std::move(document));
    const QString path = QString::fromStdString((folder / "filled.png").string());
    ASSERT_TRUE(run_dialog(
        QStringLiteral("file.export_for_web"),
        [&](QWidget& dialog) {
            choose_format(dialog, QStringLiteral("png"));
            auto& fill = dialog_child<QAbstractButton>(dialog, "webExportFillTransparencyRadio");
            // The click goes near the left edge, on the indicator, because the middle of a
            // stretched radio button may lie outside its clickable area.
            QTest::mouseClick(&fill, Qt::LeftButton, {}, QPoint(4, fill.height() / 2));
            EXPECT_TRUE(fill.isChecked());
            ASSERT_TRUE(wait_for_current(dialog));
            click(dialog, "webExportSaveButton");
        },
        path));
    // The transparent corner is white and opaque.
    EXPECT_EQ(tool_output("identify", {"-format", "%[fx:int(255*p{7,7}.r)],%[fx:int(255*p{7,7}.g)],"
                                                  "%[fx:int(255*p{7,7}.b)],%[fx:int(255*p{7,7}.a)]", path}).trimmed(),
              QStringLiteral("255,255,255,255"));
}

TEST_F(WebExportDialog, SaveDuringTheDebounceWaitsForTheResult) {
    harness.add_document(noise_document(64, 64));
    const QString path = QString::fromStdString((folder / "quick.jpg").string());
    ASSERT_TRUE(run_dialog(
        QStringLiteral("file.export_for_web"),
        [&](QWidget& dialog) {
            // The first result is awaited so that a finished encoding at the old quality exists.
            // Saving too early would then write that one, and the quality read from the file would
            // not be 33.
            ASSERT_TRUE(wait_for_current(dialog));
            type_into(dialog_child<QSpinBox>(dialog, "webExportJpegQualitySpin"), QStringLiteral("33"));
            auto& save = dialog_child<QPushButton>(dialog, "webExportSaveButton");
            // Clicked right after typing, before the debounce has ended. The button is disabled
            // and the dialog stays open while the encode is outstanding; the steps then return
            // without closing it, and the dialog completes the save by itself.
            QTest::mouseClick(&save, Qt::LeftButton);
            EXPECT_FALSE(save.isEnabled());
            EXPECT_TRUE(dialog.isVisible());
        },
        path));
    // The file must hold the newly typed quality, not the one the preview was showing when Save
    // was pressed.
    EXPECT_EQ(tool_output("identify", {"-format", "%Q", path}).trimmed(), QStringLiteral("33"));
}

// Checks the way back from an encoder error: the Save button becomes usable again, the reason is
// shown, the row is marked as failed and the user can still cancel. The format is not stored,
// since nothing was saved.
TEST_F(WebExportDialog, AFailedFinalEncodeKeepsTheDialogOpen) {
    harness.add_blank_document(20, 10);
    ASSERT_TRUE(run_dialog(QStringLiteral("file.export_for_web"), [&](QWidget& dialog) {
        // Unlinks the sides so that the height stays at 10. With the 2 to 1 proportions kept, a
        // width of 70000 would also raise the height to 35000.
        click(dialog, "webExportLinkButton");
        // Wider than JPEG can hold.
        type_into(dialog_child<QSpinBox>(dialog, "webExportWidthSpin"), QStringLiteral("70000"));
        auto& save = dialog_child<QPushButton>(dialog, "webExportSaveButton");
        QTest::mouseClick(&save, Qt::LeftButton);
        // The button is disabled while the final encode is under way, so its return marks the end
        // of the attempt.
        ASSERT_TRUE(wait_until([&] { return save.isEnabled(); }));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(info_text(dialog).startsWith(QStringLiteral("Encoding failed: "))) << info_text(dialog).toStdString();
        EXPECT_EQ(format_row(dialog, QStringLiteral("jpeg"))->text(2), QStringLiteral("failed"));
        click(dialog, "webExportCancelButton");
    }));
    EXPECT_FALSE(harness.setting("exportForWeb/format").isValid());
}

// The quality is changed on purpose, to show that it is discarded. Only how the dialog looks, its
// size and its comparison mode, outlives a cancel.
TEST_F(WebExportDialog, CancelStoresOnlyTheSizeAndCompareMode) {
    harness.add_document(noise_document(16, 16));
    ASSERT_TRUE(run_dialog(QStringLiteral("file.export_for_web"), [&](QWidget& dialog) {
        type_into(dialog_child<QSpinBox>(dialog, "webExportJpegQualitySpin"), QStringLiteral("12"));
        click(dialog, "webExportCompareSideBySide");
        click(dialog, "webExportCancelButton");
    }));
    QSettings settings = ui::app_settings();
    settings.beginGroup(QStringLiteral("exportForWeb"));
    // Compares the complete key list, so any extra setting written on cancel fails the test. Keys
    // are relative to the group, and sorting makes the order independent of the settings backend.
    QStringList keys = settings.allKeys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("compare"), QStringLiteral("dialogSize")}));
    EXPECT_EQ(settings.value(QStringLiteral("compare")).toString(), QStringLiteral("sideBySide"));
}

TEST_F(WebExportDialog, AStoredSizeLargerThanTheScreenIsClamped) {
    // The size is stored before the command runs because the dialog takes it over when it opens.
    ui::app_settings().setValue(QStringLiteral("exportForWeb/dialogSize"), QSize(90000, 90000));
    harness.add_document(noise_document(16, 16));
    ASSERT_TRUE(run_dialog(QStringLiteral("file.export_for_web"), [&](QWidget& dialog) {
        // No larger than the screen, unless the dialog cannot be made smaller.
        const QSize available = dialog.screen()->availableGeometry().size();
        // A test screen can be smaller than the dialog is able to shrink. The limit is therefore
        // the larger of the screen's free area and the dialog's minimum, which combines the
        // layout's hint with any explicit minimum size.
        const QSize least = dialog.minimumSizeHint().expandedTo(dialog.minimumSize());
        EXPECT_LE(dialog.width(), std::max(available.width(), least.width()));
        EXPECT_LE(dialog.height(), std::max(available.height(), least.height()));
        click(dialog, "webExportCancelButton");
    }));
}

// No answers are registered, so the command has to return by itself. A dialog opened here would
// have nobody to close it.
TEST_F(WebExportDialog, AnUnattendedRunShowsNothingAndWritesNothing) {
    harness.add_document(noise_document(16, 16));
    harness.window().set_unattended_automation(true);
    harness.trigger(QStringLiteral("file.export_for_web"));
    EXPECT_EQ(DialogAnswerer::find_visible(QStringLiteral("webExportDialog")), nullptr);
    EXPECT_EQ(DialogAnswerer::find_visible(QStringLiteral("exportForWebFileDialog")), nullptr);
    // The scratch folder starts empty and nothing in this test puts a file there, so anything
    // found would come from the export.
    EXPECT_TRUE(QDir(QString::fromStdString(folder.path().string())).isEmpty());
    EXPECT_FALSE(harness.setting("exportForWeb/format").isValid());
}

// A document's stored loop count becomes the starting play count when it is usable. \"3\" gives
// three plays; a negative number, text, and 70000, which does not fit the 16 bits WebP has for it,
// all fall back to 0, meaning forever.
TEST_F(WebExportDialog, LoopCountsStartFromTheDocumentsOwnFile) {
    struct Case {
        const char* stored;
        int count;
    };
    for (const Case c : {Case{"3", 3}, Case{"-1", 0}, Case{"70000", 0}, Case{"abc", 0}}) {
        Document document = noise_document(8, 8, 2);
        document.metadata().text_entries["webp.loop_count"] = c.stored;
        harness.add_document(std::move(document));
        ASSERT_TRUE(run_dialog(QStringLiteral("file.export_animated_webp"), [&](QWidget& dialog) {
            EXPECT_EQ(dialog_child<QCheckBox>(dialog, "webExportWebpForeverCheck").isChecked(), c.count == 0)
                << c.stored;
            // For a count of 0 the forever box already tells the whole result, so the spin box is
            // compared for finite counts alone.
            if (c.count > 0) {
                EXPECT_EQ(dialog_child<QSpinBox>(dialog, "webExportWebpPlayCountSpin").value(), c.count);
            }
            click(dialog, "webExportCancelButton");
        })) << c.stored;
    }
}

// An animated opening selects the transparency fill when all frames are opaque and leaves it off
// as soon as one of them has transparency to keep.
TEST_F(WebExportDialog, AnimatedOpeningsFillExactlyWhenNoFrameIsTransparent) {
    struct Case {
        bool transparent;
        bool fill;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        Document document = noise_document(8, 8, 2);
        if (c.transparent) {
            // Byte 3 is the alpha of the first pixel in the first frame. One transparent pixel out
            // of the 128 in both frames is enough to change the starting choice.
            document.layers().front().pixels().data()[3] = 0;
        }
        harness.add_document(std::move(document));
        ASSERT_TRUE(run_dialog(QStringLiteral("file.export_animated_gif"), [&](QWidget& dialog) {
            EXPECT_EQ(dialog_child<QAbstractButton>(dialog, "webExportFillTransparencyRadio").isChecked(), c.fill);
            click(dialog, "webExportCancelButton");
        })) << c.transparent;
    }
}

// Changes settings of both kinds and then resets. Format, qualities and output size go back to
// their starting values, while the comparison mode and the reveal option, which affect the view
// and not the file, are kept.
TEST_F(WebExportDialog, ResetKeepsTheViewAndRevealAndReturnsTheSize) {
    harness.add_document(noise_document(40, 20));
    ASSERT_TRUE(run_dialog(QStringLiteral("file.export_for_web"), [&](QWidget& dialog) {
        click(dialog, "webExportCompareSideBySide");
        click(dialog, "webExportRevealCheck");
        choose_format(dialog, QStringLiteral("webp"));
        type_into(dialog_child<QSpinBox>(dialog, "webExportWebpQualitySpin"), QStringLiteral("12"));
        // Typing 10 also moves the height to 5 through the linked proportions, so the reset has to
        // restore both sides to 40 x 20.
        type_into(dialog_child<QSpinBox>(dialog, "webExportWidthSpin"), QStringLiteral("10"));
        click(dialog, "webExportResetButton");
        EXPECT_EQ(dialog_child<QTreeWidget>(dialog, "webExportFormatList").currentItem(),
                  format_row(dialog, QStringLiteral("jpeg")));
        EXPECT_EQ(dialog_child<QSpinBox>(dialog, "webExportWebpQualitySpin").value(), 75);
        EXPECT_EQ(dialog_child<QSpinBox>(dialog, "webExportJpegQualitySpin").value(), 80);
        EXPECT_EQ(dialog_child<QSpinBox>(dialog, "webExportWidthSpin").value(), 40);
        EXPECT_EQ(dialog_child<QSpinBox>(dialog, "webExportHeightSpin").value(), 20);
        EXPECT_TRUE(dialog_child<QPushButton>(dialog, "webExportCompareSideBySide").isChecked());
        EXPECT_TRUE(dialog_child<QCheckBox>(dialog, "webExportRevealCheck").isChecked());
        EXPECT_TRUE(pane(dialog, "webExportOriginalPreview").isVisible());
        click(dialog, "webExportCancelButton");
    }));
}

TEST_F(WebExportDialog, CachedResultsShowAtOnceAndPanesZoomTogether) {
    harness.add_document(noise_document(600, 400));
    ASSERT_TRUE(run_dialog(QStringLiteral("file.export_for_web"), [&](QWidget& dialog) {
        ASSERT_TRUE(wait_for_current(dialog));
        // WebP is encoded in the background, so choosing it shows its result before the debounce ends.
        ASSERT_TRUE(wait_until([&] { return !format_row(dialog, QStringLiteral("webp"))->font(2).italic(); }));
        choose_format(dialog, QStringLiteral("webp"));
        // Read without waiting: the finished background result must be in the pane by the time the
        // selection click returns.
        EXPECT_TRUE(pane(dialog, "webExportPreview").property("webExportShowsCurrent").toBool());
        EXPECT_TRUE(pane(dialog, "webExportPreview").right_caption.startsWith(QStringLiteral("WebP: ")));
        EXPECT_TRUE(info_text(dialog).startsWith(QStringLiteral("Output 600 x 400, WebP ")));
        EXPECT_FALSE(dialog_child<QLabel>(dialog, "webExportColorLabel").text().isEmpty());

        // Both panes have to be on view before their zoom can be compared, so the side by side
        // mode comes first.
        click(dialog, "webExportCompareSideBySide");
        click(dialog, "webExportZoom100");
        EXPECT_EQ(dialog_child<QLabel>(dialog, "webExportZoomLabel").text(), QStringLiteral("100%"));
        EXPECT_FALSE(dialog_child<QPushButton>(dialog, "webExportZoomFit").isChecked());
        // Choosing 100 percent leaves fit mode in both panes and gives them the same zoom and the
        // same offset, so they show the same part of the picture.
        const auto result = pane(dialog, "webExportPreview").view_state();
        const auto original = pane(dialog, "webExportOriginalPreview").view_state();
        EXPECT_FALSE(original.fit_mode);
        EXPECT_DOUBLE_EQ(original.zoom, result.zoom);
        EXPECT_EQ(original.pan_offset, result.pan_offset);
        click(dialog, "webExportZoomFit");
        EXPECT_TRUE(pane(dialog, "webExportOriginalPreview").fit_mode());
        click(dialog, "webExportCancelButton");
    }));
}

// The file the dialog saves is byte for byte what an agent's encodeForWeb gives
// through velmor-mcp for the same file and settings.
TEST_F(WebExportDialog, TheSavedFileIsWhatVelmorMcpEncodes) {
    // Both sides start from a file on disk, since the script opens it by path. The dialog's
    // document is opened from that same file, so the two encoders work from the same decoded
    // pixels.
    const QString source = QString::fromStdString((folder / "source.png").string());
    {
        PixelBuffer pixels = noise_rgba8(48, 32, 3);
        QImage image(48, 32, QImage::Format_RGBA8888);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 48; ++x) {
                // Four bytes per pixel, so pixel x begins at byte x * 4 of its row. The alpha byte
                // is left out: a QColor made from three values is opaque.
                const std::uint8_t* p = pixels.row(y).data() + x * 4;
                image.setPixelColor(x, y, QColor(p[0], p[1], p[2]));
            }
        }
        ASSERT_TRUE(image.save(source, "PNG"));
    }
    harness.window().open_document_path(source, ui::MainWindow::OpenExisting::Activate,
                                         ui::MainWindow::PdfOpen::AllowViewer,
                                         ui::MainWindow::TemplateOpen::AsUntitled);
    ASSERT_TRUE(harness.window().has_active_document());
    const QString path = QString::fromStdString((folder / "agent.jpg").string());
    ASSERT_TRUE(run_dialog(
        QStringLiteral("file.export_for_web"),
        [&](QWidget& dialog) {
            type_into(dialog_child<QSpinBox>(dialog, "webExportJpegQualitySpin"), QStringLiteral("61"));
            // As in the JPEG test above, these two clicks bring the dialog's options in line with
            // the encoder defaults, because the script names nothing but the quality.
            click(dialog, "webExportJpegProgressiveCheck");
            click(dialog, "webExportJpegOptimizeCheck");
            ASSERT_TRUE(wait_for_current(dialog));
            click(dialog, "webExportSaveButton");
        },
        path));
    // The connector has to be started and initialized before it can take a script. The script
    // opens the source itself and hands its hex string over through setResult.
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonValue hex = script_result(
        connector, 2,
        QStringLiteral("var d = app.open('%1'); var b = new Uint8Array(d.encodeForWeb('jpeg', {quality: 61}).bytes);"
                       "var s = ''; for (var i = 0; i < b.length; ++i) s += ('0' + b[i].toString(16)).slice(-2);"
                       "velmor.setResult(s);")
            .arg(source));
    EXPECT_EQ(hex.toString().toLatin1(), file_bytes(path).toHex());
    EXPECT_EQ(tool_output("identify", {"-format", "%Q", path}).trimmed(), QStringLiteral("61"));
}

TEST_F(WebExportDialog, AWideProfileIsConvertedToSrgbUnlessKept) {
    struct Case {
        bool convert;
        bool profile_in_file;
    };
    // Converting to sRGB leaves the wide profile out of the file; keeping the document's colours
    // requires the profile to go with them, or viewers would show the numbers as the wrong
    // colours.
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        Document document = noise_document(16, 16);
        document.color_state().icc_profile = make_test_wide_rgb_profile();
        harness.add_document(std::move(document));
        const QString path = QString::fromStdString((folder / (c.convert ? "srgb.jpg" : "wide.jpg")).string());
        ASSERT_TRUE(run_dialog(
            QStringLiteral("file.export_for_web"),
            [&](QWidget& dialog) {
                auto& check = dialog_child<QCheckBox>(dialog, "webExportConvertToSrgbCheck");
                EXPECT_TRUE(check.text().startsWith(QStringLiteral("Convert to sRGB (from "))) << check.text().toStdString();
                EXPECT_TRUE(check.isChecked());
                // Conversion is on when the dialog opens, so only the case that keeps the profile
                // needs a click.
                if (!c.convert) {
                    click(dialog, "webExportConvertToSrgbCheck");
                }
                ASSERT_TRUE(wait_for_current(dialog));
                click(dialog, "webExportSaveButton");
            },
            path));
        // The tool prints nothing for a tag the file does not have, so an empty answer means that
        // no profile was embedded. The two cases use different file names, so neither can read the
        // other's output.
        const QString profile = tool_output("exiftool", {"-s", "-s", "-s", "-ICC_Profile:ProfileDescription", path});
        EXPECT_EQ(!profile.trimmed().isEmpty(), c.profile_in_file) << profile.toStdString();
    }
}

TEST_F(WebExportDialog, TheStoredViewOpensAgain) {
    // Written before the dialog opens, so that the four-up view has to come from the settings.
    // Choosing the single result view then hides the other panes, and that choice replaces the
    // stored one even on cancel.
    ui::app_settings().setValue(QStringLiteral("exportForWeb/compare"), QStringLiteral("quad"));
    harness.add_document(noise_document(16, 16));
    ASSERT_TRUE(run_dialog(QStringLiteral("file.export_for_web"), [&](QWidget& dialog) {
        EXPECT_TRUE(dialog_child<QPushButton>(dialog, "webExportCompareQuad").isChecked());
        EXPECT_TRUE(pane(dialog, "webExportQuarterQualityPreview").isVisible());
        click(dialog, "webExportCompareResult");
        EXPECT_FALSE(pane(dialog, "webExportOriginalPreview").isVisible());
        EXPECT_FALSE(pane(dialog, "webExportHalfQualityPreview").isVisible());
        EXPECT_EQ(pane(dialog, "webExportPreview").view_mode, 2);
        click(dialog, "webExportCancelButton");
    }));
    EXPECT_EQ(harness.setting("exportForWeb/compare").toString(), QStringLiteral("result"));
}

// Two top-level layers count as an animation, but with one of them hidden the file holds a single frame.
TEST_F(WebExportDialog, AnAnimationOfOneFrameShowsAsAStill) {
    Document document = noise_document(12, 12, 2);
    // The hidden layer still counts when the dialog decides whether to offer animation, so the
    // group is visible and the box checked, but it adds no frame to the file.
    document.layers().front().set_visible(false);
    harness.add_document(std::move(document));
    ASSERT_TRUE(run_dialog(QStringLiteral("file.export_animated_gif"), [&](QWidget& dialog) {
        EXPECT_TRUE(dialog_child<QCheckBox>(dialog, "webExportGifAnimateCheck").isChecked());
        EXPECT_TRUE(dialog_child<QGroupBox>(dialog, "webExportAnimationGroup").isVisible());
        ASSERT_TRUE(wait_for_current(dialog));
        EXPECT_FALSE(dialog_child<QWidget>(dialog, "webExportPlaybackControls").isVisible());
        // A still result reports 0 frames rather than 1, and the information line leaves the frame
        // count out.
        EXPECT_EQ(pane(dialog, "webExportPreview").property("webExportFrameCount").toUInt(), 0U);
        EXPECT_FALSE(info_text(dialog).contains(QStringLiteral("frames")));
        click(dialog, "webExportCancelButton");
    }));
}

// A missing document and one of 0 x 0 pixels are both turned down before a dialog appears. Even a
// cancelled dialog stores its size, so the absent size setting shows that none was opened and
// closed unseen.
TEST(WebExportRequest, NothingOpensWithoutPixels) {
    WindowHarness harness;
    EXPECT_FALSE(ui::request_web_export(&harness.window(), nullptr, std::nullopt).has_value());
    const auto empty = std::make_shared<const Document>(0, 0, PixelFormat::rgba8());
    EXPECT_FALSE(ui::request_web_export(&harness.window(), empty, std::nullopt).has_value());
    EXPECT_EQ(DialogAnswerer::find_visible(QStringLiteral("webExportDialog")), nullptr);
    EXPECT_FALSE(harness.setting("exportForWeb/dialogSize").isValid());
}

TEST(WebExportRequest, AParentClosedWhileTheDialogRunsEndsItWithoutAResult) {
    WindowHarness harness;
    // The parent is created on the heap because the steps delete it while the dialog is still
    // running; a local object would be destroyed a second time at the end of the test.
    auto* parent = new QWidget;
    parent->show();
    DialogAnswerer answers;
    answers.expect(QStringLiteral("webExportDialog"), [&](QWidget& dialog) {
        ASSERT_TRUE(wait_for_current(dialog));
        // Save waits for an encode that is still to come; the parent goes first.
        type_into(dialog_child<QSpinBox>(dialog, "webExportJpegQualitySpin"), QStringLiteral("21"));
        click(dialog, "webExportSaveButton");
        // Deletes the parent from inside the dialog's own run, with the save still waiting.
        // Nothing after this line may use the dialog reference.
        delete parent;
    });
    const auto document = std::make_shared<const Document>(noise_document(32, 32));
    // The call must return normally and without a value. The quality of 21 is not stored either,
    // although Save was pressed, because the export was not completed.
    EXPECT_FALSE(ui::request_web_export(parent, document, std::nullopt).has_value());
    EXPECT_TRUE(answers.all_answered());
    EXPECT_FALSE(harness.setting("exportForWeb/jpegQuality").isValid());
}

}  // namespace
}  // namespace velmor::test
