#include "formats/psd/composite_image.h"

#include "core/color/icc_test_profiles.h"
#include "core/model/layer_locks.h"
#include "formats/psd/channel_compression.h"
#include "formats/psd/document_channel_access_p.h"
#include "formats/psd/psd_file_bytes.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <cstring>
#include <stdexcept>
#include <string>

namespace velmor::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Planes = std::vector<Bytes>;

Header header_of(std::uint16_t mode, std::uint16_t depth, std::uint16_t channels, std::uint32_t width,
                 std::uint32_t height, bool psb = false) {
    Header header;
    header.psb = psb;
    header.channels = channels;
    header.width = width;
    header.height = height;
    header.depth = depth;
    header.color_mode = mode;
    return header;
}

std::size_t sample_bytes(std::uint16_t depth) {
    return depth == 32 ? 4 : depth == 16 ? 2 : 1;
}

// The image data section: compression code, then the planes raw or as RLE
// rows (count table first).
Bytes image_data(const Header& header, std::uint16_t compression, const Planes& planes) {
    Bytes out = {0, static_cast<std::uint8_t>(compression)};
    Bytes all;
    for (const Bytes& plane : planes) {
        all.insert(all.end(), plane.begin(), plane.end());
    }
    if (compression == kCompressionRle) {
        const int row = static_cast<int>(header.color_mode == 0 ? (header.width + 7) / 8
                                                                 : header.width * sample_bytes(header.depth));
        const Bytes rle = encode_packbits_rows(all, row, static_cast<int>(header.height),
                                               static_cast<std::uint16_t>(planes.size()), header.psb, false);
        out.insert(out.end(), rle.begin(), rle.end());
    } else {
        out.insert(out.end(), all.begin(), all.end());
    }
    return out;
}

Bytes be16(std::initializer_list<std::uint16_t> values) {
    Bytes out;
    for (const std::uint16_t v : values) {
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

Bytes be_f32(std::initializer_list<float> values) {
    Bytes out;
    for (const float v : values) {
        const auto bits = std::bit_cast<std::uint32_t>(v);
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(static_cast<std::uint8_t>(bits >> shift));
        }
    }
    return out;
}

std::string message_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no error";
}

struct Read {
    Document document;
    std::size_t damaged = 0;
};

Read read_composite(const Header& header, const Bytes& data, const CmykColorConverter& converter = {},
                    bool transparency = false, bool deep = false, bool native_cmyk = false,
                    const ParsedCompositeChannelResources& resources = {}) {
    BigEndianReader reader(data);
    Read result;
    result.document =
        read_flat_composite(reader, header, converter, resources, transparency, &result.damaged, deep, native_cmyk);
    return result;
}

const Layer& only_layer(const Document& document) {
    EXPECT_EQ(document.layers().size(), 1u);
    return document.layers().front();
}

std::array<std::uint8_t, 3> rgb8_at(const Layer& layer, int x, int y) {
    const std::uint8_t* p = layer.pixels().pixel(x, y);
    return {p[0], p[1], p[2]};
}

std::array<std::uint16_t, 3> rgb16_at(const Layer& layer, int x, int y) {
    std::array<std::uint16_t, 3> out{};
    std::memcpy(out.data(), layer.pixels().pixel(x, y), sizeof(out));
    return out;
}

// Plausibility

TEST(PsdCompositeImage, PlausibilityCheck) {
    const Header big = header_of(3, 8, 3, 5000, 5000);
    EXPECT_EQ(message_of([&] { require_composite_fits_data(big, kCompressionRaw, 1000); }),
              "PSD composite channel data is truncated");
    EXPECT_NO_THROW(require_composite_fits_data(big, kCompressionRle, 72675));
    EXPECT_THROW(require_composite_fits_data(big, kCompressionRle, 72674), std::runtime_error);
    EXPECT_THROW(require_composite_fits_data(big, kCompressionRle, 0), std::runtime_error);
    // Below both thresholds nothing is refused.
    EXPECT_NO_THROW(require_composite_fits_data(header_of(3, 8, 3, 4000, 4000), kCompressionRaw, 0));
    // One 16-bit plane above 64 MiB is tested on its own.
    EXPECT_THROW(require_composite_fits_data(header_of(1, 16, 1, 6000, 6000), kCompressionRaw, 71999999),
                 std::runtime_error);
    EXPECT_NO_THROW(require_composite_fits_data(header_of(1, 16, 1, 6000, 6000), kCompressionRaw, 72000000));
    // A bitmap counts one bit a pixel.
    EXPECT_NO_THROW(require_composite_fits_data(header_of(0, 1, 1, 30000, 30000), kCompressionRaw, 112500000));
    EXPECT_THROW(require_composite_fits_data(header_of(0, 1, 1, 30000, 30000), kCompressionRaw, 112499999),
                 std::runtime_error);
    // More than 2^36 pixels fail at once, whatever the data.
    EXPECT_THROW(require_composite_fits_data(header_of(3, 8, 3, 300000, 300000, true), kCompressionRle,
                                             std::size_t{1} << 40),
                 std::runtime_error);
    // A truncated big raw image fails before any plane is made.
    const Bytes short_data(1000, 0);
    BigEndianReader reader(short_data);
    EXPECT_EQ(message_of([&] { (void)read_flat_image_channels(reader, big, kCompressionRaw, nullptr, false); }),
              "PSD composite channel data is truncated");
}

