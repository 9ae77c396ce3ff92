// The watermark report: its rows for the pixel scans and the metadata, the
// payload text and save-mode rules, the formats that take a watermark and
// the watermarked save copy; and File Info's Scan for Watermarks on a JPEG
// carrying a known pattern, through the real window.

#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ai/inference.h"
#include "support/dialog_child.h"
#include "support/dwt_dct_marks.h"
#include "support/scratch_folder.h"
#include "support/window_harness.h"
#include "ui/file_info/watermark_preferences.h"
#include "ui/file_info/watermark_report.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// The result refers into the list that known_invisible_watermarks() hands out, so it is good only
// while that list lives. Callers here keep the reference or its bits for the rest of a test.
const KnownInvisibleWatermark& known(std::string_view id) {
    for (const KnownInvisibleWatermark& mark : known_invisible_watermarks()) {
        if (mark.id == id) {
            return mark;
        }
    }
    // A reference cannot be null, so an unknown id throws. GoogleTest reports the exception as a
    // failure of the running test, which shows up a misspelt id at once.
    throw std::runtime_error("no such watermark");
}

// Gives the first row with this id, as a reference into the vector passed in. Where a test passes
// a temporary vector, the reference must be used within the same statement, as the one-line checks
// on watermark_checks() do.
const WatermarkCheck& row(const std::vector<WatermarkCheck>& checks, const char* id) {
    for (const WatermarkCheck& check : checks) {
        if (check.id == QLatin1String(id)) {
            return check;
        }
    }
    throw std::runtime_error(std::string("no row ") + id);
}

// Builds an observed metadata entry that counts as a watermark declaration. What makes it count is
// MetadataPrivacy::watermark; the value may be anything, even empty.
FileInfoObserved declared(const std::string& value) {
    return {"PNG caBX", "Watermark declared in Content Credentials", value, 0, MetadataPrivacy::watermark, false,
            nullptr};
}

TEST(WatermarkReport, TooSmallImageIsScannedForNothing) {
    PixelBuffer pixels(200, 100, PixelFormat::rgba8());
    const WatermarkScanReport report = scan_watermarks(pixels, {}, nullptr);
    EXPECT_FALSE(report.invisible.scanned);
    // No result together with no error text means that TrustMark was not run at all. That pair
    // gives the reason "notSupported" below, while a non-empty error gives "failed" in the next
    // test.
    EXPECT_FALSE(report.trustmark);
    EXPECT_TRUE(report.trustmark_error.empty());
    // The order is part of the contract: rows 0 to 2 are the pixel patterns, 3 to 5 the TrustMark
    // variants and 6 the metadata declaration. The loops below rely on these positions.
    const char* ids[] = {"stableDiffusion1", "stableDiffusion2", "stableDiffusionXL",
                         "trustmarkQ",       "trustmarkP",       "trustmarkC", "c2paDeclared"};
    // This has to stop the test on a wrong count, because the code below indexes up to row 6
    // without checking again.
    ASSERT_EQ(report.checks.size(), 7U);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(report.checks[i].id, QLatin1String(ids[i]));
    }
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(report.checks[i].status, WatermarkCheckStatus::not_checked);
        EXPECT_EQ(report.checks[i].reason, QStringLiteral("imageTooSmall"));
        EXPECT_EQ(report.checks[i].detail,
                  QStringLiteral("The image is under 256 x 256 pixels, too small to carry this mark."));
    }
    EXPECT_EQ(report.checks[0].name, QStringLiteral("Stable Diffusion 1.x"));
    for (std::size_t i = 3; i < 6; ++i) {
        EXPECT_EQ(report.checks[i].status, WatermarkCheckStatus::not_checked);
        EXPECT_EQ(report.checks[i].reason, QStringLiteral("notSupported"));
        EXPECT_EQ(report.checks[i].detail, QStringLiteral("This version of Velmor cannot read TrustMark watermarks."));
    }
    EXPECT_EQ(report.checks[4].name, QStringLiteral("Adobe TrustMark P"));
    // With no metadata entries the declaration row says not_found, not not_checked: looking
    // through the metadata does not depend on the image size.
    EXPECT_EQ(report.checks[6].status, WatermarkCheckStatus::not_found);
    EXPECT_EQ(report.checks[6].name, QStringLiteral("Declared in C2PA metadata"));
    EXPECT_FALSE(report.any_found());
}

