// Page documents of PDF export: which layers a page keeps, where it is
// cropped, the unwrapping of a lone artboard or imported page, the order of
// pages, and the source page each page carries.

#include "ui/pdf/pdf_page_documents.h"

#include <gtest/gtest.h>

#include "core/edit/artboards.h"
#include "core/model/layer.h"
#include "support/layer_fixtures.h"
#include "ui/pdf/pdf_export_options.h"

namespace velmor::ui {
namespace {

// Only red and alpha are written. The tests depend on the size and the alpha: 255 hides whatever
// lies below, and a lower value lets it show through.
PixelBuffer filled_rgba(int width, int height, std::uint8_t alpha) {
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        auto row = pixels.row(y);
        for (int x = 0; x < width; ++x) {
            row[x * 4 + 0] = 200;
            row[x * 4 + 3] = alpha;
        }
    }
    return pixels;
}

// The children are taken by value and moved in, first one at the bottom. The visible flag goes on
// the group alone, so children of a hidden group keep their own visible state.
Layer group(std::uint64_t id, std::vector<Layer> children, bool visible = true) {
    Layer layer(id, "group " + std::to_string(id), LayerKind::group);
    layer.set_blend_mode(BlendMode::pass_through);
    for (Layer& child : children) {
        layer.children().push_back(std::move(child));
    }
    layer.set_visible(visible);
    return layer;
}

// An artboard is a group layer with a LayerArtboard record attached. Its bounds and its children
// are both in document coordinates, so a child of an artboard at (150, 50) must itself be placed
// there.
Layer artboard(std::uint64_t id, Rect bounds, ArtboardBackground background, std::vector<Layer> children,
               bool visible = true) {
    Layer layer = group(id, std::move(children), visible);
    LayerArtboard record;
    record.bounds = bounds;
    record.background = background;
    layer.set_artboard(record);
    return layer;
}

// Lists the ids from bottom to top without going into groups, so it shows whether a group was kept
// or replaced by its children.
std::vector<std::uint64_t> top_ids(const Document& document) {
    std::vector<std::uint64_t> ids;
    for (const Layer& layer : document.layers()) {
        ids.push_back(layer.id());
    }
    return ids;
}

TEST(PdfPageDocuments, ArtboardPagesAreCroppedUnwrappedAndCarryTheirSource) {
    Document document(400, 200, PixelFormat::rgba8());
    // A loose layer outside all artboards. It is missing from the pages made with false and turns
    // up again in with_others.
    document.add_layer(test::placed_layer(1, filled_rgba(400, 200, 255)));
    // Bottom: an artboard fully covered by an opaque pixel layer; then a white
    // one with a half-transparent layer; then a hidden one.
    document.add_layer(artboard(2, {0, 0, 100, 100}, ArtboardBackground::white,
                                {test::placed_layer(3, filled_rgba(100, 100, 255))}));
    document.add_layer(artboard(4, {150, 50, 120, 80}, ArtboardBackground::white,
                                {test::placed_layer(5, filled_rgba(120, 80, 100), 150, 50)}));
    document.add_layer(artboard(6, {300, 0, 50, 50}, ArtboardBackground::white, {}, false));
    const auto source = std::make_shared<const PdfSourcePage>();
    // The sources are keyed by artboard id, so only the page made from artboard 4 may carry this
    // one.
    document.metadata().pdf_page_sources[4] = source;

    // Artboard 6 is hidden and gets no page, which leaves 4 and then 2, counted from the top.
    const std::vector<Document> pages = documents_for_artboards(document, false);
    ASSERT_EQ(pages.size(), 2u);
    // Top-most visible artboard first: it keeps its background, as a plain group.
    EXPECT_EQ(pages[0].width(), 120);
    EXPECT_EQ(pages[0].height(), 80);
    // The child has alpha 100, so the white background shows through it. Replacing the artboard by
    // its child would lose that white, so group 4 stays.
    EXPECT_EQ(top_ids(pages[0]), std::vector<std::uint64_t>{4});
    EXPECT_FALSE(document_has_artboards(pages[0]));
    // The page carries its source in its own field, and the map keyed by artboard is empty on the
    // page.
    EXPECT_EQ(pages[0].metadata().pdf_source_page, source);
    EXPECT_TRUE(pages[0].metadata().pdf_page_sources.empty());
    // The covered artboard is replaced by its children.
    EXPECT_EQ(pages[1].width(), 100);
    // Layer 3 is opaque and fills the bounds exactly, so no background can show and the group is
    // not needed.
    EXPECT_EQ(top_ids(pages[1]), std::vector<std::uint64_t>{3});
    EXPECT_EQ(pages[1].metadata().pdf_source_page, nullptr);
    // The original group is gone from this page, so the active layer has to be one that is still
    // there.
    EXPECT_EQ(pages[1].active_layer_id(), std::optional<std::uint64_t>(3));

    // Other visible layers come along only when asked for.
    const Document with_others = document_for_artboard(document, 4, true);
    // Artboard 2 is visible too but does not come along: other artboards are left out even when
    // the other layers are wanted.
    EXPECT_EQ(top_ids(with_others), (std::vector<std::uint64_t>{1, 4}));
    // A missing artboard gives the filtered copy at full size.
    const Document missing = document_for_artboard(document, 99, false);
    EXPECT_EQ(missing.width(), 400);
    // No artboard matches id 99, so there are no bounds to crop to. With the other layers left out
    // as well, nothing remains.
    EXPECT_TRUE(missing.layers().empty());
}

TEST(PdfPageDocuments, PageGroupsRunFromTheTopAndSkipArtboardsAndRecognizedText) {
    Document document(100, 100, PixelFormat::rgba8());
    document.add_layer(test::placed_layer(1, filled_rgba(10, 10, 255)));
    document.add_layer(group(2, {test::placed_layer(3, filled_rgba(10, 10, 255))}));
    document.add_layer(group(4, {}, false));
    Layer ocr = group(5, {});
    // The presence of this metadata key marks a group as recognized text and keeps it from
    // becoming a page.
    ocr.metadata()["velmor.ocr.group"] = "";
    document.add_layer(std::move(ocr));
    document.add_layer(artboard(6, {0, 0, 50, 50}, ArtboardBackground::transparent, {}));
    document.add_layer(group(7, {}));
    EXPECT_TRUE(document_has_page_groups(document));

    // With both flags off, only groups 7 and 2 qualify: 1 is no group, 4 is hidden, 5 is
    // recognized text and 6 is an artboard.
    const auto visible = documents_for_top_level_groups(document, false, false);
    ASSERT_EQ(visible.size(), 2u);
    EXPECT_EQ(top_ids(visible[0]), std::vector<std::uint64_t>{7});
    EXPECT_EQ(top_ids(visible[1]), std::vector<std::uint64_t>{2});
    // With both flags on, the hidden group gets a page as well, so the pages are 7, 4, 2 and index
    // 1 is the page of group 4.
    const auto all = documents_for_top_level_groups(document, true, true);
    ASSERT_EQ(all.size(), 3u);
    // The hidden group is shown on its page; ungrouped layers and the
    // recognized text come along.
    EXPECT_EQ(top_ids(all[1]), (std::vector<std::uint64_t>{1, 4, 5}));
    // Index 1 in the bottom-to-top order 1, 4, 5 is group 4, which was hidden in the source
    // document.
    EXPECT_TRUE(all[1].layers()[1].visible());

    Document only_special(100, 100, PixelFormat::rgba8());
    Layer text_group = group(1, {});
    text_group.metadata()["velmor.ocr.group"] = "";
    only_special.add_layer(std::move(text_group));
    only_special.add_layer(artboard(2, {0, 0, 50, 50}, ArtboardBackground::white, {}));
    // Both layers are groups by kind, yet neither counts as a page. The check and the page builder
    // must agree on that.
    EXPECT_FALSE(document_has_page_groups(only_special));
    EXPECT_TRUE(documents_for_top_level_groups(only_special, false, true).empty());
}

TEST(PdfPageDocuments, ImportedPageRectanglesCropOnlyWhenWellFormed) {
    // The value is x, y, width, height. The refused ones have too few fields, a zero width, a
    // letter for a number, a trailing comma, trailing text or an empty first field. Each of those
    // leaves the page at the full 200 by 100.
    const struct {
        const char* value;
        int width;
        int height;
    } cases[] = {
        {"10,20,50,40", 50, 40}, {"1,2,3", 200, 100},  {"0,0,0,10", 200, 100}, {"a,0,5,5", 200, 100},
        {"0,0,5,5,", 200, 100},  {"0,0,5,5x", 200, 100}, {",0,5,5", 200, 100},  {"0,0,200,100", 200, 100},
    };
    for (const auto& c : cases) {
        Document document(200, 100, PixelFormat::rgba8());
        // The group starts out hidden, so the visibility check below proves that the page shows
        // its content anyway.
        Layer page = group(1, {test::placed_layer(2, filled_rgba(200, 100, 255))}, false);
        page.metadata()["velmor.pdf.page_rect"] = c.value;
        document.add_layer(std::move(page));
        // Holds for the malformed values too: the group still counts as an imported page, and only
        // the cropping is given up.
        EXPECT_TRUE(document_has_imported_page_groups(document));
        const auto result = document_for_imported_page(document, 1);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->width(), c.width) << c.value;
        EXPECT_EQ(result->height(), c.height) << c.value;
        // With a page rectangle a lone child replaces its group.
        const bool unwrapped = std::string(c.value) == "10,20,50,40" || std::string(c.value) == "0,0,200,100";
        EXPECT_EQ(top_ids(*result), std::vector<std::uint64_t>{unwrapped ? 2u : 1u}) << c.value;
        EXPECT_TRUE(result->layers().front().visible()) << c.value;
    }
    // An id that no layer has gives no result at all, unlike document_for_artboard, which returns
    // a filtered copy.
    Document document(10, 10, PixelFormat::rgba8());
    EXPECT_FALSE(document_for_imported_page(document, 5).has_value());
}

