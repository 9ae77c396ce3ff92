/*
 * Checks perspective cropping from the geometry of the quadrilateral up to whole documents. The
 * first tests cover the convexity rule and the automatic output size on bare coordinates. The
 * others run perspective_crop_document, which changes the document in place and returns whether it
 * did, and compare the result with a straight crop, a painted target or the layer data that should
 * survive. An affine quad must keep text editable, whereas a true perspective one turns it into
 * pixels.
 */
#include "core/edit/perspective_crop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/edit/document_crop.h"
#include "core/edit/document_transform_fixtures.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_metadata_transforms.h"

namespace velmor {
namespace {

using test::background_of;
using test::coded_layer;
using test::gray_mask;
using test::group_of;

constexpr EditColor kWhite{255, 255, 255, 255};

TEST(PerspectiveQuad, ConvexityAcceptsBothWindingsOnly) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        // Eight numbers hold four corners as x, y pairs in order round the outline, so corner k is
        // at 2k and 2k + 1.
        PerspectiveQuad quad;
        bool convex;
    };
    // Convex means that all four turns go the same way and none is zero. In the folded case (2, 2)
    // lies inside the triangle of the other corners: the turn is +20 at (10, 0) and −60 at (2, 2),
    // so the signs differ.
    const Case cases[] = {
        {{0, 0, 10, 0, 10, 10, 0, 10}, true},
        {{0, 0, 0, 10, 10, 10, 10, 0}, true},       // counter-clockwise on screen
        {{0, 0, 10, 10, 10, 0, 0, 10}, false},      // a bow tie
        {{0, 0, 10, 0, 20, 0, 0, 10}, false},       // a straight corner
        {{0, 0, 10, 0, 2, 2, 0, 10}, false},        // a folded corner
        {{5, 5, 5, 5, 5, 5, 5, 5}, false},          // collapsed
        {{0, 0, 10, 0, 10, nan, 0, 10}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(perspective_crop_quad_is_convex(c.quad), c.convex) << c.quad[2] << "," << c.quad[4];
    }
}

TEST(PerspectiveQuad, AutomaticSizeIsTheMeanOfOppositeEdges) {
    // The top edge is 100 long and the bottom one 80, mean 90. Both sides measure √(10² + 50²) ≈
    // 50.99, which rounds to 51.
    EXPECT_EQ(perspective_crop_auto_size({0, 0, 100, 0, 90, 50, 10, 50}), (std::pair<int, int>{90, 51}));
    EXPECT_EQ(perspective_crop_auto_size({3, 3, 3, 3, 3, 3, 3, 3}), (std::pair<int, int>{1, 1}));
    // Each side of the result is kept between 1 and 300000, so neither a collapsed nor a huge quad
    // gives an unusable size.
    EXPECT_EQ(perspective_crop_auto_size({0, 0, 1e6, 0, 1e6, 10, 0, 10}), (std::pair<int, int>{300000, 10}));
}

TEST(PerspectiveCrop, AnUprightQuadReproducesTheStraightCrop) {
    Document document(120, 70, PixelFormat::rgb8());
    document.add_layer(background_of(1, 120, 70));
    // The copy must be taken before the crop, which works in place.
    Document straight = document;
    ASSERT_TRUE(perspective_crop_document(document, {10, 5, 110, 5, 110, 55, 10, 55}, 100, 50, kWhite));
    ASSERT_TRUE(crop_document(straight, Rect{10, 5, 100, 50}));
    EXPECT_EQ(document.width(), 100);
    // The quad is exactly 100 × 50 at whole coordinates, so the mapping is a pure shift and the
    // bytes must match without any tolerance.
    EXPECT_EQ(document.layers()[0].pixels().const_bytes(), straight.layers()[0].pixels().const_bytes());
    EXPECT_NE(background_layer(document.layers(), 100, 50), nullptr);
}

// The inside of the quad painted red on white: the straightened result is
// red throughout, and a known inner point lands where the mapping says.
TEST(PerspectiveCrop, AKnownQuadrilateralIsStraightened) {
    const PerspectiveQuad quad = {40, 20, 160, 30, 180, 150, 20, 130};
    // A point is inside when it lies on the same side of all four edges. The sign test holds for
    // corners listed clockwise on screen, with y pointing down; the other winding would reject the
    // inner points.
    const auto inside = [&](double x, double y) {
        for (int k = 0; k < 4; ++k) {
            const int n = (k + 1) % 4;
            const double cross = (quad[2 * n] - quad[2 * k]) * (y - quad[2 * k + 1]) -
                                 (quad[2 * n + 1] - quad[2 * k + 1]) * (x - quad[2 * k]);
            if (cross < 0.0) {
                return false;
            }
        }
        return true;
    };
    Document document(200, 170, PixelFormat::rgb8());
    Layer background = background_of(1, 200, 170);
    for (int y = 0; y < 170; ++y) {
        for (int x = 0; x < 200; ++x) {
            std::uint8_t* p = background.pixels().pixel(x, y);
            // Pixels are tested at their centres, hence the half-pixel offset.
            const bool red = inside(x + 0.5, y + 0.5);
            // Red is 255 inside and outside, so only green and blue mark the quad, and the red
            // channel stays free for the dot.
            p[0] = 255;
            p[1] = red ? 0 : 255;
            p[2] = red ? 0 : 255;
        }
    }
    // A dark dot at the crossing of the quad's diagonals, P0 + t (P2 − P0)
    // = P1 + s (P3 − P1).
    const double ax = quad[4] - quad[0], ay = quad[5] - quad[1];
    const double bx = quad[6] - quad[2], by = quad[7] - quad[3];
    // Both diagonals are set equal and solved for t by cross products: 13400 / 32200 ≈ 0.416,
    // which puts the dot at (98, 74).
    const double t = ((quad[2] - quad[0]) * by - (quad[3] - quad[1]) * bx) / (ax * by - ay * bx);
    const int dot_x = static_cast<int>(quad[0] + t * ax);
    const int dot_y = static_cast<int>(quad[1] + t * ay);
    for (int y = dot_y - 1; y <= dot_y + 1; ++y) {
        for (int x = dot_x - 1; x <= dot_x + 1; ++x) {
            background.pixels().pixel(x, y)[0] = 0;
        }
    }
    document.add_layer(std::move(background));
    ASSERT_TRUE(perspective_crop_document(document, quad, 60, 40, kWhite));
    const PixelBuffer& out = document.layers()[0].pixels();
    ASSERT_EQ(out.width(), 60);
    // The outermost row and column on each side are skipped, since resampling there may mix in
    // white from beyond the quad.
    for (int y = 1; y < 39; ++y) {
        for (int x = 1; x < 59; ++x) {
            ASSERT_LT(out.pixel(x, y)[1], 40) << x << "," << y;
            // A 7 × 7 area round the centre is exempt because the dot darkens red there.
            if (std::abs(x - 30) > 3 || std::abs(y - 20) > 3) {
                ASSERT_GT(out.pixel(x, y)[0], 215) << x << "," << y;
            }
        }
    }
    int darkest = 255;
    int at_x = -1;
    int at_y = -1;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 60; ++x) {
            if (out.pixel(x, y)[0] < darkest) {
                darkest = out.pixel(x, y)[0];
                at_x = x;
                at_y = y;
            }
        }
    }
    // The bound is loose because the 3 × 3 dot shrinks to about one output pixel and is blended
    // with the red around it.
    EXPECT_LT(darkest, 200);
    // The diagonals of the quad meet where the output's diagonals meet.
    EXPECT_NEAR(at_x, 30, 2);
    // Perspective keeps straight lines straight, so the crossing must land at the centre of the
    // output. The plain mean of the corners, (100, 82.5), lies over 8 source rows lower, so a
    // mapping that sent that point to the centre would miss.
    EXPECT_NEAR(at_y, 20, 2);
}

