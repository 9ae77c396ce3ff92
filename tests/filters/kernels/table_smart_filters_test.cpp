/*
 * Checks the filters that are driven by a table of settings (offset, maximum, minimum, custom and
 * fragment) and the fill that gives transparent pixels a nearby colour. A test builds an entry
 * from the defaults of its kind, overrides the leading values and renders it over bounds that
 * match the buffer. Expected bytes come from a slow direct version, from small sums worked by
 * hand, or from a run on one thread. Entries whose kind and settings don't fit must be refused,
 * and a cancelled render must leave its input unchanged.
 */
#include "filters/kernels/table_smart_filters.h"

#include "core/process/worker_threads.h"
#include "kernel_test_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor {
namespace {

// Set during static initialisation so that it is in place before the tests run. An existing value
// wins because the overwrite argument is 0.
const bool kThreadsChosen = setenv("VELMOR_RENDER_THREADS", "8", 0) == 0;

// Starts from the defaults and replaces values by position, so {5, 0, "wrap"} sets the first three
// and an empty list keeps them all. The table row is dereferenced unchecked, so the kind must have
// one, and the list may not be longer than the row's values.
SmartFilterEntry entry_of(SmartFilterKind kind, std::vector<SmartFilterTableValue> values = {}) {
    SmartFilterEntry entry;
    entry.kind = kind;
    TableSmartFilter settings = default_table_smart_filter(*smart_filter_table_row(kind));
    for (std::size_t i = 0; i < values.size(); ++i) {
        settings.values[i] = values[i];
    }
    entry.settings = settings;
    return entry;
}

std::vector<std::uint8_t> render(const PixelBuffer& pixels, const SmartFilterEntry& entry) {
    return test::all_bytes(
        render_table_smart_filter({pixels, Rect::from_size(pixels.width(), pixels.height())}, entry, nullptr).pixels);
}

TEST(TableSmartFilters, OffsetByTheWidth) {
    const PixelBuffer source = test::noise_pixels(5, 3, 2);
    // A shift of 5 on a width of 5 is a full turn when wrapping, but pushes everything out of view
    // when the vacated area is transparent.
    EXPECT_EQ(render(source, entry_of(SmartFilterKind::offset, {5, 0, std::string("wrap")})), test::all_bytes(source));
    EXPECT_EQ(render(source, entry_of(SmartFilterKind::offset, {5, 0, std::string("transparent")})),
              std::vector<std::uint8_t>(source.data().size(), 0));
    const std::vector<std::uint8_t> repeated = render(source, entry_of(SmartFilterKind::offset, {5, 0, std::string("repeat")}));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            // After a full-width shift to the right, repeat leaves only copies of the left edge,
            // so each row shows its own pixel from column 0.
            EXPECT_TRUE(std::equal(source.pixel(0, y), source.pixel(0, y) + 4, repeated.begin() + (y * 5 + x) * 4));
        }
    }
    // Content moves right and down for positive values.
    const std::vector<std::uint8_t> moved = render(source, entry_of(SmartFilterKind::offset, {1, -1, std::string("wrap")}));
    // With offsets 1 and -1, the pixel at (0, 1) lands on (1, 0). Both lie inside the image, so
    // wrapping plays no part in this check.
    EXPECT_TRUE(std::equal(source.pixel(0, 1), source.pixel(0, 1) + 4, moved.begin() + (0 * 5 + 1) * 4));
}

// The (2r + 1)² square, clipped to the image, of the extended colours and the opposite for alpha.
std::vector<std::uint8_t> reference_morphology(const PixelBuffer& source, int r, bool maximum) {
    // Colours are extended first because the stored colour of a transparent pixel could otherwise
    // win as an extreme and show up in visible neighbours.
    const PixelBuffer e = extend_transparent_manhattan(source, nullptr);
    std::vector<std::uint8_t> out(source.data().size());
    const int w = source.width();
    const int h = source.height();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c) {
                // Maximum spreads bright colours but takes the smallest alpha, and minimum does
                // the reverse.
                const bool take_max = c == 3 ? !maximum : maximum;
                // Starts at the value that any sample can replace: 0 when seeking the largest, 255
                // when seeking the smallest.
                int v = take_max ? 0 : 255;
                for (int j = std::max(0, y - r); j <= std::min(h - 1, y + r); ++j) {
                    for (int i = std::max(0, x - r); i <= std::min(w - 1, x + r); ++i) {
                        v = take_max ? std::max<int>(v, e.pixel(i, j)[c]) : std::min<int>(v, e.pixel(i, j)[c]);
                    }
                }
                out[static_cast<std::size_t>((y * w + x) * 4 + c)] = static_cast<std::uint8_t>(v);
            }
        }
    }
    return out;
}

