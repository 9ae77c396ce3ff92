/*
 * Builds small in-memory layers, passes them to the layer encoder and checks the records that come
 * back: their kind, bounds, channel order, compression and bytes. Channel bytes are mostly checked
 * by decoding them with the reader and comparing the samples with the source pixels, so encoder
 * and decoder must agree. Pixel, group, adjustment and shape layers are covered at 8-bit and
 * deeper saves, with raster and vector masks. Order matters throughout, because a record's
 * channels are a list and the expected ids differ between pixel layers, folders and shapes.
 * Failures are matched by their exact message. The last tests cover the section divider payload
 * and the lookup of preserved blocks.
 */
#include "formats/psd/layer_encoding.h"

#include "core/model/layer.h"
#include "core/model/smart_filter_layer_preview.h"
#include "core/model/smart_filter_stack.h"
#include "core/vector/vector_content.h"
#include "formats/psd/big_endian_stream.h"
#include "formats/psd/channel_compression.h"
#include "formats/psd/channel_decode.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace velmor::psd {
namespace {

using Ids = std::vector<std::uint16_t>;
// PSD stores channel ids as signed 16-bit numbers, so transparency, -1, is 65535 when read
// unsigned.
constexpr std::uint16_t kAlpha = 65535;
// The layer mask's id is -2, which is 65534 unsigned.
constexpr std::uint16_t kMask = 65534;
// Rectangles are x, y, width, height: this one is 6 wide and 4 high, which gives 24 samples per
// plane.
constexpr Rect kCanvas{0, 0, 6, 4};

// Fills every byte from a linear congruential sequence, so the same seed and size give the same
// pixels on each run. Neighbouring bytes and channels differ, which lets a swapped channel or
// shifted row show up as a mismatch.
PixelBuffer patterned(int width, int height, PixelFormat format, std::uint32_t seed) {
    PixelBuffer buffer(width, height, format);
    std::uint32_t state = seed;
    for (std::uint8_t& v : buffer.data()) {
        // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every platform.
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        v = static_cast<std::uint8_t>(state >> 24);
    }
    return buffer;
}

Ids ids_of(const EncodedLayer& record) {
    Ids ids;
    for (const EncodedChannel& channel : record.channels) {
        ids.push_back(channel.id);
    }
    return ids;
}

// The big-endian samples of an encoded channel.
std::vector<std::uint8_t> decoded(const EncodedChannel& channel, std::uint16_t depth, bool psb = false) {
    // The reader starts at the first sample data, since the compression code is held in its own
    // field and is not part of the bytes. The psb flag has to match the one given to the encoder,
    // because PSB stores wider row counts for run-length data.
    BigEndianReader reader(channel.bytes);
    ChannelDecodeInfo info;
    info.depth = depth;
    info.compressed_length = channel.bytes.size();
    return read_channel_samples(reader, channel.compression, channel.width, channel.height, psb, info);
}

// Picks one channel out of interleaved pixels by starting at byte c and stepping a whole pixel at
// a time. With RGBA and c = 3 it takes bytes 3, 7, 11 and so on. It holds only for one byte per
// sample; 16-bit pixels are compared through big_endian_plane instead.
std::vector<std::uint8_t> sample_plane(const PixelBuffer& buffer, std::size_t c) {
    std::vector<std::uint8_t> plane;
    const std::size_t n = buffer.format().channel_count;
    for (std::size_t i = c; i < buffer.data().size(); i += n) {
        plane.push_back(buffer.data()[i]);
    }
    return plane;
}

// Passes only when the action throws a std::runtime_error whose text equals the message in full,
// so rewording an error in the encoder breaks these tests. An exception of another type is not
// caught here and leaves through the calling test.
void expect_runtime_error(const std::function<void()>& action, const std::string& message) {
    try {
        action();
        // FAIL returns from this helper only; the calling test goes on with its next statement.
        FAIL() << "expected: " << message;
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

// Does not compare the bounds with the pixel size, which lets a test build a mask whose two sizes
// disagree.
LayerMask mask_of(Rect bounds, PixelBuffer pixels) {
    LayerMask mask;
    mask.bounds = bounds;
    mask.pixels = std::move(pixels);
    return mask;
}

// Makes one subpath with its corners in the order top left, top right, bottom right, bottom left.
// square_path(1, 1, 2) therefore spans 1 to 3 on both axes.
VectorPath square_path(double left, double top, double size) {
    PathSubpath subpath;
    for (const auto& [x, y] : {std::pair{left, top}, std::pair{left + size, top}, std::pair{left + size, top + size},
                               std::pair{left, top + size}}) {
        PathAnchor anchor;
        // Both handles sit on the anchor itself, which makes the curve segments straight edges.
        anchor.x = anchor.in_x = anchor.out_x = x;
        anchor.y = anchor.in_y = anchor.out_y = y;
        subpath.anchors.push_back(anchor);
    }
    VectorPath path;
    path.subpaths.push_back(subpath);
    return path;
}

Layer shape_layer() {
    Layer layer(5, "shape", PixelBuffer(6, 4, PixelFormat::rgba8()));
    VectorShapeContent content;
    content.path = square_path(1, 1, 2);
    layer.set_vector_shape(content);
    layer.metadata()["velmor.vector.shape"] = "1";
    return layer;
}

// Transparency may be left out only if the layer comes first, covers the canvas exactly and has no
// alpha. The first case meets all three conditions and each later case breaks just one of them.
TEST(PsdLayerEncoding, TransparencyChannelOnlyWhenNeeded) {
    struct Case {
        const char* name;
        PixelFormat format;
        Rect bounds;
        bool first;
        Ids expected;
    };
    const Case cases[] = {
        {"first, full canvas, no alpha", PixelFormat::rgb8(), kCanvas, true, {0, 1, 2}},
        {"not first", PixelFormat::rgb8(), kCanvas, false, {0, 1, 2, kAlpha}},
        {"offset", PixelFormat::rgb8(), Rect{1, 0, 6, 4}, true, {0, 1, 2, kAlpha}},
        {"with alpha", PixelFormat::rgba8(), kCanvas, true, {0, 1, 2, kAlpha}},
    };
    for (const Case& c : cases) {
        Layer layer(1, "a", patterned(6, 4, c.format, 3));
        layer.set_bounds(c.bounds);
        const EncodedLayer record = encode_layer(layer, false, c.first, kCanvas, BitDepth::u8);
        EXPECT_EQ(ids_of(record), c.expected) << c.name;
        EXPECT_EQ(record.kind, kEncodedContentLayer);
        EXPECT_EQ(record.bounds, c.bounds);
        // The record points at the caller's layer and its blending ranges instead of copying them,
        // so the layer must outlive the record.
        EXPECT_EQ(record.layer, &layer);
        EXPECT_EQ(record.blending_ranges, &layer.raw_psd_blending_ranges());
        for (std::size_t i = 0; i < record.channels.size(); ++i) {
            const std::vector<std::uint8_t> plane = decoded(record.channels[i], 8);
            // Colour channels come first in these records, so their index is also the sample
            // index, while transparency is sample 3 of an RGBA pixel.
            const std::size_t sample = record.channels[i].id == kAlpha ? 3 : i;
            // An RGB layer has no sample 3, so its transparency channel is made up as opaque: 6 x
            // 4 = 24 bytes of 255.
            if (sample < c.format.channel_count) {
                EXPECT_EQ(plane, sample_plane(layer.pixels(), sample)) << c.name << " " << i;
            } else {
                EXPECT_EQ(plane, std::vector<std::uint8_t>(24, 255)) << c.name;
            }
        }
    }
}

// With an empty rectangle the record takes its size from the pixel buffer and is placed at the
// origin, here 3 by 2 at 0, 0.
TEST(PsdLayerEncoding, EmptyRectangleBecomesThePixelSize) {
    Layer layer(1, "a", patterned(3, 2, PixelFormat::rgb8(), 1));
    layer.set_bounds(Rect{});
    EXPECT_EQ(encode_layer(layer, false, false, kCanvas, BitDepth::u8).bounds, (Rect{0, 0, 3, 2}));
}

// Records run from the bottom of the stack to the top, so a group's end marker comes before its
// children and its folder record after them. The nested group H has no children and still yields
// both records.
TEST(PsdLayerEncoding, GroupsBracketTheirChildren) {
    const auto pixel = [](std::uint64_t id) { return Layer(id, "p", patterned(6, 4, PixelFormat::rgb8(), 9)); };
    Layer group(10, "G", LayerKind::group);
    group.add_child(pixel(2));
    Layer inner(11, "H", LayerKind::group);
    group.add_child(inner);
    group.add_child(pixel(3));
    group.raw_psd_group_boundary_blending_ranges() = {1, 2};
    // The vector holds copies of the layers, so the pointer checks below compare with the elements
    // of top and not with the local variables.
    const std::vector<Layer> top{pixel(1), group, pixel(4)};

    std::vector<EncodedLayer> records;
    for (const Layer& layer : top) {
        append_encoded_layers(layer, records, false, kCanvas, BitDepth::u8);
    }
    // A, end G, B, end H, H, C, G, D.
    const std::vector<std::uint32_t> kinds{0, 3, 0, 3, 2, 0, 2, 0};
    ASSERT_EQ(records.size(), kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(records[i].kind, kinds[i]) << i;
    }
    EXPECT_EQ(records[0].layer, &top[0]);
    // The bottom and top layers are built alike, yet only the bottom one goes without
    // transparency, because it is the first record in the list.
    EXPECT_EQ(ids_of(records[0]), (Ids{0, 1, 2}));
    EXPECT_EQ(ids_of(records[7]), (Ids{0, 1, 2, kAlpha}));
    EXPECT_EQ(records[1].layer, nullptr);
    // The end marker has no layer of its own but still carries the group's boundary blending
    // ranges, which are separate from the ranges on the folder record.
    EXPECT_EQ(records[1].blending_ranges, &top[1].raw_psd_group_boundary_blending_ranges());
    EXPECT_EQ(records[6].layer, &top[1]);
    EXPECT_EQ(records[6].blending_ranges, &top[1].raw_psd_blending_ranges());
    EXPECT_EQ(records[4].layer, &top[1].children()[1]);
    // Group ends and folders hold no pixels: an empty rectangle and the
    // transparency and colour channels empty, as other readers require.
    const std::size_t structural[] = {1, 3, 4, 6};
    for (const std::size_t i : structural) {
        EXPECT_TRUE(records[i].bounds.empty()) << i;
        EXPECT_EQ(ids_of(records[i]), (Ids{kAlpha, 0, 1, 2})) << i;
        for (const EncodedChannel& channel : records[i].channels) {
            EXPECT_EQ(channel.compression, kCompressionRaw) << i;
            EXPECT_TRUE(channel.bytes.empty()) << i;
        }
    }
}

// The group's own bounds are dropped at both depths. Its mask belongs to the folder record alone,
// after the colour channels, and the end marker goes without it.
TEST(PsdLayerEncoding, GroupsKeepNoBoundsAndListTheirMaskLast) {
    Layer group(1, "G", LayerKind::group);
    group.set_bounds(Rect{1, 1, 3, 2});
    group.set_mask(mask_of(Rect{1, 1, 3, 2}, patterned(3, 2, PixelFormat::gray8(), 6)));
    for (const BitDepth depth : {BitDepth::u8, BitDepth::u16}) {
        std::vector<EncodedLayer> records;
        append_encoded_layers(group, records, false, kCanvas, depth);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(ids_of(records[0]), (Ids{kAlpha, 0, 1, 2}));
        EXPECT_TRUE(records[1].bounds.empty());
        ASSERT_EQ(ids_of(records[1]), (Ids{kAlpha, 0, 1, 2, kMask}));
        EXPECT_EQ(records[1].channels.back().width, 3);
    }
}

TEST(PsdLayerEncoding, EmptyChannelsFollowTheColourMode) {
    Layer group(1, "G", LayerKind::group);
    group.set_mask(mask_of(Rect{0, 0, 1, 1}, PixelBuffer(1, 1, PixelFormat::gray8())));
    std::vector<EncodedLayer> records;
    append_encoded_layers(group, records, false, kCanvas, BitDepth::u8);
    // This reference stays valid because nothing more is appended to the vector after it.
    EncodedLayer& folder = records[1];
    // The colour channels are replaced in place: first grown from three to four, then cut to one.
    // Transparency stays at the front and the mask at the back each time.
    set_empty_color_channels(folder, 4);
    EXPECT_EQ(ids_of(folder), (Ids{kAlpha, 0, 1, 2, 3, kMask}));
    set_empty_color_channels(folder, 1);
    EXPECT_EQ(ids_of(folder), (Ids{kAlpha, 0, kMask}));
    EXPECT_EQ(folder.channels.back().width, 1) << "the mask is kept";
}

// A shape's rendered raster is its pixels, transparency first as other
// writers order them; without a raster its channels are empty.
TEST(PsdLayerEncoding, ShapeLayerCarriesItsRaster) {
    Layer layer = shape_layer();
    layer.pixels() = patterned(6, 4, PixelFormat::rgba8(), 7);
    // The rectangle reaches past the 6 by 4 canvas, to x = 9 and y = 6, and is expected back
    // unclipped.
    layer.set_bounds(Rect{3, 2, 6, 4});
    // A 16-bit mask makes an ordinary pixel layer fail in an 8-bit save. On a shape the 8-bit
    // record simply leaves it out.
    layer.set_mask(mask_of(Rect{0, 0, 2, 2}, PixelBuffer(2, 2, PixelFormat{ColorMode::gray, BitDepth::u16, 1})));
    const EncodedLayer record = encode_layer(layer, false, true, kCanvas, BitDepth::u8);
    EXPECT_EQ(ids_of(record), (Ids{kAlpha, 0, 1, 2}));
    EXPECT_EQ(record.bounds, (Rect{3, 2, 6, 4}));
    for (std::size_t i = 0; i < record.channels.size(); ++i) {
        EXPECT_EQ(record.channels[i].width, 6);
        // Transparency leads here, so channel 0 is sample 3 and channels 1 to 3 are samples 0 to
        // 2.
        EXPECT_EQ(decoded(record.channels[i], 8), sample_plane(layer.pixels(), i == 0 ? 3 : i - 1)) << i;
    }
    // The deep path always writes the mask.
    EXPECT_EQ(ids_of(encode_layer(layer, false, true, kCanvas, BitDepth::u16)), (Ids{kAlpha, 0, 1, 2, kMask}));

    Layer empty = shape_layer();
    empty.pixels() = PixelBuffer(0, 0, PixelFormat::rgba8());
    const EncodedLayer bare = encode_layer(empty, false, true, kCanvas, BitDepth::u8);
    EXPECT_EQ(ids_of(bare), (Ids{kAlpha, 0, 1, 2}));
    EXPECT_TRUE(bare.bounds.empty());
    for (const EncodedChannel& channel : bare.channels) {
        EXPECT_EQ(channel.width, 0);
        EXPECT_EQ(channel.compression, kCompressionRaw);
        EXPECT_TRUE(channel.bytes.empty());
    }
}

// The layer has both a raster mask and a vector mask whose feather would by itself produce a mask
// plane. Only one mask channel is written, with the size and samples of the raster mask.
TEST(PsdLayerEncoding, RasterMaskWinsOverFeatheredVectorMask) {
    Layer layer(1, "a", patterned(6, 4, PixelFormat::rgba8(), 4));
    const PixelBuffer mask_pixels = patterned(3, 2, PixelFormat::gray8(), 5);
    layer.set_mask(mask_of(Rect{1, 1, 3, 2}, mask_pixels));
    LayerVectorMask vector;
    vector.path = square_path(0, 0, 3);
    vector.feather = 2.0;
    layer.set_vector_mask(vector);
    const EncodedLayer record = encode_layer(layer, false, true, kCanvas, BitDepth::u8);
    ASSERT_EQ(ids_of(record), (Ids{0, 1, 2, kAlpha, kMask}));
    const EncodedChannel& mask = record.channels.back();
    EXPECT_EQ(mask.width, 3);
    EXPECT_EQ(mask.height, 2);
    EXPECT_EQ(decoded(mask, 8), sample_plane(mask_pixels, 0));

    const EncodedLayer deep = encode_layer(layer, false, true, kCanvas, BitDepth::u16);
    const std::vector<std::uint8_t> samples = decoded(deep.channels.back(), 16);
    // 3 x 2 samples of two bytes each make 12 bytes.
    ASSERT_EQ(samples.size(), 12u);
    // Widening an 8-bit value repeats it in both bytes, which is v * 257, so 128 becomes 0x8080
    // and 255 becomes the full 0xFFFF.
    EXPECT_EQ(samples[0], mask_pixels.data()[0]);
    EXPECT_EQ(samples[1], mask_pixels.data()[0]);
}

// A vector mask at full density and without feather needs no pixels, so no mask channel is
// written. The cases sit close to that limit: density 254 or a feather of 0.5 is already enough
// for a plane.
TEST(PsdLayerEncoding, VectorMaskBecomesAPlaneOnlyWithDensityOrFeather) {
    struct Case {
        std::uint8_t density;
        double feather;
        bool plane;
    };
    for (const Case c : {Case{255, 0.0, false}, Case{254, 0.0, true}, Case{255, 0.5, true}}) {
        Layer layer(1, "a", patterned(6, 4, PixelFormat::rgb8(), 4));
        LayerVectorMask vector;
        vector.path = square_path(1, 1, 2);
        vector.density = c.density;
        vector.feather = c.feather;
        layer.set_vector_mask(vector);
        EXPECT_EQ(parameterized_vector_mask(layer).has_value(), c.plane);
        for (const BitDepth depth : {BitDepth::u8, BitDepth::u16}) {
            const Ids ids = ids_of(encode_layer(layer, false, true, kCanvas, depth));
            // Without a plane the last id is 2, the blue channel, since this first, full-canvas
            // RGB layer has no transparency channel either.
            EXPECT_EQ(ids.back() == kMask, c.plane) << int(c.density) << " " << c.feather;
        }
    }
    // Density 128 halves what the mask hides; inside the square stays 255.
    Layer layer(1, "a", patterned(6, 4, PixelFormat::rgb8(), 4));
    LayerVectorMask vector;
    vector.path = square_path(1, 1, 2);
    vector.density = 128;
    // The samples come from this stored raster and not from the path: the result has just its two
    // pixels, and the second is 255 although it lies outside the square.
    vector.raster_bounds = Rect{0, 0, 2, 1};
    vector.raster = PixelBuffer(2, 1, PixelFormat::gray8());
    vector.raster.pixel(1, 0)[0] = 255;
    layer.set_vector_mask(vector);
    const EncodedChannel mask = encode_layer(layer, false, true, kCanvas, BitDepth::u8).channels.back();
    // The hidden pixel goes from 0 to 255 - 128 = 127, while the fully shown one is not changed by
    // density.
    EXPECT_EQ(decoded(mask, 8), (std::vector<std::uint8_t>{127, 255}));
}

// A shape keeps density and path inversion in its own content. With default settings it yields no
// vector mask; once they are changed, the mask takes over the density, the inversion and the same
// path.
TEST(PsdLayerEncoding, ShapeMaskSettingsGiveAnUnlinkedVectorMask) {
    Layer layer = shape_layer();
    EXPECT_FALSE(parameterized_vector_mask(layer));
    VectorShapeContent content = *layer.vector_shape();
    content.density = 200;
    content.path_inverted = true;
    layer.set_vector_shape(content);
    const std::optional<LayerVectorMask> mask = parameterized_vector_mask(layer);
    ASSERT_TRUE(mask);
    EXPECT_TRUE(mask->unlinked);
    EXPECT_TRUE(mask->inverted);
    EXPECT_EQ(mask->density, 200);
    EXPECT_EQ(mask->path, content.path);
}

// The mask claims 10 rows but holds 9. Pixel, group and adjustment layers are refused at every
// depth tried, so the check does not depend on which path encodes the layer.
TEST(PsdLayerEncoding, MaskSizeMismatchFailsExceptOnShapes) {
    const auto with_bad_mask = [](Layer layer) {
        layer.mask() = mask_of(Rect{0, 0, 10, 10}, PixelBuffer(10, 9, PixelFormat::gray8()));
        return layer;
    };
    Layer adjustment(2, "adj", LayerKind::adjustment);
    adjustment.metadata()["velmor.adjustment.type"] = "invert";
    const Layer layers[] = {
        with_bad_mask(Layer(1, "a", PixelBuffer(6, 4, PixelFormat::rgb8()))),
        with_bad_mask(Layer(3, "g", LayerKind::group)),
        with_bad_mask(adjustment),
    };
    for (const Layer& layer : layers) {
        for (const BitDepth depth : {BitDepth::u8, BitDepth::u16, BitDepth::f32}) {
            std::vector<EncodedLayer> out;
            expect_runtime_error([&] { append_encoded_layers(layer, out, false, kCanvas, depth); },
                                 "Layer mask bounds do not match mask pixels");
        }
    }
    const EncodedLayer shape = encode_layer(with_bad_mask(shape_layer()), false, true, kCanvas, BitDepth::u8);
    ASSERT_EQ(shape.channels.back().id, kMask);
    // The height comes from the mask's pixels and not from its bounds, which say 10.
    EXPECT_EQ(shape.channels.back().height, 9);
}

// An 8-bit save does not narrow a 16-bit mask but refuses it; the same layer is accepted in a
// 16-bit save.
TEST(PsdLayerEncoding, EightBitSavesNeedEightBitMasks) {
    Layer layer(1, "a", PixelBuffer(6, 4, PixelFormat::rgb8()));
    layer.set_mask(mask_of(Rect{0, 0, 2, 2}, PixelBuffer(2, 2, PixelFormat{ColorMode::gray, BitDepth::u16, 1})));
    expect_runtime_error([&] { (void)encode_layer(layer, false, true, kCanvas, BitDepth::u8); },
                         "Layered PSD export requires 8-bit grayscale layer masks");
    EXPECT_EQ(ids_of(encode_layer(layer, false, true, kCanvas, BitDepth::u16)).back(), kMask);
}

// encode_layer takes no groups, which have to go through append_encoded_layers because they need
// more than one record. Gray pixels are refused with the same text at both depths, and an
// adjustment layer is refused until its type is set in the metadata.
TEST(PsdLayerEncoding, LayerErrors) {
    expect_runtime_error(
        [] { (void)encode_layer(Layer(1, "g", LayerKind::group), false, true, kCanvas, BitDepth::u8); },
        "Layered PSD export currently supports pixel and group layers only");
    for (const BitDepth depth : {BitDepth::u8, BitDepth::u16}) {
        expect_runtime_error(
            [&] {
                (void)encode_layer(Layer(1, "gray", PixelBuffer(2, 2, PixelFormat::gray8())), false, true, kCanvas,
                                   depth);
            },
            "Layered PSD export currently supports RGB/RGBA 8-bit layers only");
    }
    std::vector<EncodedLayer> out;
    expect_runtime_error(
        [&] { append_encoded_layers(Layer(1, "t", LayerKind::text), out, false, kCanvas, BitDepth::u8); },
        "Layered PSD export currently supports pixel, adjustment, and group layers only");
    expect_runtime_error(
        [] { (void)encode_adjustment_layer(Layer(1, "adj", LayerKind::adjustment), false, BitDepth::u8); },
        "Adjustment layer is missing Velmor adjustment settings");
}

// The layer's canvas-sized bounds are not written. Its channels are laid out as in a folder
// record: empty transparency and colour first, then the mask if there is one, in 8-bit and 32-bit
// saves alike.
TEST(PsdLayerEncoding, AdjustmentLayerRecord) {
    Layer layer(1, "adj", LayerKind::adjustment);
    layer.metadata()["velmor.adjustment.type"] = "brightness_contrast";
    layer.set_bounds(kCanvas);
    const EncodedLayer bare = encode_adjustment_layer(layer, false, BitDepth::u8);
    EXPECT_EQ(bare.kind, kEncodedAdjustmentLayer);
    EXPECT_TRUE(bare.bounds.empty()) << "the reader gives adjustment layers the canvas";
    EXPECT_EQ(ids_of(bare), (Ids{kAlpha, 0, 1, 2}));
    for (const EncodedChannel& channel : bare.channels) {
        EXPECT_TRUE(channel.bytes.empty());
    }
    layer.set_mask(mask_of(Rect{0, 0, 2, 2}, PixelBuffer(2, 2, PixelFormat::gray8())));
    for (const BitDepth depth : {BitDepth::u8, BitDepth::f32}) {
        EXPECT_EQ(ids_of(encode_adjustment_layer(layer, false, depth)), (Ids{kAlpha, 0, 1, 2, kMask}));
    }
}

TEST(PsdLayerEncoding, DeepLayersKeepTheirSamples) {
    const PixelBuffer pixels = patterned(6, 4, PixelFormat{ColorMode::rgb, BitDepth::u16, 4}, 8);
    const Layer layer(1, "a", pixels);
    // The second argument selects PSB, and the decoding below passes true to match it.
    const EncodedLayer record = encode_layer(layer, true, true, kCanvas, BitDepth::u16);
    ASSERT_EQ(ids_of(record), (Ids{0, 1, 2, kAlpha}));
    EXPECT_EQ(decoded(record.channels[3], 16, true), big_endian_plane(pixels, 3));
    EXPECT_EQ(decoded(record.channels[1], 16, true), big_endian_plane(pixels, 1));

    // An 8-bit layer in a 32-bit save: linear floats, ZIP with prediction.
    const Layer narrow(2, "b", patterned(6, 4, PixelFormat::rgb8(), 9));
    const EncodedLayer wide = encode_layer(narrow, false, false, kCanvas, BitDepth::f32);
    ASSERT_EQ(ids_of(wide), (Ids{0, 1, 2, kAlpha}));
    EXPECT_EQ(wide.channels[0].compression, kCompressionZipPrediction);
    const std::vector<std::uint8_t> opaque = decoded(wide.channels[3], 32);
    // Samples take four bytes each in a 32-bit save. The made-up opaque value is 1.0, whose
    // big-endian float bytes are 3F 80 00 00.
    EXPECT_EQ((std::vector<std::uint8_t>(opaque.begin(), opaque.begin() + 4)),
              (std::vector<std::uint8_t>{0x3F, 0x80, 0, 0}));
}

// A saved preview holds the layer's pixels and bounds from when it was made, beside the filtered
// result. While these still describe the layer, the record takes both its bounds and its samples
// from the filtered result.
TEST(PsdLayerEncoding, SmartFilterPreviewThatDescribesTheLayerIsWritten) {
    Layer layer(1, "so", patterned(6, 4, PixelFormat::rgba8(), 1));
    auto preview = std::make_shared<SmartFilterLayerPreview>();
    preview->layer_pixels = std::as_const(layer).pixels();
    preview->layer_bounds = layer.bounds();
    preview->filter_result_pixels = patterned(2, 3, PixelFormat::rgba8(), 2);
    preview->filter_result_bounds = Rect{1, 1, 2, 3};
    SmartFilterStack stack;
    stack.saved_preview = preview;
    layer.set_smart_filter_stack(stack);
    const EncodedLayer record = encode_layer(layer, false, false, kCanvas, BitDepth::u8);
    EXPECT_EQ(record.bounds, (Rect{1, 1, 2, 3}));
    EXPECT_EQ(decoded(record.channels[0], 8), sample_plane(preview->filter_result_pixels, 0));

    // Once the layer's pixels are replaced the preview no longer applies.
    layer.set_pixels(patterned(6, 4, PixelFormat::rgba8(), 3));
    EXPECT_EQ(encode_layer(layer, false, false, kCanvas, BitDepth::u8).bounds, kCanvas);
}

// The payload is the type as four big-endian bytes. The last argument adds the signature and the
// blend mode's key, making 12 bytes; when it is false the blend mode is ignored, as with multiply
// here.
TEST(PsdLayerEncoding, SectionDividerPayload) {
    EXPECT_EQ(section_divider_payload(3, BlendMode::multiply, false), (std::vector<std::uint8_t>{0, 0, 0, 3}));
    EXPECT_EQ(section_divider_payload(1, BlendMode::normal, true),
              (std::vector<std::uint8_t>{0, 0, 0, 1, '8', 'B', 'I', 'M', 'n', 'o', 'r', 'm'}));
}

// A shorter key is stored first, so a lookup by prefix would return the wrong block. Of two blocks
// with the same key the earlier one is returned, told apart by its payload, and a key that is not
// present gives null.
TEST(PsdLayerEncoding, FindLayerBlockMatchesKeysExactly) {
    Layer layer(1, "a", PixelBuffer(1, 1, PixelFormat::rgb8()));
    layer.unknown_psd_blocks().push_back(UnknownPsdBlock{"lyi", {1}});
    layer.unknown_psd_blocks().push_back(UnknownPsdBlock{"lyid", {2}});
    layer.unknown_psd_blocks().push_back(UnknownPsdBlock{"lyid", {3}});
    const UnknownPsdBlock* block = find_layer_block(layer, "lyid");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->payload, (std::vector<std::uint8_t>{2}));
    EXPECT_EQ(find_layer_block(layer, "ly"), nullptr);
    EXPECT_EQ(find_layer_block(layer, "lyidx"), nullptr);
}

}  // namespace
}  // namespace velmor::psd
