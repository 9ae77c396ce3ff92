/*
 * Exercises the tracing of a raster picture into coloured vector layers, first stage by stage and
 * then end to end. Pixels become a label map, which holds a palette and one palette index per
 * pixel, with -1 for untraced. Separate tests cover cleaning that map, finding its regions and
 * smoothing outlines. trace_image runs the whole chain, and its result can be rendered to pixels
 * or turned into a group of shape layers. Small pictures are written as rows of letters, so that
 * areas, labels and depths can be counted by hand.
 */
#include "core/retouch/image_trace.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/process/thread_start.h"
#include "core/retouch/image_trace_stages.h"
#include "core/retouch/palette_lut.h"
#include "core/vector/vector_content.h"

namespace velmor {
namespace {

using namespace image_trace_detail;

constexpr RgbColor kBlue{0, 0, 255};
constexpr RgbColor kRed{255, 0, 0};
constexpr RgbColor kGreen{0, 160, 0};

// An RGBA picture from rows of letters: B blue, R red, G green, W white,
// K black, '.' transparent.
PixelBuffer picture(const std::vector<std::string>& rows) {
    // The first row sets the width, so no later row may be shorter.
    PixelBuffer buffer(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), PixelFormat::rgba8());
    for (int y = 0; y < buffer.height(); ++y) {
        for (int x = 0; x < buffer.width(); ++x) {
            std::uint8_t* p = buffer.pixel(x, y);
            RgbColor c{};
            std::uint8_t a = 255;
            switch (rows[y][x]) {
                case 'B':
                    c = kBlue;
                    break;
                case 'R':
                    c = kRed;
                    break;
                case 'G':
                    c = kGreen;
                    break;
                case 'W':
                    c = {255, 255, 255};
                    break;
                case 'K':
                    c = {0, 0, 0};
                    break;
                default:
                    // Any character without a case lands here, not just '.'; the colour stays that
                    // of a default RgbColor and only alpha marks the pixel as clear.
                    a = 0;
            }
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = a;
        }
    }
    return buffer;
}

// A w x h field of `field` with an inner square of `inner` at (x0, y0).
std::vector<std::string> square_in_square(int size, int inner_size, int x0, int y0, char field, char inner) {
    std::vector<std::string> rows(size, std::string(size, field));
    for (int y = y0; y < y0 + inner_size; ++y) {
        for (int x = x0; x < x0 + inner_size; ++x) {
            rows[y][x] = inner;
        }
    }
    return rows;
}

// Builds a label map directly, without quantising, so the region tests control the labels exactly.
// A colour's position in the legend becomes its label, which makes the legend's order part of what
// a test expects.
LabelMap label_map_of(const std::vector<std::string>& rows, const std::vector<std::pair<char, RgbColor>>& legend) {
    LabelMap map;
    map.width = static_cast<int>(rows[0].size());
    map.height = static_cast<int>(rows.size());
    for (const auto& entry : legend) {
        map.palette.push_back(entry.second);
    }
    for (const std::string& row : rows) {
        for (const char c : row) {
            // A letter missing from the legend keeps -1, the label of an untraced pixel.
            std::int32_t label = -1;
            for (std::size_t i = 0; i < legend.size(); ++i) {
                if (legend[i].first == c) {
                    label = static_cast<std::int32_t>(i);
                }
            }
            map.labels.push_back(label);
        }
    }
    return map;
}

// A cancel query that lets the work run to its end, for stages that are called directly.
const CancelQuery never = [] { return false; };

// Switches noise off so that tiny regions, such as a single pixel, survive into the result and can
// be counted.
ImageTraceOptions without_noise(std::uint8_t method = 0) {
    ImageTraceOptions options;
    options.noise = 0;
    options.method = method;
    return options;
}

TEST(ImageTraceOptions, PercentagesMapToFitSettings) {
    struct Case {
        int p;
        double tolerance;
        double angle;
        int merge;
    };
    // The three columns fit 4 * 4^(-p / 50), 120 - 0.9 * p and 9 * p * p. At p = 50 that gives
    // 1.0, 75 and 22500. The last two rows show that values outside 0 to 100 act like the nearer
    // end.
    for (const Case& c : {Case{0, 4.0, 120.0, 0}, Case{50, 1.0, 75.0, 22500}, Case{100, 0.25, 30.0, 90000},
                          Case{-5, 4.0, 120.0, 0}, Case{250, 0.25, 30.0, 90000}}) {
        EXPECT_DOUBLE_EQ(image_trace_fit_tolerance(c.p), c.tolerance) << c.p;
        EXPECT_DOUBLE_EQ(image_trace_corner_angle(c.p), c.angle) << c.p;
        EXPECT_EQ(image_trace_merge_distance(c.p), c.merge) << c.p;
    }
    // Several tests below trace with default options, so a changed default can move their results
    // too.
    const ImageTraceOptions defaults;
    EXPECT_EQ(defaults.colors, 16);
    EXPECT_EQ(defaults.threshold, 128);
    EXPECT_EQ(defaults.paths, 50);
    EXPECT_EQ(defaults.corners, 75);
    EXPECT_EQ(defaults.noise, 25);
}

TEST(ImageTraceRanges, SplitWorkByMachineAndWorkerCount) {
    using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;
    // The arguments are the element count, the least elements per range, the requested workers (0
    // leaves the choice to the machine) and the machine's thread count. Ten elements are fewer
    // than one minimum of 16, so they stay in one range.
    EXPECT_EQ(parallel_chunk_ranges(10, 16, 0, 8), (Ranges{{0, 10}}));
    EXPECT_EQ(parallel_chunk_ranges(0, 1, 0, 8), Ranges{});
    // 100 / 8 rounds up to 13 per range, so seven ranges hold 13 and the last takes the remaining
    // 9.
    EXPECT_EQ(parallel_chunk_ranges(100, 1, 0, 8),
              (Ranges{{0, 13}, {13, 26}, {26, 39}, {39, 52}, {52, 65}, {65, 78}, {78, 91}, {91, 100}}));
    // An explicit worker count of 2 overrides the 8 threads of the machine.
    EXPECT_EQ(parallel_chunk_ranges(100, 1, 2, 8), (Ranges{{0, 50}, {50, 100}}));
    // Even with 64 threads the automatic choice stops at 8 ranges.
    EXPECT_EQ(parallel_chunk_ranges(100, 1, 0, 64).size(), 8U);
    EXPECT_EQ(parallel_chunk_ranges(100, 1, 0, 1), (Ranges{{0, 100}}));
}

TEST(ImageTraceRanges, RunEveryElementOnceAndRethrowAfterAllEnd) {
    // Ranges may run on different threads, so the counters are atomic. A count of 0 would show a
    // gap between ranges, and 2 an overlap.
    std::vector<std::atomic<int>> hits(1000);
    parallel_chunks(hits.size(), 1, 0, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            ++hits[i];
        }
    });
    for (const auto& h : hits) {
        ASSERT_EQ(h.load(), 1);
    }
    std::atomic<int> ended{0};
    EXPECT_THROW(parallel_chunks(100, 1, 2,
                                 [&](std::size_t begin, std::size_t) {
                                     // Counted before the throw, so the failing range is included.
                                     // The total of 2 shows that the other range also ran before
                                     // the exception reached the caller.
                                     ++ended;
                                     if (begin == 0) {
                                         throw std::runtime_error("range failed");
                                     }
                                 }),
                 std::runtime_error);
    EXPECT_EQ(ended.load(), 2);

    // A range whose thread cannot start is a system error once the started ones have ended.
    ended = 0;
    // Arms one failing thread start. Of the two ranges only one body then runs, and the call must
    // wait for it before it throws, since the body writes to a local of this test.
    fail_band_thread_starts(1, 1);
    EXPECT_THROW(parallel_chunks(100, 1, 2, [&](std::size_t, std::size_t) { ++ended; }), std::system_error);
    EXPECT_EQ(ended.load(), 1);
}

