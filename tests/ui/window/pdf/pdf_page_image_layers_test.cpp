// Pending image layers of imported PDF pages rendered in the real window:
// the task window's rule, pixels against poppler's render of a page cairo
// wrote, the keys, stamps of kept source pages, sources that are missing,
// images over the memory budget, and the progress dialog.

#include "ui/window/pdf/pdf_page_image_layers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/model/layer.h"
#include "core/model/smart_object_placement.h"
#include "formats/own_codec_test_support.h"
#include "formats/pdf/pdf_page_reader.h"
#include "support/pdf_fixtures.h"
#include "support/window_harness.h"
#include "ui/pdf/pdf_export.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using test::read_bytes;
using test::run_command;
using test::ScratchFolder;
using test::shell_quoted;
using test::WindowHarness;

// Metadata key that marks a layer whose image has not been rendered yet. The tests use it both to
// find such layers and to check that the render pass removed it, whether or not the layer got
// pixels.
constexpr char kPending[] = "velmor.pdf.pending_image_render";
// Metadata key that reads "velmor_raster" once a layer's pixels come from the render pass. A layer
// that was given up on still has the key, but with another value, so the tests read it with at()
// and compare.
constexpr char kRaster[] = "velmor.smart_object.raster_status";

// One row of the table below. A ram_mb of -1 stands for unknown memory, which leaves the 1 GiB
// floor as the budget.
struct WindowCase {
    std::uint64_t page_bytes;
    int threads;
    std::int64_t ram_mb;
    unsigned window;
};

// The expected window is the smaller of two limits, and at least 1: half the threads, with threads
// capped at 8, and n, the memory budget divided by twice the page bytes. For the first row the
// budget is 16384 / 8 = 2048 MiB and a task takes 2 x 34,799,360 bytes, so n is about 30.9 and the
// thread limit of 4 decides.
TEST(PdfPageImageLayers, TaskWindowFollowsThreadsAndMemory) {
    const WindowCase cases[] = {
        {34'799'360, 8, 16384, 4},                  // A4 at 300 ppi: n is about 30.9
        {34'799'360, 1, 16384, 1},                  // one thread
        {34'799'360, 3, 16384, 1},                  // 3 / 2 = 1
        {34'799'360, 16, 16384, 4},                 // threads past 8 count as 8
        {34'799'360, 0, 16384, 1},                  // an unknown thread count
        {0, 8, 16384, 4},                           // empty pages count as one byte
        {std::uint64_t{1} << 30, 8, -1, 1},         // 2 GiB per task, 1 GiB floor: n = 0.5
        {std::uint64_t{1} << 28, 8, -1, 2},         // 1 GiB floor: n = 2
        {std::uint64_t{1} << 28, 8, 4096, 2},       // RAM / 8 below the floor
        {std::uint64_t{1} << 28, 8, 65536, 4},      // RAM / 8 = 8 GiB: n = 16
    };
    for (const WindowCase& c : cases) {
        EXPECT_EQ(pdf_page_task_window(c.page_bytes, c.threads, c.ram_mb), c.window)
            << c.page_bytes << " bytes, " << c.threads << " threads, " << c.ram_mb << " MiB";
    }
    // The budget alone: an eighth of RAM, so 16 GiB gives 2 GiB, and 1 GiB when the memory is
    // unknown.
    EXPECT_EQ(pdf_page_images_memory_budget(16384), std::uint64_t{2} << 30);
    EXPECT_EQ(pdf_page_images_memory_budget(-1), std::uint64_t{1} << 30);
    // A page of 1 TiB fits no budget, yet the window must not drop to 0, or no task could ever
    // start.
    EXPECT_GE(pdf_page_task_window(std::uint64_t{1} << 40), 1U);
}

// Runs a tool with stderr folded into the captured text, so a failure shows the tool's own
// message. ASSERT returns only from this function, so callers have to check for a fatal failure
// themselves.
void must_run(const std::string& command) {
    const auto output = run_command(command + " 2>&1");
    ASSERT_EQ(output.status, 0) << command << "\n" << output.text;
}

