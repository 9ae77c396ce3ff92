/*
 * Renders flames into small rgba8 buffers and compares the bytes with those of a render that
 * paints no tongue. Most tests change a few settings from the defaults and check whether the
 * output stays equal or differs, which pins down clamping, repeatability and independence from the
 * thread count. The rest follow the progress reports, the handling of guide paths, and what a
 * refused report leaves in the buffer, which is painted in place.
 */
#include "filters/kernels/flame.h"

#include "core/process/worker_threads.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

namespace velmor {
namespace {

// The colours run only from 20 to 26, so fire stands out clearly, and alpha is set apart from them
// to allow a transparent background.
PixelBuffer rendered(FlameSettings settings, int width = 60, int height = 50, std::uint8_t alpha = 255) {
    PixelBuffer buffer(width, height, PixelFormat::rgba8());
    std::vector<std::uint8_t>& bytes = buffer.mutable_bytes();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = i % 4 == 3 ? alpha : static_cast<std::uint8_t>(20 + i % 7);
    }
    render_flame(buffer, settings, nullptr);
    return buffer;
}

// The baseline goes through render_flame as well, so it differs from a painted buffer only by the
// fire.
PixelBuffer untouched(int width = 60, int height = 50, std::uint8_t alpha = 255) {
    FlameSettings none;
    none.follow_path = true;  // no path: no tongue
    return rendered(none, width, height, alpha);
}

// Paints into the caller's buffer, so a test can look at both the reports and the pixels. The
// listener accepts each report, so it does not cancel the render.
std::vector<std::tuple<int, int, FilterProgressStage>> reports_of(PixelBuffer& buffer, const FlameSettings& settings) {
    std::vector<std::tuple<int, int, FilterProgressStage>> seen;
    const FilterProgress progress{[&](int done, int total, FilterProgressStage stage) {
        seen.emplace_back(done, total, stage);
        return true;
    }};
    render_flame(buffer, settings, &progress);
    return seen;
}

TEST(Flame, PaintsFireFromTheBaseLineAndRepeats) {
    const PixelBuffer fire = rendered(FlameSettings{});
    EXPECT_EQ(fire.const_bytes(), rendered(FlameSettings{}).const_bytes());
    EXPECT_NE(fire.const_bytes(), untouched().const_bytes());
    // The fire stands on the bottom row: the middle of the bottom is hot and
    // bright, the top left corner far from the tongues stays as it was.
    const std::uint8_t* bottom = fire.data().data() + (static_cast<std::size_t>(49) * 60 + 30) * 4;
    // The pointer is at row 49, column 30. The input there is at most 26, so a red above 150 has
    // to come from the fire.
    EXPECT_GT(bottom[0], 150);
    EXPECT_GE(bottom[0], bottom[2]);
    const PixelBuffer plain = untouched();
    EXPECT_EQ(std::vector<std::uint8_t>(fire.data().data(), fire.data().data() + 4),
              std::vector<std::uint8_t>(plain.data().data(), plain.data().data() + 4));

    PixelBuffer pixels(60, 50, PixelFormat::rgba8());
    const auto seen = reports_of(pixels, FlameSettings{});
    // A full render reports exactly four steps, 1 of 4 up to 4 of 4, in order.
    ASSERT_EQ(seen.size(), 4U);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(seen[static_cast<std::size_t>(k)], std::make_tuple(k + 1, 4, FilterProgressStage::Filtering));
    }
}

TEST(Flame, TheBytesDoNotDependOnTheThreadCount) {
    const PixelBuffer all = rendered(FlameSettings{}, 900, 700);
    // The first render ran under the normal budget; this scope holds the second one to a single
    // thread until the test ends.
    const BlockingFanoutBudgetScope one(1);
    EXPECT_EQ(rendered(FlameSettings{}, 900, 700).const_bytes(), all.const_bytes());
}