TEST(ImageTraceLabels, DeepSamplesConvertToEightBits) {
    PixelBuffer deep(2, 1, PixelFormat{ColorMode::rgb, BitDepth::u16, 4});
    // The expected bytes follow (v + 128) / 257 in whole numbers: 32767 gives 32895 / 257 = 127,
    // and 65535 gives 255. The second pixel starts on both sides of the first step, as 128 gives 0
    // and 129 gives 257 / 257 = 1.
    const std::uint16_t samples[8] = {32767, 65535, 0, 65535, 128, 129, 384, 65535};
    std::memcpy(deep.data().data(), samples, sizeof samples);
    const PixelBuffer converted = convert_deep_to_rgba8(deep);
    const std::uint8_t* p = converted.pixel(0, 0);
    EXPECT_EQ(int{p[0]}, 127);
    EXPECT_EQ(int{p[1]}, 255);
    EXPECT_EQ(int{p[3]}, 255);
    EXPECT_EQ(int{converted.pixel(1, 0)[0]}, 0);  // (128 + 128) / 257
    EXPECT_EQ(int{converted.pixel(1, 0)[1]}, 1);

    PixelBuffer floats(1, 1, PixelFormat{ColorMode::gray, BitDepth::f32, 2});
    // A gray sample below 0 and an alpha above 1 must clamp, not wrap. The gray value also has to
    // be copied to the colour channels, which is why channel 2 is read.
    const float values[2] = {-0.5F, 1.5F};
    std::memcpy(floats.data().data(), values, sizeof values);
    const PixelBuffer from_floats = convert_deep_to_rgba8(floats);
    const std::uint8_t* f = from_floats.pixel(0, 0);
    EXPECT_EQ(int{f[0]}, 0);
    EXPECT_EQ(int{f[2]}, 0);
    EXPECT_EQ(int{f[3]}, 255);
}

TEST(ImageTraceLabels, BlurWeighsByAlphaAndCutsAtLineEnds) {
    PixelBuffer line(5, 1, PixelFormat::rgba8());
    const std::uint8_t bytes[20] = {0, 0, 0, 255, 10, 0, 0, 255, 20, 0, 0, 255, 30, 0, 0, 255, 200, 0, 0, 255};
    std::memcpy(line.data().data(), bytes, sizeof bytes);
    // A radius of 10 reaches past both ends of the five pixels, so each window is cut to the whole
    // line. Averaging over the full window width of 21 would darken the result instead.
    box_blur_axis_alpha_weighted(line, 10, true);
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(int{line.pixel(x, 0)[0]}, 52) << x;  // (260 + 2) / 5
        EXPECT_EQ(int{line.pixel(x, 0)[3]}, 255);
    }
    // If the clear pixel counted in the average, its stored black would darken the white one.
    // Weighting by alpha keeps the white at 255.
    PixelBuffer pair = picture({"W."});
    const PixelBuffer smoothed = smooth_pixels_for_trace(pair, 1, never);
    EXPECT_EQ(int{smoothed.pixel(0, 0)[0]}, 255);
    EXPECT_EQ(int{smoothed.pixel(0, 0)[1]}, 255);
    EXPECT_EQ(int{smoothed.pixel(1, 0)[0]}, 255);  // the white bleeds into the transparent pixel only
}

TEST(ImageTraceLabels, BlackAndWhiteThresholdCountsFromOne) {
    PixelBuffer gray(3, 1, PixelFormat::gray8());
    // A plain level >= threshold test with threshold 0 would turn level 0 white. The expected
    // labels show that 0 acts as 1, so pure black stays black.
    const std::uint8_t levels[3] = {0, 1, 1};
    std::memcpy(gray.data().data(), levels, 3);
    ImageTraceOptions options;
    options.mode = 2;
    options.threshold = 0;
    const LabelMap map = build_label_map(gray, options, never, 0, nullptr);
    EXPECT_EQ(map.palette, (std::vector<RgbColor>{{0, 0, 0}, {255, 255, 255}}));
    EXPECT_EQ(map.labels, (std::vector<std::int32_t>{0, 1, 1}));
}

// Makes a picture one row high, so that label i belongs to levels[i].
PixelBuffer gray_levels(const std::vector<std::uint8_t>& levels) {
    PixelBuffer gray(static_cast<int>(levels.size()), 1, PixelFormat::gray8());
    std::memcpy(gray.data().data(), levels.data(), levels.size());
    return gray;
}

