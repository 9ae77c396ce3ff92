// The stroke block and the live-shape origin block of shape layers: reading
// rules, write-back of kept blocks, polygon records and the coverage of a
// path's shape groups.

#include "formats/psd/vector_blocks.h"

#include "psd_descriptor_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using namespace velmor::psd::testing;
using Bytes = std::vector<std::uint8_t>;

// Checks how the stroke block and the live-shape origin block are read and written. Small builders
// turn descriptor items into payloads, the parsers turn these into strokes or shape entries, and
// the tests compare the values or the bytes written from them. A stroke payload starts with the
// number 16, an origin payload with 1 and 16, and a single entry record has no number in front.
// Writers also take the block a layer was read with, which decides whether they return its bytes,
// patch it or build a new one.
Bytes stroke_payload(const std::string& class_id, const Items& items) {
    return d_payload({16}, d_object_of(class_id, items));
}

// Wraps a payload as a block kept from reading, the form the writers take as their second
// argument.
UnknownPsdBlock kept(const char* key, Bytes payload) {
    UnknownPsdBlock block;
    block.key = key;
    block.payload = std::move(payload);
    return block;
}

TEST(VectorStrokeBlock, ReadingRules) {
    struct Case {
        const char* name;
        std::string class_id;
        Items items;
        bool readable;
        double width;
        double dash_offset;
    };
    // Points become pixels through the resolution: 10 × 144 / 72 = 20. The dash offset is held in
    // stroke widths, so 6 pixels at width 3 read as 2. A text width reads as 0, and the offset is
    // then 0 too, not a division by zero. Unknown units count as pixels. Only a foreign class, of
    // the stroke or of its content, makes the block unreadable; the numbers in those rows are not
    // used.
    const std::vector<Case> cases{
        {"no items", "strokeStyle", {}, true, 1.0, 0.0},
        {"points at 144 ppi", "strokeStyle",
         {{"strokeStyleLineWidth", d_unit("#Pnt", 10)}, {"strokeStyleResolution", d_number(144)}}, true, 20.0, 0.0},
        {"pixels", "strokeStyle", {{"strokeStyleLineWidth", d_unit("#Pxl", 10)}}, true, 10.0, 0.0},
        {"other unit", "Strk", {{"strokeStyleLineWidth", d_unit("#Mlm", 10)}}, true, 10.0, 0.0},
        {"dash offset in widths", "strokeStyle",
         {{"strokeStyleLineWidth", d_long(3)}, {"strokeStyleLineDashOffset", d_unit("#Pxl", 6)}}, true, 3.0, 2.0},
        {"text width", "strokeStyle",
         {{"strokeStyleLineWidth", d_text("3")}, {"strokeStyleLineDashOffset", d_number(6)}}, true, 0.0, 0.0},
        {"content not an object", "strokeStyle", {{"strokeStyleContent", d_long(1)}}, true, 1.0, 0.0},
        {"foreign class", "strokeStyleX", {}, false, 0, 0},
        {"foreign content class", "strokeStyle", {{"strokeStyleContent", d_object("Grsc", {})}}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as true so that the check below proves the parser clears it, also when it rejects
        // the block. No case here holds a paint that can be read.
        bool painted = true;
        const std::optional<VectorStroke> stroke = parse_vector_stroke_block(stroke_payload(c.class_id, c.items), {},
                                                                             &painted);
        // Must match before the values are looked at; a wrong result ends the test under the name
        // of the traced case.
        ASSERT_EQ(stroke.has_value(), c.readable);
        EXPECT_FALSE(painted);
        if (stroke) {
            EXPECT_EQ(stroke->width, c.width);
            EXPECT_EQ(stroke->dash_offset, c.dash_offset);
            EXPECT_EQ(stroke->paint.kind, VectorFillKind::solid);
            EXPECT_EQ(stroke->paint.color, (RgbColor{0, 0, 0}));
        }
    }
    // A descriptor without items equals a default stroke painted black. The painted pointer may be
    // null.
    VectorStroke defaults;
    defaults.paint.color = RgbColor{0, 0, 0};
    EXPECT_EQ(parse_vector_stroke_block(stroke_payload("strokeStyle", {}), {}, nullptr), defaults);

    // Starts as false this time, so only the solid colour content can turn it to true.
    bool painted = false;
    // The type id of an enumeration is not checked: the cap is read although its type is "x".
    const std::optional<VectorStroke> green = parse_vector_stroke_block(
        stroke_payload("strokeStyle",
                       {{"strokeStyleLineCapType", d_enum("x", "strokeStyleSquareCap")},
                        {"strokeStyleLineJoinType", d_enum("strokeStyleLineJoinType", "strokeStyleRoundJoin")},
                        {"strokeStyleLineAlignment", d_enum("strokeStyleLineAlignment", "strokeStyleAlignOutside")},
                        {"strokeStyleLineDashSet", d_list({d_unit("#Nne", 2), d_long(1), d_text("x")})},
                        {"strokeStyleBlendMode", d_enum("BlnM", "Scrn")},
                        {"strokeStyleOpacity", d_unit("#Prc", 150)},
                        {"strokeStyleContent", d_object("solidColorLayer", {{"Clr ", d_rgb(0, 128, 0)}})}}),
        {}, &painted);
    ASSERT_TRUE(green);
    EXPECT_TRUE(painted);
    EXPECT_EQ(green->cap, VectorStrokeCap::square);
    EXPECT_EQ(green->join, VectorStrokeJoin::round);
    EXPECT_EQ(green->alignment, VectorStrokeAlignment::outside);
    // The text entry is dropped from the dash list, while the number with a unit and the plain
    // integer both count.
    EXPECT_EQ(green->dashes, (std::vector<double>{2, 1}));
    EXPECT_EQ(green->blend_mode, BlendMode::screen);
    // 150 percent is limited to full opacity.
    EXPECT_EQ(green->opacity, 1.0);
    EXPECT_EQ(green->paint.color, (RgbColor{0, 128, 0}));
}

// Covers the three ways of writing: without a kept block everything is built, with one that still
// matches the stroke its bytes come back as they were, and with one that differs only the changed
// values are replaced.
TEST(VectorStrokeBlock, WritingKeepsPatchesOrBuilds) {
    VectorStroke stroke;
    stroke.enabled = true;
    stroke.width = 3;
    stroke.dash_offset = 2;
    stroke.resolution = 144;
    // Reading starts at offset 4, behind the leading number.
    const DescriptorObject fresh = d_read(vector_stroke_block_payload(stroke, nullptr), 4);
    EXPECT_EQ(fresh.class_id, "strokeStyle");
    EXPECT_EQ(fresh.values.at("strokeStyleLineDashOffset").number, 3.0);  // 2 × 3 × 72 / 144
    EXPECT_EQ(fresh.values.at("strokeStyleLineDashOffset").unit, "#Pnt");
    // A stroke without dashes still writes the list, only empty.
    EXPECT_EQ(fresh.values.at("strokeStyleLineDashSet").kind, DescriptorValue::Kind::list);
    EXPECT_TRUE(fresh.values.at("strokeStyleLineDashSet").items.empty());
    // Without a resolution the offset is written as if for 72 ppi: 2 × 3 = 6 points.
    stroke.resolution = 0;
    EXPECT_EQ(d_read(vector_stroke_block_payload(stroke, nullptr), 4).values.at("strokeStyleLineDashOffset").number,
              6.0);

    // A kept block with a key of its own and extra padding.
    stroke.resolution = 72;
    Bytes payload = vector_stroke_block_payload(stroke, nullptr);
    DescriptorObject with_own = d_read(payload, 4);
    // A descriptor keeps the order of its keys in entries and their contents in values, so a new
    // key has to go into both.
    with_own.entries.insert(with_own.entries.begin(), {"ownKey", true});
    with_own.values["ownKey"] = d_long(7);
    payload = d_payload({16}, with_own);
    // A block built from the stroke alone would have neither these four extra bytes nor ownKey.
    // Equal bytes below therefore show that the kept payload itself is returned.
    payload.insert(payload.end(), {0, 0, 0, 0});
    const UnknownPsdBlock block = kept("vstk", payload);
    const std::optional<VectorStroke> read = parse_vector_stroke_block(payload, {}, nullptr);
    ASSERT_TRUE(read);
    EXPECT_EQ(vector_stroke_block_payload(*read, &block), payload);

    VectorStroke faded = *read;
    faded.opacity = 0.5;
    const DescriptorObject patched = d_read(vector_stroke_block_payload(faded, &block), 4);
    // The same keys in the same order prove a patch, as a new block would lose ownKey. The size is
    // asserted first because the loop indexes both lists.
    ASSERT_EQ(patched.entries.size(), with_own.entries.size());
    for (std::size_t i = 0; i < patched.entries.size(); ++i) {
        EXPECT_EQ(patched.entries[i].key, with_own.entries[i].key);
    }
    EXPECT_EQ(patched.values.at("strokeStyleOpacity").number, 50.0);
    EXPECT_EQ(patched.values.at("ownKey").integer, 7);

    // A gradient paint without transparency stops is always written again.
    VectorStroke gradient = *read;
    gradient.paint.kind = VectorFillKind::gradient;
    gradient.paint.gradient.definition.color_stops = {GradientColorStop{0.0f, RgbColor{255, 0, 0}, 0.5f},
                                                      GradientColorStop{1.0f, RgbColor{0, 0, 255}, 0.5f}};
    // Nested objects sit behind shared pointers, so each level is copied, changed and put back
    // from the inside out: the gradient into the content, the content into the stroke. "Trns" has
    // to leave both values and entries.
    DescriptorObject no_alphas = d_read(vector_stroke_block_payload(gradient, nullptr), 4);
    DescriptorObject content = *no_alphas.values.at("strokeStyleContent").object;
    DescriptorObject grad = *content.values.at("Grad").object;
    grad.values.erase("Trns");
    std::erase_if(grad.entries, [](const DescriptorObject::KeyEntry& e) { return e.key == "Trns"; });
    content.values["Grad"].object = std::make_shared<DescriptorObject>(grad);
    no_alphas.values["strokeStyleContent"].object = std::make_shared<DescriptorObject>(content);
    const UnknownPsdBlock gradient_block = kept("vstk", d_payload({16}, no_alphas));
    const std::optional<VectorStroke> gradient_read = parse_vector_stroke_block(gradient_block.payload, {}, nullptr);
    ASSERT_TRUE(gradient_read);
    // Makes sure the stops are really gone; otherwise the checks below would prove nothing.
    ASSERT_TRUE(gradient_read->paint.gradient.definition.alpha_stops.empty());
    // The stroke is exactly what the kept block gave, yet the bytes must differ. This is the
    // exception to returning a matching block, and the new payload has transparency stops.
    const Bytes rewritten = vector_stroke_block_payload(*gradient_read, &gradient_block);
    EXPECT_NE(rewritten, gradient_block.payload);
    EXPECT_FALSE(parse_vector_stroke_block(rewritten, {}, nullptr)->paint.gradient.definition.alpha_stops.empty());
}

// A bare descriptor without leading numbers, the form live_polygon_from_photoshop_record takes.
Bytes entry_record(const Items& items) {
    BigEndianWriter writer;
    write_descriptor(writer, d_object_of("null", items));
    return writer.bytes();
}

// Entries go into the list as given, so a test can also pass values that are not objects.
Bytes origin_payload(std::vector<DescriptorValue> entries) {
    return d_payload({1, 16}, d_object_of("null", {{"keyDescriptorList", d_list(std::move(entries))}}));
}

DescriptorValue point(double x, double y) {
    return d_object("Pnt ", {{"Hrzn", d_number(x)}, {"Vrtc", d_number(y)}});
}

// The side count is a double so that tests can pass fractions. The corners describe a box 100 wide
// and 86.6 high, with its centre at x = 60.
Items hexagon_items(double sides) {
    return {{"keyOriginType", d_long(8)},
            {"keyOriginPolySides", d_number(sides)},
            {"keyOriginIndex", d_long(0)},
            {"keyOriginBoxCorners",
             d_object("null", {{"rectangleCornerA", point(10, 10)}, {"rectangleCornerC", point(110, 96.6)}})}};
}

TEST(VectorOriginBlock, EntriesReadAndWriteBack) {
    // The list holds three values, but the plain number 5 is no object and is skipped, which
    // leaves two entries. Type 3 becomes a custom shape that keeps its own descriptor, type 4 a
    // line.
    const std::optional<std::vector<LiveShapeParams>> entries = parse_vector_origination_block(origin_payload(
        {d_object("null", {{"keyOriginType", d_long(3)}, {"keyOriginIndex", d_long(1)}}), d_long(5),
         d_object("null", {{"keyOriginType", d_long(4)},
                           {"keyOriginLineWeight", d_number(4)},
                           {"keyOriginLineArrWdth", d_number(500)},
                           {"keyOriginLineWidthArrowUnitPixels", d_bool(false)},
                           {"keyOriginLineStart", point(1, 2)},
                           {"keyOriginLineEnd", point(30, 2)}})}));
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].kind, LiveShapeKind::custom);
    EXPECT_EQ((*entries)[0].group, 1);
    EXPECT_FALSE((*entries)[0].origin_descriptor.empty());
    const LiveShapeParams& line = (*entries)[1];
    EXPECT_EQ(line.kind, LiveShapeKind::line);
    // The arrow width is given in percent of the line weight: 500 percent of 4 is 20 pixels. After
    // reading it is always in pixels here, so the flag is true although the block said false.
    EXPECT_EQ(line.arrow_width, 20.0);
    EXPECT_TRUE(line.arrow_width_in_pixels);
    EXPECT_EQ(line.line_end, (std::array<double, 2>{30, 2}));

    const Bytes written = vector_origination_block_payload(*entries, nullptr);
    // The payload is padded to a multiple of 4 bytes, and its first 8 bytes are the numbers 1 and
    // 16 in big-endian order.
    EXPECT_EQ(written.size() % 4, 0u);
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 8), (Bytes{0, 0, 0, 1, 0, 0, 0, 16}));
    EXPECT_EQ(parse_vector_origination_block(written), entries);
    const UnknownPsdBlock block = kept("vogk", written);
    // Unchanged entries give back the kept bytes. A moved line end must show up in the output even
    // though a kept block is passed.
    EXPECT_EQ(vector_origination_block_payload(*entries, &block), written);
    std::vector<LiveShapeParams> moved = *entries;
    moved[1].line_end[0] = 31;
    EXPECT_EQ(parse_vector_origination_block(vector_origination_block_payload(moved, &block)), moved);
    // A missing list gives no result at all, unlike an empty list, which gives a result with no
    // entries.
    EXPECT_FALSE(parse_vector_origination_block(d_payload({1, 16}, d_object_of("null", {}))));
}

