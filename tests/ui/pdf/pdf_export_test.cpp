// Image-page PDF export end to end in process: pages rendered, encoded on
// their own threads and written in document order, read back by poppler and
// checked by qpdf; kept source streams passed through byte for byte; cancel
// and refusals leaving the target as it was; page expansion and the finishing
// pass of the entry points.

#include "ui/pdf/pdf_export.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <filesystem>
#include <string>
#include <vector>

#include "core/model/bit_depth.h"
#include "core/model/layer.h"
#include "formats/metadata/file_info_fields.h"
#include "formats/pdf/pdf_photoshop_layers.h"
#include "formats/own_codec_test_support.h"
#include "support/layer_fixtures.h"
#include "ui/export/export_images.h"
#include "ui/export/flat_image_writer.h"
#include "ui/export/image_save_options.h"
#include "ui/shell/preferences.h"
#include "ui/pdf/pdf_source_pages.h"

namespace velmor::ui {
namespace {

using velmor::test::read_bytes;
using velmor::test::run_command;
using velmor::test::shell_quoted;

// Builds small documents in memory, exports them to PDF through the public entry points and judges
// the files from outside. Some checks search the raw bytes for exact PDF syntax, others run qpdf
// and the poppler tools, so the writer is not only measured against itself. The fixture gives a
// test its own temporary folder, and counting the files there shows whether an export left
// anything beside its target. Many expected numbers follow from a resolution of 300 ppi, where one
// pixel is 72 / 300 = 0.24 points.
PixelBuffer solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        auto row = pixels.row(y);
        for (int x = 0; x < width; ++x) {
            // Four bytes make a pixel, so pixel 2 of a row starts at byte 8.
            row[x * 4] = r;
            row[x * 4 + 1] = g;
            row[x * 4 + 2] = b;
            row[x * 4 + 3] = a;
        }
    }
    return pixels;
}

// Sets no resolution, so page sizes follow the document's default. The expectations count on 300
// ppi, where 300 pixels give a page 72 points wide.
Document solid_document(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Document document(width, height, PixelFormat::rgba8());
    document.add_layer(test::placed_layer(1, solid(width, height, r, g, b)));
    return document;
}

class PdfExport : public ::testing::Test {
protected:
    [[nodiscard]] QString path(const char* name) const { return folder_.filePath(QString::fromLatin1(name)); }
    [[nodiscard]] static std::filesystem::path fs(const QString& path) { return path.toStdString(); }
    // Built from the byte range and not from a C string, so zero bytes inside compressed streams
    // do not cut the text short and find() reaches the whole file.
    [[nodiscard]] static std::string text_of(const QString& path) {
        const auto bytes = read_bytes(fs(path));
        return std::string(bytes.begin(), bytes.end());
    }
    // Counts what is on disk at the time of the call. PNG files rendered by poppler land in the
    // same folder, so a test counts before rendering or removes them first.
    [[nodiscard]] int entries() const { return static_cast<int>(QDir(folder_.path()).entryList(QDir::Files).size()); }
    // qpdf also exits with a nonzero status when it has only warnings, so these fail the test too.
    // The redirect puts its messages into the failure text.
    static void check_with_qpdf(const QString& file) {
        const auto report = run_command("qpdf --check " + shell_quoted(fs(file)) + " 2>&1");
        EXPECT_EQ(report.status, 0) << report.text;
    }
    // The page rendered by poppler at `ppi` as RGBA, through its cairo
    // backend: pdftoppm's Splash smooths images even at one device pixel per sample.
    static test::Rgba poppler_page(const QString& file, int page, int ppi) {
        const std::string prefix = fs(file).string() + ".page";
        // With -singlefile the tool adds no page number to the name, only ".png" to the prefix,
        // which is the name read back below. Giving the same page as first and last limits the run
        // to one page.
        run_command("pdftocairo -png -r " + std::to_string(ppi) + " -f " + std::to_string(page) + " -l " +
                    std::to_string(page) + " -singlefile " + shell_quoted(fs(file)) + " " + shell_quoted(prefix));
        return test::magick_rgba(prefix + ".png");
    }