// Bitmap

TEST(PsdCompositeImage, BitmapPlane) {
    const Header header = header_of(0, 1, 1, 8, 2);
    const Planes packed = {{0b10100000, 0b00000001}};
    for (const std::uint16_t compression : {kCompressionRaw, kCompressionRle}) {
        const Bytes data = image_data(header, compression, packed);
        BigEndianReader reader(data);
        reader.skip(2);
        const Bytes plane = read_bitmap_composite_plane(reader, header, compression, nullptr);
        EXPECT_EQ(plane, (Bytes{0, 255, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0}));
    }
    // Padding bits of a 3-pixel row are ignored.
    const Header narrow = header_of(0, 1, 1, 3, 1);
    const Bytes data = {0b01011111};
    BigEndianReader reader(data);
    EXPECT_EQ(read_bitmap_composite_plane(reader, narrow, kCompressionRaw, nullptr), (Bytes{255, 0, 255}));

    const Bytes truncated = {0xFF};
    BigEndianReader short_reader(truncated);
    EXPECT_EQ(message_of([&] { (void)read_bitmap_composite_plane(short_reader, header, kCompressionRaw, nullptr); }),
              "PSD composite channel data is truncated");
    BigEndianReader zip_reader(truncated);
    EXPECT_EQ(message_of([&] { (void)read_bitmap_composite_plane(zip_reader, header, 2, nullptr); }),
              "Unsupported PSD composite compression");
}