TEST(WatermarkReport, FoundPatternRowCarriesItsMatch) {
    const KnownInvisibleWatermark& xl = known("stableDiffusionXL");
    // 256 x 256 is the smallest size that the "under 256 x 256" rule lets through, so this also
    // checks that the limit itself is inside.
    const PixelBuffer pixels = test::dwt_dct_marked(256, 256, xl.bits, {false, true, 4, 2});
    const WatermarkScanReport report = scan_watermarks(pixels, {}, nullptr);
    ASSERT_TRUE(report.invisible.scanned);
    const WatermarkCheck& found = row(report.checks, "stableDiffusionXL");
    EXPECT_EQ(found.status, WatermarkCheckStatus::found);
    EXPECT_EQ(found.detail, QStringLiteral("48 of 48 bits match."));
    // The match is tested for presence first, since the next line dereferences it.
    ASSERT_TRUE(found.match);
    EXPECT_TRUE(found.match->red_blue_swapped);
    EXPECT_EQ(row(report.checks, "stableDiffusion1").status, WatermarkCheckStatus::not_found);
    // A pattern that was looked for and not seen has no reason to give, unlike the rows of the
    // small image, which say why nothing was checked.
    EXPECT_TRUE(row(report.checks, "stableDiffusion1").reason.isEmpty());
    EXPECT_TRUE(report.any_found());

    // Rows from a match with differing bits, and from the other TrustMark answers.
    InvisibleWatermarkScan scan{true, {{"stableDiffusion1", "Stable Diffusion 1.x", 136, 9, false}}};
    // The detail counts matching bits while the match stores differing ones: 136 bits less 9 gives
    // 127. The row is still reported as a match with those errors in it.
    EXPECT_EQ(row(watermark_checks(scan, std::nullopt, {}, {}), "stableDiffusion1").detail,
              QStringLiteral("127 of 136 bits match."));
    // The same missing TrustMark result as before, now with an error text. The text turns the
    // reason into "failed" and is quoted at the end of the detail.
    const std::vector<WatermarkCheck> failed = watermark_checks(scan, std::nullopt, "decoder broke", {});
    EXPECT_EQ(row(failed, "trustmarkC").reason, QStringLiteral("failed"));
    EXPECT_EQ(row(failed, "trustmarkC").detail, QStringLiteral("TrustMark could not run: decoder broke"));

    ai::TrustMarkScan ran;
    // Once the scan is marked as run, a variant without a mark becomes not_found. This is what the
    // Q row shows below, as only P and C get marks.
    ran.ran = true;
    ai::TrustMarkMark text_mark;
    text_mark.variant = ai::TrustMarkVariant::p;
    text_mark.schema = trustmark::Schema::BCH_4;
    text_mark.text = "Velmor";
    text_mark.id = "0xABC";
    // The detail shows one decimal, so 4.26 has to come out as 4.3, which tells rounding from
    // cutting off.
    text_mark.confidence = 4.26F;
    // The copy keeps the schema, id and confidence. With its text cleared, the row has to fall
    // back to the id, and it shows that without the quotation marks put round a text.
    ai::TrustMarkMark id_mark = text_mark;
    id_mark.variant = ai::TrustMarkVariant::c;
    id_mark.text.clear();
    ran.marks = {text_mark, id_mark};
    const std::vector<WatermarkCheck> marks = watermark_checks(scan, ran, {}, {});
    EXPECT_EQ(row(marks, "trustmarkQ").status, WatermarkCheckStatus::not_found);
    EXPECT_EQ(row(marks, "trustmarkP").status, WatermarkCheckStatus::found);
    EXPECT_EQ(row(marks, "trustmarkP").detail, QStringLiteral("Carries \u201cVelmor\u201d (BCH_4), confidence 4.3."));
    ASSERT_TRUE(row(marks, "trustmarkP").mark);
    EXPECT_EQ(row(marks, "trustmarkC").detail, QStringLiteral("Carries 0xABC (BCH_4), confidence 4.3."));
}

