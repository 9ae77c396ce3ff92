/*
 * A document changes size in two ways here: a frame laid over the old canvas shifts content
 * without scaling it, or the whole image is resampled and its bounds scaled. Both compose their
 * matrix into text and placements first, then handle layers, channels and canvas size, and leave
 * vector data until last, when the canvas rectangle is the new one. The search for the background
 * layer depends on the canvas size, so its id is taken before anything changes. Separate functions
 * remove layers lying wholly outside a rectangle.
 */
#include "core/edit/document_resize.h"

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "core/edit/document_transform_p.h"
#include "core/edit/vector_transform.h"
#include "core/model/layer_locks.h"

namespace velmor {

namespace {

using detail::Affine;
using detail::CanvasOffset;

// The index is the enum value and also row · 3 + column, which canvas_resize_frame takes apart
// again, so the order of the tokens must not change.
constexpr std::array<std::string_view, 9> kAnchorTokens = {"topLeft", "top",        "topRight", "left",       "center",
                                                           "right",   "bottomLeft", "bottom",   "bottomRight"};

// A rectangle of a W × H document in a w × h one; a non-empty rectangle
// stays at least 1 × 1.
Rect scaled_rect(Rect r, int old_width, int old_height, int width, int height) {
    r = normalized_rect(r);
    if (r.empty()) {
        return Rect{};
    }
    const auto along = [](double v, int to, int from) {
        return static_cast<long long>(std::llround(v * to / from));
    };
    // Edges are scaled rather than sizes, so neighbours keep a common edge: from width 10 to 5,
    // the spans 0–3 and 3–7 become 0–2 and 2–4. From 100 to 10, the span 1–2 rounds to 0–0 and is
    // widened to 0–1.
    const long long x = along(r.x, width, old_width);
    const long long y = along(r.y, height, old_height);
    const long long right = along(static_cast<double>(r.x) + r.width, width, old_width);
    const long long bottom = along(static_cast<double>(r.y) + r.height, height, old_height);
    return Rect{static_cast<int>(x), static_cast<int>(y), static_cast<int>(std::max(right, x + 1) - x),
                static_cast<int>(std::max(bottom, y + 1) - y)};
}

bool cancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }

// Scales a layer and its subtree, asking for cancellation once per layer. False stops the walk
// without rolling back, so layers already handled keep their new size.
bool resize_layer_image(Layer& layer, int old_width, int old_height, int width, int height, ResampleMethod method,
                        const std::atomic<bool>* cancel) {
    if (cancelled(cancel)) {
        return false;
    }
    const auto scaled = [&](Rect r) { return scaled_rect(r, old_width, old_height, width, height); };
    if (std::as_const(layer).mask()) {
        LayerMask& mask = *layer.mask();
        mask.bounds = scaled(mask.bounds);
        if (mask.feather > 0.0) {
            // One radius serves both axes, so it takes the mean factor: from 200 × 100 to 100 ×
            // 100 the factors are 0.5 and 1, and a feather of 8 becomes 6.
            mask.feather *= (static_cast<double>(height) / old_height + static_cast<double>(width) / old_width) / 2.0;
        }
        if (!mask.pixels.empty()) {
            mask.pixels = resample_pixels(mask.pixels, mask.bounds.width, mask.bounds.height, method);
        }
    }
    if (layer.kind() == LayerKind::group) {
        for (Layer& child : layer.children()) {
            if (!resize_layer_image(child, old_width, old_height, width, height, method, cancel)) {
                return false;
            }
        }
        if (!layer.bounds().empty()) {
            layer.set_bounds(scaled(layer.bounds()));
        }
        return true;
    }
    if (layer.kind() == LayerKind::pixel) {
        const PixelBuffer& pixels = std::as_const(layer).pixels();
        const Rect bounds = scaled(layer.bounds());
        if (pixels.empty() || bounds.empty()) {
            layer.set_pixels(PixelBuffer(0, 0, pixels.format()));
            layer.set_bounds(Rect{});
            return true;
        }
        layer.set_pixels(resample_pixels(pixels, bounds.width, bounds.height, method));
        layer.set_bounds(bounds);
        return true;
    }
    if (!layer.bounds().empty()) {
        layer.set_bounds(scaled(layer.bounds()));
    }
    return true;
}

// Whether every layer of the list lies outside; collects what to remove.
bool collect_layers_outside_canvas(const std::vector<Layer>& layers, Rect rect, std::vector<std::uint64_t>& ids) {
    // An empty group therefore counts as not outside and is kept.
    if (layers.empty()) {
        return false;
    }
    bool all_outside = true;
    for (const Layer& layer : layers) {
        if (layer.kind() == LayerKind::group) {
            // Collected apart, because the ids matter only if the group stays. When everything in
            // it lies outside, the group's id alone stands for the subtree; otherwise just the
            // inner ids are passed up.
            std::vector<std::uint64_t> inner;
            if (collect_layers_outside_canvas(layer.children(), rect, inner)) {
                ids.push_back(layer.id());
            } else {
                ids.insert(ids.end(), inner.begin(), inner.end());
                all_outside = false;
            }
            continue;
        }
        const Rect bounds = layer.bounds();
        // A layer with empty bounds has no position to judge, so it stays and keeps its parent
        // groups too.
        if (!bounds.empty() && intersect_rect(bounds, rect).empty()) {
            ids.push_back(layer.id());
        } else {
            all_outside = false;
        }
    }
    return all_outside;
}

}  // namespace