TEST(PsdCompositeImage, BitmapDocument) {
    const Header header = header_of(0, 1, 1, 8, 1);
    const Read read = read_composite(header, image_data(header, kCompressionRaw, {{0b11110000}}));
    const Layer& layer = only_layer(read.document);
    EXPECT_EQ(layer.name(), "Background");
    EXPECT_EQ(rgb8_at(layer, 0, 0), (std::array<std::uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(rgb8_at(layer, 7, 0), (std::array<std::uint8_t, 3>{255, 255, 255}));
}

TEST(PsdCompositeImage, UnsupportedCompression) {
    const Header header = header_of(3, 8, 3, 2, 2);
    for (const std::uint16_t compression : {2, 3}) {
        Bytes data = {0, static_cast<std::uint8_t>(compression)};
        data.resize(100, 0);
        EXPECT_EQ(message_of([&] { (void)read_composite(header, data); }), "Unsupported PSD composite compression");
        BigEndianReader reader(data);
        reader.skip(2);
        EXPECT_EQ(message_of([&] {
                      (void)read_flat_image_channels_from(reader, header, compression, nullptr, false, 1);
                  }),
                  "Unsupported PSD composite compression");
    }
}

// Plane lists

TEST(PsdCompositeImage, ChannelsFromAnIndex) {
    const Header header = header_of(3, 8, 5, 3, 2);
    const Planes planes = {Bytes(6, 1), Bytes(6, 2), Bytes(6, 3), {4, 5, 6, 7, 8, 9}, Bytes(6, 10)};
    for (const std::uint16_t compression : {kCompressionRaw, kCompressionRle}) {
        const Bytes data = image_data(header, compression, planes);
        {
            BigEndianReader reader(data);
            reader.skip(2);
            const Planes tail = read_flat_image_channels_from(reader, header, compression, nullptr, false, 3);
            EXPECT_EQ(tail, (Planes{planes[3], planes[4]}));
            EXPECT_EQ(reader.remaining(), 0u);
        }
        {
            BigEndianReader reader(data);
            reader.skip(2);
            EXPECT_TRUE(read_flat_image_channels_from(reader, header, compression, nullptr, false, 5).empty());
        }
        {
            BigEndianReader reader(data);
            reader.skip(2);
            EXPECT_EQ(message_of([&] {
                          (void)read_flat_image_channels_from(reader, header, compression, nullptr, false, 6);
                      }),
                      "Invalid PSD saved channel index");
        }
        {
            BigEndianReader reader(data);
            reader.skip(2);
            EXPECT_EQ(read_flat_image_channels(reader, header, compression, nullptr, false), planes);
        }
    }
    // Data shorter than the planes to skip.
    const Bytes raw = image_data(header, kCompressionRaw, planes);
    const Bytes short_raw(raw.begin(), raw.begin() + 2 + 3 * 6 - 1);
    BigEndianReader raw_reader(short_raw);
    raw_reader.skip(2);
    EXPECT_EQ(message_of([&] {
                  (void)read_flat_image_channels_from(raw_reader, header, kCompressionRaw, nullptr, false, 3);
              }),
              "PSD composite channel data is truncated");
    const Bytes rle = image_data(header, kCompressionRle, planes);
    const std::size_t table = 5 * 2 * 2;
    const Bytes short_rle(rle.begin(), rle.begin() + 2 + table + 5);
    BigEndianReader rle_reader(short_rle);
    rle_reader.skip(2);
    EXPECT_EQ(message_of([&] {
                  (void)read_flat_image_channels_from(rle_reader, header, kCompressionRle, nullptr, false, 3);
              }),
              "PSD composite channel data is truncated");
}

TEST(PsdCompositeImage, DamagedRowsAreRepairedAndCounted) {
    const Header header = header_of(1, 8, 1, 4, 2);
    // Row 0: a literal of 4 bytes; row 1: a literal claiming 4 bytes but holding 2.
    const Bytes data = {0, 1, 0, 5, 0, 3, 3, 1, 2, 3, 4, 3, 9, 9};
    Read read = read_composite(header, data);
    EXPECT_EQ(read.damaged, 1u);
    const Layer& layer = only_layer(read.document);
    EXPECT_EQ(rgb8_at(layer, 3, 0), (std::array<std::uint8_t, 3>{4, 4, 4}));
    EXPECT_EQ(rgb8_at(layer, 1, 1), (std::array<std::uint8_t, 3>{9, 9, 9}));
    EXPECT_EQ(rgb8_at(layer, 3, 1), (std::array<std::uint8_t, 3>{0, 0, 0}));
}

// Colour modes at 8 bits

TEST(PsdCompositeImage, RgbAtEveryCompression) {
    const Header header = header_of(3, 8, 3, 3, 2);
    const Planes planes = {{10, 20, 30, 40, 50, 60}, {1, 2, 3, 4, 5, 6}, {200, 200, 200, 0, 0, 0}};
    for (const std::uint16_t compression : {kCompressionRaw, kCompressionRle}) {
        for (const bool psb : {false, true}) {
            Header h = header;
            h.psb = psb;
            const Read read = read_composite(h, image_data(h, compression, planes));
            const Layer& layer = only_layer(read.document);
            EXPECT_EQ(layer.pixels().format(), PixelFormat::rgb8());
            EXPECT_EQ(rgb8_at(layer, 0, 0), (std::array<std::uint8_t, 3>{10, 1, 200}));
            EXPECT_EQ(rgb8_at(layer, 2, 1), (std::array<std::uint8_t, 3>{60, 6, 0}));
            EXPECT_FALSE(layer.mask());
            EXPECT_TRUE(read.document.channels().empty());
            EXPECT_EQ(layer.psd_native_colors(), nullptr);
        }
    }
}

TEST(PsdCompositeImage, GrayIndexedDuotoneAndLab) {
    const Planes gray = {{0, 128, 255}};
    {
        const Header header = header_of(1, 8, 1, 3, 1);
        const Layer layer = only_layer(read_composite(header, image_data(header, kCompressionRle, gray)).document);
        EXPECT_EQ(rgb8_at(layer, 1, 0), (std::array<std::uint8_t, 3>{128, 128, 128}));
    }
    {
        // Indexed with a palette; without one the index reads as gray.
        const Header header = header_of(2, 8, 1, 3, 1);
        Bytes palette(768, 0);
        palette[0] = 10;
        palette[256] = 20;
        palette[512] = 30;
        CmykColorConverter converter;
        converter.indexed_palette = palette.data();
        const Layer indexed =
            only_layer(read_composite(header, image_data(header, kCompressionRaw, gray), converter).document);
        EXPECT_EQ(rgb8_at(indexed, 0, 0), (std::array<std::uint8_t, 3>{10, 20, 30}));
        const Layer plain = only_layer(read_composite(header, image_data(header, kCompressionRaw, gray)).document);
        EXPECT_EQ(rgb8_at(plain, 1, 0), (std::array<std::uint8_t, 3>{128, 128, 128}));
    }
    {
        const Header header = header_of(8, 8, 1, 3, 1);
        std::array<RgbColor, 256> ramp{};
        for (std::size_t v = 0; v < 256; ++v) {
            ramp[v] = {static_cast<std::uint8_t>(v), 0, static_cast<std::uint8_t>(255 - v)};
        }
        CmykColorConverter converter;
        converter.duotone_ramp = &ramp;
        const Layer layer =
            only_layer(read_composite(header, image_data(header, kCompressionRaw, gray), converter).document);
        EXPECT_EQ(rgb8_at(layer, 1, 0), (std::array<std::uint8_t, 3>{128, 0, 127}));
    }
    {
        const Header header = header_of(9, 8, 3, 2, 1);
        const Layer layer = only_layer(
            read_composite(header, image_data(header, kCompressionRle, {{255, 0}, {128, 128}, {128, 128}})).document);
        EXPECT_EQ(rgb8_at(layer, 0, 0), (std::array<std::uint8_t, 3>{255, 255, 255}));
        EXPECT_EQ(rgb8_at(layer, 1, 0), (std::array<std::uint8_t, 3>{0, 0, 0}));
    }
}

TEST(PsdCompositeImage, CmykWithNativePlanes) {
    const Header header = header_of(4, 8, 4, 2, 1);
    const Planes planes = {{255, 200}, {255, 255}, {255, 255}, {255, 100}};
    const Read read = read_composite(header, image_data(header, kCompressionRle, planes), {}, false, false, true);
    const Layer& layer = only_layer(read.document);
    EXPECT_EQ(rgb8_at(layer, 0, 0), (std::array<std::uint8_t, 3>{255, 255, 255}));
    EXPECT_EQ(rgb8_at(layer, 1, 0), (std::array<std::uint8_t, 3>{78, 100, 100}));
    const std::shared_ptr<const PsdNativeLayerColors>& native = layer.psd_native_colors();
    ASSERT_NE(native, nullptr);
    EXPECT_TRUE(native->from_merged_image);
    EXPECT_EQ(native->width, 2);
    EXPECT_EQ(native->height, 1);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(native->planes[i], planes[i]);
    }
    EXPECT_EQ(native->color_space, nullptr);
    EXPECT_EQ(native->source_layer, nullptr);
    // Without the flag, or in another mode, there is no record.
    EXPECT_EQ(only_layer(read_composite(header, image_data(header, kCompressionRle, planes)).document)
                  .psd_native_colors(),
              nullptr);
    const Header rgb = header_of(3, 8, 3, 2, 1);
    EXPECT_EQ(only_layer(read_composite(rgb, image_data(rgb, kCompressionRaw, {planes[0], planes[1], planes[2]}), {},
                                        false, false, true)
                             .document)
                  .psd_native_colors(),
              nullptr);
}

TEST(PsdCompositeImage, CmykThroughAProfile) {
    const std::vector<std::uint8_t> profile = test::make_test_cmyk_profile();
    const std::optional<CmykToRgbTransform> transform = CmykToRgbTransform::from_icc_profile(profile);
    ASSERT_TRUE(transform);
    CmykColorConverter converter;
    converter.cmyk_transform = &*transform;
    const Header header = header_of(4, 8, 4, 2, 1);
    const Planes planes = {{0, 255}, {255, 255}, {255, 255}, {255, 0}};
    const Layer layer =
        only_layer(read_composite(header, image_data(header, kCompressionRaw, planes), converter).document);
    const RgbColor cyan = transform->convert_single(0, 255, 255, 255);
    EXPECT_EQ(rgb8_at(layer, 0, 0), (std::array<std::uint8_t, 3>{cyan.r, cyan.g, cyan.b}));
}

TEST(PsdCompositeImage, MultichannelKeepsExtraPlanesAsChannels) {
    const Header header = header_of(7, 8, 5, 2, 1);
    const Planes planes = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}};
    const Read read = read_composite(header, image_data(header, kCompressionRaw, planes));
    const Layer& layer = only_layer(read.document);
    EXPECT_EQ(rgb8_at(layer, 1, 0), (std::array<std::uint8_t, 3>{2, 4, 6}));
    ASSERT_EQ(read.document.channels().size(), 2u);
    EXPECT_EQ(read.document.channels()[0].pixels().data()[1], 8);
    EXPECT_EQ(read.document.channels()[1].pixels().data()[0], 9);
    EXPECT_EQ(read.document.channels()[1].name(), "Alpha 2");
}

