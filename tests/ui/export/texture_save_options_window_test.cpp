// The texture pages of the save options prompt and the DDS mipmap preview
// on the real window: Save As answered with the dialog answerer, the DDS
// files read back by ImageMagick, the preview's summary, captions and zoom.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include "formats/dds/dds_codec.h"
#include "formats/dds/dds_writer.h"
#include "formats/vntex/vntex_codec.h"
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
using test::save_dialog_answer;
using test::WindowHarness;

// A gradient whose red and green wrap at 256, with the same alpha on every pixel. The default
// alpha makes the picture opaque, which is what lets the automatic compression choose BC1 in the
// preview tests; pass a lower one to get transparency.
[[nodiscard]] Document filled(int width, int height, std::uint8_t alpha = 255) {
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(x * 3);
            p[1] = static_cast<std::uint8_t>(y * 5);
            p[2] = 120;
            p[3] = alpha;
        }
    }
    Document document(width, height, PixelFormat::rgba8());
    document.add_pixel_layer("Texture", std::move(pixels));
    return document;
}

// These match the signature of a dialog answer. The static_cast checks nothing, so they may only
// be given widgets that really are a QDialog.
void accept(QWidget& widget) { static_cast<QDialog&>(widget).accept(); }
void reject(QWidget& widget) { static_cast<QDialog&>(widget).reject(); }

QStringList item_texts(const QComboBox& combo) {
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i) {
        texts << combo.itemText(i);
    }
    return texts;
}

// Reads a little-endian number, the byte order of DDS headers: bytes 04 00 00 00 give 4. Each byte
// becomes unsigned first, because a char of 0x80 or more could be negative and would spread its
// sign over the upper bits. The caller must make sure that at + 3 is inside the array.
std::uint32_t u32_at(const QByteArray& bytes, int at) {
    return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
}

// The page for the record and document, answered by `answer`; what OK returns.
std::optional<ImageSaveOptions> run_page(MainWindow& window, const QString& extension, const ImageSaveOptions& options,
                                         const Document* document, const QString& dialog_name,
                                         const std::function<void(QWidget&)>& answer) {
    DialogAnswerer answerer;
    // The answer is registered before the prompt opens, because the prompt returns only once its
    // dialog has been closed.
    answerer.expect(dialog_name, answer);
    std::optional<ImageSaveOptions> chosen =
        prompt_image_save_options(&window, extension, options, false, QSize(), document);
    EXPECT_TRUE(answerer.all_answered()) << dialog_name.toStdString();
    return chosen;
}

TEST(DdsPage, AFileOpenedFromABc7TextureOffersItsOwnEncoding) {
    QTemporaryDir folder;
    const std::filesystem::path source = (folder.path() + QStringLiteral("/source.dds")).toStdString();
    // The source is written with BC7 and mipmaps, so that reading it back gives a document that
    // remembers both. The Automatic entries below take their wording and their effect from that.
    dds::write_dds_file(filled(8, 8), source, dds::WriteOptions{dds::Compression::bc7, true}, nullptr);
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(dds::read_dds_file(source).document, QStringLiteral("source"));

    const QString target = folder.filePath(QStringLiteral("again.dds"));
    DialogAnswerer answerer;
    // Both answers must be in place before save_document_as is called, since that call returns
    // only after the file dialog and the options page are closed.
    answerer.expect(QStringLiteral("saveAsFileDialog"), save_dialog_answer(target));
    answerer.expect(QStringLiteral("ddsSaveOptionsDialog"), [](QWidget& widget) {
        EXPECT_EQ(widget.windowTitle(), QStringLiteral("DDS Texture Options"));
        const auto& compression = dialog_child<QComboBox>(widget, "ddsCompressionCombo");
        EXPECT_EQ(item_texts(compression),
                  (QStringList{"Automatic (BC7, as the opened file)", "Uncompressed 32-bit (A8R8G8B8, lossless)",
                               "BC1 / DXT1 (smallest, 1-bit transparency)",
                               "BC3 / DXT5 (compressed, full transparency)",
                               "BC7 (best quality, full transparency, DX10 header)",
                               "BC4 / ATI1 (grayscale, one channel)",
                               "BC5 / ATI2 (red and green channels, normal maps)"}));
        // Nothing is changed on the page before it is accepted, so the file checked below shows
        // what Automatic alone produces.
        EXPECT_EQ(compression.currentIndex(), 0);
        EXPECT_EQ(dialog_child<QComboBox>(widget, "ddsMipmapsCombo").currentText(),
                  QStringLiteral("Automatic (generate, as the opened file)"));
        EXPECT_TRUE(dialog_child<QPushButton>(widget, "ddsMipmapPreviewButton").isVisible());
        accept(widget);
    });
    EXPECT_TRUE(window.save_document_as());
    ASSERT_TRUE(answerer.all_answered());
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Byte 84 holds the FourCC of the pixel format. The value DX10 announces a second header that
    // names the real format, which is how BC7 is stored.
    EXPECT_EQ(bytes.mid(84, 4), QByteArray("DX10"));  // BC7, as the opened file
    // Byte 28 is the mipmap count: 4 bytes of magic, then 24 bytes of header before it. The sizes
    // 8, 4, 2 and 1 make four levels.
    EXPECT_EQ(u32_at(bytes, 28), 4U);                 // 8 × 8 with its chain
}

