/*
 * Checks the conversion of layers and documents between 8, 16 and 32 bits per sample, the exposure
 * and gamma step for 32-bit documents, and the report of buffers whose depth disagrees with their
 * document. Most tests copy a document first, run one operation and compare the two. Since copies
 * share pixel storage until one is written, an equal storage address means a buffer was left
 * alone, and the revision counters show whether a layer or channel was marked as changed. Results
 * are mostly read through const access, so that looking at a buffer does not count as writing to
 * it.
 */
#include "core/model/bit_depth.h"

#include "core/model/document.h"
#include "core/model/sample_access.h"
#include "core/model/smart_filter_layer_preview.h"
#include "core/model/smart_filter_stack.h"
#include "core/vector/vector_content.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velmor {
namespace {

// Every byte a different value, so a conversion that drops or swaps samples shows.
PixelBuffer patterned(int width, int height, PixelFormat format, int seed = 0) {
    PixelBuffer buffer(width, height, format);
    auto bytes = buffer.data();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The step 37 is odd, so the values repeat only after 256 bytes: 0, 37, 74 and so on, with
        // byte 7 wrapping from 259 to 3. The seed shifts the whole sequence by 11 per unit, which
        // tells buffers of equal size apart. For 16-bit and float formats these are raw bytes, not
        // meaningful samples.
        bytes[i] = static_cast<std::uint8_t>((i * 37 + static_cast<std::size_t>(seed) * 11) & 0xFF);
    }
    return buffer;
}

PixelBuffer gray8(int width, int height, int seed = 0) {
    return patterned(width, height, PixelFormat::gray8(), seed);
}

// Samples are interleaved, pixel by pixel, and there must be width * height * channels of them: a
// 2x1 buffer with 3 channels takes 6 floats, or 24 bytes. The copy length comes from the buffer,
// so a shorter vector would be read past its end.
PixelBuffer float_pixels(int width, int height, std::uint16_t channels, const std::vector<float>& samples) {
    PixelBuffer buffer(width, height, {ColorMode::rgb, BitDepth::f32, channels});
    EXPECT_EQ(buffer.data().size(), samples.size() * sizeof(float));
    std::memcpy(buffer.data().data(), samples.data(), buffer.data().size());
    return buffer;
}

// Copies the bytes out instead of viewing them through a float pointer, which avoids alignment and
// aliasing trouble.
std::vector<float> floats_of(const PixelBuffer& buffer) {
    std::vector<float> out(buffer.data().size() / sizeof(float));
    std::memcpy(out.data(), buffer.data().data(), buffer.data().size());
    return out;
}

// Bitwise equality after format and size agree. Unlike a comparison of floats, it treats equal NaN
// patterns as the same and tells 0 from -0.
bool same_bytes(const PixelBuffer& a, const PixelBuffer& b) {
    return a.format() == b.format() && a.width() == b.width() && a.height() == b.height() &&
           std::equal(a.data().begin(), a.data().end(), b.data().begin(), b.data().end());
}

// The const reference selects read-only access to the data. Writable access to a copy-on-write
// buffer may first give it storage of its own, and the address would then say nothing about
// sharing.
const std::uint8_t* storage_of(const PixelBuffer& buffer) {
    return buffer.data().data();
}

TEST(BitDepth, BlendModesRenderedAtEachDepth) {
    // The mode numbers that stay available at 32 bits. The loop walks 0 to 57 and requires each
    // number outside this set to be refused there, while 8 and 16 bits accept all of them.
    const std::set<int> rendered_at_32 = {0, 1, 2, 5, 6, 11, 14, 15, 17, 18, 19, 20, 21, 25, 26, 27};
    for (int value = 0; value < 58; ++value) {
        const auto mode = static_cast<BlendMode>(value);
        EXPECT_TRUE(blend_mode_supported_at_depth(mode, BitDepth::u8)) << value;
        EXPECT_TRUE(blend_mode_supported_at_depth(mode, BitDepth::u16)) << value;
        EXPECT_EQ(blend_mode_supported_at_depth(mode, BitDepth::f32), rendered_at_32.count(value) == 1) << value;
    }
    // A number beyond the known modes counts as supported, so conversion keeps it instead of
    // replacing it with normal.
    EXPECT_TRUE(blend_mode_supported_at_depth(static_cast<BlendMode>(60), BitDepth::f32));
}