// Merged transparency and saved channels

TEST(PsdCompositeImage, TransparencyNeedsItsChannel) {
    const Header header = header_of(3, 8, 3, 2, 1);
    EXPECT_EQ(message_of([&] {
                  (void)read_composite(header, image_data(header, kCompressionRaw, {{1, 2}, {3, 4}, {5, 6}}), {},
                                       true);
              }),
              "PSD merged transparency flag has no matching composite channel");
}

TEST(PsdCompositeImage, TransparencyAndSavedChannels) {
    const Header header = header_of(3, 8, 5, 2, 1);
    const Planes planes = {{1, 2}, {3, 4}, {5, 6}, {0, 128}, {77, 88}};
    {
        ParsedCompositeChannelResources resources;
        resources.names = {"Transparency", "Saved"};
        const Read read = read_composite(header, image_data(header, kCompressionRle, planes), {}, true, false, false,
                                         resources);
        const Layer& layer = only_layer(read.document);
        ASSERT_TRUE(layer.mask());
        EXPECT_EQ(layer.mask()->bounds, Rect::from_size(2, 1));
        EXPECT_EQ(layer.mask()->default_color, 255);
        EXPECT_FALSE(layer.mask()->disabled);
        EXPECT_EQ(layer.mask()->density, 255);
        EXPECT_EQ(layer.mask()->pixels.data()[1], 128);
        EXPECT_TRUE(layer_mask_is_document_alpha(layer));
        ASSERT_EQ(read.document.channels().size(), 1u);
        EXPECT_EQ(read.document.channels()[0].name(), "Saved");
        EXPECT_EQ(read.document.channels()[0].pixels().data()[1], 88);
    }
    {
        const Read read = read_composite(header, image_data(header, kCompressionRle, planes));
        const Layer& layer = only_layer(read.document);
        EXPECT_FALSE(layer.mask());
        EXPECT_FALSE(layer_mask_is_document_alpha(layer));
        ASSERT_EQ(read.document.channels().size(), 2u);
        EXPECT_EQ(read.document.channels()[0].pixels().data()[1], 128);
    }
}

