/*
 * Checks how a layer's vector mask becomes an 8-bit raster: the coverage of its path, the blur
 * that feathering adds, and the partial update that redraws dirty rectangles. Small helpers build
 * paths, wrap them in a mask and put the mask on a layer; a test then runs a full or a region
 * update and reads the raster back in canvas coordinates. Expected values come from a second
 * source where there is one: the plain path fill, a slow blur written out here, or a full update
 * of another layer. A region update starts from the raster already stored, so what the layer holds
 * beforehand decides the outcome.
 */
#include "core/vector/vector_mask_raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "core/model/layer.h"
#include "core/vector/fill_rasterizer.h"

namespace velmor {
namespace {

// Both control points of each anchor sit on the anchor itself, so the edges are straight. With
// whole-number corners the shape covers whole pixels, right and bottom exclusive: 5, 6, 15, 10
// fills 10 by 4 pixels from (5, 6).
PathSubpath rectangle_subpath(double left, double top, double right, double bottom, std::int32_t group = 0) {
    PathSubpath subpath;
    for (const auto& [x, y] : {std::pair{left, top}, {right, top}, {right, bottom}, {left, bottom}}) {
        subpath.anchors.push_back(PathAnchor{x, y, x, y, x, y, false});
    }
    subpath.shape_group = group;
    return subpath;
}

// A triangle, so that edges are anti-aliased.
PathSubpath triangle_subpath(double x0, double y0, double x1, double y1, double x2, double y2) {
    PathSubpath subpath;
    for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y1}, {x2, y2}}) {
        subpath.anchors.push_back(PathAnchor{x, y, x, y, x, y, false});
    }
    return subpath;
}

// Leaves the raster and its bounds at their defaults, so a mask built here has nothing rendered
// until an update runs or a test fills them in.
LayerVectorMask mask_of(std::vector<PathSubpath> subpaths, bool inverted = false, double feather = 0.0) {
    LayerVectorMask mask;
    mask.path.subpaths = std::move(subpaths);
    mask.inverted = inverted;
    mask.feather = feather;
    return mask;
}

Layer layer_with(LayerVectorMask mask) {
    Layer layer(1, "Masked", LayerKind::pixel);
    layer.set_vector_mask(std::move(mask));
    return layer;
}

int value_at(const PixelBuffer& pixels, Rect bounds, int x, int y) {
    // Pixels outside the bounds count as 0, which lets buffers with different rectangles be
    // compared position by position. The test must come first, because the buffer is indexed
    // relative to the bounds' corner: with bounds at (5, 6), canvas pixel (7, 8) is buffer pixel
    // (2, 2).
    if (!bounds.contains(x, y)) {
        return 0;
    }
    return pixels.pixel(x - bounds.x, y - bounds.y)[0];
}

int raster_at(const Layer& layer, int x, int y) {
    // The layer must have a vector mask, since the pointer is dereferenced unchecked.
    const LayerVectorMask& mask = *layer.vector_mask();
    return value_at(mask.raster, mask.raster_bounds, x, y);
}

// Every pixel of `rect` (and a margin of 2) as the raster reads it.
std::vector<int> raster_values(const Layer& layer, Rect rect) {
    std::vector<int> values;
    // The margin takes in positions outside the rectangle, where a raster reaching too far would
    // show up as a non-zero value.
    for (int y = rect.y - 2; y < rect.y + rect.height + 2; ++y) {
        for (int x = rect.x - 2; x < rect.x + rect.width + 2; ++x) {
            values.push_back(raster_at(layer, x, y));
        }
    }
    return values;
}

// Holds the raster to its rectangle: the sizes must agree, or lookups by canvas position would hit
// the wrong pixel. The format is checked just for a raster with pixels, as an empty one has none
// to describe.
void expect_consistent_raster(const Layer& layer) {
    const LayerVectorMask& mask = *layer.vector_mask();
    EXPECT_EQ(mask.raster.width(), mask.raster_bounds.width);
    EXPECT_EQ(mask.raster.height(), mask.raster_bounds.height);
    if (!mask.raster.empty()) {
        EXPECT_EQ(mask.raster.format(), PixelFormat::gray8());
    }
}

