/*
 * Draws rectangles, ellipses and styled paths into a pixel layer and checks the alpha they leave,
 * then checks the geometry behind them without a document. The drawing tests start from a layer
 * that holds no pixels, so whatever they read back came from the shape call. They read through
 * alpha_at, which takes document coordinates, and painted, which gathers the covered positions so
 * that whole shapes can be compared. The coverage tests build parameters from a rectangle and
 * options and ask about single pixels, which shows where an edge begins and ends.
 */
#include "core/edit/pixel_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"

namespace velmor {
namespace {

constexpr std::uint64_t kLayer = 1;

Document empty_layer_document(int width, int height) {
    Document document(width, height, PixelFormat::rgb8());
    document.add_layer(Layer(kLayer, "Layer 1", LayerKind::pixel));
    return document;
}

// Channel 3 is read as an alpha byte, so once something is drawn the layer must hold four 8-bit
// channels, although the document itself is rgb8.
int alpha_at(const Document& document, int x, int y) {
    const Layer& layer = *document.find_layer(kLayer);
    // The buffer covers just the layer's own area, so a point outside it must be answered here, as
    // transparent, before any pixel is addressed.
    if (!layer.bounds().contains(x, y) || layer.pixels().empty()) {
        return 0;
    }
    return layer.pixels().pixel(x - layer.bounds().x, y - layer.bounds().y)[3];
}

// Records positions only: a pixel with alpha 1 counts the same as one with alpha 255.
std::set<std::pair<int, int>> painted(const Document& document) {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < document.height(); ++y) {
        for (int x = 0; x < document.width(); ++x) {
            if (alpha_at(document, x, y) != 0) {
                out.insert({x, y});
            }
        }
    }
    return out;
}

// The colour is opaque, so the alpha read back is the coverage of the shape on a scale of 0 to
// 255.
EditOptions stroke_options(int size) {
    EditOptions options;
    options.color = EditColor{255, 0, 0, 255};
    options.size = size;
    return options;
}

TEST(PixelShapes, OnePixelRectangleOutlineIsTracedAlongItsEdges) {
    Document document = empty_layer_document(30, 30);
    const Rect changed = draw_rectangle(document, kLayer, Rect{10, 10, 10, 5}, stroke_options(1), false);
    EXPECT_EQ(changed, (Rect{10, 10, 10, 5}));
    const std::set<std::pair<int, int>> pixels = painted(document);
    // Two full rows of 10 plus two side columns over the 3 rows between them make 26 pixels, with
    // no corner counted twice.
    EXPECT_EQ(pixels.size(), 2u * 10 + 2u * 3);
    EXPECT_TRUE(pixels.contains({10, 10}));
    EXPECT_TRUE(pixels.contains({19, 14}));
    EXPECT_FALSE(pixels.contains({15, 12}));
    EXPECT_EQ(alpha_at(document, 15, 10), 255);
}

TEST(PixelShapes, TwoPixelRectangleIsRenderedAntialiased) {
    Document document = empty_layer_document(30, 30);
    (void)draw_rectangle(document, kLayer, Rect{10, 10, 10, 10}, stroke_options(2), false);
    // The stroke is centred on the boundary: one pixel either side of it.
    EXPECT_EQ(alpha_at(document, 15, 9), 255);
    EXPECT_EQ(alpha_at(document, 15, 10), 255);
    EXPECT_EQ(alpha_at(document, 15, 8), 0);
    EXPECT_EQ(alpha_at(document, 15, 15), 0);
    // The outer corner is rounded by the distance field and only partly covered.
    const int corner = alpha_at(document, 9, 9);
    // The centre of pixel (9, 9) is about 0.71 from the corner at (10, 10), while pixels along the
    // straight edge are 0.5 from the boundary.
    EXPECT_GT(corner, 0);
    EXPECT_LT(corner, 255);
}

// The backward rectangle starts at the opposite corner and runs back to x = 20 - 16 = 4 and y = 17
// - 12 = 5, which is the same box as the forward one.
TEST(PixelShapes, DragDirectionDoesNotChangeTheShape) {
    Document forward = empty_layer_document(30, 30);
    Document backward = empty_layer_document(30, 30);
    EditOptions options = stroke_options(3);
    options.fill_shapes = true;
    (void)draw_ellipse(forward, kLayer, Rect{4, 5, 16, 12}, options, false);
    (void)draw_ellipse(backward, kLayer, Rect{20, 17, -16, -12}, options, false);
    EXPECT_EQ(painted(forward), painted(backward));
    // Two empty sets would also be equal, so this proves that something was drawn.
    EXPECT_FALSE(painted(forward).empty());
}

TEST(PixelShapes, CoverageIsHalfOnTheBoundaryAndFullHalfAnEdgeInside) {
    EditOptions options;
    options.fill_shapes = true;
    // Rectangle 0..10: the pixel centred at x = 10 - 0.5 + 0.5 lies on the boundary at x + 0.5 = 10.
    ShapeCoverageParams params = make_shape_coverage_params(Rect{0, 0, 10, 10}, options, ShapeKind::rectangle);
    params.center_x = 5.5;  // boundary through the centre of pixel column 10
    // The half width is 5, so the moved boundary lies at 5.5 + 5 = 10.5. Column 10 is centred on
    // it, column 9 is a whole pixel inside and column 11 a whole pixel outside.
    EXPECT_FLOAT_EQ(shape_pixel_coverage(params, 10, 5), 0.5f);
    EXPECT_FLOAT_EQ(shape_pixel_coverage(params, 9, 5), 1.0f);
    EXPECT_FLOAT_EQ(shape_pixel_coverage(params, 11, 5), 0.0f);
    const ShapeCoverageParams tiny = make_shape_coverage_params(Rect{3, 3, 1, 1}, options, ShapeKind::rectangle);
    EXPECT_EQ(tiny.radius_x, 0.5);
    EXPECT_GT(shape_pixel_coverage(tiny, 3, 3), 0.99f);
    // Corner radii beyond half the smaller side are limited; negative ones are square.
    options.corner_radius = 50;
    EXPECT_EQ(make_shape_coverage_params(Rect{0, 0, 10, 6}, options, ShapeKind::rectangle).corner_radius, 3.0);
    options.corner_radius = -4;
    EXPECT_EQ(make_shape_coverage_params(Rect{0, 0, 10, 6}, options, ShapeKind::rectangle).corner_radius, 0.0);
    // Softness widens the edge: half the outline width times the percentage, at least 1.
    options.size = 20;
    options.softness = 50;
    // Half of 20 is 10, and 50 percent of that is 5.
    EXPECT_EQ(make_shape_coverage_params(Rect{0, 0, 10, 6}, options, ShapeKind::ellipse).edge, 5.0);
}

TEST(PixelShapes, EllipseOutlineFollowsTheExactDistance) {
    EditOptions options;
    options.size = 4;
    const ShapeCoverageParams params = make_shape_coverage_params(Rect{0, 0, 40, 20}, options, ShapeKind::ellipse);
    // On the ellipse at the end of the major axis the stroke covers fully; at the centre nothing.
    EXPECT_GT(shape_pixel_coverage(params, 39, 9), 0.99f);
    // The centre is more than 9 pixels from the ellipse, and a stroke of 4 reaches only 2 to
    // either side.
    EXPECT_EQ(shape_pixel_coverage(params, 20, 10), 0.0f);
    EXPECT_GT(shape_pixel_coverage(params, 20, 0), 0.99f);
}

TEST(PixelShapes, OnePixelEllipseOutlineAndEmptyRectangles) {
    Document document = empty_layer_document(20, 20);
    EXPECT_TRUE(draw_ellipse(document, kLayer, Rect{5, 5, 0, 0}, stroke_options(1), false).empty());
    EXPECT_TRUE(draw_rectangle(document, kLayer, Rect{5, 5, 0, 3}, stroke_options(1), false).empty());
    const Rect changed = draw_ellipse(document, kLayer, Rect{2, 2, 10, 6}, stroke_options(1), false);
    EXPECT_FALSE(changed.empty());
    // The centre is x = 2 + 5 = 7, so the outline ends at 7 + 5 = 12, one column past the last
    // column of the rectangle, 11.
    EXPECT_EQ(alpha_at(document, 12, 5), 255);  // the rightmost point (centre x + rx, centre y)
    EXPECT_EQ(alpha_at(document, 7, 5), 0);
}

// A classic style has either a solid fill or an undashed stroke of whole width, not both and not
// neither. The rejected strokes start as copies of stroke_only and change one thing, so each
// refusal has one cause.
TEST(PixelShapes, StylesSayWhichEngineDrawsThem) {
    PixelShapeStyle fill_only;
    fill_only.fill.kind = VectorFillKind::solid;
    EXPECT_TRUE(pixel_shape_style_is_classic(fill_only));
    PixelShapeStyle stroke_only;
    stroke_only.stroke.enabled = true;
    stroke_only.stroke.width = 3.0;
    EXPECT_TRUE(pixel_shape_style_is_classic(stroke_only));
    PixelShapeStyle both = stroke_only;
    both.fill.kind = VectorFillKind::solid;
    EXPECT_FALSE(pixel_shape_style_is_classic(both));
    PixelShapeStyle dashed = stroke_only;
    dashed.stroke.dashes = {2.0, 1.0};
    EXPECT_FALSE(pixel_shape_style_is_classic(dashed));
    PixelShapeStyle fractional = stroke_only;
    fractional.stroke.width = 2.5;
    EXPECT_FALSE(pixel_shape_style_is_classic(fractional));
    PixelShapeStyle gradient_fill;
    gradient_fill.fill.kind = VectorFillKind::gradient;
    EXPECT_FALSE(pixel_shape_style_is_classic(gradient_fill));
    EXPECT_FALSE(pixel_shape_style_is_classic(PixelShapeStyle{}));
}

// The first two rows fit size × softness × 0.1: 20 × 0.5 × 0.1 = 1 and 4 × 1 × 0.1 = 0.4. Size 2
// would give 0.2 by that product but must give 0.
TEST(PixelShapes, SoftFeatherTable) {
    struct Case {
        int size;
        int softness;
        double feather;
    };
    for (const Case c : {Case{20, 50, 1.0}, Case{4, 100, 0.4}, Case{2, 100, 0.0}, Case{20, 0, 0.0}}) {
        EditOptions options;
        options.size = c.size;
        options.softness = c.softness;
        EXPECT_NEAR(pixel_shape_soft_feather(options), c.feather, 1e-12) << c.size << " " << c.softness;
    }
}

TEST(PixelShapes, StyledShapeFillsThePathOutline) {
    Document document = empty_layer_document(40, 40);
    PixelShapeStyle style;
    style.fill.kind = VectorFillKind::solid;
    style.fill.color = RgbColor{0, 0, 255};
    VectorPath path;
    path.subpaths = pixel_shape_path(Rect{10, 10, 20, 10}, ShapeKind::rectangle, 0);
    ASSERT_FALSE(path.empty());
    EditOptions options;
    options.color = EditColor{255, 0, 0, 128};
    const Rect changed = draw_styled_shape(document, kLayer, path, options, style, nullptr, false);
    EXPECT_EQ(changed, (Rect{10, 10, 20, 10}));
    const Layer& layer = *document.find_layer(kLayer);
    const std::uint8_t* inside = layer.pixels().pixel(15 - layer.bounds().x, 15 - layer.bounds().y);
    // The blue comes from the style's fill, while the alpha of 128 comes from the options, whose
    // red must not show up.
    EXPECT_EQ(inside[2], 255);
    EXPECT_EQ(inside[3], 128);
    EXPECT_EQ(alpha_at(document, 5, 5), 0);
    EXPECT_TRUE(pixel_shape_path(Rect{1, 1, 0, 5}, ShapeKind::ellipse, 0).empty());
}

}  // namespace
}  // namespace velmor
