/*
 * Checks the JPEG 2000 writer by building documents from pixel functions, encoding them with
 * write_jp2 and examining the result in two ways. Some tests read the bytes back with read_jp2 and
 * compare pixels, so they depend on the reader as well. Others use marker to find header fields in
 * the codestream and check the component count or resolution levels without decoding. The
 * remaining tests compare file sizes or error messages.
 */
#include "formats/jp2/jp2_codec.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::jp2 {
namespace {

// Reduces a call to a string so that a failure and its message are checked in one comparison; only
// std::runtime_error is caught.
std::string error_of(const auto& call) {
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

using PixelFunction = std::function<std::array<std::uint16_t, 4>(int x, int y)>;

// One layer of straight RGBA at the depth, which the document records too.
Document make_document(int width, int height, BitDepth depth, const PixelFunction& pixel) {
    const PixelFormat format = with_bit_depth(PixelFormat::rgba8(), depth);
    Document document(width, height, format);
    document.color_state().depth = depth;
    PixelBuffer pixels(width, height, format);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto value = pixel(x, y);
            std::uint8_t* p = pixels.pixel(x, y);
            for (int c = 0; c < 4; ++c) {
                if (depth == BitDepth::u16) {
                    // 16-bit samples are stored in host byte order, two bytes per channel, hence
                    // the offset 2 * c.
                    std::memcpy(p + 2 * c, &value[std::size_t(c)], 2);
                } else {
                    // Keeps the low 8 bits only, so a pixel function must stay within 0 to 255
                    // wherever the test compares exact values.
                    p[c] = static_cast<std::uint8_t>(value[std::size_t(c)]);
                }
            }
        }
    }
    document.add_pixel_layer("Background", std::move(pixels));
    return document;
}

std::array<int, 4> pixel_at(const Document& document, int x, int y) {
    const PixelBuffer& pixels = document.layers().at(0).pixels();
    std::array<int, 4> result{};
    for (int c = 0; c < 4; ++c) {
        if (pixels.format().depth == BitDepth::u16) {
            std::uint16_t v;
            std::memcpy(&v, pixels.pixel(x, y) + 2 * c, 2);
            result[std::size_t(c)] = v;
        } else {
            result[std::size_t(c)] = pixels.pixel(x, y)[c];
        }
    }
    return result;
}

// The offset of a marker in the codestream of the file, after its two marker bytes.
std::size_t marker(const std::vector<std::uint8_t>& file, std::uint8_t code) {
    // Returns the first match in the raw bytes, boxes included. A match gives at least 2, so 0 can
    // stand for a marker that was not found.
    for (std::size_t i = 0; i + 1 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == code) {
            return i + 2;
        }
    }
    return 0;
}

int component_count(const std::vector<std::uint8_t>& file) {
    // SIZ: length, capabilities, eight 32-bit sizes and offsets, then the count.
    const std::size_t siz = marker(file, 0x51);
    // The count is a big-endian 16-bit value at 2 + 2 + 8 * 4 = 36 bytes after the marker.
    return (file[siz + 36] << 8) | file[siz + 37];
}

int resolution_levels(const std::vector<std::uint8_t>& file) {
    // COD: length, style, progression, layers (2), transform, then decompositions.
    const std::size_t cod = marker(file, 0x52);
    // The fields before it take 2 + 1 + 1 + 2 + 1 = 7 bytes. N decompositions give N + 1
    // resolutions, so an image without any has one level.
    return file[cod + 7] + 1;
}

// Pixel (1, 2) gives 32, 238, 14, 255. On the 7 × 5 image all values fit in 8 bits; on larger ones
// they wrap, which is harmless where only the header is checked.
std::array<std::uint16_t, 4> pattern(int x, int y) {
    return {static_cast<std::uint16_t>(x * 30 + y), static_cast<std::uint16_t>(250 - x * 2 - y * 5),
            static_cast<std::uint16_t>((x * y * 7) % 256), 255};
}

TEST(Jp2WriteTest, LosslessRoundTripAtEightAndSixteenBits) {
    const Document eight = make_document(7, 5, BitDepth::u8, pattern);
    const std::vector<std::uint8_t> file = write_jp2(eight, {true, 80});
    EXPECT_TRUE(sniff(file));
    // The pattern is opaque throughout, so no alpha component is written.
    EXPECT_EQ(component_count(file), 3);
    const Document back = read_jp2(file).document;
    ASSERT_EQ(back.width(), 7);
    ASSERT_EQ(back.height(), 5);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            const auto e = pattern(x, y);
            EXPECT_EQ(pixel_at(back, x, y), (std::array<int, 4>{e[0], e[1], e[2], 255})) << x << "," << y;
        }
    }

    // Values such as 12345 reveal a detour through 8 bits, which would bring it back as 48 * 257 =
    // 12336.
    const auto deep_pattern = [](int x, int y) {
        return std::array<std::uint16_t, 4>{static_cast<std::uint16_t>(x * 9000 + y * 7),
                                            static_cast<std::uint16_t>(65535 - x * 111), 12345, 65535};
    };
    const Document sixteen = make_document(4, 3, BitDepth::u16, deep_pattern);
    const Document deep_back = read_jp2(write_jp2(sixteen, {true, 80})).document;
    EXPECT_EQ(deep_back.format(), with_bit_depth(PixelFormat::rgba8(), BitDepth::u16));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            const auto e = deep_pattern(x, y);
            EXPECT_EQ(pixel_at(deep_back, x, y), (std::array<int, 4>{e[0], e[1], e[2], e[3]})) << x << "," << y;
        }
    }
}

