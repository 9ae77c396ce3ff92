/*
 * Checks how a layered document becomes the merged image stored in a PSD, and how that image is
 * turned into bytes. Some tests build small documents, ask for a composite at 8 or 16 bits and
 * compare colours and alpha with values worked out in the test. The others send pixel buffers
 * through a BigEndianWriter, and where output is expected mostly decode it with read_image_data
 * and compare the planes with the source. The helpers supply repeatable noise, masks and a
 * document whose layer mask acts as its alpha. No state is shared between tests, so their order
 * does not matter.
 */
#include "formats/psd/composite_writer.h"

#include "core/model/document.h"
#include "core/model/layer_locks.h"
#include "formats/psd/channel_compression.h"
#include "formats/psd/psd_write_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

namespace velmor::psd {
namespace {

using testing::read_image_data;

// Seeded noise: the same seed, size and format give the same bytes, so failures are repeatable.
// The unsigned 32-bit state is meant to wrap.
PixelBuffer patterned(int width, int height, PixelFormat format, std::uint32_t seed) {
    PixelBuffer buffer(width, height, format);
    std::uint32_t state = seed;
    for (std::uint8_t& v : buffer.data()) {
        state = state * 1664525u + 1013904223u;
        // The low bits of a generator taken modulo a power of two repeat after short periods, so
        // the top byte is used.
        v = static_cast<std::uint8_t>(state >> 24);
    }
    return buffer;
}

// Big-endian plane c of an interleaved 8-bit buffer.
std::vector<std::uint8_t> plane_of(const PixelBuffer& buffer, std::size_t c) {
    const std::size_t n = buffer.format().channel_count;
    std::vector<std::uint8_t> plane;
    const std::span<const std::uint8_t> data = buffer.data();
    // Starting at c and stepping by the channel count picks one sample per pixel. Samples equal
    // bytes only at 8 bits; the 16-bit test uses big_endian_plane instead.
    for (std::size_t i = c; i < data.size(); i += n) {
        plane.push_back(data[i]);
    }
    return plane;
}

void expect_runtime_error(const std::function<void()>& action, const std::string& message) {
    try {
        action();
        // FAIL records the failure and returns, which requires a function returning void. An
        // exception that is not a std::runtime_error passes the handler below and fails the
        // running test.
        FAIL() << "expected: " << message;
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

Document alpha_document(int width, int height, PixelBuffer pixels, LayerMask mask) {
    Document document(width, height, PixelFormat::rgb8());
    Layer* layer = document.add_pixel_layer("Background", std::move(pixels));
    layer->set_mask(std::move(mask));
    // The mask alone is not enough: the "not document alpha" case clears this flag and expects a
    // refusal.
    set_layer_mask_is_document_alpha(*layer, true);
    return document;
}

LayerMask gray_mask(Rect bounds, PixelFormat format, std::uint8_t default_color) {
    LayerMask mask;
    mask.bounds = bounds;
    // Sizing the pixels from the bounds keeps the two in agreement. The format is left to the
    // caller so that a 16-bit mask can be built too.
    mask.pixels = patterned(bounds.width, bounds.height, format, 7);
    mask.default_color = default_color;
    return mask;
}

TEST(PsdCompositeWriter, MergedFlattenOpaqueHasNoAlpha) {
    Document document(3, 2, PixelFormat::rgb8());
    document.add_pixel_layer("a", patterned(3, 2, PixelFormat::rgb8(), 1));
    const DocumentAlphaComposite composite = merged_flatten_composite(document);
    // Full opacity is reported by an empty alpha and an empty name, not by a plane filled with
    // 255.
    EXPECT_TRUE(composite.alpha.empty());
    EXPECT_STREQ(composite.alpha_name, "");
    EXPECT_EQ(composite.pixels.format(), PixelFormat::rgb8());
    EXPECT_EQ(composite.pixels.width(), 3);
}

TEST(PsdCompositeWriter, MergedFlattenOneTranslucentPixelGivesWholeCoverage) {
    Document document(3, 2, PixelFormat::rgb8());
    PixelBuffer pixels(3, 2, PixelFormat::rgba8());
    pixels.clear(255);
    // One step below opaque is enough to require a plane for the whole canvas. Pixel (1, 1) of a
    // 3-wide image is entry 1 * 3 + 1 = 4 of the six.
    pixels.pixel(1, 1)[3] = 254;
    document.add_pixel_layer("a", std::move(pixels));
    const DocumentAlphaComposite composite = merged_flatten_composite(document);
    ASSERT_EQ(composite.alpha.size(), 6u);
    EXPECT_EQ(composite.alpha[4], 254);
    EXPECT_EQ(composite.alpha[0], 255);
    EXPECT_STREQ(composite.alpha_name, "Transparency");
}

TEST(PsdCompositeWriter, DocumentAlphaPlacesMaskAndFillsDefaultOutside) {
    // The mask starts at column 2 and reaches past the right edge of a 4-wide canvas.
    const PixelBuffer pixels = patterned(4, 3, PixelFormat::rgba8(), 3);
    const LayerMask mask = gray_mask(Rect{2, 1, 5, 1}, PixelFormat::gray8(), 17);
    const Document document = alpha_document(4, 3, pixels, mask);
    const std::optional<DocumentAlphaComposite> composite = document_alpha_composite(document);
    ASSERT_TRUE(composite);
    EXPECT_STREQ(composite->alpha_name, "Alpha 1");
    ASSERT_EQ(composite->pixels.format(), PixelFormat::rgb8());
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Three of the four source bytes are compared: colours must come through unblended
            // even though the layer's own alpha is noise. The expected alpha below depends on the
            // mask alone.
            EXPECT_EQ(std::memcmp(composite->pixels.pixel(x, y), pixels.pixel(x, y), 3), 0);
            // Canvas columns 2 and 3 of row 1 map to mask columns 0 and 1; the remaining three
            // mask columns fall off the canvas. Everywhere else the default of 17 applies.
            const std::uint8_t expected = (y == 1 && x >= 2) ? mask.pixels.pixel(x - 2, 0)[0] : 17;
            EXPECT_EQ(composite->alpha[static_cast<std::size_t>(y * 4 + x)], expected) << x << "," << y;
        }
    }
}

TEST(PsdCompositeWriter, DocumentAlphaRefusesOtherDocuments) {
    const auto base = [] {
        return alpha_document(4, 3, patterned(4, 3, PixelFormat::rgb8(), 1),
                              gray_mask(Rect{0, 0, 4, 3}, PixelFormat::gray8(), 255));
    };
    // The unchanged document has to be accepted first, otherwise the refusals below would prove
    // nothing about the changes.
    ASSERT_TRUE(document_alpha_composite(base()));
    struct Case {
        const char* name;
        std::function<void(Document&)> change;
    };
    const Case cases[] = {
        {"two layers", [](Document& d) { d.add_pixel_layer("b", PixelBuffer(4, 3, PixelFormat::rgb8())); }},
        {"mask disabled", [](Document& d) { d.layers()[0].mask()->disabled = true; }},
        {"not document alpha", [](Document& d) { set_layer_mask_is_document_alpha(d.layers()[0], false); }},
        {"layer smaller", [](Document& d) { d.layers()[0].set_pixels(PixelBuffer(3, 3, PixelFormat::rgb8())); }},
        {"deep mask",
         [](Document& d) {
             d.layers()[0].set_mask(gray_mask(Rect{0, 0, 4, 3}, PixelFormat{ColorMode::gray, BitDepth::u16, 1}, 0));
         }},
        {"group",
         [](Document& d) {
             Layer group(99, "g", LayerKind::group);
             // The child has to be taken before clear() destroys the layer it refers to. The
             // result still has a single top-level layer, but it is a group.
             group.add_child(d.layers()[0]);
             d.layers().clear();
             d.add_layer(std::move(group));
         }},
    };
    for (const Case& c : cases) {
        // A fresh document per case keeps one change from hiding the effect of another.
        Document document = base();
        c.change(document);
        EXPECT_FALSE(document_alpha_composite(document)) << c.name;
    }
}

TEST(PsdCompositeWriter, DeepDocumentAlphaAt16Bits) {
    const PixelBuffer pixels = patterned(4, 3, PixelFormat{ColorMode::rgb, BitDepth::u16, 4}, 5);
    LayerMask mask;
    // The mask spans columns -1 to 1 and rows 2 to 3, so it is cut off at the left and the bottom.
    // Only columns 0 and 1 of row 2 land on the canvas.
    mask.bounds = Rect{-1, 2, 3, 2};
    mask.pixels = PixelBuffer(3, 2, PixelFormat::gray8());
    mask.pixels.clear(51);
    mask.default_color = 255;
    Document document = alpha_document(4, 3, pixels, mask);
    const std::optional<DeepDocumentComposite> composite = deep_document_alpha_composite(document, BitDepth::u16);
    ASSERT_TRUE(composite);
    EXPECT_STREQ(composite->alpha_name, "Alpha 1");
    ASSERT_EQ(composite->pixels.format(), (PixelFormat{ColorMode::rgb, BitDepth::u16, 3}));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Six bytes are the three 16-bit colour samples, leaving out the source's fourth
            // channel.
            EXPECT_EQ(std::memcmp(composite->pixels.pixel(x, y), pixels.pixel(x, y), 6), 0);
            const bool inside = y == 2 && x <= 1;
            std::uint16_t alpha = 0;
            std::memcpy(&alpha, composite->alpha.pixel(x, y), 2);
            // Multiplying by 257 widens 8 bits to 16 exactly: 51 becomes 13107 and the default 255
            // becomes 65535. alpha_bytes keeps the same coverage at 8 bits.
            EXPECT_EQ(alpha, inside ? 51 * 257 : 65535) << x << "," << y;
            EXPECT_EQ(composite->alpha_bytes[static_cast<std::size_t>(y * 4 + x)], inside ? 51 : 255);
        }
    }
}

