/*
 * Paints short brush strokes into small in-memory documents, then checks the changed pixels, the
 * dab positions and the stroke state left behind. Helpers build a document with one layer, and
 * callbacks in EditOptions record what the painter does. A stroke of several segments passes the
 * same BrushTipStrokeState to each call in order, because spacing, a held start and the dab count
 * carry over in it. Round brushes are compared with distance formulas worked out in the tests,
 * image tips mainly with the centres DabRecorder collects. Other cases cover seeded randomness
 * across threads, bit depth and trimming of layer bounds.
 */
#include "core/edit/brush_segment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "core/edit/brush_dab.h"
#include "core/edit/brush_tip.h"
#include "core/edit/edit_target_growth.h"
#include "core/model/document.h"
#include "core/model/layer.h"

namespace velmor {
namespace {

using Pixel = std::pair<int, int>;
using Point = std::pair<double, double>;

// Both document helpers add their layer under this id, and layer_of looks it up by the same value.
constexpr std::uint64_t kLayer = 1;

// The layer owns an RGBA buffer as large as the canvas, so strokes inside the canvas have pixels
// to land on from the start. The document itself is RGB; the layer supplies the alpha that
// painted() reads.
Document canvas_document(int width, int height) {
    Document document(width, height, PixelFormat::rgb8());
    document.add_layer(Layer(kLayer, "Layer 1", PixelBuffer(width, height, PixelFormat::rgba8())));
    return document;
}

// The layer is made from a kind instead of a buffer, so the first stroke has to create its pixels
// and the bounds can follow what is painted.
Document empty_layer_document(int width, int height) {
    Document document(width, height, PixelFormat::rgb8());
    document.add_layer(Layer(kLayer, "Layer 1", LayerKind::pixel));
    return document;
}

// The lookup result is dereferenced unchecked, so the document must hold kLayer. The reference
// points into the document and must not outlive it.
const Layer& layer_of(const Document& document) { return *document.find_layer(kLayer); }

// Counts a pixel as painted when its alpha is not zero, whatever its colour. This works because
// the layers it is given start out fully transparent.
std::set<Pixel> painted(const Document& document) {
    const Layer& layer = layer_of(document);
    const PixelBuffer& buffer = layer.pixels();
    std::set<Pixel> out;
    for (int y = 0; y < buffer.height(); ++y) {
        for (int x = 0; x < buffer.width(); ++x) {
            if (buffer.pixel(x, y)[3] != 0) {
                // Buffer coordinates start at the layer's corner, so the bounds are added to get
                // document coordinates. For a layer at x = 90, buffer column 0 is document column
                // 90.
                out.insert({x + layer.bounds().x, y + layer.bounds().y});
            }
        }
    }
    return out;
}

// Builds the scaled tip by hand, without mip levels or resampling, so that its size is exactly the
// given side. The origin is the tip's centre: side 40 gives 20.0 on both axes.
ScaledBrushTip solid_tip(int side) {
    ScaledBrushTip tip;
    tip.width = side;
    tip.height = side;
    tip.origin_x = side * 0.5;
    tip.origin_y = side * 0.5;
    tip.mask.assign(static_cast<std::size_t>(side * side), 255);
    return tip;
}

// Builds a square source tip whose mask falls off from the centre, then scales it through the mip
// chain to the requested size. Unlike solid_tip, its uneven mask makes rotation, scaling and flips
// able to alter the painted bytes.
ScaledBrushTip round_tip(int side, int size) {
    BrushTip tip;
    tip.width = side;
    tip.height = side;
    tip.mask.resize(static_cast<std::size_t>(side * side));
    const double r = side * 0.5;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Distance from the pixel centre to the tip centre, as a fraction of the radius. The
            // mask is 1 - d² of full strength: d = 0.5 gives 191, and anything at or beyond the
            // rim gives 0.
            const double d = std::hypot(x + 0.5 - r, y + 0.5 - r) / r;
            tip.mask[static_cast<std::size_t>(y * side + x)] =
                static_cast<std::uint8_t>(d >= 1.0 ? 0 : std::lround(255.0 * (1.0 - d * d)));
        }
    }
    return make_scaled_brush_tip(build_brush_tip_mips(tip), size);
}