// A 240 x 160 pt page of cairo's with a picture of ImageMagick's placed at
// (40, 30), 128 x 96 pt, and poppler's render of it at 72 ppi.
struct ImagePage {
    // Declared before pdf, whose initialiser uses the folder; members are initialised in
    // declaration order.
    ScratchFolder folder{"velmor-pdf-image-layers"};
    std::filesystem::path pdf = folder / "page.pdf";
    test::Rgba poppler;
};

// Fills the page in place and returns void, so that a test can wrap the call in
// ASSERT_NO_FATAL_FAILURE and stop when a tool is missing or fails.
void make_image_page(ImagePage& page) {
    const auto png = page.folder / "picture.png";
    // The gradient runs from top to bottom. Rotating by 90 degrees makes it run sideways but turns
    // the picture into 48 x 64, so the resize with "!" forces it back to 64 x 48 regardless of
    // aspect.
    must_run("/usr/bin/convert -size 64x48 gradient:'#ff0000-#0000ff' -rotate 90 -resize 64x48! " +
             shell_quoted(png));
    const auto svg = page.folder / "page.svg";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before rsvg-convert reads it.
    std::ofstream(svg) << "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                          "width='240pt' height='160pt' viewBox='0 0 240 160'>"
                          "<image x='40' y='30' width='128' height='96' preserveAspectRatio='none' xlink:href='"
                       << png.string() << "'/></svg>";
    must_run("/usr/bin/rsvg-convert -f pdf -o " + shell_quoted(page.pdf) + " " + shell_quoted(svg));
    // At 72 ppi one pixel is one point, so the result is 240 x 160 and page coordinates index it
    // directly. With -singlefile the name gets no page number and is just poppler.png.
    must_run("/usr/bin/pdftoppm -r 72 -png -singlefile " + shell_quoted(page.pdf) + " " +
             shell_quoted(page.folder / "poppler"));
    page.poppler = test::magick_rgba(page.folder / "poppler.png");
}

// Imports the page with default options. The image layers come back marked as pending and without
// pixels; rendering them is left to the caller.
Document page_document(const std::filesystem::path& pdf) {
    const test::Bytes bytes = read_bytes(pdf);
    pdf::VectorReadOptions options;
    return pdf::read_page_as_vectors(bytes, options).document;
}

// Depth-first search for a layer that still has the pending key, looking at children before the
// layer itself. Null therefore means that nothing at any depth is pending. The pointer refers into
// the layer vectors, so tests keep the id and look the layer up again after a render.
Layer* first_image_layer(std::vector<Layer>& layers) {
    for (Layer& layer : layers) {
        if (Layer* inner = first_image_layer(layer.children())) {
            return inner;
        }
        if (layer.metadata().contains(kPending)) {
            return &layer;
        }
    }
    return nullptr;
}