std::string_view canvas_anchor_token(CanvasAnchor anchor) noexcept {
    const auto value = static_cast<std::int32_t>(anchor);
    return value >= 0 && value < 9 ? kAnchorTokens[static_cast<std::size_t>(value)] : kAnchorTokens[4];
}

std::optional<CanvasAnchor> canvas_anchor_from_token(std::string_view token) noexcept {
    for (std::size_t i = 0; i < kAnchorTokens.size(); ++i) {
        if (kAnchorTokens[i] == token) {
            return static_cast<CanvasAnchor>(i);
        }
    }
    return std::nullopt;
}

Rect canvas_resize_frame(Rect old_canvas, CanvasAnchor anchor, int width, int height) noexcept {
    auto value = static_cast<std::int32_t>(anchor);
    if (value < 0 || value > 8) {
        value = 4;
    }
    const long long dw = static_cast<long long>(width) - old_canvas.width;
    const long long dh = static_cast<long long>(height) - old_canvas.height;
    const int column = value % 3;
    const int row = value / 3;
    // The part of the growth that goes to the left side. From 100 to 161 with a centred anchor, dw
    // is 61 and dx 30, so the frame starts at −30 and the right side gets 31. Shrinking gives
    // negative values, which move the frame inwards.
    const long long dx = column == 0 ? 0 : column == 1 ? dw / 2 : dw;
    const long long dy = row == 0 ? 0 : row == 1 ? dh / 2 : dh;
    return Rect{static_cast<int>(old_canvas.x - dx), static_cast<int>(old_canvas.y - dy), width, height};
}

void resize_canvas_and_layers(Document& document, int width, int height, CanvasAnchor anchor, EditColor fill,
                              bool clip) {
    if (width < 1 || height < 1) {
        return;
    }
    resize_canvas_to_frame(document, canvas_resize_frame(canvas_rect(document), anchor, width, height), fill, clip,
                           {});
}

