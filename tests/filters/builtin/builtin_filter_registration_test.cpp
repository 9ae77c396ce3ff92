/*
 * Exercises the registered built-in filters through the two ways of applying them. Applying by id
 * runs a starter with settings of its own and accepts 8-bit buffers only, while applying an
 * invocation runs the executor with explicit parameters, reports progress and can be cancelled.
 * The fixture fills a registry, the helpers build small buffers, and the tests compare exact
 * bytes, so a change in rounding or edge handling shows up here. Progress callbacks return true to
 * go on and false to stop.
 */
#include "filters/builtin/builtin_filter_registration.h"

#include "filters/builtin/builtin_filter_catalog.h"
#include "filters/builtin/builtin_filter_executor.h"
#include "filters/filter_registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velmor {
namespace {

constexpr PixelFormat kRgba16{ColorMode::rgb, BitDepth::u16, 4};

// Builds an image one pixel high whose width follows from the data: 8 bytes of RGBA give 2 × 1.
// The length must be a whole multiple of the channel count and the format 8-bit, since the copy
// fills the buffer without checking its size.
PixelBuffer row_of(const std::vector<std::uint8_t>& bytes, PixelFormat format = PixelFormat::rgba8()) {
    const int channels = format.channel_count;
    PixelBuffer buffer(static_cast<int>(bytes.size()) / channels, 1, format);
    std::copy(bytes.begin(), bytes.end(), buffer.mutable_bytes().begin());
    return buffer;
}

std::vector<std::uint8_t> bytes_of(const PixelBuffer& buffer) {
    const auto& bytes = buffer.const_bytes();
    return {bytes.begin(), bytes.end()};
}

// Fills the buffer with scrambled but repeatable bytes, the first two being 0 and 187. Alpha
// varies along with the colours, so a filter that overwrites or mixes alpha cannot pass a check
// that alpha is kept.
PixelBuffer patterned(int width, int height) {
    PixelBuffer buffer(width, height, PixelFormat::rgba8());
    std::vector<std::uint8_t>& bytes = buffer.mutable_bytes();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 2654435761U) >> 13);
    }
    return buffer;
}

// GoogleTest constructs the fixture anew for each test, so the second registration attempted in
// one test cannot affect the others.
struct Registered : testing::Test {
    FilterRegistry registry;
    Registered() { register_builtin_filters(registry); }
};

TEST_F(Registered, ListsTheFiftySevenIdsInOrderWithTheirNames) {
    const std::vector<FilterDefinition>& filters = registry.filters();
    ASSERT_EQ(filters.size(), 57U);
    for (std::size_t i = 0; i < filters.size(); ++i) {
        // Registration order must follow the catalog's id list, because the two are compared index
        // by index.
        EXPECT_EQ(filters[i].id, builtin_filter_ids()[i]);
        EXPECT_TRUE(filters[i].default_apply);
        EXPECT_TRUE(filters[i].catalog.executor) << filters[i].id;
    }
    const std::pair<const char*, const char*> names[] = {
        {"velmor.filters.sepia", "Vintage Sepia"},      {"velmor.filters.pixelate", "Pixel Mosaic"},
        {"velmor.filters.film_grain", "Analog Grain"},  {"velmor.filters.vignette", "Lens Vignette"},
        {"velmor.filters.invert", "Invert"},            {"velmor.filters.lens_flare", "Lens Flare"},
        {"velmor.filters.brightness_contrast", "Brightness/Contrast"},
    };
    for (const auto& [id, name] : names) {
        ASSERT_NE(registry.find(id), nullptr) << id;
        EXPECT_EQ(registry.find(id)->display_name, name);
    }
    // Lookup takes the whole id: neither a trailing space nor a missing prefix is forgiven.
    EXPECT_EQ(registry.find("velmor.filters.blur "), nullptr);
    EXPECT_EQ(registry.find("blur"), nullptr);
    // Registering again must fail on an id that is already taken and leave the list at 57 entries,
    // not partly doubled.
    try {
        register_builtin_filters(registry);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Filter identifier is already registered");
    }
    EXPECT_EQ(registry.filters().size(), 57U);
}

