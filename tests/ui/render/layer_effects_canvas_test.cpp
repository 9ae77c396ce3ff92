// The canvas draws layer effects through its own cached style masks: its
// rectangles, whole or in part, match the flatten byte for byte.

#include "ui/render/document_rect_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_style.h"
#include "render/compositor.h"
#include "support/layer_fixtures.h"

namespace velmor::ui {
namespace {

// Sets each pixel's alpha byte to 255, so the bottom layer is fully opaque. The index takes the
// buffer as packed four-byte pixels without gaps between rows.
PixelBuffer opaque_noise(int w, int h, std::uint32_t seed) {
    PixelBuffer p = test::noise_rgba8(w, h, seed);
    for (int i = 0; i < w * h; ++i) {
        p.data()[static_cast<std::size_t>(i) * 4 + 3] = 255;
    }
    return p;
}

// Both seeds are fixed, so two calls with the same size give the same pixels and differ only in
// effects_visible; the test below gets its bare picture that way. For 160 × 120 the upper layer is
// 80 × 60 with offsets 32 and 20, which leaves room around it for effects that reach outside.
Document styled_document(int w, int h, bool effects_visible = true) {
    Document document(w, h, PixelFormat::rgb8());
    document.add_layer(test::placed_layer(1, opaque_noise(w, h, 4)));
    Layer layer = test::placed_layer(2, test::noise_rgba8(w / 2, h / 2, 7), w / 5, h / 6);
    LayerStyle& style = layer.layer_style();
    LayerDropShadow shadow;
    shadow.enabled = true;
    shadow.color = {255, 0, 0};
    shadow.opacity = 0.8f;
    shadow.angle_degrees = 120.0f;
    shadow.distance = 9.0f;
    shadow.size = 6.0f;
    style.drop_shadows.push_back(shadow);
    LayerOuterGlow glow;
    glow.enabled = true;
    glow.size = 5.0f;
    style.outer_glows.push_back(glow);
    LayerInnerShadow inner;
    inner.enabled = true;
    inner.size = 4.0f;
    style.inner_shadows.push_back(inner);
    LayerColorOverlay overlay;
    overlay.enabled = true;
    overlay.opacity = 0.4f;
    style.color_overlays.push_back(overlay);
    LayerStroke stroke;
    stroke.enabled = true;
    stroke.size = 3.0f;
    stroke.position = LayerStrokePosition::outside;
    stroke.color = {10, 200, 90};
    style.strokes.push_back(stroke);
    LayerBevelEmboss bevel;
    bevel.enabled = true;
    bevel.size = 5.0f;
    style.bevels.push_back(bevel);
    // This one switch covers the whole style; the entries stay enabled in their lists.
    style.effects_visible = effects_visible;
    document.add_layer(std::move(layer));
    return document;
}

TEST(LayerEffectsCanvasRender, CanvasRectanglesMatchTheFlatten) {
    const Document document = styled_document(160, 120);
    const PixelBuffer flat = Compositor{}.flatten_rgb8(document, nullptr);
    // The effects change the picture, so matching it is not matching the bare layers.
    const PixelBuffer bare = Compositor{}.flatten_rgb8(styled_document(160, 120, false), nullptr);
    ASSERT_FALSE(std::equal(flat.data().begin(), flat.data().end(), bare.data().begin(), bare.data().end()));
    // The whole document, a part that cuts the upper layer short on the right, and a small one
    // inside that layer. The last is 33 wide, so its 99-byte rows are padded to 100 in the QImage.
    for (const QRect rect : {QRect(0, 0, 160, 120), QRect(7, 11, 100, 70), QRect(40, 30, 33, 17)}) {
        const QImage image = render_document_rect(document, rect, false, nullptr, kNoStrokePatchWindows);
        // The x * 3 step below holds only for this three-byte format.
        ASSERT_EQ(image.format(), QImage::Format_RGB888);
        for (int y = 0; y < rect.height(); ++y) {
            for (int x = 0; x < rect.width(); ++x) {
                // The image starts at the rectangle's corner, flat at the document's: pixel (0, 0)
                // of the second rectangle is (7, 11) in flat.
                ASSERT_EQ(std::memcmp(image.constScanLine(y) + x * 3, flat.pixel(x + rect.x(), y + rect.y()), 3), 0)
                    << x + rect.x() << "," << y + rect.y();
            }
        }
    }
}

}  // namespace
}  // namespace velmor::ui