TEST(DdsPage, TheChosenCompressionAndMipmapsAreWrittenAndRemembered) {
    QTemporaryDir folder;
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(filled(16, 8), QStringLiteral("tile"));
    struct Case {
        const char* file;
        const char* compression;
        const char* mipmaps;
        const char* magick;  // ImageMagick's compression
        std::uint32_t levels;
    };
    // The order matters: the second case is saved last, so uncompressed and on are the remembered
    // values that the Save As after the loop must start from. Without mipmaps the header count is
    // 0, not 1; with them 16 × 8 runs through 8 × 4, 4 × 2 and 2 × 1 to 1 × 1, five levels.
    for (const Case& c : {Case{"a.dds", "bc3", "off", "DXT5", 0}, Case{"b.dds", "uncompressed", "on", "None", 5}}) {
        const QString target = folder.filePath(QString::fromLatin1(c.file));
        DialogAnswerer answerer;
        answerer.expect(QStringLiteral("saveAsFileDialog"), save_dialog_answer(target));
        answerer.expect(QStringLiteral("ddsSaveOptionsDialog"), [&](QWidget& widget) {
            auto& compression = dialog_child<QComboBox>(widget, "ddsCompressionCombo");
            // This document was not opened from a DDS file, so Automatic decides by transparency
            // instead of repeating an earlier encoding.
            EXPECT_EQ(compression.itemText(0), QStringLiteral("Automatic (BC1 when opaque, BC3 with transparency)"));
            EXPECT_EQ(dialog_child<QComboBox>(widget, "ddsMipmapsCombo").itemText(0),
                      QStringLiteral("Automatic (generate mipmaps)"));
            // Entries are found by their data key, the same string that is later read from the
            // settings, so this choice does not depend on the label. An unknown key would give -1
            // and clear the selection.
            compression.setCurrentIndex(compression.findData(QString::fromLatin1(c.compression)));
            auto& mipmaps = dialog_child<QComboBox>(widget, "ddsMipmapsCombo");
            mipmaps.setCurrentIndex(mipmaps.findData(QString::fromLatin1(c.mipmaps)));
            accept(widget);
        });
        EXPECT_TRUE(window.save_document_as());
        ASSERT_TRUE(answerer.all_answered());
        // An independent reader names the compression, so an error shared by our writer and reader
        // cannot hide. The test needs ImageMagick installed at this path.
        EXPECT_EQ(test::tool_output(QStringLiteral("/usr/bin/identify"), {QStringLiteral("-format"), "%C", target}),
                  QString::fromLatin1(c.magick));
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The count occupies bytes 28 to 31, so the first 32 bytes are enough.
        EXPECT_EQ(u32_at(file.read(32), 28), c.levels) << c.file;
        EXPECT_EQ(app_settings().value(QStringLiteral("saveOptions/ddsCompression")).toString(),
                  QString::fromLatin1(c.compression));
        EXPECT_EQ(app_settings().value(QStringLiteral("saveOptions/ddsMipmapMode")).toString(),
                  QString::fromLatin1(c.mipmaps));
    }

    // The next Save As starts from the confirmed choices; Cancel writes nothing.
    const QString cancelled = folder.filePath(QStringLiteral("cancelled.dds"));
    DialogAnswerer again;
    again.expect(QStringLiteral("saveAsFileDialog"), save_dialog_answer(cancelled));
    again.expect(QStringLiteral("ddsSaveOptionsDialog"), [](QWidget& widget) {
        EXPECT_EQ(dialog_child<QComboBox>(widget, "ddsCompressionCombo").currentData().toString(),
                  QStringLiteral("uncompressed"));
        EXPECT_EQ(dialog_child<QComboBox>(widget, "ddsMipmapsCombo").currentData().toString(), QStringLiteral("on"));
        // The selection is changed before cancelling, so the settings check at the end would
        // notice if a rejected page still stored its choice.
        dialog_child<QComboBox>(widget, "ddsCompressionCombo").setCurrentIndex(2);
        reject(widget);
    });
    EXPECT_FALSE(window.save_document_as());
    ASSERT_TRUE(again.all_answered());
    EXPECT_FALSE(QFile::exists(cancelled));
    EXPECT_EQ(app_settings().value(QStringLiteral("saveOptions/ddsCompression")).toString(),
              QStringLiteral("uncompressed"));
}

