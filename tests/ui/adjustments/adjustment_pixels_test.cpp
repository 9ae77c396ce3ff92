// Destructive adjustments of a layer's pixels under a selection: progress
// and cancellation on the serial path, row spans without a receiver, regions,
// soft edges, depths, and buffers they must leave alone.

#include <gtest/gtest.h>

#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "core/adjust/deep_adjuster.h"
#include "core/model/sample_access.h"
#include "core/process/thread_start.h"
#include "core/process/worker_threads.h"
#include "support/scoped_env.h"
#include "ui/adjustments/adjustment_pixels.h"
#include "ui/adjustments/adjustment_pixels_p.h"

namespace velmor::ui {
namespace {

namespace detail = adjustment_pixels_detail;

// Both are 8-bit RGB. The fourth channel is alpha, which the adjustments below must carry through;
// the three-channel form has none, so its pixels are three bytes apart.
constexpr PixelFormat rgba8{ColorMode::rgb, BitDepth::u8, 4};
constexpr PixelFormat rgb8{ColorMode::rgb, BitDepth::u8, 3};

using Report = std::tuple<int, int, FilterProgressStage>;

// Every pixel of the buffer set to the same bytes.
PixelBuffer filled(int width, int height, PixelFormat format, std::vector<std::uint8_t> pixel) {
    PixelBuffer buffer(width, height, format);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The vector must hold exactly one pixel of the format: a longer one spills into the
            // next pixel and, at the last pixel, past the end of the row, while a shorter one
            // leaves bytes unset.
            std::memcpy(buffer.pixel(x, y), pixel.data(), pixel.size());
        }
    }
    return buffer;
}

// A buffer whose bytes vary with position, so mixed-up rows show.
PixelBuffer ramp(int width, int height, PixelFormat format) {
    PixelBuffer buffer(width, height, format);
    std::uint8_t* bytes = buffer.data().data();
    for (std::size_t i = 0; i < buffer.byte_size(); ++i) {
        // Multiplying by a large odd constant and keeping bits 13 to 20 scatters the values: bytes
        // 0, 1 and 2 become 0, 187 and 119. In a float buffer these are arbitrary bit patterns,
        // possibly NaN, so results built from a ramp are compared as bytes and not as numbers.
        bytes[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    }
    return buffer;
}

// Returns raw storage bytes, not channel values: a four-channel u16 pixel gives eight of them.
// Comparing two such vectors is therefore an exact, bitwise check at any depth.
std::vector<std::uint8_t> pixel_at(const PixelBuffer& pixels, int x, int y) {
    const std::uint8_t* p = pixels.pixel(x, y);
    return {p, p + bytes_per_pixel(pixels.format())};
}

// A straight line falling from (0, 255) to (255, 0), so v becomes 255 - v. The recurring colour
// (200, 100, 50) turns into (55, 155, 205).
CurvesAdjustment inverting_curves() {
    CurvesAdjustment curves;
    curves.rgb = {{0, 255}, {255, 0}};
    return curves;
}

HueSaturationSettings hue_shift(int degrees) {
    HueSaturationSettings settings;
    settings.hue_shift = degrees;
    settings.saturation_delta = 20;
    return settings;
}

// The mask has one coverage byte per pixel of the bounds, which are in document coordinates like
// the layer rectangles passed beside it. Region and mask cover the same rectangle, so coverage
// alone decides how strongly a pixel inside it changes.
FilterSelection soft_selection(Rect bounds, std::uint8_t coverage) {
    FilterSelection selection;
    selection.region = QRegion(bounds.x, bounds.y, bounds.width, bounds.height);
    selection.mask_bounds = bounds;
    selection.mask = PixelBuffer(bounds.width, bounds.height, PixelFormat::gray8());
    selection.mask.clear(coverage);
    return selection;
}

TEST(AdjustmentPixels, WithAReceiverRowsRunInOrderAndARefusalLeavesTheBufferAlone) {
    PixelBuffer buffer = filled(1200, 900, rgba8, {200, 100, 50, 255});  // large enough for spans
    std::vector<Report> reports;
    std::set<std::thread::id> threads;
    // The lambda writes to two local containers without a lock. That holds because a call with a
    // receiver stays on the calling thread, which the check on the collected thread ids confirms.
    const FilterProgress listener{[&](int done, int total, FilterProgressStage stage) {
        reports.emplace_back(done, total, stage);
        threads.insert(std::this_thread::get_id());
        return true;
    }};
    apply_curves_to_pixels(buffer, {0, 0, 1200, 900}, {}, inverting_curves(), &listener);
    // One report comes before the first row and one after each row, so 900 rows give 901 reports,
    // from (0, 900) to (900, 900).
    ASSERT_EQ(reports.size(), 901U);
    for (int y = 0; y <= 900; ++y) {
        EXPECT_EQ(reports[static_cast<std::size_t>(y)], Report(y, 900, FilterProgressStage::Filtering));
    }
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
    EXPECT_EQ(pixel_at(buffer, 1199, 899), (std::vector<std::uint8_t>{55, 155, 205, 255}));

    // Refused at once, with and without a soft selection: no row changes.
    const FilterProgress refusal{[](int, int, FilterProgressStage) { return false; }};
    // An empty selection means the whole layer and takes the direct path, while a soft one has to
    // mix by coverage. Both must ask the receiver before they write anything.
    for (const FilterSelection& selection : {FilterSelection{}, soft_selection({10, 10, 100, 100}, 128)}) {
        PixelBuffer untouched = ramp(64, 48, rgba8);
        const PixelBuffer before(untouched);
        // Copied buffers can share storage until one is written, so the bytes are also copied into
        // a vector of their own. A write that wrongly went through shared storage would change
        // both buffers alike and stay hidden if they were compared with each other.
        const std::vector<std::uint8_t> bytes(before.data().begin(), before.data().end());
        EXPECT_THROW(apply_levels_to_pixels(untouched, {0, 0, 64, 48}, selection, LevelsAdjustment{}, &refusal),
                     FilterCancelled);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), untouched.data().begin(), untouched.data().end()));
    }
}