TEST(BitDepth, DocumentDepthComesFromTheColourState) {
    Document document(2, 2, with_bit_depth(PixelFormat::rgba8(), BitDepth::u16));
    EXPECT_EQ(document_bit_depth(document), BitDepth::u16);
}

TEST(BitDepth, BlendModesUnrenderedAt32BitsBecomeNormal) {
    struct Case {
        BlendMode mode;
        BitDepth target;
        BlendMode expected;
    };
    // Screen is replaced only when the target is 32-bit; going to 16 bits keeps it. Darker color
    // and pass through are among the modes that survive at 32 bits.
    const Case cases[] = {
        {BlendMode::screen, BitDepth::f32, BlendMode::normal},
        {BlendMode::screen, BitDepth::u16, BlendMode::screen},
        {BlendMode::overlay, BitDepth::f32, BlendMode::normal},
        {BlendMode::darker_color, BitDepth::f32, BlendMode::darker_color},
        {BlendMode::pass_through, BitDepth::f32, BlendMode::pass_through},
        {static_cast<BlendMode>(60), BitDepth::f32, static_cast<BlendMode>(60)},
    };
    for (const Case& c : cases) {
        // The child has no pixels, so its mode must change even when there is no buffer to
        // convert. Giving group and child the same mode shows that the conversion descends into
        // groups.
        Layer child(2, "child", PixelBuffer());
        child.set_blend_mode(c.mode);
        Layer group(1, "group", LayerKind::group);
        group.set_blend_mode(c.mode);
        group.add_child(child);
        convert_layer_depth(group, c.target);
        EXPECT_EQ(group.blend_mode(), c.expected) << static_cast<int>(c.mode);
        EXPECT_EQ(group.children()[0].blend_mode(), c.expected) << static_cast<int>(c.mode);
    }
}

// An 8-bit document with a group, a pixel layer with mask and filter mask,
// a one-channel layer, a channel and a flat composite.
Document eight_bit_document() {
    Document document(3, 2, PixelFormat::rgba8());
    Layer pixels(1, "pixels", patterned(3, 2, PixelFormat::rgba8()));
    LayerMask mask;
    // The mask is smaller than its 3x2 layer, so a conversion that sized it from the layer would
    // be noticed.
    mask.bounds = Rect{0, 0, 2, 1};
    // Each buffer in this document gets its own seed from here on; if two were mixed up, the byte
    // comparison would fail.
    mask.pixels = gray8(2, 1, 1);
    pixels.set_mask(mask);
    SmartFilterStack stack;
    stack.mask.bounds = Rect{0, 0, 3, 2};
    stack.mask.pixels = gray8(3, 2, 2);
    pixels.set_smart_filter_stack(stack);
    Layer single(3, "single", patterned(3, 2, PixelFormat::gray8(), 3));
    Layer group(2, "group", LayerKind::group);
    group.add_child(single);
    document.add_layer(pixels);
    document.add_layer(group);
    document.add_channel(DocumentChannel(1, "Alpha 1", DocumentChannelKind::alpha, gray8(3, 2, 4)));
    document.metadata().flat_composite = patterned(3, 2, PixelFormat::rgb8(), 5);
    return document;
}