// Records the centre of every dab through the per-dab colour source.
struct DabRecorder {
    // Centres in the order the dabs were placed; tests clear it to start a new recording.
    std::vector<Point> centres;

    // The callback holds a pointer to this recorder, so the recorder must stay in place while the
    // options are in use. It returns the colour it was given, which leaves the paint unchanged.
    // Attaching another recorder to the same options replaces the callback but keeps the centres
    // already collected.
    void attach(EditOptions& options) {
        options.dab_color = [this](double x, double y, const EditColor& current) {
            centres.emplace_back(x, y);
            return current;
        };
    }
};

TEST(PaintBrushSegmentTest, OnePixelBrushDrawsBresenham) {
    Document document = canvas_document(10, 10);
    EditOptions options;
    options.size = 1;
    int observed = 0;
    options.pixel_observer = [&observed](int, int, float, const EditColor&) { ++observed; };
    const Rect changed = paint_brush_segment(document, kLayer, 0, 0, 3, 1, options, false);
    // Both end pixels are included: columns 0 to 3 and rows 0 to 1 make a width of 4 and a height
    // of 2.
    EXPECT_EQ(changed, (Rect{0, 0, 4, 2}));
    // The line rises one row over three columns, so its ideal heights 0, 0.33, 0.67 and 1 round to
    // rows 0, 0, 1 and 1.
    EXPECT_EQ(painted(document), (std::set<Pixel>{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
    // Four pixels were painted, yet a segment of this kind does not report them to pixel_observer.
    EXPECT_EQ(observed, 0);

    // Fractional ends are floored; the selection and the filter apply.
    Document selected = canvas_document(10, 10);
    options.selection_bounds = Rect{0, 0, 10, 3};
    options.pixel_filter = [](int x, int) { return x != 2; };
    // The ends floor to (2, 0) and (2, 5), so the whole line lies in column 2, which the filter
    // rejects. Rounding to nearest would have started it in column 3.
    paint_brush_segment(selected, kLayer, 2.9, 0.2, 2.1, 5.7, options, false);
    EXPECT_EQ(painted(selected), (std::set<Pixel>{}));
    // Floors to row 1, columns 1 to 4. The filter removes column 2 and the selection admits the
    // rest.
    paint_brush_segment(selected, kLayer, 1.5, 1.5, 4.5, 1.5, options, false);
    EXPECT_EQ(painted(selected), (std::set<Pixel>{{1, 1}, {3, 1}, {4, 1}}));
}

TEST(PaintBrushSegmentTest, HardDiscCoversTheCapsuleOncePerPixel) {
    Document document = canvas_document(48, 24);
    EditOptions options;
    options.size = 10;
    std::map<Pixel, int> writes;
    // The writer stores alpha itself because painted() recognises pixels by it. Counting calls per
    // pixel shows whether any pixel is handled twice within one segment.
    options.pixel_writer = [&writes](int x, int y, std::uint8_t* pixel, std::uint16_t, float coverage,
                                     const EditColor&) {
        EXPECT_EQ(coverage, 1.0f);
        ++writes[{x, y}];
        pixel[3] = 255;
        return true;
    };
    const Rect changed = paint_brush_segment(document, kLayer, 10.0, 10.0, 30.0, 10.0, options, false);
    // Radius 5 around centres from x = 10 to x = 30 covers columns 5 to 35 and rows 5 to 15, both
    // ends included, hence 31 by 11.
    EXPECT_EQ(changed, (Rect{5, 5, 31, 11}));
    std::set<Pixel> expected;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 48; ++x) {
            // Clamping x to the segment gives the nearest point on it, since the segment is
            // horizontal. The distance from there decides membership in the capsule, and a pixel
            // exactly 5 away still counts. Pixel coordinates are used as they are, without a
            // half-pixel offset.
            const double nx = std::clamp<double>(x, 10.0, 30.0);
            if ((x - nx) * (x - nx) + (y - 10.0) * (y - 10.0) <= 25.0) {
                expected.insert({x, y});
            }
        }
    }
    EXPECT_EQ(painted(document), expected);
    // A row of overlapping discs would visit the inner pixels many times; a count of 1 requires
    // the segment to be filled as a single shape.
    for (const auto& [pixel, count] : writes) {
        EXPECT_EQ(count, 1) << pixel.first << "," << pixel.second;
    }
}

TEST(PaintBrushSegmentTest, SoftDiscTakesTheLargestCoverageAlongTheSegment) {
    Document document = canvas_document(64, 64);
    EditOptions options;
    options.size = 16;
    options.softness = 80;
    options.color = {0, 0, 0, 255};
    paint_brush_segment(document, kLayer, 12.5, 40.25, 50.0, 20.0, options, false);
    const PixelBuffer& pixels = layer_of(document).pixels();
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const double dx = 37.5;
            const double dy = -20.25;
            // Projects the pixel onto the segment and clamps to its ends, so (ox, oy) runs from
            // the nearest segment point to the pixel. Coverage is largest where the distance is
            // smallest, so this one evaluation stands for the maximum over the whole segment.
            const double t = std::clamp(((x - 12.5) * dx + (y - 40.25) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            const double ox = x - (12.5 + dx * t);
            const double oy = y - (40.25 + dy * t);
            const float k = brush_coverage(ox * ox + oy * oy, 8, 80);
            // Any coverage above zero must leave at least alpha 1, even when it would round to 0.
            // The colour is opaque, so alpha equals the scaled coverage; the comparison allows one
            // step of rounding difference.
            const int expected = k > 0.0f ? std::max(1, static_cast<int>(std::lround(k * 255.0f))) : 0;
            EXPECT_NEAR(pixels.pixel(x, y)[3], expected, 1) << x << "," << y;
        }
    }
}

TEST(PaintBrushSegmentTest, PreviousCapIsSkippedForFilteredHardStrokes) {
    Document document = canvas_document(64, 64);
    EditOptions options;
    options.size = 20;
    // Centre and radius of the disc at the start of this segment, as if the preceding segment had
    // ended there. Its interior is already painted and need not be visited again.
    options.previous_cap = PreviousCap{20.0, 30.0, 10.0};
    std::set<Pixel> asked;
    options.pixel_filter = [&asked](int x, int y) {
        asked.insert({x, y});
        return true;
    };
    paint_brush_segment(document, kLayer, 20.0, 30.0, 40.0, 30.0, options, false);
    int skipped = 0;
    for (int y = 20; y <= 40; ++y) {
        const double w2 = 100.0 - (y - 30.0) * (y - 30.0);
        for (int x = 10; x <= 30; ++x) {
            // The skipped span stays one pixel inside the disc on each side of a row, so the rim
            // is still visited. In row 30 the half width is 10, which skips columns 11 to 29; in
            // row 20 it is 0, so nothing is skipped.
            const bool inside = w2 > 1.0 && x >= std::ceil(20.0 - std::sqrt(w2) + 1.0) &&
                                x <= std::floor(20.0 + std::sqrt(w2) - 1.0);
            const double nx = std::clamp<double>(x, 20.0, 40.0);
            const bool covered = (x - nx) * (x - nx) + (y - 30.0) * (y - 30.0) <= 100.0;
            skipped += inside;
            // The filter doubles as a probe: it must be asked for exactly those covered pixels
            // that lie outside the skipped interior.
            EXPECT_EQ(asked.count({x, y}) > 0, covered && !inside) << x << "," << y;
        }
    }
    // Guards against the loop passing with an empty skipped region.
    EXPECT_GT(skipped, 200);

    // Soft strokes visit every pixel.
    asked.clear();
    options.softness = 10;
    paint_brush_segment(document, kLayer, 20.0, 30.0, 40.0, 30.0, options, false);
    // (20, 30) is the centre of the previous cap, which the hard stroke above left out.
    EXPECT_EQ(asked.count({20, 30}), 1u);
}

TEST(PaintBrushSegmentTest, SquaresAndEllipsesPlaceCloseDabs) {
    DabRecorder recorder;
    EditOptions options;
    options.size = 16;
    options.square_tip = true;
    options.spacing = 3.0;  // ignored here
    recorder.attach(options);
    Document document = canvas_document(100, 40);
    paint_brush_segment(document, kLayer, 10.0, 20.0, 50.0, 20.0, options, false);
    // The dabs are 2 pixels apart over a length of 40, which makes 20 steps and, with the starting
    // dab, 21 centres. A spacing of 3.0 would have given far fewer.
    ASSERT_EQ(recorder.centres.size(), 21u);
    for (std::size_t i = 0; i < recorder.centres.size(); ++i) {
        EXPECT_DOUBLE_EQ(recorder.centres[i].first, 10.0 + 2.0 * static_cast<double>(i));
    }

    recorder.centres.clear();
    options.square_tip = false;
    options.roundness = 50;
    // A segment of zero length still places one dab, so a click without movement leaves a mark.
    paint_brush_segment(document, kLayer, 7.0, 8.0, 7.0, 8.0, options, false);
    EXPECT_EQ(recorder.centres, (std::vector<Point>{{7.0, 8.0}}));
}

TEST(PaintBrushSegmentTest, StatefulFormWithoutTipIsStateless) {
    EditOptions options;
    options.size = 9;
    options.softness = 40;
    Document a = canvas_document(40, 40);
    Document b = canvas_document(40, 40);
    BrushTipStrokeState state{};
    const Rect ra = paint_brush_segment(a, kLayer, 3.5, 4.0, 30.0, 33.0, options, false);
    const Rect rb = paint_brush_segment(b, kLayer, 3.5, 4.0, 30.0, 33.0, options, false, state);
    EXPECT_EQ(ra, rb);
    EXPECT_EQ(layer_of(a).pixels().data().size(), layer_of(b).pixels().data().size());
    EXPECT_TRUE(std::equal(layer_of(a).pixels().data().begin(), layer_of(a).pixels().data().end(),
                           layer_of(b).pixels().data().begin()));
    // Without an image tip there is no spacing to carry, so the state passed in stays as it was
    // and both forms give identical bytes.
    EXPECT_FALSE(state.started);
}

TEST(TipStrokeTest, SpacingCarriesBetweenSegments) {
    const ScaledBrushTip tip = solid_tip(40);
    EditOptions options;
    options.tip = &tip;
    options.size = 40;
    options.spacing = 0.25;  // a dab every 10 pixels
    DabRecorder recorder;
    recorder.attach(options);
    Document document = canvas_document(200, 100);
    BrushTipStrokeState state{};
    paint_brush_segment(document, kLayer, 50.0, 50.0, 75.0, 50.0, options, false, state);
    EXPECT_EQ(recorder.centres, (std::vector<Point>{{50.0, 50.0}, {60.0, 50.0}, {70.0, 50.0}}));
    // carry is the distance left until the next dab. The last dab is at 70 and the next is due at
    // 80, so ending at 75 leaves 5.
    EXPECT_DOUBLE_EQ(state.carry, 5.0);
    paint_brush_segment(document, kLayer, 75.0, 50.0, 78.0, 50.0, options, false, state);
    EXPECT_EQ(recorder.centres.size(), 3u);
    // Three more pixels are used up without reaching the next dab: 5 - 3 = 2.
    EXPECT_DOUBLE_EQ(state.carry, 2.0);
    // A repeated point neither places a dab nor changes the carry; the next segment relies on
    // this.
    paint_brush_segment(document, kLayer, 78.0, 50.0, 78.0, 50.0, options, false, state);
    paint_brush_segment(document, kLayer, 78.0, 50.0, 78.0, 70.0, options, false, state);
    EXPECT_EQ(recorder.centres.size(), 5u);
    // The remaining 2 pixels are spent along the new direction, so the first dab lands at y = 52
    // and the next at 62. The one after would be at 72, beyond the end at 70.
    EXPECT_DOUBLE_EQ(recorder.centres[3].second, 52.0);
    EXPECT_DOUBLE_EQ(recorder.centres[4].second, 62.0);
    EXPECT_EQ(state.context.dab_count, 5u);
}

TEST(TipStrokeTest, SplittingASegmentKeepsTheDabs) {
    const ScaledBrushTip tip = solid_tip(12);
    EditOptions options;
    options.tip = &tip;
    options.size = 12;
    options.spacing = 0.3;
    DabRecorder whole;
    whole.attach(options);
    Document a = canvas_document(120, 120);
    BrushTipStrokeState sa{};
    paint_brush_segment(a, kLayer, 5.0, 7.0, 105.0, 90.0, options, false, sa);
    DabRecorder split;
    split.attach(options);
    Document b = canvas_document(120, 120);
    BrushTipStrokeState sb{};
    // The step is 12 × 0.3 = 3.6 pixels and the split lies about 48.1 pixels along, between two
    // dabs. The second part therefore depends on the carry left by the first.
    const double t = 0.37;
    paint_brush_segment(b, kLayer, 5.0, 7.0, 5.0 + 100.0 * t, 7.0 + 83.0 * t, options, false, sb);
    paint_brush_segment(b, kLayer, 5.0 + 100.0 * t, 7.0 + 83.0 * t, 105.0, 90.0, options, false, sb);
    ASSERT_EQ(whole.centres.size(), split.centres.size());
    for (std::size_t i = 0; i < whole.centres.size(); ++i) {
        // A small tolerance is needed because splitting accumulates floating-point error
        // differently.
        EXPECT_NEAR(whole.centres[i].first, split.centres[i].first, 1e-9);
        EXPECT_NEAR(whole.centres[i].second, split.centres[i].second, 1e-9);
    }
}

TEST(TipStrokeTest, StatelessImageTipIsAOneSegmentStroke) {
    const ScaledBrushTip tip = solid_tip(10);
    EditOptions options;
    options.tip = &tip;
    options.size = 10;
    options.spacing = 0.5;
    DabRecorder recorder;
    recorder.attach(options);
    Document document = canvas_document(60, 60);
    paint_brush_segment(document, kLayer, 10.0, 10.0, 22.0, 10.0, options, false);
    // Steps of 10 × 0.5 = 5 pixels fit twice into a length of 12. The 2 pixels left over are
    // dropped, as there is no state to keep them.
    EXPECT_EQ(recorder.centres, (std::vector<Point>{{10.0, 10.0}, {15.0, 10.0}, {20.0, 10.0}}));

    // An image tip that is set but empty paints nothing on any path.
    ScaledBrushTip empty;
    options.tip = &empty;
    BrushTipStrokeState state{};
    EXPECT_TRUE(paint_brush_segment(document, kLayer, 10.0, 30.0, 40.0, 30.0, options, false).empty());
    EXPECT_TRUE(paint_brush_segment(document, kLayer, 10.0, 30.0, 40.0, 30.0, options, false, state).empty());
    // The earlier three centres are still there and none were added, so neither call fell back to
    // a round brush.
    EXPECT_EQ(recorder.centres.size(), 3u);
}

TEST(TipStrokeTest, DirectionalStartWaitsForThreePixels) {
    const ScaledBrushTip tip = solid_tip(8);
    EditOptions options;
    options.tip = &tip;
    options.size = 8;
    options.dynamics.angle_control = BrushDynamicControl::direction;
    ASSERT_TRUE(options.dynamics.active());
    DabRecorder recorder;
    recorder.attach(options);
    Document document = canvas_document(40, 40);

    BrushTipStrokeState state{};
    EXPECT_TRUE(paint_brush_segment(document, kLayer, 10.0, 10.0, 11.0, 10.0, options, false, state).empty());
    // The pointer is now about 1.8 pixels from the press point, still under 3. With the angle
    // taken from the direction, nothing is painted until that is known.
    EXPECT_TRUE(paint_brush_segment(document, kLayer, 11.0, 10.0, 11.5, 11.0, options, false, state).empty());
    EXPECT_TRUE(recorder.centres.empty());
    // Releasing early still has to leave a mark, so finishing paints the held dab at the press
    // point. It also clears the held start, which makes the second finish paint nothing.
    EXPECT_FALSE(finish_brush_tip_stroke(document, kLayer, options, false, state).empty());
    EXPECT_EQ(recorder.centres, (std::vector<Point>{{10.0, 10.0}}));
    EXPECT_TRUE(finish_brush_tip_stroke(document, kLayer, options, false, state).empty());

    // Once the pointer is 3 pixels away the stroke starts where it was pressed.
    recorder.centres.clear();
    BrushTipStrokeState moving{};
    paint_brush_segment(document, kLayer, 20.0, 20.0, 21.0, 20.0, options, false, moving);
    paint_brush_segment(document, kLayer, 21.0, 20.0, 24.0, 20.0, options, false, moving);
    // The second segment ends 4 pixels from the press point. The dabs begin at (20, 20) and follow
    // every 2 pixels, so the movement made while waiting is not lost.
    EXPECT_EQ(recorder.centres, (std::vector<Point>{{20.0, 20.0}, {22.0, 20.0}, {24.0, 20.0}}));
    EXPECT_TRUE(moving.started);
    EXPECT_FALSE(moving.pending);
    EXPECT_TRUE(finish_brush_tip_stroke(document, kLayer, options, false, moving).empty());
}

TEST(TipStrokeTest, ProgressStopsTheSegmentEvery64Dabs) {
    const ScaledBrushTip tip = solid_tip(4);
    EditOptions options;
    options.tip = &tip;
    options.size = 4;
    options.spacing = 0.25;  // a dab every pixel
    int calls = 0;
    Rect seen{};
    // Returning true asks the painter to stop; here that happens on the second call.
    options.stroke_progress = [&](Rect changed) {
        ++calls;
        seen = changed;
        return calls == 2;
    };
    DabRecorder recorder;
    recorder.attach(options);
    Document document = canvas_document(300, 20);
    BrushTipStrokeState state{};
    paint_brush_segment(document, kLayer, 2.0, 10.0, 290.0, 10.0, options, false, state);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(recorder.centres.size(), 128u);
    // The rectangle covers both batches, not only the last 64 dabs. The centres run from x = 2 to
    // x = 129, and the tip reaches 2 pixels to each side, giving columns 0 to 131.
    EXPECT_EQ(seen, (Rect{0, 8, 132, 5}));
    // Stopping right after a dab leaves a full step of 1 pixel to the next one.
    EXPECT_DOUBLE_EQ(state.carry, 1.0);
}

TEST(AirbrushTest, StandsStillDespiteScatter) {
    const ScaledBrushTip tip = solid_tip(10);
    EditOptions options;
    options.tip = &tip;
    options.size = 10;
    options.color = {255, 0, 0, 60};
    options.dynamics.scatter = 3.0;
    options.dynamics.scatter_both_axes = true;
    options.dynamics.size_jitter = 0.5;
    options.dynamics.stroke_seed = 77;
    DabRecorder recorder;
    recorder.attach(options);
    Document document = canvas_document(60, 60);
    BrushTipStrokeState state{};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(paint_stationary_airbrush_dab(document, kLayer, 30.0, 31.0, options, state).empty());
    }
    // Scatter would move the centres, but a stationary dab must stay under the pointer. The other
    // dynamics remain in use, and the state counts these dabs.
    EXPECT_EQ(recorder.centres, std::vector<Point>(5, Point{30.0, 31.0}));
    EXPECT_TRUE(state.started);
    EXPECT_EQ(state.context.dab_count, 5u);
    // Paint builds up while the button is held.
    EXPECT_GT(layer_of(document).pixels().pixel(30, 31)[3], 150);

    // Without dynamics it is a plain dab.
    recorder.centres.clear();
    EditOptions plain = options;
    plain.dynamics = BrushDynamics{};
    recorder.attach(plain);
    BrushTipStrokeState plain_state{};
    paint_stationary_airbrush_dab(document, kLayer, 5.0, 6.0, plain, plain_state);
    EXPECT_EQ(recorder.centres, (std::vector<Point>{{5.0, 6.0}}));
    EXPECT_FALSE(plain_state.started);
}

