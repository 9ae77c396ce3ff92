// Aligning and distributing layers: the units that move as a whole (a layer,
// or a group with its movable leaves), the reference they line up with, and
// one undoable offset of every moved leaf. GUI thread only.

#include <QCoreApplication>

#include <algorithm>
#include <functional>
#include <utility>

#include "core/edit/layer_alignment.h"
#include "core/model/document.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_tree_rearrange.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/layer_hit_test.h"

namespace velmor::ui {

namespace {

// One (leaf, offset) per leaf of every unit that moves, units in order.
[[nodiscard]] std::vector<std::pair<std::uint64_t, QPoint>> alignment_layer_deltas(
    const std::vector<CanvasWidget::AlignmentUnit>& units, const std::vector<AlignmentOffset>& offsets) {
    std::vector<std::pair<std::uint64_t, QPoint>> moves;
    // Offsets match units by index, and the shorter list ends the loop. Every leaf of a unit gets
    // the same offset, which keeps the layout inside a group intact.
    for (std::size_t i = 0; i < units.size() && i < offsets.size(); ++i) {
        const QPoint offset(offsets[i].dx, offsets[i].dy);
        if (offset.isNull()) {
            continue;
        }
        for (const std::uint64_t leaf : units[i].leaf_ids) {
            moves.emplace_back(leaf, offset);
        }
    }
    return moves;
}

// Keeps the order of the units, since the offsets computed from these rectangles are matched back
// by position.
[[nodiscard]] std::vector<Rect> unit_bounds(const std::vector<CanvasWidget::AlignmentUnit>& units) {
    std::vector<Rect> rects;
    rects.reserve(units.size());
    for (const CanvasWidget::AlignmentUnit& unit : units) {
        rects.push_back(unit.bounds);
    }
    return rects;
}

// Fewer than `needed` units move nothing; the others move by their offsets as one step.
CanvasWidget::AlignmentResult move_alignment_units(
    CanvasWidget& canvas, const std::vector<CanvasWidget::AlignmentUnit>& units, std::size_t needed,
    const std::function<std::vector<AlignmentOffset>(const std::vector<Rect>&)>& offsets, const char* label,
    bool notify) {
    CanvasWidget::AlignmentResult result;
    // Set before the early return, so a caller can see how many units were found even when they
    // are too few to move.
    result.units = static_cast<int>(units.size());
    if (units.empty() || units.size() < needed) {
        return result;
    }
    const auto moves = alignment_layer_deltas(units, offsets(unit_bounds(units)));
    result.moves = static_cast<int>(moves.size());
    if (!moves.empty()) {
        // The label arrives as untranslated source text marked with QT_TRANSLATE_NOOP; the context
        // here must equal the one used there or the lookup fails.
        result.dirty =
            canvas.offset_layers(moves, QCoreApplication::translate("velmor::ui::CanvasWidget", label), notify, 0);
    }
    return result;
}

}  // namespace

std::vector<std::uint64_t> CanvasWidget::alignment_root_ids(const std::vector<std::uint64_t>& ids) const {
    if (document_ == nullptr || edit_target_ == LayerEditTarget::SmartFilterMask) {
        return {};
    }
    const auto roots = [this](std::vector<std::uint64_t> wanted) {
        // Ids whose layer is gone are removed before the tree lookup, and an empty remainder skips
        // it.
        std::erase_if(wanted, [this](std::uint64_t id) { return document_->find_layer(id) == nullptr; });
        return wanted.empty() ? wanted : root_drop_layer_ids(document_->layers(), wanted);
    };
    // Explicit ids are final: if none of them exists, the result is empty and the layer selection
    // is not consulted.
    if (!ids.empty()) {
        return roots(ids);
    }
    std::vector<std::uint64_t> out = roots(selected_layer_ids_);
    // The active layer steps in when the selected ids are empty or all stale.
    if (out.empty() && document_->active_layer_id()) {
        out = roots({*document_->active_layer_id()});
    }
    return out;
}

std::vector<CanvasWidget::AlignmentUnit> CanvasWidget::alignment_units(const std::vector<std::uint64_t>& ids) const {
    std::vector<AlignmentUnit> units;
    for (const std::uint64_t root : alignment_root_ids(ids)) {
        const Layer* layer = document_->find_layer(root);
        if (layer == nullptr) {
            continue;
        }
        AlignmentUnit unit;
        unit.id = root;
        collect_movable_leaf_ids(*layer, 0, unit.leaf_ids);
        for (const std::uint64_t leaf_id : unit.leaf_ids) {
            const Layer* leaf = document_->find_layer(leaf_id);
            if (leaf == nullptr) {
                continue;
            }
            Rect bounds;
            // A non-empty outline takes precedence; a missing or empty one falls back to the
            // rendered bounds.
            if (const std::optional<Rect> outline = move_layer_outline_bounds(*leaf); outline && !outline->empty()) {
                bounds = *outline;
            } else {
                bounds = layer_render_bounds(*leaf);
            }
            // A leaf with empty bounds does not shape the unit's rectangle, yet it stays in
            // leaf_ids and moves along with the rest.
            if (!bounds.empty()) {
                unit.bounds = unite_rect(unit.bounds, bounds);
            }
        }
        // A unit without movable leaves or without any extent has nothing to line up, so it is
        // left out.
        if (!unit.leaf_ids.empty() && !unit.bounds.empty()) {
            units.push_back(std::move(unit));
        }
    }
    return units;
}

// Counts roots with at least one movable leaf and does not measure bounds, so the number can
// exceed the size of alignment_units. Without a document alignment_root_ids returns nothing, and
// the loop does not touch document_.
int CanvasWidget::alignment_unit_count(const std::vector<std::uint64_t>& ids) const {
    int count = 0;
    for (const std::uint64_t root : alignment_root_ids(ids)) {
        const Layer* layer = document_->find_layer(root);
        if (layer == nullptr) {
            continue;
        }
        std::vector<std::uint64_t> leaves;
        collect_movable_leaf_ids(*layer, 0, leaves);
        if (!leaves.empty()) {
            ++count;
        }
    }
    return count;
}

CanvasWidget::AlignmentResult CanvasWidget::align_layers(AlignEdge edge, bool to_canvas,
                                                         const std::vector<std::uint64_t>& ids, bool notify) {
    if (document_ == nullptr) {
        return {};
    }
    const std::vector<AlignmentUnit> units = alignment_units(ids);
    // The canvas is the default reference. Unless to_canvas is set, the selection's bounding box
    // replaces it, and failing that the union of several units. A single unit without a selection
    // keeps the canvas, since its own bounds would give it nothing to move towards.
    Rect reference = Rect::from_size(document_->width(), document_->height());
    if (!to_canvas && has_selection()) {
        const QRect box = selection_region_.boundingRect();
        reference = Rect{box.x(), box.y(), box.width(), box.height()};
    } else if (!to_canvas && units.size() > 1) {
        reference = Rect{};
        for (const AlignmentUnit& unit : units) {
            reference = unite_rect(reference, unit.bounds);
        }
    }
    // One unit is enough here. The lambda borrows reference and edge, which is sound because
    // move_alignment_units calls it before returning.
    return move_alignment_units(
        *this, units, 1, [&](const std::vector<Rect>& rects) { return compute_align_deltas(rects, reference, edge); },
        QT_TRANSLATE_NOOP("velmor::ui::CanvasWidget", "Align Layers"), notify);
}

CanvasWidget::AlignmentResult CanvasWidget::distribute_layers(DistributeMode mode,
                                                              const std::vector<std::uint64_t>& ids, bool notify) {
    if (document_ == nullptr) {
        return {};
    }
    // With fewer than three units nothing moves and no offsets are computed, but the result still
    // reports the unit count.
    return move_alignment_units(
        *this, alignment_units(ids), 3,
        [mode](const std::vector<Rect>& rects) { return compute_distribute_deltas(rects, mode); },
        QT_TRANSLATE_NOOP("velmor::ui::CanvasWidget", "Distribute Layers"), notify);
}

}  // namespace velmor::ui