TEST(ImageTraceLabels, GrayscaleQuantisesLevelsOptimally) {
    ImageTraceOptions options;
    options.mode = 1;
    options.colors = 2;
    const LabelMap two = build_label_map(gray_levels({0, 10, 200, 210}), options, never, 0, nullptr);
    // The best split into two groups puts the cut in the wide gap: {0, 10} averages 5 and {200,
    // 210} averages 205.
    EXPECT_EQ(two.palette, (std::vector<RgbColor>{{5, 5, 5}, {205, 205, 205}}));
    EXPECT_EQ(two.labels, (std::vector<std::int32_t>{0, 0, 1, 1}));
    // With no more distinct levels than colours allowed, the levels are kept exactly and the
    // palette is not padded to 16.
    options.colors = 16;
    const LabelMap all = build_label_map(gray_levels({3, 90, 90, 250}), options, never, 0, nullptr);
    EXPECT_EQ(all.palette, (std::vector<RgbColor>{{3, 3, 3}, {90, 90, 90}, {250, 250, 250}}));
    // Setting 10 merges up to a distance of 9 * 10 * 10 = 900. Levels 100 and 108 join, weighted
    // by pixel count: (100 + 2 * 108) / 3 = 105.
    options.merge_colors = 10;
    const LabelMap merged = build_label_map(gray_levels({100, 108, 108, 250}), options, never, 0, nullptr);
    EXPECT_EQ(merged.palette, (std::vector<RgbColor>{{105, 105, 105}, {250, 250, 250}}));
}

TEST(ImageTraceLabels, MergingLeavesNoCloseColours) {
    PixelBuffer colours(64, 1, PixelFormat::rgb8());
    for (int x = 0; x < 64; ++x) {
        std::uint8_t* p = colours.pixel(x, 0);
        p[0] = static_cast<std::uint8_t>(x * 4);
        p[1] = static_cast<std::uint8_t>(255 - x * 3);
        p[2] = static_cast<std::uint8_t>((x * 37) % 256);
    }
    ImageTraceOptions options;
    options.merge_colors = 100;
    const LabelMap map = build_label_map(colours, options, never, 0, nullptr);
    ASSERT_FALSE(map.palette.empty());
    for (std::size_t i = 0; i < map.palette.size(); ++i) {
        for (std::size_t j = i + 1; j < map.palette.size(); ++j) {
            // 90000 is image_trace_merge_distance(100). Merging moves colours, so a merged entry
            // can come close to another one; checking all pairs of the final palette shows that
            // merging went on until none were left.
            EXPECT_GT(weighted_color_distance(map.palette[i], map.palette[j]), 90000U);
        }
    }
    // The first two entries merge by weighted mean and add their counts, 1 + 3 = 4. The third
    // stays, being far beyond the distance of 200.
    std::vector<RgbColor> palette{{0, 0, 0}, {10, 0, 0}, {200, 0, 0}};
    std::vector<std::uint64_t> counts{1, 3, 5};
    merge_similar_palette(palette, counts, 200);
    EXPECT_EQ(palette, (std::vector<RgbColor>{{8, 0, 0}, {200, 0, 0}}));  // (0 + 30 + 2) / 4
    EXPECT_EQ(counts, (std::vector<std::uint64_t>{4, 5}));
}

TEST(ImageTraceLabels, AlphaBelowHalfIsUntracedInEveryMode) {
    PixelBuffer pixels(2, 1, PixelFormat::rgba8());
    // The two pixels differ only in alpha, 127 against 128, so the label depends on the half-way
    // cut alone. Both are black, which is label 0 in all three modes here.
    const std::uint8_t bytes[8] = {0, 0, 0, 127, 0, 0, 0, 128};
    std::memcpy(pixels.data().data(), bytes, 8);
    for (std::uint8_t mode : {0, 1, 2}) {
        ImageTraceOptions options;
        options.mode = mode;
        const LabelMap map = build_label_map(pixels, options, never, 0, nullptr);
        EXPECT_EQ(map.labels[0], -1) << int{mode};
        EXPECT_EQ(map.labels[1], 0) << int{mode};
    }
}

TEST(ImageTraceLabels, IgnoreWhiteKeepsThePaletteEntry) {
    ImageTraceOptions options;
    options.ignore_white = true;
    const ImageTraceResult result = trace_image(picture({"WWW", "WWW"}), options, {}, 0, nullptr);
    EXPECT_TRUE(result.layers.empty());
    // White is still counted as a palette entry although it yields no layer, so palette_size can
    // exceed the number of colours traced.
    EXPECT_EQ(result.palette_size, 1U);
}

TEST(ImageTraceRegions, MajorityFilterCases) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        char expected_centre;
    };
    const std::vector<std::pair<char, RgbColor>> legend{{'B', kBlue}, {'R', kRed}, {'G', kGreen}};
    const std::vector<Case> cases{
        {"a single red pixel in blue", {"BBB", "BRB", "BBB"}, 'B'},
        {"blue and red tie around green", {"BBR", "BGR", "BRB"}, 'B'},
        {"the centre ties for the best", {"BBR", "BRR", "RGB"}, 'R'},
    };
    // In the third picture blue and red hold four pixels each, counting the centre. Blue has the
    // lower label, yet red is kept: on a tie a pixel keeps its own label, so the filter does not
    // shift even borders.
    for (const Case& c : cases) {
        LabelMap map = label_map_of(c.rows, legend);
        ASSERT_TRUE(apply_majority_filter(map, never));
        const std::int32_t centre = map.labels[4];
        ASSERT_GE(centre, 0) << c.what;
        EXPECT_EQ(legend[static_cast<std::size_t>(centre)].first, c.expected_centre) << c.what;
    }
    // A query that returns true from the start makes the filter report false, and the centre still
    // holds red, label 1.
    LabelMap untouched = label_map_of({"BBB", "BRB", "BBB"}, legend);
    EXPECT_FALSE(apply_majority_filter(untouched, [] { return true; }));
    EXPECT_EQ(untouched.labels[4], 1);
}