TEST(AirbrushTest, DeferredDabsLandAtTheStrokeStart) {
    const ScaledBrushTip tip = solid_tip(6);
    EditOptions options;
    options.tip = &tip;
    options.size = 6;
    options.spacing = 1.0;
    // The angle depends on the first movement, so dabs made before the pointer moves can only be
    // counted. They are placed once the direction is known.
    options.dynamics.angle_control = BrushDynamicControl::initial_direction;
    options.dynamics.scatter = 2.0;
    DabRecorder recorder;
    recorder.attach(options);
    Document document = canvas_document(60, 60);
    BrushTipStrokeState state{};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(paint_stationary_airbrush_dab(document, kLayer, 10.0, 10.0, options, state).empty());
    }
    EXPECT_EQ(state.pending_dabs, 3);
    EXPECT_TRUE(recorder.centres.empty());
    // The segment is 4 pixels long and the spacing is 6, so the movement itself adds one dab at
    // the start. With the three held ones that makes four.
    paint_brush_segment(document, kLayer, 10.0, 10.0, 14.0, 10.0, options, false, state);
    // The first dab may scatter; the three held airbrush dabs do not.
    ASSERT_EQ(recorder.centres.size(), 4u);
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(recorder.centres[i], (Point{10.0, 10.0}));
    }
    EXPECT_EQ(state.pending_dabs, 0);
    EXPECT_EQ(state.context.dab_count, 4u);
}