TEST(PerspectiveCrop, RefusalsChangeNothing) {
    Document document(50, 50, PixelFormat::rgba8());
    document.add_layer(coded_layer(1, "layer", Rect{0, 0, 50, 50}));
    const PerspectiveQuad square = {0, 0, 40, 0, 40, 40, 0, 40};
    EXPECT_FALSE(perspective_crop_document(document, {0, 0, 40, 40, 40, 0, 0, 40}, 10, 10, kWhite));
    EXPECT_FALSE(perspective_crop_document(document, square, 0, 10, kWhite));
    // The copy differs from the original only by the artboard added below, so the refusal can only
    // come from that.
    Document boards = document;
    Layer board = group_of(5, "Artboard 1", {});
    LayerArtboard record;
    record.bounds = Rect{0, 0, 10, 10};
    board.set_artboard(record);
    boards.add_layer(std::move(board));
    EXPECT_FALSE(perspective_crop_document(boards, square, 10, 10, kWhite));
    EXPECT_EQ(boards.width(), 50);
    EXPECT_EQ(document.width(), 50);
}

Document text_and_path_document() {
    Document document(100, 100, PixelFormat::rgba8());
    // The layer counts as text through its metadata entries; its pixels are ordinary coded ones.
    Layer text = coded_layer(1, "text", Rect{10, 10, 20, 10});
    text.metadata()["velmor.text"] = "Hello";
    text.metadata()["velmor.text.font"] = "Sans";
    document.add_layer(std::move(text));
    std::vector<Layer> children;
    children.push_back(coded_layer(11, "child", Rect{20, 20, 30, 30}));
    Layer group = group_of(10, "group", std::move(children));
    // The group gets a mask and bounds equal to its child's rectangle, so that the trapezoid case
    // can check that they still agree after the crop.
    group.set_mask(gray_mask(Rect{20, 20, 30, 30}, 0));
    group.set_bounds(Rect{20, 20, 30, 30});
    document.add_layer(std::move(group));
    DocumentPath path(1, "Path 1", DocumentPathKind::saved, test::rect_path(20, 20, 40, 40));
    path.set_live_shapes({test::live_rect(20, 20, 40, 40)});
    document.add_path(std::move(path));
    return document;
}