TEST(VectorOriginBlock, PolygonRecords) {
    const std::optional<LiveShapeParams> hexagon = live_polygon_from_photoshop_record(entry_record(hexagon_items(6)));
    ASSERT_TRUE(hexagon);
    EXPECT_EQ(hexagon->kind, LiveShapeKind::polygon);
    EXPECT_EQ(hexagon->polygon_sides, 6);
    // The record's corners enclose the drawn hexagon, which stands on a point and so fills only
    // cos 30° = 0.866 of the full width. The shape's box is 100 / 0.866 = 115.47 wide around x =
    // 60, from 2.265 to 117.735. The height is used as it is.
    EXPECT_NEAR(hexagon->left, 2.265, 1e-3);
    EXPECT_NEAR(hexagon->top, 10.0, 1e-9);
    EXPECT_NEAR(hexagon->right, 117.735, 1e-3);
    EXPECT_NEAR(hexagon->bottom, 96.6, 1e-9);
    // The record stays valid only while the shape still matches it; changing the sides to 7 is
    // enough to lose it.
    EXPECT_TRUE(live_polygon_keeps_photoshop_record(*hexagon));
    LiveShapeParams edited = *hexagon;
    edited.polygon_sides = 7;
    EXPECT_FALSE(live_polygon_keeps_photoshop_record(edited));

    // A fraction, a count above the upper limit and one below a triangle are all refused.
    for (const double sides : {2.5, 101.0, 2.0}) {
        EXPECT_FALSE(live_polygon_from_photoshop_record(entry_record(hexagon_items(sides)))) << sides;
    }
    // Each variant starts from a fresh valid hexagon, so the one added key is the only possible
    // reason for the refusal.
    Items star = hexagon_items(6);
    star.emplace_back("keyOriginPolyStarRatio", d_number(50));
    EXPECT_FALSE(live_polygon_from_photoshop_record(entry_record(star)));
    Items smooth = hexagon_items(6);
    smooth.emplace_back("keyOriginPolySmthCrns", d_bool(true));
    EXPECT_FALSE(live_polygon_from_photoshop_record(entry_record(smooth)));
    EXPECT_FALSE(live_polygon_from_photoshop_record({}));

    // An edited polygon leaves the list and its group uncovered.
    const Bytes written = vector_origination_block_payload(std::vector<LiveShapeParams>{edited}, nullptr);
    // The payload is still readable, with an empty list, so the polygon is left out without
    // spoiling the block.
    EXPECT_EQ(parse_vector_origination_block(written)->size(), 0u);
    VectorPath path;
    // One default subpath stands for shape group 0, the group the hexagon record names.
    path.subpaths.emplace_back();
    EXPECT_FALSE(origination_covers_path_groups(path, std::vector<LiveShapeParams>{edited}));
    EXPECT_TRUE(origination_covers_path_groups(path, std::vector<LiveShapeParams>{*hexagon}));
}

