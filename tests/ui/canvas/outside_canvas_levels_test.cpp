/*
 * Checks the patches that show layer pixels lying beyond the canvas edge: a small area comes back
 * at full size, a larger one as an image reduced by a whole factor, while the patch rectangle
 * keeps its size in document units.
 */
#include "ui/canvas/canvas_widget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"

namespace velmor::ui {
namespace {

// A document whose only layer lies wholly right of the canvas.
Document document_with_outside_layer(int width, int height) {
    Document document(100, 100, PixelFormat::rgba8());
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    auto& bytes = pixels.mutable_bytes();
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        bytes[i] = 200;
        bytes[i + 3] = 255;
    }
    Layer* layer = document.add_pixel_layer("outside", PixelBuffer(100, 100, PixelFormat::rgba8()));
    // The new buffer differs in size from the one the layer was added with, so the bounds are set
    // to match it; x = 100 is the first column past the canvas.
    layer->set_pixels(std::move(pixels));
    layer->set_bounds({100, 0, width, height});
    return document;
}

TEST(OutsideCanvasPatches, LargeAreasRenderFromAReducedCopy) {
    struct Case {
        int width, height, scale;
    };
    // For example, 4248 × 4004 at scale 4 must give an image of 1062 × 1001.
    for (const Case c : {Case{1000, 1000, 1}, Case{2500, 2000, 2}, Case{4248, 4004, 4}}) {
        const Document document = document_with_outside_layer(c.width, c.height);
        const auto patches = CanvasWidget::build_outside_canvas_patches(document, {}, RenderedDocumentPatch{});
        ASSERT_EQ(patches.size(), 1u) << c.width;
        const auto& patch = patches.front();
        EXPECT_EQ(patch.rect, QRectF(100, 0, c.width, c.height)) << c.width;
        EXPECT_EQ(patch.image.width() * c.scale, c.width);
        EXPECT_EQ(patch.image.height() * c.scale, c.height);
        EXPECT_EQ(qRed(patch.image.pixel(patch.image.width() / 2, patch.image.height() / 2)), 200);
    }
}

}  // namespace
}  // namespace velmor::ui