TEST(PsdCompositeWriter, DeepMergedFlattenOpacityDecidesAlpha) {
    Document opaque(2, 2, PixelFormat::rgb16());
    PixelBuffer solid(2, 2, PixelFormat{ColorMode::rgb, BitDepth::u16, 4});
    // Filling with 0xFF bytes makes the 16-bit samples 65535, so the alpha is fully opaque.
    solid.clear(0xFF);
    opaque.add_pixel_layer("a", solid);
    const DeepDocumentComposite flat = deep_merged_flatten_composite(opaque, BitDepth::u16);
    EXPECT_TRUE(flat.alpha.empty());
    EXPECT_TRUE(flat.alpha_bytes.empty());
    EXPECT_STREQ(flat.alpha_name, "");
    EXPECT_EQ(flat.pixels.format(), PixelFormat::rgb16());

    Document translucent(2, 2, PixelFormat::rgb16());
    // Left as constructed: the test relies on a new buffer being zero, which makes all four pixels
    // fully transparent.
    PixelBuffer clear(2, 2, PixelFormat{ColorMode::rgb, BitDepth::u16, 4});
    translucent.add_pixel_layer("a", clear);
    const DeepDocumentComposite empty = deep_merged_flatten_composite(translucent, BitDepth::u16);
    EXPECT_STREQ(empty.alpha_name, "Transparency");
    EXPECT_EQ(empty.alpha_bytes, std::vector<std::uint8_t>(4, 0));
    EXPECT_EQ(empty.alpha.format(), (PixelFormat{ColorMode::gray, BitDepth::u16, 1}));
}

