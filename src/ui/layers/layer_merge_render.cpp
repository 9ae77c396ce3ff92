/*
 * Carries out a merge plan on a copy of a document: nodes are walked recursively and turn into
 * composited pixel layers, combined vector layers, rebuilt groups or plain copies. The processing
 * variant first runs the caller's prepare step on the calling thread, then does the same rendering
 * on a background worker from its own snapshots. The other entry points reduce a document to its
 * visible or selected layers, choose a target for Merge Visible and rebuild the stack around the
 * merged layer. They share one visibility walk, so they agree on clipped layers over a hidden
 * base. Failures surface as exceptions.
 */
#include "ui/layers/layer_merge_render.h"

#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QRect>

#include <algorithm>
#include <array>
#include <chrono>
#include <exception>
#include <future>
#include <map>
#include <set>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "core/color/blend_mode.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_effects_reference.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_style.h"
#include "core/model/pixel_format.h"
#include "core/model/rect.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_compound.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/layers/layer_content.h"
#include "ui/render/document_image.h"
#include "ui/render/image_conversion.h"
#include "ui/render/render_profile.h"
#include "ui/shell/background_workers.h"

namespace velmor::ui {

namespace {

// Turns an id that is not in the document into an exception, so a stale plan stops the merge
// instead of silently losing content. The reference points into source.
const Layer& source_layer(const Document& source, std::uint64_t id) {
    const Layer* layer = source.find_layer(id);
    if (layer == nullptr) {
        throw std::runtime_error("Cannot merge a layer that is not in the document");
    }
    return *layer;
}

// The copy arrives as a duplicate of the bottom layer, so its id, name and anything not
// overwritten here survive. The layers are passed on bottom first, in the order of the node's ids.
void merge_vectors(const Document& source, const LayerMergeNode& node, Layer& copy) {
    std::vector<const Layer*> layers;
    layers.reserve(node.layer_ids.size());
    for (const std::uint64_t id : node.layer_ids) {
        layers.push_back(&source_layer(source, id));
    }
    copy.set_vector_shape(combine_vector_appearances(layers));
    // These values came from the bottom layer alone; left in place they would also fade the shapes
    // that came from the other layers.
    copy.set_opacity(1.0f);
    copy.set_fill_opacity(1.0f);
    // Without this flag the bottom layer's style stays. With it, the style and its PSD source
    // blocks are emptied first, so the blocks appended below do not join stale ones; when no
    // source layer is named, the result simply ends up without effects.
    if (node.apply_effects) {
        copy.layer_style() = LayerStyle{};
        clear_layer_psd_style_source(copy);
        if (node.effects_from) {
            const Layer& from = source_layer(source, *node.effects_from);
            copy.layer_style() = from.layer_style();
            for (const UnknownPsdBlock& block : from.unknown_psd_blocks()) {
                if (is_layer_psd_style_source_key(block.key)) {
                    copy.unknown_psd_blocks().push_back(block);
                }
            }
            // The anchor is read from the layer that supplied the style, because the combined
            // shape can have different bounds from that layer.
            const std::array<double, 2> point = layer_effects_anchor_point(from);
            set_layer_effects_reference_point(copy, point[0], point[1]);
        }
    }
    // The raster still shows the bottom layer alone until it is rebuilt, so this comes after the
    // shape and style are final.
    mark_layer_vector_block_dirty(copy);
    update_vector_shape_raster(copy, Rect::from_size(source.width(), source.height()),
                               &source.metadata().pattern_store);
}

// Composites the node's layers in a scratch document that holds nothing else, so neighbouring
// layers cannot show through into the result. The pattern store, global light and depth are
// carried over because the scratch document starts with just a size and a format.
Layer merge_pixels(const Document& source, const LayerMergeNode& node, const LayerMergePreparation& prepare) {
    const BitDepth depth = source.color_state().depth;
    Document scratch(source.width(), source.height(), source.format());
    scratch.metadata().pattern_store = source.metadata().pattern_store;
    scratch.metadata().global_light = source.metadata().global_light;
    scratch.color_state().depth = depth;
    Rect bounds{};
    for (const std::uint64_t id : node.layer_ids) {
        const Layer& layer = source_layer(source, id);
        // With an empty prepare the source layer is drawn as it is. A prepare that returns nothing
        // aborts the whole merge rather than leaving that layer out.
        std::optional<Layer> drawn = prepare ? prepare(layer) : std::optional<Layer>(layer);
        if (!drawn) {
            throw std::runtime_error("Layer has no renderable pixels");
        }
        // Bounds are taken from the prepared layer, which may differ from the source one, and
        // before the move below empties it.
        bounds = unite_rect(bounds, layer_render_bounds(*drawn));
        scratch.add_layer(std::move(*drawn));
    }
    // Pixels outside the canvas are dropped here. On a canvas 100 wide, layers at x -20 width 50
    // and x 80 width 40 unite to x -20 width 140, which is cut to x 0 width 100.
    bounds = intersect_rect(bounds, Rect::from_size(source.width(), source.height()));
    const Layer& bottom = source_layer(source, node.layer_ids.front());
    PixelBuffer pixels;
    if (bounds.empty()) {
        // Nothing lands on the canvas: an empty layer, still in the
        // document's own format so that deep documents stay deep.
        pixels = PixelBuffer(0, 0, with_bit_depth(PixelFormat::rgba8(), depth));
        bounds = Rect{};
    } else {
        QImage image;
        {
            const ScopedDocumentDepthRender deep;
            image = qimage_from_document_rect(scratch, QRect(bounds.x, bounds.y, bounds.width, bounds.height), true);
        }
        if (image.isNull()) {
            throw std::runtime_error("Could not render merged pixels");
        }
        pixels = pixels_from_image_at_depth(image, depth);
    }
    // Just the bottom layer's id and name are carried over; its mask, style, opacity, blend mode
    // and clipping are not copied onto the result. Keeping the id lets the plan's result ids find
    // this layer afterwards.
    Layer merged(bottom.id(), bottom.name(), std::move(pixels));
    merged.set_bounds(bounds);
    return merged;
}

// Emits at most one layer per node, in node order. A rasterized node {3, 5} followed by a plain
// node {8} gives a composite with id 3 and a copy of 8; layer 5 disappears because no node emits
// it.
std::vector<Layer> render_nodes(const Document& source, const std::vector<LayerMergeNode>& nodes,
                                const LayerMergePreparation& prepare) {
    std::vector<Layer> out;
    out.reserve(nodes.size());
    for (const LayerMergeNode& node : nodes) {
        // Must come first, since both paths below read the front id.
        if (node.layer_ids.empty()) {
            continue;
        }
        if (node.rasterize) {
            out.push_back(merge_pixels(source, node, prepare));
            continue;
        }
        // The copy brings its whole subtree along. Child nodes are rendered just for groups marked
        // changed, so a merge deep in the tree takes effect only if each group above it is marked
        // too. A vector node with a single layer has nothing to combine and stays a plain copy.
        Layer copy = source_layer(source, node.layer_ids.front());
        if (node.is_group && node.changed) {
            copy.children() = render_nodes(source, node.children, prepare);
        } else if (node.vector && node.layer_ids.size() >= 2) {
            merge_vectors(source, node, copy);
        }
        out.push_back(std::move(copy));
    }
    return out;
}

bool tree_has(const std::vector<Layer>& layers, std::uint64_t id) {
    return Document::find_layer_recursive(layers, id) != nullptr;
}

// Each sibling list bottom up: an unclipped layer sets the running base
// flag to its own visibility; a clipped one counts only over a visible base.
template <typename Visit>
void walk_effectively_visible(const std::vector<Layer>& list, Visit&& visit) {
    // Starts true so that a clipped layer at the very bottom, with no base under it, counts by its
    // own visibility. For a hidden A, a visible B clipped to it and a visible unclipped C, the
    // visitor gets false, false, true. Parent groups are not considered; callers descend into
    // visible groups themselves.
    bool base_visible = true;
    for (const Layer& layer : list) {
        if (!layer.clipped()) {
            base_visible = layer.visible();
        }
        visit(layer, layer.visible() && (!layer.clipped() || base_visible));
    }
}

// Drops hidden layers along with anything clipped to them. In A, hidden B, C clipped to B, the
// result is A alone; testing C's own flag would keep it and leave it clipped to A.
std::vector<Layer> visible_layers(const std::vector<Layer>& list) {
    std::vector<Layer> kept;
    walk_effectively_visible(list, [&](const Layer& layer, bool visible) {
        if (!visible) {
            return;
        }
        Layer copy = layer;
        // Locks are cleared on the copies; the source layers keep theirs.
        copy.set_lock_flags(0);
        if (copy.kind() == LayerKind::group) {
            copy.children() = visible_layers(layer.children());
        }
        kept.push_back(std::move(copy));
    });
    return kept;
}

// Flattens the selection into one list, bottom first. A selected group is kept with all its
// visible content, selected or not, while an unselected visible group is searched and its selected
// layers are lifted out of it.
void selected_layers(const std::vector<Layer>& list, const std::set<std::uint64_t>& ids, std::vector<Layer>& kept) {
    bool clip_run = false;
    walk_effectively_visible(list, [&](const Layer& layer, bool visible) {
        const bool selected = ids.count(layer.id()) != 0;
        if (visible && selected) {
            Layer copy = layer;
            copy.set_lock_flags(0);
            if (copy.kind() == LayerKind::group) {
                copy.children() = visible_layers(layer.children());
            }
            // clip_run tells whether a kept layer can still serve as the base. If A is unselected
            // and B and C, both clipped to A, are selected, B loses its clipping and becomes the
            // base, and C stays clipped.
            if (copy.clipped() && !clip_run) {
                copy.set_clipped(false);
            }
            clip_run = true;
            kept.push_back(std::move(copy));
            return;
        }
        if (visible && layer.kind() == LayerKind::group) {
            selected_layers(layer.children(), ids, kept);
        }
        // Only a skipped unclipped layer ends the run. Skipping a clipped layer between a kept
        // base and a kept clipped layer leaves that base valid.
        if (!layer.clipped()) {
            clip_run = false;
        }
    });
}

// Tells whether merging would alter a lone visible layer. A visible group counts, as does anything
// other than a plain, normal, fully opaque pixel layer.
bool special_visible_layer(const std::vector<Layer>& list) {
    bool found = false;
    walk_effectively_visible(list, [&](const Layer& layer, bool visible) {
        // The walk cannot be stopped early, so later layers are ignored after a hit; otherwise a
        // plain layer higher up would set the result back to false.
        if (!visible || found) {
            return;
        }
        if (layer.kind() == LayerKind::group) {
            found = true;
            return;
        }
        found = layer.kind() != LayerKind::pixel || layer_pixels_are_procedural(layer) ||
                !layer_has_ordinary_appearance(layer) || layer.blend_mode() != BlendMode::normal || layer.opacity() < 1.0f || layer.fill_opacity() < 1.0f;
    });
    return found;
}

// Adds to the caller's count, which must start at zero. Groups count through their visible leaves:
// a group with two visible layers and one hidden, beside one visible layer, gives 3.
void count_visible(const std::vector<Layer>& list, std::uint64_t& count) {
    walk_effectively_visible(list, [&](const Layer& layer, bool visible) {
        if (!visible) {
            return;
        }
        if (layer.kind() == LayerKind::group) {
            count_visible(layer.children(), count);
        } else {
            ++count;
        }
    });
}

// Searches visible groups only, so a layer inside a hidden group is not found even when its own
// flag is on. The id may also name a group.
bool visible_in_tree(const std::vector<Layer>& list, std::uint64_t id) {
    bool found = false;
    walk_effectively_visible(list, [&](const Layer& layer, bool visible) {
        if (found || !visible) {
            return;
        }
        found = layer.id() == id || (layer.kind() == LayerKind::group && visible_in_tree(layer.children(), id));
    });
    return found;
}

// Each visible leaf overwrites the id, and the walk runs bottom up, so the topmost one remains.
// With no visible leaf the caller's value is left untouched.
void top_visible_leaf(const std::vector<Layer>& list, std::uint64_t& id) {
    walk_effectively_visible(list, [&](const Layer& layer, bool visible) {
        if (!visible) {
            return;
        }
        if (layer.kind() == LayerKind::group) {
            top_visible_leaf(layer.children(), id);
        } else {
            id = layer.id();
        }
    });
}

// Keeps hidden layers in order, removes visible leaves and dissolves visible groups. For hidden A,
// a visible group holding target B and hidden C, then visible D, the result is A, merged, C.
void stack_without_visible(const std::vector<Layer>& list, std::uint64_t target, std::optional<Layer>& merged,
                           std::vector<Layer>& out) {
    walk_effectively_visible(list, [&](const Layer& layer, bool visible) {
        if (!visible) {
            out.push_back(layer);
            return;
        }
        // Resetting the optional tells the caller that the layer was placed. If the target is a
        // group, the merged layer goes in before the group's hidden children, which land above it.
        if (layer.id() == target && merged) {
            out.push_back(std::move(*merged));
            merged.reset();
        }
        if (layer.kind() == LayerKind::group) {
            stack_without_visible(layer.children(), target, merged, out);
        }
    });
}

}  // namespace

Document render_layer_merge(const Document& source, const LayerMergePlan& plan,
                            const LayerMergePreparation& prepare) {
    if (!plan.issues.empty()) {
        throw std::runtime_error("Cannot merge protected vector layers");
    }
    std::vector<Layer> layers = render_nodes(source, plan.nodes, prepare);
    Document result = source;
    result.layers() = std::move(layers);
    // The first result becomes active when it is in the new tree. Otherwise the source's active
    // layer stays, unless the merge removed it; then it is cleared so the document does not refer
    // to a missing layer.
    if (!plan.result_layer_ids.empty() && tree_has(result.layers(), plan.result_layer_ids.front())) {
        result.set_active_layer(plan.result_layer_ids.front());
    } else if (source.active_layer_id() && !tree_has(result.layers(), *source.active_layer_id())) {
        result.clear_active_layer();
    }
    return result;
}

// Blocks until the merge is done and works without a canvas. The caller's prepare runs here,
// before the worker starts, and the worker reads nothing but the stored results.
Document render_layer_merge_with_processing(CanvasWidget* canvas, const Document& source,
                                            const LayerMergePlan& plan, const LayerMergePreparation& prepare) {
    // Becomes null if the widget is destroyed meanwhile, which is why every later use tests it
    // again.
    QPointer<CanvasWidget> tracked(canvas);
    auto snapshot = std::make_shared<const Document>(source);
    auto plan_copy = std::make_shared<const LayerMergePlan>(plan);
    auto prepared = std::make_shared<std::map<std::uint64_t, Layer>>();
    if (tracked) {
        tracked->begin_processing_operation(QCoreApplication::translate("LayerMerge", "Merging layers..."), -1);
    }
    const auto end_processing = [&] {
        if (tracked) {
            tracked->end_processing_operation();
        }
    };
    try {
        if (prepare) {
            // An explicit stack visits the whole node tree. Visiting order does not matter because
            // results are stored by id, and an id already stored is not prepared twice.
            std::vector<const LayerMergeNode*> pending;
            for (const LayerMergeNode& node : plan.nodes) {
                pending.push_back(&node);
            }
            while (!pending.empty()) {
                const LayerMergeNode* node = pending.back();
                pending.pop_back();
                for (const LayerMergeNode& child : node->children) {
                    pending.push_back(&child);
                }
                if (!node->rasterize) {
                    continue;
                }
                for (const std::uint64_t id : node->layer_ids) {
                    if (prepared->count(id) != 0) {
                        continue;
                    }
                    std::optional<Layer> layer = prepare(source_layer(*snapshot, id));
                    if (!layer) {
                        throw std::runtime_error("Layer has no renderable pixels");
                    }
                    prepared->emplace(id, std::move(*layer));
                    if (tracked) {
                        tracked->tick_processing_operation();
                    }
                }
            }
        }
        if (tracked) {
            tracked->tick_processing_operation();
        }
        // A promise can be moved but not copied; sharing it keeps the lambda copyable.
        auto promise = std::make_shared<std::promise<Document>>();
        std::future<Document> result = promise->get_future();
        run_tracked_background_worker([snapshot, plan_copy, prepared, promise] {
            try {
                // Layers without a stored result are drawn as they are, which covers the case of
                // an empty prepare.
                const LayerMergePreparation lookup = [prepared](const Layer& layer) -> std::optional<Layer> {
                    const auto found = prepared->find(layer.id());
                    return found != prepared->end() ? found->second : layer;
                };
                promise->set_value(render_layer_merge(*snapshot, *plan_copy, lookup));
            } catch (...) {
                // Passes the failure to the future, so it is rethrown on the calling thread by
                // get() and reaches the catch block that ends the processing state.
                promise->set_exception(std::current_exception());
            }
        });
        // Each poll blocks for at most 16 ms, so the caller regains control about 60 times a
        // second.
        const auto ready = [&result] {
            return result.wait_for(std::chrono::milliseconds(16)) == std::future_status::ready;
        };
        if (tracked) {
            tracked->wait_for_processing_operation(ready, true);
        }
        // The worker always finishes before this call returns.
        result.wait();
        Document merged = result.get();
        end_processing();
        return merged;
    } catch (...) {
        end_processing();
        throw;
    }
}

// The active layer is cleared because it may be among the layers filtered out.
Document visible_document_for_merge_copy(const Document& document) {
    Document copy = document;
    copy.layers() = visible_layers(document.layers());
    copy.clear_active_layer();
    return copy;
}

// Converting the ids to a set drops duplicates and their order; the result follows the stack
// order.
Document selected_document_for_merge_copy(const Document& document, const std::vector<std::uint64_t>& ids) {
    Document copy = document;
    std::vector<Layer> kept;
    selected_layers(document.layers(), std::set<std::uint64_t>(ids.begin(), ids.end()), kept);
    copy.layers() = std::move(kept);
    copy.clear_active_layer();
    return copy;
}

std::uint64_t merge_visible_layer_count(const Document& document) {
    std::uint64_t count = 0;
    count_visible(document.layers(), count);
    return count;
}

// Two visible leaves are enough. A single one qualifies only if merging would change it, for
// example when it sits in a group or has reduced opacity.
bool merge_visible_available(const Document& document) {
    const std::uint64_t count = merge_visible_layer_count(document);
    return count > 1 || (count == 1 && special_visible_layer(document.layers()));
}

// Prefers a visible background, then the active layer if it is effectively visible, then the
// topmost visible leaf. Returns 0 when nothing is visible.
std::uint64_t merge_visible_target(const Document& document) {
    if (const Layer* background = background_layer(document.layers(), document.width(), document.height());
        background != nullptr && background->visible()) {
        return background->id();
    }
    if (const std::optional<std::uint64_t> active = document.active_layer_id();
        active && visible_in_tree(document.layers(), *active)) {
        return *active;
    }
    std::uint64_t id = 0;
    top_visible_leaf(document.layers(), id);
    return id;
}

// If the walk does not meet the target among the visible layers, the merged layer goes on top
// instead of being lost.
std::vector<Layer> merge_visible_layer_stack(const Document& document, std::uint64_t target_id, Layer merged) {
    std::optional<Layer> pending(std::move(merged));
    std::vector<Layer> out;
    stack_without_visible(document.layers(), target_id, pending, out);
    if (pending) {
        out.push_back(std::move(*pending));
    }
    // Removing visible layers can leave clipped ones at the bottom with no base. That leading run
    // is unclipped, stopping at the first unclipped layer, since layers above it have a base
    // again.
    for (Layer& layer : out) {
        if (!layer.clipped()) {
            break;
        }
        layer.set_clipped(false);
    }
    return out;
}

}  // namespace velmor::ui
