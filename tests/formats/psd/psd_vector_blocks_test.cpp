// The vector mask block, the fill blocks, the cut of stored shape pixels and
// the finishing of vector layers after a read.

#include "formats/psd/vector_blocks.h"
#include "formats/psd/vector_layers.h"

#include "psd_descriptor_builder.h"

#include "core/model/document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using namespace velmor::psd::testing;
using Bytes = std::vector<std::uint8_t>;

// Gives one subpath with corners in the order top left, top right, bottom right, bottom left, so
// anchors[0] and anchors[2] are opposite corners. The three points of each anchor coincide, which
// keeps the sides straight.
VectorPath rectangle(double left, double top, double right, double bottom) {
    PathSubpath subpath;
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{left, top}, {right, top}, {right, bottom},
                                                                      {left, bottom}}) {
        subpath.anchors.push_back(PathAnchor{x, y, x, y, x, y, false});
    }
    VectorPath path;
    path.subpaths.push_back(subpath);
    return path;
}

// Reads four bytes as a big-endian number without a range check, so a test has to check the
// payload's size before it asks for an offset.
std::uint32_t be32(const Bytes& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
           bytes[at + 3];
}

// Version 3, flags 0, one length record announcing `count` knots.
Bytes mask_with_length_record(std::uint16_t count) {
    // Eight bytes of header and one record of 26 make 34 bytes. The record's selector stays 0, and
    // only the low byte of the count is written, so counts must stay below 256.
    Bytes payload{0, 0, 0, 3, 0, 0, 0, 0};
    Bytes record(26, 0);
    record[3] = static_cast<std::uint8_t>(count);
    payload.insert(payload.end(), record.begin(), record.end());
    return payload;
}

// Pins the layout byte by byte, because a writer and a reader that share the same mistake would
// still agree with each other in a round trip.
TEST(VectorMaskBlock, PayloadLayout) {
    const Bytes payload = vector_mask_block_payload(rectangle(500, 100, 900, 400), true, false, true, 1000, 500);
    // Seven records are the fill rule, the initial fill, the subpath length and four knots: 8 + 7
    // * 26 = 190, padded to the next multiple of four.
    ASSERT_EQ(payload.size(), 192u);  // 8 + 7 records + 2 bytes of padding
    EXPECT_EQ(be32(payload, 0), 3u);
    EXPECT_EQ(be32(payload, 4), 0x06u);  // disabled and unlinked
    // A record starts with a two-byte selector, so offset 1 within the record is the selector's
    // low byte.
    EXPECT_EQ(payload[8 + 1], 6);        // the fill rule record first
    EXPECT_EQ(payload[8 + 26 + 1], 8);   // then the initial fill rule
    // Skips the header and three records, the last of them the subpath's length record, to reach
    // the first knot.
    const std::size_t knot = 8 + 26 * 3;
    EXPECT_EQ(payload[knot + 1], 2);
    // A knot holds three points of two 4-byte numbers behind its selector, vertical before
    // horizontal, so offset 14 is the second point's x. Coordinates are fractions of the canvas
    // with 24 binary places: 500 / 1000 = 0.5, and 0.5 * 16777216 = 0x00800000.
    EXPECT_EQ(be32(payload, knot + 14), 0x00800000u);  // x = 500 of 1000
    EXPECT_EQ(payload[190], 0);
    EXPECT_EQ(payload[191], 0);
}

TEST(VectorMaskBlock, ReadsFlagsAndPathBack) {
    Bytes payload = vector_mask_block_payload(rectangle(10.25, 3, 20, 4), false, false, false, 1000, 500);
    // Overwrites the low byte of the flags after writing. Bit 1 inverts, bit 2 unlinks and bit 4
    // disables, so 5 is inverted and disabled but still linked.
    payload[7] = 0x05;
    const std::optional<ParsedVectorMaskBlock> parsed = parse_vector_mask_block(payload, 1000, 500);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->disabled);
    EXPECT_TRUE(parsed->invert);
    EXPECT_FALSE(parsed->not_linked);
    ASSERT_EQ(parsed->path.subpaths.size(), 1u);
    // Allows one step of the stored fraction, scaled by the canvas: 1000 / 16777216 is about
    // 0.00006 pixels across. Vertical positions scale with the height of 500 instead.
    EXPECT_NEAR(parsed->path.subpaths[0].anchors[0].x, 10.25, 1000.0 / 16777216);
    EXPECT_NEAR(parsed->path.subpaths[0].anchors[2].y, 4.0, 500.0 / 16777216);
}