TEST(PsdCompositeWriter, Rgb8SectionChoosesRawOrRle) {
    BigEndianWriter tiny;
    PixelBuffer one(1, 1, PixelFormat::rgb8());
    one.pixel(0, 0)[0] = 9;
    write_rgb8_image_data(tiny, one, false);
    // Two bytes of compression code 0, then one byte per plane. RLE would add a row count for each
    // of the three rows, so raw is smaller here.
    EXPECT_EQ(tiny.bytes(), (std::vector<std::uint8_t>{0, 0, 9, 0, 0}));

    BigEndianWriter flat;
    PixelBuffer solid(100, 100, PixelFormat::rgb8());
    // Each of the 300 rows is one run of 100, two bytes in PackBits plus a two-byte count: about
    // 1200 bytes against 30000 raw.
    solid.clear(200);
    write_rgb8_image_data(flat, solid, false);
    const auto section = read_image_data(flat.bytes(), 3, 100, 100, false);
    EXPECT_EQ(section.compression, kCompressionRle);
    EXPECT_EQ(section.planes[1], std::vector<std::uint8_t>(10000, 200));
}

TEST(PsdCompositeWriter, Rgb8SectionRefusesRgba) {
    BigEndianWriter writer;
    expect_runtime_error([&] { write_rgb8_image_data(writer, PixelBuffer(2, 2, PixelFormat::rgba8()), false); },
                         "PSD composite export requires RGB8 pixels");
}