TEST(AdjustmentPixels, WholeBuffersSplitIntoSpansOf128RowsOrMore) {
    // When the variable is set to 1 the count drops to one span, as the inner scope shows, so the
    // other cases need it out of the way.
    const test::ScopedEnv threaded("VELMOR_RENDER_SINGLE_THREADED", nullptr);
    const int workers = hardware_worker_threads();
    // 999,000 pixels stay in one span, while 1,000,000 may be split. Thread start-up is thus left
    // out for smaller buffers whatever their row count.
    EXPECT_EQ(detail::whole_buffer_span_count(1000, 999), 1);
    // 1000 rows hold seven full groups of 128, so seven is the limit here even on a machine with
    // more workers.
    EXPECT_EQ(detail::whole_buffer_span_count(1000, 1000), std::clamp(workers, 1, 7));
    EXPECT_EQ(detail::whole_buffer_span_count(4000, 300), std::min(workers, 2));
    // The rows would allow 781 spans, but the count stops at 16. The area, 10,000,000,000 pixels,
    // does not fit in a 32-bit int, so this also needs the size test to be done in a wider type.
    EXPECT_EQ(detail::whole_buffer_span_count(100000, 100000), std::clamp(workers, 1, 16));
    {
        const test::ScopedEnv single("VELMOR_RENDER_SINGLE_THREADED", "1");
        EXPECT_EQ(detail::whole_buffer_span_count(4000, 300), 1);
    }

    // 4000 x 300 in two spans: rows 0..149 on one thread, 150..299 on another.
    PixelBuffer buffer(4000, 300, rgba8);
    // The row function runs on several threads at once, and inserting into a std::map is not
    // thread-safe, so each insertion takes this lock.
    std::mutex guard;
    std::map<int, std::thread::id> row_threads;
    // The column range is half-open, 0 to 4000 for a full row. The final argument asks for two
    // spans directly, so the result does not depend on the worker count.
    detail::apply_row_spans_in_parallel(buffer, [&](int y, int x0, int x1) {
        EXPECT_EQ(x0, 0);
        EXPECT_EQ(x1, 4000);
        const std::lock_guard lock(guard);
        row_threads[y] = std::this_thread::get_id();
    }, 2);
    ASSERT_EQ(row_threads.size(), 300U);
    for (int y = 0; y < 300; ++y) {
        EXPECT_EQ(row_threads[y], row_threads[y < 150 ? 0 : 150]) << y;
    }
    // A thread id may be reused once its thread has ended and been joined. Two differing ids
    // therefore rely on both threads being started before the first is joined.
    EXPECT_NE(row_threads[0], row_threads[150]);
    // The calling thread takes no rows itself; a row function must not depend on the caller's
    // thread-local state.
    EXPECT_NE(row_threads[0], std::this_thread::get_id());
}

