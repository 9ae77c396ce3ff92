// Rotated boxes and cutting one photo out of a scan: every mode, the output
// size with the aspect ratio of a real print, every depth, quarter turns.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/edit/photo_extract.h"
#include "core/vector/homography.h"

namespace velmor {
namespace {

// Each pixel's red is its x and green its y, opaque.
[[nodiscard]] PixelBuffer coordinate_image(int width, int height) {
    // Callers keep both sides at 250 or less, so a coordinate fits in a byte and a test can read a
    // pixel's source position from its colour. Past 256 the casts would wrap.
    PixelBuffer image(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = 9;
            p[3] = 255;
        }
    }
    return image;
}

// Corners run clockwise from the top left, and the right and bottom edges are exclusive: x = 5
// with width 12 gives r = 17, while the last column is 16. has_quad is left to the caller.
[[nodiscard]] PhotoRegion rectangle(int x, int y, int width, int height) {
    PhotoRegion region;
    region.bounds = {x, y, width, height};
    const double r = x + width;
    const double b = y + height;
    region.corners = {PhotoPoint{double(x), double(y)}, PhotoPoint{r, double(y)}, PhotoPoint{r, b},
                      PhotoPoint{double(x), b}};
    region.quad = region.corners;
    return region;
}

// An upright box on whole pixels gives the modes nothing to correct, so they must agree. Its 12 x
// 9 is exactly 4:3, so the snapping to print ratios in perspective mode leaves the size alone too.
TEST(PhotoExtract, AnUprightRegionCutsTheSamePixelsInEveryMode) {
    const PixelBuffer image = coordinate_image(40, 30);
    PhotoRegion region = rectangle(5, 7, 12, 9);
    for (const PhotoExtractMode mode :
         {PhotoExtractMode::bounds, PhotoExtractMode::straighten, PhotoExtractMode::perspective}) {
        region.has_quad = mode == PhotoExtractMode::perspective;
        const PixelBuffer piece = extract_photo_region(image, region, mode);
        ASSERT_EQ(piece.width(), 12) << static_cast<int>(mode);
        ASSERT_EQ(piece.height(), 9);
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {11, 8}, {6, 3}}) {
            EXPECT_EQ(piece.pixel(x, y)[0], 5 + x) << static_cast<int>(mode);
            EXPECT_EQ(piece.pixel(x, y)[1], 7 + y);
        }
    }
}

TEST(PhotoExtract, ATurnedRegionIsStraightened) {
    const PixelBuffer image = coordinate_image(40, 40);
    // The photo's top edge runs down the image: its top-left is at (30, 5).
    PhotoRegion region;
    // Corner 0 to corner 1 is the photo's width side, whatever way it points on the scan: 25 - 5 =
    // 20. Corner 1 to corner 2 is the height: 30 - 20 = 10.
    region.corners = {PhotoPoint{30, 5}, PhotoPoint{30, 25}, PhotoPoint{20, 25}, PhotoPoint{20, 5}};
    region.quad = region.corners;
    region.bounds = enclosing_photo_rect(region.corners);
    const PixelBuffer piece = extract_photo_region(image, region, PhotoExtractMode::straighten);
    ASSERT_EQ(piece.width(), 20);
    ASSERT_EQ(piece.height(), 10);
    // Along the photo's x the image's y grows; along its y the image's x falls.
    EXPECT_EQ(piece.pixel(0, 0)[0], 29);
    // Samples are taken at pixel centres. Output (0, 0) has its centre at (0.5, 0.5), which lies
    // at x = 30 - 0.5 = 29.5 and y = 5 + 0.5 = 5.5 on the scan, the centre of pixel (29, 5).
    EXPECT_EQ(piece.pixel(0, 0)[1], 5);
    EXPECT_EQ(piece.pixel(19, 0)[1], 24);
    EXPECT_EQ(piece.pixel(0, 9)[0], 20);
}