TEST(PsdCompositeWriter, RleRowsAreEvenAndDecodeToThePlanes) {
    // Rows mixing literals and repeats, so that odd PackBits rows occur.
    PixelBuffer pixels(17, 5, PixelFormat::rgb8());
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 17; ++x) {
            for (int c = 0; c < 3; ++c) {
                // Row 0 of channel 0 is nine times 40, then 9 to 16: two bytes for the run and
                // nine for the literals, an odd 11. Padded to 12, the 15 rows take 180 bytes plus
                // 60 for PSB's four-byte counts, 240 against 255 raw. The margin is thin, so other
                // sizes or values may switch the output to raw and break the assertion below.
                pixels.pixel(x, y)[c] = static_cast<std::uint8_t>(x < 9 ? 40 : x * (c + 1) + y);
            }
        }
    }
    std::vector<std::uint8_t> extra(17 * 5, 0);
    extra[3] = 1;
    extra[4] = 2;
    for (const bool psb : {false, true}) {
        BigEndianWriter plain;
        write_rgb8_image_data(plain, pixels, psb);
        BigEndianWriter with_extra;
        const std::span<const std::uint8_t> planes[] = {extra};
        write_rgb8_image_data_with_extra_channels(with_extra, pixels, planes, psb);
        for (const auto* bytes : {&plain.bytes(), &with_extra.bytes()}) {
            // The address tells which writer is being checked; the one with the extra channel has
            // a fourth plane.
            const std::size_t count = bytes == &plain.bytes() ? 3 : 4;
            const auto section = read_image_data(*bytes, count, 5, 17, psb);
            ASSERT_EQ(section.compression, kCompressionRle);
            for (const std::size_t length : section.row_lengths) {
                EXPECT_EQ(length % 2, 0u);
            }
            for (std::size_t c = 0; c < 3; ++c) {
                EXPECT_EQ(section.planes[c], plane_of(pixels, c));
            }
            if (count == 4) {
                EXPECT_EQ(section.planes[3], extra);
            }
        }
    }
}

TEST(PsdCompositeWriter, ExtraChannelWriterAcceptsNativeFormats) {
    const PixelFormat accepted[] = {PixelFormat::gray8(), PixelFormat::rgb8(),
                                    PixelFormat{ColorMode::cmyk, BitDepth::u8, 4},
                                    PixelFormat{ColorMode::lab, BitDepth::u8, 3}};
    for (const PixelFormat format : accepted) {
        const PixelBuffer pixels = patterned(7, 3, format, 11);
        const std::vector<std::uint8_t> extra = plane_of(patterned(7, 3, PixelFormat::gray8(), 12), 0);
        const std::span<const std::uint8_t> planes[] = {extra};
        BigEndianWriter writer;
        write_rgb8_image_data_with_extra_channels(writer, pixels, planes, false);
        // The arguments after the bytes are plane count, rows and bytes per row. The extra plane
        // comes last, after however many colour planes the format has.
        const auto section = read_image_data(writer.bytes(), format.channel_count + 1u, 3, 7, false);
        // Noise does not compress: the raw form is kept.
        EXPECT_EQ(section.compression, kCompressionRaw);
        for (std::size_t c = 0; c < format.channel_count; ++c) {
            EXPECT_EQ(section.planes[c], plane_of(pixels, c));
        }
        EXPECT_EQ(section.planes.back(), extra);
    }
    BigEndianWriter writer;
    // RGBA has four 8-bit channels just like the accepted CMYK, so the channel count alone does
    // not decide what is allowed.
    expect_runtime_error(
        [&] { write_rgb8_image_data_with_extra_channels(writer, PixelBuffer(2, 2, PixelFormat::rgba8()), {}, false); },
        "PSD composite export requires RGB8 pixels");
}