TEST(Flame, SettingsClampAndOutOfRangePresetsAreClassic) {
    // Each variant starts from fresh defaults, so two results can differ only through the settings
    // the lambda changes.
    const auto with = [](auto change) {
        FlameSettings s;
        change(s);
        return rendered(s).const_bytes();
    };
    EXPECT_EQ(with([](FlameSettings& s) { s.lean = 200; }), with([](FlameSettings& s) { s.lean = 60; }));
    EXPECT_EQ(with([](FlameSettings& s) { s.seed = 0; }), with([](FlameSettings& s) { s.seed = 1; }));
    EXPECT_EQ(with([](FlameSettings& s) { s.length = 0; }), with([](FlameSettings& s) { s.length = 5; }));
    // Preset 40 is out of range and falls back to 0. The check with preset 9 shows that a valid
    // preset does change the picture, so the equality means something.
    EXPECT_EQ(with([](FlameSettings& s) { s.colors = 40; }), with([](FlameSettings& s) { s.colors = 0; }));
    EXPECT_NE(with([](FlameSettings& s) { s.colors = 9; }), with([](FlameSettings& s) { s.colors = 0; }));
    EXPECT_NE(with([](FlameSettings& s) { s.seed = 2; }), with([](FlameSettings& s) { s.seed = 1; }));
    EXPECT_EQ(with([](FlameSettings& s) { s.opacity = 0; }), untouched().const_bytes());
    // The candle has one tongue wherever the line would run.
    EXPECT_EQ(with([](FlameSettings& s) { s.colors = 1; s.width = 10; s.density = 400; }),
              with([](FlameSettings& s) { s.colors = 1; s.width = 100; s.density = 10; }));
}

TEST(Flame, PathsWithoutUsableSegmentsOrOutsideTheImageChangeNothing) {
    // No path at all, a path of one point, and one whose two points coincide: none has a segment
    // with a length.
    for (const std::vector<FilterGuidePath>& paths :
         {std::vector<FilterGuidePath>{}, std::vector<FilterGuidePath>{{{10, 10}}},
          std::vector<FilterGuidePath>{{{10, 10}, {10, 10}}}}) {
        FlameSettings s;
        s.follow_path = true;
        s.guide_paths = paths;
        PixelBuffer pixels = untouched();
        const PixelBuffer before = pixels;
        const auto seen = reports_of(pixels, s);
        EXPECT_EQ(pixels.const_bytes(), before.const_bytes());
        ASSERT_EQ(seen.size(), 1U);
        // With nothing to draw, the render still reports completion once, as 1 of 1.
        EXPECT_EQ(seen[0], std::make_tuple(1, 1, FilterProgressStage::Filtering));
    }
    // This path has a real segment, but its fire cannot reach the image. Here the render ends
    // without any report, unlike the case without segments.
    FlameSettings far;
    far.follow_path = true;
    far.guide_paths = {{{-5000, -5000}, {-4000, -5000}}};
    PixelBuffer pixels = untouched();
    EXPECT_TRUE(reports_of(pixels, far).empty());
    EXPECT_EQ(pixels.const_bytes(), untouched().const_bytes());

    // A path across the image grows tongues along it.
    FlameSettings along;
    along.follow_path = true;
    along.rise_from_path = true;
    along.guide_paths = {{{5, 40}, {30, 40}}, {{30, 40}, {55, 20}}};
    EXPECT_NE(rendered(along).const_bytes(), untouched().const_bytes());
}

TEST(Flame, TransparentPixelsTakeTheFireWithItsAlpha) {
    // Glow, smoke and sparks are switched off so that the colour check below sees the tongues
    // alone.
    FlameSettings s;
    s.glow = 0;
    s.smoke = 0;
    s.sparks = 0;
    const PixelBuffer fire = rendered(s, 60, 50, 0);
    int painted = 0;
    for (std::size_t i = 0; i < fire.const_bytes().size(); i += 4) {
        const std::uint8_t* p = fire.data().data() + i;
        if (p[3] != 0) {
            ++painted;
            EXPECT_GE(p[0], p[2]) << i;  // fire colours: red before blue
        }
    }
    EXPECT_GT(painted, 100);
    int answers = 0;
    // Accepts two reports and refuses the third, which stops a default render before its fourth
    // and last step. The buffer must then hold its old bytes, so partial fire may not show in it.
    const FilterProgress refusing{[&](int, int, FilterProgressStage) { return ++answers < 3; }};
    PixelBuffer stopped = untouched();
    EXPECT_THROW(render_flame(stopped, FlameSettings{}, &refusing), FilterCancelled);
    EXPECT_EQ(stopped.const_bytes(), untouched().const_bytes());
}

}  // namespace
}  // namespace velmor