TEST(ImageTraceRegions, SpecklesMergeIntoNeighboursOrDrop) {
    const std::vector<std::pair<char, RgbColor>> legend{
        {'B', kBlue}, {'R', kRed}, {'N', RgbColor{0, 0, 200}}, {'Y', RgbColor{250, 250, 0}}};
    // Paints two fields, split at x = 4, in a picture 8 wide and 7 high, then a 3 x 3 speck across
    // the seam. Its 9 pixels fall just under the limit of 10 used below. The fields themselves
    // have well over 10 pixels.
    auto speck = [](char field_left, char field_right) {
        std::vector<std::string> rows(7, std::string(8, field_left));
        for (auto& row : rows) {
            for (int x = 4; x < 8; ++x) {
                row[x] = field_right;
            }
        }
        for (int y = 2; y < 5; ++y) {
            for (int x = 2; x < 5; ++x) {
                rows[y][x] = 'N';
            }
        }
        return rows;
    };
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        std::int32_t expected;
    };
    const std::vector<Case> cases{
        {"touching only transparent pixels", speck('.', '.'), -1},
        {"inside one field", speck('R', 'R'), 1},
        {"between a close and a far colour", speck('B', 'Y'), 0},
    };
    // Index 3 * 8 + 3 is the centre of the speck. Its colour, N, is a darker blue, so between B
    // and Y it goes to B, label 0. With only clear pixels around it there is no label to take
    // over, and it becomes -1.
    for (const Case& c : cases) {
        LabelMap map = label_map_of(c.rows, legend);
        remove_speckles(map, 10, never);
        EXPECT_EQ(map.labels[3 * 8 + 3], c.expected) << c.what;
    }
    // 25 pixels are below the limit of 100, but the region fills the picture. With no neighbour at
    // all, not even a clear one, it must be kept and not dropped.
    LabelMap whole = label_map_of(std::vector<std::string>(5, "RRRRR"), legend);
    const std::vector<std::int32_t> before = whole.labels;
    remove_speckles(whole, 100, never);
    EXPECT_EQ(whole.labels, before);
}

TEST(ImageTraceRegions, ComponentsBoundsAndNesting) {
    const std::vector<std::string> rows{
        ".........", ".RRRRRRR.", ".RBBBBBR.", ".RBBBBBR.", ".RBBRBBR.",
        ".RBBBBBR.", ".RBBBBBR.", ".RRRRRRR.", ".........",
    };
    LabelMap map = label_map_of(rows, {{'R', kRed}, {'B', kBlue}, {'G', kGreen}});
    // Clear pixels form no component. The red ring and the red dot share label 0 but do not touch,
    // so they count separately, which makes three.
    const ComponentMap components = label_components(map);
    ASSERT_EQ(components.components.size(), 3U);
    EXPECT_EQ(components.components[0].label, 0);
    // The ring is the border of a 7 x 7 square, 49 - 25 = 24 pixels, and the blue inside is 25 - 1
    // = 24.
    EXPECT_EQ(components.components[0].size, 24);
    EXPECT_EQ(components.components[1].size, 24);
    EXPECT_EQ(components.components[2].size, 1);
    const std::vector<LabelBounds> bounds = label_bounds(map);
    EXPECT_EQ(bounds[0].min_x, 1);
    EXPECT_EQ(bounds[0].max_y, 7);
    // Green is in the legend but has no pixel. Its bounds stay inverted, with the minimum at the
    // picture's size and the maximum at -1, so such a label can be told from one that has pixels.
    EXPECT_EQ(bounds[2].min_x, 9);
    EXPECT_EQ(bounds[2].min_y, 9);
    EXPECT_EQ(bounds[2].max_x, -1);

    // Method 1 stacks nested regions, so depth counts the regions around a layer. The red dot
    // becomes a layer of its own at depth 2 and does not join the red ring. Noise is off, or its
    // single pixel could be removed.
    ImageTraceOptions options = without_noise(1);
    const ImageTraceResult result = trace_image(picture(rows), options, {}, 0, nullptr);
    ASSERT_EQ(result.layers.size(), 3U);
    EXPECT_EQ(result.layers[0].color, kRed);
    EXPECT_EQ(result.layers[0].depth, 0);
    EXPECT_EQ(result.layers[1].color, kBlue);
    EXPECT_EQ(result.layers[1].depth, 1);
    EXPECT_EQ(result.layers[2].color, kRed);
    EXPECT_EQ(result.layers[2].depth, 2);
    EXPECT_EQ(result.layers[2].area, 1);
}

TEST(ImageTraceOutlines, StairStepsMoveToTheirMidpoints) {
    // A single pixel also consists of unit edges only. It must come back exactly, as treating its
    // corners as stairs would shrink it.
    const std::vector<FitPoint> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const std::vector<FitPoint> same = smooth_stair_steps(square, 1.5);
    ASSERT_EQ(same.size(), 4U);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(same[i].x, square[i].x);
        EXPECT_EQ(same[i].y, square[i].y);
    }
    // Unit steps east then south from (0, 0), closed by long edges.
    std::vector<FitPoint> stairs;
    // Adds the corners (0, 0), (1, 0), (1, 1), (2, 1) and so on, twelve points in all. The four
    // points added afterwards close the outline around them.
    for (int k = 0; k < 6; ++k) {
        stairs.push_back({double(k), double(k)});
        stairs.push_back({double(k + 1), double(k)});
    }
    for (const FitPoint& p : {FitPoint{6, 6}, FitPoint{-10, 6}, FitPoint{-10, -1}, FitPoint{0, -1}}) {
        stairs.push_back(p);
    }
    const std::vector<FitPoint> moved = smooth_stair_steps(stairs, 1.5);
    ASSERT_GE(moved.size(), 4U);
    // The values match (previous + 2 * point + next) / 4. For (1, 0) between (0, 0) and (1, 1)
    // that is (3 / 4, 1 / 4), and for the next corner (5 / 4, 3 / 4).
    EXPECT_DOUBLE_EQ(moved[1].x, 0.75);
    EXPECT_DOUBLE_EQ(moved[1].y, 0.25);
    EXPECT_DOUBLE_EQ(moved[2].x, 1.25);
    EXPECT_DOUBLE_EQ(moved[2].y, 0.75);
    // All twelve stair corners land on the line x - y = 0.5, so the staircase becomes one straight
    // diagonal.
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_DOUBLE_EQ(moved[i].x - moved[i].y, 0.5) << i;
    }
}