// Straight from the definition: three box passes with edge samples repeated.
std::vector<int> naive_box_blur(std::vector<int> plane, int width, int height, const std::array<int, 3>& radii) {
    // Clamping repeats the border sample: at x = -1 it reads column 0, and at x = width it reads
    // the last column.
    const auto sample = [&](const std::vector<int>& p, int x, int y) {
        return p[static_cast<std::size_t>(std::clamp(y, 0, height - 1) * width + std::clamp(x, 0, width - 1))];
    };
    for (const int r : radii) {
        if (r <= 0) {
            continue;
        }
        // The horizontal result goes to its own plane, so the vertical pass can write back into
        // `plane` without disturbing samples still to be read.
        std::vector<int> horizontal(plane.size());
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                int sum = 0;
                for (int k = -r; k <= r; ++k) {
                    sum += sample(plane, x + k, y);
                }
                // Adding r before dividing by the window size 2r + 1 rounds to nearest. With r = 1
                // a sum of 5 gives 6 / 3 = 2, and a sum of 4 gives 5 / 3 = 1. The rounding happens
                // after each direction, so the order of the passes can affect the last digit.
                horizontal[static_cast<std::size_t>(y * width + x)] = (sum + r) / (2 * r + 1);
            }
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                int sum = 0;
                for (int k = -r; k <= r; ++k) {
                    sum += sample(horizontal, x, y + k);
                }
                plane[static_cast<std::size_t>(y * width + x)] = (sum + r) / (2 * r + 1);
            }
        }
    }
    return plane;
}

// The origin is (0, 0), and loops below rely on it when they run from 0 to the width and height.
const Rect kCanvas{0, 0, 40, 30};

TEST(VectorMaskRasterTest, CoverageIsThePathsFillInvertedOnRequest) {
    const LayerVectorMask mask = mask_of({triangle_subpath(3.5, 2.25, 20.75, 9, 7, 25.5)});
    VectorRasterOptions options;
    options.clip_rect = kCanvas;
    const CoverageBuffer fill = rasterize_vector_path(mask.path, options);
    ASSERT_FALSE(fill.bounds.empty());

    const CoverageBuffer plain = rasterize_vector_mask_coverage(mask, kCanvas);
    // Without inversion the bounds are those of the fill, not the whole canvas.
    EXPECT_EQ(plain.bounds, fill.bounds);
    EXPECT_EQ(plain.pixels.const_bytes(), fill.pixels.const_bytes());

    LayerVectorMask inverted_mask = mask;
    inverted_mask.inverted = true;
    const CoverageBuffer inverted = rasterize_vector_mask_coverage(inverted_mask, kCanvas);
    EXPECT_EQ(inverted.bounds, kCanvas);
    // The fill reads as 0 outside its own bounds, so the inverted coverage must be 255 there,
    // right up to the edges of the canvas.
    for (int y = 0; y < kCanvas.height; ++y) {
        for (int x = 0; x < kCanvas.width; ++x) {
            ASSERT_EQ(value_at(inverted.pixels, inverted.bounds, x, y), 255 - value_at(fill.pixels, fill.bounds, x, y))
                << x << ", " << y;
        }
    }
}

TEST(VectorMaskRasterTest, PathWithoutAnchorsCoversTheWholeRectangle) {
    // The negative corner shows that the rectangle need not start at the origin. Its 7 by 5 pixels
    // give the 35 bytes expected below.
    const Rect rect{-3, 4, 7, 5};
    for (const bool inverted : {false, true}) {
        const LayerVectorMask mask = mask_of({PathSubpath{}}, inverted);
        const CoverageBuffer coverage = rasterize_vector_mask_coverage(mask, rect);
        EXPECT_EQ(coverage.bounds, rect);
        const std::vector<std::uint8_t>& bytes = coverage.pixels.const_bytes();
        ASSERT_EQ(bytes.size(), 35u);
        // A path without anchors hides nothing, so inverting it gives all zeros. The bounds still
        // span the rectangle, unlike those of a shape that misses it.
        EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [&](std::uint8_t v) { return v == (inverted ? 0 : 255); }));
        EXPECT_TRUE(rasterize_vector_mask_coverage(mask, Rect{}).bounds.empty());
    }
}

