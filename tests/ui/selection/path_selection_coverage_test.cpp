// Coverage from paths: the rasterised area on the canvas, the three-pass box
// feather (banded against the one-thread reference and against values
// worked by hand), the combine codes, the hard edge without anti-aliasing,
// and outlines fitted back into paths with their holes.

#include <gtest/gtest.h>

#include <QRegion>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"
#include "core/vector/fill_rasterizer.h"
#include "ui/selection/path_selection_coverage.h"

namespace velmor::ui {
namespace {

// A closed polygon of corner anchors.
PathSubpath polygon(std::initializer_list<std::pair<double, double>> points) {
    PathSubpath subpath;
    for (const auto& [x, y] : points) {
        subpath.anchors.push_back(PathAnchor{x, y, x, y, x, y, false});
    }
    return subpath;
}

VectorPath path_of(std::vector<PathSubpath> subpaths) { return VectorPath{std::move(subpaths)}; }

PixelBuffer gray(int width, int height, std::initializer_list<std::uint8_t> bytes) {
    PixelBuffer buffer(width, height, PixelFormat::gray8());
    std::copy(bytes.begin(), bytes.end(), buffer.mutable_bytes().begin());
    return buffer;
}

std::vector<std::uint8_t> bytes_of(const PixelBuffer& buffer) { return buffer.const_bytes(); }

// A buffer of hard and soft edges, noise and flat runs: every sum a box can meet.
PixelBuffer busy_buffer(int width, int height) {
    PixelBuffer buffer(width, height, PixelFormat::gray8());
    std::uint32_t state = 12345;
    for (int y = 0; y < height; ++y) {
        auto row = buffer.row(y);
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const bool inside = (x / 17 + y / 13) % 3 == 0;
            row[static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(inside ? 255 : (x % 29 == 0 ? state >> 24 : 0));
        }
    }
    return buffer;
}

TEST(PathSelectionCoverage, FeatherRadiusRoundsHalvesAwayFromZeroAndIsAtLeastOne) {
    const std::pair<double, int> cases[] = {{0.0, 0},  {-3.0, 0}, {0.4, 1},   {1.0, 1},   {2.9, 1},
                                            {3.0, 2},  {5.0, 3},  {50.0, 25}, {51.0, 26}, {1000.0, 500}};
    for (const auto& [feather, radius] : cases) {
        EXPECT_EQ(selection_feather_radius(feather), radius) << feather;
    }
}

TEST(PathSelectionCoverage, FeatherMatchesTheValuesWorkedByHand) {
    // One row, radius 1: three horizontal passes over counted pixels only
    // (the vertical passes of a one-row image change nothing).
    PixelBuffer line = gray(5, 1, {0, 0, 255, 0, 0});
    feather_selection_coverage(line, 1.0);
    EXPECT_EQ(bytes_of(line), (std::vector<std::uint8_t>{49, 61, 65, 61, 49}));

    // Full coverage stays full up to the edges: only pixels inside count.
    PixelBuffer full(40, 30, PixelFormat::gray8());
    full.clear(255);
    feather_selection_coverage(full, 50.0);
    for (const std::uint8_t value : full.const_bytes()) {
        ASSERT_EQ(value, 255);
    }

    PixelBuffer untouched = busy_buffer(31, 17);
    const std::vector<std::uint8_t> before = bytes_of(untouched);
    feather_selection_coverage(untouched, 0.0);
    EXPECT_EQ(bytes_of(untouched), before);
}

TEST(PathSelectionCoverage, BandedFeatherGivesTheReferenceBytes) {
    struct Case {
        int width;
        int height;
        double feather;
    };
    // Sizes large enough for many row and column bands, odd so bands are
    // uneven, and radii from the smallest to wider than the image.
    const Case cases[] = {{997, 613, 0.0}, {997, 613, 0.4}, {997, 613, 1.0}, {997, 613, 3.0},
                          {997, 613, 50.0}, {130, 2100, 50.0}, {3, 700, 1000.0}, {1, 1, 3.0}};
    for (const Case& c : cases) {
        PixelBuffer banded = busy_buffer(c.width, c.height);
        PixelBuffer reference = banded;
        feather_selection_coverage(banded, c.feather);
        feather_selection_coverage_scalar(reference, c.feather);
        EXPECT_EQ(bytes_of(banded), bytes_of(reference)) << c.width << "x" << c.height << " feather " << c.feather;
    }
}

TEST(PathSelectionCoverage, CombineCodes) {
    struct Case {
        int code;
        std::uint8_t n;
        std::uint8_t o;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {0, 10, 200, 10},    // replace keeps the new coverage
        {1, 10, 200, 200},   {1, 220, 200, 220},  // add is the larger
        {2, 255, 200, 0},    // subtract: full new coverage clears
        {2, 0, 200, 200},    // none keeps the existing value
        {2, 128, 255, 127},  // floor((255 - 128) * 255 / 255)
        {2, 100, 100, 60},   // floor(155 * 100 / 255) = 60.78
        {3, 255, 128, 128},  {3, 128, 128, 64},   // floor(128 * 128 / 255) = 64.25
        {3, 0, 255, 0},      {7, 128, 128, 64},   // any other code intersects
    };
    for (const Case& c : cases) {
        // Two rows of 70 pixels: enough for the combine to run in bands.
        PixelBuffer coverage(70, 40, PixelFormat::gray8());
        PixelBuffer other(70, 40, PixelFormat::gray8());
        coverage.clear(c.n);
        other.clear(c.o);
        combine_selection_coverage(coverage, c.code, other);
        for (const std::uint8_t value : coverage.const_bytes()) {
            ASSERT_EQ(value, c.expected) << "code " << c.code << " n " << int(c.n) << " o " << int(c.o);
        }
    }
    // Buffers of different sizes are left alone.
    PixelBuffer coverage = gray(2, 1, {10, 20});
    combine_selection_coverage(coverage, 1, gray(1, 1, {200}));
    EXPECT_EQ(bytes_of(coverage), (std::vector<std::uint8_t>{10, 20}));
}

TEST(PathSelectionCoverage, TheRasterisedAreaLiesOnTheCanvasAtTheOrigin) {
    // A square reaching past the canvas's top left corner, and one wholly outside.
    const VectorPath square = path_of({polygon({{-5, -5}, {10, -5}, {10, 8}, {-5, 8}})});
    const PixelBuffer coverage = path_selection_coverage(square, 20, 12);
    ASSERT_EQ(coverage.width(), 20);
    ASSERT_EQ(coverage.height(), 12);
    EXPECT_EQ(coverage.format(), PixelFormat::gray8());
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 20; ++x) {
            ASSERT_EQ(*coverage.pixel(x, y), (x < 10 && y < 8) ? 255 : 0) << x << "," << y;
        }
    }
    const PixelBuffer outside = path_selection_coverage(path_of({polygon({{30, 30}, {40, 30}, {40, 40}})}), 20, 12);
    for (const std::uint8_t value : outside.const_bytes()) {
        ASSERT_EQ(value, 0);
    }
}

