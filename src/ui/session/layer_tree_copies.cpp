/*
 * Copies layer trees for a document, then places, shifts and redraws the copies. Cloning runs from
 * parent to children and passes one id allocator down, so numbers stay unique across the whole
 * tree. For a copy between documents, the smart-filter records are first collected from the source
 * document and then handed to the clone call, which stores them under new placed ids. The clone is
 * returned detached, and a separate insert call puts it into the document. Layer lists run from
 * bottom to top, which the insert functions rely on.
 */
#include "ui/session/layer_tree_copies.h"

#include <limits>
#include <utility>

#include "core/edit/artboards.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_metadata_transforms.h"
#include "core/model/layer_tree_rearrange.h"
#include "core/model/pattern_store.h"
#include "core/model/smart_filter_effects_store.h"
#include "core/model/smart_object_placement.h"
#include "core/vector/vector_content.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_mask_raster.h"
#include "core/vector/vector_path.h"

namespace velmor::ui {

namespace {

constexpr std::uint32_t kLargestId = std::numeric_limits<std::uint32_t>::max();

void collect_photoshop_ids(const Layer& layer, std::set<std::uint32_t>& ids) {
    if (const std::optional<std::uint32_t> id = photoshop_layer_id(layer)) {
        ids.insert(*id);
    }
    for (const Layer& child : layer.children()) {
        collect_photoshop_ids(child, ids);
    }
}

// The offset is checked before it is subtracted, so the unsigned difference cannot wrap. With 100
// bytes, offset 90 and length 20, the test is 20 <= 10 and the record is refused, without ever
// forming offset + length.
[[nodiscard]] bool record_usable(const SmartFilterEffectsRecord& record) {
    return !record.stored_key.empty() && record.bytes != nullptr && !record.bytes->empty() &&
           record.offset <= record.bytes->size() && record.length <= record.bytes->size() - record.offset;
}

// The only usable record keyed by the placed-instance id; null otherwise.
[[nodiscard]] const SmartFilterEffectsRecord* find_record(const std::string& placed,
                                                          const SmartFilterEffectsStore& store,
                                                          const std::vector<SmartFilterEffectsRecord>* records) {
    const SmartFilterEffectsRecord* found = nullptr;
    if (records != nullptr) {
        for (const SmartFilterEffectsRecord& record : *records) {
            if (record.key == placed) {
                // A second record with the same key makes the choice ambiguous, so neither is
                // used, even if just one of them is usable.
                if (found != nullptr) {
                    return nullptr;
                }
                found = &record;
            }
        }
    } else {
        found = store.find_unique(placed);
    }
    return found != nullptr && record_usable(*found) ? found : nullptr;
}

// Returns true without changes for a layer that is no smart object or has no placed id. Otherwise
// the record is stored under the fresh id before the copy's metadata names it, so a failure leaves
// the copy with its old id.
[[nodiscard]] bool give_copy_its_own_placement(Document& document, const Layer& source, Layer& copy,
                                               const std::vector<SmartFilterEffectsRecord>* records) {
    const std::string placed = smart_object_placed_uuid(source);
    if (!layer_is_smart_object(source) || placed.empty()) {
        return true;
    }
    std::string fresh = generate_smart_object_uuid();
    if (source.smart_filter_stack() != nullptr) {
        SmartFilterEffectsStore& store = document.metadata().smart_filter_effects_store;
        const SmartFilterEffectsRecord* record = find_record(placed, store, records);
        if (record == nullptr) {
            return false;
        }
        // Travelling records are adopted from outside the store, while without them the store
        // duplicates its own entry under the new key.
        const bool stored = records != nullptr ? store.adopt(*record, fresh) : store.clone_rekey(placed, fresh);
        if (!stored) {
            return false;
        }
    }
    copy.metadata()["velmor.smart_object.placed"] = std::move(fresh);
    mark_layer_smart_object_block_dirty(copy);
    return true;
}

// An index past the end is clamped, so the layer is appended.
void insert_into(std::vector<Layer>& list, std::size_t index, Layer layer) {
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(index, list.size())), std::move(layer));
}

}  // namespace