TEST(PhotoExtract, APerspectiveQuadIsRectifiedAndAFoldedOneFallsBackToTheRectangle) {
    const PixelBuffer image = coordinate_image(60, 60);
    PhotoRegion region = rectangle(10, 10, 20, 20);
    // The quad is 30 x 20 while the corners span 20 x 20, so the output size tells which of the
    // two was used. Its ratio of 1.5 is already a print ratio and is not moved.
    region.quad = {PhotoPoint{10, 10}, PhotoPoint{40, 10}, PhotoPoint{40, 30}, PhotoPoint{10, 30}};
    region.has_quad = true;
    const PixelBuffer rectified = extract_photo_region(image, region, PhotoExtractMode::perspective);
    EXPECT_EQ(rectified.width(), 30);
    EXPECT_EQ(rectified.height(), 20);
    EXPECT_EQ(rectified.pixel(29, 19)[0], 39);

    // has_quad stays true here, so the crossing sides alone have to trigger the fallback to the 20
    // x 20 corners.
    region.quad = {PhotoPoint{10, 10}, PhotoPoint{40, 30}, PhotoPoint{40, 10}, PhotoPoint{10, 30}};  // crossed
    const PixelBuffer fallback = extract_photo_region(image, region, PhotoExtractMode::perspective);
    EXPECT_EQ(fallback.width(), 20);
    EXPECT_EQ(fallback.height(), 20);
}

TEST(PhotoExtract, ARegionOffTheImageCutsNothing) {
    const PixelBuffer image = coordinate_image(10, 10);
    for (const PhotoExtractMode mode : {PhotoExtractMode::bounds, PhotoExtractMode::straighten}) {
        // Straightening repeats edge pixels for a box that hangs partly over the border, but a box
        // with no overlap must give an empty buffer and not a block of repeated colour.
        EXPECT_TRUE(extract_photo_region(image, rectangle(20, 20, 5, 5), mode).empty());
    }
    // Partly off: the bounding cut is clipped to the image.
    EXPECT_EQ(extract_photo_region(image, rectangle(-3, 6, 8, 8), PhotoExtractMode::bounds).width(), 5);
}

TEST(PhotoExtract, QuarterTurns) {
    EXPECT_EQ(rotated_quarter_turns(coordinate_image(1, 3), 1).width(), 3);
    const PixelBuffer shared = coordinate_image(4, 4);
    // Comparing the data pointers checks that a full turn hands back the same storage without
    // copying pixels; equal contents would not prove that.
    EXPECT_EQ(rotated_quarter_turns(shared, 4).const_bytes().data(), shared.const_bytes().data());
    // -3 and 1 are the same turn modulo 4. In C++ -3 % 4 is -3, so a negative count needs more
    // than a plain remainder.
    EXPECT_EQ(rotated_quarter_turns(shared, 1).const_bytes(), rotated_quarter_turns(shared, -3).const_bytes());
    // Large enough for several row bands: turning back and forth restores it.
    const PixelBuffer large = coordinate_image(250, 190);
    for (const int turns : {1, 2, 3}) {
        EXPECT_EQ(rotated_quarter_turns(rotated_quarter_turns(large, turns), 4 - turns).const_bytes(),
                  large.const_bytes())
            << turns;
    }
    const PixelBuffer image = coordinate_image(3, 2);
    struct Case {
        int turns;
        int width;
        int x0y0_red;  // the source x of the new top-left pixel
        int x0y0_green;
    };
    // Positive turns are clockwise: after one, the old bottom-left pixel (0, 1) is the new
    // top-left, after two it is (2, 1), after three (2, 0). -1 must act as 3 and 5 as 1.
    for (const Case& c : {Case{0, 3, 0, 0}, Case{1, 2, 0, 1}, Case{2, 3, 2, 1}, Case{3, 2, 2, 0}, Case{-1, 2, 2, 0},
                          Case{5, 2, 0, 1}}) {
        const PixelBuffer turned = rotated_quarter_turns(image, c.turns);
        EXPECT_EQ(turned.width(), c.width) << c.turns;
        EXPECT_EQ(turned.pixel(0, 0)[0], c.x0y0_red) << c.turns;
        EXPECT_EQ(turned.pixel(0, 0)[1], c.x0y0_green) << c.turns;
    }
}