// Deep pixels

TEST(PsdCompositeImage, SixteenBitRgb) {
    const Header header = header_of(3, 16, 3, 2, 1);
    const Planes planes = {be16({0, 65535}), be16({4660, 257}), be16({32768, 1})};
    for (const std::uint16_t compression : {kCompressionRaw, kCompressionRle}) {
        const Bytes deep_data = image_data(header, compression, planes);
        const Layer deep = only_layer(read_composite(header, deep_data, {}, false, true).document);
        EXPECT_EQ(deep.pixels().format(), PixelFormat::rgb16());
        EXPECT_EQ(rgb16_at(deep, 0, 0), (std::array<std::uint16_t, 3>{0, 4660, 32768}));
        EXPECT_EQ(rgb16_at(deep, 1, 0), (std::array<std::uint16_t, 3>{65535, 257, 1}));
        const Layer eight = only_layer(read_composite(header, deep_data).document);
        EXPECT_EQ(eight.pixels().format(), PixelFormat::rgb8());
        EXPECT_EQ(rgb8_at(eight, 0, 0), (std::array<std::uint8_t, 3>{0, 18, 128}));
    }
}

TEST(PsdCompositeImage, ThirtyTwoBitRgbAndTransparency) {
    const Header header = header_of(3, 32, 4, 2, 1);
    const Planes planes = {be_f32({0.0f, 1.0f}), be_f32({0.5f, 2.0f}), be_f32({0.25f, -1.0f}), be_f32({1.0f, 0.5f})};
    for (const std::uint16_t compression : {kCompressionRaw, kCompressionRle}) {
        const Bytes data = image_data(header, compression, planes);
        const Read deep = read_composite(header, data, {}, true, true);
        const Layer& layer = only_layer(deep.document);
        EXPECT_EQ(layer.pixels().format(), PixelFormat::rgbf32());
        float values[6] = {};
        std::memcpy(values, layer.pixels().data().data(), sizeof(values));
        EXPECT_EQ(values[1], 0.5f);
        EXPECT_EQ(values[4], 2.0f);
        EXPECT_EQ(values[5], -1.0f);
        ASSERT_TRUE(layer.mask());
        EXPECT_EQ(layer.mask()->pixels.format().depth, BitDepth::f32);
        float alpha[2] = {};
        std::memcpy(alpha, layer.mask()->pixels.data().data(), sizeof(alpha));
        EXPECT_EQ(alpha[1], 0.5f);

        const Read eight = read_composite(header, data, {}, true, false);
        const Layer& flat = only_layer(eight.document);
        // Colour planes are sRGB-encoded when narrowed; alpha is not.
        EXPECT_EQ(rgb8_at(flat, 0, 0), (std::array<std::uint8_t, 3>{0, 188, 137}));
        EXPECT_EQ(rgb8_at(flat, 1, 0), (std::array<std::uint8_t, 3>{255, 255, 0}));
        EXPECT_EQ(flat.mask()->pixels.data()[1], 128);
    }
}