// A length record that announces no knots is valid and gives one empty subpath. That makes it the
// smallest good payload, from which the bad ones below are made.
TEST(VectorMaskBlock, ShortAndMalformedPayloadsGiveNothing) {
    const Bytes empty_subpath = mask_with_length_record(0);
    ASSERT_EQ(empty_subpath.size(), 34u);
    const std::optional<ParsedVectorMaskBlock> parsed = parse_vector_mask_block(empty_subpath, 10, 10);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->path.subpaths.size(), 1u);
    // One knot is announced but no record follows, so the whole block is refused instead of giving
    // a partial path.
    EXPECT_FALSE(parse_vector_mask_block(mask_with_length_record(1), 10, 10));
    EXPECT_FALSE(parse_vector_mask_block(Bytes(empty_subpath.begin(), empty_subpath.end() - 1), 10, 10));
    Bytes bad_selector = empty_subpath;
    // Byte 9 is the low byte of the first record's selector, behind the 8 bytes of header. A
    // selector the reader does not know makes it refuse the block.
    bad_selector[9] = 9;
    EXPECT_FALSE(parse_vector_mask_block(bad_selector, 10, 10));
}

TEST(VectorMaskBlock, TooManyKnotsThrowInsteadOfWritingABadStream) {
    VectorPath path;
    path.subpaths.push_back(PathSubpath{});
    // One knot more than the 16-bit count can hold, whose largest value is 65535. Without the
    // error the count would wrap to 0 and the knots after it would not match it.
    path.subpaths[0].anchors.resize(65536);
    try {
        (void)vector_mask_block_payload(path, false, false, false, 100, 100);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        // rfind with start position 0 tests only for the prefix, so the rest of the message may
        // change freely.
        EXPECT_EQ(std::string(error.what()).rfind("PSD field is too large: ", 0), 0u) << error.what();
    }
}

TEST(VectorMaskPlane, EnclosesThePathAndStaysNearTheCanvas) {
    LayerVectorMask mask;
    mask.path = rectangle(10.5, 3, 20.2, 4);
    const CoverageBuffer plane = vector_mask_derived_plane(mask, Rect{0, 0, 100, 100});
    // The plane spans 9 to 23 across and 2 to 6 down. That encloses the path, 10.5 to 20.2 and 3
    // to 4, with at least a pixel to spare on each side.
    EXPECT_EQ(plane.bounds, (Rect{9, 2, 14, 4}));
    EXPECT_EQ(plane.pixels.width(), 14);
    // Inverting changes neither the bounds nor the pixels: the plane holds the coverage of the
    // path alone, so whoever applies the mask still has to apply the inversion.
    mask.inverted = true;
    const CoverageBuffer inverted = vector_mask_derived_plane(mask, Rect{0, 0, 100, 100});
    EXPECT_EQ(inverted.bounds, plane.bounds);
    EXPECT_EQ(std::vector<std::uint8_t>(inverted.pixels.data().begin(), inverted.pixels.data().end()),
              std::vector<std::uint8_t>(plane.pixels.data().begin(), plane.pixels.data().end()));

    // A hostile mask reaching 128 canvases out asks for the canvas and a pixel.
    LayerVectorMask far;
    far.path = rectangle(-12800, -12800, 12800, 12800);
    // The size of the plane is limited by the canvas, not by the path: 100 plus one pixel on each
    // side is 102, where the path itself spans 25600.
    EXPECT_EQ(vector_mask_derived_plane(far, Rect{0, 0, 100, 100}).bounds, (Rect{-1, -1, 102, 102}));
    EXPECT_TRUE(vector_mask_derived_plane(LayerVectorMask{}, Rect{0, 0, 100, 100}).bounds.empty());
}

