/*
 * Decides which layers a document point hits, for moving and for clipping. The move tests first
 * require a shown layer with movable pixels, then end in a rectangle test or in the pixel hit.
 * clip_base_covers_document_point and MoveClipRunCoverage call each other: a group asks its
 * children, and a clipped child asks for its base, which may be a group again. Layer bounds are
 * document pixels, while buffers and alpha bounds count from the layer's own corner, so crossing
 * over adds or subtracts the bounds' origin.
 */
#include "ui/canvas/layer_hit_test.h"

#include <cmath>
#include <string>

#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_mask.h"
#include "core/model/sample_access.h"
#include "core/model/smart_filter_stack.h"
#include "core/model/smart_object_placement.h"

namespace velmor::ui {

namespace {

constexpr long kMinHitAlpha = 8;

[[nodiscard]] bool pixels_count(const Layer& layer) noexcept {
    return !layer.pixels().empty() && layer.pixels().format().channel_count >= 3;
}

[[nodiscard]] bool shown(const Layer& layer) noexcept { return layer.visible() && layer.opacity() > 0.0f; }

[[nodiscard]] bool unparsed_smart_object(const Layer& layer) {
    const auto it = layer.metadata().find("velmor.smart_object.lock");
    return layer_is_smart_object(layer) && it != layer.metadata().end() && it->second == "unparsed";
}

[[nodiscard]] bool rect_contains(Rect rect, QPoint point) noexcept {
    return !rect.empty() && point.x() >= rect.x && point.y() >= rect.y && point.x() < rect.x + rect.width &&
           point.y() < rect.y + rect.height;
}

}  // namespace

bool pixel_layer_contains_document_point(const Layer& layer, QPoint point, bool test_alpha) {
    if (!shown(layer) || layer.kind() != LayerKind::pixel || !pixels_count(layer)) {
        return false;
    }
    const Rect bounds = layer.bounds();
    const int x = point.x() - bounds.x;
    const int y = point.y() - bounds.y;
    // Being inside the bounds makes x and y non-negative; the buffer's size is tested as well, so
    // bounds larger than the pixels do not lead to a read past them.
    if (!rect_contains(bounds, point) || x >= layer.pixels().width() || y >= layer.pixels().height()) {
        return false;
    }
    if (!test_alpha) {
        return true;
    }
    const long pixel_alpha = std::lround(pixel_alpha_at(layer.pixels(), x, y) * 255.0f);
    const long mask_alpha = std::lround(layer_mask_alpha_at(layer, point.x(), point.y()) * 255.0f);
    // The smaller value decides, so both must reach 8: pixel 200 with mask 5 misses. Rounding
    // comes first, so 0.03 * 255 = 7.65 counts as 8.
    return std::min(pixel_alpha, mask_alpha) >= kMinHitAlpha;
}

bool layer_has_movable_pixels(const Layer& layer) {
    if (layer.kind() != LayerKind::pixel && !layer_is_text(layer)) {
        return false;
    }
    if (unparsed_smart_object(layer)) {
        return false;
    }
    if (const SmartFilterStack* stack = layer.smart_filter_stack(); stack != nullptr && stack->support == 1) {
        return false;
    }
    return pixels_count(layer);
}

bool move_layer_requires_smart_filter_rerender(const Layer& layer) {
    const SmartFilterStack* stack = layer.smart_filter_stack();
    return layer_is_smart_object(layer) && stack != nullptr && stack->support == 0;
}

std::optional<QRect> opaque_pixel_local_rect(const Layer& layer) {
    if (!pixels_count(layer)) {
        return std::nullopt;
    }
    const std::optional<Rect> bounds = visible_alpha_local_bounds(layer);
    if (!bounds || bounds->empty()) {
        return std::nullopt;
    }
    return QRect(bounds->x, bounds->y, bounds->width, bounds->height);
}

std::optional<Rect> move_layer_outline_bounds(const Layer& layer) {
    if (!layer_has_movable_pixels(layer)) {
        return std::nullopt;
    }
    // Text is outlined by its whole bounds, gaps between letters included; with empty bounds it
    // falls through to the alpha rectangle.
    if (layer_is_text(layer) && !layer.bounds().empty()) {
        return layer.bounds();
    }
    const std::optional<QRect> local = opaque_pixel_local_rect(layer);
    if (!local) {
        return std::nullopt;
    }
    return Rect{local->x() + layer.bounds().x, local->y() + layer.bounds().y, local->width(), local->height()};
}

bool move_layer_contains_document_point(const Layer& layer, QPoint point) {
    if (!shown(layer) || !layer_has_movable_pixels(layer)) {
        return false;
    }
    if (layer_is_text(layer)) {
        return rect_contains(layer.bounds(), point);
    }
    return pixel_layer_contains_document_point(layer, point, true);
}

bool move_layer_rect_contains_document_point(const Layer& layer, QPoint point) {
    if (!shown(layer) || !layer_has_movable_pixels(layer)) {
        return false;
    }
    const std::optional<Rect> outline = move_layer_outline_bounds(layer);
    return outline && rect_contains(*outline, point);
}

bool clip_base_covers_document_point(const Layer& layer, QPoint point, bool deep) {
    if (!shown(layer)) {
        return false;
    }
    if (layer.kind() == LayerKind::group) {
        // Only the deep test honours a group's mask; without it, a group masked out at the point
        // can still cover it.
        if (deep && layer_mask_alpha_at(layer, point.x(), point.y()) < 8.0f / 255.0f) {
            return false;
        }
        const std::vector<Layer>& children = layer.children();
        // Clipping runs exist only among siblings, so each group level needs its own coverage. The
        // child's own cover is tested first, which looks up a base only for children that cover
        // the point.
        MoveClipRunCoverage coverage(children, point, deep);
        for (std::size_t i = children.size(); i-- > 0;) {
            if (clip_base_covers_document_point(children[i], point, deep) && coverage.layer_shows(i)) {
                return true;
            }
        }
        return false;
    }
    if (deep) {
        return pixel_layer_contains_document_point(layer, point, true);
    }
    if (!pixels_count(layer)) {
        return false;
    }
    const std::optional<QRect> local = opaque_pixel_local_rect(layer);
    return local && local->translated(layer.bounds().x, layer.bounds().y).contains(point);
}

// Finds the run of adjacent clipped layers around index and asks once about the layer below it.
// With an unclipped layer at 0 and clipped ones at 1 and 2, index 2 gives first 1, last 2 and base
// 0; index 1 then reuses the answer. The list is held by reference, so it must outlive this object
// and stay unchanged while answers are reused.
bool MoveClipRunCoverage::layer_shows(std::size_t index) {
    if (index >= layers_.size()) {
        return true;
    }
    // A clipped group ends a run and can itself be the base of the clipped layers above it.
    const auto clipped_member = [this](std::size_t i) {
        return layers_[i].clipped() && layers_[i].kind() != LayerKind::group;
    };
    if (!clipped_member(index)) {
        return true;
    }
    if (cached_ && index >= first_ && index <= last_) {
        return answer_;
    }
    std::size_t first = index;
    while (first > 0 && clipped_member(first - 1)) {
        --first;
    }
    const Layer* base = first > 0 ? &layers_[first - 1] : nullptr;
    std::size_t last = index;
    while (last + 1 < layers_.size() && clipped_member(last + 1)) {
        ++last;
    }
    cached_ = true;
    first_ = first;
    last_ = last;
    if (base == nullptr || (base->kind() != LayerKind::pixel && base->kind() != LayerKind::group)) {
        answer_ = true;
    } else {
        // A hidden base answers false here, which hides its whole run at this point.
        answer_ = clip_base_covers_document_point(*base, point_, deep_);
    }
    return answer_;
}

}  // namespace velmor::ui