TEST(PathSelectionCoverage, WithoutAntiAliasingTheEdgeTurnsHardAtOneHundredTwentyEight) {
    // A long thin wedge: along its row the coverage falls through every value.
    const VectorPath wedge = path_of({polygon({{0, 0}, {300, 0}, {0, 1}})});
    const PixelBuffer soft = path_selection_coverage(wedge, 320, 4);
    bool saw_127 = false;
    bool saw_128 = false;
    for (const std::uint8_t value : soft.const_bytes()) {
        saw_127 = saw_127 || value == 127;
        saw_128 = saw_128 || value == 128;
    }
    ASSERT_TRUE(saw_127 && saw_128);

    struct Case {
        double feather;
    };
    for (const Case c : {Case{0.0}, Case{3.0}}) {
        PixelBuffer expected = path_selection_coverage(wedge, 320, 4);
        feather_selection_coverage(expected, c.feather);
        for (std::uint8_t& value : expected.mutable_bytes()) {
            value = value >= 128 ? 255 : 0;
        }
        const PixelBuffer hard = make_path_selection_coverage(wedge, 320, 4, c.feather, false, 0);
        EXPECT_EQ(bytes_of(hard), bytes_of(expected)) << "feather " << c.feather;
    }
}

TEST(PathSelectionCoverage, TheFinishedCoverageCombinesWithTheExistingSelection) {
    const VectorPath left = path_of({polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}})});
    PixelBuffer existing(20, 10, PixelFormat::gray8());
    existing.clear(0);
    for (int y = 0; y < 10; ++y) {
        for (int x = 5; x < 20; ++x) {
            *existing.pixel(x, y) = 200;
        }
    }
    struct Case {
        int code;
        std::uint8_t inside_both;   // x 5..9
        std::uint8_t path_only;     // x 0..4
        std::uint8_t existing_only; // x 10..19
    };
    const Case cases[] = {{0, 255, 255, 0}, {1, 255, 255, 200}, {2, 0, 0, 200}, {3, 200, 0, 0}};
    for (const Case& c : cases) {
        const PixelBuffer out = make_path_selection_coverage(left, 20, 10, 0.0, true, c.code, &existing);
        EXPECT_EQ(*out.pixel(7, 4), c.inside_both) << c.code;
        EXPECT_EQ(*out.pixel(2, 4), c.path_only) << c.code;
        EXPECT_EQ(*out.pixel(15, 4), c.existing_only) << c.code;
    }
    EXPECT_EQ(*make_path_selection_coverage(left, 20, 10, 0.0, true, 3).pixel(2, 4), 255);
}

