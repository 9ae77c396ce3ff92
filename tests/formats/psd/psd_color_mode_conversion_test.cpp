#include "formats/psd/color_mode_conversion.h"

#include "core/color/icc_test_profiles.h"
#include "formats/psd/cmyk_color_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace velmor::psd {
namespace {

RgbColor pixel8(const PixelBuffer& buffer, int x, int y) {
    const std::uint8_t* p = buffer.pixel(x, y);
    return {p[0], p[1], p[2]};
}

std::array<std::uint16_t, 3> pixel16(const PixelBuffer& buffer, int x, int y) {
    const std::uint8_t* p = buffer.pixel(x, y);
    std::array<std::uint16_t, 3> out{};
    std::memcpy(out.data(), p, sizeof(out));
    return out;
}

std::vector<std::uint8_t> be16_plane(std::initializer_list<std::uint16_t> values) {
    std::vector<std::uint8_t> bytes;
    for (const std::uint16_t v : values) {
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        bytes.push_back(static_cast<std::uint8_t>(v));
    }
    return bytes;
}

const std::vector<std::uint8_t>& cmyk_profile() {
    static const std::vector<std::uint8_t> bytes = test::make_test_cmyk_profile();
    return bytes;
}

TEST(PsdColorModeConversion, ModePredicates) {
    struct Case {
        std::uint16_t mode;
        bool gray, cmyk, lab;
    };
    const Case cases[] = {
        {0, true, false, false},  {1, true, false, false},  {2, true, false, false},
        {3, false, false, false}, {4, false, true, false},  {7, false, false, false},
        {8, true, false, false},  {9, false, false, true},  {200, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_grayscale_color_mode(c.mode), c.gray) << c.mode;
        EXPECT_EQ(is_cmyk_color_mode(c.mode), c.cmyk) << c.mode;
        EXPECT_EQ(is_lab_color_mode(c.mode), c.lab) << c.mode;
    }
}

TEST(PsdColorModeConversion, LabColours) {
    struct Case {
        double l, a, b;
        RgbColor expected;
    };
    const Case cases[] = {
        {100, 0, 0, {255, 255, 255}},
        {0, 0, 0, {0, 0, 0}},
        {50, 0, 0, {119, 119, 119}},
        {-20, 0, 0, {0, 0, 0}},
        {1e9, 0, 0, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(srgb8_from_lab(c.l, c.a, c.b), c.expected) << c.l;
    }
    const RgbColor red = srgb8_from_lab(53.0, 80.0, 67.0);
    EXPECT_GT(red.r, 240);
    EXPECT_LT(red.g, 40);
    EXPECT_EQ(srgb8_from_lab(std::nan(""), 0, 0), (RgbColor{0, 0, 0}));
}

TEST(PsdColorModeConversion, LabPixelsInPlace) {
    PixelBuffer buffer(2, 1, PixelFormat::rgba8());
    const std::uint8_t lab[8] = {255, 128, 128, 77, 0, 128, 128, 99};
    std::memcpy(buffer.data().data(), lab, sizeof(lab));
    convert_lab_pixels_to_rgb(buffer);
    EXPECT_EQ(pixel8(buffer, 0, 0), (RgbColor{255, 255, 255}));
    EXPECT_EQ(pixel8(buffer, 1, 0), (RgbColor{0, 0, 0}));
    EXPECT_EQ(buffer.pixel(0, 0)[3], 77);
    EXPECT_EQ(buffer.pixel(1, 0)[3], 99);

    PixelBuffer gray(1, 1, PixelFormat::gray8());
    gray.data()[0] = 200;
    convert_lab_pixels_to_rgb(gray);
    EXPECT_EQ(gray.data()[0], 200);
}

TEST(PsdColorModeConversion, CmykWithoutProfile) {
    struct Case {
        std::uint8_t c, m, y, k;
        RgbColor expected;
    };
    const Case cases[] = {
        {255, 255, 255, 255, {255, 255, 255}},
        {128, 255, 255, 255, {128, 255, 255}},
        {200, 255, 255, 100, {78, 100, 100}},
        {255, 255, 255, 0, {0, 0, 0}},
    };
    const std::size_t n = std::size(cases);
    std::vector<std::uint8_t> c, m, y, k;
    for (const Case& item : cases) {
        c.push_back(item.c);
        m.push_back(item.m);
        y.push_back(item.y);
        k.push_back(item.k);
    }
    PixelBuffer target(static_cast<int>(n), 1, PixelFormat::rgb8());
    convert_cmyk_planes_to_rgb(target, c.data(), m.data(), y.data(), k.data(), n, nullptr);
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(pixel8(target, static_cast<int>(i), 0), cases[i].expected) << i;
    }
}

TEST(PsdColorModeConversion, CmykWithProfileMatchesTheTransform) {
    const std::optional<CmykToRgbTransform> transform = CmykToRgbTransform::from_icc_profile(cmyk_profile());
    ASSERT_TRUE(transform);
    const std::size_t n = 301;
    std::vector<std::uint8_t> planes[4];
    std::vector<std::uint8_t> interleaved;
    for (std::size_t i = 0; i < n; ++i) {
        for (int p = 0; p < 4; ++p) {
            const auto v = static_cast<std::uint8_t>((i * (p + 3) * 29 + p * 71) & 0xFF);
            planes[p].push_back(v);
            interleaved.push_back(v);
        }
    }
    std::vector<std::uint8_t> expected(n * 3);
    transform->convert(interleaved.data(), expected.data(), n);
    PixelBuffer target(static_cast<int>(n), 1, PixelFormat::rgba8());
    target.clear(7);
    convert_cmyk_planes_to_rgb(target, planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data(), n,
                               &*transform);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = target.pixel(static_cast<int>(i), 0);
        ASSERT_EQ((std::array<std::uint8_t, 4>{p[0], p[1], p[2], p[3]}),
                  (std::array<std::uint8_t, 4>{expected[3 * i], expected[3 * i + 1], expected[3 * i + 2], 7}))
            << i;
    }
}