TEST(ImageTraceOutlines, VisibilityNeedsAreaOrHandles) {
    PathSubpath subpath;
    EXPECT_FALSE(subpath_is_visible(subpath));
    // Both anchors have their handles on the anchor itself, which makes a straight line there and
    // back that encloses nothing.
    subpath.anchors = {PathAnchor{0, 0, 0, 0, 0, 0}, PathAnchor{5, 0, 5, 0, 5, 0}};
    EXPECT_FALSE(subpath_is_visible(subpath));
    // One handle pulled off the line bends one side, so two anchors now enclose an area.
    subpath.anchors[1].out_y = 2;
    EXPECT_TRUE(subpath_is_visible(subpath));
    subpath.anchors.push_back(PathAnchor{2, 2, 2, 2, 2, 2});
    EXPECT_TRUE(subpath_is_visible(subpath));
}

TEST(ImageTracePipeline, SquareInSquareAbuttingAndOverlapping) {
    const PixelBuffer pixels = picture(square_in_square(10, 4, 3, 3, 'B', 'R'));
    // Method 0 lays regions edge to edge: blue has 100 - 16 = 84 pixels and needs a hole where the
    // red square sits.
    const ImageTraceResult abutting = trace_image(pixels, without_noise(0), {}, 0, nullptr);
    ASSERT_EQ(abutting.layers.size(), 2U);
    EXPECT_EQ(abutting.palette_size, 2U);
    EXPECT_EQ(abutting.layers[0].color, kBlue);
    EXPECT_EQ(abutting.layers[0].area, 84);
    ASSERT_EQ(abutting.layers[0].path.subpaths.size(), 2U);
    // The outer contour comes first and the hole is subtracted from it, so the order of the
    // subpaths matters.
    EXPECT_EQ(abutting.layers[0].path.subpaths[0].operation, PathCombineOp::unite);
    EXPECT_EQ(abutting.layers[0].path.subpaths[1].operation, PathCombineOp::subtract);
    EXPECT_EQ(abutting.layers[0].path.subpaths[0].shape_group, 0);
    EXPECT_EQ(abutting.layers[0].path.subpaths[1].shape_group, 1);
    EXPECT_EQ(abutting.layers[1].color, kRed);
    EXPECT_EQ(abutting.layers[1].area, 16);
    EXPECT_EQ(abutting.layers[1].path.subpaths.size(), 1U);
    std::uint64_t anchors = 0;
    for (const auto& layer : abutting.layers) {
        for (const auto& subpath : layer.path.subpaths) {
            anchors += subpath.anchors.size();
        }
    }
    EXPECT_EQ(abutting.anchor_count, anchors);

    // Method 1 lets the lower region run on under the upper one. Blue loses its hole and has one
    // subpath, yet its area still counts its own 84 pixels and not the covered ones.
    const ImageTraceResult overlapping = trace_image(pixels, without_noise(1), {}, 0, nullptr);
    ASSERT_EQ(overlapping.layers.size(), 2U);
    EXPECT_EQ(overlapping.layers[0].color, kBlue);
    EXPECT_EQ(overlapping.layers[0].depth, 0);
    EXPECT_EQ(overlapping.layers[0].area, 84);
    ASSERT_EQ(overlapping.layers[0].path.subpaths.size(), 1U);
    EXPECT_EQ(overlapping.layers[1].color, kRed);
    EXPECT_EQ(overlapping.layers[1].depth, 1);

    // A clear hole has no layer above to cover it, so it must stay cut out even with method 1.
    const ImageTraceResult ring =
        trace_image(picture(square_in_square(10, 4, 3, 3, 'B', '.')), without_noise(1), {}, 0, nullptr);
    ASSERT_EQ(ring.layers.size(), 1U);
    EXPECT_EQ(ring.layers[0].path.subpaths.size(), 2U);
}

TEST(ImageTracePipeline, TheSameTraceOnAnyWorkerCount) {
    std::vector<std::string> rows(40, std::string(40, 'B'));
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            // Blocks 5 wide and 7 high, with scattered green pixels between them, give many
            // borders and specks. The default noise setting stays on, so that cleaning is compared
            // as well.
            if ((x / 5 + y / 7) % 3 == 0) {
                rows[y][x] = 'R';
            } else if ((x * y) % 11 == 0) {
                rows[y][x] = 'G';
            }
        }
    }
    const PixelBuffer pixels = picture(rows);
    for (std::uint8_t method : {0, 1}) {
        ImageTraceOptions options;
        options.method = method;
        // One worker against the automatic count. Paths are compared exactly, so splitting the
        // work may not change the order of the regions or the rounding of any point.
        const ImageTraceResult one = trace_image(pixels, options, {}, 1, nullptr);
        const ImageTraceResult many = trace_image(pixels, options, {}, 0, nullptr);
        ASSERT_EQ(one.layers.size(), many.layers.size());
        EXPECT_EQ(one.anchor_count, many.anchor_count);
        for (std::size_t i = 0; i < one.layers.size(); ++i) {
            EXPECT_EQ(one.layers[i].path, many.layers[i].path);
        }
    }
}

TEST(ImageTracePipeline, UnsupportedOrEmptyInputs) {
    ImageTraceOptions options;
    const auto is_empty = [](const ImageTraceResult& r) {
        return r.layers.empty() && r.anchor_count == 0 && r.palette_size == 0;
    };
    EXPECT_TRUE(is_empty(trace_image(PixelBuffer{}, options, {}, 0, nullptr)));
    // Five channels of 8-bit RGB is a layout the tracer does not take; it answers with an empty
    // result and does not throw.
    EXPECT_TRUE(is_empty(
        trace_image(PixelBuffer(4, 4, PixelFormat{ColorMode::rgb, BitDepth::u8, 5}), options, {}, 0, nullptr)));
    ImageTraceOptions unknown;
    unknown.mode = 3;
    EXPECT_TRUE(is_empty(trace_image(picture({"BB"}), unknown, {}, 0, nullptr)));
    const PixelBuffer clear = picture({"...", "..."});
    // A fully clear picture offers no colours to modes 0 and 1. Mode 2 reports black and white
    // whatever the pixels hold, hence a palette of 2 without layers.
    for (const auto& [mode, palette] : std::vector<std::pair<std::uint8_t, std::uint64_t>>{{0, 0}, {1, 0}, {2, 2}}) {
        ImageTraceOptions o;
        o.mode = mode;
        const ImageTraceResult r = trace_image(clear, o, {}, 0, nullptr);
        EXPECT_TRUE(r.layers.empty());
        EXPECT_EQ(r.palette_size, palette) << int{mode};
    }
}