bool resize_canvas_to_frame(Document& document, Rect frame, EditColor fill, bool clip,
                            std::string_view background_name) {
    if (frame.empty()) {
        return false;
    }
    // The frame is given in old canvas coordinates; its top left corner becomes the new origin.
    const CanvasOffset offset{-frame.x, -frame.y};
    const Affine m{1.0, 0.0, 0.0, 1.0, static_cast<double>(offset.dx), static_cast<double>(offset.dy)};
    const int old_width = document.width();
    const int old_height = document.height();
    const std::optional<std::uint64_t> background = detail::background_layer_id(document);
    // True when the frame leaves out a strip of the old canvas on some side, even if it grows
    // elsewhere: x −10 with width 105 ends at 95 and cuts a canvas 100 wide.
    const bool cuts_in = frame.x > 0 || frame.y > 0 || static_cast<long long>(frame.x) + frame.width < old_width ||
                         static_cast<long long>(frame.y) + frame.height < old_height;
    const bool release_first = !clip && background && cuts_in;

    detail::compose_document_text_transforms(document.layers(), m);
    detail::compose_document_smart_object_placements(document.layers(), m);
    for (DocumentChannel& channel : document.channels()) {
        detail::resize_document_channel_canvas(channel, frame.width, frame.height, offset);
    }
    document.resize_canvas(frame.width, frame.height);
    for (Layer& layer : document.layers()) {
        const bool is_background = background && layer.id() == *background;
        if (is_background && release_first) {
            release_background(layer, background_name);
        }
        // Only an opaque fill extends the background layer, and not one that has just been
        // released.
        const bool fill_background = is_background && !release_first && fill.a == 255;
        detail::resize_layer_to_canvas(layer, frame.width, frame.height, offset, fill, clip, fill_background);
    }
    // With the new size in place, the search runs again; if no layer qualifies any more, the
    // former background is found by its id and released.
    if (background && !release_first &&
        velmor::background_layer(document.layers(), document.width(), document.height()) == nullptr) {
        if (Layer* former = document.find_layer(*background)) {
            release_background(*former, background_name);
        }
    }
    static_cast<void>(transform_document_vector_data(document, m, canvas_rect(document), 1.0));
    return true;
}

bool resize_image_and_layers(Document& document, int width, int height, ResampleMethod method,
                             const std::atomic<bool>* cancel) {
    if (width < 1 || height < 1) {
        return false;
    }
    const int old_width = document.width();
    const int old_height = document.height();
    if (old_width <= 0 || old_height <= 0) {
        return resize_canvas_to_frame(document, Rect{0, 0, width, height}, EditColor{255, 255, 255, 255}, false, {});
    }
    // Resolved once from the document sizes, so that all layers, masks and channels use the same
    // method.
    method = resolve_automatic_resample_method(method, old_width, old_height, width, height);
    const double sx = static_cast<double>(width) / old_width;
    const double sy = static_cast<double>(height) / old_height;
    const Affine m{sx, 0.0, 0.0, sy, 0.0, 0.0};
    detail::compose_document_text_transforms(document.layers(), m);
    detail::compose_document_smart_object_placements(document.layers(), m);
    for (Layer& layer : document.layers()) {
        if (!resize_layer_image(layer, old_width, old_height, width, height, method, cancel)) {
            return false;
        }
    }
    for (DocumentChannel& channel : document.channels()) {
        if (cancelled(cancel)) {
            return false;
        }
        channel.set_pixels(resample_pixels(channel.pixels(), width, height, method));
    }
    document.resize_canvas(width, height);
    // Lengths without a direction of their own get the mean of both factors, where pure shifts
    // pass 1.0.
    static_cast<void>(transform_document_vector_data(document, m, canvas_rect(document), (sx + sy) / 2.0));
    // A cancel that arrives during the last steps still answers false, although the resize has run
    // to its end.
    return !cancelled(cancel);
}

int remove_layers_outside_canvas(Document& document, Rect rect) {
    std::vector<std::uint64_t> ids;
    static_cast<void>(collect_layers_outside_canvas(document.layers(), rect, ids));
    int removed = 0;
    // Removal waits until the walk is over, so the lists are not changed while being read. A group
    // removed whole counts as one.
    for (const std::uint64_t id : ids) {
        removed += document.remove_layer(id) ? 1 : 0;
    }
    return removed;
}

int remove_layers_outside_canvas(Document& document) {
    return remove_layers_outside_canvas(document, canvas_rect(document));
}

}  // namespace velmor