TEST(AdjustmentPixels, SpansGiveTheSerialBytesAtEveryDepth) {
    const test::ScopedEnv threaded("VELMOR_RENDER_SINGLE_THREADED", nullptr);
    const FilterProgress listener{[](int, int, FilterProgressStage) { return true; }};
    const FilterSelection region_only = [] {
        FilterSelection selection;
        // Two overlapping rectangles make a region whose columns vary by row: 0 to 19 in rows 0 to
        // 4, 0 to 1102 in rows 5 to 19, and 3 to 1102 in rows 20 to 994. A split that used the
        // bounding box would touch pixels outside it.
        selection.region = QRegion(3, 5, 1100, 990) + QRegion(0, 0, 20, 20);
        return selection;
    }();
    for (const PixelFormat format : {rgba8, rgb8, PixelFormat{ColorMode::rgb, BitDepth::u16, 4},
                                     PixelFormat{ColorMode::rgb, BitDepth::f32, 3}}) {
        for (const FilterSelection& selection : {FilterSelection{}, region_only}) {
            const PixelBuffer source = ramp(1111, 1003, format);
            PixelBuffer spans = source;
            PixelBuffer serial = source;
            // The two calls differ in the listener alone. Without one the rows may be shared among
            // threads; with one they run serially and serve as the reference.
            apply_hue_saturation_to_pixels(spans, {0, 0, 1111, 1003}, selection, hue_shift(40));
            apply_hue_saturation_to_pixels(serial, {0, 0, 1111, 1003}, selection, hue_shift(40), &listener);
            EXPECT_TRUE(std::equal(spans.data().begin(), spans.data().end(), serial.data().begin()))
                << static_cast<int>(format.depth) << " " << selection.region.isEmpty();
            // Equal results would also come from two calls that did nothing, so the output must
            // differ from the source too.
            EXPECT_FALSE(std::equal(spans.data().begin(), spans.data().end(), source.data().begin()));
        }
    }
}

TEST(AdjustmentPixels, ThreadsThatCannotStartFailAfterTheStartedSpansEnd) {
    // Two spans asked for directly: the split does not depend on this machine's core count.
    PixelBuffer buffer = filled(1000, 1000, rgb8, {1, 2, 3});
    // The pointer and stride are read once, before any thread starts. The row function then works
    // on plain memory, and no two spans write the same row.
    std::uint8_t* const bytes = buffer.data().data();
    const std::size_t stride = buffer.stride_bytes();
    const detail::RowFunction invert = [bytes, stride](int y, int x0, int x1) {
        std::uint8_t* row = bytes + static_cast<std::size_t>(y) * stride;
        // Columns become byte offsets here: an rgb8 pixel takes three bytes, so columns 0 to 1000
        // are bytes 0 to 3000 of the row.
        for (int i = x0 * 3; i < x1 * 3; ++i) {
            row[i] = static_cast<std::uint8_t>(255 - row[i]);
        }
    };
    // Set up so that the first thread starts and the second start fails, which leaves one span
    // running when the error arises.
    fail_band_thread_starts(1, 1);
    try {
        detail::apply_row_spans_in_parallel(buffer, invert, 2);
        ADD_FAILURE() << "no error";
    } catch (const std::system_error& error) {
        EXPECT_TRUE(std::string_view(error.what()).starts_with("thread constructor failed")) << error.what();
    }
    // The injected failure is process-wide state and would reach later tests, so it is switched
    // off before the results are checked.
    fail_band_thread_starts(0);
    // Reading here is free of a data race because the call waits for the started span before it
    // throws. With two spans of 500 rows, row 0 belongs to the first and row 999 to the second.
    // Work already done is not rolled back, so a caller that catches this error holds a partly
    // adjusted buffer.
    EXPECT_EQ(pixel_at(buffer, 0, 0), (std::vector<std::uint8_t>{254, 253, 252}));  // the first span ran
    EXPECT_EQ(pixel_at(buffer, 0, 999), (std::vector<std::uint8_t>{1, 2, 3}));      // the second never started
}