TEST(Jp2WriteTest, AlphaComponentOnlyWhenNeeded) {
    const Document opaque = make_document(3, 3, BitDepth::u8, pattern);
    EXPECT_EQ(component_count(write_jp2(opaque, {true, 80})), 3);
    const Document translucent = make_document(3, 3, BitDepth::u8, [](int x, int y) {
        auto p = pattern(x, y);
        // One pixel one step below opaque is the smallest case that must bring in the fourth
        // component.
        if (x == 1 && y == 2) p[3] = 254;
        return p;
    });
    const std::vector<std::uint8_t> file = write_jp2(translucent, {true, 80});
    EXPECT_EQ(component_count(file), 4);
    // The channel definition box marks the fourth component as opacity.
    const std::string cdef = "cdef";
    EXPECT_NE(std::search(file.begin(), file.end(), cdef.begin(), cdef.end()), file.end());
    const Document back = read_jp2(file).document;
    EXPECT_EQ(pixel_at(back, 1, 2)[3], 254);
    EXPECT_EQ(pixel_at(back, 0, 0)[3], 255);
}

// The level count is the bit length of the smaller side, capped at 6: 7 gives 3, 31 gives 5, 32
// gives 6, and 64 stays at 6 instead of 7. Lossy and lossless files follow the same rule.
TEST(Jp2WriteTest, ResolutionLevelsFollowTheSmallerSide) {
    const struct {
        int width;
        int height;
        int levels;
    } cases[] = {{1, 1, 1}, {3, 40, 2}, {40, 7, 3}, {15, 15, 4}, {31, 100, 5}, {32, 32, 6}, {200, 64, 6}};
    for (const auto& c : cases) {
        const Document document = make_document(c.width, c.height, BitDepth::u8, pattern);
        EXPECT_EQ(resolution_levels(write_jp2(document, {true, 80})), c.levels) << c.width << "x" << c.height;
        EXPECT_EQ(resolution_levels(write_jp2(document, {false, 50})), c.levels) << c.width << "x" << c.height;
    }
}

TEST(Jp2WriteTest, LossyQualityTradesSizeForFidelity) {
    const auto noisy = [](int x, int y) {
        return std::array<std::uint16_t, 4>{static_cast<std::uint16_t>((x * 37 + y * 91) % 256),
                                            static_cast<std::uint16_t>((x * x + y * 13) % 256),
                                            static_cast<std::uint16_t>((x * 5 + y * y) % 256), 255};
    };
    const Document document = make_document(64, 64, BitDepth::u8, noisy);
    const std::vector<std::uint8_t> low = write_jp2(document, {false, 10});
    const std::vector<std::uint8_t> high = write_jp2(document, {false, 95});
    const std::vector<std::uint8_t> lossless = write_jp2(document, {true, 10});
    EXPECT_LT(low.size(), high.size());
    // High-quality lossy output may be somewhat larger than lossless, but by less than a quarter:
    // with 8000 lossless bytes it must stay below 10000.
    EXPECT_LT(high.size(), lossless.size() + lossless.size() / 4);
    // Lossy pixels are not exact, so only the width is checked, as a sign that the file can be
    // decoded.
    EXPECT_EQ(read_jp2(low).document.width(), 64);
}

TEST(Jp2WriteTest, EmptyDocumentsAndFiles) {
    EXPECT_EQ(error_of([] { (void)write_jp2(Document(), {}); }), "Cannot write an empty image as JPEG 2000");
    // A single zero side is enough to make the image empty, whatever the other one is.
    EXPECT_EQ(error_of([] { (void)write_jp2(Document(0, 5, PixelFormat::rgba8()), {}); }),
              "Cannot write an empty image as JPEG 2000");

    const test::ScratchFolder scratch;
    const std::filesystem::path file = scratch / "velmor_jp2_write_test.jp2";
    const Document document = make_document(2, 2, BitDepth::u8, pattern);
    write_jp2_file(document, file, {true, 80});
    // Compares lengths only, which relies on two writes of the same document having the same size.
    EXPECT_EQ(std::filesystem::file_size(file), write_jp2(document, {true, 80}).size());
}

}  // namespace
}  // namespace velmor::jp2