// ------------------------------------------------------------------ fills

VectorFill solid(RgbColor color) {
    // Sets only the kind and the colour. The other fields keep their defaults, which is what lets
    // a test compare a whole fill that was read back with this one.
    VectorFill fill;
    fill.kind = VectorFillKind::solid;
    fill.color = color;
    return fill;
}

// Stands for a block kept from a file that was read. The writers take a pointer to it, so it has
// to outlive the call.
UnknownPsdBlock block(std::string key, Bytes payload) {
    UnknownPsdBlock kept;
    kept.key = std::move(key);
    kept.payload = std::move(payload);
    return kept;
}

TEST(VectorFillBlock, AFreshSolidColourBlock) {
    // The null pointer means there is no kept block to patch, so the descriptor is built from
    // nothing and gets the class "null".
    const Bytes payload = vector_fill_block_payload(solid(RgbColor{255, 0, 0}), nullptr);
    EXPECT_EQ(payload.size(), 112u);
    EXPECT_EQ(be32(payload, 0), 16u);
    const std::optional<DescriptorObject> descriptor = read_block_descriptor(payload);
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->class_id, "null");
    const std::optional<VectorFill> back = parse_vector_fill_block("SoCo", payload, CmykColorConverter{});
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, solid(RgbColor{255, 0, 0}));
    EXPECT_EQ(std::string(vector_fill_block_key(VectorFillKind::none)), "SoCo");
}

TEST(VectorFillBlock, AnUnchangedFillKeepsItsBytesAndAChangedOneIsPatched) {
    // Holds an item and a class id that the writer would not produce itself, so the checks below
    // show whether they are carried over.
    const Bytes kept_payload = d_payload(
        {16}, d_object_of("solidColorLayer", {{"foreignKey", d_long(7)}, {"Clr ", d_rgb(10, 20, 30)}}));
    const UnknownPsdBlock kept = block("SoCo", kept_payload);
    const std::optional<VectorFill> read = parse_vector_fill_block("SoCo", kept_payload, CmykColorConverter{});
    ASSERT_TRUE(read);
    // A fill that still equals what the kept block reads as returns that block's bytes unchanged,
    // so saving an untouched layer does not alter the file.
    EXPECT_EQ(vector_fill_block_payload(*read, &kept), kept_payload);

    // With a new colour only the colour item changes. The class, the item the fill does not know
    // and the order of the items stay.
    const Bytes patched = vector_fill_block_payload(solid(RgbColor{1, 2, 3}), &kept);
    const std::optional<DescriptorObject> descriptor = read_block_descriptor(patched);
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->class_id, "solidColorLayer");
    ASSERT_EQ(descriptor->entries.size(), 2u);
    EXPECT_EQ(descriptor->entries[0].key, "foreignKey");
    EXPECT_EQ(parse_vector_fill_block("SoCo", patched, CmykColorConverter{})->color, (RgbColor{1, 2, 3}));

    // A fill of kind none writes nothing new.
    VectorFill none;
    none.kind = VectorFillKind::none;
    // The kept bytes come back as they are, and without a kept block the payload is empty, which a
    // caller has to tell from a real block.
    EXPECT_EQ(vector_fill_block_payload(none, &kept), kept_payload);
    EXPECT_TRUE(vector_fill_block_payload(none, nullptr).empty());
}