TEST(ImageTracePipeline, DeepInputTracesLikeItsConversion) {
    PixelBuffer deep(12, 12, PixelFormat{ColorMode::rgb, BitDepth::u16, 4});
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            auto* p = reinterpret_cast<std::uint16_t*>(deep.pixel(x, y));
            // A block 5 wide and 7 high, x 4 to 8 and y 3 to 9. The green ramp adds twelve
            // different levels, so four colours force real quantising, where a difference in
            // conversion would show.
            const bool inside = x > 3 && x < 9 && y > 2 && y < 10;
            p[0] = inside ? 60000 : 1000;
            p[1] = static_cast<std::uint16_t>(x * 3000);
            p[2] = 20000;
            p[3] = 65535;
        }
    }
    ImageTraceOptions options;
    options.colors = 4;
    const ImageTraceResult direct = trace_image(deep, options, {}, 0, nullptr);
    const ImageTraceResult converted = trace_image(convert_deep_to_rgba8(deep), options, {}, 0, nullptr);
    ASSERT_FALSE(direct.layers.empty());
    ASSERT_EQ(direct.layers.size(), converted.layers.size());
    for (std::size_t i = 0; i < direct.layers.size(); ++i) {
        EXPECT_EQ(direct.layers[i].color, converted.layers[i].color);
        EXPECT_EQ(direct.layers[i].path, converted.layers[i].path);
    }
}

// A logo of flat discs on white whose edges are anti-aliased as a renderer
// draws them: coverage from 4 x 4 samples, the colour blended over white.
PixelBuffer antialiased_logo(const std::vector<std::pair<RgbColor, std::array<double, 3>>>& discs, int width,
                             int height) {
    PixelBuffer buffer(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::array<double, 3> colour{255.0, 255.0, 255.0};
            // Discs are painted in list order, each blended over what is already there. An edge
            // pixel where two discs overlap therefore holds a mix of their colours and not just a
            // mix with white.
            for (const auto& [fill, disc] : discs) {
                int inside = 0;
                for (int sy = 0; sy < 4; ++sy) {
                    for (int sx = 0; sx < 4; ++sx) {
                        // Samples sit at 1/8, 3/8, 5/8 and 7/8 of the pixel on each axis; disc
                        // holds centre x, centre y and radius.
                        const double dx = x + (sx + 0.5) / 4.0 - disc[0];
                        const double dy = y + (sy + 0.5) / 4.0 - disc[1];
                        inside += dx * dx + dy * dy <= disc[2] * disc[2] ? 1 : 0;
                    }
                }
                const double f = inside / 16.0;
                colour = {colour[0] * (1.0 - f) + fill.r * f, colour[1] * (1.0 - f) + fill.g * f,
                          colour[2] * (1.0 - f) + fill.b * f};
            }
            std::uint8_t* p = buffer.pixel(x, y);
            for (int c = 0; c < 3; ++c) {
                // Rounds to the nearest step, as a bare cast would cut the fraction. Red at 8 of
                // 16 samples gives 239.5, 143.5, 143.5, stored as 240, 144, 144.
                p[c] = static_cast<std::uint8_t>(std::lround(colour[static_cast<std::size_t>(c)]));
            }
            p[3] = 255;
        }
    }
    return buffer;
}

TEST(ImageTracePipeline, FlatColoursWithAntialiasedEdgesKeepTheirColours) {
    constexpr RgbColor kLogoRed{224, 32, 32};
    constexpr RgbColor kBlack{0, 0, 0};
    // Separate discs, and discs that overlap so that red and black blend into each other too.
    const std::vector<PixelBuffer> logos = {
        antialiased_logo({{kLogoRed, {30.0, 40.0, 20.5}}, {kBlue, {80.0, 40.0, 20.3}}, {kBlack, {130.0, 40.0, 20.7}}},
                         160, 80),
        antialiased_logo({{kLogoRed, {40.0, 40.0, 25.3}}, {kBlack, {70.0, 40.0, 25.6}}, {kBlue, {115.0, 40.0, 18.2}}},
                         150, 80),
    };
    for (std::size_t logo = 0; logo < logos.size(); ++logo) {
        // Four is exactly three disc colours plus white. The larger budgets leave room for edge
        // blends, which must not take up the spare entries.
        for (const int colors : {4, 5, 8, 16}) {
            ImageTraceOptions options;
            options.colors = colors;
            options.ignore_white = true;
            const ImageTraceResult result = trace_image(logos[logo], options, {}, 0, nullptr);
            // Collecting keys in a set compares which colours occur, whatever the order of the
            // layers and however many share a colour.
            std::set<std::uint32_t> found;
            for (const ImageTraceLayer& layer : result.layers) {
                found.insert(palette_color_key(layer.color));
            }
            EXPECT_EQ(found, (std::set<std::uint32_t>{palette_color_key(kLogoRed), palette_color_key(kBlue),
                                                      palette_color_key(kBlack)}))
                << "logo " << logo << ", colors " << colors;
            // The three disc colours and white, which is counted although ignore_white drops its
            // layers.
            EXPECT_EQ(result.palette_size, 4U) << "logo " << logo << ", colors " << colors;
        }
        // Fewer colours than the logo has still quantise.
        ImageTraceOptions two;
        two.colors = 2;
        EXPECT_LE(trace_image(logos[logo], two, {}, 0, nullptr).palette_size, 2U);
    }
}

TEST(ImageTracePipeline, GradientsStillQuantiseByMedianCut) {
    // A ramp holds blends of its two ends only; it must not pass for two flat colours.
    PixelBuffer ramp(256, 8, PixelFormat::rgba8());
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 256; ++x) {
            std::uint8_t* p = ramp.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = 40;
            p[2] = static_cast<std::uint8_t>(255 - x);
            p[3] = 255;
        }
    }
    ImageTraceOptions options = without_noise();
    options.colors = 8;
    // The ramp has 256 different colours, so quantising has to use the whole budget of 8.
    EXPECT_EQ(trace_image(ramp, options, {}, 0, nullptr).palette_size, 8U);
    std::vector<PaletteColorCount> counts;
    for (int x = 0; x < 256; ++x) {
        // The same ramp as a colour count, with 8 pixels per colour because the picture is 8 rows
        // high.
        counts.push_back({RgbColor{static_cast<std::uint8_t>(x), 40, static_cast<std::uint8_t>(255 - x)}, 8});
    }
    // Refused at both budgets, so a larger palette does not make a ramp pass as flat colours.
    EXPECT_FALSE(flat_color_palette(counts, 8));
    EXPECT_FALSE(flat_color_palette(counts, 32));
}

