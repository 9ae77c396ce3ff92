// Aligning and distributing layers: the units that move as a whole (a layer,
// or a group with its movable leaves), the reference they line up with, and
// one undoable offset of every moved leaf. GUI thread only.

#include <QCoreApplication>

#include <algorithm>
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

[[nodiscard]] std::vector<Rect> unit_bounds(const std::vector<CanvasWidget::AlignmentUnit>& units) {
    std::vector<Rect> rects;
    rects.reserve(units.size());
    for (const CanvasWidget::AlignmentUnit& unit : units) {
        rects.push_back(unit.bounds);
    }
    return rects;
}

[[nodiscard]] QString alignment_text(const char* text) {
    return QCoreApplication::translate("velmor::ui::CanvasWidget", text);
}

}  // namespace

std::vector<std::uint64_t> CanvasWidget::alignment_root_ids(const std::vector<std::uint64_t>& ids) const {
    if (document_ == nullptr || edit_target_ == LayerEditTarget::SmartFilterMask) {
        return {};
    }
    const auto roots = [this](std::vector<std::uint64_t> wanted) {
        std::erase_if(wanted, [this](std::uint64_t id) { return document_->find_layer(id) == nullptr; });
        return wanted.empty() ? wanted : root_drop_layer_ids(document_->layers(), wanted);
    };
    if (!ids.empty()) {
        return roots(ids);
    }
    std::vector<std::uint64_t> out = roots(selected_layer_ids_);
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
            if (const std::optional<Rect> outline = move_layer_outline_bounds(*leaf); outline && !outline->empty()) {
                bounds = *outline;
            } else {
                bounds = layer_render_bounds(*leaf);
            }
            if (!bounds.empty()) {
                unit.bounds = unite_rect(unit.bounds, bounds);
            }
        }
        if (!unit.leaf_ids.empty() && !unit.bounds.empty()) {
            units.push_back(std::move(unit));
        }
    }
    return units;
}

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
    AlignmentResult result;
    if (document_ == nullptr) {
        return result;
    }
    const std::vector<AlignmentUnit> units = alignment_units(ids);
    result.units = static_cast<int>(units.size());
    if (units.empty()) {
        return result;
    }
    const Rect canvas = Rect::from_size(document_->width(), document_->height());
    Rect reference = canvas;
    if (!to_canvas && has_selection()) {
        const QRect box = selection_region_.boundingRect();
        reference = Rect{box.x(), box.y(), box.width(), box.height()};
    } else if (!to_canvas && units.size() > 1) {
        reference = Rect{};
        for (const AlignmentUnit& unit : units) {
            reference = unite_rect(reference, unit.bounds);
        }
    }
    const auto moves = alignment_layer_deltas(units, compute_align_deltas(unit_bounds(units), reference, edge));
    result.moves = static_cast<int>(moves.size());
    if (!moves.empty()) {
        result.dirty = offset_layers(moves, alignment_text("Align Layers"), notify, 0);
    }
    return result;
}

CanvasWidget::AlignmentResult CanvasWidget::distribute_layers(DistributeMode mode,
                                                              const std::vector<std::uint64_t>& ids, bool notify) {
    AlignmentResult result;
    if (document_ == nullptr) {
        return result;
    }
    const std::vector<AlignmentUnit> units = alignment_units(ids);
    result.units = static_cast<int>(units.size());
    if (units.size() < 3) {
        return result;
    }
    const auto moves = alignment_layer_deltas(units, compute_distribute_deltas(unit_bounds(units), mode));
    result.moves = static_cast<int>(moves.size());
    if (!moves.empty()) {
        result.dirty = offset_layers(moves, alignment_text("Distribute Layers"), notify, 0);
    }
    return result;
}

}  // namespace velmor::ui