TEST(VectorFillBlock, ContentStrokeBlocksReadAfterTheirKey) {
    // This kind of block puts the four-letter key of its fill in front of the descriptor, so the
    // reader has to step over those bytes when they match the key it was given.
    Bytes payload{'S', 'o', 'C', 'o'};
    const Bytes body = d_payload({16}, d_object_of("solidColorLayer", {{"Clr ", d_rgb(0, 0, 255)}}));
    payload.insert(payload.end(), body.begin(), body.end());
    const std::optional<VectorFill> fill = parse_vector_fill_block("SoCo", payload, CmykColorConverter{});
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill->color, (RgbColor{0, 0, 255}));
    // Written with its kept "vscg" block, the key prefix is not carried over.
    const UnknownPsdBlock kept = block("vscg", payload);
    const Bytes written = vector_fill_block_payload(solid(RgbColor{9, 9, 9}), &kept);
    // The result starts with the 16 that leads the descriptor, not with the key, while the class
    // still comes from the kept block.
    EXPECT_EQ(be32(written, 0), 16u);
    EXPECT_EQ(read_block_descriptor(written)->class_id, "solidColorLayer");
}

TEST(VectorFillBlock, CmykColoursCarryTheirInkRenderings) {
    const Bytes payload = d_payload(
        {16}, d_object_of("null", {{"Clr ", d_object("CMYC", {{"Cyn ", d_number(100)},
                                                              {"Mgnt", d_number(0)},
                                                              {"Ylw ", d_number(0)},
                                                              {"Blck", d_number(50)}})}}));
    const std::optional<VectorFill> fill = parse_vector_fill_block("SoCo", payload, CmykColorConverter{});
    ASSERT_TRUE(fill);
    ASSERT_NE(fill->native_variants, nullptr);
    // Inks at zero get no rendering, so entry 1 is black and not magenta. Cyan at 100 percent
    // alone is 0, 255, 255; black at 50 percent is 127.5, rounded to 128 in each channel.
    EXPECT_EQ(fill->native_variants->channel_renderings[0].color, (RgbColor{0, 255, 255}));
    EXPECT_EQ(fill->native_variants->channel_renderings[1].color, (RgbColor{128, 128, 128}));
    const UnknownPsdBlock kept = block("SoCo", payload);
    // The native colour counts as unchanged after the read, so it is not rewritten as RGB.
    EXPECT_EQ(vector_fill_block_payload(*fill, &kept), payload);  // "CMYC" stays
}

TEST(VectorFillBlock, GrayColoursInDuotoneFilesCarryTheirPlainLevels) {
    // All 256 entries are the same colour, so the result shows that the ramp was used, whichever
    // entry was looked up. The converter only points at the ramp, which therefore has to outlive
    // it.
    std::array<RgbColor, 256> ramp{};
    ramp.fill(RgbColor{200, 10, 10});
    CmykColorConverter duotone;
    duotone.duotone_ramp = &ramp;
    const Bytes payload =
        d_payload({16}, d_object_of("null", {{"Clr ", d_object("Grsc", {{"Gry ", d_number(25)}})}}));
    const std::optional<VectorFill> fill = parse_vector_fill_block("SoCo", payload, duotone);
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill->color, (RgbColor{200, 10, 10}));
    ASSERT_NE(fill->native_gray, nullptr);
    // The level without the ramp is kept beside the ramp's colour: 25 percent ink leaves 0.75 *
    // 255 = 191.25, which becomes 191.
    EXPECT_EQ(fill->native_gray->plain_gray.color, (RgbColor{191, 191, 191}));
    const UnknownPsdBlock kept = block("SoCo", payload);
    EXPECT_EQ(vector_fill_block_payload(*fill, &kept), payload);  // "Grsc" stays
}

LayerStyleGradient stops_gradient() {
    LayerStyleGradient g;
    // The second stop sits at the middle and has an uneven midpoint, so a swap of position and
    // midpoint would show. No opacity stops are set here.
    g.definition.color_stops = {GradientColorStop{0.0f, RgbColor{255, 0, 0}, 0.5f},
                                GradientColorStop{0.5f, RgbColor{0, 0, 255}, 0.25f}};
    return g;
}