TEST(VectorMaskRasterTest, FullUpdateStoresTheCoverageAndKeepsTheRest) {
    Layer plain(2, "Plain", LayerKind::pixel);
    const std::uint64_t revision = plain.content_revision();
    // A layer without a vector mask is left alone: no mask is created and the content revision
    // stays put.
    update_vector_mask_raster(plain, kCanvas);
    EXPECT_EQ(plain.vector_mask(), nullptr);
    EXPECT_EQ(plain.content_revision(), revision);

    LayerVectorMask mask = mask_of({rectangle_subpath(5, 6, 15, 10)});
    // These settings must survive the update without affecting the pixels: the raster below is
    // still 255 throughout despite the density of 100 and the disabled flag.
    mask.disabled = true;
    mask.unlinked = true;
    mask.density = 100;
    Layer layer = layer_with(mask);
    update_vector_mask_raster(layer, kCanvas);
    const LayerVectorMask& stored = *layer.vector_mask();
    EXPECT_EQ(stored.raster_bounds, (Rect{5, 6, 10, 4}));
    expect_consistent_raster(layer);
    const std::vector<std::uint8_t>& bytes = stored.raster.const_bytes();
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t v) { return v == 255; }));
    EXPECT_EQ(stored.path, mask.path);
    EXPECT_TRUE(stored.disabled && stored.unlinked);
    EXPECT_EQ(stored.density, 100);
}

TEST(VectorMaskRasterTest, MaskCoveringNothingInsideTheRectangle) {
    Layer outside = layer_with(mask_of({rectangle_subpath(50, 50, 60, 60)}));
    update_vector_mask_raster(outside, kCanvas);
    EXPECT_TRUE(outside.vector_mask()->raster_bounds.empty());
    EXPECT_TRUE(outside.vector_mask()->raster.empty());

    // Inverting a shape that lies off the canvas makes the mask cover all of it, so the raster
    // takes the canvas as its bounds.
    Layer inverted = layer_with(mask_of({rectangle_subpath(50, 50, 60, 60)}, true));
    update_vector_mask_raster(inverted, kCanvas);
    EXPECT_EQ(inverted.vector_mask()->raster_bounds, kCanvas);
    const std::vector<std::uint8_t>& bytes = inverted.vector_mask()->raster.const_bytes();
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t v) { return v == 255; }));

    // The rectangle has no width, yet grown by the feather's reach of 4 it would span x from -1 to
    // 7 and overlap the square. The result must stay empty all the same.
    Layer empty_rect = layer_with(mask_of({rectangle_subpath(5, 5, 10, 10)}, false, 2.0));
    update_vector_mask_raster(empty_rect, Rect{3, 3, 0, 10});
    EXPECT_TRUE(empty_rect.vector_mask()->raster_bounds.empty());
    EXPECT_TRUE(empty_rect.vector_mask()->raster.empty());
}

TEST(VectorMaskRasterTest, SmallFeathersLeaveTheRasterSharp) {
    const PathSubpath triangle = triangle_subpath(3.5, 2.25, 20.75, 9, 7, 25.5);
    Layer sharp = layer_with(mask_of({triangle}));
    update_vector_mask_raster(sharp, kCanvas);
    // Feathers this small must give the same bytes as no feather at all, not merely similar ones.
    for (const double feather : {0.05, 0.5}) {
        Layer layer = layer_with(mask_of({triangle}, false, feather));
        update_vector_mask_raster(layer, kCanvas);
        EXPECT_EQ(layer.vector_mask()->raster_bounds, sharp.vector_mask()->raster_bounds) << feather;
        EXPECT_EQ(layer.vector_mask()->raster.const_bytes(), sharp.vector_mask()->raster.const_bytes()) << feather;
    }
}