TEST(PhotoExtract, BoxHelpers) {
    const OrientedBox upright{50, 40, 20, 10, 0};
    EXPECT_EQ(oriented_box_corners(upright), (CornerList{40, 35, 60, 35, 60, 45, 40, 45}));
    EXPECT_EQ(oriented_box_bounds(upright), (Rect{40, 35, 20, 10}));
    const OrientedBox turned{50, 40, 20, 10, 90};
    const CornerList c = oriented_box_corners(turned);
    EXPECT_NEAR(c[0], 55, 1e-9);  // the width axis points down
    EXPECT_NEAR(c[1], 30, 1e-9);
    // The 20 x 10 box stands 10 wide and 20 high. The match must be exact although the cosine of
    // 90 degrees is not quite zero in floating point; a tiny excess rounded outwards would add a
    // pixel.
    EXPECT_EQ(oriented_box_bounds(turned), (Rect{45, 30, 10, 20}));
    const OrientedBox back = oriented_box_from_quad(c);
    EXPECT_NEAR(back.cx, 50, 1e-9);
    EXPECT_NEAR(back.w, 20, 1e-9);
    EXPECT_NEAR(back.h, 10, 1e-9);
    EXPECT_NEAR(back.angle, 90, 1e-9);
    const OrientedBox point = oriented_box_from_quad({3, 4, 3, 4, 3, 4, 3, 4});
    EXPECT_EQ(point, (OrientedBox{3, 4, 0, 0, 0}));
    const OrientedBox with_nan{std::nan(""), 0, 0, 0, 0};
    EXPECT_FALSE(with_nan == with_nan);

    struct Edge {
        OrientedBox box;
        double margin;
        bool touches;
    };
    // The distance test is inclusive. A box 20 wide centred at x = 10 has its left edge at 0 and
    // touches; at x = 11 the edge is at 1, which counts only once the margin is 1. Centred at 90,
    // the right edge reaches 100, the image width.
    for (const Edge& e : {Edge{{10, 50, 20, 20, 0}, 0, true}, Edge{{11, 50, 20, 20, 0}, 0, false},
                          Edge{{11, 50, 20, 20, 0}, 1, true}, Edge{{90, 90, 20, 20, 0}, 0, true},
                          Edge{{50, 50, 20, 20, 0}, 5, false}}) {
        EXPECT_EQ(oriented_box_touches_edge(e.box, 100, 100, e.margin), e.touches) << e.box.cx << " " << e.margin;
    }
}

TEST(PhotoExtract, PrintRatios) {
    struct Case {
        double ratio, snapped;
    };
    // 1.36 is 2 % off 4:3 and moves there; 1 / 1.77 shows that upright formats snap to the
    // inverted ratio. 1.10 is too far from a print ratio to move, and zero and negative input
    // comes back unchanged.
    for (const Case& c : {Case{1.36, 4.0 / 3.0}, Case{0.74, 0.75}, Case{1.10, 1.10}, Case{1.52, 1.5},
                          Case{1.0 / 1.77, 9.0 / 16.0}, Case{1.0, 1.0}, Case{-2.0, -2.0}, Case{0.0, 0.0}}) {
        EXPECT_NEAR(snap_aspect_to_print_ratios(c.ratio), c.snapped, 1e-12) << c.ratio;
    }
    EXPECT_TRUE(std::isnan(snap_aspect_to_print_ratios(std::nan(""))));
}