// A stroke that exercises every seeded draw: the same seed and points give
// the same pixels on every run and on any thread; another seed does not.
std::pair<Rect, std::vector<std::uint8_t>> dynamic_stroke(std::int32_t seed) {
    // Built once and then only read, so concurrent calls can share it; the language makes the
    // initialisation of a local static thread-safe.
    static const ScaledBrushTip tip = round_tip(64, 24);
    EditOptions options;
    options.tip = &tip;
    options.size = 24;
    options.spacing = 0.2;
    options.color = {200, 30, 60, 200};
    options.secondary_color = {20, 90, 250, 255};
    BrushDynamics& d = options.dynamics;
    d.size_jitter = 0.5;
    d.angle_jitter = 0.4;
    d.roundness_jitter = 0.5;
    d.flip_x_jitter = true;
    d.scatter = 0.6;
    d.scatter_both_axes = true;
    d.count = 3;
    d.count_jitter = 0.5;
    d.opacity_jitter = 0.4;
    d.flow_jitter = 0.3;
    d.color_dynamics_enabled = true;
    d.foreground_background_jitter = 0.5;
    d.hue_jitter = 0.2;
    d.texture_enabled = true;
    d.dual_brush_enabled = true;
    d.stroke_seed = seed;

    Document document = empty_layer_document(256, 256);
    Rect changed{};
    {
        // The reserve spans the whole stroke, including the airbrush dab, and is closed once
        // painting is done, so the bounds compared below are the final ones.
        LayerGrowthReserve reserve(kLayer, canvas_rect(document));
        BrushTipStrokeState state{};
        Point previous{30.0, 128.0};
        for (int i = 1; i <= 40; ++i) {
            const Point next{30.0 + 5.0 * i, 128.0 + 60.0 * std::sin(i * 0.2)};
            changed = unite_rect(changed, paint_brush_segment(document, kLayer, previous.first, previous.second,
                                                              next.first, next.second, options, false, state));
            previous = next;
        }
        paint_stationary_airbrush_dab(document, kLayer, previous.first, previous.second, options, state);
        reserve.close(*document.find_layer(kLayer));
    }
    const Layer& layer = layer_of(document);
    // The union equals the layer bounds only if the changed area lies within them, so this checks
    // that no reported pixel falls outside the layer.
    EXPECT_EQ(layer.bounds(), unite_rect(changed, layer.bounds()));
    const auto bytes = layer.pixels().data();
    std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
    return {layer.bounds(), std::move(out)};
}