TEST(PsdCompositeImage, SixteenBitGrayWithAndWithoutProfile) {
    const Header header = header_of(1, 16, 1, 2, 1);
    const Bytes data = image_data(header, kCompressionRle, {be16({0x1234, 0xFFFF})});
    const Layer plain = only_layer(read_composite(header, data, {}, false, true).document);
    EXPECT_EQ(plain.pixels().format(), PixelFormat::rgb16());
    EXPECT_EQ(rgb16_at(plain, 0, 0), (std::array<std::uint16_t, 3>{0x1234, 0x1234, 0x1234}));

    const std::vector<std::uint8_t> profile = test::make_test_gray_profile(1.8);
    const std::optional<GrayToRgbTransform> transform = GrayToRgbTransform::from_icc_profile(profile);
    ASSERT_TRUE(transform);
    CmykColorConverter converter;
    converter.gray_transform = &*transform;
    const Layer converted = only_layer(read_composite(header, data, converter, false, true).document);
    EXPECT_EQ(converted.pixels().format(), PixelFormat::rgb16());
    const std::uint16_t level = 0x1234;
    std::uint16_t expected[3] = {};
    transform->convert16(&level, expected, 1);
    EXPECT_EQ(rgb16_at(converted, 0, 0), (std::array<std::uint16_t, 3>{expected[0], expected[1], expected[2]}));
}

TEST(PsdCompositeImage, ThirtyTwoBitCmykStaysEightBit) {
    const Header header = header_of(4, 32, 4, 1, 1);
    const Planes planes = {be_f32({1.0f}), be_f32({1.0f}), be_f32({1.0f}), be_f32({1.0f})};
    const Read read = read_composite(header, image_data(header, kCompressionRaw, planes), {}, false, true, true);
    const Layer& layer = only_layer(read.document);
    EXPECT_EQ(layer.pixels().format(), PixelFormat::rgb8());
    EXPECT_EQ(rgb8_at(layer, 0, 0), (std::array<std::uint8_t, 3>{255, 255, 255}));
    // The native record keeps the file's 32-bit samples.
    ASSERT_NE(layer.psd_native_colors(), nullptr);
    EXPECT_EQ(layer.psd_native_colors()->planes[0].size(), 4u);
}

TEST(PsdCompositeImage, SixteenBitCmykAndLabNatively) {
    const Header cmyk = header_of(4, 16, 4, 1, 1);
    const Planes inks = {be16({32768}), be16({65535}), be16({65535}), be16({65535})};
    const Read read = read_composite(cmyk, image_data(cmyk, kCompressionRle, inks), {}, false, true, true);
    const Layer& layer = only_layer(read.document);
    EXPECT_EQ(rgb16_at(layer, 0, 0), (std::array<std::uint16_t, 3>{32768, 65535, 65535}));
    ASSERT_NE(layer.psd_native_colors(), nullptr);
    EXPECT_EQ(layer.psd_native_colors()->planes[0], be16({32768}));

    const Header lab = header_of(9, 16, 3, 1, 1);
    const Planes white = {be16({65535}), be16({32896}), be16({32896})};
    const Layer lab_layer = only_layer(read_composite(lab, image_data(lab, kCompressionRaw, white), {}, false, true).document);
    EXPECT_EQ(lab_layer.pixels().format(), PixelFormat::rgb16());
    EXPECT_GT(rgb16_at(lab_layer, 0, 0)[1], 65000);
}

TEST(PsdCompositeImage, DeepSavedChannels) {
    const Header header = header_of(3, 16, 4, 2, 1);
    const Planes planes = {be16({1, 2}), be16({3, 4}), be16({5, 6}), be16({0x8000, 0xFFFF})};
    const Read read = read_composite(header, image_data(header, kCompressionRaw, planes), {}, false, true);
    ASSERT_EQ(read.document.channels().size(), 1u);
    const PixelBuffer& pixels = read.document.channels()[0].pixels();
    EXPECT_EQ(pixels.format().depth, BitDepth::u16);
    std::uint16_t samples[2] = {};
    std::memcpy(samples, pixels.data().data(), sizeof(samples));
    EXPECT_EQ(samples[0], 0x8000);
    EXPECT_EQ(samples[1], 0xFFFF);
}

TEST(PsdCompositeImage, HeaderChecks) {
    const Bytes data = {0, 0, 1, 2, 3};
    EXPECT_EQ(message_of([&] { (void)read_composite(header_of(3, 8, 2, 1, 1), data); }),
              "RGB PSD file must contain at least 3 channels");
    EXPECT_EQ(message_of([&] { (void)read_composite(header_of(3, 8, 3, 30001, 1), data); }),
              "Invalid PSD canvas size");
    EXPECT_EQ(message_of([&] { (void)read_composite(header_of(3, 8, 3, 1, 0), data); }), "Invalid PSD canvas size");
    EXPECT_EQ(message_of([&] { (void)read_composite(header_of(3, 8, 3, 1, 2), data); }),
              "Unexpected end of PSD data");
}

// Even-row repair