TEST(PdfPageImageLayers, PendingImagesGetPixelsThatMatchPoppler) {
    ImagePage page;
    ASSERT_NO_FATAL_FAILURE(make_image_page(page));
    Document document = page_document(page.pdf);
    Layer* image = first_image_layer(document.layers());
    ASSERT_NE(image, nullptr);
    const std::uint64_t id = image->id();
    // The import must leave the layer empty, otherwise the pixel checks below would prove nothing
    // about the render pass.
    ASSERT_EQ(image->pixels().width(), 0);

    WindowHarness harness;
    // With no delay the progress dialog appears even for this one small image. The setting is
    // static and would carry over to later tests, so it is put back to -1 right after the render.
    MainWindow::set_open_progress_delay_ms(0);
    render_pending_pdf_image_layers(harness.window(), document);
    MainWindow::set_open_progress_delay_ms(-1);
    EXPECT_TRUE(harness.window().open_progress_stats().dialogs.contains(QStringLiteral("pdfPageImagesProgressDialog")));
    // The dialog was recorded as shown, but no progress may remain current once the call has
    // returned.
    EXPECT_EQ(harness.window().current_open_progress(), nullptr);

    const Layer* rendered = document.find_layer(id);
    ASSERT_NE(rendered, nullptr);
    EXPECT_FALSE(rendered->metadata().contains(kPending));
    ASSERT_TRUE(rendered->metadata().contains(kRaster));
    EXPECT_EQ(rendered->metadata().at(kRaster), "velmor_raster");
    const Rect bounds = rendered->bounds();
    EXPECT_NEAR(bounds.x, 40, 1);
    EXPECT_NEAR(bounds.y, 30, 1);
    // The size may differ by 2 where the position may differ by 1, since each edge can round
    // outwards by a pixel.
    EXPECT_NEAR(bounds.width, 128, 2);
    EXPECT_NEAR(bounds.height, 96, 2);

    // Inside the picture (two pixels off its edges) every channel lies within
    // a few levels of poppler's; both resample the 64 x 48 source.
    const test::Rgba ours = test::rgba_of(rendered->pixels());
    ASSERT_EQ(page.poppler.width, 240);
    int compared = 0;
    int worst = 0;
    // The picture covers x 40 to 167 and y 30 to 125, so two pixels inside it is x 42 to 165 and y
    // 32 to 123.
    for (int y = 32; y < 124; ++y) {
        for (int x = 42; x < 166; ++x) {
            // The layer's buffer starts at its bounds, while poppler's image covers the whole
            // page. With bounds.x at 40, page column 42 is column 2 of the layer.
            const int lx = x - bounds.x;
            const int ly = y - bounds.y;
            // Guards the indexing below, because the bounds were only checked to within a pixel or
            // two and by checks that do not stop the test.
            ASSERT_TRUE(lx >= 0 && ly >= 0 && lx < ours.width && ly < ours.height);
            for (int c = 0; c < 3; ++c) {
                const int a = ours.pixels[(static_cast<std::size_t>(ly) * ours.width + lx) * 4 + c];
                const int b = page.poppler.pixels[(static_cast<std::size_t>(y) * 240 + x) * 4 + c];
                worst = std::max(worst, std::abs(a - b));
            }
            EXPECT_EQ(ours.pixels[(static_cast<std::size_t>(ly) * ours.width + lx) * 4 + 3], 255);
            ++compared;
        }
    }
    // The loops visit 124 x 92 = 11,408 pixels.
    EXPECT_GT(compared, 10000);
    EXPECT_LE(worst, 24);

    // A second pass finds nothing pending and leaves the pixels alone.
    const PixelBuffer before = rendered->pixels();
    render_pending_pdf_image_layers(harness.window(), document);
    EXPECT_EQ(test::rgba_of(document.find_layer(id)->pixels()), test::rgba_of(before));
}

// Emptying the smart object store takes away the image's source. The layer must stop being
// pending, so that it is not tried again, but must keep its pixels and bounds and must not be
// marked as rendered.
TEST(PdfPageImageLayers, MissingSourceLosesTheKeyAndKeepsItsPixels) {
    ImagePage page;
    ASSERT_NO_FATAL_FAILURE(make_image_page(page));
    Document document = page_document(page.pdf);
    Layer* image = first_image_layer(document.layers());
    ASSERT_NE(image, nullptr);
    const std::uint64_t id = image->id();
    // Small marker pixels and bounds unlike those of the placed picture, so any render or reset of
    // the layer would show.
    PixelBuffer marker(3, 2, PixelFormat::rgba8());
    marker.clear(77);
    image->set_pixels(marker);
    image->set_bounds(Rect{5, 6, 3, 2});
    document.metadata().smart_object_store = SmartObjectStore{};

    WindowHarness harness;
    render_pending_pdf_image_layers(harness.window(), document);
    const Layer* kept = document.find_layer(id);
    EXPECT_FALSE(kept->metadata().contains(kPending));
    EXPECT_NE(kept->metadata().at(kRaster), "velmor_raster");
    EXPECT_EQ((kept->bounds()), (Rect{5, 6, 3, 2}));
    EXPECT_EQ(test::rgba_of(kept->pixels()), test::rgba_of(marker));
}