TEST(DdsPage, OutOfRangeChoicesAndNoDocument) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    ImageSaveOptions options;
    // 11 stands for a damaged or foreign setting: a value with no entry in the list. The page has
    // to fall back to Automatic, and the returned options must carry that too, not the 11 that
    // went in.
    options.dds_compression = static_cast<dds::Compression>(11);
    const std::optional<ImageSaveOptions> chosen =
        run_page(window, QStringLiteral("dds"), options, nullptr, QStringLiteral("ddsSaveOptionsDialog"),
                 [](QWidget& widget) {
                     EXPECT_EQ(dialog_child<QComboBox>(widget, "ddsCompressionCombo").currentIndex(), 0);
                     // Without a document there is nothing to build levels from, so the preview
                     // button is hidden, but the page can still be accepted.
                     EXPECT_FALSE(dialog_child<QPushButton>(widget, "ddsMipmapPreviewButton").isVisible());
                     accept(widget);
                 });
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->dds_compression, dds::Compression::automatic);
}

// Opens the preview from the page with the given choices and hands the window to `look`.
void preview(MainWindow& window, const Document& document, const char* compression, const char* mipmaps,
             const std::function<void(QWidget&)>& look) {
    // The preview is a dialog on top of a dialog, so the answers nest: the page's answer makes the
    // choices, registers a second answerer and clicks the button. Both dialogs end in reject,
    // which leaves the remembered settings as they were. Expectations belong in look, which runs
    // while the preview is open.
    ImageSaveOptions options;
    run_page(window, QStringLiteral("dds"), options, &document, QStringLiteral("ddsSaveOptionsDialog"),
             [&](QWidget& widget) {
                 auto& combo = dialog_child<QComboBox>(widget, "ddsCompressionCombo");
                 combo.setCurrentIndex(combo.findData(QString::fromLatin1(compression)));
                 auto& mipmap_combo = dialog_child<QComboBox>(widget, "ddsMipmapsCombo");
                 mipmap_combo.setCurrentIndex(mipmap_combo.findData(QString::fromLatin1(mipmaps)));
                 // The inner answerer has to exist before the click, because click returns only
                 // after the preview has been closed.
                 DialogAnswerer inner;
                 inner.expect(QStringLiteral("ddsMipmapPreviewDialog"), [&](QWidget& shown) {
                     look(shown);
                     reject(shown);
                 });
                 dialog_child<QPushButton>(widget, "ddsMipmapPreviewButton").click();
                 EXPECT_TRUE(inner.all_answered());
                 EXPECT_TRUE(widget.isVisible());  // the page stays open
                 reject(widget);
             });
}