TEST(TipStrokeTest, SeededDynamicsAreReproducibleOnEveryThread) {
    const auto reference = dynamic_stroke(1234);
    ASSERT_FALSE(reference.first.empty());
    EXPECT_EQ(dynamic_stroke(1234), reference);
    EXPECT_NE(dynamic_stroke(-5), reference);

    // Sized before the threads start, so each thread writes to its own element and the vector
    // never reallocates. The results are read only after every join.
    std::vector<std::pair<Rect, std::vector<std::uint8_t>>> results(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&results, i] { results[i] = dynamic_stroke(1234); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const auto& result : results) {
        EXPECT_EQ(result, reference);
    }
}

TEST(PaintBrushSegmentTest, FirstStrokeOnANewLayerKeepsTheDocumentDepth) {
    const ScaledBrushTip tip = solid_tip(6);
    for (BitDepth depth : {BitDepth::u16, BitDepth::f32}) {
        for (bool image_tip : {false, true}) {
            for (int size : {1, 6}) {
                Document document(64, 64, with_bit_depth(PixelFormat::rgb8(), depth));
                document.add_layer(Layer(kLayer, "Layer 1", LayerKind::pixel));
                EditOptions options;
                options.size = size;
                options.tip = image_tip ? &tip : nullptr;
                // Together the loops reach the one-pixel line, square dabs and the image tip at
                // both sizes, each of which has to create the layer's pixels.
                options.square_tip = size == 6 && !image_tip;
                BrushTipStrokeState state{};
                EXPECT_FALSE(
                    paint_brush_segment(document, kLayer, 10.0, 10.0, 30.0, 20.0, options, false, state).empty());
                // The new buffer takes the document's depth and gains an alpha channel; a fixed
                // 8-bit buffer would lose precision.
                EXPECT_EQ(layer_of(document).pixels().format(), with_bit_depth(PixelFormat::rgba8(), depth));
            }
        }
    }
}

TEST(TipStrokeTest, StrokeTrimsToWhatWasPainted) {
    Document document = empty_layer_document(2000, 1000);
    EditOptions options;
    options.size = 20;
    Rect changed{};
    // Must be alive before the first segment, as it governs how far the layer grows during the
    // stroke.
    LayerGrowthReserve reserve(kLayer, canvas_rect(document));
    for (int i = 0; i < 14; ++i) {
        changed = unite_rect(changed, paint_brush_segment(document, kLayer, 100.0 + 100.0 * i, 100.0,
                                                          200.0 + 100.0 * i, 100.0, options, false));
    }
    const Layer& layer = layer_of(document);
    // The centres run from x = 100 to x = 1500 with radius 10, covering columns 90 to 1510 and
    // rows 90 to 110.
    EXPECT_EQ(changed, (Rect{90, 90, 1421, 21}));
    EXPECT_GT(layer.bounds().width, changed.width);  // headroom during the stroke
    // Closing removes the unused margin; the layer then matches the union of the reported
    // rectangles exactly.
    EXPECT_TRUE(reserve.close(*document.find_layer(kLayer)));
    EXPECT_EQ(layer.bounds(), changed);
}

}  // namespace
}  // namespace velmor