TEST(PdfPageDocuments, TokensAndTheHiddenTextNote) {
    EXPECT_EQ(pdf_page_source_token(PdfPageSource::canvas), "canvas");
    EXPECT_EQ(pdf_page_source_token(PdfPageSource::groups), "groups");
    // A value outside the enum still gets a usable token, "artboards".
    EXPECT_EQ(pdf_page_source_token(static_cast<PdfPageSource>(7)), "artboards");
    // Tokens are matched with case, so "Groups" is not recognized.
    EXPECT_FALSE(pdf_page_source_from_token(QStringLiteral("Groups")).has_value());
    EXPECT_EQ(pdf_page_source_from_token(QStringLiteral("groups")), PdfPageSource::groups);

    Document plain(10, 10, PixelFormat::rgba8());
    Document hidden(10, 10, PixelFormat::rgba8());
    Layer text(2, "t", LayerKind::text);
    text.set_bounds({0, 0, 10, 10});
    text.metadata()["velmor.text"] = "hidden words";
    // The text layer itself stays visible. It is hidden only because its group is, so the search
    // has to take the parent into account.
    Layer ocr = group(1, {std::move(text)}, false);
    ocr.metadata()["velmor.ocr.group"] = "";
    hidden.add_layer(std::move(ocr));
    std::vector<std::string> notes;
    // The note needs both hidden recognized text in some document and true as the second argument.
    // This call lacks the first, the next one the second.
    note_hidden_recognized_text({&plain}, true, &notes);
    EXPECT_TRUE(notes.empty());
    note_hidden_recognized_text({&plain, &hidden}, false, &notes);
    EXPECT_TRUE(notes.empty());
    note_hidden_recognized_text({&plain, &hidden}, true, &notes);
    // The note is already in the list and must not be added again. The call after this one passes
    // no list, which is allowed.
    note_hidden_recognized_text({&hidden}, true, &notes);
    note_hidden_recognized_text({&hidden}, true, nullptr);
    EXPECT_EQ(notes, std::vector<std::string>{
                         "Hidden recognized text was left out: a PDF with editable layers holds only the text it shows"});
}

}  // namespace
}  // namespace velmor::ui