// A path is covered when each of its shape groups has an entry that can be written. Counting
// entries is not enough.
TEST(VectorOriginBlock, CoverageOfShapeGroups) {
    LiveShapeParams rectangle;
    rectangle.kind = LiveShapeKind::rectangle;
    LiveShapeParams bare_custom;
    bare_custom.kind = LiveShapeKind::custom;
    bare_custom.group = 1;
    VectorPath two;
    two.subpaths.resize(2);
    two.subpaths[1].shape_group = 1;
    LiveShapeParams second = rectangle;
    second.group = 1;
    EXPECT_TRUE(origination_covers_path_groups(VectorPath{}, {}));
    EXPECT_FALSE(origination_covers_path_groups(two, {}));
    // Two entries, but both for the first group, so the second has none.
    EXPECT_FALSE(origination_covers_path_groups(two, std::vector<LiveShapeParams>{rectangle, rectangle}));
    // The custom entry names group 1 but has no origin descriptor, so it does not count. In the
    // last case it does no harm, because another entry covers that group.
    EXPECT_FALSE(origination_covers_path_groups(two, std::vector<LiveShapeParams>{rectangle, bare_custom}));
    EXPECT_TRUE(origination_covers_path_groups(two, std::vector<LiveShapeParams>{bare_custom, rectangle, second}));
}