TEST(VectorFillBlock, GradientItemsAndTheirConditions) {
    VectorFill fill;
    fill.kind = VectorFillKind::gradient;
    fill.gradient = stops_gradient();
    // So close to 1 that the writer treats it as the default and leaves the scale item out; 1.5
    // further down is written as 150 percent.
    fill.gradient.scale = 1.00005f;
    fill.noise_seed = -7;
    const DescriptorObject plain = fill_content_object(fill);
    EXPECT_EQ(descriptor_value(plain, "Scl "), nullptr);
    EXPECT_EQ(descriptor_value(plain, "Rvrs"), nullptr);
    const DescriptorObject* grad = descriptor_object(plain, "Grad");
    ASSERT_NE(grad, nullptr);
    EXPECT_EQ(grad->class_name, "Gradient");
    const std::vector<DescriptorValue>& colors = descriptor_value(*grad, "Clrs")->items;
    // Positions are written on a scale of 4096 and midpoints in percent: 0.5 * 4096 = 2048 and
    // 0.25 * 100 = 25.
    EXPECT_EQ(descriptor_number(*colors[1].object, "Lctn", 0), 2048.0);
    EXPECT_EQ(descriptor_number(*colors[1].object, "Mdpn", 0), 25.0);
    const std::vector<DescriptorValue>& alphas = descriptor_value(*grad, "Trns")->items;
    // The fill names no opacity stops, yet two are written, the second at the far end, 4096, with
    // its midpoint at 50 percent.
    ASSERT_EQ(alphas.size(), 2u);
    EXPECT_EQ(descriptor_number(*alphas[1].object, "Lctn", 0), 4096.0);
    EXPECT_EQ(descriptor_number(*alphas[1].object, "Mdpn", 0), 50.0);

    fill.gradient.scale = 1.5f;
    fill.gradient.definition.form = GradientForm::noise;
    // The second value, 150, is out of range and is written as 100, the upper limit.
    fill.gradient.definition.noise.minimum = {0, 150, 30, 100};
    // Larger than the 2147483647 a signed 32-bit number can hold, so it comes back intact only if
    // it is read as unsigned. The seed of -7 on the fill is a separate, signed value, and both
    // have to survive.
    fill.gradient.definition.noise.seed = 4000000000u;
    const DescriptorObject noisy = fill_content_object(fill);
    EXPECT_EQ(descriptor_number(noisy, "Scl ", 0), 150.0);
    const std::vector<DescriptorValue>& minimum = descriptor_value(*descriptor_object(noisy, "Grad"), "Mnm ")->items;
    EXPECT_EQ(minimum[1].number, 100.0);

    const Bytes payload = vector_fill_block_payload(fill, nullptr);
    const std::optional<VectorFill> back = parse_vector_fill_block("GdFl", payload, CmykColorConverter{});
    ASSERT_TRUE(back);
    EXPECT_EQ(back->noise_seed, -7);
    EXPECT_EQ(back->gradient.definition.noise.seed, 4000000000u);
    EXPECT_FLOAT_EQ(back->gradient.scale, 1.5f);
}