// Declarations are picked by their privacy class, not by their label or source, and are kept in
// the order in which they were observed.
TEST(WatermarkReport, DeclarationsFromTheMetadata) {
    const InvisibleWatermarkScan none;
    FileInfoObserved other = declared("not a watermark");
    // This entry differs from the others in its value and privacy class, yet has the same label
    // and source. It must be left out of the declarations.
    other.privacy = MetadataPrivacy::provenance;
    const std::vector<WatermarkCheck> checks =
        watermark_checks(none, std::nullopt, {}, {declared("Soft binding: a"), other, declared("")});
    const WatermarkCheck& c2pa = row(checks, "c2paDeclared");
    EXPECT_EQ(c2pa.status, WatermarkCheckStatus::found);
    EXPECT_EQ(c2pa.declarations, (std::vector<std::string>{"Soft binding: a", ""}));
    // The values are joined with "; ", so the empty second one leaves the separator at the end. It
    // is kept as an entry of its own and not dropped.
    EXPECT_EQ(c2pa.detail, QStringLiteral("Soft binding: a; "));
    // An empty value alone still counts.
    EXPECT_EQ(row(watermark_checks(none, std::nullopt, {}, {declared("")}), "c2paDeclared").status,
              WatermarkCheckStatus::found);
}

TEST(WatermarkReport, StatusTokensTextsAndSaveModes) {
    EXPECT_EQ(watermark_check_status_token(WatermarkCheckStatus::found), QStringLiteral("found"));
    EXPECT_EQ(watermark_check_status_token(WatermarkCheckStatus::not_found), QStringLiteral("notFound"));
    // A value outside the enumeration falls back to "notChecked", so an unknown status never reads
    // as a result.
    EXPECT_EQ(watermark_check_status_token(static_cast<WatermarkCheckStatus>(9)), QStringLiteral("notChecked"));
    EXPECT_EQ(watermark_check_status_text(WatermarkCheckStatus::not_found), QStringLiteral("Not found"));
    // An unknown save mode falls back to "never", the choice that adds no watermark.
    EXPECT_EQ(watermark_save_mode_token(static_cast<WatermarkSaveMode>(7)), QStringLiteral("never"));
    EXPECT_EQ(watermark_save_mode_token(WatermarkSaveMode::AskOnSave), QStringLiteral("ask"));
    EXPECT_EQ(watermark_save_mode_from_token(QStringLiteral("always")), WatermarkSaveMode::Always);
    // Tokens are matched exactly, including case. Anything else, a null string included, gives an
    // empty optional and leaves the choice of a default to the caller.
    EXPECT_FALSE(watermark_save_mode_from_token(QStringLiteral("Always")));
    EXPECT_FALSE(watermark_save_mode_from_token(QString()));
}