TEST(AdjustmentPixels, RegionsAdjustOnlyTheirOverlapWithTheLayer) {
    std::vector<Report> reports;
    const FilterProgress listener{[&](int done, int total, FilterProgressStage stage) {
        reports.emplace_back(done, total, stage);
        return true;
    }};
    // The layer lies at (100, 50); the region reaches past its top left corner.
    FilterSelection selection;
    // The region covers x 90 to 102 and y 40 to 51. Against a layer starting at (100, 50) that
    // leaves three columns and two rows, which are columns 0 to 2 and rows 0 to 1 of the buffer.
    selection.region = QRegion(90, 40, 13, 12);
    PixelBuffer buffer = filled(8, 6, rgb8, {200, 100, 50});
    apply_curves_to_pixels(buffer, {100, 50, 8, 6}, selection, inverting_curves(), &listener);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool inside = x < 3 && y < 2;
            const std::vector<std::uint8_t> expected =
                inside ? std::vector<std::uint8_t>{55, 155, 205} : std::vector<std::uint8_t>{200, 100, 50};
            EXPECT_EQ(pixel_at(buffer, x, y), expected) << x << "," << y;
        }
    }
    // The total counts the rows of the overlap, two, and not the six rows of the layer.
    EXPECT_EQ(reports, (std::vector<Report>{{0, 2, FilterProgressStage::Filtering},
                                            {1, 2, FilterProgressStage::Filtering},
                                            {2, 2, FilterProgressStage::Filtering}}));

    // Wholly outside: nothing changes and the only report is (0, 1).
    reports.clear();
    // A region that misses the layer must not be confused with an empty one, which stands for no
    // selection and would adjust everything.
    selection.region = QRegion(0, 0, 10, 10);
    const PixelBuffer before = buffer;
    apply_curves_to_pixels(buffer, {100, 50, 8, 6}, selection, inverting_curves(), &listener);
    EXPECT_TRUE(std::equal(before.data().begin(), before.data().end(), buffer.data().begin()));
    EXPECT_EQ(reports, (std::vector<Report>{{0, 1, FilterProgressStage::Filtering}}));

    // The region ends at column and row 4 and the layer starts at 5, so touching edges do not
    // overlap.
    EXPECT_TRUE(layer_selection_region(QRegion(0, 0, 5, 5), {5, 5, 5, 5}).isEmpty());
    // An empty region gives an empty result here, although the adjustments read it as the whole
    // layer. Callers have to test for that case before intersecting.
    EXPECT_TRUE(layer_selection_region(QRegion(), {0, 0, 5, 5}).isEmpty());
    EXPECT_TRUE(layer_selection_region(QRegion(0, 0, 5, 5), {0, 0, 0, 5}).isEmpty());
    // The overlap stays in document coordinates: (3, 3, 2, 2), not moved to the layer's origin.
    EXPECT_EQ(layer_selection_region(QRegion(0, 0, 5, 5), {3, 3, 5, 5}), QRegion(3, 3, 2, 2));
}