TEST(ImageTracePipeline, CancelAndPaletteSources) {
    const PixelBuffer pixels = picture(square_in_square(10, 4, 3, 3, 'B', 'R'));
    const auto stop = [] { return true; };
    ImageTraceOptions smoothing;
    // Smoothing works on the pixels before colours are chosen, so a cancel there ends the trace
    // before there is a palette to report.
    smoothing.smoothing = 1;
    const ImageTraceResult smoothed = trace_image(pixels, smoothing, stop, 0, nullptr);
    EXPECT_TRUE(smoothed.layers.empty());
    EXPECT_EQ(smoothed.palette_size, 0U);
    // Without smoothing the palette of 2 is already reported when the cancel takes effect, so a
    // cancelled result can have a palette size but no layers.
    const ImageTraceResult plain = trace_image(pixels, ImageTraceOptions{}, stop, 0, nullptr);
    EXPECT_TRUE(plain.layers.empty());
    EXPECT_EQ(plain.palette_size, 2U);

    const ImageTraceResult reference = trace_image(pixels, without_noise(), {}, 0, nullptr);
    // Taking colours from the traced picture itself must match passing no source at all.
    const ImageTraceResult self = trace_image(pixels, without_noise(), {}, 0, &pixels);
    ASSERT_EQ(self.layers.size(), reference.layers.size());
    EXPECT_EQ(self.anchor_count, reference.anchor_count);
    // Colours from a source that holds green and red instead of blue.
    const PixelBuffer source = picture({"GGGR"});
    ImageTraceOptions two = without_noise();
    two.colors = 2;
    // The picture holds no green. Its blue field takes the nearer of the source's two colours,
    // green, and still comes first as the surrounding region.
    const ImageTraceResult sourced = trace_image(pixels, two, {}, 0, &source);
    ASSERT_EQ(sourced.layers.size(), 2U);
    EXPECT_EQ(sourced.layers[0].color, kGreen);
    EXPECT_EQ(sourced.layers[1].color, kRed);
    ImageTraceOptions bw = two;
    bw.mode = 2;
    // Mode 2 has its fixed black and white, so the source must make no difference.
    const ImageTraceResult bw_sourced = trace_image(pixels, bw, {}, 0, &source);
    const ImageTraceResult bw_plain = trace_image(pixels, bw, {}, 0, nullptr);
    EXPECT_EQ(bw_sourced.anchor_count, bw_plain.anchor_count);
    EXPECT_EQ(bw_sourced.layers.size(), bw_plain.layers.size());
}

TEST(ImageTracePipeline, AnchorBudgetLoosensTheFit) {
    std::vector<std::string> rows(60, std::string(60, 'W'));
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 60; ++x) {
            const int dx = x - 30;
            const int dy = y - 30;
            // A disc of radius 22 whose core, up to radius 10, keeps only diagonal stripes. The
            // curves and many small shapes need plenty of anchors at the tightest fit, paths =
            // 100.
            if (dx * dx + dy * dy < 22 * 22 && (dx * dx + dy * dy > 10 * 10 || (x + y) % 7 == 0)) {
                rows[y][x] = 'K';
            }
        }
    }
    ImageTraceOptions options;
    options.paths = 100;
    const ImageTraceResult full = trace_image(picture(rows), options, {}, 0, nullptr);
    // One anchor cannot describe any visible shape, so this goal is out of reach. The trace must
    // still return its layers with fewer anchors than before: the budget loosens the fit but does
    // not cut shapes off.
    options.max_anchors = 1;
    const ImageTraceResult budget = trace_image(picture(rows), options, {}, 0, nullptr);
    ASSERT_FALSE(budget.layers.empty());
    EXPECT_LT(budget.anchor_count, full.anchor_count);
    EXPECT_GT(budget.anchor_count, 1U);
}

// Random small pictures under every mode, method and clean-up setting keep the result's invariants.
TEST(ImageTracePipeline, RandomPicturesKeepTheResultsInvariants) {
    std::uint32_t seed = 99;
    // A small generator with a fixed start, so each run repeats the same pictures and a reported
    // round can be replayed. Unsigned overflow wraps by definition, and the shift drops the low
    // bits, which vary least. Adding or moving a call changes everything drawn after it.
    const auto next = [&seed] {
        seed = seed * 1664525U + 1013904223U;
        return seed >> 8;
    };
    for (int round = 0; round < 60; ++round) {
        // Sizes run from 1 to 23, so single pixels, rows and columns occur too.
        const int w = 1 + static_cast<int>(next() % 23);
        const int h = 1 + static_cast<int>(next() % 23);
        PixelBuffer pixels(w, h, PixelFormat::rgba8());
        const std::uint32_t shades = 2 + next() % 6;
        // Few distinct levels make neighbouring pixels match often enough to form regions; three
        // shades give 0, 127 and 255. Alpha is drawn in the same way, so some pixels are clear.
        for (std::uint8_t& b : pixels.data()) {
            b = static_cast<std::uint8_t>((next() % shades) * 255 / (shades - 1));
        }
        ImageTraceOptions options;
        options.mode = static_cast<std::uint8_t>(next() % 3);
        options.method = static_cast<std::uint8_t>(next() % 2);
        options.colors = 2 + static_cast<int>(next() % 8);
        options.noise = static_cast<int>(next() % 12);
        options.smoothing = static_cast<int>(next() % 3);
        options.merge_colors = static_cast<int>(next() % 2) * 30;
        options.max_anchors = static_cast<int>(next() % 2) * 20;
        options.ignore_white = next() % 2 == 0;
        const ImageTraceResult result = trace_image(pixels, options, {}, 0, nullptr);
        std::uint64_t anchors = 0;
        std::int64_t area = 0;
        for (const ImageTraceLayer& layer : result.layers) {
            ASSERT_FALSE(layer.path.subpaths.empty()) << round;
            for (const PathSubpath& subpath : layer.path.subpaths) {
                ASSERT_TRUE(subpath_is_visible(subpath)) << round;
                anchors += subpath.anchors.size();
            }
            // Areas count a layer's own pixels, and a pixel has one label at most. Even with
            // overlapping shapes the sum can therefore not exceed w * h.
            area += layer.area;
            if (options.method != 1) {
                ASSERT_EQ(layer.depth, 0) << round;
            }
        }
        EXPECT_EQ(anchors, result.anchor_count) << round;
        EXPECT_LE(area, std::int64_t{w} * h) << round;
        // Merging and flat colours may leave fewer entries than asked for, so this is an upper
        // limit.
        EXPECT_LE(result.palette_size, options.mode == 2 ? 2U : static_cast<std::uint64_t>(options.colors)) << round;
    }
}