TEST(PdfPageImageLayers, AnImageOverTheBudgetStaysEmptyWithOneNote) {
    ImagePage page;
    ASSERT_NO_FATAL_FAILURE(make_image_page(page));
    Document document = page_document(page.pdf);
    Layer* image = first_image_layer(document.layers());
    ASSERT_NE(image, nullptr);
    const std::uint64_t id = image->id();
    image->set_name("Scan");

    WindowHarness harness;
    QList<QString> notes;
    PendingPdfImagesOptions options;
    // The source alone takes 64 x 48 x 4 = 12,288 bytes.
    options.memory_budget = 1024;  // far below 64 x 48 x 4 plus the render
    options.notes = &notes;
    Document* const documents[] = {&document};
    render_pending_pdf_image_layers(harness.window(), documents, options);
    const Layer* left = document.find_layer(id);
    EXPECT_FALSE(left->metadata().contains(kPending));
    EXPECT_NE(left->metadata().at(kRaster), "velmor_raster");
    EXPECT_EQ(left->pixels().width(), 0);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes.front(), QStringLiteral("The image of layer \"Scan\" needs more memory than the import allows "
                                            "and was left empty."));
}

// ImageMagick's PDF of a JPEG: one full-page image, kept as its source page.
std::shared_ptr<const PdfSourcePage> scanned_source_page(const ScratchFolder& folder) {
    test::write_scanned_pdf(folder.path, "scan", 160, 120);
    const pdf::PageReader reader(read_bytes(folder / "scan.pdf"), "");
    // Pages count from 0. The record is shared, so it outlives the reader that made it.
    return reader.probe_page(0).source_page;
}

// Stamping does not depend on there being images to render: these documents have one ordinary
// pixel layer, and only stamp_sources decides.
TEST(PdfPageImageLayers, DocumentsWithoutPendingLayersAreStampedOnlyWhenAsked) {
    ScratchFolder folder("velmor-pdf-image-stamps");
    const std::shared_ptr<const PdfSourcePage> record = scanned_source_page(folder);
    ASSERT_NE(record, nullptr);
    ASSERT_FALSE(record->stamped);
    // Both documents start from the same shared record, which is not stamped.
    const auto scanned = [&] {
        Document document(160, 120, PixelFormat::rgba8());
        PixelBuffer pixels(160, 120, PixelFormat::rgba8());
        pixels.clear(200);
        document.add_pixel_layer("Page", std::move(pixels));
        document.metadata().pdf_source_page = record;
        return document;
    };

    WindowHarness harness;
    Document stamped = scanned();
    Document untouched = scanned();
    Document* const first[] = {&stamped};
    render_pending_pdf_image_layers(harness.window(), first, PendingPdfImagesOptions{});
    ASSERT_NE(stamped.metadata().pdf_source_page, nullptr);
    EXPECT_TRUE(stamped.metadata().pdf_source_page->stamped);
    EXPECT_EQ(stamped.metadata().pdf_source_page->document_width, 160);

    PendingPdfImagesOptions no_stamps;
    no_stamps.stamp_sources = false;
    Document* const second[] = {&untouched};
    render_pending_pdf_image_layers(harness.window(), second, no_stamps);
    // Compares pointers, not contents: without stamping the document must still hold the very same
    // record.
    EXPECT_EQ(untouched.metadata().pdf_source_page, record);
}

TEST(PdfPageImageLayers, ImportedPagesRenderTogetherAndStampOnlyUnmerged) {
    ImagePage page;
    ASSERT_NO_FATAL_FAILURE(make_image_page(page));
    const std::shared_ptr<const PdfSourcePage> record = scanned_source_page(page.folder);
    ASSERT_NE(record, nullptr);
    // The documents are built anew for each mode, because a render uses up the pending keys. The
    // shared record is reused on purpose: if mode 0 stamped it in place instead of giving the
    // document its own, mode 1 would find it stamped and fail below.
    for (const PdfPagesMerge mode : {0, 1}) {
        Document first = page_document(page.pdf);
        first.metadata().pdf_source_page = record;
        std::vector<PdfImportedDocument> pages;
        pages.push_back({page_document(page.pdf), QStringLiteral("Page 2")});
        pages.push_back({page_document(page.pdf), QStringLiteral("Page 3")});
        WindowHarness harness;
        render_imported_pdf_pages(harness.window(), first, pages, mode);
        for (Document* document : {&first, &pages[0].document, &pages[1].document}) {
            EXPECT_EQ(first_image_layer(document->layers()), nullptr) << "mode " << mode;
            // Counts top-level layers only, so the one rendered image must also not sit inside a
            // group.
            int rasters = 0;
            for (const Layer& layer : document->layers()) {
                const auto found = layer.metadata().find(kRaster);
                rasters += found != layer.metadata().end() && found->second == "velmor_raster" ? 1 : 0;
            }
            EXPECT_EQ(rasters, 1) << "mode " << mode;
        }
        // Only the first document carries a source page record; it must be stamped in mode 0 and
        // left as it was in mode 1.
        EXPECT_EQ(first.metadata().pdf_source_page->stamped, mode == 0);
    }
}