// A text is valid with at most eight characters, all from space to tilde in ASCII. The cases sit
// on the edges: "Velmor42" has eight and "Velmor420" nine, the tab lies below space, and U+007F
// comes right after the tilde. Empty text is valid.
TEST(WatermarkReport, PayloadTextRules) {
    const struct {
        QString text;
        bool valid;
    } cases[] = {
        {QString(), true},
        {QStringLiteral("Velmor42"), true},
        {QStringLiteral(" a b c ~"), true},
        {QStringLiteral("Velmor420"), false},
        {QStringLiteral("a\tb"), false},
        {QStringLiteral("caf\u00e9"), false},
        {QStringLiteral("\u007f"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(valid_watermark_text(c.text), c.valid) << c.text.toStdString();
    }
}

TEST(WatermarkReport, FormatsThatTakeAWatermark) {
    const Document rgb(64, 64, PixelFormat::rgba8());
    // Each row is one save: the extension, whether a TIFF keeps its layers, whether the save is
    // animated, and the expected answer. The mixed case in "PNG" and "Tif" shows that case does
    // not matter. TIFF is refused once layers are kept, and the animated WebP is refused too.
    const struct {
        const char* extension;
        bool tiff_keeps_layers;
        bool animated;
        bool takes;
    } cases[] = {
        {"PNG", false, false, true},  {"Tif", false, false, true},  {"tiff", true, false, false},
        {"jpe", false, false, true},  {"JXL", false, false, true},  {"avif", false, false, true},
        {"bmp", false, false, true},  {"webp", false, true, false}, {"gif", false, false, false},
        {"psd", false, false, false}, {"", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(save_format_takes_watermark(rgb, QString::fromLatin1(c.extension), c.tiff_keeps_layers, c.animated),
                  c.takes)
            << c.extension;
    }
    Document deep(64, 64, PixelFormat::rgba8());
    // The pixels stay rgba8 and only the colour state says 16 bits, so the refusal comes from the
    // document's declared depth, even for PNG.
    deep.color_state().depth = BitDepth::u16;
    EXPECT_FALSE(save_format_takes_watermark(deep, QStringLiteral("png"), false, false));
    Document indexed(64, 64, PixelFormat::rgba8());
    // The palette is present but was given no colours. Its presence alone makes the document
    // indexed and rules the watermark out.
    indexed.indexed_palette().emplace();
    EXPECT_FALSE(save_format_takes_watermark(indexed, QStringLiteral("png"), false, false));
}

TEST(WatermarkReport, SaveCopyNotesWhyNoWatermarkWasAdded) {
    SaveWatermark watermark;
    // The packet is a real encoded one, so the refusals below come from the image size and the
    // models and not from an empty payload.
    watermark.packet = trustmark::encode_packet(trustmark::text_to_bits("me"), trustmark::Schema::BCH_5);
    watermark.text = "me";
    std::vector<std::string> notes;
    // The shorter side counts: 127 is too small although the other side is 400. The models are
    // absent here as well, yet the note speaks of the size, so the size is tested first and one
    // refusal adds one note.
    EXPECT_FALSE(watermarked_save_document(Document(127, 400, PixelFormat::rgba8()), watermark, true, &notes));
    EXPECT_FALSE(watermarked_save_document(Document(400, 400, PixelFormat::rgba8()), watermark, false, &notes));
    // The notes are optional. With a null pointer the call still refuses and has nowhere to write,
    // so the list below holds two entries for three calls.
    EXPECT_FALSE(watermarked_save_document(Document(128, 128, PixelFormat::rgba8()), watermark, false, nullptr));
    // The second note depends on the machine having no models, so the test stops here if they are
    // installed.
    ASSERT_FALSE(ai::trustmark_models_available());
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "No invisible watermark was added: the image is too small.",
                         "No invisible watermark was added: the watermark models are not downloaded.",
                     }));
}

// The pattern written by the test's writer, made a JPEG by ImageMagick.
std::filesystem::path marked_jpeg(const test::ScratchFolder& folder, std::span<const std::uint8_t> bits) {
    const PixelBuffer pixels = test::dwt_dct_marked(320, 288, bits, {false, false, 3, 17});
    const std::filesystem::path ppm = folder / "marked.ppm";
    {
        // The inner block closes the stream, which flushes it to disk before the converter reads
        // the file. Binary mode keeps the pixel bytes unchanged.
        std::ofstream file(ppm, std::ios::binary);
        // A P6 file is a text header followed by three bytes per pixel with no row padding. At 320
        // x 288 that is 276480 bytes, so the marked buffer has to be packed RGB for the
        // whole-buffer write to fit.
        file << "P6\n" << pixels.width() << ' ' << pixels.height() << "\n255\n";
        file.write(reinterpret_cast<const char*>(pixels.data().data()),
                   static_cast<std::streamsize>(pixels.byte_size()));
    }
    const std::filesystem::path jpeg = folder / "marked.jpg";
    QProcess convert;
    convert.start(QStringLiteral("/usr/bin/convert"), {QString::fromStdString(ppm.string()), QStringLiteral("-quality"),
                                                       QStringLiteral("90"), QString::fromStdString(jpeg.string())});
    // GoogleTest's ASSERT macros need a function that returns nothing, so this one uses EXPECT and
    // still returns the path when the conversion fails.
    EXPECT_TRUE(convert.waitForFinished(60000));
    EXPECT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();
    return jpeg;
}