TEST(VectorFillBlock, GradientReadingRules) {
    const auto gradient_block = [](Items items) { return d_payload({16}, d_object_of("gradientLayer", items)); };
    const DescriptorValue grad = d_object(
        "Grdn", {{"Clrs", d_list({d_object("Clrt", {{"Clr ", d_rgb(0, 255, 0)}, {"Lctn", d_long(0)}})})}});
    // Without an angle item the gradient is read at 0 degrees, and a single colour stop is enough
    // for it to be read.
    EXPECT_EQ(parse_vector_fill_block("GdFl", gradient_block({{"Grad", grad}}), {})->gradient.angle_degrees, 0.0f);
    EXPECT_EQ(parse_vector_fill_block("GdFl", gradient_block({{"Grad", grad}, {"Angl", d_unit("#Ang", 30)}}), {})
                  ->gradient.angle_degrees,
              30.0f);
    const DescriptorValue stopless = d_object("Grdn", {{"Clrs", d_list({})}});
    // A gradient made of stops needs at least one colour. The noise form below has no colour list
    // and is still read, because its colours do not come from stops.
    EXPECT_FALSE(parse_vector_fill_block("GdFl", gradient_block({{"Grad", stopless}}), {}));
    const DescriptorValue noise = d_object("Grdn", {{"GrdF", d_enum("GrdF", "ClNs")}});
    EXPECT_TRUE(parse_vector_fill_block("GdFl", gradient_block({{"Grad", noise}}), {}));
    EXPECT_FALSE(parse_vector_fill_block("PtFl", gradient_block({}), {}));
    // The key has to match in full: "SoC" gives nothing although the block does hold a colour.
    EXPECT_FALSE(parse_vector_fill_block("SoC", gradient_block({{"Clr ", d_rgb(1, 1, 1)}}), {}));

    // A custom gradient without stops is not written so that it reads as nothing.
    VectorFill stopless_fill;
    stopless_fill.kind = VectorFillKind::gradient;
    const UnknownPsdBlock kept = block("GdFl", gradient_block({{"Grad", grad}}));
    // With a kept block the writer falls back to its bytes. Without one it writes two stops of its
    // own, so the fresh block can be read back as a gradient.
    EXPECT_EQ(vector_fill_block_payload(stopless_fill, &kept), kept.payload);
    const std::optional<VectorFill> fresh =
        parse_vector_fill_block("GdFl", vector_fill_block_payload(stopless_fill, nullptr), {});
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->gradient.definition.color_stops.size(), 2u);
}

TEST(VectorFillBlock, PatternFills) {
    VectorFill fill;
    fill.kind = VectorFillKind::pattern;
    // The values are chosen so that a dropped item would change the result, and the comparison of
    // the whole fill then covers each of them at once.
    fill.pattern_id = "abc";
    fill.pattern_name = "Dots";
    fill.pattern_scale = 2.0;
    fill.pattern_linked = false;
    fill.pattern_offset_x = 3.0;
    const std::optional<VectorFill> back =
        parse_vector_fill_block("PtFl", vector_fill_block_payload(fill, nullptr), {});
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, fill);
    // A block that names no pattern is refused instead of giving a fill with an empty id.
    EXPECT_FALSE(parse_vector_fill_block("PtFl", d_payload({16}, d_object_of("patternLayer", {})), {}));
}

// ------------------------------------------------------------ baked plane

Layer opaque_layer(int size) {
    // The pixels are fully opaque, so the alpha after a cut equals the mask value, and their 10,
    // 20, 30 differs from the 1, 2, 3 the tests fill with, so the origin of a pixel can be told.
    PixelBuffer pixels(size, size, PixelFormat::rgba8());
    for (std::size_t i = 0; i < pixels.data().size(); i += 4) {
        pixels.data()[i] = 10;
        pixels.data()[i + 1] = 20;
        pixels.data()[i + 2] = 30;
        pixels.data()[i + 3] = 255;
    }
    return Layer(1, "shape", pixels);
}

// The default colour applies outside the bounds. With empty bounds no pixels are made, and the
// default colour alone decides whether the mask shows or hides the layer.
LayerMask mask_of(Rect bounds, std::uint8_t value, std::uint8_t default_color) {
    LayerMask mask;
    mask.bounds = bounds;
    mask.default_color = default_color;
    if (!bounds.empty()) {
        mask.pixels = PixelBuffer(bounds.width, bounds.height, PixelFormat::gray8());
        std::fill(mask.pixels.data().begin(), mask.pixels.data().end(), value);
    }
    return mask;
}

