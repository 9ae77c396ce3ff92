/*
 * Crops a document to a rectangle, optionally turned, and rotates a whole document by treating it
 * as a turned crop. Each crop first composes the text and smart object transforms, then rewrites
 * layers and channels, then resizes the canvas and finally moves the vector data against the new
 * canvas. Upright crops shift or copy pixels, while turned ones resample them through an inverse
 * map. Groups are handled by recursion, and only a top-level background layer is treated as one.
 */
#include "core/edit/document_crop.h"

#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "core/edit/document_transform_p.h"
#include "core/edit/edit_target_growth.h"
#include "core/edit/vector_transform.h"

namespace velmor {

namespace {

using detail::Affine;
using detail::CanvasOffset;

constexpr EditColor kOpaqueWhite{255, 255, 255, 255};

// Moves a rectangle from old document coordinates to those of the crop: x = 30 under a crop
// starting at 10 becomes 20.
Rect cropped_rect(Rect kept, Rect crop) { return Rect{kept.x - crop.x, kept.y - crop.y, kept.width, kept.height}; }

// Cuts the mask to the crop. A mask wholly outside stays on the layer with empty bounds and a 0 ×
// 0 buffer of the same format, rather than being removed.
void crop_mask(Layer& layer, Rect rect) {
    if (!std::as_const(layer).mask()) {
        return;
    }
    LayerMask& mask = *layer.mask();
    const Rect kept = intersect_rect(mask.bounds, rect);
    if (kept.empty() || mask.pixels.empty()) {
        mask.bounds = Rect{};
        mask.pixels = PixelBuffer(0, 0, mask.pixels.format());
        return;
    }
    // The copy offsets count from the mask's own corner: bounds starting at 5 and a kept area at
    // 20 give column 15. The old bounds are needed here, so they are replaced only afterwards.
    mask.pixels = detail::copy_buffer_region(mask.pixels, kept.x - mask.bounds.x, kept.y - mask.bounds.y,
                                             kept.width, kept.height);
    mask.bounds = cropped_rect(kept, rect);
}

void crop_bounds(Layer& layer, Rect rect) {
    if (layer.bounds().empty()) {
        return;
    }
    const Rect kept = intersect_rect(layer.bounds(), rect);
    layer.set_bounds(kept.empty() ? Rect{} : cropped_rect(kept, rect));
}

// Crops without ever adding area, so no fill is needed. Children go first, then the layer's own
// mask; layers that are not pixel layers have just their bounds cut.
void crop_layer_to_rect(Layer& layer, Rect rect) {
    if (layer.kind() == LayerKind::group) {
        for (Layer& child : layer.children()) {
            crop_layer_to_rect(child, rect);
        }
    }
    crop_mask(layer, rect);
    if (layer.kind() != LayerKind::pixel) {
        crop_bounds(layer, rect);
        return;
    }
    const Rect bounds = layer.bounds();
    const PixelBuffer& pixels = std::as_const(layer).pixels();
    const Rect kept = intersect_rect(bounds, rect);
    if (kept.empty()) {
        layer.set_pixels(PixelBuffer(0, 0, pixels.format()));
        layer.set_bounds(Rect{});
        return;
    }
    // A layer wholly inside the crop only moves, which saves copying its pixels. The size test is
    // there because the fast path holds only when the buffer matches the bounds.
    if (kept == bounds && pixels.width() == bounds.width && pixels.height() == bounds.height) {
        layer.set_bounds(cropped_rect(kept, rect));
        return;
    }
    // The region is filled before set_pixels, since `pixels` refers to the layer's current buffer.
    PixelBuffer region = PixelBuffer(kept.width, kept.height, pixels.format());
    detail::copy_pixels_into(pixels, Rect{bounds.x, bounds.y, pixels.width(), pixels.height()}, region, kept);
    layer.set_pixels(std::move(region));
    layer.set_bounds(cropped_rect(kept, rect));
}

// Used when the crop reaches past the canvas. Only the background pixel layer grows to the full
// rectangle and takes the fill; other layers are cut as usual. Children are passed false, so none
// of them counts as the background.
void crop_layer_to_rect_expanding(Layer& layer, Rect rect, EditColor fill, bool is_background) {
    if (layer.kind() == LayerKind::group) {
        for (Layer& child : layer.children()) {
            crop_layer_to_rect_expanding(child, rect, fill, false);
        }
        crop_mask(layer, rect);
        crop_bounds(layer, rect);
        return;
    }
    if (layer.kind() != LayerKind::pixel || !is_background) {
        crop_layer_to_rect(layer, rect);
        return;
    }
    // The offset is the negated corner: a crop starting at x = -20 moves the content 20 pixels
    // right.
    detail::resize_layer_to_canvas(layer, rect.width, rect.height, CanvasOffset{-rect.x, -rect.y}, fill, true, true);
}

// What a turned crop is built from, once per crop.
struct RotatedCropMap {
    double cos = 1.0;
    double sin = 0.0;
    // Centre of the crop in the old document, the point it turns about.
    double cx = 0.0;
    double cy = 0.0;
    // Half the crop's size, which is also where that centre lands in the output.
    double hw = 0.0;
    double hh = 0.0;
    Affine matrix{};         // old document → output
    Homography to_document;  // output → old document
};

// Builds the map and its inverse, which must be changed together. Positive degrees turn the
// content counter-clockwise on the y-down canvas: with a 100 × 50 crop at the origin and 90
// degrees, the old point (60, 25), 10 right of the centre, lands at (50, 15), 10 above it.
RotatedCropMap rotated_crop_map(Rect rect, double degrees) {
    RotatedCropMap map;
    const double angle = degrees * 0.017453292519943295;
    map.cos = std::cos(angle);
    map.sin = std::sin(angle);
    map.cx = rect.x + rect.width * 0.5;
    map.cy = rect.y + rect.height * 0.5;
    map.hw = rect.width * 0.5;
    map.hh = rect.height * 0.5;
    const double c = map.cos;
    const double s = map.sin;
    // Stored by columns: x takes entries 0, 2 and 4, y takes 1, 3 and 5. The inverse below is
    // written row by row instead.
    map.matrix = {c, -s, s, c, -map.cx * c - map.cy * s + map.hw, map.cx * s - map.cy * c + map.hh};
    map.to_document = {c, -s, map.cx - c * map.hw + s * map.hh, s, c, map.cy - s * map.hw - c * map.hh, 0.0, 0.0, 1.0};
    return map;
}

// Maps the four corners and rounds outwards, so partly touched pixels are included. An empty
// rectangle may still give one pixel, as a point at 3.4 spans 3 to 4; the mask and bounds code
// therefore tests for emptiness itself.
Rect rotated_crop_bounds(Rect r, const RotatedCropMap& map) {
    const Affine& m = map.matrix;
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    // Widened to double before adding, so the far edge cannot overflow an int.
    const double xs[2] = {static_cast<double>(r.x), static_cast<double>(r.x) + r.width};
    const double ys[2] = {static_cast<double>(r.y), static_cast<double>(r.y) + r.height};
    for (int k = 0; k < 4; ++k) {
        const double x = xs[k % 2];
        const double y = ys[k / 2];
        const double tx = m[0] * x + m[2] * y + m[4];
        const double ty = m[1] * x + m[3] * y + m[5];
        left = k == 0 ? tx : std::min(left, tx);
        right = k == 0 ? tx : std::max(right, tx);
        top = k == 0 ? ty : std::min(top, ty);
        bottom = k == 0 ? ty : std::max(bottom, ty);
    }
    const double l = std::floor(left);
    const double t = std::floor(top);
    return Rect{static_cast<int>(l), static_cast<int>(t), static_cast<int>(std::max(0.0, std::ceil(right) - l)),
                static_cast<int>(std::max(0.0, std::ceil(bottom) - t))};
}

void crop_layer_to_rect_rotated(Layer& layer, Rect output, const RotatedCropMap& map, EditColor fill,
                                bool is_background) {
    if (layer.kind() == LayerKind::group) {
        for (Layer& child : layer.children()) {
            crop_layer_to_rect_rotated(child, output, map, fill, false);
        }
    }
    if (std::as_const(layer).mask()) {
        LayerMask& mask = *layer.mask();
        const Rect b = intersect_rect(rotated_crop_bounds(mask.bounds, map), output);
        if (b.empty() || mask.pixels.empty()) {
            mask.bounds = Rect{};
            mask.pixels = PixelBuffer(0, 0, mask.pixels.format());
        } else {
            PixelBuffer pixels(b.width, b.height, mask.pixels.format());
            // The turned mask leaves corners of its bounding rectangle uncovered, and these keep
            // the mask's default value.
            detail::fill_coverage(pixels, mask.default_color);
            // Works backwards from each output pixel to the old document, so it needs the old mask
            // bounds, which are replaced only after this.
            detail::sample_mapped_pixels(mask.pixels, mask.bounds, pixels, b, map.to_document);
            mask.pixels = std::move(pixels);
            mask.bounds = b;
        }
    }
    if (layer.kind() != LayerKind::pixel) {
        if (!layer.bounds().empty()) {
            layer.set_bounds(intersect_rect(rotated_crop_bounds(layer.bounds(), map), output));
            if (layer.bounds().empty()) {
                layer.set_bounds(Rect{});
            }
        }
        return;
    }
    detail::resample_layer_pixels(layer, intersect_rect(rotated_crop_bounds(layer.bounds(), map), output), output,
                                  is_background, fill, map.to_document);
}

}  // namespace

bool crop_document(Document& document, Rect rect) {
    // Clipping to the canvas first means the crop adds no area, so the white fill goes unused.
    return crop_document(document, intersect_rect(rect, canvas_rect(document)), kOpaqueWhite);
}

bool crop_document(Document& document, Rect rect, EditColor fill) {
    if (rect.empty()) {
        return false;
    }
    // The far edges are summed as long long so that a large rectangle cannot overflow. This has to
    // be settled before the canvas is resized below.
    const bool inside = rect.x >= 0 && rect.y >= 0 && static_cast<long long>(rect.x) + rect.width <= document.width() &&
                        static_cast<long long>(rect.y) + rect.height <= document.height();
    const Affine m{1.0, 0.0, 0.0, 1.0, -static_cast<double>(rect.x), -static_cast<double>(rect.y)};
    detail::compose_document_text_transforms(document.layers(), m);
    detail::compose_document_smart_object_placements(document.layers(), m);
    const std::optional<std::uint64_t> background = detail::background_layer_id(document);
    for (Layer& layer : document.layers()) {
        if (inside) {
            crop_layer_to_rect(layer, rect);
        } else {
            crop_layer_to_rect_expanding(layer, rect, fill, background && layer.id() == *background);
        }
    }
    for (DocumentChannel& channel : document.channels()) {
        if (inside) {
            // Channels have no bounds of their own, so the crop rectangle indexes them directly.
            channel.set_pixels(detail::copy_buffer_region(channel.pixels(), rect.x, rect.y, rect.width, rect.height));
        } else {
            detail::resize_document_channel_canvas(channel, rect.width, rect.height, CanvasOffset{-rect.x, -rect.y});
        }
    }
    // The canvas is resized first because canvas_rect on the next line must give the new size.
    document.resize_canvas(rect.width, rect.height);
    static_cast<void>(transform_document_vector_data(document, m, canvas_rect(document), 1.0));
    return true;
}

bool crop_document(Document& document, Rect rect, double degrees, EditColor fill) {
    // A turn under a hundredth of a degree takes the upright path, which avoids resampling. NaN
    // fails this test and is refused below.
    if (std::fabs(degrees) < 0.01) {
        return crop_document(document, rect, fill);
    }
    if (rect.empty() || !std::isfinite(degrees)) {
        return false;
    }
    const RotatedCropMap map = rotated_crop_map(rect, degrees);
    detail::compose_document_text_transforms(document.layers(), map.matrix);
    detail::compose_document_smart_object_placements(document.layers(), map.matrix);
    const std::optional<std::uint64_t> background = detail::background_layer_id(document);
    // The output starts at the origin because the map already includes the crop's offset.
    const Rect output{0, 0, rect.width, rect.height};
    for (Layer& layer : document.layers()) {
        crop_layer_to_rect_rotated(layer, output, map, fill, background && layer.id() == *background);
    }
    for (DocumentChannel& channel : document.channels()) {
        PixelBuffer pixels(rect.width, rect.height, channel.pixels().format());
        detail::fill_coverage(pixels, detail::channel_new_area_value(channel));
        const PixelBuffer& old = channel.pixels();
        detail::sample_mapped_pixels(old, Rect{0, 0, old.width(), old.height()}, pixels, output, map.to_document);
        // Set last, as `old` refers to the buffer being replaced.
        channel.set_pixels(std::move(pixels));
    }
    document.resize_canvas(rect.width, rect.height);
    static_cast<void>(transform_document_vector_data(document, map.matrix, canvas_rect(document), 1.0));
    return true;
}

// Turns the document about its centre, positive degrees clockwise, on a canvas resized to hold the
// turned one.
bool rotate_document_arbitrary(Document& document, double degrees, EditColor fill) {
    const int width = document.width();
    const int height = document.height();
    if (!std::isfinite(degrees) || width <= 0 || height <= 0) {
        return false;
    }
    // Brings the angle into (-180, 180]: 270 becomes -90 and -200 becomes 160.
    double a = std::fmod(degrees, 360.0);
    if (a > 180.0) {
        a -= 360.0;
    } else if (a <= -180.0) {
        a += 360.0;
    }
    if (std::fabs(a) < 0.01) {
        // A whole turn counts as success, with nothing changed.
        return true;
    }
    const double radians = a * 0.017453292519943295;
    const double c = std::fabs(std::cos(radians));
    const double s = std::fabs(std::sin(radians));
    // Size of the box around the turned canvas: 400 × 300 at 90 degrees gives 300 × 400. At least
    // one pixel is kept per side, so the crop is not refused as empty.
    const int new_width = std::max(1, static_cast<int>(std::lround(width * c + height * s)));
    const int new_height = std::max(1, static_cast<int>(std::lround(width * s + height * c)));
    // Centres the box on the old canvas; in that example it starts at (50, -50), and a negative
    // corner is fine for a turned crop.
    const Rect rect{static_cast<int>(std::floor((width - new_width) * 0.5)),
                    static_cast<int>(std::floor((height - new_height) * 0.5)), new_width, new_height};
    // Negated because a positive crop angle turns the content counter-clockwise.
    return crop_document(document, rect, -a, fill);
}

}  // namespace velmor