Bytes psd_file(std::uint16_t version, std::uint16_t depth, std::uint16_t channels, std::uint32_t height,
               std::uint16_t compression, const std::vector<Bytes>& rows) {
    Bytes out = {'8', 'B', 'P', 'S', 0, static_cast<std::uint8_t>(version), 0, 0, 0, 0, 0, 0};
    const auto put16 = [&](std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    };
    const auto put32 = [&](std::uint32_t v) {
        put16(v >> 16);
        put16(v & 0xFFFF);
    };
    put16(channels);
    put32(height);
    put32(4);
    put16(depth);
    put16(3);
    put32(0);  // colour mode data
    put32(2);  // image resources: two stray bytes
    out.push_back(7);
    out.push_back(7);
    if (version == 2) {
        put32(0);
    }
    put32(0);  // layer and mask information
    put16(compression);
    for (const Bytes& row : rows) {
        if (version == 2) {
            put32(static_cast<std::uint32_t>(row.size()));
        } else {
            put16(static_cast<std::uint32_t>(row.size()));
        }
    }
    for (const Bytes& row : rows) {
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

TEST(PsdCompositeImage, EvenRowRepair) {
    for (const std::uint16_t version : {1, 2}) {
        const Bytes odd = {1, 10, 20};
        const Bytes repeat_then_literal = {0xFE, 5, 3, 7, 8, 9, 10};
        const Bytes even = {0xFD, 1};
        const Bytes file = psd_file(version, 8, 1, 3, 1, {odd, repeat_then_literal, even});
        const std::optional<Bytes> repaired = even_composite_rows_normalized(file);
        ASSERT_TRUE(repaired) << version;
        const Bytes expected =
            psd_file(version, 8, 1, 3, 1, {{0, 10, 0, 20}, {0xFE, 5, 0, 7, 2, 8, 9, 10}, even});
        EXPECT_EQ(*repaired, expected);
        EXPECT_FALSE(even_composite_rows_normalized(*repaired));
    }
    EXPECT_FALSE(even_composite_rows_normalized(psd_file(1, 8, 1, 1, 1, {{0xFD, 1}})));
    EXPECT_FALSE(even_composite_rows_normalized(psd_file(1, 8, 1, 1, 0, {{1, 2, 3}})));
    EXPECT_FALSE(even_composite_rows_normalized(psd_file(1, 16, 1, 1, 1, {{1, 10, 20}})));
    // An odd row without a literal to split, or whose literal header is its last byte.
    EXPECT_FALSE(even_composite_rows_normalized(psd_file(1, 8, 1, 1, 1, {{0xFE, 5, 0x80}})));
    EXPECT_FALSE(even_composite_rows_normalized(psd_file(1, 8, 1, 1, 1, {{0xFE, 5, 3}})));
    // Counts that do not add up to the data.
    Bytes extra = psd_file(1, 8, 1, 1, 1, {{1, 10, 20}});
    extra.push_back(0);
    EXPECT_FALSE(even_composite_rows_normalized(extra));
    Bytes cut = psd_file(1, 8, 1, 1, 1, {{1, 10, 20}});
    cut.resize(20);
    EXPECT_FALSE(even_composite_rows_normalized(cut));
    EXPECT_FALSE(even_composite_rows_normalized({}));
}

// Independent fixtures

struct FixtureRead {
    Header header;
    Bytes color_mode_data;
    Document document;
};

FixtureRead read_fixture(const char* name, bool transparency = false, bool deep = false) {
    const Bytes file = read_file_bytes(std::string(VELMOR_TEST_DATA_DIR) + "/psd/" + name);
    BigEndianReader reader(file);
    FixtureRead out;
    out.header = read_header(reader);
    out.color_mode_data = read_length_block(reader, "color mode data");
    const Bytes resources = read_length_block(reader, "image resources");
    const std::uint64_t layers = out.header.psb ? read_section_length_u64(reader, "layer and mask information")
                                                : read_section_length(reader, "layer and mask information");
    reader.skip(static_cast<std::size_t>(layers));
    CmykColorConverter converter;
    if (out.header.color_mode == 2 && out.color_mode_data.size() >= 768) {
        converter.indexed_palette = out.color_mode_data.data();
    }
    std::size_t damaged = 0;
    out.document = read_flat_composite(reader, out.header, converter, parse_composite_channel_resources(resources),
                                       transparency, &damaged, deep, false);
    EXPECT_EQ(damaged, 0u) << name;
    return out;
}

TEST(PsdCompositeFixtures, MergedOnlyIndexedFileBecomesOneLayer) {
    const FixtureRead read = read_fixture("merged-only.psd");
    EXPECT_EQ(read.document.width(), 24);
    EXPECT_EQ(read.document.height(), 16);
    const Layer& layer = only_layer(read.document);
    EXPECT_EQ(layer.name(), "Background");
    EXPECT_EQ(layer.bounds(), Rect::from_size(24, 16));
    struct Sample {
        int x, y;
        std::array<std::uint8_t, 3> rgb;
    };
    const Sample samples[] = {{0, 0, {0, 0, 0}},     {4, 0, {255, 255, 255}}, {23, 0, {255, 255, 0}},
                              {0, 4, {255, 0, 0}},   {13, 9, {255, 0, 255}},  {23, 15, {0, 255, 0}}};
    for (const Sample& s : samples) {
        EXPECT_EQ(rgb8_at(layer, s.x, s.y), s.rgb) << s.x << "," << s.y;
    }
}

TEST(PsdCompositeFixtures, BitmapFile) {
    const FixtureRead read = read_fixture("bitmap-1bit.psd");
    const Layer& layer = only_layer(read.document);
    const std::pair<int, int> black[] = {{0, 0}, {0, 1}, {5, 1}};
    const std::pair<int, int> white[] = {{3, 0}, {19, 0}, {19, 11}};
    for (const auto& [x, y] : black) {
        EXPECT_EQ(rgb8_at(layer, x, y), (std::array<std::uint8_t, 3>{0, 0, 0})) << x << "," << y;
    }
    for (const auto& [x, y] : white) {
        EXPECT_EQ(rgb8_at(layer, x, y), (std::array<std::uint8_t, 3>{255, 255, 255})) << x << "," << y;
    }
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 20; ++x) {
            const std::uint8_t expected = (x + 2 * y) % 7 < 3 ? 0 : 255;
            ASSERT_EQ(rgb8_at(layer, x, y)[0], expected) << x << "," << y;
        }
    }
}