QString text_of(QWidget& window, const QString& name) {
    auto* label = window.findChild<QLabel*>(name);
    // A missing label turns into a text that no expectation matches, so the failure shows which
    // label is absent instead of crashing on a null pointer.
    return label == nullptr ? QStringLiteral("(missing)") : label->text();
}

TEST(DdsMipmapPreview, TheSummaryNamesTheEncodingAndWhatIsWritten) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    const Document texture = filled(256, 128);
    struct Case {
        const char* mipmaps;
        const char* ending;
    };
    // The choice affects only the closing sentence. With mipmaps off the preview still lists all
    // nine levels, so both cases share the checks on size and captions.
    for (const Case& c : {Case{"auto", "Every level is written: this is what the texture will sample at each size."},
                          Case{"off", "Only level 0 is written with the current mipmap choice; the smaller levels "
                                      "show what Generate mipmaps would add."}}) {
        preview(window, texture, "auto", c.mipmaps, [&](QWidget& shown) {
            // The document is opaque, so auto resolves to BC1 with 8 bytes for each 4 × 4 block.
            // Level 0 has 64 × 32 blocks, 16384 bytes, and the total of 21864 bytes divided by
            // 1024 is 21.35.
            EXPECT_EQ(shown.windowTitle(), QStringLiteral("Mipmap Preview"));
            // 256 × 128 in BC1: 16384 + 4096 + 1024 + 256 + 64 + 16 + 8 + 8 + 8 bytes.
            EXPECT_EQ(text_of(shown, QStringLiteral("ddsMipmapPreviewSummary")),
                      QStringLiteral("BC1 / DXT1: 9 mip levels, 256 x 128 down to 1 x 1, 21.35 KiB of texture data. ") +
                          QString::fromLatin1(c.ending));
            EXPECT_EQ(text_of(shown, QStringLiteral("ddsMipmapPreviewCaption0")),
                      QStringLiteral("Level 0: 256 x 128, 16.00 KiB"));
            // A 1 × 1 level still takes a whole block, hence 8 bytes.
            EXPECT_EQ(text_of(shown, QStringLiteral("ddsMipmapPreviewCaption8")),
                      QStringLiteral("Level 8: 1 x 1, 8 bytes"));
        });
    }
    // A single texel has no smaller level, so the summary switches to its singular wording even
    // with mipmaps on. Uncompressed, it takes 4 bytes.
    preview(window, filled(1, 1), "uncompressed", "on", [](QWidget& shown) {
        EXPECT_TRUE(text_of(shown, QStringLiteral("ddsMipmapPreviewSummary"))
                        .startsWith(QStringLiteral("Uncompressed: one level, 1 x 1, 4 bytes of texture data.")))
            << text_of(shown, QStringLiteral("ddsMipmapPreviewSummary")).toStdString();
    });
}