TEST_F(Registered, StartersKeepTheirOwnFixedSettings) {
    struct Case {
        const char* id;
        std::vector<std::uint8_t> pixels;
        std::vector<std::uint8_t> expected;
        // The default lets most cases leave out the format; the gray and RGB cases name theirs,
        // which also changes how many pixels row_of makes from the bytes.
        PixelFormat format = PixelFormat::rgba8();
    };
    // Worked values for the less obvious rows. Posterize steps up between 63 and 64, from 0 to 85.
    // In the box blur the left pixel samples itself twice and its neighbour once, so alpha is (255
    // + 255 + 0) / 3 = 170, and the right one gets (255 + 0 + 0) / 3 = 85; the transparent blue
    // has no weight, so both stay pure red. The vignette ends are 200 × 0.45 = 90. Gray for (1, 2,
    // 3) is about 1.8 with the usual luma weights and is cut to 1, not rounded to 2.
    const Case cases[] = {
        // Luma 128 or more: (127, 127, 127) is black, (128, 128, 128) white.
        {"velmor.filters.threshold", {127, 127, 127, 9, 128, 128, 128, 9}, {0, 0, 0, 9, 255, 255, 255, 9}},
        {"velmor.filters.posterize", {63, 64, 255, 0}, {0, 85, 255, 0}},
        {"velmor.filters.invert", {10, 20, 30, 40}, {245, 235, 225, 40}},
        {"velmor.filters.invert", {10, 200}, {245, 55}, PixelFormat::gray8()},
        {"velmor.filters.grayscale", {10, 200}, {10, 200}, PixelFormat::gray8()},
        {"velmor.filters.sepia", {255, 255, 255, 1}, {255, 255, 238, 1}},
        {"velmor.filters.brightness_contrast", {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"velmor.filters.sharpen", {200, 100, 50, 255}, {200, 100, 50, 255}},
        // The 3 × 3 premultiplied mean with clamped coordinates writes the
        // mean alpha of its samples.
        {"velmor.filters.box_blur", {255, 0, 0, 255, 0, 0, 255, 0}, {255, 0, 0, 170, 255, 0, 0, 85}},
        {"velmor.filters.motion_blur", {40, 50, 60, 70}, {40, 50, 60, 70}},
        {"velmor.filters.unsharp_mask", {40, 50, 60, 70, 40, 50, 60, 70}, {40, 50, 60, 70, 40, 50, 60, 70}},
        // Centre (1, 0), D = 1: the ends keep 45 percent.
        {"velmor.filters.vignette", {200, 200, 200, 7, 200, 200, 200, 7, 200, 200, 200, 7},
         {90, 90, 90, 7, 200, 200, 200, 7, 90, 90, 90, 7}},
        {"velmor.filters.vignette", {10, 20, 30, 40}, {10, 20, 30, 40}},
        {"velmor.filters.edge_detect", {50, 60, 70, 80, 50, 60, 70, 80}, {0, 0, 0, 80, 0, 0, 0, 80}},
        {"velmor.filters.glowing_edges", {50, 60, 70, 80}, {0, 0, 0, 80}},
        {"velmor.filters.emboss", {50, 60, 70, 80, 50, 60, 70, 80}, {128, 128, 128, 80, 128, 128, 128, 80}},
        {"velmor.filters.pixelate", {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"velmor.filters.grayscale", {1, 2, 3}, {1, 1, 1}, PixelFormat::rgb8()},
    };
    for (const Case& c : cases) {
        PixelBuffer pixels = row_of(c.pixels, c.format);
        registry.apply(c.id, pixels);
        EXPECT_EQ(bytes_of(pixels), c.expected) << c.id;
    }
    // Applying by id refuses 16-bit buffers for the whole catalog with one shared message.
    // Applying an invocation does take them, as the deep routine test below relies on.
    PixelBuffer deep(2, 2, kRgba16);
    EXPECT_THROW(registry.apply("velmor.filters.brightness_contrast", deep), std::invalid_argument);
    EXPECT_THROW(registry.apply("velmor.filters.flame", deep), std::invalid_argument);
    for (const std::string_view id : builtin_filter_ids()) {
        try {
            registry.apply(id, deep);
            // Reached only if apply returned without throwing; it records the id and lets the loop
            // go on to the remaining filters.
            ADD_FAILURE() << id;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Starter built-in filters support UInt8 buffers only") << id;
        }
    }
}

TEST_F(Registered, CloudsStarterIsWhiteWhereTheNoiseIsHigh) {
    PixelBuffer pixels = patterned(40, 30);
    registry.apply("velmor.filters.clouds", pixels);
    // Checks a coarse grid of 25 pixels instead of all 1200. The strides reach both the top left
    // corner and the last columns and rows.
    for (int y = 0; y < 30; y += 7) {
        for (int x = 0; x < 40; x += 9) {
            const std::uint8_t* p = pixels.data().data() + (static_cast<std::size_t>(y) * 40 + x) * 4;
            // Recomputes the expected gray straight from the noise function, so the starter must
            // use these same arguments and round to the nearest level. The expected alpha of 255
            // shows that the patterned source is replaced, not blended.
            const long k = std::lround(255.0 * filter_cloud_noise(x, y, 96, 6, 40, 1));
            EXPECT_EQ(std::vector<long>(p, p + 4), (std::vector<long>{k, k, k, 255})) << x << "," << y;
        }
    }
}

TEST_F(Registered, LookStartersChangeColourButNotAlphaAndRepeat) {
    for (const char* id : {"velmor.filters.soft_glow", "velmor.filters.punchy_color", "velmor.filters.noir",
                           "velmor.filters.cinematic_matte", "velmor.filters.vintage_fade",
                           "velmor.filters.auto_tone", "velmor.filters.auto_contrast", "velmor.filters.auto_color",
                           "velmor.filters.twirl", "velmor.filters.wave", "velmor.filters.pinch_bloat",
                           "velmor.filters.radial_blur", "velmor.filters.color_halftone"}) {
        // Two copies of one source are filtered separately: equal results mean the starter carries
        // no state from one run to the next, and a difference from the source means it did
        // something.
        const PixelBuffer start = patterned(12, 9);
        PixelBuffer a = start;
        PixelBuffer b = start;
        registry.apply(id, a);
        registry.apply(id, b);
        EXPECT_EQ(bytes_of(a), bytes_of(b)) << id;
        EXPECT_NE(bytes_of(a), bytes_of(start)) << id;
        // The warps and the radial blur take samples from other positions, alpha included, so
        // alpha may change at a given pixel. The remaining filters in the list must leave it
        // alone.
        if (std::string_view(id).find("twirl") == std::string_view::npos &&
            std::string_view(id).find("wave") == std::string_view::npos &&
            std::string_view(id).find("pinch") == std::string_view::npos &&
            std::string_view(id).find("radial") == std::string_view::npos) {
            for (std::size_t i = 3; i < bytes_of(a).size(); i += 4) {
                ASSERT_EQ(bytes_of(a)[i], bytes_of(start)[i]) << id << " alpha at " << i;
            }
        }
    }
}

// For these ids the starter has no settings of its own: applying by id must equal applying the
// default invocation with black as foreground and white as background. Changing either side alone
// breaks the match.
TEST_F(Registered, CatalogDefaultsRunTheDefaultInvocationThroughTheExecutor) {
    for (const char* id : {"velmor.filters.diffuse", "velmor.filters.find_edges", "velmor.filters.solarize",
                           "velmor.filters.trace_contour", "velmor.filters.difference_clouds", "velmor.filters.wind",
                           "velmor.filters.tiles", "velmor.filters.extrude", "velmor.filters.fibers",
                           "velmor.filters.flame", "velmor.filters.lens_flare"}) {
        PixelBuffer by_starter = patterned(9, 7);
        PixelBuffer by_invocation = by_starter;
        registry.apply(id, by_starter);
        registry.apply(registry.default_invocation(id, RgbColor{0, 0, 0}, RgbColor{255, 255, 255}), by_invocation);
        EXPECT_EQ(bytes_of(by_starter), bytes_of(by_invocation)) << id;
    }
}

TEST_F(Registered, FilmGrainIsAPureFunctionOfPosition) {
    PixelBuffer first = patterned(33, 17);
    PixelBuffer second = first;
    const std::vector<std::uint8_t> before = bytes_of(first);
    registry.apply("velmor.filters.film_grain", first);
    // The second run starts from the same pixels, so equal output rules out a random seed or a
    // counter that moves on between calls.
    registry.apply("velmor.filters.film_grain", second);
    EXPECT_EQ(bytes_of(first), bytes_of(second));
    const std::vector<std::uint8_t> after = bytes_of(first);
    bool moved = false;
    for (std::size_t i = 0; i < after.size(); ++i) {
        // The bytes are promoted to int before subtracting, so a darkened sample gives a negative
        // difference instead of wrapping around.
        const int d = after[i] - before[i];
        if (i % 4 == 3) {
            EXPECT_EQ(d, 0) << "alpha kept";
        } else {
            EXPECT_LE(std::abs(d), 15);
            moved = moved || d != 0;
        }
    }
    // Without this, a filter that changed nothing would satisfy the limit of 15 levels.
    EXPECT_TRUE(moved);
}

// The executor's routines through FilterRegistry::apply with an invocation.
TEST_F(Registered, RoutinesReportTheirPhasesAndStopWhenRefused) {
    struct Case {
        const char* id;
        int total_rows_factor;  // reports run to factor × height
    };
    // Each pass over the image counts its rows towards one running total. With a height of 5 the
    // totals are 10 for invert, 15 for auto tone, 20 for auto colour and 5 for threshold.
    const Case cases[] = {{"velmor.filters.invert", 2}, {"velmor.filters.auto_tone", 3},
                          {"velmor.filters.auto_color", 4}, {"velmor.filters.threshold", 1}};
    for (const Case& c : cases) {
        const FilterInvocation invocation = registry.default_invocation(c.id, RgbColor{0, 0, 0}, RgbColor{255, 255, 255});
        PixelBuffer pixels = patterned(6, 5);
        // Starts below zero so that a first report of 0 rows done still counts as not going
        // backwards.
        int last_done = -1;
        int last_total = 0;
        const FilterProgress progress{[&](int done, int total, FilterProgressStage) {
            EXPECT_GE(done, last_done) << c.id;
            last_done = done;
            last_total = total;
            return true;
        }};
        registry.apply(invocation, pixels, &progress);
        EXPECT_EQ(last_total, 5 * c.total_rows_factor) << c.id;
        EXPECT_EQ(last_done, last_total) << c.id;

        PixelBuffer stopped = patterned(6, 5);
        int calls = 0;
        // Answers true twice and false the third time. The routine has to turn that refusal into
        // FilterCancelled, so even the single pass of threshold must report at least three times
        // over 5 rows.
        const FilterProgress refuse{[&](int, int, FilterProgressStage) { return ++calls < 3; }};
        EXPECT_THROW(registry.apply(invocation, stopped, &refuse), FilterCancelled) << c.id;
    }
}

TEST_F(Registered, DeepRoutinesMatchTheEightBitOnesWhereValuesAreExact) {
    // Threshold and posterize decide on whole values, so 16-bit pixels of
    // whole 8-bit values give the 8-bit answers.
    PixelBuffer eight = patterned(16, 4);
    PixelBuffer sixteen(16, 4, kRgba16);
    const std::vector<std::uint8_t> source = bytes_of(eight);
    auto* wide = reinterpret_cast<std::uint16_t*>(sixteen.mutable_bytes().data());
    for (std::size_t i = 0; i < source.size(); ++i) {
        // Multiplying by 257 maps 0 to 0 and 255 to 65535 exactly, so whole 8-bit levels stay
        // whole at 16 bits. Invert keeps this too: 65535 - 257v = 257(255 - v).
        wide[i] = static_cast<std::uint16_t>(source[i] * 257);
    }
    for (const char* id : {"velmor.filters.threshold", "velmor.filters.posterize", "velmor.filters.invert"}) {
        const FilterInvocation invocation = registry.default_invocation(id, RgbColor{0, 0, 0}, RgbColor{255, 255, 255});
        PixelBuffer a = eight;
        PixelBuffer b = sixteen;
        registry.apply(invocation, a);
        registry.apply(invocation, b);
        const std::vector<std::uint8_t> narrow = bytes_of(a);
        // Indexes samples, not bytes: the wide buffer has twice the bytes but the same number of
        // samples as the narrow one.
        const auto* result = reinterpret_cast<const std::uint16_t*>(b.const_bytes().data());
        for (std::size_t i = 0; i < narrow.size(); ++i) {
            ASSERT_EQ(result[i], narrow[i] * 257) << id << " sample " << i;
        }
    }
}

FilterInvocation look(const FilterRegistry& registry, const char* id, std::int64_t amount) {
    FilterInvocation invocation = registry.default_invocation(id, RgbColor{0, 0, 0}, RgbColor{255, 255, 255});
    // Replaces the default amount, which is already in the map; a plain insert would leave the old
    // value in place.
    invocation.parameters.insert_or_assign("amount", amount);
    return invocation;
}

TEST_F(Registered, LooksRunTheirPhasesAndAmountZeroKeepsThePixels) {
    // The number beside each id is how many phases the look reports. Each phase counts for 1000
    // units here, not for its rows, so soft glow ends at 6000 of 6000.
    const std::pair<const char*, int> looks[] = {{"velmor.filters.soft_glow", 6},
                                                 {"velmor.filters.punchy_color", 4},
                                                 {"velmor.filters.noir", 5},
                                                 {"velmor.filters.cinematic_matte", 5},
                                                 {"velmor.filters.vintage_fade", 7}};
    const PixelBuffer source = patterned(13, 9);
    for (const auto& [id, phases] : looks) {
        PixelBuffer kept = source;
        // An amount of 0 must return the source byte for byte, so the blend back towards the
        // original may not introduce any rounding of its own.
        registry.apply(look(registry, id, 0), kept);
        EXPECT_EQ(bytes_of(kept), bytes_of(source)) << id;

        PixelBuffer changed = source;
        int last = -1;
        int total = 0;
        const FilterProgress progress{[&](int done, int of, FilterProgressStage) {
            EXPECT_GE(done, last) << id;
            last = done;
            total = of;
            return true;
        }};
        registry.apply(look(registry, id, 100), changed, &progress);
        EXPECT_NE(bytes_of(changed), bytes_of(source)) << id;
        EXPECT_EQ(total, phases * 1000) << id;
        EXPECT_EQ(last, phases * 1000) << id;
    }
    PixelBuffer noir = source;
    registry.apply(look(registry, "velmor.filters.noir", 100), noir);
    const std::vector<std::uint8_t> bytes = bytes_of(noir);
    // At full amount noir leaves no colour: the three channels of a pixel must be equal, with
    // alpha still that of the source.
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        ASSERT_EQ(bytes[i], bytes[i + 1]);
        ASSERT_EQ(bytes[i], bytes[i + 2]);
        ASSERT_EQ(bytes[i + 3], bytes_of(source)[i + 3]) << "alpha kept";
    }
}

TEST_F(Registered, VignetteDarkensTowardsTheFarthestCorner) {
    FilterInvocation full = registry.default_invocation("velmor.filters.vignette", RgbColor{0, 0, 0}, RgbColor{255, 255, 255});
    full.parameters.insert_or_assign("strength", std::int64_t{100});
    PixelBuffer white(5, 3, PixelFormat::rgba8());
    // Sets alpha to 255 along with the colours, which the alpha check below depends on.
    white.clear(255);
    registry.apply(full, white);
    // In a 5 × 3 image the centre is (2, 1) and the corners lie equally far from it, so opposite
    // corners both lose everything at strength 100.
    EXPECT_EQ(white.pixel(0, 0)[0], 0) << "the farthest corner turns black";
    EXPECT_EQ(white.pixel(4, 2)[2], 0);
    EXPECT_EQ(white.pixel(2, 1)[1], 255) << "the centre keeps its colour";
    EXPECT_EQ(white.pixel(0, 0)[3], 255) << "alpha kept";

    // A single pixel is its own centre and has no farthest distance to measure against. The filter
    // has to leave it as it is, and does so without a single progress report.
    PixelBuffer one = row_of({9, 8, 7, 6});
    int reports = 0;
    // The count is above zero as soon as it is raised, so this callback counts the reports and
    // never asks for a stop.
    const FilterProgress count{[&](int, int, FilterProgressStage) { return ++reports > 0; }};
    registry.apply(full, one, &count);
    EXPECT_EQ(bytes_of(one), (std::vector<std::uint8_t>{9, 8, 7, 6}));
    EXPECT_EQ(reports, 0);
}

}  // namespace
}  // namespace velmor
