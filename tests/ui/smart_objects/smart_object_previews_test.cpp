// Smart object contents drawn through their placement and warp.

#include "ui/smart_objects/smart_object_previews.h"

#include <gtest/gtest.h>

#include "core/vector/text_warp_meshes.h"
#include "core/vector/warp_mesh.h"

namespace velmor::ui {
namespace {

// Red grows with x and green with y, so in the small images used here no two pixels share a colour
// and a shifted or mirrored drawing shows up. At width 32 the last column has red 31 * 255 / 32 =
// 247. Full alpha keeps the contents apart from the transparent surroundings.
QImage gradient_image(int width, int height) {
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixelColor(x, y, QColor(x * 255 / width, y * 255 / height, 90, 255));
        }
    }
    return image;
}

// The corners run clockwise from the top left as x, y pairs: 10, 7, 64, 40 gives (10,7), (74,7),
// (74,47), (10,47).
SmartObjectPlacement placement_at(double left, double top, double width, double height) {
    SmartObjectPlacement placement;
    placement.source_uuid = "source";
    placement.transform = {left, top, left + width, top, left + width, top + height, left, top + height};
    return placement;
}

// Wraps a mesh as a custom warp. The orders are the mesh's point counts and must agree with the
// lengths of x and y.
SmartObjectWarp warp_of(const WarpMeshGrid& mesh) {
    SmartObjectWarp warp;
    warp.style = "warpCustom";
    warp.u_order = mesh.columns;
    warp.v_order = mesh.rows;
    warp.x = mesh.x;
    warp.y = mesh.y;
    return warp;
}

// The pixel of a drawn image at a document position; transparent outside it.
QColor document_pixel(const TransformedImage& drawn, int x, int y) {
    // Moves from document to image coordinates: for a drawing whose box starts at (9,6), document
    // pixel (9,6) is image pixel (0,0).
    const int i = x - drawn.rect.x;
    const int j = y - drawn.rect.y;
    if (i < 0 || j < 0 || i >= drawn.image.width() || j >= drawn.image.height()) {
        return QColor(0, 0, 0, 0);
    }
    return drawn.image.pixelColor(i, j);
}

TEST(SmartObjectPreviews, AStraightWarpDrawsLikeThePlacement) {
    const QImage image = gradient_image(32, 20);
    const SmartObjectPlacement placement = placement_at(10, 7, 64, 40);
    // The placement doubles the 32 by 20 image in both directions, and nearest neighbour mixes no
    // colours, so the results can be compared exactly.
    const auto flat = render_smart_object_pixels(image, placement, TransformInterpolation::nearest_neighbor);
    // A warp without mesh points must fall back to the plain placement, with the same box and the
    // same pixels.
    const auto pointless = render_smart_object_pixels(image, placement, SmartObjectWarp{},
                                                      TransformInterpolation::nearest_neighbor);
    const auto straight = render_smart_object_pixels(image, placement, warp_of(identity_warp_mesh(0, 0, 32, 20, 4, 4)),
                                                     TransformInterpolation::nearest_neighbor);
    ASSERT_TRUE(flat && pointless && straight);
    EXPECT_EQ(flat->rect, (Rect{10, 7, 64, 40}));
    EXPECT_EQ(pointless->rect, flat->rect);
    EXPECT_EQ(pointless->image, flat->image);
    // The warp resampler draws the surface's box widened by a pixel (the
    // surface's corners may land a rounding error past the placement's).
    EXPECT_EQ(straight->rect.x, 9);
    EXPECT_EQ(straight->rect.y, 6);
    // One pixel on either side turns 64 by 40 into 66 by 42; the tolerance of 1 covers rounding at
    // the far edges.
    EXPECT_NEAR(straight->rect.width, 66, 1);
    EXPECT_NEAR(straight->rect.height, 42, 1);
    // The scan reaches past the flat drawing's end at (74,47), so it also proves that the widened
    // border of the warped drawing is transparent.
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 80; ++x) {
            ASSERT_EQ(document_pixel(*straight, x, y), document_pixel(*flat, x, y)) << x << "," << y;
        }
    }
}

TEST(SmartObjectPreviews, AnArcWarpBendsTheContentsOverTheAffineCorners) {
    const QImage image = gradient_image(40, 20);
    const std::optional<WarpMeshGrid> arc = generate_style_warp_mesh("warpArc", 50, false, 40, 20);
    ASSERT_TRUE(arc);
    SmartObjectPlacement placement = placement_at(0, 0, 40, 20);
    const auto bent = render_smart_object_pixels(image, placement, warp_of(*arc), TransformInterpolation::bilinear);
    ASSERT_TRUE(bent);
    // The arc lifts the middle of the top edge above the corners.
    const auto flat = render_smart_object_pixels(image, placement, TransformInterpolation::bilinear);
    ASSERT_TRUE(flat);
    // Bending moves the outline, so the box can no longer be that of the unwarped drawing.
    EXPECT_NE(bent->rect, flat->rect);
    EXPECT_GT(bent->tested_pixels, 0U);

    // Perspective corners do not move the warp: it is built over the affine ones.
    placement.non_affine_transform = SmartObjectQuad{5, 0, 35, 0, 40, 20, 0, 20};
    // The quad narrows the top edge from 40 to 30 pixels. Had it been used, the box or the pixels
    // would differ from the first drawing.
    const auto with_perspective =
        render_smart_object_pixels(image, placement, warp_of(*arc), TransformInterpolation::bilinear);
    ASSERT_TRUE(with_perspective);
    EXPECT_EQ(with_perspective->rect, bent->rect);
    EXPECT_EQ(with_perspective->image, bent->image);
}

TEST(SmartObjectPreviews, WarpsThatCannotBeDrawnGiveNothing) {
    const QImage image = gradient_image(8, 8);
    const SmartObjectPlacement placement = placement_at(0, 0, 8, 8);
    SmartObjectWarp bad_mesh = warp_of(identity_warp_mesh(0, 0, 8, 8, 4, 4));
    bad_mesh.u_order = 7;  // more columns than a mesh may have
    // The mesh itself is valid; the clip below starts at (100,100), far from contents that end
    // near (8,8), so nothing is left to draw.
    SmartObjectWarp far_away = warp_of(identity_warp_mesh(0, 0, 8, 8, 4, 4));
    const std::optional<Rect> clip = Rect{100, 100, 10, 10};
    // A null image gives no result even with a usable warp and no clip.
    EXPECT_FALSE(render_smart_object_pixels(QImage(), placement, far_away, TransformInterpolation::bilinear));
    EXPECT_FALSE(render_smart_object_pixels(image, placement, bad_mesh, TransformInterpolation::bilinear));
    EXPECT_FALSE(render_smart_object_pixels(image, placement, far_away, TransformInterpolation::bilinear, clip));
}

}  // namespace
}  // namespace velmor::ui