TEST(BitDepth, DocumentConversionConvertsEveryBuffer) {
    for (BitDepth target : {BitDepth::u16, BitDepth::f32}) {
        const Document before = eight_bit_document();
        // The copy starts out sharing its buffers with the original, which also puts copy on write
        // to the test.
        Document document = before;
        // Taken as a number before the conversion, for comparison with the counter afterwards.
        const std::uint64_t channel_revision = document.channels()[0].content_revision();
        convert_document_depth(document, target);
        const Document& after = document;

        EXPECT_EQ(document.color_state().depth, target);
        EXPECT_EQ(document.format(), with_bit_depth(PixelFormat::rgba8(), target));
        const Layer& layer = after.layers()[0];
        const Layer& old_layer = before.layers()[0];
        // The expected bytes come from the same buffer converter, so this test is not about the
        // arithmetic. It checks that each buffer is reached and is converted with the right sample
        // kind: color for color pixels, coverage for masks and channels.
        EXPECT_TRUE(same_bytes(layer.pixels(), convert_pixel_buffer_depth(old_layer.pixels(), target, SampleKind::color)));
        EXPECT_TRUE(same_bytes(layer.mask()->pixels,
                               convert_pixel_buffer_depth(old_layer.mask()->pixels, target, SampleKind::coverage)));
        EXPECT_EQ(layer.mask()->bounds, (Rect{0, 0, 2, 1}));
        EXPECT_TRUE(same_bytes(layer.smart_filter_stack()->mask.pixels,
                               convert_pixel_buffer_depth(old_layer.smart_filter_stack()->mask.pixels, target,
                                                          SampleKind::coverage)));
        // The pixels were replaced, so the counter has to rise for anyone who compares revisions.
        EXPECT_GT(layer.pixel_revision(), old_layer.pixel_revision());
        const Layer& single = after.layers()[1].children()[0];
        // A one-channel pixel layer is converted as coverage, not as color, although it is an
        // ordinary layer. It sits inside the group, so this also shows that children are reached.
        EXPECT_TRUE(same_bytes(single.pixels(), convert_pixel_buffer_depth(before.layers()[1].children()[0].pixels(),
                                                                           target, SampleKind::coverage)));
        EXPECT_TRUE(same_bytes(after.channels()[0].pixels(),
                               convert_pixel_buffer_depth(before.channels()[0].pixels(), target, SampleKind::coverage)));
        EXPECT_GT(after.channels()[0].content_revision(), channel_revision);
        EXPECT_TRUE(same_bytes(*after.metadata().flat_composite,
                               convert_pixel_buffer_depth(*before.metadata().flat_composite, target, SampleKind::color)));
        EXPECT_TRUE(document_depth_problems(after).empty());
        // The source document is untouched: conversions go through copy on write.
        EXPECT_EQ(before.layers()[0].pixels().format().depth, BitDepth::u8);
    }
}

TEST(BitDepth, ColourLayersCrossDomainsAndGrayOnesOnlyScale) {
    // 8-bit 128 is sRGB-decoded for colour channels and only rescaled otherwise.
    const float decoded = static_cast<float>(srgb_decode(128.0 / 255.0));
    const float scaled = 128.0f / 255.0f;
    struct Case {
        PixelFormat format;
        std::vector<float> expected;
    };
    // In RGBA only the first three channels are decoded and alpha is merely rescaled. A gray layer
    // is rescaled in full, with or without a second channel.
    const Case cases[] = {
        {PixelFormat::gray8(), {scaled}},
        {{ColorMode::gray, BitDepth::u8, 2}, {scaled, scaled}},
        {PixelFormat::rgb8(), {decoded, decoded, decoded}},
        {PixelFormat::rgba8(), {decoded, decoded, decoded, scaled}},
    };
    for (const Case& c : cases) {
        PixelBuffer pixels(1, 1, c.format);
        pixels.clear(128);
        Layer layer(1, "l", pixels);
        convert_layer_depth(layer, BitDepth::f32);
        const std::vector<float> got = floats_of(layer.pixels());
        // A fatal check, because the loop below indexes both vectors by the length of the first.
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i], c.expected[i], 1e-6f) << c.format.channel_count << " " << i;
        }
    }
}