// The image of a w × h rectangle turned about its horizontal axis by `tilt`
// and then about the vertical axis by `turn` degrees, moved right by
// `offset` and to the depth 3f, seen by a camera of focal length f (pixels)
// centred on a width × height image.
[[nodiscard]] CornerList tilted_rectangle(double w, double h, double tilt, double turn, double offset, double f,
                                          double width, double height) {
    const double a = tilt * std::numbers::pi / 180.0;
    const double b = turn * std::numbers::pi / 180.0;
    CornerList q{};
    const double xs[] = {-w / 2, w / 2, w / 2, -w / 2};
    const double ys[] = {-h / 2, -h / 2, h / 2, h / 2};
    for (int i = 0; i < 4; ++i) {
        const double y = ys[i] * std::cos(a);
        const double z1 = ys[i] * std::sin(a);
        const double x = xs[i] * std::cos(b) + z1 * std::sin(b) + offset;
        // Adding 3f keeps the four corners in front of the camera for the sizes used here, so the
        // divisions by z below are defined. It also sets the scale: an unturned width of 1500
        // would appear as 1500 * f / 3f = 500 pixels.
        const double z = -xs[i] * std::sin(b) + z1 * std::cos(b) + 3 * f;
        q[static_cast<std::size_t>(i) * 2] = width / 2 + f * x / z;
        q[static_cast<std::size_t>(i) * 2 + 1] = height / 2 + f * y / z;
    }
    return q;
}

TEST(PhotoExtract, RectifiedAspectRatio) {
    // An undistorted rectangle: its own side ratio.
    const std::optional<double> flat = rectified_aspect_ratio({100, 100, 500, 100, 500, 400, 100, 400}, 1000, 800);
    ASSERT_TRUE(flat);
    EXPECT_NEAR(*flat, 4.0 / 3.0, 1e-9);
    // A rectangle of 3:2 turned about both axes, off the image centre: the
    // estimate recovers 1.5 though its sides measure otherwise.
    const CornerList tilted = tilted_rectangle(1500, 1000, 35, 20, 300, 2000, 3000, 2000);
    const std::optional<double> ratio = rectified_aspect_ratio(tilted, 3000, 2000);
    ASSERT_TRUE(ratio);
    EXPECT_NEAR(*ratio, 1.5, 0.03);
    // An image without a size, or four corners in one point, gives no value at all, so callers
    // must check the optional before they read it.
    EXPECT_FALSE(rectified_aspect_ratio({0, 0, 1, 0, 1, 1, 0, 1}, 0, 0));
    EXPECT_FALSE(rectified_aspect_ratio({5, 5, 5, 5, 5, 5, 5, 5}, 100, 100));
}

[[nodiscard]] PhotoRegion quad_region(const CornerList& q, bool has_quad) {
    PhotoRegion region;
    for (std::size_t i = 0; i < 4; ++i) {
        region.corners[i] = {q[i * 2], q[i * 2 + 1]};
    }
    region.quad = region.corners;
    region.has_quad = has_quad;
    region.bounds = enclosing_photo_rect(region.corners);
    return region;
}

