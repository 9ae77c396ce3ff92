/*
 * Places a layer on a document-sized canvas and edits it in perspective by lifting, pasting and
 * stroking. Pixels drawn by paste and strokes collect in an edits buffer, apart from the layer
 * pixels, and the composite shows both. Paste and a finished stroke return a change made of tiles,
 * which revert and reapply must play back byte for byte. A stroke runs from begin_stroke through
 * stroke_to calls to end_stroke, with its points in units of the target plane. Further tests cover
 * the choice of layers to sample, merging edits into a layer, and equal results from threaded and
 * single-threaded painting.
 */
#include <gtest/gtest.h>

#include "core/perspective/perspective_canvas.h"

namespace velmor {
namespace {

[[nodiscard]] PixelBuffer filled(int width, int height, std::array<std::uint8_t, 4> color) {
    PixelBuffer buffer(width, height, PixelFormat::rgba8());
    std::vector<std::uint8_t>& bytes = buffer.mutable_bytes();
    // The step of four relies on the rgba8 format, which makes the byte count a multiple of four.
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::copy(color.begin(), color.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return buffer;
}

[[nodiscard]] PixelBuffer transparent(int width, int height) { return filled(width, height, {0, 0, 0, 0}); }

// Plane units equal document pixels on an axis-aligned plane.
[[nodiscard]] PlaneGeometry flat_plane(double x, double y, double w, double h) {
    // The first corner is the plane's origin, so stroke points count from (x, y): on a plane that
    // starts at x = 60, plane point (30, 30) is document pixel (90, 30).
    return *plane_geometry({{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}}, PerspectiveCamera{1000, 100, 100});
}

[[nodiscard]] PerspectiveStrokeSetup paint_setup(const PlaneGeometry& plane, double size, int hardness = 50) {
    PerspectiveStrokeSetup setup;
    // Mode 1 paints with the colour below. The clone tests set mode 0 and add a source plane and
    // offset.
    setup.mode = 1;
    setup.target = plane;
    // The size is the dab's full width in plane units, so 20 reaches 10 to each side of the point.
    setup.size = size;
    setup.hardness = hardness;
    setup.opacity = 100;
    setup.color = {200, 40, 10, 255};
    return setup;
}

TEST(PerspectiveCanvas, LayerIsPlacedInTheDocument) {
    // An empty layer on a document of zero size still gives a canvas one pixel wide.
    EXPECT_EQ(PerspectiveCanvas(PixelBuffer(), {}, 0, 0).width(), 1);
    // The layer starts at (-5, 95), so 15 of its 20 columns and 5 of its 10 rows fall on the
    // canvas. That makes (14, 99) the last covered pixel, with (15, 99) and (0, 94) just outside.
    const PerspectiveCanvas canvas(filled(20, 10, {9, 8, 7, 255}), {-5, 95, 20, 10}, 100, 100);
    EXPECT_EQ(canvas.layer_pixels.pixel(0, 95)[0], 9);
    EXPECT_EQ(canvas.layer_pixels.pixel(14, 99)[3], 255);
    EXPECT_EQ(canvas.layer_pixels.pixel(15, 99)[3], 0);
    EXPECT_EQ(canvas.layer_pixels.pixel(0, 94)[3], 0);
    EXPECT_FALSE(canvas.original_changed());
    EXPECT_FALSE(canvas.has_edits());
    // Another format leaves the layer transparent.
    const PerspectiveCanvas rgb(PixelBuffer(10, 10, PixelFormat::rgb8()), {0, 0, 10, 10}, 10, 10);
    EXPECT_EQ(rgb.layer_pixels.pixel(3, 3)[3], 0);
}

TEST(PerspectiveCanvas, LiftTakesThePaintedPixelsInsideTheMask) {
    PerspectiveCanvas empty(transparent(8, 8), {0, 0, 8, 8}, 8, 8);
    // With nothing painted on the layer there is nothing to lift.
    EXPECT_FALSE(empty.lift(nullptr));

    PerspectiveCanvas canvas(filled(4, 4, {50, 60, 70, 255}), {2, 3, 4, 4}, 10, 10);
    PixelBuffer mask(10, 10, PixelFormat::gray8());
    // A mask value of 128 splits the alpha of 255: 128 goes with the lifted pixels and 127 stays
    // in the layer, so the parts add up to the original.
    mask.clear(128);
    const std::optional<PerspectiveCanvas::Lift> half = canvas.lift(&mask);
    ASSERT_TRUE(half);
    // The mask covers the whole canvas, but the rectangle shrinks to where the layer has pixels.
    EXPECT_EQ(half->rect, (Rect{2, 3, 4, 4}));
    EXPECT_EQ(half->pixels.pixel(0, 0)[3], 128);
    EXPECT_EQ(half->after.pixel(0, 0)[3], 127);
    EXPECT_EQ(half->before.pixel(0, 0)[3], 255);
    EXPECT_EQ(canvas.layer_pixels.pixel(2, 3)[3], 127);
    EXPECT_TRUE(canvas.original_changed());
    // A mask of another size counts as none.
    PerspectiveCanvas whole(filled(4, 4, {50, 60, 70, 255}), {2, 3, 4, 4}, 10, 10);
    PixelBuffer small(5, 5, PixelFormat::gray8());
    // Were this mask used, its zeros would lift nothing. Full alpha in the lift and 0 left in the
    // layer show that it is ignored.
    small.clear(0);
    EXPECT_EQ(whole.lift(&small)->pixels.pixel(1, 1)[3], 255);
    EXPECT_EQ(whole.layer_pixels.pixel(3, 4)[3], 0);
    // Putting the pixels back.
    EXPECT_EQ(canvas.set_original_region(half->rect, half->before), half->rect);
    // The answer follows the pixels: once the old ones are back, the canvas counts as unchanged
    // again.
    EXPECT_FALSE(canvas.original_changed());
    // The buffer must have the rectangle's size. A 2 × 2 buffer for a 4 × 4 region is refused with
    // an empty rectangle.
    EXPECT_EQ(canvas.set_original_region(half->rect, PixelBuffer(2, 2, PixelFormat::rgba8())), Rect{});
}

TEST(PerspectiveCanvas, PasteRevertAndReapplyAreExact) {
    PerspectiveCanvas canvas(filled(200, 150, {10, 200, 30, 255}), {0, 0, 200, 150}, 200, 150);
    const PlaneGeometry plane = *plane_geometry({{{20, 10}, {180, 30}, {170, 140}, {30, 120}}},
                                                PerspectiveCamera{400, 100, 75});
    const PixelBuffer image = filled(30, 20, {255, 0, 0, 255});
    const PerspectiveCanvas::Change change = canvas.paste(plane, image, fill_plane_from_image(plane, 30, 20));
    ASSERT_FALSE(change.tiles.empty());
    EXPECT_FALSE(change.bounds.empty());
    EXPECT_EQ(canvas.composite.pixel(100, 70)[0], 255);
    // Both buffers are copied before the revert, so that reapply can be compared byte for byte,
    // not just at one sample pixel.
    const std::vector<std::uint8_t> after = canvas.edits.const_bytes();
    const std::vector<std::uint8_t> composite_after = canvas.composite.const_bytes();
    EXPECT_EQ(canvas.revert(change), change.bounds);
    EXPECT_FALSE(canvas.has_edits());
    // With the edits gone, the composite must fall back to the bare layer.
    EXPECT_EQ(canvas.composite.const_bytes(), canvas.layer_pixels.const_bytes());
    EXPECT_EQ(canvas.reapply(change), change.bounds);
    EXPECT_EQ(canvas.edits.const_bytes(), after);
    EXPECT_EQ(canvas.composite.const_bytes(), composite_after);
    // Only tiles that changed are kept.
    EXPECT_LE(change.tiles.size(), 12U);

    // Nothing drawn: no tiles, and reverting changes nothing.
    const PerspectiveCanvas::Change none = canvas.paste(plane, filled(4, 4, {0, 0, 0, 0}),
                                                        fill_plane_from_image(plane, 4, 4));
    EXPECT_TRUE(none.tiles.empty());
    EXPECT_TRUE(none.bounds.empty());
    EXPECT_EQ(canvas.revert(none), Rect{});
    EXPECT_EQ(canvas.edits.const_bytes(), after);
}

TEST(PerspectiveCanvas, CroppedEditsAndMerging) {
    PerspectiveCanvas canvas(transparent(10, 10), {0, 0, 10, 10}, 50, 50);
    // Alpha 1 is the lowest visible value, and it must still count when the edits are cropped.
    canvas.edits.pixel(7, 9)[3] = 1;
    const auto cropped = canvas.cropped_edits();
    ASSERT_TRUE(cropped);
    EXPECT_EQ(cropped->second, (Rect{7, 9, 1, 1}));
    EXPECT_EQ(cropped->first.width(), 1);

    Rect out;
    // Without a layer below, the result is the edits themselves at their own position.
    const PixelBuffer only_edits = composite_edits_onto_layer(PixelBuffer(), {}, filled(3, 2, {1, 2, 3, 255}),
                                                              {5, 6, 3, 2}, out);
    EXPECT_EQ(out, (Rect{5, 6, 3, 2}));
    EXPECT_EQ(only_edits.pixel(2, 1)[2], 3);
    // Edits inside the layer leave its rectangle as it was and replace just the pixels they cover.
    const PixelBuffer inside = composite_edits_onto_layer(filled(10, 10, {0, 0, 0, 255}), {0, 0, 10, 10},
                                                          filled(2, 2, {255, 255, 255, 255}), {4, 4, 2, 2}, out);
    EXPECT_EQ(out, (Rect{0, 0, 10, 10}));
    EXPECT_EQ(inside.pixel(4, 4)[0], 255);
    EXPECT_EQ(inside.pixel(3, 4)[0], 0);
    // The edits cover pixels 9 and 10 in both directions, so the 10 × 10 layer grows to 11 × 11.
    // At (10, 10) there is no layer and the alpha stays 128. At (9, 9) white at 128 over opaque
    // black gives 128 with alpha 255.
    const PixelBuffer grown = composite_edits_onto_layer(filled(10, 10, {0, 0, 0, 255}), {0, 0, 10, 10},
                                                         filled(2, 2, {255, 255, 255, 128}), {9, 9, 2, 2}, out);
    EXPECT_EQ(out, (Rect{0, 0, 11, 11}));
    EXPECT_EQ(grown.pixel(10, 10)[3], 128);
    EXPECT_EQ(grown.pixel(9, 9)[3], 255);
    EXPECT_EQ(grown.pixel(9, 9)[0], 128);
}

TEST(PerspectiveCanvas, SampleLayersCountTheNoAdjustmentChoicesAsTheirPlainOnes) {
    PerspectiveCanvas canvas(transparent(4, 4), {0, 0, 4, 4}, 4, 4);
    // The first image matches the 4 × 4 canvas and is kept as the layers below. The second is 3 ×
    // 3, so it is dropped.
    canvas.set_sample_context(filled(4, 4, {0, 0, 255, 255}), filled(3, 3, {1, 1, 1, 255}));
    EXPECT_FALSE(canvas.below.empty());
    EXPECT_TRUE(canvas.above.empty());
    canvas.set_sample_layers(SampleLayers::current_and_below_no_adjustments);
    EXPECT_EQ(canvas.sample_mode, 1);
    // Clone now reads the layers below through the pyramid.
    EXPECT_EQ(canvas.sampler.levels()[0].pixels[2], 255);
    canvas.set_sample_layers(SampleLayers::all_no_adjustments);
    EXPECT_EQ(canvas.sample_mode, 2);
    canvas.set_sample_layers(SampleLayers::current);
    // Back on the current layer alone, the sampler reads transparent pixels: blue drops from 255
    // to 0. Each switch therefore has to rebuild the sampler.
    EXPECT_EQ(canvas.sampler.levels()[0].pixels[2], 0);
}

TEST(PerspectiveStroke, SetupIsClampedAndEmptyEndsGiveNoChange) {
    PerspectiveCanvas canvas(transparent(40, 40), {0, 0, 40, 40}, 40, 40);
    // Ending without a stroke in progress is allowed and gives a change without tiles.
    EXPECT_TRUE(canvas.end_stroke().tiles.empty());
    PerspectiveStrokeSetup setup = paint_setup(flat_plane(0, 0, 40, 40), 0);
    setup.hardness = -5;
    setup.opacity = 0;
    canvas.begin_stroke(setup);
    // Values below the range are raised to its lower end: size 0 to 1, hardness -5 to 0 and
    // opacity 0 to 1.
    EXPECT_EQ(canvas.stroke->setup.size, 1);
    EXPECT_EQ(canvas.stroke->setup.hardness, 0);
    EXPECT_EQ(canvas.stroke->setup.opacity, 1);
    // A point that is not a number draws nothing.
    EXPECT_EQ(canvas.stroke_to({NAN, 3}), Rect{});
}

TEST(PerspectiveStroke, DabsAreSpacedAlongThePath) {
    PerspectiveCanvas canvas(transparent(100, 100), {0, 0, 100, 100}, 100, 100);
    canvas.begin_stroke(paint_setup(flat_plane(0, 0, 100, 100), 20));
    const Rect first = canvas.stroke_to({30, 50});
    EXPECT_FALSE(first.empty());
    // A single point is one dab: the same point again places none.
    EXPECT_EQ(canvas.stroke_to({30, 50}), Rect{});
    const Rect along = canvas.stroke_to({40, 50});  // dabs at 33, 36 and 39
    // The last dab is at 39 and the path ends at 40, so 1 unit carries over. The next segment
    // counts it towards the spacing of 3, which keeps dabs even across calls.
    EXPECT_NEAR(canvas.stroke->carried, 1.0, 1e-12);
    // The farthest dab reaches no more than the path's end plus the radius of 10; one more pixel
    // allows for rounding.
    EXPECT_LE(along.x + along.width, 40 + 10 + 1);
    const PerspectiveCanvas::Change change = canvas.end_stroke();
    EXPECT_FALSE(change.tiles.empty());
    EXPECT_FALSE(canvas.stroke);
}

TEST(PerspectiveStroke, OverlappingDabsDoNotBuildUp) {
    PerspectiveCanvas once(transparent(60, 60), {0, 0, 60, 60}, 60, 60);
    PerspectiveStrokeSetup setup = paint_setup(flat_plane(0, 0, 60, 60), 30);
    setup.opacity = 40;
    once.begin_stroke(setup);
    (void)once.stroke_to({30, 30});
    (void)once.end_stroke();
    PerspectiveCanvas twice(transparent(60, 60), {0, 0, 60, 60}, 60, 60);
    twice.begin_stroke(setup);
    (void)twice.stroke_to({30, 30});
    (void)twice.stroke_to({30.1, 30});
    (void)twice.stroke_to({30, 30});
    (void)twice.stroke_to({30.1, 30});
    (void)twice.end_stroke();
    // Going back and forth over one spot within a stroke must leave the same alpha as one visit.
    EXPECT_EQ(twice.edits.pixel(30, 30)[3], once.edits.pixel(30, 30)[3]);
    // Opacity 40 caps the stroke's alpha at (10200 + 50) / 100, which is 102 in whole numbers.
    EXPECT_EQ(once.edits.pixel(30, 30)[3], (40 * 255 + 50) / 100);
    // A new stroke starts from the last one's result.
    once.begin_stroke(setup);
    (void)once.stroke_to({30, 30});
    (void)once.end_stroke();
    // The cap holds within one stroke. The second stroke paints over the finished 102, so its
    // alpha rises above the single stroke's.
    EXPECT_GT(once.edits.pixel(30, 30)[3], twice.edits.pixel(30, 30)[3]);
}

TEST(PerspectiveStroke, DabsPaintOnlyOnThePlane) {
    PerspectiveCanvas canvas(transparent(100, 100), {0, 0, 100, 100}, 100, 100);
    const PlaneGeometry plane = flat_plane(20, 20, 40, 40);
    canvas.begin_stroke(paint_setup(plane, 20, 100));
    // Plane point (0, 20) is document pixel (20, 40), and the radius of 10 reaches from x = 10 to
    // 30. Pixel 15 is inside the dab but off the plane, so it stays clear, while pixel 22 is
    // painted in full.
    const Rect edge = canvas.stroke_to({0, 20});  // centred on the plane's left border
    EXPECT_FALSE(edge.empty());
    EXPECT_GE(edge.x, 19);
    EXPECT_EQ(canvas.edits.pixel(15, 40)[3], 0);
    EXPECT_EQ(canvas.edits.pixel(22, 40)[3], 255);
    (void)canvas.end_stroke();
    canvas.begin_stroke(paint_setup(plane, 20, 100));
    // From x = -30 a radius of 10 reaches just -20, short of the plane's edge at 0, so no pixel
    // changes.
    EXPECT_EQ(canvas.stroke_to({-30, 20}), Rect{});
    (void)canvas.end_stroke();
    // Hardness 100 still softens the rim over about one pixel.
    PerspectiveCanvas hard(transparent(100, 100), {0, 0, 100, 100}, 100, 100);
    hard.begin_stroke(paint_setup(flat_plane(0, 0, 100, 100), 40, 100));
    (void)hard.stroke_to({50.0, 50.0});
    // With radius 20 around x = 50 the rim lies at 70. The centre of pixel 69 is about 19.5 away,
    // inside the soft edge, while pixel 60 is well within full strength.
    const std::uint8_t rim = hard.edits.pixel(69, 50)[3];
    EXPECT_GT(rim, 0);
    EXPECT_LT(rim, 255);
    EXPECT_EQ(hard.edits.pixel(60, 50)[3], 255);
}

TEST(PerspectiveStroke, CloneCopiesThroughBothPlanesAndSkipsOffTheSource) {
    PixelBuffer layer = transparent(120, 60);
    // The left half is opaque and the right half transparent, so colour on the right must have
    // come from the source plane.
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 60; ++x) {
            std::uint8_t* p = layer.pixel(x, y);
            p[0] = 250;
            p[3] = 255;
        }
    }
    PerspectiveCanvas canvas(layer, {0, 0, 120, 60}, 120, 60);
    PerspectiveStrokeSetup setup = paint_setup(flat_plane(60, 0, 60, 60), 16, 100);
    setup.mode = 0;
    setup.source = flat_plane(0, 0, 60, 60);
    // With no offset, target point (30, 30) reads source point (30, 30): document pixel (90, 30)
    // copies pixel (30, 30).
    setup.source_offset = {0, 0};
    canvas.begin_stroke(setup);
    (void)canvas.stroke_to({30, 30});
    EXPECT_EQ(canvas.edits.pixel(90, 30)[0], 250);
    EXPECT_EQ(canvas.edits.pixel(90, 30)[3], 255);
    (void)canvas.end_stroke();
    // Source positions past the source plane's edge are skipped.
    setup.source_offset = {55, 0};
    canvas.begin_stroke(setup);
    (void)canvas.stroke_to({10, 10});
    EXPECT_EQ(canvas.edits.pixel(70, 10)[3], 0);
    EXPECT_EQ(canvas.edits.pixel(64, 10)[3], 255);
    const PerspectiveCanvas::Change change = canvas.end_stroke();
    EXPECT_FALSE(change.tiles.empty());
    const std::vector<std::uint8_t> after = canvas.edits.const_bytes();
    (void)canvas.revert(change);
    (void)canvas.reapply(change);
    EXPECT_EQ(canvas.edits.const_bytes(), after);
}

TEST(PerspectiveStroke, BandsPaintWhatOneBandPaints) {
    const PlaneGeometry plane = *plane_geometry({{{10, 20}, {390, 5}, {370, 300}, {30, 280}}},
                                                PerspectiveCamera{500, 200, 150});
    // Layer, canvas and stroke are built anew on each call, so the two runs differ just in the
    // environment variable set between them.
    const auto stroke = [&] {
        PixelBuffer layer = filled(400, 300, {90, 120, 30, 200});
        for (int y = 0; y < 300; ++y) {
            for (int x = 0; x < 400; ++x) {
                // The exclusive-or pattern changes sharply between neighbouring pixels, so a small
                // shift in a sampled position is likely to show in the bytes.
                layer.pixel(x, y)[0] = static_cast<std::uint8_t>(x ^ y);
            }
        }
        PerspectiveCanvas canvas(layer, {0, 0, 400, 300}, 400, 300);
        PerspectiveStrokeSetup setup = paint_setup(plane, 80, 30);
        setup.mode = 0;
        setup.source = plane;
        setup.source_offset = {-30, 10};
        canvas.begin_stroke(setup);
        for (int i = 0; i < 8; ++i) {
            (void)canvas.stroke_to({60.0 + i * 25, 90.0 + i * 7});
        }
        (void)canvas.end_stroke();
        return canvas.edits.const_bytes();
    };
    const std::vector<std::uint8_t> banded = stroke();
    setenv("VELMOR_RENDER_SINGLE_THREADED", "1", 1);
    const std::vector<std::uint8_t> single = stroke();
    // The variable applies to the whole process. It is cleared before the check so that later
    // tests run with threading as usual.
    unsetenv("VELMOR_RENDER_SINGLE_THREADED");
    EXPECT_EQ(banded, single);
}

}  // namespace
}  // namespace velmor