TEST(BitDepth, ConvertingToTheCurrentDepthChangesNothing) {
    Document document = eight_bit_document();
    const Document before = document;
    convert_document_depth(document, BitDepth::u8);
    // The two top-level layers are the pixel layer and the group. Both revisions and the storage
    // address must match, so a conversion that rewrote identical values would fail too.
    for (std::size_t i = 0; i < 2; ++i) {
        const Layer& layer = std::as_const(document).layers()[i];
        EXPECT_EQ(layer.render_revision(), before.layers()[i].render_revision());
        EXPECT_EQ(layer.content_revision(), before.layers()[i].content_revision());
        EXPECT_EQ(storage_of(layer.pixels()), storage_of(before.layers()[i].pixels()));
    }
    // This compares pointers: both documents must still refer to the very same filter stack
    // object.
    EXPECT_EQ(std::as_const(document).layers()[0].smart_filter_stack(), before.layers()[0].smart_filter_stack());
    EXPECT_EQ(std::as_const(document).channels()[0].content_revision(), before.channels()[0].content_revision());
    EXPECT_EQ(storage_of(*std::as_const(document).metadata().flat_composite), storage_of(*before.metadata().flat_composite));
}

TEST(BitDepth, BuffersAlreadyAtTheTargetKeepTheirStorage) {
    // A 16-bit layer in an 8-bit document: only the 8-bit buffers move.
    Document document(2, 2, PixelFormat::rgba8());
    Layer deep(1, "deep", patterned(2, 2, PixelFormat::rgb16()));
    Layer flat(2, "flat", patterned(2, 2, PixelFormat::rgb8()));
    Layer group(3, "group", LayerKind::group);
    group.add_child(deep);
    group.add_child(flat);
    document.add_layer(group);
    // A default buffer reports an 8-bit RGB format. Going by the format alone it would seem to
    // need conversion to 16 bits, but it has no samples and must be passed over.
    document.add_layer(Layer(4, "empty", PixelBuffer()));
    const Document before = document;
    convert_document_depth(document, BitDepth::u16);
    const Layer& kept = std::as_const(document).layers()[0].children()[0];
    // The layer already holds 16 bits, so it keeps both its address and its revision, while its
    // 8-bit sibling in the same group is converted.
    EXPECT_EQ(storage_of(kept.pixels()), storage_of(before.layers()[0].children()[0].pixels()));
    EXPECT_EQ(kept.content_revision(), before.layers()[0].children()[0].content_revision());
    EXPECT_EQ(std::as_const(document).layers()[0].children()[1].pixels().format().depth, BitDepth::u16);
    // Empty buffers stay as they are.
    EXPECT_EQ(std::as_const(document).layers()[1].pixels().format(), PixelFormat::rgb8());
    EXPECT_EQ(std::as_const(document).layers()[1].content_revision(), before.layers()[1].content_revision());
}