TEST(DdsMipmapPreview, ZoomNeverEnlargesALevelPast8192Pixels) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    struct Case {
        int width;
        int zoom_index;
        QString caption0;
        QSize shown0;
        QString caption1;
    };
    // The limit applies to each level on its own. At 800% level 0 of 2048 would be 16384 wide, so
    // it drops to 400%, which is 8192 exactly; level 1 reaches 8192 at the full 800% and its
    // caption needs no note. A width of 5000 at 200% would be 10000, and it falls back to the 100%
    // step, not to the 163% that would still fit.
    const Case cases[] = {
        {2048, 3, QStringLiteral("Level 0: 2048 x 4, 4.00 KiB (shown at 400%)"), QSize(8192, 16),
         QStringLiteral("Level 1: 1024 x 2, 2.00 KiB")},
        {5000, 1, QStringLiteral("Level 0: 5000 x 4, 9.77 KiB (shown at 100%)"), QSize(5000, 4),
         QStringLiteral("Level 1: 2500 x 2, 4.88 KiB")},
    };
    for (const Case& c : cases) {
        preview(window, filled(c.width, 4), "bc1", "on", [&](QWidget& shown) {
            auto& zoom = dialog_child<QComboBox>(shown, "ddsMipmapPreviewZoomCombo");
            EXPECT_EQ(item_texts(zoom), (QStringList{"100%", "200%", "400%", "800%"}));
            EXPECT_EQ(zoom.currentIndex(), 0);
            zoom.setCurrentIndex(c.zoom_index);
            EXPECT_EQ(text_of(shown, QStringLiteral("ddsMipmapPreviewCaption0")), c.caption0);
            // The pixmap is measured as well as the caption, so the text cannot announce a zoom
            // that was not applied. Height follows the same factor: 4 × 4 = 16.
            EXPECT_EQ(dialog_child<QLabel>(shown, "ddsMipmapPreviewLevel0").pixmap().size(), c.shown0);
            EXPECT_EQ(text_of(shown, QStringLiteral("ddsMipmapPreviewCaption1")), c.caption1);
        });
    }
}

TEST(DdsMipmapPreview, SemiTransparentTexelsShowTheCheckerboard) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    // Uncompressed keeps the texel values exact, where block compression could shift them by more
    // than the tolerance. The preview opens at 100%, so pixel (8, 0) is texel (8, 0).
    preview(window, filled(16, 16, 128), "uncompressed", "off", [](QWidget& shown) {
        const QImage image = dialog_child<QLabel>(shown, "ddsMipmapPreviewLevel0").pixmap().toImage();
        // Texel (0, 0) is (0, 0, 120) at half alpha over the dark square, (8, 0) is (24, 0, 120) over the light one.
        const QColor dark = image.pixelColor(0, 0);
        const QColor light = image.pixelColor(8, 0);
        // Half alpha averages the texel with the square behind it, 153 for dark and 204 for light:
        // red 0 gives about 76 and red 24 gives 114. The tolerance of 2 covers rounding and 128
        // being slightly more than half of 255.
        EXPECT_NEAR(dark.red(), 153 / 2, 2);
        EXPECT_NEAR(light.red(), (24 + 204) / 2, 2);
        EXPECT_NEAR(dark.blue(), (153 + 120) / 2, 2);
    });
}

TEST(DdsMipmapPreview, AnEmptyDocumentIsReportedAndThePageStaysOpen) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    // A width of zero is enough to make the document empty. The preview button is still there to
    // click, and the error only appears when the levels are built.
    const Document empty(0, 5, PixelFormat::rgba8());
    QString message;
    ImageSaveOptions options;
    run_page(window, QStringLiteral("dds"), options, &empty, QStringLiteral("ddsSaveOptionsDialog"),
             [&](QWidget& widget) {
                 DialogAnswerer inner;
                 inner.expect(QStringLiteral("ddsMipmapPreviewFailedMessageBox"), [&](QWidget& box) {
                     // The text is copied out while the box is open and compared after the page
                     // has closed. If the box never came up, message would stay empty and the
                     // comparison would fail.
                     message = static_cast<QMessageBox&>(box).text();
                     static_cast<QMessageBox&>(box).accept();
                 });
                 dialog_child<QPushButton>(widget, "ddsMipmapPreviewButton").click();
                 EXPECT_TRUE(inner.all_answered());
                 EXPECT_TRUE(widget.isVisible());
                 reject(widget);
             });
    EXPECT_EQ(message, QStringLiteral("Cannot write an empty document as a DDS texture"));
}