TEST(ImageTraceRender, CompositesRegionsBottomFirst) {
    // A width of zero or a negative height gives an empty buffer and not an error. With a proper
    // size and no layers the picture is fully clear.
    EXPECT_TRUE(render_image_trace(ImageTraceResult{}, 0, 5).empty());
    EXPECT_TRUE(render_image_trace(ImageTraceResult{}, 5, -1).empty());
    const PixelBuffer nothing = render_image_trace(ImageTraceResult{}, 3, 2);
    ASSERT_EQ(nothing.width(), 3);
    for (const std::uint8_t b : nothing.data()) {
        ASSERT_EQ(b, 0);
    }
    // The handles of each anchor lie on the anchor itself, which makes the sides straight, so
    // coverage can be worked out by hand.
    auto rect_path = [](double x0, double y0, double x1, double y1) {
        VectorPath path;
        PathSubpath s;
        for (const auto& [x, y] : std::vector<std::pair<double, double>>{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
            s.anchors.push_back(PathAnchor{x, y, x, y, x, y});
        }
        path.subpaths.push_back(s);
        return path;
    };
    ImageTraceResult result;
    // The layers overlap on purpose, and the black and blue ones reach beyond the 8 x 4 picture,
    // so clipping is tested as well. White and red each cover half a pixel column.
    result.layers.push_back({RgbColor{0, 0, 0}, rect_path(-5, -5, 4, 10), 1, 0});
    result.layers.push_back({RgbColor{255, 255, 255}, rect_path(2, 0, 2.5, 10), 1, 0});
    result.layers.push_back({kRed, rect_path(6, 0, 6.5, 10), 1, 0});
    result.layers.push_back({kBlue, rect_path(3, 0, 20, 10), 1, 0});
    const PixelBuffer image = render_image_trace(result, 8, 4);
    auto px = [&](int x, int y) {
        const std::uint8_t* p = image.pixel(x, y);
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(px(0, 1), (std::vector<int>{0, 0, 0, 255}));
    // White from x = 2 to 2.5 covers half the pixel: 0.5 * 255 = 127.5, rounded to 128. Alpha
    // stays 255 because the black beneath is opaque.
    EXPECT_EQ(px(2, 1), (std::vector<int>{128, 128, 128, 255}));  // half white over opaque black
    EXPECT_EQ(px(6, 1), (std::vector<int>{0, 0, 255, 255}));      // the later region on top
    EXPECT_EQ(px(3, 1), (std::vector<int>{0, 0, 255, 255}));
    ImageTraceResult half;
    // With nothing beneath, half coverage shows in alpha only. Red stays at 255, so colours are
    // stored without being multiplied by alpha.
    half.layers.push_back({kRed, rect_path(0, 0, 0.5, 1), 1, 0});
    const PixelBuffer single = render_image_trace(half, 1, 1);
    EXPECT_EQ(int{single.pixel(0, 0)[0]}, 255);
    EXPECT_NEAR(int{single.pixel(0, 0)[3]}, 128, 1);
}

TEST(ImageTraceRender, GroupOfNamedShapeLayers) {
    Document document(40, 40, PixelFormat::rgba8());
    const ImageTraceResult empty;
    // This call uses up an id itself, so the next one handed out is one higher. An empty result
    // still makes a group, and that group takes exactly this id.
    const std::uint64_t first_id = document.allocate_layer_id() + 1;
    const Layer bare = build_image_trace_group(document, empty, 0, 0, "Traced nothing");
    EXPECT_EQ(bare.id(), first_id);
    EXPECT_EQ(bare.kind(), LayerKind::group);
    EXPECT_EQ(bare.blend_mode(), BlendMode::pass_through);
    EXPECT_TRUE(bare.children().empty());

    const ImageTraceResult result =
        trace_image(picture(square_in_square(10, 4, 3, 3, 'B', 'R')), without_noise(), {}, 0, nullptr);
    const Layer group = build_image_trace_group(document, result, 10, 20, "Traced Picture");
    EXPECT_EQ(group.name(), "Traced Picture");
    ASSERT_EQ(group.children().size(), 2U);
    // The group draws its id before its children, and the children follow in layer order from the
    // bottom up.
    EXPECT_GT(group.children()[0].id(), group.id());
    EXPECT_GT(group.children()[1].id(), group.children()[0].id());
    EXPECT_EQ(group.children()[0].name(), "#0000FF");
    EXPECT_EQ(group.children()[1].name(), "#FF0000");
    for (const Layer& child : group.children()) {
        // A traced region is a pixel layer that also carries its shape and the metadata marking it
        // as vector content. The kind alone does not tell it apart from a painted layer.
        EXPECT_EQ(child.kind(), LayerKind::pixel);
        EXPECT_EQ(child.metadata().at("velmor.vector.shape"), "1");
        EXPECT_EQ(child.metadata().at("velmor.vector.raster_status"), "velmor_raster");
        ASSERT_NE(child.vector_shape(), nullptr);
        EXPECT_FALSE(child.vector_shape()->stroke.enabled);
    }
    const Layer& red = group.children()[1];
    EXPECT_EQ(red.vector_shape()->fill.color, kRed);
    // The red square starts at (3, 3) in the picture and the group is placed at (10, 20), which
    // gives (13, 23). Fitting may move the outline a little, hence the tolerance, but the layer's
    // whole-pixel bounds must match exactly.
    const auto bounds = red.vector_shape()->path.bounds();
    ASSERT_TRUE(bounds.has_value());
    EXPECT_NEAR(bounds->min_x, 13.0, 0.75);
    EXPECT_NEAR(bounds->min_y, 23.0, 0.75);
    EXPECT_EQ(red.bounds().x, 13);
    EXPECT_EQ(red.bounds().y, 23);
}

}  // namespace
}  // namespace velmor
