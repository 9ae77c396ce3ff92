// The canvas renders adjustment layers through the compositor's dispatch:
// its rectangles match the flatten, at 8 bits and deep.

#include "ui/render/document_rect_renderer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/adjust/adjustment_metadata.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_mask.h"
#include "render/compositor.h"
#include "support/layer_fixtures.h"

namespace velmor::ui {
namespace {

// Noise with each alpha byte, the fourth of a pixel, set to 255. As the bottom layer it covers the
// canvas completely, so no transparency reaches the comparison.
PixelBuffer opaque_noise(int w, int h, std::uint32_t seed) {
    PixelBuffer p = test::noise_rgba8(w, h, seed);
    for (int i = 0; i < w * h; ++i) {
        p.data()[static_cast<std::size_t>(i) * 4 + 3] = 255;
    }
    return p;
}

// Builds an adjustment layer from default settings of the given kind, which the callback may
// change. It is a plain function pointer, so a lambda passed here cannot capture; null keeps the
// defaults.
Layer adjustment(std::uint64_t id, AdjustmentKind kind, void (*edit)(AdjustmentSettings&) = nullptr) {
    AdjustmentSettings s;
    s.kind = kind;
    if (edit) {
        edit(s);
    }
    Layer layer(id, "adjustment", LayerKind::adjustment);
    configure_adjustment_layer(layer, s);
    return layer;
}

// Stacks two pixel layers below three adjustments: levels at partial opacity, a hue shift with
// narrow bounds and a clipped invert.
Document adjusted_document(int w, int h, BitDepth depth) {
    Document document(w, h, PixelFormat{ColorMode::rgb, depth, 3});
    document.add_layer(test::placed_layer(1, opaque_noise(w, h, 5)));
    // Covers part of the canvas with varying alpha: for 120 × 90 it is 60 × 45 pixels at (30, 22).
    document.add_layer(test::placed_layer(2, test::noise_rgba8(w / 2, h / 2, 6), w / 4, h / 4));
    Layer levels = adjustment(3, AdjustmentKind::levels, [](AdjustmentSettings& s) {
        s.levels.master = {20, 220, 140, 0, 255};
    });
    levels.set_opacity(0.7f);
    document.add_layer(std::move(levels));
    Layer hue = adjustment(4, AdjustmentKind::hue_saturation, [](AdjustmentSettings& s) {
        s.hue_saturation.hue_shift = 90;
    });
    // For a width of 120 the bounds span x from 40 to 79, the middle third.
    hue.set_bounds({w / 3, 0, w / 3, h});
    document.add_layer(std::move(hue));
    Layer clipped = adjustment(5, AdjustmentKind::invert);
    // Clipped to the hue layer directly below, so an adjustment serves as the clipping base here.
    clipped.set_clipped(true);
    document.add_layer(std::move(clipped));
    return document;
}

// Rectangles across and beside the hue layer's bounds: an adjustment acts on
// the whole canvas, so a rectangle its bounds miss is adjusted too.
TEST(AdjustmentLayerRender, CanvasRectanglesMatchTheFlatten) {
    const Document document = adjusted_document(120, 90, BitDepth::u8);
    const PixelBuffer flat = Compositor{}.flatten_rgb8(document, nullptr);
    // The first rectangle spans x from 7 to 106 and crosses the hue bounds. The second starts at
    // 85, entirely to their right.
    for (const QRect rect : {QRect(7, 11, 100, 70), QRect(85, 3, 30, 20)}) {
        const QImage image = render_document_rect(document, rect, false, nullptr, kNoStrokePatchWindows);
        ASSERT_EQ(image.format(), QImage::Format_RGB888);
        for (int y = 0; y < rect.height(); ++y) {
            for (int x = 0; x < rect.width(); ++x) {
                // Image coordinates are relative to the rectangle, those of the flatten to the
                // document. Rows are fetched one by one because QImage pads them to four bytes: 30
                // pixels take 90 bytes, stored as 92.
                ASSERT_EQ(std::memcmp(image.constScanLine(y) + x * 3, flat.pixel(x + rect.x(), y + rect.y()), 3), 0)
                    << x << "," << y << " of " << rect.x() << "," << rect.y();
            }
        }
    }
}

TEST(AdjustmentLayerRender, DeepDocumentsShowTheirAdjustments) {
    Document document(4, 1, PixelFormat{ColorMode::rgb, BitDepth::u16, 3});
    document.add_layer(test::placed_layer(1, opaque_noise(4, 1, 9)));
    const QImage plain = render_document_rect(document, QRect(0, 0, 4, 1), false, nullptr, kNoStrokePatchWindows);
    document.add_layer(adjustment(2, AdjustmentKind::invert));
    const QImage inverted = render_document_rect(document, QRect(0, 0, 4, 1), false, nullptr, kNoStrokePatchWindows);
    // Both images must exist before their scan lines are read below.
    ASSERT_FALSE(plain.isNull());
    ASSERT_FALSE(inverted.isNull());
    // Four pixels of three channels make 12 bytes. The tolerance of 1 allows for each render
    // rounding its 16-bit samples to 8 bits on its own.
    for (int i = 0; i < 12; ++i) {
        EXPECT_NEAR(inverted.constScanLine(0)[i], 255 - plain.constScanLine(0)[i], 1) << i;
    }
}

}  // namespace
}  // namespace velmor::ui
