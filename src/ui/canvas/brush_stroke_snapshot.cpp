#include "ui/canvas/brush_stroke_snapshot.h"

#include "core/color/blend_maths.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/sample_access.h"

namespace velmor::ui {

BrushStrokeLayerSnapshot make_brush_stroke_layer_snapshot(const Document& document, const Layer& layer) {
    BrushStrokeLayerSnapshot snapshot;
    snapshot.layer_id = layer.id();
    snapshot.bounds = layer.bounds();
    snapshot.pixels = layer.pixels();
    // Only the document's background is opaque white beyond its pixels,
    // whatever other layers are called.
    const Layer* background = background_layer(document.layers(), document.width(), document.height());
    snapshot.opaque_background = background != nullptr && background->id() == layer.id() && !snapshot.pixels.empty();
    return snapshot;
}

EditColor brush_stroke_original_pixel(const BrushStrokeLayerSnapshot* snapshot, int x, int y) noexcept {
    constexpr EditColor transparent{0, 0, 0, 0};
    if (snapshot == nullptr) {
        return transparent;
    }
    const PixelBuffer& pixels = snapshot->pixels;
    if (!pixels.empty() && snapshot->bounds.contains(x, y)) {
        const int px = x - snapshot->bounds.x;
        const int py = y - snapshot->bounds.y;
        if (px < pixels.width() && py < pixels.height()) {
            const PixelFormat format = pixels.format();
            const std::uint16_t channels = format.channel_count;
            const std::uint8_t* p = pixels.pixel(px, py);
            if (format.depth != BitDepth::u8 && channels >= 3) {
                const auto rgba = display_rgba8_at(pixels, px, py);
                return EditColor{rgba[0], rgba[1], rgba[2], rgba[3]};
            }
            if (format.depth != BitDepth::u8) {
                // Gray samples only scale between depths.
                const std::array<float, 4> v = load_pixel(format, p);
                const auto g = static_cast<std::uint8_t>(clamp_byte(v[0]));
                const auto a = channels >= 2 ? static_cast<std::uint8_t>(clamp_byte(v[1])) : std::uint8_t{255};
                return EditColor{g, g, g, a};
            }
            switch (channels) {
            case 1:
                return EditColor{p[0], p[0], p[0], 255};
            case 2:
                return EditColor{p[0], p[0], p[0], p[1]};
            case 3:
                return EditColor{p[0], p[1], p[2], 255};
            default:
                return EditColor{p[0], p[1], p[2], p[3]};
            }
        }
    }
    return snapshot->opaque_background ? EditColor{255, 255, 255, 255} : transparent;
}

}  // namespace velmor::ui