TEST(VectorMaskRasterTest, FeatherBlursOverTheGrownRectangleAndCropsBack) {
    // Feather 2 has the box radii 1, 1, 2: a reach of 4 pixels.
    const std::array<int, 3> radii{1, 1, 2};
    const Rect canvas{0, 0, 24, 20};
    for (const bool inverted : {false, true}) {
        const LayerVectorMask mask = mask_of({triangle_subpath(1.5, -3, 19.25, 6.5, 5, 17.75)}, inverted, 2.0);
        Layer layer = layer_with(mask);
        update_vector_mask_raster(layer, canvas);
        expect_consistent_raster(layer);

        // The expected raster: coverage over the canvas grown by 4, blurred
        // over the coverage's rectangle grown by 4, cropped to the canvas.
        const Rect grown{-4, -4, 32, 28};
        const CoverageBuffer coverage = rasterize_vector_mask_coverage(mask, grown);
        // The blur can spread 4 pixels past the coverage, but not beyond the grown canvas. In the
        // inverted case the coverage already fills that canvas, so the intersection brings the
        // area back to it. The choice of area matters because the blur repeats samples at its
        // border.
        const Rect area = intersect_rect(
            Rect{coverage.bounds.x - 4, coverage.bounds.y - 4, coverage.bounds.width + 8, coverage.bounds.height + 8},
            grown);
        std::vector<int> plane;
        for (int y = area.y; y < area.y + area.height; ++y) {
            for (int x = area.x; x < area.x + area.width; ++x) {
                // Multiplying by 257 stretches 0..255 to 0..65535, so the passes keep fractions of
                // a grey level that would otherwise be rounded away each time.
                plane.push_back(value_at(coverage.pixels, coverage.bounds, x, y) * 257);
            }
        }
        plane = naive_box_blur(std::move(plane), area.width, area.height, radii);
        EXPECT_EQ(layer.vector_mask()->raster_bounds, intersect_rect(area, canvas)) << inverted;
        bool blurred = false;
        for (int y = canvas.y; y < canvas.height; ++y) {
            for (int x = canvas.x; x < canvas.width; ++x) {
                // Back to 8 bits, rounded to nearest: 32768 gives 32896 / 257 = 128, while 32767
                // gives 127. Positions outside the blurred area must read as 0.
                const int expected = area.contains(x, y)
                                         ? (plane[static_cast<std::size_t>((y - area.y) * area.width + (x - area.x))] +
                                            128) / 257
                                         : 0;
                ASSERT_EQ(raster_at(layer, x, y), expected) << x << ", " << y << " inverted " << inverted;
                // Guards against a hollow match: at least one pixel must be partly covered and
                // differ from the unblurred coverage.
                blurred = blurred || (expected != 0 && expected != 255 &&
                                      value_at(coverage.pixels, coverage.bounds, x, y) != expected);
            }
        }
        EXPECT_TRUE(blurred);
    }
}

TEST(VectorMaskRasterTest, FeatheredSquareSpreadsByTheReach) {
    Layer layer = layer_with(mask_of({rectangle_subpath(10, 10, 20, 20)}, false, 2.0));
    update_vector_mask_raster(layer, kCanvas);
    // The square covers 10 to 19 on each axis; a reach of 4 widens that to 6 to 23, which is 18
    // pixels.
    EXPECT_EQ(layer.vector_mask()->raster_bounds, (Rect{6, 6, 18, 18}));
    EXPECT_EQ(raster_at(layer, 15, 15), 255);
    // The outermost column sees the square through the far end of all three boxes, a weight of 1 /
    // (3 * 3 * 5). That is about 6 of 255, so the bounds are not a pixel too wide.
    EXPECT_GT(raster_at(layer, 6, 15), 0);
    EXPECT_LT(raster_at(layer, 10, 15), 255);
    EXPECT_EQ(raster_at(layer, 6, 15), raster_at(layer, 23, 15));

    Layer corner = layer_with(mask_of({rectangle_subpath(0, 0, 5, 5)}, false, 2.0));
    update_vector_mask_raster(corner, kCanvas);
    // The spread to -4 is cut at the canvas edge, leaving 0 to 8 on both axes.
    EXPECT_EQ(corner.vector_mask()->raster_bounds, (Rect{0, 0, 9, 9}));
}

// A feather from a file or a script may be absurd: the reach it asks for
// cannot be allocated, which must fail cleanly and leave the old mask.
TEST(VectorMaskRasterTest, UnboundedFeatherFailsWithoutChangingTheLayer) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer aborts on oversized allocations instead of throwing";
#endif
    for (const double feather : {1e300, std::numeric_limits<double>::infinity()}) {
        Layer layer = layer_with(mask_of({rectangle_subpath(2, 2, 6, 6)}, false, feather));
        const LayerVectorMask* before = layer.vector_mask();
        EXPECT_ANY_THROW(update_vector_mask_raster(layer, kCanvas)) << feather;
        // The same address means the mask record was not replaced before the failure.
        EXPECT_EQ(layer.vector_mask(), before);
    }
    // A feather that is not a number does not throw; it acts as no feather, and the square keeps
    // its sharp 4 by 4 bounds.
    Layer not_a_number = layer_with(mask_of({rectangle_subpath(2, 2, 6, 6)}, false, std::nan("")));
    update_vector_mask_raster(not_a_number, kCanvas);
    EXPECT_EQ(not_a_number.vector_mask()->raster_bounds, (Rect{2, 2, 4, 4}));
}

