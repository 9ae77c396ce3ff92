#pragma once

// Artboards: top-level groups carrying a LayerArtboard record, each a named
// frame on the canvas with its own background, holding the layers drawn on
// it. Here are the questions the tools, panels, scripts and exporters ask
// about them (which layers are artboards, which lies under a point or owns
// a layer, the next free name, the area they cover), the automatic nesting
// of dragged layers, making artboards, and fitting or growing the canvas
// to them within 30000 pixels a side.
//
// Plain functions on the caller's document; pointers they answer point into
// its layer tree and must not be kept across a change of that tree. The
// searches look at top-level layers only.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/rect.h"

namespace velmor {

// The side of a grown canvas that artboards may not pass (30000 is allowed).
inline constexpr int kArtboardCanvasLimit = 30000;
// The gap between artboards placed side by side.
inline constexpr int kArtboardGap = 100;

// Some top-level group is an artboard.
[[nodiscard]] bool document_has_artboards(const Document& document) noexcept;
// The top-level artboards, top-most first.
[[nodiscard]] std::vector<const Layer*> document_artboards(const Document& document);
[[nodiscard]] std::vector<Layer*> document_artboards(Document& document);
// The top-most artboard whose bounds hold the point (right and bottom edges
// outside), or null.
[[nodiscard]] const Layer* artboard_at(const Document& document, int x, int y) noexcept;
// From the bottom of the stack, the first artboard that is the layer or
// holds it at any depth, or null.
[[nodiscard]] const Layer* artboard_owning_layer(const Document& document, std::uint64_t layer_id) noexcept;
// The top-level layer that is the layer or holds it; none when absent.
[[nodiscard]] std::optional<std::uint64_t> top_level_ancestor_id(const Document& document,
                                                                 std::uint64_t layer_id) noexcept;
// The union of every artboard's bounds (empty ones never widen it); none
// without artboards.
[[nodiscard]] std::optional<Rect> artboard_union_bounds(const Document& document) noexcept;
// "Artboard " and one more than the largest n of top-level layers named
// exactly "Artboard n" (n a decimal 32-bit integer, leading zeros allowed).
[[nodiscard]] std::string next_artboard_name(const Document& document);

// One planned move of automatic nesting: into the artboard, or out of its
// artboard onto the top level when there is none.
struct ArtboardNestMove {
    std::uint64_t layer_id = 0;
    std::optional<std::uint64_t> artboard_id;

    friend bool operator==(const ArtboardNestMove&, const ArtboardNestMove&) = default;
};

// The dragged layers whose nesting follows the drag: roots of the selection
// that are not artboards, those holding a preferred layer first choice.
[[nodiscard]] std::vector<std::uint64_t> artboard_nest_roots(const Document& document,
                                                             const std::vector<std::uint64_t>& selected_ids,
                                                             const std::vector<std::uint64_t>& preferred_ids);
// The moves a drag by (dx, dy) would make: each layer goes to the artboard
// under its moved centre, unless it, its current or its target artboard
// forbids automatic nesting.
[[nodiscard]] std::vector<ArtboardNestMove> artboard_nest_moves(const Document& document,
                                                                const std::vector<std::uint64_t>& layer_ids, int dx,
                                                                int dy);
// Carries the moves out (into an artboard: on top of its children; out:
// directly above the artboard that held it); true when a layer moved.
bool apply_artboard_nest_moves(Document& document, const std::vector<ArtboardNestMove>& moves);
// Normal or pass-through, fully opaque, no enabled mask, no vector mask and
// no layer style.
[[nodiscard]] bool artboard_composites_plainly(const Layer& layer) noexcept;

// A group with blend mode normal carrying the artboard record; the colour is
// kept only for the background "other colour".
[[nodiscard]] Layer make_artboard_group(std::uint64_t id, std::string name, Rect bounds,
                                        ArtboardBackground background, RgbColor color);
// Moves the layers (none an artboard, none on an artboard, none inside
// another listed one) onto a new white artboard around their render bounds
// (the canvas when they have none), on top of the stack, their stacking
// order kept; an empty name takes the next free one. None, changing
// nothing, when that cannot be done.
std::optional<std::uint64_t> put_layers_on_new_artboard(Document& document, const std::vector<std::uint64_t>& ids,
                                                        const std::string& name);
// New artboards go on top of the stack.
[[nodiscard]] std::size_t new_artboard_insert_index(const Document& document) noexcept;
// White, black, the record's colour (opaque), or none for transparent.
[[nodiscard]] std::optional<std::array<std::uint8_t, 4>> artboard_background_rgba(
    const LayerArtboard& artboard) noexcept;
// The artboards' union widened by the stored bounds of the visible top-level
// layers that are not artboards (a bottom layer named "Background" left
// out); none without artboards.
[[nodiscard]] std::optional<Rect> artboard_document_extent(const Document& document);
// The canvas grown to hold every artboard stays within 30000 pixels a side.
[[nodiscard]] bool artboard_canvas_within_limit(const Document& document) noexcept;
// Holding every artboard needs a larger canvas.
[[nodiscard]] bool artboard_canvas_would_grow(const Document& document) noexcept;

// The offset by which document content moved, or none when the canvas was
// left alone.
struct ArtboardCanvasOffset {
    int dx = 0;
    int dy = 0;
};
// Resizes the canvas to the document extent (growing or shrinking, without
// a limit of its own); guides move with the content.
std::optional<ArtboardCanvasOffset> fit_canvas_to_artboards(Document& document);
// Grows the canvas (never shrinks it) to hold every artboard; nothing when
// that would pass 30000 pixels a side.
std::optional<ArtboardCanvasOffset> grow_canvas_to_artboards(Document& document);
// Right of the artboard reaching furthest right, 100 pixels away, at its
// top; (0, 0) without artboards.
[[nodiscard]] Rect artboard_rect_beside(const Document& document, int width, int height);
// Side 1 below, 2 left, 3 above, anything else right of the reference.
[[nodiscard]] Rect artboard_rect_next_to(Rect reference, int side, int width, int height) noexcept;

}  // namespace velmor