// pdfimages -list without its header and object numbers.
std::string listed_images(const std::filesystem::path& pdf) {
    std::istringstream lines(run_command("/usr/bin/pdfimages -list " + shell_quoted(pdf)).text);
    std::string line;
    std::string rows;
    int number = 0;
    while (std::getline(lines, line)) {
        // The first two lines are the column titles and the dashes under them.
        if (++number > 2) {
            std::istringstream fields(line);
            std::string field;
            std::vector<std::string> kept;
            while (fields >> field) {
                kept.push_back(field);
            }
            // page num type width height color comp bpc enc interp [object id] x-ppi y-ppi size ratio
            if (kept.size() >= 10) {
                // Keeps page to interp and drops the rest. Rejoining the fields with single spaces
                // also evens out the column padding, so the lists of two files can be compared as
                // text.
                for (std::size_t i = 0; i < 10; ++i) {
                    rows += kept[i] + " ";
                }
                rows += "\n";
            }
        }
    }
    return rows;
}

// Round trip from import through render to export. The export must reuse the original JPEG stream,
// since encoding it again would change its bytes even if the page looked the same.
TEST(PdfPageImageLayers, AnUnchangedScannedPageIsWrittenWithItsOwnJpeg) {
    ScratchFolder folder("velmor-pdf-image-round-trip");
    test::write_scanned_pdf(folder.path, "scan", 160, 120);
    const test::Bytes bytes = read_bytes(folder / "scan.pdf");
    const pdf::PageReader reader(bytes, "");
    Document document = pdf::read_page_as_vectors(bytes, pdf::VectorReadOptions{}).document;
    ASSERT_EQ(document.width(), 160);
    document.metadata().pdf_source_page = reader.probe_page(0).source_page;
    ASSERT_NE(document.metadata().pdf_source_page, nullptr);

    WindowHarness harness;
    // The render has to come before the export, as this is the step that stamps the source page
    // record.
    render_pending_pdf_image_layers(harness.window(), document);
    ASSERT_EQ(first_image_layer(document.layers()), nullptr);
    ASSERT_TRUE(document.metadata().pdf_source_page->stamped);

    const auto again = folder / "again.pdf";
    std::vector<std::string> notes;
    write_pdf_document_file(document, QString::fromStdString(again.string()), PdfExportOptions{}, &notes);
    const std::string before = listed_images(folder / "scan.pdf");
    // Makes sure the list is not empty and really names a JPEG; two empty lists would also be
    // equal. The spaces match a whole field, because each one is followed by a space.
    EXPECT_NE(before.find(" jpeg "), std::string::npos) << before;
    EXPECT_EQ(listed_images(again), before);
    // With -j, pdfimages writes JPEG streams out as they are stored, so comparing the extracted
    // files compares the embedded data itself.
    ASSERT_EQ(run_command("/usr/bin/pdfimages -j " + shell_quoted(folder / "scan.pdf") + " " +
                          shell_quoted(folder / "first") + " && /usr/bin/pdfimages -j " + shell_quoted(again) + " " +
                          shell_quoted(folder / "second"))
                  .status,
              0);
    const test::Bytes first = read_bytes(folder / "first-000.jpg");
    // Without this check, two empty files would pass the comparison.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(read_bytes(folder / "second-000.jpg"), first);
}

}  // namespace
}  // namespace velmor::ui