// A saved preview stays usable only if it was made from the pixels and bounds the layer has now.
// Converting the pixels must carry a matching preview over to the new buffer and drop one that no
// longer matched.
TEST(BitDepth, SavedPreviewFollowsTheLayersOwnPixels) {
    struct Case {
        const char* what;
        bool shares_pixels;
        bool same_bounds;
        bool kept;
    };
    const Case cases[] = {
        {"rendered from the current pixels", true, true, true},
        {"other pixels", false, true, false},
        {"other bounds", true, false, false},
    };
    for (const Case& c : cases) {
        Layer layer(1, "smart", patterned(2, 2, PixelFormat::rgba8()));
        layer.set_bounds(Rect{4, 5, 2, 2});
        auto preview = std::make_shared<SmartFilterLayerPreview>();
        preview->filter_result_pixels = patterned(3, 3, PixelFormat::rgba8(), 7);
        preview->filter_result_bounds = Rect{3, 4, 3, 3};
        // The "other pixels" case uses the same size, format and seed as the layer, so its bytes
        // are identical and only the storage differs. The match is therefore decided by shared
        // storage, not by content.
        preview->layer_pixels = c.shares_pixels ? layer.pixels() : patterned(2, 2, PixelFormat::rgba8());
        preview->layer_bounds = c.same_bounds ? Rect{4, 5, 2, 2} : Rect{0, 0, 2, 2};
        SmartFilterStack stack;
        stack.saved_preview = preview;
        layer.set_smart_filter_stack(stack);

        convert_layer_depth(layer, BitDepth::u16);
        const SmartFilterStack* converted = layer.smart_filter_stack();
        ASSERT_NE(converted, nullptr);
        if (c.kept) {
            ASSERT_NE(converted->saved_preview, nullptr) << c.what;
            EXPECT_NE(converted->saved_preview, preview);  // a new record: the old one is never edited
            // The new record points at the converted layer pixels. If it still held the old
            // buffer, the preview would look outdated right after the conversion.
            EXPECT_EQ(storage_of(converted->saved_preview->layer_pixels), storage_of(layer.pixels()));
            EXPECT_EQ(converted->saved_preview->layer_bounds, (Rect{4, 5, 2, 2}));
            // The filter result is carried over as it is: same storage, still 8-bit, with its own
            // bounds.
            EXPECT_EQ(storage_of(converted->saved_preview->filter_result_pixels),
                      storage_of(preview->filter_result_pixels));
            EXPECT_EQ(converted->saved_preview->filter_result_bounds, (Rect{3, 4, 3, 3}));
        } else {
            EXPECT_EQ(converted->saved_preview, nullptr) << c.what;
        }
        // Other holders of the old record must go on seeing the 8-bit pixels it was made with.
        EXPECT_EQ(preview->layer_pixels.format().depth, BitDepth::u8);
    }

    // Without a pixel conversion the preview is left alone.
    Layer layer(1, "smart", patterned(2, 2, PixelFormat::rgba8()));
    SmartFilterStack stack;
    stack.mask.pixels = gray8(2, 2);
    // A default preview does not match the layer, and a real conversion would drop it. It survives
    // here because the layer is already at the target depth, even though a filter mask is present
    // too.
    stack.saved_preview = std::make_shared<SmartFilterLayerPreview>();
    layer.set_smart_filter_stack(stack);
    const auto saved = layer.smart_filter_stack()->saved_preview;
    convert_layer_depth(layer, BitDepth::u8);
    EXPECT_EQ(layer.smart_filter_stack()->saved_preview, saved);
}

TEST(BitDepth, UnsupportedTargetThrowsBeforeAnyChange) {
    Document document = eight_bit_document();
    const Document before = document;
    // 12 is not one of the depths the converter supports; the cast makes such a value reach it.
    const auto bad = static_cast<BitDepth>(12);
    EXPECT_THROW(convert_document_depth(document, bad), std::invalid_argument);
    EXPECT_EQ(document.color_state().depth, BitDepth::u8);
    EXPECT_EQ(std::as_const(document).layers()[0].content_revision(), before.layers()[0].content_revision());
    Layer layer(1, "l", PixelBuffer(1, 1, PixelFormat::rgb8()));
    // Screen is a mode the converter may replace, so finding it intact after the failure shows
    // that the depth was checked first.
    layer.set_blend_mode(BlendMode::screen);
    // Written as try and catch because EXPECT_THROW checks only the type, and the message matters
    // here as well. Without an exception, ADD_FAILURE reports it.
    try {
        convert_layer_depth(layer, bad);
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Unsupported bit depth");
    }
    EXPECT_EQ(layer.blend_mode(), BlendMode::screen);
}

// Makes a 2x1 document in 32-bit float and moves the layers in, in the order given. Layers passed
// in should therefore hold two pixels.
Document linear_document(std::vector<Layer> layers) {
    Document document(2, 1, PixelFormat::rgbf32());
    for (Layer& layer : layers) {
        document.add_layer(std::move(layer));
    }
    return document;
}

