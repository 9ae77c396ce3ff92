/*
 * Checks what is read from a layer's type block and the corrections made to paragraph runs and
 * text boxes. read() hands plain text to read_type_block, and because successive calls share one
 * LayerRecord, their order matters in the flag test. The paragraph tests change a vector of runs
 * in place, and the box test does the same with the geometry of a record. paragraph() and boxed()
 * supply numbers that make a swap or a shift visible.
 */
#include "formats/psd/type_blocks.h"

#include "formats/psd/layer_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

std::vector<std::uint8_t> bytes_of(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

const std::string kSheets = "/KinsokuSet [ ] /MojiKumiSet [ ] /TheNormalStyleSheet 0 /TheNormalParagraphSheet 0";

void read(LayerRecord& record, const std::string& key, const std::string& payload) {
    const std::vector<std::uint8_t> bytes = bytes_of(payload);
    read_type_block(record, key, bytes, CmykColorConverter{}, {}, false, false);
}

TEST(PsdTypeBlocks, BlockKeyAndEngineFlags) {
    LayerRecord record;
    read(record, "TySh", "<< /StyleRunAlignment 1 >>");
    EXPECT_EQ(record.text_block_key, "TySh");
    EXPECT_FALSE(record.engine_default_sheets);
    EXPECT_FALSE(record.engine_style_run_alignment);  // without the sheet text
    read(record, "TySh", "<< " + kSheets + " >>");
    EXPECT_TRUE(record.engine_default_sheets);
    EXPECT_FALSE(record.engine_style_run_alignment);
    // There are no dictionary brackets here, and the flag is still set from the texts in the
    // payload.
    read(record, "TySh", kSheets + " /StyleRunAlignment");
    EXPECT_TRUE(record.engine_style_run_alignment);
    read(record, "TySh", "nothing");
    EXPECT_TRUE(record.engine_default_sheets);  // never reset
    EXPECT_TRUE(record.engine_style_run_alignment);
    read(record, "tySh", "legacy");
    EXPECT_EQ(record.text_block_key, "tySh");
    // Without the text engine nothing else is filled.
    EXPECT_FALSE(record.text);
    EXPECT_FALSE(record.text_geometry);
    EXPECT_FALSE(record.text_box);
    LayerRecord other;
    // The same payload under another key must leave the text fields alone.
    read(other, "luni", kSheets);
    EXPECT_FALSE(other.text_block_key);
    EXPECT_FALSE(other.engine_default_sheets);
}

TEST(PsdTypeBlocks, FontSizeLimits) {
    struct Case {
        double size;
        std::int32_t expected;
    };
    // Halves round up and the result stays within 1 to 8192, so 0.4 gives 1 and not 0. NaN and
    // infinity have to be dealt with before the cast, as converting them to an integer is
    // undefined.
    const Case cases[] = {{0.4, 1},     {10000.0, 8192}, {12.5, 13}, {12.49, 12}, {8192.4, 8192},
                          {-3.0, 1},    {1.0, 1},         {std::numeric_limits<double>::quiet_NaN(), 1},
                          {std::numeric_limits<double>::infinity(), 8192}};
    for (const Case& c : cases) {
        EXPECT_EQ(clamp_text_font_size(c.size), c.expected) << c.size;
    }
}

PsdTextParagraphRun paragraph(std::int32_t start, std::int32_t length, const std::string& direction) {
    PsdTextParagraphRun run;
    run.start = start;
    run.length = length;
    run.direction = direction;
    // Unequal, so that the swap for right-to-left paragraphs shows.
    run.start_indent = 5.0;
    run.end_indent = 9.0;
    return run;
}

TEST(PsdTypeBlocks, ParagraphDirections) {
    const std::string text = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\nabc\n\xD7\x90";  // Hebrew, Latin, Hebrew
    // Starts and lengths count characters, not bytes: four Hebrew letters and the line break are 5
    // characters in 9 bytes, so the Latin line starts at 5 and the last letter at 9.
    std::vector<PsdTextParagraphRun> runs = {paragraph(0, 5, ""), paragraph(5, 4, ""), paragraph(9, 1, "rtl"),
                                             paragraph(40, 1, "")};
    apply_text_paragraph_corrections(runs, text, nullptr, false);
    EXPECT_EQ(runs[0].direction, "ltr");  // undirected paragraphs keep their left-to-right layout
    EXPECT_EQ(runs[0].start_indent, 5.0);
    EXPECT_EQ(runs[1].direction, "");
    EXPECT_EQ(runs[2].direction, "rtl");
    EXPECT_EQ(runs[2].start_indent, 9.0);  // swapped
    EXPECT_EQ(runs[2].end_indent, 5.0);
    EXPECT_EQ(runs[3].direction, "");  // starts past the text
    EXPECT_EQ(runs[0].layout_option, 1);
}

TEST(PsdTypeBlocks, ParagraphComposersOfTheFrame) {
    TextFrameGeometry frame;
    TextParagraphComposer first;
    first.length = 4;
    first.direction_code = 1;
    first.auto_hyphenate = true;
    TextParagraphComposer second;
    second.length = 4;
    second.direction_code = 0;
    second.layout_option = 2;
    second.hyphenation_zone = 12.0;
    frame.paragraph_composers = {first, second};
    // The two entries cover 4 + 4 characters, so the run at 8 has none. Code 1 makes the first run
    // right-to-left despite its Latin text and swaps its indents; code 0 clears the direction of
    // the second.
    std::vector<PsdTextParagraphRun> runs = {paragraph(0, 4, ""), paragraph(4, 4, "rtl"), paragraph(8, 2, "")};
    apply_text_paragraph_corrections(runs, "abc\ndef\ngh", &frame, true);
    EXPECT_EQ(runs[0].direction, "rtl");
    EXPECT_TRUE(runs[0].auto_hyphenate);
    EXPECT_EQ(runs[0].layout_option, 0);  // named-key engine
    EXPECT_EQ(runs[0].start_indent, 9.0);
    EXPECT_EQ(runs[1].direction, "");
    EXPECT_EQ(runs[1].layout_option, 2);
    EXPECT_EQ(runs[1].hyphenation_zone, 12.0);
    EXPECT_EQ(runs[1].start_indent, 5.0);
    EXPECT_EQ(runs[2].layout_option, 0);  // beyond the entries: unchanged otherwise
    EXPECT_EQ(runs[2].hyphenation_zone, 36.0);
}

LayerRecord boxed(double bounds_top, double box_top) {
    LayerRecord record;
    PsdTextGeometry geometry;
    // The factors 0.5 and 2.0 make a vertical shift change both translation values, so an error in
    // either shows.
    geometry.transform = {1.0, 0.0, 0.5, 2.0, 100.0, 200.0};
    geometry.bounds = {0.0, bounds_top, 50.0, 40.0};
    geometry.bounding_box = {0.0, -8.0, 50.0, 30.0};
    geometry.box_bounds = {0.0, box_top, 50.0, 40.0};
    record.text_geometry = geometry;
    return record;
}

TEST(PsdTypeBlocks, BoxNormalisation) {
    LayerRecord record = boxed(-10.0, 0.0);
    normalize_text_box(record);
    const PsdTextGeometry& g = *record.text_geometry;
    // Adding 10 brings the top from -10 to 0 and moves both boxes down; the transform goes back by
    // the same 10 units, to 95 and 180, so the text stays where it was.
    EXPECT_DOUBLE_EQ(g.transform[4], 100.0 - 10.0 * 0.5);
    EXPECT_DOUBLE_EQ(g.transform[5], 200.0 - 10.0 * 2.0);
    EXPECT_EQ(g.bounds.top, 0.0);
    EXPECT_EQ(g.bounds.bottom, 50.0);
    EXPECT_EQ(g.bounding_box.top, 2.0);
    EXPECT_EQ(g.bounding_box.bottom, 40.0);
    ASSERT_TRUE(record.text_box_shift);
    EXPECT_EQ(*record.text_box_shift, 10.0);

    // Nothing changes when the top is almost 0, as with 0.0004, when the box top is off zero,
    // where 0.001 is enough, or when the top is infinite.
    for (const LayerRecord& unchanged : {boxed(-0.0004, 0.0), boxed(-10.0, 0.001),
                                         boxed(-std::numeric_limits<double>::infinity(), 0.0)}) {
        LayerRecord copy = unchanged;
        normalize_text_box(copy);
        EXPECT_EQ(copy.text_geometry->transform, unchanged.text_geometry->transform);
        EXPECT_FALSE(copy.text_box_shift);
    }
}

}  // namespace
}  // namespace velmor::psd