TEST(TableSmartFilters, MaximumAndMinimumTakeTheSquaresExtremes) {
    const PixelBuffer source = test::noise_pixels(13, 9, 3);
    // Pairs the given radius with the whole radius it must act as: 0.4 is raised to 1 and 2.5
    // rounds to 3. For 40 the reference uses 13, which already covers the whole 13 x 9 image from
    // any pixel.
    for (const auto& [radius, r] : std::vector<std::pair<double, int>>{{0.4, 1}, {2.5, 3}, {1.0, 1}, {40.0, 13}}) {
        EXPECT_EQ(render(source, entry_of(SmartFilterKind::maximum, {radius})), reference_morphology(source, r, true)) << radius;
        EXPECT_EQ(render(source, entry_of(SmartFilterKind::minimum, {radius})), reference_morphology(source, r, false)) << radius;
    }
}

TEST(TableSmartFilters, CustomDividesExactly) {
    const PixelBuffer white = test::filled_pixels(6, 6, {255, 255, 255, 255});
    const auto custom = [](std::int32_t weight, std::int32_t scale, std::int32_t offset, bool centre_only) {
        std::vector<std::int32_t> matrix(25, centre_only ? 0 : weight);
        // Index 12 is row 2, column 2, the centre of the 5 x 5 matrix. It gets the weight in
        // either mode, so centre_only turns the filter into a plain scale and offset per pixel.
        matrix[12] = weight;
        return entry_of(SmartFilterKind::custom, {matrix, scale, offset});
    };
    // 25 weights of 4 over 100, and of 399 over 9975: white stays white.
    EXPECT_EQ(render(white, custom(4, 100, 0, false)), test::all_bytes(white));
    // A reciprocal of 9975 rounded down would give slightly under 255 and truncate to 254, so this
    // fails unless the division is exact.
    EXPECT_EQ(render(white, custom(399, 9975, 0, false)), test::all_bytes(white));
    PixelBuffer levels(3, 1, PixelFormat::rgba8());
    test::set_pixel(levels, 0, 0, {255, 1, 3, 255});
    // One step from both neighbours, with a stored colour of 0, so any other colour in the output
    // has to be borrowed.
    test::set_pixel(levels, 1, 0, {0, 0, 0, 0});
    test::set_pixel(levels, 2, 0, {10, 20, 30, 255});
    // Halving rounds halves up; the transparent pixel takes its nearest opaque colour (the right-hand one at a tie).
    EXPECT_EQ(render(levels, custom(1, 2, 0, true)),
              (std::vector<std::uint8_t>{128, 1, 2, 255, 5, 10, 15, 0, 5, 10, 15, 255}));
    // Scale 1 shows the borrowed colour itself. Alpha is 255, 0, 255 here and in the halved
    // result, so neither the weights nor the scale touch it.
    EXPECT_EQ(render(levels, custom(1, 1, 0, true)),
              (std::vector<std::uint8_t>{255, 1, 3, 255, 10, 20, 30, 0, 10, 20, 30, 255}));
    // Negative sums round toward minus infinity before the offset.
    EXPECT_EQ(render(levels, custom(-1, 2, 100, true))[8], 95);
    // -255 / 4 = -63.75 goes to -64, and 100 - 64 = 36; dropping the fraction would give 37. The
    // check before it reads byte 8, the red of the third pixel: -10 / 2 + 100 = 95.
    EXPECT_EQ(render(levels, custom(-1, 4, 100, true))[0], 36);
}

TEST(TableSmartFilters, FragmentOfOnePixelGivesFourCopies) {
    PixelBuffer source = test::filled_pixels(21, 21, {0, 0, 0, 0});
    test::set_pixel(source, 10, 10, {200, 100, 50, 255});
    const std::vector<std::uint8_t> got = render(source, entry_of(SmartFilterKind::fragment));
    int visible = 0;
    for (int y = 0; y < 21; ++y) {
        for (int x = 0; x < 21; ++x) {
            const std::uint8_t* p = &got[static_cast<std::size_t>((y * 21 + x) * 4)];
            if (p[3] != 0) {
                ++visible;
                // The copies sit four pixels away on both axes, at (6, 6), (14, 6), (6, 14) and
                // (14, 14), well inside the 21 pixel square.
                EXPECT_TRUE(std::abs(x - 10) == 4 && std::abs(y - 10) == 4) << x << "," << y;
                // One opaque sample out of four gives 255 / 4 = 63.75, rounded to 64. The colour
                // stays near the original instead of being darkened by the three transparent black
                // samples.
                EXPECT_EQ(p[3], 64);
                EXPECT_NEAR(p[0], 200, 2);
                EXPECT_NEAR(p[1], 100, 2);
                EXPECT_NEAR(p[2], 50, 2);
            }
        }
    }
    // The loop tests only visible pixels, so this count is what catches a missing copy.
    EXPECT_EQ(visible, 4);
}

