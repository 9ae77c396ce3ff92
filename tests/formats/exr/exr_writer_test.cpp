/*
 * Checks write_exr by writing small documents and reading the bytes back, mostly through read_exr
 * and once through tinyexr's own header parser. The pixel tests build a 2 × 1 document of one
 * colour at a given bit depth and look at the first pixel after the round trip. They therefore
 * rely on the reader as well: a failure here can come from either side.
 */
#include "formats/exr/exr_codec.h"

#include <tinyexr.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

namespace velmor::exr {
namespace {

// The fallback text differs from the expected refusal, so a writer that accepts an empty document
// fails the comparison.
std::string error_of(const auto& call) {
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

// T has to be the sample type that belongs to `depth`, since the bytes are copied as they are:
// four uint16_t values fill the 8 bytes of a u16 pixel.
template <typename T>
Document one_pixel_document(BitDepth depth, std::array<T, 4> rgba) {
    const PixelFormat format{ColorMode::rgb, depth, 4};
    Document document(2, 1, format);
    PixelBuffer pixels(2, 1, format);
    for (int x = 0; x < 2; ++x) {
        std::memcpy(pixels.pixel(x, 0), rgba.data(), sizeof(T) * 4);
    }
    document.add_pixel_layer("Layer", std::move(pixels));
    return document;
}

std::array<float, 4> first_pixel(const std::vector<std::uint8_t>& bytes) {
    const FormatReadResult result = read_exr(bytes);
    std::array<float, 4> value;
    // The reader delivers 32-bit floats whatever depth was written, so 16 bytes cover one pixel.
    std::memcpy(value.data(), result.document.layers().at(0).pixels().pixel(0, 0), 16);
    return value;
}

TEST(ExrWriterTest, EightBitSamplesAreDecodedFromSrgb) {
    const auto value = first_pixel(write_exr(one_pixel_document<std::uint8_t>(BitDepth::u8, {128, 255, 0, 128})));
    // 128 / 255 is 0.50196, and the sRGB curve turns that into 0.21586. Alpha has the same input
    // but stays linear, so it keeps 0.50196.
    EXPECT_NEAR(value[0], 0.21586f, 1e-5f);
    EXPECT_FLOAT_EQ(value[1], 1.0f);
    EXPECT_FLOAT_EQ(value[2], 0.0f);
    EXPECT_NEAR(value[3], 0.50196f, 1e-5f);
}

TEST(ExrWriterTest, SixteenBitSamplesAreDecodedFromSrgb) {
    const auto value =
        first_pixel(write_exr(one_pixel_document<std::uint16_t>(BitDepth::u16, {32896, 65535, 0, 65535})));
    // 32896 is 128 × 257 and 65535 is 255 × 257, so this is the same fraction as in the 8-bit test
    // and gives the same result.
    EXPECT_NEAR(value[0], 0.21586f, 1e-4f);
    EXPECT_FLOAT_EQ(value[1], 1.0f);
    EXPECT_FLOAT_EQ(value[3], 1.0f);
}

TEST(ExrWriterTest, FloatSamplesAreCopied) {
    const auto value = first_pixel(write_exr(one_pixel_document<float>(BitDepth::f32, {2.5f, 0.25f, 0.0f, 1.0f})));
    // Float samples skip the sRGB curve and are not clamped: 2.5 and 0.25 come back as they went
    // in.
    EXPECT_FLOAT_EQ(value[0], 2.5f);
    EXPECT_FLOAT_EQ(value[1], 0.25f);
    EXPECT_FLOAT_EQ(value[2], 0.0f);
    EXPECT_FLOAT_EQ(value[3], 1.0f);
}

TEST(ExrWriterTest, HeaderHasFourFloatChannelsWithZip) {
    const auto bytes = write_exr(one_pixel_document<std::uint8_t>(BitDepth::u8, {1, 2, 3, 4}));
    ASSERT_TRUE(sniff(bytes));
    EXRVersion version;
    ASSERT_EQ(ParseEXRVersionFromMemory(&version, bytes.data(), bytes.size()), TINYEXR_SUCCESS);
    EXPECT_EQ(version.tiled, 0);
    EXRHeader header;
    InitEXRHeader(&header);
    const char* error = nullptr;
    ASSERT_EQ(ParseEXRHeaderFromMemory(&header, &version, bytes.data(), bytes.size(), &error), TINYEXR_SUCCESS);
    ASSERT_EQ(header.num_channels, 4);
    // OpenEXR stores channels in alphabetical order, not as R, G, B, A.
    const char* names[] = {"A", "B", "G", "R"};
    for (int c = 0; c < 4; ++c) {
        EXPECT_STREQ(header.channels[c].name, names[c]);
        EXPECT_EQ(header.channels[c].pixel_type, TINYEXR_PIXELTYPE_FLOAT);
    }
    EXPECT_EQ(header.compression_type, TINYEXR_COMPRESSIONTYPE_ZIP);
    // The window's maximum is inclusive, so a 2 × 1 image ends at (1, 0).
    EXPECT_EQ(header.data_window.max_x, 1);
    EXPECT_EQ(header.data_window.max_y, 0);
    FreeEXRHeader(&header);
}

TEST(ExrWriterTest, LargerImagesRoundTrip) {
    // 21 rows exceed one ZIP block of 16, so the image spans two blocks.
    const PixelFormat format{ColorMode::rgb, BitDepth::f32, 4};
    Document document(37, 21, format);
    PixelBuffer pixels(37, 21, format);
    for (int y = 0; y < 21; ++y) {
        for (int x = 0; x < 37; ++x) {
            const float rgba[4] = {static_cast<float>(x) / 4.0f, static_cast<float>(y) / 8.0f, 0.5f, 1.0f};
            std::memcpy(pixels.pixel(x, y), rgba, 16);
        }
    }
    // Passed without std::move, because the buffer is compared with the result below.
    document.add_pixel_layer("Layer", pixels);
    const FormatReadResult result = read_exr(write_exr(document));
    // Compares bytes, not rounded values: float samples have to survive the round trip bit for
    // bit.
    EXPECT_EQ(result.document.layers().at(0).pixels().const_bytes(), pixels.const_bytes());
}

TEST(ExrWriterTest, EmptyDocumentIsRefused) {
    // Covers a default document and one with a height but no width.
    EXPECT_EQ(error_of([] { (void)write_exr(Document()); }), "Cannot write an empty image as OpenEXR");
    EXPECT_EQ(error_of([] { (void)write_exr(Document(0, 5, {ColorMode::rgb, BitDepth::f32, 4})); }),
              "Cannot write an empty image as OpenEXR");
}

}  // namespace
}  // namespace velmor::exr