TEST(PathSelectionCoverage, OutlinesFitIntoUnitingAndSubtractingSubpaths) {
    struct Case {
        const char* name;
        QRegion region;
        std::vector<PathCombineOp> operations;
    };
    const QRegion ring = QRegion(10, 10, 60, 50).subtracted(QRegion(30, 25, 20, 15));
    const QRegion round_ring =
        QRegion(5, 5, 70, 60, QRegion::Ellipse).subtracted(QRegion(25, 20, 30, 30, QRegion::Ellipse));
    // An island inside the hole comes after the hole it sits in.
    const QRegion island = ring.united(QRegion(37, 30, 6, 5));
    const std::vector<Case> cases = {
        {"empty", QRegion(), {}},
        {"square", QRegion(10, 10, 20, 20), {PathCombineOp::unite}},
        {"two squares", QRegion(2, 2, 5, 5).united(QRegion(50, 50, 8, 8)), {PathCombineOp::unite, PathCombineOp::unite}},
        {"ring", ring, {PathCombineOp::unite, PathCombineOp::subtract}},
        {"round ring", round_ring, {PathCombineOp::unite, PathCombineOp::subtract}},
        {"island", island, {PathCombineOp::unite, PathCombineOp::subtract, PathCombineOp::unite}},
    };
    for (const Case& c : cases) {
        const VectorPath path = fit_selection_vector_path(c.region, 1.0);
        ASSERT_EQ(path.subpaths.size(), c.operations.size()) << c.name;
        for (std::size_t i = 0; i < path.subpaths.size(); ++i) {
            EXPECT_EQ(path.subpaths[i].operation, c.operations[i]) << c.name << " " << i;
            EXPECT_EQ(path.subpaths[i].shape_group, static_cast<std::int32_t>(i)) << c.name;
            EXPECT_TRUE(path.subpaths[i].closed) << c.name;
            EXPECT_GE(path.subpaths[i].anchors.size(), 2u) << c.name;
        }
        if (path.empty()) {
            continue;
        }
        // Filled again, the path selects the region wherever the fit's
        // tolerance cannot reach: pixels two or more away from an outline.
        const PixelBuffer filled = path_selection_coverage(path, 80, 70);
        for (int y = 2; y < 68; ++y) {
            for (int x = 2; x < 78; ++x) {
                const bool in = c.region.contains(QPoint(x, y));
                bool interior = true;
                for (int dy = -2; dy <= 2 && interior; ++dy) {
                    for (int dx = -2; dx <= 2 && interior; ++dx) {
                        interior = c.region.contains(QPoint(x + dx, y + dy)) == in;
                    }
                }
                if (interior) {
                    ASSERT_EQ(*filled.pixel(x, y) >= 128, in) << c.name << " at " << x << "," << y;
                }
            }
        }
    }
}

}  // namespace
}  // namespace velmor::ui