TEST(PsdColorModeConversion, LargeCmykImageInBands) {
    const std::optional<CmykToRgbTransform> transform = CmykToRgbTransform::from_icc_profile(cmyk_profile());
    ASSERT_TRUE(transform);
    // One row more than the inline limit of 4,194,303 pixels allows bands.
    const int width = 2048;
    const int height = 2049;
    const std::size_t n = static_cast<std::size_t>(width) * height;
    std::vector<std::uint8_t> planes[4];
    for (int p = 0; p < 4; ++p) {
        planes[p].resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            planes[p][i] = static_cast<std::uint8_t>((i / 4096 * (p + 1) + i * (p + 7)) & 0xFF);
        }
    }
    PixelBuffer target(width, height, PixelFormat::rgb8());
    convert_cmyk_planes_to_rgb(target, planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data(), n,
                               &*transform);
    const std::size_t samples[] = {0, 1, 65535, 65536, 1000003, n / 2, n - 65537, n - 1};
    for (const std::size_t i : samples) {
        const RgbColor expected = transform->convert_single(planes[0][i], planes[1][i], planes[2][i], planes[3][i]);
        EXPECT_EQ(pixel8(target, static_cast<int>(i % width), static_cast<int>(i / width)), expected) << i;
    }
}

TEST(PsdColorModeConversion, IndexedUsesEveryEntry) {
    std::vector<std::uint8_t> palette(768, 0);
    palette[0] = 10;
    palette[256] = 20;
    palette[512] = 30;
    palette[255] = 1;
    palette[511] = 2;
    palette[767] = 3;
    const std::uint8_t indices[3] = {0, 255, 7};
    PixelBuffer target(3, 1, PixelFormat::rgb8());
    convert_indexed_plane_to_rgb(target, indices, 3, palette.data());
    EXPECT_EQ(pixel8(target, 0, 0), (RgbColor{10, 20, 30}));
    EXPECT_EQ(pixel8(target, 1, 0), (RgbColor{1, 2, 3}));
    EXPECT_EQ(pixel8(target, 2, 0), (RgbColor{0, 0, 0}));
}

TEST(PsdColorModeConversion, GrayWithAndWithoutProfile) {
    const std::uint8_t gray[4] = {0, 64, 128, 255};
    PixelBuffer plain(4, 1, PixelFormat::rgb8());
    convert_gray_plane_to_rgb(plain, gray, 4, nullptr);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pixel8(plain, i, 0), (RgbColor{gray[i], gray[i], gray[i]}));
    }
    const std::vector<std::uint8_t> profile = test::make_test_gray_profile(1.8);
    const std::optional<GrayToRgbTransform> transform = GrayToRgbTransform::from_icc_profile(profile);
    ASSERT_TRUE(transform);
    PixelBuffer converted(4, 1, PixelFormat::rgb8());
    convert_gray_plane_to_rgb(converted, gray, 4, &*transform);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pixel8(converted, i, 0), transform->convert_single(gray[i]));
    }
    EXPECT_NE(pixel8(converted, 1, 0), pixel8(plain, 1, 0));
}