    QTemporaryDir folder_;
};

TEST_F(PdfExport, RedCanvasIsTheDocumentedFileAndPopplerDrawsItExactly) {
    Document document(200, 100, PixelFormat::rgba8());
    PixelBuffer pixels = solid(200, 100, 255, 0, 0);
    // A green ramp from 0 to 199 along row 50 gives the flat red canvas some detail. A shifted,
    // mirrored or smoothed image would then no longer compare equal, which plain red could hide.
    for (int x = 0; x < 200; ++x) {
        pixels.row(50)[x * 4 + 1] = static_cast<std::uint8_t>(x);
    }
    document.add_layer(test::placed_layer(1, std::move(pixels)));
    const QString target = path("red.pdf");
    write_pdf_document_file(document, target, PdfExportOptions{}, nullptr);
    const std::string file = text_of(target);
    // The header is 15 bytes: nine for the version line, then a percent sign, four bytes above 127
    // and a newline. Such high bytes tell transfer programs that the file is binary.
    EXPECT_TRUE(file.starts_with(std::string("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", 15)));
    // At 300 ppi, 200 by 100 pixels make 200 * 72 / 300 = 48 by 24 points. The drawing matrix
    // below scales the unit square of the image to the same size.
    EXPECT_NE(file.find("/MediaBox [0 0 48 24]"), std::string::npos);
    EXPECT_NE(file.find("q 48 0 0 24 0 0 cm /Im0 Do Q\n"), std::string::npos);
    // Seven entries are the free entry 0 and six objects, which is why the trailer gives /Size 7
    // and can name object 6 as the last one.
    EXPECT_NE(file.find("xref\n0 7\n"), std::string::npos);
    EXPECT_NE(file.find("trailer\n<< /Size 7 /Root 1 0 R /Info 6 0 R >>"), std::string::npos);
    EXPECT_NE(file.find("<< /Creator (Velmor) /Producer (Velmor) >>"), std::string::npos);
    // Has to come before poppler_page(), which writes a PNG into the same folder.
    EXPECT_EQ(entries(), 1);
    check_with_qpdf(target);
    // Rendering at the document's own 300 ppi maps one sample to one device pixel, so the
    // comparison can be exact and needs no tolerance.
    const test::Rgba drawn = poppler_page(target, 1, 300);
    const test::Rgba ours = test::rgba_of(document.layers()[0].pixels());
    EXPECT_EQ(drawn.width, 200);
    EXPECT_EQ(drawn.height, 100);
    ASSERT_EQ(drawn.pixels.size(), ours.pixels.size());
    EXPECT_EQ(drawn.pixels, ours.pixels);
}

TEST_F(PdfExport, PagesKeepDocumentOrderWhateverFinishesFirst) {
    // The first pages are the largest, so later jobs end first.
    const struct {
        int size;
        std::uint8_t r, g, b;
    } pages[] = {{900, 255, 0, 0}, {600, 0, 255, 0}, {30, 0, 0, 255}, {20, 255, 255, 0}, {10, 0, 255, 255}};
    std::vector<Document> documents;
    for (const auto& page : pages) {
        documents.push_back(solid_document(page.size, page.size, page.r, page.g, page.b));
    }
    // The pointers are taken only after the last push_back, because a growing vector moves its
    // documents and would leave earlier pointers dangling.
    std::vector<const Document*> list;
    for (const Document& document : documents) {
        list.push_back(&document);
    }
    const QString target = path("order.pdf");
    std::vector<int> asked;
    // The callback gets page numbers that start at 1, and returning true lets the export go on.
    // The order of the calls is recorded and checked apart from the order of the pages in the
    // file.
    ASSERT_TRUE(write_image_pages(list, target, PdfExportOptions{}, [&](int page, int total) {
        EXPECT_EQ(total, 5);
        asked.push_back(page);
        return true;
    }));
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 3, 4, 5}));
    check_with_qpdf(target);
    for (int index = 0; index < 5; ++index) {
        // Poppler counts pages from 1. Width and first pixel together identify the page: the 30
        // pixel page is 7.2 points wide and comes back as 30 pixels at 300 ppi.
        const test::Rgba drawn = poppler_page(target, index + 1, 300);
        ASSERT_EQ(drawn.width, pages[index].size) << index;
        EXPECT_EQ(drawn.pixels[0], pages[index].r) << index;
        EXPECT_EQ(drawn.pixels[1], pages[index].g) << index;
        EXPECT_EQ(drawn.pixels[2], pages[index].b) << index;
    }
}

