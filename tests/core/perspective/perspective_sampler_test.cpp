/*
 * Compares perspective image drawing with hand-computed values and with ImageMagick. A sampler
 * turns an image into a pyramid of ever smaller premultiplied levels and mixes two of them
 * according to the footprint of the pixel being drawn. Placements and homographies map image
 * pixels to plane units, and the renderer combines these with the plane and a sampler to draw into
 * a target buffer within a clip rectangle. It returns the rectangle it drew, which is empty when
 * nothing is visible. The tests follow that order, from single levels up to whole pictures.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "core/perspective/perspective_sampler.h"
#include "support/scratch_folder.h"

namespace velmor {
namespace {

// The colour is given unpremultiplied; the sampler multiplies it by the alpha when it builds level
// 0.
[[nodiscard]] PixelBuffer filled(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                 std::uint8_t a) {
    PixelBuffer buffer(width, height, PixelFormat::rgba8());
    std::vector<std::uint8_t>& bytes = buffer.mutable_bytes();
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        bytes[i] = r;
        bytes[i + 1] = g;
        bytes[i + 2] = b;
        bytes[i + 3] = a;
    }
    return buffer;
}

// A smooth picture: resampling differences between two renderers stay small.
[[nodiscard]] PixelBuffer gradient(int width, int height) {
    PixelBuffer buffer(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = buffer.pixel(x, y);
            // Dividing by width - 1 makes the last column reach exactly 255, so both sides of the
            // picture must be at least 2 pixels long.
            p[0] = static_cast<std::uint8_t>(x * 255 / (width - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / (height - 1));
            p[2] = static_cast<std::uint8_t>((x + y) * 255 / (width + height - 2));
            p[3] = 255;
        }
    }
    return buffer;
}

[[nodiscard]] PlaneGeometry plane_of(const PlaneQuad& quad) { return *plane_geometry(quad, PerspectiveCamera{1000, 200, 200}); }

TEST(PerspectiveSampler, PyramidLevels) {
    struct Case {
        int width, height;
        std::vector<std::pair<int, int>> levels;
    };
    // Each level halves the one before and rounds up, with no side below 1: 5 × 3 gives 3 × 2,
    // then 2 × 1, then 1 × 1.
    const Case cases[] = {
        {1, 1, {{1, 1}}},
        {5, 3, {{5, 3}, {3, 2}, {2, 1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        const PerspectiveSampler sampler(filled(c.width, c.height, 1, 2, 3, 4));
        ASSERT_EQ(sampler.levels().size(), c.levels.size());
        for (std::size_t k = 0; k < c.levels.size(); ++k) {
            EXPECT_EQ(sampler.levels()[k].width, c.levels[k].first);
            EXPECT_EQ(sampler.levels()[k].height, c.levels[k].second);
        }
    }
    const PerspectiveSampler long_one(filled(100000, 1, 0, 0, 0, 255));
    // The pyramid stops at 16 levels even if it has not reached 1 × 1. Halving 100000 fifteen
    // times, rounding up, leaves a width of 4.
    ASSERT_EQ(long_one.levels().size(), 16U);
    EXPECT_EQ(long_one.levels().back().width, 4);
    EXPECT_EQ(long_one.levels().back().height, 1);
    // A format other than rgba8 gives no levels at all, so callers must not assume that level 0
    // exists.
    EXPECT_TRUE(PerspectiveSampler(PixelBuffer(4, 4, PixelFormat::rgb8())).levels().empty());
    EXPECT_EQ(PerspectiveSampler(PixelBuffer()).width(), 0);
}

TEST(PerspectiveSampler, OddBordersAverageWithTransparency) {
    const PerspectiveSampler sampler(filled(3, 3, 255, 255, 255, 255));
    const PerspectiveSampler::Level& level = sampler.levels()[1];
    // Level 1 is 2 × 2, and its last pixel covers source pixel (2, 2) plus three positions beyond
    // the border. Those count as transparent, so a quarter of the alpha remains. The first pixel
    // has all four sources and keeps 255.
    EXPECT_EQ(level.pixels[(1 * 2 + 1) * 4 + 3], 64);  // (255 + 2) >> 2
    EXPECT_EQ(level.pixels[3], 255);
    // Premultiplied at level 0.
    const PerspectiveSampler half(filled(1, 1, 200, 100, 0, 128));
    // The product 25600 plus 127, divided by 255, gives 100 in whole numbers.
    EXPECT_EQ(half.levels()[0].pixels[0], (200 * 128 + 127) / 255);
}

TEST(PerspectiveSampler, SamplingPicksLevelsByFootprint) {
    const PerspectiveSampler sampler(gradient(16, 16));
    const auto& levels = sampler.levels();
    const double x = 5.3, y = 7.9;
    // Footprints of 1 or less read the full-size level; there is nothing finer to choose.
    EXPECT_EQ(sampler.sample(x, y, 0.5), PerspectiveSampler::sample_level(levels[0], x, y));
    EXPECT_EQ(sampler.sample(x, y, 1.0), PerspectiveSampler::sample_level(levels[0], x, y));
    // A footprint of 2 matches level 1 exactly. Coordinates halve along with the level size.
    EXPECT_EQ(sampler.sample(x, y, 2.0), PerspectiveSampler::sample_level(levels[1], x / 2, y / 2));
    const SampleColor one = PerspectiveSampler::sample_level(levels[1], x / 2, y / 2);
    const SampleColor two = PerspectiveSampler::sample_level(levels[2], x / 4, y / 4);
    // Footprint 3 lies halfway between level 1 at 2 and level 2 at 4, so each gets 128 of 256. The
    // mix is linear in the footprint, not in its logarithm, which would favour level 2.
    const SampleColor mixed = sampler.sample(x, y, 3.0);
    EXPECT_EQ(mixed.r, (one.r * 128 + two.r * 128) >> 8);
    EXPECT_EQ(mixed.a, (one.a * 128 + two.a * 128) >> 8);
}

TEST(PerspectiveSampler, TapsFadeInAcrossTheBorder) {
    const PerspectiveSampler sampler(filled(1, 1, 255, 255, 255, 255));
    EXPECT_EQ(sampler.sample(-1.5, 0.5, 1), SampleColor{});
    // The pixel's centre is at 0.5, so x = -0.4 is 0.9 away and keeps a weight of 0.1. In 256ths
    // that is 25.6, cut to 25. Results are scaled by 256, which makes full alpha 255 × 256 =
    // 65280.
    EXPECT_EQ(sampler.sample(-0.4, 0.5, 1).a, 25U * 255U);
    EXPECT_EQ(sampler.sample(0.5, 0.5, 1).a, 65280U);
}

TEST(PerspectivePlacement, PlacementCentresTheImage) {
    // The values are the centre in plane units, the scale, the rotation in degrees and the aspect.
    // The centre of a 40 × 10 image, (20, 5), must land on (50, 20).
    const PerspectivePlacement p{{50, 20}, 0.5, 90, 2};
    const Homography h = placement_to_plane(p, 40, 10);
    const PlanePoint centre = *h.map({20, 5});
    EXPECT_NEAR(centre.x, 50, 1e-12);
    EXPECT_NEAR(centre.y, 20, 1e-12);
    // The image's x axis turned to plane y.
    const PlanePoint right = *h.map({21, 5});
    EXPECT_NEAR(right.x, 50, 1e-12);
    EXPECT_NEAR(right.y, 20.5, 1e-12);
}

TEST(PerspectivePlacement, FitAndFill) {
    const PlaneGeometry top_left = plane_of({{{10, 10}, {210, 10}, {210, 110}, {10, 110}}});
    const PerspectivePlacement fit = fit_placement(top_left, 400, 100);
    EXPECT_EQ(fit.rotation, 0);
    // The height alone would allow 0.8 × 100 / 100 = 0.8. The smaller factor wins, so the whole
    // image fits on the plane.
    EXPECT_DOUBLE_EQ(fit.scale, 0.4);  // 0.8 × 200 / 400
    EXPECT_DOUBLE_EQ(fit.center.x, 100);
    // A small image is not enlarged to fit: 10 × 10 keeps scale 1.
    EXPECT_DOUBLE_EQ(fit_placement(top_left, 10, 10).scale, 1);
    // Drawn from the bottom-left corner clockwise: u points up on screen.
    const PlaneGeometry bottom_left = plane_of({{{10, 110}, {10, 10}, {210, 10}, {210, 110}}});
    // The first edge of this quad runs upwards, so the image needs a quarter turn to look upright.
    EXPECT_EQ(fit_placement(bottom_left, 40, 40).rotation, 90);
    // The 200 × 100 plane is 4 times the image in both directions, so filling it needs no stretch
    // and the aspect stays 1.
    const PerspectivePlacement fill = fill_placement(top_left, 50, 25);
    EXPECT_DOUBLE_EQ(fill.scale, 4);
    EXPECT_DOUBLE_EQ(fill.aspect, 1);
    const Homography stretch = fill_plane_from_image(top_left, 50, 25);
    // The image's far corner must land on the plane's far corner, (200, 100).
    EXPECT_DOUBLE_EQ(stretch.map({50, 25})->x, 200);
    EXPECT_DOUBLE_EQ(stretch.map({50, 25})->y, 100);
}

TEST(PerspectiveRender, BoundingPixelsKeepAMargin) {
    const std::vector<PlanePoint> points{{1.5, 2.5}, {4.0, 3.2}};
    // Edges round outwards and then gain one pixel: the left edge goes from 1.5 to 1 to 0, the
    // right from 4 to 5. Likewise y runs from 1 to 5, which gives a 5 × 4 rectangle at (0, 1).
    EXPECT_EQ(bounding_pixels(points), (Rect{0, 1, 5, 4}));
    EXPECT_EQ(bounding_pixels({}), Rect{});
    // A coordinate that is not a number must give an empty rectangle, just as an empty list does.
    const std::vector<PlanePoint> bad{{NAN, 0}};
    EXPECT_EQ(bounding_pixels(bad), Rect{});
}

TEST(PerspectiveRender, OpacityAndTransparentImages) {
    const PlaneGeometry plane = plane_of({{{10, 10}, {60, 10}, {60, 40}, {10, 40}}});
    const PerspectiveSampler white(filled(8, 8, 255, 255, 255, 255));
    const Homography fill = fill_plane_from_image(plane, 8, 8);
    const Rect clip{0, 0, 80, 60};
    PixelBuffer target = filled(80, 60, 0, 0, 0, 0);
    // Opacity 0 draws nothing, and so does an image with no alpha; both return an empty rectangle.
    EXPECT_EQ(render_perspective_image(target, Homography{}, clip, plane, white, fill, 0), Rect{});
    const PerspectiveSampler clear(filled(8, 8, 255, 255, 255, 0));
    EXPECT_EQ(render_perspective_image(target, Homography{}, clip, plane, clear, fill, 255), Rect{});
    PixelBuffer full = filled(80, 60, 0, 0, 0, 0);
    PixelBuffer over = filled(80, 60, 0, 0, 0, 0);
    const Rect drawn = render_perspective_image(full, Homography{}, clip, plane, white, fill, 255);
    // Opacity above 255 is clamped, so 999 must match 255 in rectangle and bytes.
    EXPECT_EQ(render_perspective_image(over, Homography{}, clip, plane, white, fill, 999), drawn);
    EXPECT_EQ(full.const_bytes(), over.const_bytes());
    // The returned rectangle is the plane's exact area, without the margin that bounding_pixels
    // adds.
    EXPECT_EQ(drawn, (Rect{10, 10, 50, 30}));
    EXPECT_EQ(full.pixel(30, 20)[3], 255);
    EXPECT_EQ(full.pixel(9, 20)[3], 0);
}

TEST(PerspectiveRender, BandsDrawWhatOneBandDraws) {
    const PlaneGeometry plane = plane_of({{{20, 30}, {380, 10}, {330, 390}, {40, 300}}});
    const PixelBuffer image = gradient(97, 61);
    const PerspectiveSampler sampler(image);
    const Homography fill = fill_plane_from_image(plane, 97, 61);
    // A half-transparent background and opacity 200 bring the blending into the comparison, not
    // just the sampling.
    PixelBuffer banded = filled(400, 400, 10, 20, 30, 128);
    const Rect changed = render_perspective_image(banded, Homography{}, {0, 0, 400, 400}, plane, sampler, fill, 200);
    EXPECT_FALSE(changed.empty());
    setenv("VELMOR_RENDER_SINGLE_THREADED", "1", 1);
    PixelBuffer single = filled(400, 400, 10, 20, 30, 128);
    EXPECT_EQ(render_perspective_image(single, Homography{}, {0, 0, 400, 400}, plane, sampler, fill, 200), changed);
    // Cleared before the byte check, so a failure there cannot leave later tests single-threaded.
    unsetenv("VELMOR_RENDER_SINGLE_THREADED");
    EXPECT_EQ(banded.const_bytes(), single.const_bytes());
}

// The same corners through ImageMagick's -distort Perspective.
TEST(PerspectiveRender, PlacedImageMatchesImageMagick) {
    const int w = 120, h = 80, size = 300;
    const PlaneQuad corners{{{30.5, 40.25}, {270, 20}, {250.75, 260}, {50, 220.5}}};
    const PixelBuffer image = gradient(w, h);
    const PlaneGeometry plane = *plane_geometry(corners, PerspectiveCamera{1000, 150, 150});
    PixelBuffer ours = filled(size, size, 0, 0, 0, 0);
    (void)render_perspective_image(ours, Homography{}, {0, 0, size, size}, plane, PerspectiveSampler(image),
                                   fill_plane_from_image(plane, w, h), 255);

    const test::ScratchFolder folder("velmor-perspective");
    const std::string in = (folder / "in.rgba").string();
    const std::string out = (folder / "out.rgba").string();
    {
        // The file holds bare pixel bytes without a header, so the command below has to state the
        // size and depth.
        std::ofstream file(in, std::ios::binary);
        file.write(reinterpret_cast<const char*>(image.const_bytes().data()),
                   static_cast<std::streamsize>(image.const_bytes().size()));
    }
    char points[512];
    // Each image corner is followed by the place it must land on, in the order of the quad: top
    // left, top right, bottom right, bottom left.
    std::snprintf(points, sizeof points, "0,0 %g,%g  %d,0 %g,%g  %d,%d %g,%g  0,%d %g,%g", corners[0].x, corners[0].y,
                  w, corners[1].x, corners[1].y, w, h, corners[2].x, corners[2].y, h, corners[3].x, corners[3].y);
    // The viewport fixes the output at 300 × 300 from the origin, so pixels line up with ours by
    // index. Outside the image the virtual pixels are transparent, like our cleared target.
    const std::string command = "convert -size " + std::to_string(w) + "x" + std::to_string(h) + " -depth 8 rgba:'" +
                                in + "' -virtual-pixel transparent -define distort:viewport=" + std::to_string(size) +
                                "x" + std::to_string(size) + "+0+0 -distort Perspective '" + points +
                                "' +repage -depth 8 rgba:'" + out + "'";
    // This needs a convert program that the shell can find; otherwise the test stops here and
    // prints the command.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream file(out, std::ios::binary);
    // The extra parentheses keep the compiler from reading this as a function declaration.
    const std::vector<char> theirs((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(theirs.size(), ours.const_bytes().size());
    double difference = 0;
    long compared = 0;
    for (std::size_t i = 0; i < theirs.size(); i += 4) {
        const auto* a = ours.const_bytes().data() + i;
        const auto* b = reinterpret_cast<const std::uint8_t*>(theirs.data() + i);
        // Pixels that are not opaque in both pictures are skipped, because the two renderers may
        // soften the border differently.
        if (a[3] != 255 || b[3] != 255) {
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            difference += std::abs(int(a[c]) - int(b[c]));
        }
        ++compared;
    }
    // Without this lower bound, a picture that was mostly missing could pass on a few matching
    // pixels, and none at all would divide by zero.
    ASSERT_GT(compared, 30000);
    // The average covers three colour channels per compared pixel and must stay below one step of
    // 255.
    EXPECT_LT(difference / (compared * 3.0), 1.0);
}

}  // namespace
}  // namespace velmor