TEST(AdjustmentPixels, SoftSelectionsMixByCoverage) {
    // The inverted (200, 100, 50) is (55, 155, 205); at 128 it lands half-way.
    struct Case {
        std::uint8_t coverage;
        std::vector<std::uint8_t> before;
        std::vector<std::uint8_t> expected;
    };
    // Coverage 128 weighs the new value by 128/255 and the old one by 127/255: for red, (200 * 127
    // + 55 * 128) / 255 is 127.2, stored as 127, and green's 127.6 becomes 128. In the last case
    // alpha is 0, so there is no visible colour to mix and the pixel comes out as all zeros.
    const std::vector<Case> cases{
        {128, {200, 100, 50, 255}, {127, 128, 128, 255}},
        {255, {200, 100, 50, 255}, {55, 155, 205, 255}},
        {0, {200, 100, 50, 255}, {200, 100, 50, 255}},
        {128, {10, 20, 30, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        PixelBuffer buffer = filled(4, 3, rgba8, c.before);
        // The mask covers the two left columns of the four. Pixel (1, 2) is its last corner and
        // pixel (3, 0) lies beyond it; in the transparent case that outer pixel keeps its colour
        // bytes.
        apply_curves_to_pixels(buffer, {20, 30, 4, 3}, soft_selection({20, 30, 2, 3}, c.coverage),
                               inverting_curves());
        EXPECT_EQ(pixel_at(buffer, 1, 2), c.expected) << int{c.coverage};
        EXPECT_EQ(pixel_at(buffer, 3, 0), c.before) << "outside the mask";
    }
}

TEST(AdjustmentPixels, RestoringOutsideASelectionKeepsOnlyTheRegionEdited) {
    // Buffers of 4 x 2 at (10, 20); edited bytes are 9, unedited 1.
    struct Case {
        const char* name;
        QRegion region;
        int edited_width;
        std::vector<int> edited_columns;  // columns of row 1 that keep 9
    };
    // The first region spans x 8 to 11 and y 21 to 25, which is columns 0 and 1 of row 1. Missing
    // the buffer restores everything, whereas an empty region restores nothing. Differing widths
    // also leave the edited buffer alone; otherwise the last region would keep just column 0.
    const std::vector<Case> cases{
        {"a region across the edge", QRegion(8, 21, 4, 5), 4, {0, 1}},
        {"two rectangles", QRegion(10, 20, 1, 2) + QRegion(13, 21, 1, 1), 4, {0, 3}},
        {"a region missing the buffer", QRegion(0, 0, 5, 5), 4, {}},
        {"an empty region", QRegion(), 4, {0, 1, 2, 3}},
        {"buffers of different widths", QRegion(10, 20, 1, 1), 3, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        PixelBuffer edited = filled(c.edited_width, 2, rgba8, {9, 9, 9, 9});
        const PixelBuffer unedited = filled(4, 2, rgba8, {1, 1, 1, 1});
        restore_pixels_outside_selection(edited, unedited, c.region, {10, 20, 4, 2});
        for (int x = 0; x < edited.width(); ++x) {
            const bool kept = std::find(c.edited_columns.begin(), c.edited_columns.end(), x) != c.edited_columns.end();
            EXPECT_EQ(edited.pixel(x, 1)[0], kept ? 9 : 1) << c.name << ", column " << x;
        }
    }
}

TEST(AdjustmentPixels, BuffersWithoutThreeColourChannelsStayAsTheyAre) {
    // One or two channels are too few for red, green and blue. Code that assumed three would read
    // and write into neighbouring pixels and, at the end, outside the buffer.
    for (const PixelFormat format : {PixelFormat::gray8(), PixelFormat{ColorMode::gray, BitDepth::u8, 2},
                                     PixelFormat{ColorMode::gray, BitDepth::u16, 2}}) {
        PixelBuffer buffer = ramp(7, 5, format);
        const PixelBuffer before(buffer);
        const std::vector<std::uint8_t> bytes(before.data().begin(), before.data().end());
        apply_curves_to_pixels(buffer, {0, 0, 7, 5}, {}, inverting_curves());
        // No integer equals 255 minus itself, so inversion would alter any byte it reached.
        // Unchanged bytes therefore show that it did not run, rather than that it had no effect.
        AdjustmentSettings invert;
        invert.kind = AdjustmentKind::invert;
        apply_adjustment_settings_to_pixels(buffer, {0, 0, 7, 5}, soft_selection({0, 0, 3, 3}, 90), invert);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), buffer.data().begin(), buffer.data().end()));
    }
}