TEST_F(PdfExport, CancelAndFailuresLeaveTheTargetAsItWas) {
    std::vector<Document> documents;
    for (int i = 0; i < 10; ++i) {
        // The red value differs from page to page and stays within a byte, reaching 180 at the
        // tenth document.
        documents.push_back(solid_document(300, 300, static_cast<std::uint8_t>(i * 20), 0, 0));
    }
    std::vector<const Document*> list;
    for (const Document& document : documents) {
        list.push_back(&document);
    }
    const QString fresh = path("fresh.pdf");
    // Refusing page 3 of 10 stops the export with pages already under way. A cancel is reported by
    // the return value false, not by an exception, and the new target must not appear.
    EXPECT_FALSE(write_multipage_pdf_file(list, fresh, PdfExportOptions{}, nullptr,
                                          [](int page, int) { return page < 3; }));
    EXPECT_FALSE(QFile::exists(fresh));

    const QString existing = path("existing.pdf");
    // Three known bytes stand in for a file the user already has. The cancelled export and the
    // three failures below all aim at it, so one comparison at the end covers them.
    velmor::test::write_bytes(fs(existing), std::vector<std::uint8_t>{'o', 'l', 'd'});
    EXPECT_FALSE(write_multipage_pdf_file(list, existing, PdfExportOptions{}, nullptr,
                                          [](int page, int) { return page < 3; }));

    const Document empty;
    // The good page comes first, so the failure has to be handled in a list that also holds a page
    // that can be exported.
    const Document* with_empty[] = {list[0], &empty};
    const struct {
        const char* what;
        std::function<void()> run;
        const char* message;
    } cases[] = {
        {"no documents", [&] { write_multipage_pdf_file({}, existing, PdfExportOptions{}, nullptr); },
         "There are no pages to export."},
        {"empty canvas", [&] { write_multipage_pdf_file(with_empty, existing, PdfExportOptions{}, nullptr); },
         "The document could not be rendered for PDF export."},
        {"empty single", [&] { write_pdf_document_file(empty, existing, PdfExportOptions{}, nullptr); },
         "The document could not be rendered for PDF export."},
    };
    for (const auto& c : cases) {
        // A run that returns normally reaches ADD_FAILURE, so a missing exception is reported with
        // the name of the case and the loop goes on. An exception not derived from
        // std::runtime_error is not caught here and fails the whole test.
        try {
            c.run();
            ADD_FAILURE() << c.what;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message) << c.what;
        }
    }
    EXPECT_EQ(text_of(existing), "old");
    // The one file is existing.pdf. A partly written file left by a cancel or a failure would
    // raise the count.
    EXPECT_EQ(entries(), 1);
}