TEST(PsdColorModeConversion, CountIsCutToTheTarget) {
    const std::vector<std::uint8_t> gray(100, 9);
    PixelBuffer target(2, 2, PixelFormat::rgb8());
    convert_gray_plane_to_rgb(target, gray.data(), gray.size(), nullptr);
    EXPECT_EQ(pixel8(target, 1, 1), (RgbColor{9, 9, 9}));
    PixelBuffer narrow(2, 2, PixelFormat::gray8());
    convert_gray_plane_to_rgb(narrow, gray.data(), gray.size(), nullptr);
    EXPECT_EQ(narrow.data()[3], 0);
}

TEST(PsdColorModeConversion, MultichannelFillsMissingPlanesWithWhite) {
    const std::vector<std::vector<std::uint8_t>> two = {{1, 2, 3}, {4, 5, 6}};
    PixelBuffer target(3, 1, PixelFormat::rgb8());
    convert_multichannel_planes_to_rgb(target, two, 3);
    EXPECT_EQ(pixel8(target, 0, 0), (RgbColor{1, 4, 255}));
    EXPECT_EQ(pixel8(target, 2, 0), (RgbColor{3, 6, 255}));

    const std::vector<std::vector<std::uint8_t>> uneven = {{1, 2, 3}, {4, 5}, {7, 8, 9}, {0, 0, 0}};
    convert_multichannel_planes_to_rgb(target, uneven, 3);
    EXPECT_EQ(pixel8(target, 1, 0), (RgbColor{2, 255, 8}));
}

TEST(PsdColorModeConversion, InkFractions) {
    struct Case {
        double c, m, y, k;
        RgbColor expected;
    };
    const Case cases[] = {
        {0, 0, 0, 0, {255, 255, 255}},
        {1, 0, 0, 0, {0, 255, 255}},
        {0.5, 0, 0, 0, {128, 255, 255}},
        {-0.2, 0, 0, 0, {255, 255, 255}},
        {0, 0, 2.0, 0, {255, 255, 0}},
        {0, 0, 0, 1, {0, 0, 0}},
        {std::nan(""), 0, 0, 0, {255, 255, 255}},
    };
    CmykColorConverter converter;
    for (const Case& c : cases) {
        EXPECT_EQ(rgb_from_cmyk_ink_fractions(c.c, c.m, c.y, c.k), c.expected) << c.c << " " << c.y;
        EXPECT_EQ(converter.rgb_from_ink(c.c, c.m, c.y, c.k), c.expected) << c.c << " " << c.y;
    }
}

TEST(PsdColorModeConversion, ConverterInkInterpretations) {
    CmykColorConverter converter;
    converter.ink_interpretation = 1;
    EXPECT_EQ(converter.rgb_from_ink(1.0, 0.5, 0.0, 1.0), (RgbColor{0, 128, 255}));
    converter.ink_interpretation = 2;
    EXPECT_EQ(converter.rgb_from_ink(1.0, 0.5, 0.0, 0.25), (RgbColor{191, 191, 191}));
    converter.ink_interpretation = 7;
    EXPECT_EQ(converter.rgb_from_ink(1.0, 0.5, 0.0, -1.0), (RgbColor{255, 255, 255}));

    const std::optional<CmykToRgbTransform> transform = CmykToRgbTransform::from_icc_profile(cmyk_profile());
    ASSERT_TRUE(transform);
    converter.ink_interpretation = 0;
    converter.cmyk_transform = &*transform;
    EXPECT_EQ(converter.rgb_from_ink(1.0, 0.0, 0.0, 0.0), transform->convert_single(0, 255, 255, 255));
}

TEST(PsdColorModeConversion, SixteenBitCmykWithoutProfile) {
    const std::vector<std::vector<std::uint8_t>> planes = {
        be16_plane({65535, 32768, 0}), be16_plane({65535, 65535, 65535}), be16_plane({0, 0, 65535}),
        be16_plane({65535, 65535, 65535})};
    PixelBuffer target(3, 1, PixelFormat::rgb16());
    convert_16_bit_color_planes_to_rgb(target, planes, 4, CmykColorConverter{});
    EXPECT_EQ(pixel16(target, 0, 0), (std::array<std::uint16_t, 3>{65535, 65535, 0}));
    EXPECT_EQ(pixel16(target, 1, 0), (std::array<std::uint16_t, 3>{32768, 65535, 0}));
    EXPECT_EQ(pixel16(target, 2, 0), (std::array<std::uint16_t, 3>{0, 65535, 65535}));

    // Missing and short planes read as 0: no black is full black.
    const std::vector<std::vector<std::uint8_t>> short_planes = {be16_plane({65535, 65535, 65535}), {0xFF}};
    convert_16_bit_color_planes_to_rgb(target, short_planes, 4, CmykColorConverter{});
    EXPECT_EQ(pixel16(target, 2, 0), (std::array<std::uint16_t, 3>{0, 0, 0}));
}