TEST(AdjustmentPixels, LevelsTables) {
    const AdjustmentLut identity = detail::build_levels_luts(LevelsAdjustment{});
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(identity.red[i], i);
        EXPECT_EQ(identity.green[i], i);
        EXPECT_EQ(identity.blue[i], i);
    }
    LevelsAdjustment levels;
    // In order: input black, input white, gamma in hundredths, output black, output white. Inputs
    // 20 to 220 are stretched over 0 to 255, and 120 gives 127.5, rounded to 128.
    levels.master = {20, 220, 100, 0, 255};
    levels.green = {0, 255, 100, 100, 200};
    levels.blue = {300, 10, 5000, 0, 255};  // clamped: 254, 255, gamma 9.99
    const AdjustmentLut lut = detail::build_levels_luts(levels);
    // The master step follows the channel's own step and takes its result unrounded. Green at
    // input 0 leaves its channel step as 100, then (100 - 20) / 200 * 255 gives 102. Rounding in
    // between could shift some entries by one.
    const auto master = [](double x) {
        return static_cast<int>(std::clamp(std::lround(std::clamp((x - 20) / 200, 0.0, 1.0) * 255), 0L, 255L));
    };
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(lut.red[i], master(i)) << i;
        EXPECT_EQ(lut.green[i], master(100 + 100 * (i / 255.0))) << i;
        // With black at 254 and white at 255, inputs up to 254 fall to 0 and 255 stays at 255.
        // Gamma leaves both 0 and 1 as they are, so its clamped value does not show in this table.
        EXPECT_EQ(lut.blue[i], master(i < 255 ? 0 : 255)) << i;
    }
}

TEST(AdjustmentPixels, EveryPathKeepsAlphaAndDeepBuffersUseTheirDomain) {
    struct Case {
        BitDepth depth;
        DeepDomain domain;
    };
    for (const Case c : {Case{BitDepth::u16, DeepDomain::display}, Case{BitDepth::f32, DeepDomain::linear}}) {
        const PixelFormat format{ColorMode::rgb, c.depth, 4};
        PixelBuffer buffer(3, 2, format);
        // Channels use a 0 to 255 scale at every depth, alpha included. The fractional steps of
        // deeper formats are kept in the float.
        const std::array<float, 4> colour{180.0f, 90.0f, 30.0f, 100.0f};
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                store_pixel(format, buffer.pixel(x, y), colour);
            }
        }
        CurvesAdjustment curves;
        curves.rgb = {{0, 0}, {128, 180}, {255, 255}};
        apply_curves_to_pixels(buffer, {0, 0, 3, 2}, {}, curves);
        AdjustmentSettings settings;
        settings.kind = AdjustmentKind::curves;
        settings.curves = curves;
        // The colour as the buffer holds it, adjusted in the depth's domain.
        PixelBuffer expected(1, 1, format);
        // Storing and loading first applies the format's own rounding, so the expected value
        // starts from the same input as the adjustment. Starting from the literal colour could
        // differ in the last bit.
        store_pixel(format, expected.pixel(0, 0), colour);
        const std::array<float, 4> stored = load_pixel(format, expected.pixel(0, 0));
        const std::array<float, 3> want = apply_adjustment_deep({stored[0], stored[1], stored[2]}, settings, c.domain);
        store_pixel(format, expected.pixel(0, 0), {want[0], want[1], want[2], stored[3]});
        EXPECT_EQ(pixel_at(buffer, 2, 1), pixel_at(expected, 0, 0)) << static_cast<int>(c.depth);
        // Makes sure the curve, which lifts 128 to 180, really took effect; the comparison above
        // would also pass if both sides had done nothing.
        EXPECT_GT(load_pixel(format, buffer.pixel(0, 0))[0], stored[0] + 1.0f);
        EXPECT_FLOAT_EQ(load_pixel(format, buffer.pixel(1, 1))[3], stored[3]);
    }
    PixelBuffer eight = filled(2, 2, rgba8, {200, 100, 50, 77});
    // Three adjustments run one after another on the same pixels, so a loss of alpha in any of
    // them shows in the single check that follows.
    apply_hue_saturation_to_pixels(eight, {0, 0, 2, 2}, {}, hue_shift(90));
    apply_color_balance_to_pixels(eight, {0, 0, 2, 2}, {}, ColorBalanceAdjustment{{40, 0, -30}, {}, {}, false});
    apply_levels_to_pixels(eight, {0, 0, 2, 2}, {}, LevelsAdjustment{{10, 240, 150, 0, 255}, {}, {}, {}, {}, {}});
    EXPECT_EQ(pixel_at(eight, 1, 1)[3], 77);
    EXPECT_NE(pixel_at(eight, 1, 1), (std::vector<std::uint8_t>{200, 100, 50, 77}));
}