TEST(BitDepth, ToneMappingLeavesUnusableArgumentsAlone) {
    struct Case {
        const char* what;
        BitDepth depth;
        double exposure;
        double gamma;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Apart from the identity row, exposure or gamma here would alter the samples if it were
    // applied. Zero, negative, NaN and infinite values are ignored without an error.
    const Case cases[] = {
        {"8-bit document", BitDepth::u8, 1.0, 1.0},   {"16-bit document", BitDepth::u16, 1.0, 1.0},
        {"gamma 0", BitDepth::f32, 1.0, 0.0},         {"negative gamma", BitDepth::f32, 1.0, -2.0},
        {"NaN gamma", BitDepth::f32, 1.0, nan},       {"infinite gamma", BitDepth::f32, 1.0, inf},
        {"infinite exposure", BitDepth::f32, inf, 1.0}, {"NaN exposure", BitDepth::f32, nan, 1.0},
        {"identity", BitDepth::f32, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        Document document = linear_document({Layer(1, "l", float_pixels(2, 1, 3, {0.25f, 0.5f, 1.0f, 2.0f, 0.0f, 0.1f}))});
        // Changes only the depth recorded in the color state; the layer keeps its float samples.
        // The 8-bit and 16-bit rows thus show that this record decides whether tone mapping runs.
        document.color_state().depth = c.depth;
        const Document before = document;
        tone_map_linear_document(document, c.exposure, c.gamma);
        // Even exposure 0 with gamma 1 must not write: the storage is still shared with the copy,
        // and the revision below has not moved.
        EXPECT_EQ(storage_of(std::as_const(document).layers()[0].pixels()), storage_of(before.layers()[0].pixels())) << c.what;
        EXPECT_EQ(std::as_const(document).layers()[0].content_revision(), before.layers()[0].content_revision()) << c.what;
    }
}

TEST(BitDepth, ToneMappingScalesAndBendsColour) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each color sample becomes (max(in, 0) * 2^exposure)^(1/gamma), and alpha is passed through.
    // With exposure -1 and gamma 0.5, an input of 0.5 is halved to 0.25 and then squared to
    // 0.0625. Nothing is clipped at 1, so 4.0 at exposure 1 gives 8.0.
    struct Case {
        double exposure;
        double gamma;
        std::vector<float> in;  // one RGBA pixel, then one more
        std::vector<float> expected;
    };
    const Case cases[] = {
        // Doubling; alpha unchanged, values above white kept.
        {1.0, 1.0, {0.25f, 0.5f, 1.5f, 0.5f, 0.0f, 0.1f, 4.0f, 1.0f}, {0.5f, 1.0f, 3.0f, 0.5f, 0.0f, 0.2f, 8.0f, 1.0f}},
        // Negative and NaN count as 0.
        {1.0, 1.0, {-0.5f, nan, 0.25f, 0.75f, 0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.5f, 0.75f, 0.0f, 0.0f, 0.0f, 0.0f}},
        // Gamma 2 takes the square root after the exposure.
        {0.0, 2.0, {0.25f, 0.04f, 4.0f, 1.0f, 1.0f, 0.0f, 0.01f, 0.2f}, {0.5f, 0.2f, 2.0f, 1.0f, 1.0f, 0.0f, 0.1f, 0.2f}},
        {-1.0, 0.5, {0.5f, 1.0f, 2.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}, {0.0625f, 0.25f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        Document document = linear_document({Layer(1, "rgba", float_pixels(2, 1, 4, c.in))});
        const std::uint64_t revision = document.layers()[0].pixel_revision();
        tone_map_linear_document(document, c.exposure, c.gamma);
        const std::vector<float> got = floats_of(std::as_const(document).layers()[0].pixels());
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i], c.expected[i], 1e-6f) << c.exposure << " " << c.gamma << " " << i;
        }
        EXPECT_GT(document.layers()[0].pixel_revision(), revision);
        // The samples change but the document remains a 32-bit one; tone mapping does not convert
        // the depth.
        EXPECT_EQ(document.color_state().depth, BitDepth::f32);
    }
}