TEST(PsdCompositeFixtures, SixteenBitRawFile) {
    struct Sample {
        int x, y;
        std::array<std::uint16_t, 3> rgb;
    };
    const Sample samples[] = {{0, 0, {0, 0, 4660}},           {4, 2, {65535, 32768, 1}},
                              {5, 2, {14245, 8738, 4660}},     {11, 13, {31339, 56797, 4660}},
                              {16, 8, {22792, 17476, 35098}},  {23, 15, {32763, 32767, 35098}}};
    const FixtureRead deep = read_fixture("rgb16.psd", false, true);
    const Layer& layer = only_layer(deep.document);
    EXPECT_EQ(layer.pixels().format(), PixelFormat::rgb16());
    for (const Sample& s : samples) {
        EXPECT_EQ(rgb16_at(layer, s.x, s.y), s.rgb) << s.x << "," << s.y;
    }
    const FixtureRead eight = read_fixture("rgb16.psd");
    for (const Sample& s : samples) {
        const std::array<std::uint8_t, 3> expected = {static_cast<std::uint8_t>((s.rgb[0] + 128) / 257),
                                                      static_cast<std::uint8_t>((s.rgb[1] + 128) / 257),
                                                      static_cast<std::uint8_t>((s.rgb[2] + 128) / 257)};
        EXPECT_EQ(rgb8_at(only_layer(eight.document), s.x, s.y), expected);
    }
}

TEST(PsdCompositeFixtures, RleFilesPsdAndPsb) {
    const FixtureRead single = read_fixture("single-layer.psd");
    EXPECT_EQ(rgb8_at(only_layer(single.document), 10, 5), (std::array<std::uint8_t, 3>{80, 80, 175}));
    EXPECT_EQ(rgb8_at(only_layer(single.document), 31, 15), (std::array<std::uint8_t, 3>{248, 240, 7}));

    const FixtureRead psb = read_fixture("small.psb");
    EXPECT_TRUE(psb.header.psb);
    const Layer& layer = only_layer(psb.document);
    EXPECT_EQ(rgb8_at(layer, 0, 0), (std::array<std::uint8_t, 3>{255, 0, 0}));
    EXPECT_EQ(rgb8_at(layer, 5, 5), (std::array<std::uint8_t, 3>{50, 50, 100}));
    EXPECT_EQ(rgb8_at(layer, 15, 15), (std::array<std::uint8_t, 3>{0, 0, 255}));
    EXPECT_EQ(rgb8_at(layer, 23, 23), (std::array<std::uint8_t, 3>{230, 230, 100}));
}

TEST(PsdCompositeFixtures, MergedTransparency) {
    const FixtureRead read = read_fixture("layers-basic.psd", true);
    const Layer& layer = only_layer(read.document);
    ASSERT_TRUE(layer.mask());
    EXPECT_TRUE(layer_mask_is_document_alpha(layer));
    const auto alpha = [&](int x, int y) { return layer.mask()->pixels.pixel(x, y)[0]; };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(5, 5), 255);
    EXPECT_EQ(alpha(18, 5), 128);
    EXPECT_EQ(alpha(30, 10), 64);
    EXPECT_EQ(rgb8_at(layer, 18, 5), (std::array<std::uint8_t, 3>{255, 127, 127}));
    EXPECT_EQ(rgb8_at(layer, 5, 19), (std::array<std::uint8_t, 3>{127, 128, 0}));
    EXPECT_TRUE(read.document.channels().empty());
}

}  // namespace
}  // namespace velmor::psd