TEST(AdjustmentPixels, TheCameraRawFilterDevelopsUnderTheSelectionAndNeutralSettingsDoNothing) {
    int reports = 0;
    // The comma expression counts the call and then returns true, so the filter carries on.
    const FilterProgress counting{[&](int, int, FilterProgressStage) { return ++reports, true; }};
    PixelBuffer untouched = filled(3, 2, rgba8, {128, 128, 128, 255});
    const PixelBuffer shared = untouched;
    apply_camera_raw_filter_to_pixels(untouched, {0, 0, 3, 2}, {}, PhotoDevelopParams{}, &counting);
    EXPECT_EQ(reports, 0);
    // The const view is needed because asking a mutable buffer for its data can itself separate it
    // from its copies. Equal addresses then mean the storage is still shared.
    EXPECT_EQ(std::as_const(untouched).data().data(), shared.data().data());  // not even made private

    PhotoDevelopParams brighter;
    brighter.exposure = 1;
    PixelBuffer pixels = filled(4, 1, rgba8, {128, 128, 128, 255});
    // The mask starts one column into the layer, so it covers columns 1 and 2. Column 1 has full
    // coverage and column 2 is lowered to 128.
    FilterSelection half = soft_selection({11, 20, 2, 1}, 255);
    half.mask.pixel(1, 0)[0] = 128;
    apply_camera_raw_filter_to_pixels(pixels, {10, 20, 4, 1}, half, brighter, &counting);
    EXPECT_GT(reports, 0);
    EXPECT_EQ(pixel_at(pixels, 0, 0), (std::vector<std::uint8_t>{128, 128, 128, 255}));
    EXPECT_EQ(pixel_at(pixels, 1, 0), (std::vector<std::uint8_t>{176, 176, 176, 255}));
    // Full strength takes 128 to 176; at coverage 128 the mix is (128 * 127 + 176 * 128) / 255,
    // about 152.1, stored as 152.
    EXPECT_EQ(pixel_at(pixels, 2, 0)[0], 152);
    EXPECT_EQ(pixel_at(pixels, 3, 0), (std::vector<std::uint8_t>{128, 128, 128, 255}));
    // A hard region at an offset.
    PixelBuffer hard = filled(4, 3, rgba8, {128, 128, 128, 255});
    FilterSelection region;
    // Columns 21 and 22 in the document are columns 1 and 2 of a layer starting at 20. Using the
    // region without subtracting the origin would miss the buffer entirely.
    region.region = QRegion(21, 30, 2, 3);
    apply_camera_raw_filter_to_pixels(hard, {20, 30, 4, 3}, region, brighter);
    EXPECT_EQ(pixel_at(hard, 1, 1), (std::vector<std::uint8_t>{176, 176, 176, 255}));
    EXPECT_EQ(pixel_at(hard, 0, 1), (std::vector<std::uint8_t>{128, 128, 128, 255}));
    EXPECT_EQ(pixel_at(hard, 3, 1), (std::vector<std::uint8_t>{128, 128, 128, 255}));

    // Row spans give the serial bytes at every depth.
    const test::ScopedEnv threaded("VELMOR_RENDER_SINGLE_THREADED", nullptr);
    const FilterProgress listener{[](int, int, FilterProgressStage) { return true; }};
    // Contrast and vibrance join the exposure change so that the comparison of spans with serial
    // rows covers more of the development than brightness alone.
    brighter.contrast = 30;
    brighter.vibrance = 40;
    for (const PixelFormat format :
         {rgba8, PixelFormat{ColorMode::rgb, BitDepth::u16, 4}, PixelFormat{ColorMode::rgb, BitDepth::f32, 3}}) {
        const PixelBuffer source = ramp(1111, 1003, format);
        PixelBuffer spans = source;
        PixelBuffer serial = source;
        apply_camera_raw_filter_to_pixels(spans, {0, 0, 1111, 1003}, {}, brighter);
        apply_camera_raw_filter_to_pixels(serial, {0, 0, 1111, 1003}, {}, brighter, &listener);
        EXPECT_TRUE(std::equal(spans.data().begin(), spans.data().end(), serial.data().begin()))
            << static_cast<int>(format.depth);
        EXPECT_FALSE(std::equal(spans.data().begin(), spans.data().end(), source.data().begin()));
    }
}

}  // namespace
}  // namespace velmor::ui