TEST(BitDepth, ToneMappingInBandsEqualsOneBand) {
    constexpr int kWidth = 61;
    // A height that does not split evenly into a few bands: four of them would leave 3 rows over.
    // A row skipped or done twice at a band edge would then differ between the two runs.
    constexpr int kHeight = 4099;
    std::vector<float> samples(static_cast<std::size_t>(kWidth) * kHeight * 4);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Spreads the values over -0.5 to 3.5 in steps of 0.001, which covers negative input, the
        // normal range and values above white. Neighbors differ widely: the first sample is -0.5
        // and the second 3.418.
        samples[i] = static_cast<float>((i * 7919) % 4001) / 1000.0f - 0.5f;
    }
    Document document(kWidth, kHeight, {ColorMode::rgb, BitDepth::f32, 4});
    document.add_layer(Layer(1, "l", float_pixels(kWidth, kHeight, 4, samples)));
    // Copied before the first run, so both runs start from the same samples.
    Document single = document;
    tone_map_linear_document(document, 0.7, 2.2);
    // Set for the second run only; the first uses the default way of working.
    ASSERT_EQ(setenv("VELMOR_RENDER_SINGLE_THREADED", "1", 1), 0);
    tone_map_linear_document(single, 0.7, 2.2);
    // Cleared again so that the setting does not carry over to later tests in the same process.
    unsetenv("VELMOR_RENDER_SINGLE_THREADED");
    EXPECT_TRUE(same_bytes(std::as_const(document).layers()[0].pixels(), std::as_const(single).layers()[0].pixels()));
    // Guards against an empty success: two runs that both did nothing would also be equal.
    EXPECT_FALSE(same_bytes(std::as_const(document).layers()[0].pixels(), float_pixels(kWidth, kHeight, 4, samples)));
}

TEST(BitDepth, ToneMappingReachesOnlyDeepColourPixelLayers) {
    Layer rgb(2, "rgb", float_pixels(2, 1, 3, {0.25f, 0.5f, 1.0f, 2.0f, 0.0f, 0.1f}));
    LayerMask mask;
    mask.pixels = PixelBuffer(1, 1, with_bit_depth(PixelFormat::gray8(), BitDepth::f32));
    mask.bounds = Rect{0, 0, 1, 1};
    rgb.set_mask(mask);
    Layer group(1, "group", LayerKind::group);
    group.add_child(rgb);
    Layer gray(3, "gray", PixelBuffer(2, 1, with_bit_depth(PixelFormat::gray8(), BitDepth::f32)));
    Layer text(4, "text", LayerKind::text);
    // The same samples as in the RGB layer, so only the layer kind can be the reason this one is
    // left alone.
    text.pixels() = float_pixels(2, 1, 3, {0.25f, 0.5f, 1.0f, 2.0f, 0.0f, 0.1f});
    Layer shallow(5, "8-bit", patterned(2, 1, PixelFormat::rgb8()));
    Document document = linear_document({group, gray, text, shallow});
    document.add_channel(DocumentChannel(1, "a", DocumentChannelKind::alpha,
                                         PixelBuffer(2, 1, with_bit_depth(PixelFormat::gray8(), BitDepth::f32))));
    const Document before = document;

    tone_map_linear_document(document, 1.0, 1.0);
    // Doubling a float is exact, and 0.1f doubled is precisely 0.2f, so the vectors can be
    // compared without a tolerance.
    EXPECT_EQ(floats_of(std::as_const(document).layers()[0].children()[0].pixels()),
              (std::vector<float>{0.5f, 1.0f, 2.0f, 4.0f, 0.0f, 0.2f}));
    // The mask is also 32-bit float, yet it belongs to a layer that was changed; it has to keep
    // its storage all the same.
    EXPECT_EQ(storage_of(std::as_const(document).layers()[0].children()[0].mask()->pixels),
              storage_of(before.layers()[0].children()[0].mask()->pixels));
    // The gray, text and 8-bit layers, each left out for a different reason: too few color
    // channels, the layer kind, and the depth.
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(storage_of(std::as_const(document).layers()[i].pixels()), storage_of(before.layers()[i].pixels())) << i;
        EXPECT_EQ(std::as_const(document).layers()[i].content_revision(), before.layers()[i].content_revision()) << i;
    }
    EXPECT_EQ(std::as_const(document).channels()[0].content_revision(), before.channels()[0].content_revision());
}