TEST(PerspectiveCrop, AParallelogramKeepsTextAndATrapezoidDoesNot) {
    Document parallel = text_and_path_document();
    // Opposite edges are equal, so the mapping is affine and can be stored as a transform on the
    // text.
    ASSERT_TRUE(perspective_crop_document(parallel, {0, 0, 80, 0, 100, 80, 20, 80}, 80, 80, kWhite));
    EXPECT_TRUE(layer_is_text(parallel.layers()[0]));
    EXPECT_TRUE(parallel.layers()[0].metadata().count("velmor.text.transform") != 0);
    EXPECT_EQ(parallel.paths()[0].live_shapes().size(), 0u);  // sheared: not axis-aligned

    Document shifted = text_and_path_document();
    ASSERT_TRUE(perspective_crop_document(shifted, {10, 10, 90, 10, 90, 90, 10, 90}, 80, 80, kWhite));
    EXPECT_TRUE(layer_is_text(shifted.layers()[0]));
    EXPECT_EQ(shifted.paths()[0].live_shapes().size(), 1u);
    // The rectangle from 20 to 40 moves by the crop origin (10, 10) and keeps its size.
    EXPECT_EQ(test::path_box(shifted.paths()[0].path()), (std::array<double, 4>{10, 10, 30, 30}));

    Document trapezoid = text_and_path_document();
    // The top edge is 80 long and the bottom one 100, so the scale varies over the image and no
    // affine transform can describe it.
    ASSERT_TRUE(perspective_crop_document(trapezoid, {10, 0, 90, 0, 100, 100, 0, 100}, 100, 100, kWhite));
    EXPECT_FALSE(layer_is_text(trapezoid.layers()[0]));
    EXPECT_EQ(trapezoid.layers()[0].metadata().count("velmor.text.font"), 0u);
    EXPECT_TRUE(trapezoid.paths()[0].live_shapes().empty());
    // The group's own mask and bounds follow its child.
    const Layer& group = trapezoid.layers()[1];
    EXPECT_EQ(group.mask()->bounds, group.children()[0].bounds());
    EXPECT_EQ(group.bounds(), group.children()[0].bounds());
}

}  // namespace
}  // namespace velmor