TEST_F(PdfExport, APasswordProtectsTheFileAndTheInfoCarriesTheFileInfo) {
    Document document = solid_document(40, 20, 10, 200, 30);
    const metadata::FileInfoFields before = metadata::read_fields(document.file_info());
    metadata::FileInfoFields after = before;
    after.title = "T";
    after.authors = {"a", "b"};
    after.description = "D";
    after.keywords = {"k1", "k2"};
    ASSERT_TRUE(metadata::apply_fields(document.file_info(), before, after));
    const QString plain = path("plain.pdf");
    write_pdf_document_file(document, plain, PdfExportOptions{}, nullptr);
    const std::string file = text_of(plain);
    // The strings are UTF-16 in big-endian order behind the mark FEFF, written as hex. The authors
    // are joined by a semicolon and a space, so "a" and "b" become 0061 003B 0020 0062.
    EXPECT_NE(file.find("/Title <FEFF0054> /Author <FEFF0061003B00200062> /Subject <FEFF0044> /Keywords "),
              std::string::npos);
    const std::string shown = run_command("pdfinfo " + shell_quoted(fs(plain))).text;
    for (const char* line :
         {"Title:           T\n", "Author:          a; b\n", "Subject:         D\n", "Keywords:        k1; k2\n"}) {
        EXPECT_NE(shown.find(line), std::string::npos) << line << shown;
    }

    // The password is taken in its compatibility form: the ligature opens as "fi".
    PdfExportOptions options;
    options.password = QStringLiteral("se\uFB01cret");
    const QString locked = path("locked.pdf");
    std::vector<std::string> notes;
    write_pdf_document_file(document, locked, options, &notes);
    EXPECT_TRUE(notes.empty());
    // The title's hex string from the plain file must not show up in the locked one, as encryption
    // covers the document information and not just the page content.
    EXPECT_EQ(text_of(locked).find("<FEFF0054>"), std::string::npos);
    const std::string unlock = "'seficret'";
    const auto check = run_command("qpdf --check --password=" + unlock + " " + shell_quoted(fs(locked)) + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.text;
    const std::string opened = run_command("pdfinfo -upw " + unlock + " " + shell_quoted(fs(locked))).text;
    EXPECT_NE(opened.find("Title:           T\n"), std::string::npos) << opened;
    EXPECT_NE(opened.find("algorithm:AES-256"), std::string::npos) << opened;
    // The counterpart to the successful calls: without a password pdfinfo must refuse the file.
    EXPECT_NE(run_command("pdfinfo " + shell_quoted(fs(locked)) + " 2>&1").status, 0);
    // The extra arguments are pasted straight in front of the file name, so a caller that passes
    // any must end them with a space.
    const auto render = [&](const QString& file, const std::string& extra) {
        const std::string prefix = fs(file).string() + ".render";
        run_command("pdftocairo -png -r 300 -singlefile " + extra + shell_quoted(fs(file)) + " " +
                    shell_quoted(prefix));
        return test::magick_rgba(prefix + ".png").pixels;
    };
    // Comparing the decoded pixels shows that the password changes how the page is stored but not
    // how it looks.
    EXPECT_EQ(render(locked, "-upw " + unlock + " "), render(plain, ""));
    // Both rendered images are removed so that entries() at the end counts just the two PDF files.
    QFile::remove(plain + ".render.png");
    QFile::remove(locked + ".render.png");

    // Several pages take the same road.
    const Document second = solid_document(20, 20, 0, 0, 255);
    const Document* both[] = {&document, &second};
    // Replaces the single-page locked file under the same name, so the page count of 2 below can
    // only come from this export.
    ASSERT_TRUE(write_multipage_pdf_file(both, locked, options, nullptr));
    EXPECT_EQ(run_command("qpdf --show-npages --password=" + unlock + " " + shell_quoted(fs(locked))).text, "2\n");
    EXPECT_EQ(entries(), 2);
}

TEST_F(PdfExport, DownsamplingStartsAboveHalfAPixelPerInch) {
    // With a target of 300 ppi, 300.4 lies within the half pixel of tolerance and keeps all 601
    // samples. At 301 the width becomes 601 * 300 / 301, about 599. At 150 the image is already
    // coarser than the target and is not enlarged.
    const struct {
        double resolution;
        int width;
    } cases[] = {{300.4, 601}, {301, 599}, {150, 601}};
    for (const auto& c : cases) {
        Document document = solid_document(601, 10, 0, 0, 255);
        document.print_settings().horizontal_resolution = c.resolution;
        document.print_settings().vertical_resolution = c.resolution;
        PdfExportOptions options;
        options.downsample_ppi = 300;
        const QString target = path("downsampled.pdf");
        write_pdf_document_file(document, target, options, nullptr);
        const std::string file = text_of(target);
        // The space after the number keeps a longer number that begins with the same digits from
        // matching.
        EXPECT_NE(file.find("/Width " + std::to_string(c.width) + " "), std::string::npos) << c.resolution;
    }
}

// A real JPEG stream as an importer keeps it, stamped against the document
// that shows its decoded pixels.
Document imported_jpeg_page(std::shared_ptr<const std::vector<std::uint8_t>>& jpeg) {
    QImage picture(64, 32, QImage::Format_RGB888);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            // The factors keep the gradient within a byte: x * 4 ends at 252 and y * 8 at 248.
            picture.setPixelColor(x, y, QColor(x * 4, y * 8, 128));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.write(picture);
    jpeg = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    // The layer takes its pixels from the decoded stream, not from the picture drawn above. JPEG
    // is lossy, so the drawn colors would not match what the kept stream shows.
    const QImage decoded = QImage::fromData(bytes, "JPEG").convertToFormat(QImage::Format_RGBA8888);
    Document document(64, 32, PixelFormat::rgba8());
    PixelBuffer pixels(64, 32, PixelFormat::rgba8());
    for (int y = 0; y < 32; ++y) {
        // Rows are copied one at a time because the image and the buffer each lay out their own
        // rows.
        std::memcpy(pixels.row(y).data(), decoded.constScanLine(y), 64 * 4);
    }
    document.add_layer(test::placed_layer(1, std::move(pixels)));
    PdfSourcePage record;
    record.data = jpeg;
    record.filter = "DCTDecode";
    record.color_space = "/DeviceRGB";
    record.width = 64;
    record.height = 32;
    // The page size is in points and unrelated to the 64 by 32 samples. The placement matrix
    // stretches the image over the full 200 by 100 page.
    record.page_width = 200;
    record.page_height = 100;
    record.placement = {200, 0, 0, 100, 0, 0};
    // Attached last, since the record is stamped against the document as it then stands, and a
    // later change to the pixels would make the page count as edited.
    attach_pdf_source_page(document, std::make_shared<const PdfSourcePage>(record));
    return document;
}

TEST_F(PdfExport, UnchangedImportedPagesKeepTheirStreamByteForByte) {
    std::shared_ptr<const std::vector<std::uint8_t>> jpeg;
    const Document document = imported_jpeg_page(jpeg);
    const std::string stream(jpeg->begin(), jpeg->end());
    const QString target = path("kept.pdf");
    write_pdf_document_file(document, target, PdfExportOptions{}, nullptr);
    std::string file = text_of(target);
    // The search text joins the end of the image dictionary, the exact length and the raw stream,
    // so one changed byte in the JPEG data or a wrong length makes it fail.
    EXPECT_NE(file.find("/Filter /DCTDecode /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream +
                        "\nendstream"),
              std::string::npos);
    // The size comes from the record. Worked out from 64 pixels at 300 ppi, the page would be only
    // 15.36 points wide.
    EXPECT_NE(file.find("/MediaBox [0 0 200 100]"), std::string::npos);
    check_with_qpdf(target);

    // Each case changes one thing about a page that was just passed through, and that alone must
    // make the exporter encode the pixels again. The smallest change flips a single bit of one
    // sample.
    const struct {
        const char* what;
        std::function<void(Document&, PdfExportOptions&)> change;
    } cases[] = {
        {"one pixel", [](Document& d, PdfExportOptions&) { d.layers()[0].pixels().row(3)[0] ^= 0x10; }},
        {"resolution", [](Document& d, PdfExportOptions&) { d.print_settings().horizontal_resolution = 200; }},
        {"kept images off", [](Document&, PdfExportOptions& o) { o.keep_original_images = false; }},
        {"downsampling", [](Document&, PdfExportOptions& o) { o.downsample_ppi = 72; }},
        {"hostile filter name",
         [](Document& d, PdfExportOptions&) {
             // The record is held through a pointer to const, so it is copied, edited and put back
             // as a new one. The pixels stay untouched, which leaves the filter name as the only
             // reason to drop the stream.
             PdfSourcePage record = *d.metadata().pdf_source_page;
             record.filter = "DCTDecode#3E#3E/OpenAction";
             d.metadata().pdf_source_page = std::make_shared<const PdfSourcePage>(record);
         }},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case keeps one change from adding to the next.
        Document changed = document;
        PdfExportOptions options;
        c.change(changed, options);
        write_pdf_document_file(changed, target, options, nullptr);
        file = text_of(target);
        EXPECT_EQ(file.find(stream), std::string::npos) << c.what;
        // No part of the altered filter name may reach the file. The page falls back to Flate data
        // made from its pixels.
        EXPECT_EQ(file.find("#3E"), std::string::npos) << c.what;
        EXPECT_NE(file.find("/Filter /FlateDecode"), std::string::npos) << c.what;
    }
}

TEST_F(PdfExport, RecognizedTextIsFoundWherePlaced) {
    Document document = solid_document(600, 300, 255, 255, 255);
    Layer text(2, "t", LayerKind::text);
    text.set_bounds({100, 50, 300, 60});
    text.metadata()["velmor.text"] = "Searchable words";
    Layer group(3, "ocr", LayerKind::group);
    group.metadata()["velmor.ocr.group"] = "";
    group.children().push_back(std::move(text));
    document.add_layer(std::move(group));
    const QString target = path("text.pdf");
    write_pdf_document_file(document, target, PdfExportOptions{}, nullptr);
    check_with_qpdf(target);
    const std::string boxes = run_command("pdftotext -bbox " + shell_quoted(fs(target)) + " -").text;
    const std::size_t word = boxes.find(">Searchable<");
    ASSERT_NE(word, std::string::npos) << boxes;
    double x_min = 0, y_min = 0;
    // The match lies at the end of the element, so the search runs backwards to the "<word" that
    // opens it and reads the corner from there. The tool measures y from the top of the page, as
    // the layer bounds do, so no flip is needed.
    std::sscanf(boxes.c_str() + boxes.rfind("<word", word), "<word xMin=\"%lf\" yMin=\"%lf\"", &x_min, &y_min);
    // 300 ppi: a pixel is 0.24 points.
    EXPECT_NEAR(x_min, 100 * 0.24, 1.0);
    EXPECT_NEAR(y_min, 50 * 0.24, 2.0);
    EXPECT_NE(boxes.find(">words<"), std::string::npos);

    PdfExportOptions without;
    without.searchable_text = false;
    write_pdf_document_file(document, target, without, nullptr);
    // Text rendering mode 3 draws nothing visible but can still be searched and selected. The page
    // content is not compressed, so the operator would be found in the raw bytes.
    EXPECT_EQ(text_of(target).find("BT 3 Tr"), std::string::npos);
}

TEST_F(PdfExport, EntryPointsExpandPagesAndNoteWhatTheyLeaveOut) {
    Document document(300, 100, PixelFormat::rgba8());
    document.add_layer(test::placed_layer(1, solid(300, 100, 0, 0, 0)));
    for (std::uint64_t id : {2u, 4u}) {
        Layer board(id, "board", LayerKind::group);
        board.set_blend_mode(BlendMode::pass_through);
        LayerArtboard record;
        // The boards cover x from 0 to 100 and from 150 to 250 on a canvas 300 pixels wide. A page
        // per board therefore differs clearly from one page of the whole canvas.
        record.bounds = {id == 2 ? 0 : 150, 0, 100, 100};
        board.set_artboard(record);
        board.children().push_back(test::placed_layer(id + 1, solid(100, 100, 0, 200, 0), record.bounds.x, 0));
        document.add_layer(std::move(board));
    }
    PdfExportOptions options;
    options.keep_layers_for_reopening = true;
    std::vector<std::string> notes;
    const QString target = path("boards.pdf");
    // The page source is left at its default, which turns the two boards into two pages. That
    // rules out keeping the layers, and the export reports this in a note instead of failing.
    write_pdf_document_file(document, target, options, &notes);
    EXPECT_NE(text_of(target).find("/Count 2"), std::string::npos);
    EXPECT_EQ(notes, std::vector<std::string>{"Layers for reopening are kept only in a PDF of one page of the whole "
                                              "canvas, so this PDF has none."});

    // One page of the canvas keeps the layers for reopening.
    options.page_source = PdfPageSource::canvas;
    notes.clear();
    write_pdf_document_file(document, target, options, &notes);
    const std::string kept = text_of(target);
    EXPECT_NE(kept.find("/Count 1"), std::string::npos);
    // 300 by 100 pixels at 0.24 points each. The brackets have inner spaces here, unlike in the
    // files without kept layers, so the search text has to follow that form.
    EXPECT_NE(kept.find("/MediaBox [ 0 0 72 24 ]"), std::string::npos);
    EXPECT_TRUE(notes.empty());
    const std::vector<std::uint8_t> kept_bytes(kept.begin(), kept.end());
    // Stops the test before the reader below is given a file without layer data.
    ASSERT_TRUE(pdf::has_photoshop_layers(kept_bytes));
    const Document reopened = pdf::read_photoshop_layers(kept_bytes, psd::ReadOptions{});
    // Counts the top level only, which is the background layer and the two board groups, three in
    // all.
    EXPECT_EQ(reopened.layers().size(), document.layers().size());
    check_with_qpdf(target);

    // A refusal of the layer data is a note, and the page is still written.
    Document deep(20, 10, PixelFormat::rgba8());
    deep.add_pixel_layer("Deep", solid(20, 10, 10, 20, 30));
    // Converted after the layer is added, so the document and its layer end up at the same 32-bit
    // depth.
    convert_document_depth(deep, BitDepth::f32);
    notes.clear();
    write_pdf_document_file(deep, target, options, &notes);
    EXPECT_EQ(notes, std::vector<std::string>{"Layers for reopening are not kept for a 32-bit document: Photoshop "
                                              "keeps them up to 16 bits."});
    EXPECT_EQ(text_of(target).find("/AdobePhotoshop"), std::string::npos);

    // Editable pages go through Qt's writer, unless every page is one plain
    // pixel layer.
    PdfExportOptions editable;
    editable.editable_layers = true;
    editable.page_source = PdfPageSource::canvas;
    write_pdf_document_file(document, target, editable, nullptr);
    // The version tells the two writers apart: 1.4 comes from Qt, while the exporter's own files
    // begin with 1.7.
    EXPECT_TRUE(text_of(target).starts_with("%PDF-1.4\n"));
    check_with_qpdf(target);
    editable.page_source = PdfPageSource::artboards;
    write_pdf_document_file(document, target, editable, nullptr);
    EXPECT_NE(text_of(target).find("/Count 2"), std::string::npos);
    check_with_qpdf(target);
    editable.page_source = PdfPageSource::canvas;
    const Document plain = solid_document(40, 40, 1, 2, 3);
    write_pdf_document_file(plain, target, editable, nullptr);
    // A single plain pixel layer has nothing more to edit, so the exporter's own writer takes
    // over: 40 * 0.24 = 9.6 points, in its bracket style without inner spaces.
    EXPECT_NE(text_of(target).find("/MediaBox [0 0 9.6 9.6]"), std::string::npos);
    // All the exports above wrote to the same target, so more than one file would mean that one of
    // them left something behind.
    EXPECT_EQ(entries(), 1);
}

TEST_F(PdfExport, TheFlatWriterTakesTheRememberedSmallestPreset) {
    QTemporaryDir settings_root;
    set_app_settings_root(settings_root.path());
    app_settings().setValue(QStringLiteral("saveOptions/pdfPreset"), QStringLiteral("smallest"));
    const ImageSaveOptions options = load_image_save_option_defaults();
    // The root is reset before the export, so the preset can reach the writer only through the
    // loaded options.
    set_app_settings_root(QString());
    const Document document = solid_document(300, 300, 255, 136, 0);
    const QString target = path("small.pdf");
    write_flat_image_file(document, target, QStringLiteral("pdf"), options, nullptr);
    const std::string file = text_of(target);
    // The preset limits the image to 150 ppi, so 300 pixels at 300 ppi become 150. The page stays
    // 72 points wide, since downsampling changes the samples and not the printed size.
    EXPECT_NE(file.find("/Width 150 /Height 150"), std::string::npos);
    EXPECT_NE(file.find("/Filter /DCTDecode"), std::string::npos);
    EXPECT_NE(file.find("/MediaBox [0 0 72 72]"), std::string::npos);
    check_with_qpdf(target);
}

}  // namespace
}  // namespace velmor::ui