TEST(BakedPlane, CutsDropsOrLeavesStoredShapePixels) {
    struct Case {
        const char* what;
        LayerMask mask;
        std::optional<RgbColor> color;
        bool changed;
        Rect bounds;
        std::uint8_t alpha;  // of the first pixel of the result
    };
    // A mask inside the layer cuts it to the mask's bounds and scales alpha, 255 * 128 / 255 =
    // 128. A mask that shows by default drops the pixels. One that reaches past the layer, 80 to
    // 120 on a layer of 100, also drops them unless a colour can fill the rest. An empty mask that
    // shows everything leaves the layer alone and reports no change.
    const std::vector<Case> cases{
        {"mask inside", mask_of({10, 10, 50, 50}, 255, 0), std::nullopt, true, {10, 10, 50, 50}, 255},
        {"half mask", mask_of({10, 10, 50, 50}, 128, 0), std::nullopt, true, {10, 10, 50, 50}, 128},
        {"default shows", mask_of({10, 10, 50, 50}, 0, 255), std::nullopt, true, {0, 0, 0, 0}, 0},
        {"reaches out without colour", mask_of({80, 80, 40, 40}, 255, 0), std::nullopt, true, {0, 0, 0, 0}, 0},
        {"reaches out with colour", mask_of({-10, 0, 20, 20}, 200, 0), RgbColor{1, 2, 3}, true, {-10, 0, 20, 20},
         200},
        {"empty mask hiding", mask_of({}, 0, 0), std::nullopt, true, {0, 0, 0, 0}, 0},
        {"empty mask showing", mask_of({}, 0, 255), std::nullopt, false, {0, 0, 100, 100}, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh layer for each case, because the call changes the one it is given.
        Layer layer = opaque_layer(100);
        EXPECT_EQ(cut_uncut_shape_pixels_to_baked_plane(layer, c.mask, c.color), c.changed);
        EXPECT_EQ(layer.bounds(), c.bounds);
        // A layer whose pixels were dropped has no first pixel to look at.
        if (!layer.pixels().empty()) {
            EXPECT_EQ(layer.pixels().data()[3], c.alpha);
            EXPECT_EQ(layer.pixels().width(), c.bounds.width);
        }
    }
    // The colour fills the part outside the layer.
    Layer layer = opaque_layer(100);
    ASSERT_TRUE(cut_uncut_shape_pixels_to_baked_plane(layer, mask_of({-10, 0, 20, 20}, 200, 0), RgbColor{1, 2, 3}));
    // The result starts at x = -10, so its first pixel lies outside the old layer and has the fill
    // colour. Ten pixels on, at byte 40, x is 0 and the layer's own colour begins.
    EXPECT_EQ(layer.pixels().data()[0], 1);
    EXPECT_EQ(layer.pixels().data()[10 * 4], 10);

    // The cut works on 8-bit pixels only. This mask would hide everything, so the false result
    // comes from the depth and not from a mask without effect.
    PixelBuffer deep(4, 4, PixelFormat{ColorMode::rgb, BitDepth::u16, 4});
    Layer sixteen(2, "deep", deep);
    EXPECT_FALSE(cut_uncut_shape_pixels_to_baked_plane(sixteen, mask_of({0, 0, 2, 2}, 0, 0), std::nullopt));
}

// ------------------------------------------------------------ finishing

Layer shape_layer(std::uint64_t id, PixelBuffer pixels, std::uint8_t density) {
    // The green fill and the path from 2 to 8 differ from the white or transparent pixels passed
    // in, so a rendered shape can be told from a stored one. The path, fill and density travel in
    // the shape content, beside the metadata mark.
    Layer layer(id, "shape", std::move(pixels));
    VectorShapeContent content;
    content.path = rectangle(2, 2, 8, 8);
    content.fill = solid(RgbColor{0, 255, 0});
    content.density = density;
    layer.set_vector_shape(std::move(content));
    layer.metadata()["velmor.vector.shape"] = "1";
    return layer;
}

// Each layer differs in one point: visible pixels at full density, transparent pixels, visible
// pixels at density 200, a vector lock, and a plain layer with a vector mask. The single call has
// to treat each by its own rule.
TEST(FinishVectorLayers, KeepsVisiblePreviewsAndRendersTheRest) {
    Document document(16, 16, PixelFormat::rgba8());
    PixelBuffer visible(16, 16, PixelFormat::rgba8());
    std::fill(visible.data().begin(), visible.data().end(), std::uint8_t{255});
    document.add_layer(shape_layer(1, visible, 255));
    document.add_layer(shape_layer(2, PixelBuffer(16, 16, PixelFormat::rgba8()), 255));
    document.add_layer(shape_layer(3, visible, 200));
    Layer locked = shape_layer(4, PixelBuffer(16, 16, PixelFormat::rgba8()), 255);
    // The lock keeps the finishing away from both the shape and the mask: no raster status is set
    // and the mask's raster stays empty, although the layer's transparent pixels would otherwise
    // call for a render.
    locked.metadata()["velmor.vector.lock"] = "unparsed";
    LayerVectorMask mask;
    mask.path = rectangle(4, 4, 12, 12);
    locked.set_vector_mask(mask);
    document.add_layer(std::move(locked));
    Layer masked(5, "masked", visible);
    masked.set_vector_mask(mask);
    document.add_layer(std::move(masked));

    finalize_vector_layers(document);
    const std::vector<Layer>& layers = document.layers();
    ASSERT_EQ(layers.size(), 5u);
    EXPECT_EQ(layers[0].metadata().at("velmor.vector.raster_status"), "psd_raster_preview");
    EXPECT_EQ(layers[0].pixels().data()[0], 255);  // the stored pixels stay
    EXPECT_EQ(layers[1].metadata().at("velmor.vector.raster_status"), "velmor_raster");
    // The stored pixels are visible here too, but a density below 255 means they are not kept as
    // the preview and the shape is rendered again.
    EXPECT_EQ(layers[2].metadata().at("velmor.vector.raster_status"), "velmor_raster");
    EXPECT_FALSE(layers[3].metadata().contains("velmor.vector.raster_status"));
    EXPECT_TRUE(layers[3].vector_mask()->raster.empty());
    // The mask's raster fits the path, from 4 to 12 in both directions, so it is 8 by 8 and not
    // the size of the canvas.
    EXPECT_EQ(layers[4].vector_mask()->raster_bounds, (Rect{4, 4, 8, 8}));
}

}  // namespace
}  // namespace velmor::psd

