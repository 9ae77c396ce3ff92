/*
 * Covers the two steps that turn a parsed text record into an editable layer. The first decides
 * whether the stored pixels can be shown and, if not, puts a placeholder in their place. The
 * second takes that decision together with the record and writes the layer's text metadata as
 * strings. The record's text is the switch for both: without it the pixels are kept and no
 * metadata is written.
 */
#include "formats/psd/text_layers.h"

#include "core/model/layer.h"
#include "formats/psd/layer_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmor::psd {
namespace {

// The text is what makes this a text record. Optional fields stay unset, so a test adds just what
// it needs.
LayerRecord text_record(int width, int height) {
    LayerRecord record;
    record.bounds = {3, 4, width, height};
    record.text = "Hello";
    return record;
}

// One opaque alpha byte in the first pixel is enough for the whole buffer to count as visible.
PixelBuffer visible_pixels(int width, int height) {
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    pixels.pixel(0, 0)[3] = 255;
    return pixels;
}

// Returns a pointer into the layer's own metadata, or null when the key is absent, so tests can
// tell a missing entry from an empty one. The pointer is usable only while the layer keeps that
// entry. Checks that dereference it directly rely on the key being there.
const std::string* value(const Layer& layer, const std::string& key) {
    const auto it = layer.metadata().find(key);
    return it == layer.metadata().end() ? nullptr : &it->second;
}

TEST(PsdTextPreview, TransparentPixelsGetAPlaceholder) {
    LayerRecord record = text_record(30, 20);
    PixelBuffer pixels(30, 20, PixelFormat::rgba8());
    // The pixel buffer is passed by reference and replaced when a placeholder is chosen, so the
    // size checks that follow look at the new buffer. It may be larger than the record: height 20
    // grows to at least 28.
    EXPECT_EQ(decide_text_preview(record, pixels, {}, false), TextPreview::placeholder);
    EXPECT_EQ(pixels.format(), PixelFormat::rgba8());
    EXPECT_GE(pixels.width(), 30);
    EXPECT_GE(pixels.height(), 28);

    PixelBuffer visible = visible_pixels(30, 20);
    EXPECT_EQ(decide_text_preview(record, visible, {}, false), TextPreview::stored);
    EXPECT_EQ(visible.width(), 30);

    // Blank pixels alone do not call for a placeholder; without text they are kept.
    LayerRecord no_text;
    PixelBuffer empty(2, 2, PixelFormat::rgba8());
    EXPECT_EQ(decide_text_preview(no_text, empty, {}, false), TextPreview::stored);
}

TEST(PsdTextPreview, FramesThatKeepTheStoredPixels) {
    std::vector<TextFrameGeometry> frames(2);
    frames[0].kind = TextFrameKind::point;
    frames[1].kind = TextFrameKind::area;
    struct Case {
        // Tells whether the file had frames at all, separately from the list. In the last case
        // index 1 would name an area frame, but with this false the list is not consulted.
        bool present;
        std::int32_t index;
        TextPreview expected;
    };
    // The pixels are blank in each case, so the frame alone decides. A negative index or one that
    // names no frame keeps the stored pixels, just as an area frame does. From 100000 on the
    // number no longer counts as an index, so 99999 and 100000 fall on different sides.
    const Case cases[] = {
        {true, 1, TextPreview::stored},            // an area frame
        {true, 0, TextPreview::placeholder},       // a point frame
        {true, -1, TextPreview::stored},           // negative
        {true, 99999, TextPreview::stored},        // names no frame
        {true, 100000, TextPreview::placeholder},  // too large
        {false, 1, TextPreview::placeholder},      // no frames in the file
    };
    for (const Case& c : cases) {
        LayerRecord record = text_record(10, 10);
        // The geometry is optional and must exist before the index can be set through it.
        record.text_geometry = PsdTextGeometry{};
        record.text_geometry->text_index = c.index;
        PixelBuffer pixels(10, 10, PixelFormat::rgba8());
        EXPECT_EQ(decide_text_preview(record, pixels, frames, c.present), c.expected) << c.index;
    }
}

TEST(PsdTextMetadata, DefaultsOfAPointText) {
    LayerRecord record = text_record(0, 0);
    Layer layer(0, "T", PixelBuffer(0, 0, PixelFormat::rgba8()));
    apply_text_record_metadata(layer, record, TextPreview::stored);
    EXPECT_EQ(*value(layer, "velmor.text"), "Hello");
    EXPECT_EQ(*value(layer, "velmor.text.flow"), "point");
    // The record's bounds are 0 by 0, and the box sides are raised to at least 1.
    EXPECT_EQ(*value(layer, "velmor.text.box_width"), "1");
    EXPECT_EQ(*value(layer, "velmor.text.box_height"), "1");
    EXPECT_EQ(*value(layer, "velmor.text.font"), "PSD Text");
    EXPECT_EQ(*value(layer, "velmor.text.color"), "#000000");
    EXPECT_EQ(*value(layer, "velmor.text.size"), "48");  // estimated from no ink
    // These entries are left out entirely when the record has no value for them, instead of being
    // written empty.
    for (const char* absent : {"velmor.text.html", "velmor.text.runs", "velmor.text.bold", "velmor.text.anti_alias",
                               "velmor.text.source_block", "velmor.text.raster_status", "velmor.text.transform",
                               "velmor.psd.text.index"}) {
        EXPECT_EQ(value(layer, absent), nullptr) << absent;
    }

    Layer not_text(0, "P", PixelBuffer(1, 1, PixelFormat::rgba8()));
    apply_text_record_metadata(not_text, LayerRecord{}, TextPreview::stored);
    EXPECT_TRUE(not_text.metadata().empty());
}

TEST(PsdTextMetadata, EverythingTheRecordGives) {
    LayerRecord record = text_record(40, 12);
    record.text_html = "<p>Hello</p>";
    record.text_runs = "v1";
    record.text_paragraph_runs = "v1";
    // A box makes the flow "box" and supplies the size in place of the record's bounds of 40 by
    // 12. Its zero height is written as 1.
    record.text_box = Rect{0, 0, 120, 0};
    record.text_font = "Arial";
    record.text_size = 24;
    // The components 16 and 1 become "10" and "01", which shows that each takes two digits.
    record.text_color = RgbColor{255, 16, 1};
    record.text_bold = true;
    record.text_italic = false;
    record.text_anti_alias = 4;
    record.text_block_key = "TySh";
    PsdTextGeometry geometry;
    // 10.5 is exact in binary and prints short. 0.1 is not, and needs 17 significant digits to
    // read back as the same double.
    geometry.transform = {1.0, 0.0, 0.0, 1.0, 10.5, 0.1};
    geometry.bounds = {0.0, -2.0, 30.0, 10.0};
    geometry.text_rect = {1, 2, 3, 4};
    geometry.text_index = 3;
    geometry.vertical = true;
    geometry.warp = TextWarp{};
    geometry.warp->style = "warpArc";
    record.text_geometry = geometry;
    record.text_box_shift = 2.0;
    Layer layer(0, "T", PixelBuffer(40, 12, PixelFormat::rgba8()));
    apply_text_record_metadata(layer, record, TextPreview::stored);
    EXPECT_EQ(*value(layer, "velmor.text.flow"), "box");
    EXPECT_EQ(*value(layer, "velmor.text.box_width"), "120");
    EXPECT_EQ(*value(layer, "velmor.text.box_height"), "1");
    EXPECT_EQ(*value(layer, "velmor.text.size"), "24");
    EXPECT_EQ(*value(layer, "velmor.text.color"), "#ff1001");
    EXPECT_EQ(*value(layer, "velmor.text.bold"), "true");
    EXPECT_EQ(*value(layer, "velmor.text.italic"), "false");
    EXPECT_EQ(*value(layer, "velmor.text.anti_alias"), "4");
    EXPECT_EQ(*value(layer, "velmor.text.source_block"), "TySh");
    EXPECT_EQ(*value(layer, "velmor.text.raster_status"), "psd_raster_preview");
    EXPECT_EQ(*value(layer, "velmor.text.layout"), "photoshop");
    EXPECT_EQ(*value(layer, "velmor.text.transform"), "1 0 0 1 10.5 0.10000000000000001");
    EXPECT_EQ(*value(layer, "velmor.psd.text.transform"), *value(layer, "velmor.text.transform"));
    EXPECT_EQ(*value(layer, "velmor.psd.text.bounds"), "0 -2 30 10");
    EXPECT_EQ(*value(layer, "velmor.psd.text.tail_bounds"), "1 2 3 4");
    EXPECT_EQ(*value(layer, "velmor.psd.text.index"), "3");
    EXPECT_EQ(*value(layer, "velmor.text.box_baseline_inset"), "2");
    EXPECT_EQ(*value(layer, "velmor.text.orientation"), "vertical");
    ASSERT_NE(value(layer, "velmor.text.warp"), nullptr);
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    // The numbers after the style name are not pinned.
    EXPECT_EQ(value(layer, "velmor.text.warp")->rfind("warpArc ", 0), 0u);

    // The two block keys differ only in the case of the first letter. For this one the text index
    // is left out, although the geometry still holds 3.
    record.text_block_key = "tySh";
    Layer legacy(0, "T", PixelBuffer(1, 1, PixelFormat::rgba8()));
    apply_text_record_metadata(legacy, record, TextPreview::placeholder);
    EXPECT_EQ(value(legacy, "velmor.psd.text.index"), nullptr);
    EXPECT_EQ(*value(legacy, "velmor.text.raster_status"), "placeholder");
}

TEST(PsdTextMetadata, RasterStatusAndLayout) {
    struct Case {
        TextPreview preview;
        bool default_sheets;
        bool alignment;
        const char* status;
        bool layout;
    };
    // With neither flag set, the status simply follows the preview. Default sheets turn it into
    // "velmor_raster" whatever the preview was, and also drop the layout entry unless the style
    // run alignment is set as well.
    const Case cases[] = {
        {TextPreview::stored, false, false, "psd_raster_preview", true},
        {TextPreview::placeholder, false, false, "placeholder", true},
        {TextPreview::rerendered, false, false, "velmor_raster", true},
        {TextPreview::placeholder, true, false, "velmor_raster", false},
        {TextPreview::stored, true, true, "velmor_raster", true},
    };
    for (const Case& c : cases) {
        LayerRecord record = text_record(4, 4);
        record.text_block_key = "TySh";
        record.text_runs = "v1";
        record.engine_default_sheets = c.default_sheets;
        record.engine_style_run_alignment = c.alignment;
        Layer layer(0, "T", PixelBuffer(4, 4, PixelFormat::rgba8()));
        apply_text_record_metadata(layer, record, c.preview);
        EXPECT_EQ(*value(layer, "velmor.text.raster_status"), c.status);
        // Only the presence of the layout entry is compared, not its value.
        EXPECT_EQ(value(layer, "velmor.text.layout") != nullptr, c.layout);
    }
}

}  // namespace
}  // namespace velmor::psd