TEST(VectorMaskRasterTest, RegionUpdateWithoutWorkChangesNothing) {
    Layer layer = layer_with(mask_of({rectangle_subpath(2, 2, 6, 6)}));
    update_vector_mask_raster(layer, kCanvas);
    const std::uint64_t revision = layer.content_revision();
    update_vector_mask_raster_region(layer, kCanvas, {});
    // The first rectangle starts beyond the canvas width of 40 and the second has no width, so
    // neither leaves anything to redraw.
    const std::array<Rect, 2> outside{Rect{50, 0, 5, 5}, Rect{3, 3, 0, 4}};
    update_vector_mask_raster_region(layer, kCanvas, outside);
    EXPECT_EQ(layer.content_revision(), revision);

    Layer plain(2, "Plain", LayerKind::pixel);
    const std::array<Rect, 1> some{Rect{0, 0, 5, 5}};
    update_vector_mask_raster_region(plain, kCanvas, some);
    EXPECT_EQ(plain.vector_mask(), nullptr);
}

TEST(VectorMaskRasterTest, RegionUpdateGrowsTheRasterToTheDirtyAreas) {
    Layer layer = layer_with(mask_of({rectangle_subpath(2, 2, 6, 6)}));
    update_vector_mask_raster(layer, kCanvas);
    ASSERT_EQ(layer.vector_mask()->raster_bounds, (Rect{2, 2, 4, 4}));

    // A second shape appears within the dirty rectangle, which reaches past the canvas.
    LayerVectorMask edited = *layer.vector_mask();
    edited.path.subpaths.push_back(rectangle_subpath(30, 20, 34, 26, 1));
    edited.path.subpaths.push_back(rectangle_subpath(10, 0, 12, 2, 2));  // outside every dirty area
    // The edited mask still carries the raster of the old path, which is the state a region update
    // is meant to bring up to date.
    layer.set_vector_mask(edited);
    const std::array<Rect, 2> regions{Rect{28, 18, 20, 10}, Rect{100, 100, 5, 5}};
    update_vector_mask_raster_region(layer, kCanvas, regions);

    expect_consistent_raster(layer);
    // The dirty rectangle is cut to x 28..40 and y 18..28, then joined with the old bounds from
    // (2, 2) to (6, 6). That spans 38 by 26 pixels, and the rectangle off the canvas adds nothing.
    EXPECT_EQ(layer.vector_mask()->raster_bounds, (Rect{2, 2, 38, 26}));
    for (int y = 0; y < kCanvas.height; ++y) {
        for (int x = 0; x < kCanvas.width; ++x) {
            // The shape at (10, 0) is part of the path but absent here: pixels outside the dirty
            // areas keep their old values even where the path has changed.
            const bool inside = (x >= 2 && x < 6 && y >= 2 && y < 6) || (x >= 30 && x < 34 && y >= 20 && y < 26);
            ASSERT_EQ(raster_at(layer, x, y), inside ? 255 : 0) << x << ", " << y;
        }
    }
}

TEST(VectorMaskRasterTest, RegionUpdateMatchesAFullUpdateWhereThePathChanged) {
    const PathSubpath before = triangle_subpath(3.5, 2.25, 20.75, 9, 7, 25.5);
    PathSubpath after = before;
    // All three points of the anchor move together, so the edges stay straight.
    after.anchors[1] = PathAnchor{26.5, 12.25, 26.5, 12.25, 26.5, 12.25, false};
    for (const bool inverted : {false, true}) {
        Layer layer = layer_with(mask_of({before}, inverted));
        update_vector_mask_raster(layer, kCanvas);
        LayerVectorMask edited = *layer.vector_mask();
        edited.path.subpaths = {after};
        layer.set_vector_mask(edited);
        // Together they cover the old and the new triangle.
        const std::array<Rect, 2> regions{Rect{0, 0, 30, 12}, Rect{0, 12, 30, 18}};
        update_vector_mask_raster_region(layer, kCanvas, regions);
        expect_consistent_raster(layer);
        if (inverted) {
            EXPECT_EQ(layer.vector_mask()->raster_bounds, kCanvas);
        }

        Layer reference = layer_with(mask_of({after}, inverted));
        update_vector_mask_raster(reference, kCanvas);
        // Compares values by position rather than bytes, because a region update may leave wider
        // bounds than a full one does.
        EXPECT_EQ(raster_values(layer, kCanvas), raster_values(reference, kCanvas)) << inverted;
    }
}