namespace velmor::psd {
namespace {

// Every prefix of a valid payload, and the payload with each byte turned to
// 0xFF, reads without an exception.
TEST(VectorBlockReaders, CutAndDamagedPayloadsNeverThrow) {
    VectorFill gradient;
    gradient.kind = VectorFillKind::gradient;
    gradient.gradient = stops_gradient();
    // The three payloads come from the writers, so each starts out valid and the damage reaches
    // past the first checks of a reader.
    const Bytes mask = vector_mask_block_payload(rectangle(1, 2, 30, 40), false, true, false, 64, 64);
    const Bytes solid_fill = vector_fill_block_payload(solid(RgbColor{1, 2, 3}), nullptr);
    const Bytes gradient_fill = vector_fill_block_payload(gradient, nullptr);
    const std::vector<std::pair<std::string, Bytes>> payloads{
        {"vmsk", mask}, {"SoCo", solid_fill}, {"GdFl", gradient_fill}};
    for (const auto& [key, payload] : payloads) {
        SCOPED_TRACE(key);
        // Runs from the empty payload up to and including the whole one, so a cut falls on each
        // field boundary as well as inside the fields.
        for (std::size_t cut = 0; cut <= payload.size(); ++cut) {
            const Bytes prefix(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(cut));
            EXPECT_NO_THROW((void)parse_vector_mask_block(prefix, 64, 64));
            // Each payload goes to both readers, so they also meet data of the wrong kind; "vmsk"
            // is not the key of a fill. The results are ignored, since only the absence of an
            // exception is tested.
            EXPECT_NO_THROW((void)parse_vector_fill_block(key, prefix, {}));
        }
        for (std::size_t at = 0; at < payload.size(); ++at) {
            // Starts from the intact payload each time, so the damage does not add up and a
            // failure points to a single byte. Over the loop the change reaches lengths, counts
            // and type codes as well as plain values.
            Bytes damaged = payload;
            damaged[at] = 0xFF;
            EXPECT_NO_THROW((void)parse_vector_mask_block(damaged, 64, 64));
            EXPECT_NO_THROW((void)parse_vector_fill_block(key, damaged, {}));
        }
    }
}

}  // namespace
}  // namespace velmor::psd