TEST(PhotoExtract, OutputSizes) {
    struct Case {
        const char* name;
        CornerList quad;
        bool has_quad;
        PhotoExtractMode mode;
        int width, height;
    };
    // For 408 x 300 the ratio 1.36 becomes 4/3; the width stays and the height grows to 408 /
    // (4/3) = 306, so the snap does not shrink either side. The last cases pin the limits: 40000
    // drops to 30000, and 0.2 is lifted to 1.
    const std::vector<Case> cases{
        {"400 x 300 stays", {100, 100, 500, 100, 500, 400, 100, 400}, true, PhotoExtractMode::perspective, 400, 300},
        {"408 x 300 snaps to 4:3 by growing the height", {0, 0, 408, 0, 408, 300, 0, 300}, true,
         PhotoExtractMode::perspective, 408, 306},
        {"no quad: the rectangle, still snapped", {0, 0, 408, 0, 408, 300, 0, 300}, false,
         PhotoExtractMode::perspective, 408, 306},
        {"straighten does not snap", {0, 0, 408, 0, 408, 300, 0, 300}, true, PhotoExtractMode::straighten, 408, 300},
        {"turned by 90: p0p1 is the width side", {30, 5, 30, 25, 20, 25, 20, 5}, false, PhotoExtractMode::straighten,
         20, 10},
        {"sides above 30000 are clamped", {0, 0, 40000, 0, 40000, 10, 0, 10}, false, PhotoExtractMode::straighten,
         30000, 10},
        {"a side rounding to 0 becomes 1", {0, 0, 10, 0, 10, 0.2, 0, 0.2}, false, PhotoExtractMode::straighten, 10, 1},
    };
    for (const Case& c : cases) {
        const PhotoOutputGeometry g = photo_output_geometry(quad_region(c.quad, c.has_quad), c.mode, 1000, 800);
        EXPECT_EQ(g.width, c.width) << c.name;
        EXPECT_EQ(g.height, c.height) << c.name;
    }
    // A rectified ratio more than a factor 1.5 off the side ratio is not used:
    // a 3:1 strip tilted steeply away measures over 4.5:1 and keeps that.
    const CornerList steep = tilted_rectangle(3000, 1000, 75, 10, 0, 800, 3000, 2000);
    const PhotoOutputGeometry g =
        photo_output_geometry(quad_region(steep, true), PhotoExtractMode::perspective, 3000, 2000);
    const auto side = [&steep](int a, int b) {
        return std::hypot(steep[static_cast<std::size_t>(b) * 2] - steep[static_cast<std::size_t>(a) * 2],
                          steep[static_cast<std::size_t>(b) * 2 + 1] - steep[static_cast<std::size_t>(a) * 2 + 1]);
    };
    // Mean width over mean height; the two divisions by 2 cancel. The limit of 4.5 checked next is
    // 3 x 1.5, which proves that the true ratio of 3 really is out of range for this quad.
    const double sides = (side(0, 1) + side(3, 2)) / (side(1, 2) + side(0, 3));
    ASSERT_GT(sides, 4.5);
    EXPECT_NEAR(static_cast<double>(g.width) / g.height, sides, 0.05 * sides);

    const PhotoOutputGeometry bounds =
        photo_output_geometry(quad_region({-5, 10, 20, 10, 20, 30, -5, 30}, false), PhotoExtractMode::bounds, 100, 100);
    // The box from x = -5 to 20 is 25 wide, and clipping at 0 leaves 20. The source quad must be
    // clipped along with the size, or 25 columns would be squeezed into 20.
    EXPECT_EQ(bounds.width, 20);
    EXPECT_EQ(bounds.source_quad, (CornerList{0, 10, 20, 10, 20, 30, 0, 30}));
}

TEST(PhotoExtract, StraightenAtAngleZeroEqualsTheBoundsCut) {
    const PixelBuffer image = coordinate_image(60, 50);
    const PhotoRegion region = rectangle(7, 3, 31, 22);
    // At angle 0 each output centre falls on a source centre, 7 + 0.5 = 7.5 for the first column,
    // so interpolation gives its whole weight to one pixel and the bytes equal a plain copy.
    EXPECT_EQ(extract_photo_region(image, region, PhotoExtractMode::straighten).const_bytes(),
              extract_photo_region(image, region, PhotoExtractMode::bounds).const_bytes());
}