TEST(PsdCompositeWriter, ExtraPlaneOfWrongSizeIsRefused) {
    // A 2 by 2 image needs four bytes per plane; this one is a byte short.
    const std::vector<std::uint8_t> short_plane(3, 0);
    const std::span<const std::uint8_t> planes[] = {short_plane};
    BigEndianWriter writer;
    expect_runtime_error(
        [&] {
            write_rgb8_image_data_with_extra_channels(writer, PixelBuffer(2, 2, PixelFormat::rgb8()), planes, false);
        },
        "PSD saved channel dimensions do not match the document");
}

TEST(PsdCompositeWriter, DeepSections) {
    // 16 bits: a flat image compresses, rows even, samples big-endian.
    PixelBuffer solid(9, 4, PixelFormat::rgb16());
    for (std::size_t i = 0; i < solid.data().size(); i += 2) {
        const std::uint16_t v = 0x1234;
        // Samples are stored in the host's byte order, and the check for a leading 0x12 shows that
        // the writer converts them.
        std::memcpy(solid.data().data() + i, &v, 2);
    }
    // These rows are what make RLE pay off. Colour rows alternate 0x12 and 0x34, so PackBits finds
    // no run and needs 19 bytes, 20 when even, for 18. Rows of 0xAB need two. That gives 240 + 8
    // plus 32 for the counts, 280 against 288 raw; without the extra plane raw would be smaller.
    std::vector<std::uint8_t> extra(9 * 4 * 2, 0xAB);
    const std::vector<std::uint8_t> extras[] = {extra};
    BigEndianWriter writer16;
    write_deep_image_data(writer16, solid, extras, BitDepth::u16, false);
    const auto section = read_image_data(writer16.bytes(), 4, 4, 18, false);
    ASSERT_EQ(section.compression, kCompressionRle);
    for (const std::size_t length : section.row_lengths) {
        EXPECT_EQ(length % 2, 0u);
    }
    EXPECT_EQ(section.planes[0], big_endian_plane(solid, 0));
    EXPECT_EQ(section.planes[0][0], 0x12);
    EXPECT_EQ(section.planes[3], extra);

    // 32 bits: always raw, even for a flat image.
    PixelBuffer flat32(9, 4, PixelFormat::rgbf32());
    BigEndianWriter writer32;
    write_deep_image_data(writer32, flat32, {}, BitDepth::f32, true);
    // Nine 4-byte samples make rows of 36 bytes.
    const auto raw = read_image_data(writer32.bytes(), 3, 4, 36, true);
    EXPECT_EQ(raw.compression, kCompressionRaw);

    BigEndianWriter mismatch;
    // The buffer's depth must match the requested one. std::invalid_argument is a logic error, not
    // a std::runtime_error, so expect_runtime_error cannot be used here.
    EXPECT_THROW(write_deep_image_data(mismatch, flat32, {}, BitDepth::u16, false), std::invalid_argument);
    // The 9 by 4 image at 16 bits needs 72 bytes per extra plane, so five are refused.
    const std::vector<std::uint8_t> short_extra[] = {std::vector<std::uint8_t>(5, 0)};
    expect_runtime_error([&] { write_deep_image_data(mismatch, solid, short_extra, BitDepth::u16, false); },
                         "PSD saved channel dimensions do not match the document");
}

}  // namespace
}  // namespace velmor::psd