TEST(VntexPage, TheJpegRowFollowsTheEncodingAndValuesAreClamped) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    struct Case {
        int quality;
        int shown;
    };
    // The quality is limited to 1 to 100, so 0 becomes 1 and 250 becomes 100. The power-of-two
    // value 9 matches no entry and falls back to padding.
    for (const Case& c : {Case{0, 1}, Case{250, 100}}) {
        ImageSaveOptions options;
        options.vntex_jpeg_quality = c.quality;
        options.vntex_power_of_two = static_cast<vntex::PowerOfTwo>(9);
        const std::optional<ImageSaveOptions> chosen = run_page(
            window, QStringLiteral("vntex"), options, nullptr, QStringLiteral("vntexSaveOptionsDialog"),
            [&](QWidget& widget) {
                auto& spin = dialog_child<QSpinBox>(widget, "vntexJpegQualitySpin");
                EXPECT_EQ(spin.value(), c.shown);
                // The page starts on an encoding other than JPEG, so the quality cannot be edited.
                // Switching to JPEG enables it, and switching on to entry 1 must disable it again.
                EXPECT_FALSE(spin.isEnabled());
                EXPECT_EQ(dialog_child<QComboBox>(widget, "vntexPowerOfTwoCombo").currentText(),
                          QStringLiteral("Pad to a power of two"));
                auto& encoding = dialog_child<QComboBox>(widget, "vntexEncodingCombo");
                encoding.setCurrentIndex(encoding.findText(QStringLiteral("JPEG (smaller, no alpha)")));
                EXPECT_TRUE(spin.isEnabled());
                encoding.setCurrentIndex(1);
                EXPECT_FALSE(spin.isEnabled());
                accept(widget);
            });
        ASSERT_TRUE(chosen.has_value());
        // The limited quality is returned even though its field is disabled when the page is
        // accepted.
        EXPECT_EQ(chosen->vntex_jpeg_quality, c.shown);
        EXPECT_EQ(chosen->vntex_encoding, vntex::Encoding::rgba4444);
        EXPECT_EQ(chosen->vntex_power_of_two, vntex::PowerOfTwo::pad);
    }
}

TEST(SaveAsVntex, TheChosenEncodingAndContainerAreWritten) {
    QTemporaryDir folder;
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(filled(8, 8), QStringLiteral("sprite"));
    const QString target = folder.filePath(QStringLiteral("sprite.vntex"));
    DialogAnswerer answerer;
    answerer.expect(QStringLiteral("saveAsFileDialog"), save_dialog_answer(target));
    answerer.expect(QStringLiteral("vntexSaveOptionsDialog"), [](QWidget& widget) {
        auto& encoding = dialog_child<QComboBox>(widget, "vntexEncodingCombo");
        // Entry 1 is rgba4444, the same index the page test above relies on. Each of the three
        // settings is set explicitly, so the checks do not depend on what the page starts with.
        encoding.setCurrentIndex(1);
        dialog_child<QCheckBox>(widget, "vntexCompressCheck").setChecked(false);
        dialog_child<QCheckBox>(widget, "vntexForceAlphaCheck").setChecked(true);
        accept(widget);
    });
    EXPECT_TRUE(window.save_document_as());
    ASSERT_TRUE(answerer.all_answered());
    // The reader reports how the file was stored as text entries in the metadata, so these checks
    // cover what was really written and not just what the page returned.
    const FormatReadResult read = vntex::read_vntex_file(target.toStdString());
    const auto& entries = read.document.metadata().text_entries;
    EXPECT_EQ(entries.at("velmor.vntex.encoding"), "rgba4444");
    EXPECT_EQ(entries.at("velmor.vntex.compressed"), "0");
    EXPECT_EQ(entries.at("velmor.vntex.forceAlpha"), "1");
    EXPECT_EQ(app_settings().value(QStringLiteral("saveOptions/vntexEncoding")).toString(), QStringLiteral("rgba4444"));
}

}  // namespace
}  // namespace velmor::ui