TEST(PhotoExtract, EveryDepthResamplesInItsOwnFormat) {
    // A 16-bit and a float scan: a half-pixel shift averages neighbours.
    for (const PixelFormat format : {PixelFormat::rgb16(), PixelFormat{ColorMode::rgb, BitDepth::f32, 3},
                                     PixelFormat::rgba8(), PixelFormat::gray8()}) {
        PixelBuffer image(8, 4, format);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 8; ++x) {
                for (int c = 0; c < format.channel_count; ++c) {
                    std::uint8_t* p = image.pixel(x, y);
                    // The values fit their types: at most 7002 in 16 bits and 143 in 8 bits.
                    // Adding c gives each channel its own value, so swapped channels can be told
                    // apart.
                    const double v = x * 1000.0 + c;
                    if (format.depth == BitDepth::u16) {
                        reinterpret_cast<std::uint16_t*>(p)[c] = static_cast<std::uint16_t>(v);
                    } else if (format.depth == BitDepth::f32) {
                        reinterpret_cast<float*>(p)[c] = static_cast<float>(v);
                    } else {
                        p[c] = static_cast<std::uint8_t>(x * 20 + c);
                    }
                }
            }
        }
        // The left edge at 1.5 puts the first output centre at x = 2.0, midway between the centres
        // of columns 1 and 2. Equal weights give 1500 in 16 bits, 1501 in channel 1 of the float
        // image and (20 + 40) / 2 = 30 in bytes.
        const PhotoRegion region = quad_region({1.5, 0, 5.5, 0, 5.5, 4, 1.5, 4}, false);
        const PixelBuffer piece = extract_photo_region(image, region, PhotoExtractMode::straighten);
        ASSERT_EQ(piece.format(), format);
        ASSERT_EQ(piece.width(), 4);
        const std::uint8_t* p = piece.pixel(0, 1);  // between source columns 1 and 2
        if (format.depth == BitDepth::u16) {
            EXPECT_EQ(reinterpret_cast<const std::uint16_t*>(p)[0], 1500);
        } else if (format.depth == BitDepth::f32) {
            EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(p)[1], 1501.0F);
        } else {
            EXPECT_EQ(p[0], 30);
        }
    }
}

TEST(PhotoExtract, EdgesRepeatAndDegenerateQuadsCutNothing) {
    const PixelBuffer image = coordinate_image(20, 20);
    // Reaching 5 pixels past the left edge repeats column 0.
    const PixelBuffer piece =
        extract_photo_region(image, quad_region({-5.5, 2, 4.5, 2, 4.5, 6, -5.5, 6}, false), PhotoExtractMode::straighten);
    ASSERT_EQ(piece.width(), 10);
    EXPECT_EQ(piece.pixel(0, 0)[0], 0);
    // Output 9 samples at x = 9.5 - 5.5 = 4.0, midway between the centres of columns 3 and 4; the
    // average of 3.5 must be rounded to 4 and not cut off to 3.
    EXPECT_EQ(piece.pixel(9, 0)[0], 4);
    EXPECT_TRUE(extract_photo_region(PixelBuffer(), rectangle(0, 0, 5, 5), PhotoExtractMode::bounds).empty());
    // Three corners in one place: no homography.
    EXPECT_TRUE(extract_photo_region(image, quad_region({5, 5, 5, 5, 5, 5, 15, 15}, false),
                                     PhotoExtractMode::straighten).empty());
}

TEST(PhotoExtract, BandsMatchOneBand) {
    PixelBuffer image = coordinate_image(200, 150);
    // The mapping runs from output to source, so each output pixel looks up its own sample and no
    // holes can appear. Opposite sides of the quad are not parallel, which makes the mapping truly
    // projective.
    const std::optional<Homography> h =
        homography_from_rect_to_quad(0, 0, 90, 70, {20.3, 10.7, 150.2, 30.1, 140.9, 120.4, 15.5, 100.8});
    ASSERT_TRUE(h);
    PixelBuffer one(90, 70, image.format());
    PixelBuffer many(90, 70, image.format());
    photo_detection::sample_quad(image, *h, one, 1);
    // 70 rows do not divide evenly by 6, so the bands cannot all be equally high; a wrong start
    // row in one of them would show as a difference in the bytes.
    photo_detection::sample_quad(image, *h, many, 6);
    EXPECT_EQ(one.const_bytes(), many.const_bytes());
}

}  // namespace
}  // namespace velmor
