// The banded WebP writer: any cut of the rows into even bands gives the same
// file, which dwebp decodes to the picture within the loss of the quality;
// a band with a see-through pixel is refused, and misuse throws.

#include "formats/webp/opaque_webp_writer.h"

#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace velmor::webp {
namespace {

using velmor::test::Bytes;

// A smooth picture, so the lossy file stays close to it.
Bytes gradient_rgb(int width, int height) {
    Bytes samples;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            samples.insert(samples.end(), {static_cast<std::uint8_t>(x * 255 / width),
                                           static_cast<std::uint8_t>(y * 255 / height),
                                           static_cast<std::uint8_t>((x + y) * 127 / (width + height))});
        }
    }
    return samples;
}

Bytes encoded_in_bands(const Bytes& rgb, int width, int height, int quality, const std::vector<int>& bands) {
    OpaqueWebpWriter writer(width, height, quality);
    int top = 0;
    for (const int rows : bands) {
        EXPECT_TRUE(writer.add_rows(rgb.data() + static_cast<std::size_t>(top) * width * 3, rows, width * 3, 3));
        top += rows;
    }
    return writer.encode(nullptr, nullptr);
}

TEST(OpaqueWebpWriter, AnyCutIntoBandsGivesOneFileThatDwebpReadsBack) {
    const int width = 45;
    const int height = 37;
    const Bytes rgb = gradient_rgb(width, height);
    const Bytes whole = encoded_in_bands(rgb, width, height, 80, {37});
    for (const std::vector<int>& bands : {std::vector<int>{2, 2, 33}, {36, 1}, {10, 20, 6, 1}}) {
        EXPECT_EQ(encoded_in_bands(rgb, width, height, 80, bands), whole);
    }
    // The same rows as RGBA at full alpha.
    Bytes rgba;
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    }
    OpaqueWebpWriter four(width, height, 80);
    ASSERT_TRUE(four.add_rows(rgba.data(), 20, width * 4, 4));
    ASSERT_TRUE(four.add_rows(rgba.data() + 20 * width * 4, 17, width * 4, 4));
    EXPECT_EQ(four.encode(nullptr, nullptr), whole);

    const velmor::test::ScratchFolder folder("velmor-opaque-webp");
    velmor::test::write_bytes(folder / "bands.webp", whole);
    const auto decoded = velmor::test::run_command("/usr/bin/dwebp -quiet " +
                                                   velmor::test::shell_quoted(folder / "bands.webp") + " -ppm -o -");
    ASSERT_EQ(decoded.status, 0);
    const velmor::test::Rgba picture = velmor::test::pnm_rgba(decoded.text);
    ASSERT_EQ(picture.width, width);
    ASSERT_EQ(picture.height, height);
    int worst = 0;
    for (std::size_t i = 0, j = 0; i < rgb.size(); i += 3, j += 4) {
        for (std::size_t c = 0; c < 3; ++c) {
            worst = std::max(worst, std::abs(int{picture.pixels[j + c]} - int{rgb[i + c]}));
        }
    }
    EXPECT_LE(worst, 24);
}

TEST(OpaqueWebpWriter, RefusesSeeThroughBandsAndMisuse) {
    Bytes rgba(8 * 4 * 4, 255);
    rgba[4 * 4 * 2 + 3] = 254;  // one pixel of row 2
    OpaqueWebpWriter writer(4, 8, 50);
    EXPECT_TRUE(writer.add_rows(rgba.data(), 2, 16, 4));
    EXPECT_FALSE(writer.add_rows(rgba.data() + 32, 2, 16, 4));
    // A refused band is not taken: the writer still waits for row 2.
    EXPECT_THROW((void)writer.encode(nullptr, nullptr), std::logic_error);
    EXPECT_THROW((void)writer.add_rows(rgba.data(), 7, 16, 4), std::invalid_argument);
    EXPECT_TRUE(writer.add_rows(rgba.data(), 1, 16, 4));
    EXPECT_THROW((void)writer.add_rows(rgba.data(), 1, 16, 4), std::invalid_argument);  // after an odd band
    EXPECT_THROW((void)writer.add_rows(rgba.data(), 1, 16, 2), std::invalid_argument);

    for (const auto& [width, height, quality] :
         std::vector<std::tuple<int, int, int>>{{0, 4, 50}, {4, 0, 50}, {16384, 4, 50}, {4, 4, 100}, {4, 4, -1}}) {
        EXPECT_THROW(OpaqueWebpWriter(width, height, quality), std::invalid_argument)
            << width << "x" << height << " q" << quality;
    }
    OpaqueWebpWriter stopped(4, 2, 50);
    ASSERT_TRUE(stopped.add_rows(rgba.data(), 2, 16, 4));
    EXPECT_TRUE(stopped.encode([](void*) { return false; }, nullptr).empty());
}

}  // namespace
}  // namespace velmor::webp
