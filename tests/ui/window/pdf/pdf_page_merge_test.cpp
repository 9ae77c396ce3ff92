// Pages of a multi-page PDF import merged in the real window: the artboard
// grid, page folders with their page rectangles and visibility, a single
// page, and kept source pages stamped under the merged page's layer.

#include "ui/window/pdf/pdf_page_merge.h"

#include <gtest/gtest.h>

#include <string>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "formats/own_codec_test_support.h"
#include "formats/pdf/pdf_page_reader.h"
#include "support/pdf_fixtures.h"
#include "support/window_harness.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// Builds a document of one pixel layer filled through clear with the shade. The shade also goes
// into the layer name, so page(500, 700, 3) holds a layer called "Shape 3". The pixel buffer is
// moved into the document.
Document page(int width, int height, std::uint8_t shade) {
    Document document(width, height, PixelFormat::rgba8());
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    pixels.clear(shade);
    document.add_pixel_layer("Shape " + std::to_string(shade), std::move(pixels));
    return document;
}

TEST(PdfPageMerge, LayoutTable) {
    struct Case {
        int pages, width, height, mode;
        int columns, rows, canvas_width, canvas_height;
    };
    // With mode 2 the pages form a grid with a gap of 100 pixels: five pages of 600 x 800 take 3
    // columns and 2 rows, so the canvas is 3 * 600 + 2 * 100 = 2000 wide and 2 * 800 + 100 = 1700
    // high. Mode 1 gives one cell of the page size whatever the page count, and zero pages of zero
    // size still give a 1 x 1 canvas.
    const Case cases[] = {
        {5, 600, 800, 2, 3, 2, 2000, 1700},
        {1, 600, 800, 2, 1, 1, 600, 800},
        {4, 10, 10, 2, 2, 2, 120, 120},
        {3, 600, 800, 1, 1, 1, 600, 800},
        {0, 0, 0, 1, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        const PdfMergeLayout layout = pdf_merge_layout(c.pages, c.width, c.height, c.mode);
        EXPECT_EQ(layout.columns, c.columns) << c.pages;
        EXPECT_EQ(layout.rows, c.rows) << c.pages;
        EXPECT_EQ(layout.width, c.canvas_width) << c.pages;
        EXPECT_EQ(layout.height, c.canvas_height) << c.pages;
    }
    // Offsets take a page index from zero and fill the grid row by row. With 3 columns, index 3
    // starts the second row at y = 800 + 100 = 900, and index 4 sits one cell further at x = 600 +
    // 100 = 700. In mode 1 the pages share the origin.
    const PdfMergeLayout five = pdf_merge_layout(5, 600, 800, 2);
    EXPECT_EQ(pdf_merge_page_offset(five, 3, 2), QPoint(0, 900));
    EXPECT_EQ(pdf_merge_page_offset(five, 4, 2), QPoint(700, 900));
    EXPECT_EQ(pdf_merge_page_offset(five, 4, 1), QPoint(0, 0));
}

TEST(PdfPageMerge, FivePagesBecomeArtboardsInAGrid) {
    WindowHarness harness;
    Document document = page(600, 800, 1);
    std::vector<PdfImportedDocument> pages;
    // The added pages are 500 x 700, smaller than the first, so the grid below shows that cells
    // are sized by the largest page: 500-pixel cells would put the second column at x = 600, not
    // 700.
    for (int i = 2; i <= 5; ++i) {
        pages.push_back({page(500, 700, static_cast<std::uint8_t>(i)), QStringLiteral("Page %1").arg(i)});
    }
    merge_imported_pdf_pages(harness.window(), document, QString(), pages, 2, true);
    // The merge takes the list by reference and leaves it empty, so a caller can't use the
    // imported pages afterwards.
    EXPECT_TRUE(pages.empty());
    EXPECT_EQ(document.width(), 2000);
    EXPECT_EQ(document.height(), 1700);
    EXPECT_TRUE(document.metadata().artboard_settings.has_value());
    ASSERT_EQ(document.layers().size(), 5U);
    // The first page is on top (the last layer), the fifth at the bottom.
    const Layer& first = document.layers().back();
    const Layer& fifth = document.layers().front();
    EXPECT_EQ(first.name(), "Page 1");
    EXPECT_EQ(fifth.name(), "Page 5");
    ASSERT_TRUE(first.artboard().has_value());
    ASSERT_TRUE(fifth.artboard().has_value());
    EXPECT_EQ(first.artboard()->background, ArtboardBackground::white);
    const Layer& fourth = document.layers()[1];
    EXPECT_EQ(fourth.name(), "Page 4");
    EXPECT_EQ(fourth.artboard()->bounds.x, 0);
    EXPECT_EQ(fourth.artboard()->bounds.y, 900);
    EXPECT_EQ(fifth.artboard()->bounds.x, 700);
    EXPECT_EQ(fifth.artboard()->bounds.y, 900);
    // The page's own layer is moved along with its artboard. Its bounds are in canvas coordinates,
    // so they read 700, 900 and not 0, 0 relative to the artboard.
    ASSERT_EQ(fifth.children().size(), 1U);
    EXPECT_EQ(fifth.children().front().bounds().x, 700);
    EXPECT_EQ(fifth.children().front().bounds().y, 900);
    // The active layer must be one inside a page and not the artboard group around it.
    ASSERT_TRUE(document.active_layer_id().has_value());
    const Layer* active = document.find_layer(*document.active_layer_id());
    ASSERT_NE(active, nullptr);
    EXPECT_NE(active->kind(), LayerKind::group);
}

TEST(PdfPageMerge, PageFoldersShowOnlyTheFirstPage) {
    WindowHarness harness;
    Document document = page(300, 200, 1);
    std::vector<PdfImportedDocument> pages;
    pages.push_back({page(250, 200, 2), QStringLiteral("Second")});
    pages.push_back({page(300, 400, 3), QStringLiteral("Third")});
    merge_imported_pdf_pages(harness.window(), document, QStringLiteral("First"), pages, 1, true);
    // Mode 1 stacks the pages at the origin, so the canvas takes the largest width and the largest
    // height separately: 300 from the first and third pages, 400 from the third.
    EXPECT_EQ(document.width(), 300);
    EXPECT_EQ(document.height(), 400);
    ASSERT_EQ(document.layers().size(), 3U);
    const char* names[] = {"Third", "Second", "First"};
    // Layers run from bottom to top, so the pages appear in reverse. Each rectangle is
    // "x,y,width,height" of the page itself and not of the canvas: the second page keeps 250 x 200
    // on a 300 x 400 canvas.
    const char* rects[] = {"0,0,300,400", "0,0,250,200", "0,0,300,200"};
    for (std::size_t i = 0; i < 3; ++i) {
        const Layer& folder = document.layers()[i];
        EXPECT_EQ(folder.name(), names[i]);
        EXPECT_EQ(folder.kind(), LayerKind::group);
        EXPECT_EQ(folder.blend_mode(), BlendMode::pass_through);
        EXPECT_EQ(folder.visible(), i == 2) << names[i];
        ASSERT_TRUE(folder.metadata().contains("velmor.pdf.page_rect"));
        EXPECT_EQ(folder.metadata().at("velmor.pdf.page_rect"), rects[i]);
        EXPECT_EQ(folder.children().size(), 1U);
    }
}

TEST(PdfPageMerge, OnePageKeepsItsSizeAndItsSourcePageIsStamped) {
    test::ScratchFolder folder("velmor-pdf-page-merge");
    test::write_scanned_pdf(folder.path, "scan", 160, 120);
    const pdf::PageReader reader(test::read_bytes(folder / "scan.pdf"), "");
    const std::shared_ptr<const PdfSourcePage> record = reader.probe_page(0).source_page;
    // The rest of the test rests on a kept source page, so it stops here if the reader found none
    // in the scanned file.
    ASSERT_NE(record, nullptr);

    WindowHarness harness;
    Document document = page(160, 120, 9);
    document.metadata().pdf_source_page = record;
    std::vector<PdfImportedDocument> none;
    merge_imported_pdf_pages(harness.window(), document, QString(), none, 1, false);
    EXPECT_EQ(document.width(), 160);
    EXPECT_EQ(document.height(), 120);
    ASSERT_EQ(document.layers().size(), 1U);
    EXPECT_EQ(document.layers().front().name(), "Page 1");
    // The kept page is filed under the id of the layer that the merge made for it, so the id has
    // to be read after the merge. The stamp also holds the document size, here the unchanged 160 x
    // 120.
    const std::uint64_t group = document.layers().front().id();
    ASSERT_EQ(document.metadata().pdf_page_sources.count(group), 1U);
    const auto& stamped = document.metadata().pdf_page_sources.at(group);
    EXPECT_TRUE(stamped->stamped);
    EXPECT_EQ(stamped->document_width, 160);
    EXPECT_EQ(stamped->document_height, 120);
}

}  // namespace
}  // namespace velmor::ui