PhotoshopLayerIdAllocator PhotoshopLayerIdAllocator::from_layers(const std::vector<Layer>& layers) {
    PhotoshopLayerIdAllocator allocator;
    for (const Layer& layer : layers) {
        collect_photoshop_ids(layer, allocator.used_ids);
    }
    const std::uint32_t largest = allocator.used_ids.empty() ? 0 : *allocator.used_ids.rbegin();
    // Numbering continues above the largest id: 3 and 7 give 8. With no ids, or when the largest
    // is already 4294967295, it starts at 1 and allocate() skips the ones taken.
    allocator.next_id = largest == 0 || largest == kLargestId ? 1 : largest + 1;
    return allocator;
}

std::optional<std::uint32_t> PhotoshopLayerIdAllocator::allocate() {
    // One try more than there are used ids is enough, because successive candidates differ until
    // the range wraps. With 1, 2 and 3 used and next_id at 1, three tries fail and the fourth
    // returns 4.
    const std::size_t tries = used_ids.size() + 1;
    for (std::size_t attempt = 0; attempt < tries; ++attempt) {
        const std::uint32_t candidate = next_id == 0 ? 1 : next_id;
        next_id = candidate == kLargestId ? 1 : candidate + 1;
        if (used_ids.insert(candidate).second) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<Layer> clone_layer_tree_with_document_ids(Document& document, const Layer& source,
                                                        const std::vector<SmartFilterEffectsRecord>* records,
                                                        PhotoshopLayerIdAllocator* allocator) {
    PhotoshopLayerIdAllocator own;
    // The clone is not in the document until it is inserted, so a second scan would hand out the
    // same ids again. That is why the recursive calls reuse this allocator instead of building
    // their own.
    if (allocator == nullptr) {
        own = PhotoshopLayerIdAllocator::from_layers(document.layers());
        allocator = &own;
    }
    Layer copy = source.clone_with_id(document.allocate_layer_id());
    if (!source.children().empty()) {
        // The children are cloned one by one below with ids of their own; any left here would
        // appear twice.
        copy.children().clear();
    }
    // A style that follows the global light takes the light of the receiving document.
    if (source.layer_style().uses_global_light()) {
        copy.layer_style().apply_global_light(document.metadata().global_light);
    }
    // Only a layer whose source carries a PSD id draws a new one.
    if (photoshop_layer_id(source).has_value()) {
        const std::optional<std::uint32_t> id = allocator->allocate();
        if (!id) {
            return std::nullopt;
        }
        set_photoshop_layer_id(copy, *id);
    }
    if (!give_copy_its_own_placement(document, source, copy, records)) {
        return std::nullopt;
    }
    for (const Layer& child : source.children()) {
        std::optional<Layer> clone = clone_layer_tree_with_document_ids(document, child, records, allocator);
        if (!clone) {
            return std::nullopt;
        }
        copy.add_child(std::move(*clone));
    }
    return copy;
}

// Uses the same find_record as cloning but changes nothing, so a caller can ask before any id is
// drawn or record stored.
bool smart_filter_records_available_for_clone(const Layer& layer, const SmartFilterEffectsStore& store,
                                              const std::vector<SmartFilterEffectsRecord>* records) {
    if (layer.smart_filter_stack() != nullptr &&
        find_record(smart_object_placed_uuid(layer), store, records) == nullptr) {
        return false;
    }
    for (const Layer& child : layer.children()) {
        if (!smart_filter_records_available_for_clone(child, store, records)) {
            return false;
        }
    }
    return true;
}

void insert_layer_after_anchor(Document& document, Layer layer, std::optional<std::uint64_t> anchor) {
    if (anchor && layer_is_artboard(layer)) {
        // An artboard is placed beside the anchor's outermost ancestor, never inside a group.
        anchor = top_level_ancestor_id(document, *anchor);
    }
    if (!anchor) {
        document.add_layer(std::move(layer));
        return;
    }
    if (!layer_is_artboard(layer)) {
        if (Layer* board = document.find_layer(*anchor); board != nullptr && layer_is_artboard(*board)) {
            // The end of the child list is its top, so the layer becomes the artboard's topmost
            // child.
            board->children().push_back(std::move(layer));
            return;
        }
    }
    if (const std::optional<LayerLocation> location = find_layer_location(document.layers(), *anchor)) {
        // One past the anchor is just above it: for an anchor at index 2 the layer goes to index
        // 3.
        insert_into(*location->siblings, location->index + 1, std::move(layer));
        return;
    }
    document.add_layer(std::move(layer));
}

void insert_layer_below_anchor(Document& document, Layer layer, std::optional<std::uint64_t> anchor) {
    if (anchor && layer_is_artboard(layer)) {
        anchor = top_level_ancestor_id(document, *anchor);
    }
    if (anchor) {
        if (const std::optional<LayerLocation> location = find_layer_location(document.layers(), *anchor)) {
            // Taking the anchor's own index pushes the anchor up by one. An artboard anchor is not
            // entered here, so the layer lands beneath it in the same list.
            insert_into(*location->siblings, location->index, std::move(layer));
            return;
        }
    }
    // Index 0 is the bottom; an anchor that is not found ends here too.
    insert_into(document.layers(), 0, std::move(layer));
}

void offset_copied_layer_tree(Layer& layer, int dx, int dy, int document_width, int document_height) {
    // Empty bounds keep their position, but the metadata, masks and children of such a layer are
    // still moved.
    if (!layer.bounds().empty()) {
        Rect bounds = layer.bounds();
        bounds.x += dx;
        bounds.y += dy;
        layer.set_bounds(bounds);
    }
    translate_moved_layer_metadata(layer, dx, dy, document_width, document_height);
    layer.translate_artboard(dx, dy);
    // Despite the name of the call, this branch is for an unlinked mask; a linked one gets no
    // additional shift here.
    if (!layer_mask_linked(layer) && layer.mask().has_value()) {
        layer.translate_linked_mask(dx, dy);
    }
    if (const LayerVectorMask* vector_mask = layer.vector_mask(); vector_mask != nullptr && vector_mask->unlinked) {
        // The mask is read through a const pointer, so a copy is changed and handed back. Path and
        // raster bounds move by the same amount to stay aligned.
        LayerVectorMask moved = *vector_mask;
        translate_vector_path(moved.path, dx, dy);
        moved.raster_bounds.x += dx;
        moved.raster_bounds.y += dy;
        layer.set_vector_mask_translated(std::move(moved));
        mark_layer_vector_block_dirty(layer);
    }
    if (!std::as_const(layer).children().empty()) {
        for (Layer& child : layer.children()) {
            offset_copied_layer_tree(child, dx, dy, document_width, document_height);
        }
    }
}

// Records are appended by value. Collecting the same tree twice into one vector would repeat its
// keys, and find_record then treats them as having no record. A layer whose record is not found
// adds nothing.
void collect_smart_filter_records(const Document& from, const Layer& tree,
                                  std::vector<SmartFilterEffectsRecord>& records) {
    if (tree.smart_filter_stack() != nullptr) {
        if (const SmartFilterEffectsRecord* record =
                from.metadata().smart_filter_effects_store.find_unique(smart_object_placed_uuid(tree))) {
            records.push_back(*record);
        }
    }
    for (const Layer& child : tree.children()) {
        collect_smart_filter_records(from, child, records);
    }
}

void collect_layer_names(const std::vector<Layer>& layers, std::set<std::string>& names) {
    for (const Layer& layer : layers) {
        names.insert(layer.name());
        collect_layer_names(layer.children(), names);
    }
}

void adopt_copied_pattern(PatternStore& store, PatternResource resource) {
    // Set before the search so that a replacement and a new entry both carry the mark.
    resource.origin = 1;
    for (PatternResource& existing : store.patterns) {
        if (existing.id == resource.id) {
            // With an equal id, the existing pattern gives way only if it has no pixels and the
            // new one has; otherwise the new one is dropped.
            if (existing.pixels.empty() && !resource.pixels.empty()) {
                existing = std::move(resource);
            }
            return;
        }
    }
    store.adopt(resource);
}

void render_copied_vector_content(Layer& layer, Rect canvas, const PatternStore& patterns) {
    for (Layer& child : layer.children()) {
        render_copied_vector_content(child, canvas, patterns);
    }
    update_vector_shape_raster(layer, canvas, &patterns);
    update_vector_mask_raster(layer, canvas);
    sync_layer_mask_feather_canvas(layer, canvas);
}

}  // namespace velmor::ui