TEST(BitDepth, DepthProblemsListEveryDisagreement) {
    Document consistent = eight_bit_document();
    EXPECT_TRUE(document_depth_problems(consistent).empty());

    Document document(2, 2, with_bit_depth(PixelFormat::rgba8(), BitDepth::u16));
    // From here the format says 16 bits and the color state 8. The color state is the measure for
    // everything else, so the 16-bit layers are the ones reported and the 8-bit layer "ok" is not.
    document.color_state().depth = BitDepth::u8;
    Layer sky(1, "Sky", patterned(2, 2, PixelFormat::rgb16()));
    LayerMask mask;
    mask.pixels = PixelBuffer(1, 1, with_bit_depth(PixelFormat::gray8(), BitDepth::f32));
    mask.bounds = Rect{0, 0, 1, 1};
    sky.set_mask(mask);
    SmartFilterStack stack;
    stack.mask.pixels = PixelBuffer(1, 1, with_bit_depth(PixelFormat::gray8(), BitDepth::u16));
    sky.set_smart_filter_stack(stack);
    // Only the format of these buffers matters to the report, not their values.
    Layer inner(3, "it's", patterned(2, 2, PixelFormat::rgbf32()));
    Layer shape(4, "shape", patterned(2, 2, PixelFormat::rgb16()));  // a pixel layer with shape content
    // Having shape content takes the layer out of the report, although it is 16-bit in an 8-bit
    // document.
    shape.set_vector_shape(VectorShapeContent{});
    Layer text(5, "text", LayerKind::text);
    text.pixels() = patterned(2, 2, PixelFormat::rgb16());  // only pixel layers count
    Layer group(2, "group", LayerKind::group);
    group.add_child(inner);
    group.add_child(shape);
    group.add_child(text);
    document.add_layer(sky);
    document.add_layer(group);
    document.add_layer(Layer(6, "ok", patterned(2, 2, PixelFormat::rgb8())));
    document.add_channel(DocumentChannel(1, "Alpha 1", DocumentChannelKind::alpha,
                                         PixelBuffer(2, 2, with_bit_depth(PixelFormat::gray8(), BitDepth::u16))));
    document.add_channel(DocumentChannel(2, "Alpha 2", DocumentChannelKind::alpha, PixelBuffer(2, 2, PixelFormat::gray8())));

    // The order is part of the result: the document first, then each layer followed by its mask
    // and its filter mask, with children at their group's place, and channels last. Names are put
    // between quotes as they are, which is why 'it's' is not escaped.
    const std::vector<std::string> expected = {
        "document format is 16-bit but its color state is 8-bit",
        "layer 'Sky' is 16-bit",
        "mask of layer 'Sky' is 32-bit",
        "smart filter mask of layer 'Sky' is 16-bit",
        "layer 'it's' is 32-bit",
        "channel 'Alpha 1' is 16-bit",
    };
    EXPECT_EQ(document_depth_problems(document), expected);

    // A depth without a name is printed as "?", so the report works on values the converter would
    // refuse.
    Document unnamed_depth(1, 1, with_bit_depth(PixelFormat::rgb8(), static_cast<BitDepth>(12)));
    unnamed_depth.color_state().depth = BitDepth::f32;
    EXPECT_EQ(document_depth_problems(unnamed_depth),
              std::vector<std::string>{"document format is ? but its color state is 32-bit"});
}

}  // namespace
}  // namespace velmor