TEST(WatermarkReportWindow, ScanForWatermarksShowsTheFoundPattern) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const test::ScratchFolder folder("velmor-wm-scan");
    const std::filesystem::path jpeg = marked_jpeg(folder, known("stableDiffusion2").bits);
    window.open_document_path(QString::fromStdString(jpeg.string()), MainWindow::OpenExisting::Activate,
                              MainWindow::PdfOpen::AllowViewer, MainWindow::TemplateOpen::AsUntitled);
    // Stops the test if the JPEG did not open, since the document is read next; the width of 320
    // then shows that it is the marked picture.
    ASSERT_TRUE(window.has_active_document());
    ASSERT_EQ(window.document().width(), 320);

    test::DialogAnswerer answerer;
    // The answer has to be registered before the action is triggered at the end, as the trigger is
    // what brings up the dialog.
    answerer.expect(QStringLiteral("velmorFileInfoDialog"), [](QWidget& dialog) {
        // The result label appears only when the scan is done, so this keeps the event loop
        // running until it exists.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return dialog.findChild<QLabel*>(QStringLiteral("fileInfoWatermarkScanResult")) != nullptr; }));
        EXPECT_EQ(test::dialog_child<QLabel>(dialog, "fileInfoWatermarkScanResult").text(),
                  QStringLiteral("Found: Stable Diffusion 2.x."));
        // The status labels share one object name and are told apart by their watermarkCheck
        // property. The status is read as a token from a property, so the displayed wording does
        // not matter. The labels are looked up on each call, which allows for rows rebuilt by a
        // new scan.
        const auto status_of = [&](const char* id) {
            for (QLabel* label : dialog.findChildren<QLabel*>(QStringLiteral("fileInfoWatermarkCheckStatus"))) {
                if (label->property("watermarkCheck").toString() == QLatin1String(id)) {
                    return label->property("watermarkStatus").toString();
                }
            }
            return QStringLiteral("(no row)");
        };
        EXPECT_EQ(status_of("stableDiffusion2"), QStringLiteral("found"));
        EXPECT_EQ(status_of("stableDiffusion1"), QStringLiteral("notFound"));
        EXPECT_EQ(status_of("stableDiffusionXL"), QStringLiteral("notFound"));
        EXPECT_EQ(status_of("trustmarkQ"), QStringLiteral("notChecked"));
        EXPECT_EQ(status_of("c2paDeclared"), QStringLiteral("notFound"));
        QString detail;
        for (QLabel* label : dialog.findChildren<QLabel*>(QStringLiteral("fileInfoWatermarkCheckDetail"))) {
            if (label->property("watermarkCheck").toString() == QLatin1String("stableDiffusion2")) {
                detail = label->text();
            }
        }
        // Only the ending is compared, because JPEG compression is lossy and may flip some of the
        // 32 bits. An absent row leaves the string empty and fails here too.
        EXPECT_TRUE(detail.endsWith(QStringLiteral(" of 32 bits match."))) << detail.toStdString();
        // Scanning again by the button gives the same row.
        test::dialog_child<QPushButton>(dialog, "fileInfoScanWatermarksButton").click();
        EXPECT_EQ(status_of("stableDiffusion2"), QStringLiteral("found"));
        static_cast<QDialog&>(dialog).reject();
    });
    harness.trigger(QStringLiteral("file.scan_for_watermarks"));
    // The checks above run only if the dialog opens. Without this line a dialog that never came
    // would go unnoticed.
    EXPECT_TRUE(answerer.all_answered());
}

}  // namespace
}  // namespace velmor::ui
