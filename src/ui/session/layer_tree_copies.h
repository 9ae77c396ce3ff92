#pragma once

// Layer trees copied into a document: fresh document ids, fresh PSD layer ids
// no other layer uses, a fresh placed-instance id with its own smart-filter
// cache record for each smart object, placement next to an anchor and an
// offset that moves every part of the copy. Duplicate names are in
// dialog_utils.h.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmor {
class Document;
class Layer;
struct PatternResource;
struct PatternStore;
struct Rect;
struct SmartFilterEffectsRecord;
struct SmartFilterEffectsStore;
}  // namespace velmor

namespace velmor::ui {

// PSD layer ids unique within one document: every id present and every id
// handed out is remembered.
struct PhotoshopLayerIdAllocator {
    std::set<std::uint32_t> used_ids;
    std::uint32_t next_id = 1;

    // From every layer of the trees (children included) that carries a PSD id.
    [[nodiscard]] static PhotoshopLayerIdAllocator from_layers(const std::vector<Layer>& layers);

    // The next free id from `next_id`, wrapping past 4294967295 to 1 (0 is
    // never returned); nothing once every candidate is taken.
    [[nodiscard]] std::optional<std::uint32_t> allocate();
};

// A copy of `source` for `document`, or nothing when an id runs out or a
// smart object's cache record is missing, repeated or refused. Smart-filter
// records come from `records` (those travelling with layers from another
// document) or, without them, from the document's own store. Without an
// allocator one is built from the document for this tree; pass one to copy
// several trees. Ids drawn before a failure stay consumed.
[[nodiscard]] std::optional<Layer> clone_layer_tree_with_document_ids(
    Document& document, const Layer& source, const std::vector<SmartFilterEffectsRecord>* records = nullptr,
    PhotoshopLayerIdAllocator* allocator = nullptr);

// Appends the records of `from` that the tree's smart objects use, so that
// their smart-filter results travel with a copy into another document.
void collect_smart_filter_records(const Document& from, const Layer& tree,
                                  std::vector<SmartFilterEffectsRecord>& records);

// Whether cloning the tree would find a usable record for every layer with a
// smart-filter stack.
[[nodiscard]] bool smart_filter_records_available_for_clone(
    const Layer& layer, const SmartFilterEffectsStore& store,
    const std::vector<SmartFilterEffectsRecord>* records = nullptr);

// Just above the anchor: inside the anchor's group, at the top of an
// artboard anchor, beside the anchor's top-level artboard for an artboard.
// Without an anchor the layer goes on top through Document::add_layer (which
// activates it); otherwise the caller sets the active layer.
void insert_layer_after_anchor(Document& document, Layer layer, std::optional<std::uint64_t> anchor);
// Just below the anchor in its list; at the bottom of the document without one.
void insert_layer_below_anchor(Document& document, Layer layer, std::optional<std::uint64_t> anchor);

// Every layer name of the trees, children included.
void collect_layer_names(const std::vector<Layer>& layers, std::set<std::string>& names);
// A copied pattern joins the store marked as adopted; the store keeps its own
// pattern of that id unless only the new tile can be drawn.
void adopt_copied_pattern(PatternStore& store, PatternResource resource);
// Vector content and vector masks drawn again for the canvas, children first.
void render_copied_vector_content(Layer& layer, Rect canvas, const PatternStore& patterns);

// Moves the layer and every descendant by (dx, dy): bounds, position-bearing
// metadata, artboards and linked and unlinked masks alike.
void offset_copied_layer_tree(Layer& layer, int dx, int dy, int document_width, int document_height);

}  // namespace velmor::ui