TEST(VectorMaskRasterTest, RegionUpdateFallsBackToAFullUpdate) {
    const PathSubpath triangle = triangle_subpath(3.5, 2.25, 20.75, 9, 7, 25.5);
    // Ends at x = 3, left of the triangle's first point at 3.5. Redrawing this area alone could
    // not produce the triangle, so a match with the full update proves the fallback.
    const std::array<Rect, 1> small{Rect{0, 0, 3, 3}};

    struct Case {
        const char* name;
        LayerVectorMask mask;
    };
    std::vector<Case> cases;
    {
        LayerVectorMask m = mask_of({triangle});
        m.raster_bounds = Rect{0, 0, 4, 4};
        // The size fits the bounds, so the pixel format alone rules this raster out.
        m.raster = PixelBuffer(4, 4, PixelFormat::rgb8());
        cases.push_back({"not gray", m});
    }
    {
        LayerVectorMask m = mask_of({triangle});
        m.raster_bounds = Rect{0, 0, 4, 4};
        cases.push_back({"no raster", m});
    }
    {
        LayerVectorMask m = mask_of({triangle});
        m.raster = PixelBuffer(4, 4, PixelFormat::gray8());
        cases.push_back({"no raster bounds", m});
    }
    {
        LayerVectorMask m = mask_of({triangle});
        m.raster_bounds = Rect{0, 0, 40, 30};
        m.raster = PixelBuffer(4, 4, PixelFormat::gray8());  // smaller than its rectangle
        cases.push_back({"raster of the wrong size", m});
    }
    {
        // The stored raster is consistent here; the feather forces the full update, since a blur
        // carries changes beyond the dirty area.
        LayerVectorMask m = mask_of({triangle}, false, 1.5);
        m.raster_bounds = Rect{0, 0, 4, 4};
        m.raster = PixelBuffer(4, 4, PixelFormat::gray8());
        cases.push_back({"feathered", m});
    }
    for (const Case& c : cases) {
        Layer layer = layer_with(c.mask);
        update_vector_mask_raster_region(layer, kCanvas, small);
        Layer reference = layer_with(c.mask);
        update_vector_mask_raster(reference, kCanvas);
        EXPECT_EQ(layer.vector_mask()->raster_bounds, reference.vector_mask()->raster_bounds) << c.name;
        EXPECT_EQ(layer.vector_mask()->raster.const_bytes(), reference.vector_mask()->raster.const_bytes()) << c.name;
    }

    // An empty path renders whole too: full coverage of the canvas.
    LayerVectorMask anchorless = mask_of({PathSubpath{}});
    anchorless.raster_bounds = Rect{0, 0, 2, 2};
    anchorless.raster = PixelBuffer(2, 2, PixelFormat::gray8());
    Layer layer = layer_with(anchorless);
    update_vector_mask_raster_region(layer, kCanvas, small);
    EXPECT_EQ(layer.vector_mask()->raster_bounds, kCanvas);
}

TEST(VectorMaskRasterTest, RegionUpdateDoesNotWriteIntoSharedStorage) {
    Layer layer = layer_with(mask_of({rectangle_subpath(2, 2, 10, 10)}));
    update_vector_mask_raster(layer, kCanvas);
    const Layer copy = layer;  // shares the mask record and its raster
    LayerVectorMask edited = *layer.vector_mask();
    edited.path.subpaths = {rectangle_subpath(2, 2, 6, 10)};
    layer.set_vector_mask(edited);
    const std::array<Rect, 1> dirty{Rect{2, 2, 8, 8}};
    update_vector_mask_raster_region(layer, kCanvas, dirty);
    // A full update would have shrunk the bounds to the new shape, 4 pixels wide. The unchanged
    // width of 8 shows that the region path ran, which is the one that could write through to the
    // copy.
    EXPECT_EQ(layer.vector_mask()->raster_bounds, (Rect{2, 2, 8, 8}));  // updated in place
    // Column 8 lies in the half that the edit removed: the layer must lose it while the copy still
    // has it.
    EXPECT_EQ(raster_at(layer, 8, 5), 0);
    EXPECT_EQ(raster_at(copy, 8, 5), 255);
}

}  // namespace
}  // namespace velmor