TEST(PsdColorModeConversion, SixteenBitCmykWithProfile) {
    const std::optional<CmykToRgbTransform> transform = CmykToRgbTransform::from_icc_profile(cmyk_profile());
    ASSERT_TRUE(transform);
    CmykColorConverter converter;
    converter.cmyk_transform = &*transform;
    const std::vector<std::vector<std::uint8_t>> planes = {be16_plane({65535, 1000}), be16_plane({40000, 65535}),
                                                           be16_plane({65535, 20000}), be16_plane({65535, 50000})};
    PixelBuffer target(2, 1, PixelFormat::rgb16());
    convert_16_bit_color_planes_to_rgb(target, planes, 4, converter);
    const std::uint16_t in[8] = {65535, 40000, 65535, 65535, 1000, 65535, 20000, 50000};
    std::uint16_t expected[6] = {};
    transform->convert16(in, expected, 2);
    EXPECT_EQ(pixel16(target, 0, 0), (std::array<std::uint16_t, 3>{expected[0], expected[1], expected[2]}));
    EXPECT_EQ(pixel16(target, 1, 0), (std::array<std::uint16_t, 3>{expected[3], expected[4], expected[5]}));
}

TEST(PsdColorModeConversion, SixteenBitGrayAndLab) {
    const std::vector<std::vector<std::uint8_t>> gray = {be16_plane({0, 0x1234, 65535})};
    PixelBuffer copied(3, 1, PixelFormat::rgb16());
    convert_16_bit_color_planes_to_rgb(copied, gray, 1, CmykColorConverter{});
    EXPECT_EQ(pixel16(copied, 1, 0), (std::array<std::uint16_t, 3>{0x1234, 0x1234, 0x1234}));

    const std::vector<std::uint8_t> profile = test::make_test_gray_profile(1.8);
    const std::optional<GrayToRgbTransform> transform = GrayToRgbTransform::from_icc_profile(profile);
    ASSERT_TRUE(transform);
    CmykColorConverter converter;
    converter.gray_transform = &*transform;
    PixelBuffer converted(3, 1, PixelFormat::rgb16());
    convert_16_bit_color_planes_to_rgb(converted, gray, 8, converter);
    const std::uint16_t level = 0x1234;
    std::uint16_t expected[3] = {};
    transform->convert16(&level, expected, 1);
    EXPECT_EQ(pixel16(converted, 1, 0), (std::array<std::uint16_t, 3>{expected[0], expected[1], expected[2]}));
    EXPECT_NE(pixel16(converted, 1, 0), pixel16(copied, 1, 0));

    const std::vector<std::vector<std::uint8_t>> lab = {be16_plane({65535, 0}), be16_plane({32896, 32896}),
                                                        be16_plane({32896, 32896})};
    PixelBuffer rgb(2, 1, PixelFormat::rgb16());
    convert_16_bit_color_planes_to_rgb(rgb, lab, 9, CmykColorConverter{});
    EXPECT_GT(pixel16(rgb, 0, 0)[1], 65000);
    EXPECT_LT(pixel16(rgb, 1, 0)[1], 300);
}

TEST(PsdColorModeConversion, SixteenBitOtherModesCopyPlanes) {
    const std::vector<std::vector<std::uint8_t>> two = {be16_plane({1, 2}), be16_plane({3, 4})};
    PixelBuffer target(2, 1, PixelFormat::rgb16());
    convert_16_bit_color_planes_to_rgb(target, two, 3, CmykColorConverter{});
    EXPECT_EQ(pixel16(target, 0, 0), (std::array<std::uint16_t, 3>{1, 3, 0}));
    EXPECT_EQ(pixel16(target, 1, 0), (std::array<std::uint16_t, 3>{2, 4, 0}));

    PixelBuffer eight(2, 1, PixelFormat::rgb8());
    EXPECT_THROW(convert_16_bit_color_planes_to_rgb(eight, two, 3, CmykColorConverter{}), std::invalid_argument);
}

}  // namespace
}  // namespace velmor::psd