TEST(TableSmartFilters, ManhattanExtensionTiesAndUntouchedBuffers) {
    PixelBuffer b = test::filled_pixels(5, 3, {0, 0, 0, 0});
    test::set_pixel(b, 0, 1, {10, 0, 0, 255});
    test::set_pixel(b, 4, 1, {40, 0, 0, 255});
    test::set_pixel(b, 2, 0, {20, 0, 0, 255});
    const PixelBuffer e = extend_transparent_manhattan(b, nullptr);
    // (2, 1) is one step from (2, 0); (1, 1) is one step from (0, 1) and two from (2, 0).
    EXPECT_EQ(e.pixel(2, 1)[0], 20);
    EXPECT_EQ(e.pixel(1, 1)[0], 10);
    // Only colour is borrowed; the pixel stays transparent.
    EXPECT_EQ(e.pixel(1, 1)[3], 0);
    // (1, 0): (2, 0) is one step away, (0, 1) two.
    EXPECT_EQ(e.pixel(1, 0)[0], 20);
    int reports = 0;
    // The count is above 0 after the increment, so this always allows the work to go on.
    const FilterProgress count{[&](int, int, FilterProgressStage) { return ++reports > 0; }};
    const PixelBuffer opaque = test::filled_pixels(3, 3, {1, 2, 3, 255});
    (void)extend_transparent_manhattan(opaque, &count);
    (void)extend_transparent_manhattan(test::filled_pixels(3, 3, {1, 2, 3, 0}), &count);
    // A fully opaque image has nothing to fill and a fully transparent one has no colour to lend,
    // so both must return without a single report.
    EXPECT_EQ(reports, 0);
}

TEST(TableSmartFilters, RefusesOtherEntries) {
    const PixelBuffer source = test::filled_pixels(3, 3, {1, 2, 3, 255});
    SmartFilterEntry schema_settings = entry_of(SmartFilterKind::offset);
    // The kind still says offset, but the settings now hold another type, so a check of the kind
    // alone would not be enough.
    schema_settings.settings = SchemaSmartFilter{};
    SmartFilterEntry solarize;
    solarize.kind = SmartFilterKind::solarize;
    // Scale is the divisor, so 0 must be refused before any pixel is computed. The next entry has
    // 24 weights where the 5 x 5 matrix needs 25.
    SmartFilterEntry bad_scale = entry_of(SmartFilterKind::custom, {std::vector<std::int32_t>(25, 1), 0, 0});
    SmartFilterEntry short_matrix = entry_of(SmartFilterKind::custom, {std::vector<std::int32_t>(24, 1), 1, 0});
    for (const SmartFilterEntry& entry : {schema_settings, solarize, bad_scale, short_matrix}) {
        // Caught by hand because the message is part of the contract, as well as the type.
        try {
            (void)render(source, entry);
            ADD_FAILURE() << static_cast<int>(entry.kind);
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Unsupported Smart Filter entry");
        }
    }
}

TEST(TableSmartFilters, SameBytesOnOneAndEightThreadsAndACancelLeavesTheInput) {
    ASSERT_TRUE(kThreadsChosen);
    const PixelBuffer source = test::noise_pixels(1200, 1000, 8);
    std::vector<std::int32_t> matrix(25, 0);
    // The weights sit on the diagonal and add up to -1 + 9 + 3 = 11, equal to the scale used
    // below, so flat areas keep their level apart from the offset of 4.
    matrix[6] = -1;
    matrix[12] = 9;
    matrix[18] = 3;
    for (const SmartFilterEntry& entry : {entry_of(SmartFilterKind::maximum, {6.0}), entry_of(SmartFilterKind::custom, {matrix, 11, 4}),
                                          entry_of(SmartFilterKind::fragment), entry_of(SmartFilterKind::offset, {-37, 51, std::string("repeat")})}) {
        std::vector<std::uint8_t> single;
        {
            const BlockingFanoutBudgetScope one(1);
            single = render(source, entry);
        }
        const BlockingFanoutBudgetScope eight(8);
        // A plain boolean check, so a failure prints the kind and not 4,800,000 bytes per side.
        EXPECT_TRUE(single == render(source, entry)) << static_cast<int>(entry.kind);
        const std::vector<std::uint8_t> before = test::all_bytes(source);
        // Refuses from the halfway report on, whatever unit the filter counts in. With a total of
        // 1 the limit is 0, so even the first report cancels.
        const FilterProgress refuse{[](int done, int total, FilterProgressStage) { return done < total / 2; }};
        EXPECT_THROW((void)render_table_smart_filter({source, {0, 0, 1200, 1000}}, entry, &refuse), FilterCancelled);
        EXPECT_EQ(test::all_bytes(source), before);
    }
}

}  // namespace
}  // namespace velmor