// Only the absence of exceptions is checked; what the parsers return is thrown away on purpose.
TEST(VectorStrokeAndOriginBlocks, CutAndDamagedPayloadsNeverThrow) {
    VectorStroke stroke;
    // Dashes put items into the list, so that cuts and damage also fall inside list entries.
    stroke.dashes = {2, 1};
    LiveShapeParams line;
    line.kind = LiveShapeKind::line;
    const std::vector<Bytes> payloads{vector_stroke_block_payload(stroke, nullptr),
                                      vector_origination_block_payload(std::vector<LiveShapeParams>{line}, nullptr)};
    for (const Bytes& payload : payloads) {
        // The upper bound is included, so the lengths run from an empty prefix to the whole
        // payload. Each payload also goes to the parsers of the other formats.
        for (std::size_t cut = 0; cut <= payload.size(); ++cut) {
            const Bytes prefix(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(cut));
            EXPECT_NO_THROW((void)parse_vector_stroke_block(prefix, {}, nullptr));
            EXPECT_NO_THROW((void)parse_vector_origination_block(prefix));
            EXPECT_NO_THROW((void)live_polygon_from_photoshop_record(prefix));
        }
        for (std::size_t at = 0; at < payload.size(); ++at) {
            Bytes damaged = payload;
            // Overwrites one byte at a time, which turns lengths and counts in the descriptor into
            // far too large ones at some positions.
            damaged[at] = 0xFF;
            EXPECT_NO_THROW((void)parse_vector_stroke_block(damaged, {}, nullptr));
            EXPECT_NO_THROW((void)parse_vector_origination_block(damaged));
        }
    }
}

}  // namespace
}  // namespace velmor::psd
