/*
 * Checks that affine and projective transforms carry a document's vector data along: shape layers,
 * vector masks, saved paths and artboards. Helpers build a path and its live shape record from the
 * same rectangle, so a test can generate the path again from the record and see whether the two
 * still agree. Expected pixels come from rendering a fresh shape at the target position rather
 * than from stored images. The document-wide call reports what it could not transform in a list of
 * ids, while the calls for a single layer throw.
 */
#include "core/edit/vector_transform.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/vector/live_shape_generation.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_mask_raster.h"

namespace velmor {
namespace {

using Matrix = std::array<double, 6>;
// The first four values are the linear part and the last two the translation: {2, 0, 0, 2, 1, -1}
// sends (2, 3) to (5, 5).
constexpr Matrix kIdentity{1, 0, 0, 1, 0, 0};
constexpr int kWidth = 40;
constexpr int kHeight = 30;
constexpr Rect kCanvas{0, 0, kWidth, kHeight};

LiveShapeParams rect_record(double l, double t, double r, double b) {
    LiveShapeParams p;
    p.kind = LiveShapeKind::rectangle;
    p.left = l;
    p.top = t;
    p.right = r;
    p.bottom = b;
    // Runs after the four edges are set, because the box corners have to agree with them.
    populate_live_shape_box_corners(p);
    return p;
}

// Takes the path from the generator instead of writing out anchors, so that path and record match
// exactly and can be compared with ==.
PathSubpath rect_subpath(double l, double t, double r, double b) {
    return generate_live_shape_subpaths(rect_record(l, t, r, b)).front();
}

// A stroked shape layer with a live rectangle, rendered over the canvas.
Layer shape_at(std::uint64_t id, double l, double t, double r, double b) {
    VectorShapeContent c;
    c.path.subpaths.push_back(rect_subpath(l, t, r, b));
    c.fill.color = {200, 10, 10};
    c.stroke.enabled = true;
    c.stroke.width = 2;
    // The record uses the same edges as the path above. The custom id serves as a marker that
    // shows whether a transform kept or dropped the shape's identity.
    c.live_shapes = {rect_record(l, t, r, b)};
    c.custom_shape_id = "custom";
    Layer layer(id, "shape", PixelBuffer());
    layer.metadata()["velmor.vector.shape"] = "1";
    layer.set_vector_shape(std::move(c));
    // Renders at once, so the layer has pixels before a transform and can also serve as the
    // expected result after one.
    update_vector_shape_raster(layer, kCanvas, nullptr);
    return layer;
}

LayerVectorMask mask_at(double l, double t, double r, double b) {
    LayerVectorMask mask;
    mask.path.subpaths.push_back(rect_subpath(l, t, r, b));
    return mask;
}

Document canvas_document() { return Document(kWidth, kHeight, PixelFormat::rgba8()); }

TEST(VectorTransform, AFlipMovesPixelsExactlyAndDropsLiveShapes) {
    Document document = canvas_document();
    document.add_layer(shape_at(1, 2, 4, 12, 9));
    Layer group(2, "group", LayerKind::group);
    group.set_vector_mask(mask_at(0, 0, 10, 30));
    // The group gets its mask raster before the transform, so the test starts from a rendered mask
    // that has to be replaced.
    update_vector_mask_raster(group, kCanvas);
    Layer masked = shape_at(3, 20, 10, 30, 20);
    masked.set_vector_mask(mask_at(22, 12, 26, 18));
    group.add_child(std::move(masked));
    document.add_layer(std::move(group));
    DocumentPath path(9, "path", DocumentPathKind::saved, VectorPath{{rect_subpath(1, 1, 5, 5)}});
    path.set_live_shapes({rect_record(1, 1, 5, 5)});
    document.add_path(std::move(path));

    const VectorTransformRefusals refusals =
        transform_document_vector_data(document, {-1, 0, 0, 1, kWidth, 0}, kCanvas, 1.0);
    EXPECT_TRUE(refusals.empty());

    // Each flipped layer paints what a layer made at the mirrored place paints.
    const Layer expected = shape_at(1, 28, 4, 38, 9);
    const Layer& flipped = *document.find_layer(1);
    EXPECT_EQ(flipped.bounds(), expected.bounds());
    EXPECT_EQ(flipped.pixels().const_bytes(), expected.pixels().const_bytes());
    // A mirrored shape keeps its path but loses the live record and the custom id, unlike the
    // positive scale in the next test.
    EXPECT_TRUE(flipped.vector_shape()->live_shapes.empty());
    EXPECT_TRUE(flipped.vector_shape()->custom_shape_id.empty());
    EXPECT_EQ(flipped.metadata().at("velmor.vector.raster_status"), "velmor_raster");
    EXPECT_TRUE(layer_vector_block_dirty(flipped));

    // The group's own mask moves with its children.
    const Layer& moved_group = *document.find_layer(2);
    Layer mirrored_group(5, "group", LayerKind::group);
    mirrored_group.set_vector_mask(mask_at(30, 0, 40, 30));
    update_vector_mask_raster(mirrored_group, kCanvas);
    ASSERT_NE(moved_group.vector_mask(), nullptr);
    EXPECT_EQ(moved_group.vector_mask()->raster_bounds, mirrored_group.vector_mask()->raster_bounds);
    EXPECT_EQ(moved_group.vector_mask()->raster.const_bytes(), mirrored_group.vector_mask()->raster.const_bytes());
    const Layer& child = *document.find_layer(3);
    // The child's mask ran from x 22 to 26, which mirrors to 14 to 18 with y unchanged. This shows
    // that layers nested in a group are reached too.
    EXPECT_EQ(child.vector_mask()->raster_bounds, (Rect{14, 12, 4, 6}));

    const DocumentPath& moved_path = *document.find_path(9);
    EXPECT_TRUE(moved_path.live_shapes().empty());
    EXPECT_TRUE(moved_path.dirty());
    // The first anchor was at x = 1, and 40 - 1 = 39.
    EXPECT_EQ(moved_path.path().subpaths[0].anchors[0].x, 39);
}

TEST(VectorTransform, APositiveScaleKeepsLiveShapesInStep) {
    Document document = canvas_document();
    document.add_layer(shape_at(1, 2, 3, 8, 7));
    DocumentPath path(9, "path", DocumentPathKind::saved, VectorPath{{rect_subpath(1, 1, 5, 5)}});
    path.set_live_shapes({rect_record(1, 1, 5, 5)});
    document.add_path(std::move(path));
    // The left edge goes from 2 to 2 * 2 + 1 = 5 and the bottom from 7 to 2 * 7 - 1 = 13.
    const Matrix scale{2, 0, 0, 2, 1, -1};
    EXPECT_TRUE(transform_document_vector_data(document, scale, Rect{0, 0, 80, 60}, 2.0).empty());
    const VectorShapeContent& c = *document.find_layer(1)->vector_shape();
    ASSERT_EQ(c.live_shapes.size(), 1u);
    EXPECT_EQ(c.live_shapes[0].left, 5);
    EXPECT_EQ(c.live_shapes[0].bottom, 13);
    // The record still generates the path it stands beside.
    EXPECT_EQ(generate_live_shape_subpaths(c.live_shapes[0]).front(), c.path.subpaths[0]);
    // The width doubles from 2 because of the scale argument 2.0, which is passed separately from
    // the matrix.
    EXPECT_EQ(c.stroke.width, 4);
    EXPECT_EQ(c.custom_shape_id, "custom");
    const DocumentPath& p = *document.find_path(9);
    ASSERT_EQ(p.live_shapes().size(), 1u);
    EXPECT_EQ(generate_live_shape_subpaths(p.live_shapes()[0]).front(), p.path().subpaths[0]);
}

// The stroke width follows the scale argument, the reference point follows the matrix. Part widths
// start at 1 and 5, so the second stays five times the first in every case.
TEST(VectorTransform, StrokeWidthsFollowTheScaleArgument) {
    VectorShapeContent content;
    content.path.subpaths.push_back(rect_subpath(1, 1, 9, 9));
    content.stroke.enabled = true;
    content.stroke.width = 3;
    content.parts.resize(2);
    content.parts[0].stroke.width = 1;
    content.parts[0].effects_reference_point = {2, 3};
    content.parts[1].stroke.width = 5;
    struct Case {
        Matrix m;
        double scale;
        double width;
        double part0;
        std::array<double, 2> reference;
    };
    // The flip passes -1 and the widths stay 3 and 1, so the sign has no effect on them. A scale
    // of 0 also leaves the widths alone instead of erasing the stroke, while the collapsed matrix
    // still moves the reference point to (4, 4).
    const Case cases[] = {
        {kIdentity, 1, 3, 1, {2, 3}},
        {{2, 0, 0, 2, 0, 0}, 2, 6, 2, {4, 6}},
        {{-1, 0, 0, 1, 10, 0}, -1, 3, 1, {8, 3}},
        {{0, 0, 0, 0, 4, 4}, 0, 3, 1, {4, 4}},
    };
    for (const Case& c : cases) {
        Document document = canvas_document();
        Layer layer(1, "shape", PixelBuffer());
        layer.metadata()["velmor.vector.shape"] = "1";
        layer.set_vector_shape(content);
        document.add_layer(std::move(layer));
        // The layer was moved into the document, so the transform has to work on the stored one,
        // looked up by id.
        Layer& stored = *document.find_layer(1);
        transform_layer_vector_data(document, stored, c.m, kCanvas, c.scale);
        const VectorShapeContent& t = *stored.vector_shape();
        EXPECT_EQ(t.stroke.width, c.width) << c.scale;
        EXPECT_EQ(t.parts[0].stroke.width, c.part0) << c.scale;
        EXPECT_EQ(t.parts[1].stroke.width, 5 * c.part0) << c.scale;
        EXPECT_EQ(t.parts[0].effects_reference_point, c.reference) << c.scale;
    }
}

TEST(VectorTransform, IdentityStillRendersAndMarks) {
    Document document = canvas_document();
    Layer layer = shape_at(1, 2, 2, 9, 9);
    // With the status erased and the content replaced, finding the status again later proves that
    // the identity transform really rendered the layer.
    layer.metadata().erase("velmor.vector.raster_status");
    layer.clear_vector_shape();
    VectorShapeContent c;
    c.path.subpaths.push_back(rect_subpath(2, 2, 9, 9));
    c.live_shapes = {rect_record(2, 2, 9, 9)};
    layer.set_vector_shape(c);
    document.add_layer(std::move(layer));
    Layer plain(2, "pixels", PixelBuffer(3, 3, PixelFormat::rgba8()));
    // Added as a copy, so the local layer keeps its revision for the comparison below.
    document.add_layer(plain);
    EXPECT_TRUE(transform_document_vector_data(document, kIdentity, kCanvas, 1.0).empty());
    const Layer& shaped = *document.find_layer(1);
    EXPECT_EQ(shaped.metadata().at("velmor.vector.raster_status"), "velmor_raster");
    EXPECT_TRUE(layer_vector_block_dirty(shaped));
    EXPECT_FALSE(shaped.pixels().empty());
    EXPECT_EQ(shaped.vector_shape()->live_shapes, c.live_shapes);
    // A layer without vector data must not be touched: its revision stays the same and it is not
    // marked dirty.
    EXPECT_EQ(document.find_layer(2)->content_revision(), plain.content_revision());
    EXPECT_FALSE(layer_vector_block_dirty(*document.find_layer(2)));
}

TEST(VectorTransform, Artboards) {
    Document document = canvas_document();
    Layer board(1, "board", LayerKind::group);
    LayerArtboard artboard;
    artboard.bounds = Rect{10, 5, 20, 10};
    board.set_artboard(artboard);
    document.add_layer(std::move(board));
    // The edges land at x 5.2 and 15.2 and at y 7.5 and 22.5. Rounded, with halves going up, they
    // give 5, 15, 8 and 23, hence a size of 10 x 15.
    EXPECT_TRUE(transform_document_vector_data(document, {0.5, 0, 0, 1.5, 0.2, 0}, kCanvas, 1).empty());
    EXPECT_EQ(document.find_layer(1)->artboard()->bounds, (Rect{5, 8, 10, 15}));
    // Starts from the result of the previous transform. Both vertical edges fall on x = 3, and the
    // width is held at 1 so that the artboard doesn't become empty.
    EXPECT_TRUE(transform_document_vector_data(document, {0, 0, 0, 1, 3, 0}, kCanvas, 1).empty());
    EXPECT_EQ(document.find_layer(1)->artboard()->bounds, (Rect{3, 8, 1, 15}));  // squeezed, at least 1 wide
}

TEST(VectorTransform, ProjectiveTransforms) {
    Document document = canvas_document();
    document.add_layer(shape_at(1, 2, 4, 12, 9));
    Layer& layer = *document.find_layer(1);
    VectorShapeContent with_parts = *layer.vector_shape();
    with_parts.parts.resize(2);
    with_parts.parts[0].effects_reference_point = {1, 1};
    // For x = 10 the denominator is 1 - 10 / 10 = 0, so the point has no image and must stay where
    // it is. The other point, (1, 1), has the denominator 0.9 and goes to (6 / 0.9, 4 / 0.9).
    with_parts.parts[1].effects_reference_point = {10, 0};  // where w vanishes
    layer.set_vector_shape(with_parts);
    // (x, y) -> (x + 5, y + 3) / (1 - x / 10)
    const std::array<double, 9> h{1, 0, 5, 0, 1, 3, -0.1, 0, 1};
    transform_layer_vector_data_projective(document, layer, h, kCanvas);
    const VectorShapeContent& c = *layer.vector_shape();
    EXPECT_TRUE(c.live_shapes.empty());
    // The projective call takes no scale argument, and the stroke keeps its width.
    EXPECT_EQ(c.stroke.width, 2);
    EXPECT_DOUBLE_EQ(c.parts[0].effects_reference_point[0], 6 / 0.9);
    EXPECT_DOUBLE_EQ(c.parts[0].effects_reference_point[1], 4 / 0.9);
    EXPECT_EQ(c.parts[1].effects_reference_point, (std::array<double, 2>{10, 0}));
    EXPECT_EQ(layer.metadata().at("velmor.vector.raster_status"), "velmor_raster");

    // A pure translation as a homography paints what the affine translation paints.
    Document a = canvas_document();
    a.add_layer(shape_at(1, 2, 4, 12, 9));
    // Copied before either transform runs, so both documents start from identical data.
    Document b = a;
    // The nine values are stored row by row, which puts the translation (5, 3) at indices 2 and 5.
    // In the six-value matrix of the next call it sits at the end.
    transform_layer_vector_data_projective(a, *a.find_layer(1), {1, 0, 5, 0, 1, 3, 0, 0, 1}, kCanvas);
    transform_layer_vector_data(b, *b.find_layer(1), {1, 0, 0, 1, 5, 3}, kCanvas, 1);
    EXPECT_EQ(a.find_layer(1)->vector_shape()->path, b.find_layer(1)->vector_shape()->path);
    EXPECT_EQ(a.find_layer(1)->pixels().const_bytes(), b.find_layer(1)->pixels().const_bytes());
}

TEST(VectorTransform, GeometryBeyondTheRasterRangeIsRefused) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One case each for a result that is finite but far too large, an infinite translation and a
    // NaN coefficient. With the first, the edge at 12 would land at 1.2e8.
    for (const Matrix& m : {Matrix{1e7, 0, 0, 1e7, 0, 0}, Matrix{1, 0, 0, 1, inf, 0}, Matrix{nan, 0, 0, 1, 0, 0}}) {
        Document document = canvas_document();
        document.add_layer(shape_at(1, 2, 4, 12, 9));
        Layer masked(2, "masked", PixelBuffer(4, 4, PixelFormat::rgba8()));
        masked.set_vector_mask(mask_at(1, 1, 3, 3));
        document.add_layer(std::move(masked));
        document.add_layer(Layer(3, "pixels", PixelBuffer(4, 4, PixelFormat::rgba8())));
        DocumentPath path(9, "path", DocumentPathKind::saved, VectorPath{{rect_subpath(1, 1, 5, 5)}});
        document.add_path(std::move(path));
        // Keeps the state before the transform, because a refusal has to leave revision, pixels
        // and path exactly as they were.
        const Document before = document;

        const VectorTransformRefusals refusals = transform_document_vector_data(document, m, kCanvas, 1.0);
        // Layer 3 holds plain pixels and is not listed, since it has no vector data to refuse.
        EXPECT_EQ(refusals.layer_ids, (std::vector<std::uint64_t>{1, 2}));
        EXPECT_EQ(refusals.path_ids, (std::vector<std::uint64_t>{9}));
        for (const std::uint64_t id : {1, 2}) {
            const Layer& layer = *document.find_layer(id);
            const Layer& old = *before.find_layer(id);
            EXPECT_EQ(layer.content_revision(), old.content_revision());
            EXPECT_EQ(layer.pixels().const_bytes(), old.pixels().const_bytes());
        }
        EXPECT_EQ(document.find_path(9)->path(), before.find_path(9)->path());
        EXPECT_FALSE(document.find_path(9)->dirty());

        Layer& layer = *document.find_layer(1);
        // The same matrix on a single layer throws instead of returning ids. The try block is
        // written out so that the message can be checked as well as the type.
        try {
            transform_layer_vector_data(document, layer, m, kCanvas, 1.0);
            ADD_FAILURE() << "no refusal";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Transformed vector data lies beyond the drawable range");
        }
        // The throw must come before anything is written to the layer, so its revision is still
        // the old one.
        EXPECT_EQ(layer.content_revision(), before.find_layer(1)->content_revision());
    }
    // A homography whose denominator vanishes leaves those points where they are: still drawable.
    Document document = canvas_document();
    document.add_layer(shape_at(1, 2, 4, 12, 9));
    EXPECT_NO_THROW(transform_layer_vector_data_projective(document, *document.find_layer(1),
                                                          {1, 0, 0, 0, 1, 0, 0, 0, 0}, kCanvas));
    // A tiny denominator that isn't zero does get divided by: x = 2 becomes 2e9, which is out of
    // range and refused.
    EXPECT_THROW(transform_layer_vector_data_projective(document, *document.find_layer(1),
                                                       {1, 0, 0, 0, 1, 0, 0, 0, 1e-9}, kCanvas),
                 std::runtime_error);
}

}  // namespace
}  // namespace velmor
