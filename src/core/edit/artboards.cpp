/*
 * Answers questions about a document's artboards and carries out edits on them: nesting layers,
 * wrapping layers in a new board, fitting the canvas and placing further boards. Artboards are
 * looked for in the top-level layer list alone, whose last entry is the topmost. Nesting takes two
 * steps: artboard_nest_moves works out moves without touching the document, and
 * apply_artboard_nest_moves checks each one again before changing the tree. Canvas changes go
 * through one helper that resizes, shifts the guides and returns the offset. Layer pointers handed
 * out here point into the layer list, so they must not be kept across a change to it.
 */
#include "core/edit/artboards.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <utility>

#include "core/edit/document_resize.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_style.h"
#include "core/model/layer_tree_rearrange.h"
#include "core/vector/vector_content.h"

namespace velmor {

namespace {

// Searches depth first and counts the layer itself as held, so an artboard is found to own its own
// id.
bool holds(const Layer& layer, std::uint64_t id) {
    if (layer.id() == id) {
        return true;
    }
    return std::any_of(layer.children().begin(), layer.children().end(),
                       [&](const Layer& child) { return holds(child, id); });
}

bool holds_any(const Layer& layer, const std::vector<std::uint64_t>& ids) {
    return std::any_of(ids.begin(), ids.end(), [&](std::uint64_t id) { return holds(layer, id); });
}

// The grown canvas as 64-bit edges.
struct GrownCanvas {
    long long left = 0;
    long long top = 0;
    long long right = 0;
    long long bottom = 0;
};

// Starts from the canvas rectangle and widens it over each artboard, so the result never lies
// inside the canvas. Sums are 64-bit because x + width may exceed int. Null means there are no
// artboards.
std::optional<GrownCanvas> grown_canvas(const Document& document) {
    if (!document_has_artboards(document)) {
        return std::nullopt;
    }
    GrownCanvas box{0, 0, document.width(), document.height()};
    for (const Layer* board : document_artboards(document)) {
        const Rect b = board->artboard()->bounds;
        box.left = std::min<long long>(box.left, b.x);
        box.top = std::min<long long>(box.top, b.y);
        box.right = std::max<long long>(box.right, static_cast<long long>(b.x) + b.width);
        box.bottom = std::max<long long>(box.bottom, static_cast<long long>(b.y) + b.height);
    }
    return box;
}

// A hidden group is skipped with its whole subtree. A visible group adds its children's bounds,
// not its own, and empty bounds are left out so they cannot pull the union towards their position.
void unite_loose_bounds(const Layer& layer, std::optional<Rect>& united) {
    if (!layer.visible() || layer.kind() == LayerKind::adjustment) {
        return;
    }
    if (layer.kind() == LayerKind::group) {
        for (const Layer& child : layer.children()) {
            unite_loose_bounds(child, united);
        }
        return;
    }
    if (!layer.bounds().empty()) {
        united = united ? unite_rect(*united, layer.bounds()) : layer.bounds();
    }
}

// Null means nothing was done: the frame is empty or already equals the canvas.
std::optional<ArtboardCanvasOffset> resize_to(Document& document, Rect frame) {
    if (frame.empty() || frame == Rect{0, 0, document.width(), document.height()}) {
        return std::nullopt;
    }
    resize_canvas_to_frame(document, frame, EditColor{0, 0, 0, 0}, false, {});
    for (DocumentGuide& guide : document.guides()) {
        // Guide positions count 32 steps per pixel. With frame.x = -100, a vertical guide at 320
        // moves to 3520, in step with the returned x offset of 100.
        guide.position -= (guide.orientation == GuideOrientation::vertical ? frame.x : frame.y) * 32;
    }
    return ArtboardCanvasOffset{-frame.x, -frame.y};
}

// Walks the list from the bottom: requested layers are recorded with their
// subtrees; false when an artboard itself was requested.
bool record_requested(const std::vector<Layer>& layers, const std::set<std::uint64_t>& requested,
                      std::vector<std::uint64_t>& recorded, Rect& united) {
    for (const Layer& layer : layers) {
        if (layer_is_artboard(layer)) {
            if (requested.count(layer.id()) != 0) {
                return false;
            }
            // Artboards are not searched. A requested layer inside one stays unrecorded, which the
            // caller notices by comparing counts.
            continue;
        }
        if (requested.count(layer.id()) != 0) {
            recorded.push_back(layer.id());
            united = unite_rect(united, layer_render_bounds(layer));
            // The subtree is not searched for further requests, so recorded layers never contain
            // one another.
            continue;
        }
        if (!record_requested(layer.children(), requested, recorded, united)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool document_has_artboards(const Document& document) noexcept {
    return std::any_of(document.layers().begin(), document.layers().end(),
                       [](const Layer& layer) { return layer_is_artboard(layer); });
}

// Topmost first, the reverse of the stored order.
std::vector<const Layer*> document_artboards(const Document& document) {
    std::vector<const Layer*> boards;
    for (auto it = document.layers().rbegin(); it != document.layers().rend(); ++it) {
        if (layer_is_artboard(*it)) {
            boards.push_back(&*it);
        }
    }
    return boards;
}

std::vector<Layer*> document_artboards(Document& document) {
    std::vector<Layer*> boards;
    for (auto it = document.layers().rbegin(); it != document.layers().rend(); ++it) {
        if (layer_is_artboard(*it)) {
            boards.push_back(&*it);
        }
    }
    return boards;
}

// Searching from the top makes the uppermost board win where boards overlap. Visibility is not
// considered.
const Layer* artboard_at(const Document& document, int x, int y) noexcept {
    for (auto it = document.layers().rbegin(); it != document.layers().rend(); ++it) {
        if (layer_is_artboard(*it) && it->artboard()->bounds.contains(x, y)) {
            return &*it;
        }
    }
    return nullptr;
}

const Layer* artboard_owning_layer(const Document& document, std::uint64_t layer_id) noexcept {
    for (const Layer& layer : document.layers()) {
        if (layer_is_artboard(layer) && holds(layer, layer_id)) {
            return &layer;
        }
    }
    return nullptr;
}

std::optional<std::uint64_t> top_level_ancestor_id(const Document& document, std::uint64_t layer_id) noexcept {
    for (const Layer& layer : document.layers()) {
        if (holds(layer, layer_id)) {
            return layer.id();
        }
    }
    return std::nullopt;
}

std::optional<Rect> artboard_union_bounds(const Document& document) noexcept {
    std::optional<Rect> united;
    for (const Layer& layer : document.layers()) {
        if (layer_is_artboard(layer)) {
            united = united ? unite_rect(*united, layer.artboard()->bounds) : layer.artboard()->bounds;
        }
    }
    return united;
}

// Uses the highest number in use plus one and leaves gaps unfilled: "Artboard 2" and "Artboard 5"
// give "Artboard 6". Names of top-level layers count whether or not the layer is an artboard.
std::string next_artboard_name(const Document& document) {
    std::int32_t n = 0;
    for (const Layer& layer : document.layers()) {
        const std::string& name = layer.name();
        if (name.size() < 9 || name.compare(0, 8, "Artboard") != 0 || name[8] != ' ') {
            continue;
        }
        std::int32_t value = 0;
        const char* begin = name.data() + 9;
        const char* end = name.data() + name.size();
        const auto [at, error] = std::from_chars(begin, end, value);
        // The number must run to the end of the name, so "Artboard 3 copy" is ignored, as is a
        // number too large for 32 bits.
        if (error == std::errc() && at == end && begin != end) {
            n = std::max(n, value);
        }
    }
    // Widened first, since n may be the largest 32-bit value.
    return "Artboard " + std::to_string(static_cast<long long>(n) + 1);
}

// Keeps the roots that contain a preferred layer. If there are none, including when no ids are
// preferred, it falls back to all roots that are not artboards.
std::vector<std::uint64_t> artboard_nest_roots(const Document& document, const std::vector<std::uint64_t>& selected_ids,
                                               const std::vector<std::uint64_t>& preferred_ids) {
    const std::vector<std::uint64_t> roots = root_drop_layer_ids(document.layers(), selected_ids);
    std::vector<std::uint64_t> kept;
    for (const std::uint64_t id : roots) {
        const Layer* layer = document.find_layer(id);
        if (layer != nullptr && !layer_is_artboard(*layer) && holds_any(*layer, preferred_ids)) {
            kept.push_back(id);
        }
    }
    if (!kept.empty()) {
        return kept;
    }
    for (const std::uint64_t id : roots) {
        const Layer* layer = document.find_layer(id);
        if (layer != nullptr && !layer_is_artboard(*layer)) {
            kept.push_back(id);
        }
    }
    return kept;
}

// Decides by the centre of each layer's render bounds after shifting by dx, dy. Layers that are
// missing, empty or artboards themselves yield no move.
std::vector<ArtboardNestMove> artboard_nest_moves(const Document& document, const std::vector<std::uint64_t>& layer_ids,
                                                  int dx, int dy) {
    std::vector<ArtboardNestMove> moves;
    if (!document_has_artboards(document)) {
        return moves;
    }
    for (const std::uint64_t id : layer_ids) {
        const Layer* layer = document.find_layer(id);
        if (layer == nullptr || layer_is_artboard(*layer)) {
            continue;
        }
        const Rect bounds = layer_render_bounds(*layer);
        if (bounds.empty()) {
            continue;
        }
        // With x = 10, width = 101 and dx = 5 the centre is 10 + 5 + 50 = 65. The 64-bit sum lets
        // an extreme offset be detected before the cast to int; a centre outside the int range
        // counts as being over no artboard.
        const long long px = static_cast<long long>(bounds.x) + dx + bounds.width / 2;
        const long long py = static_cast<long long>(bounds.y) + dy + bounds.height / 2;
        const Layer* target = nullptr;
        if (px >= INT32_MIN && px <= INT32_MAX && py >= INT32_MIN && py <= INT32_MAX) {
            target = artboard_at(document, static_cast<int>(px), static_cast<int>(py));
        }
        const Layer* current = artboard_owning_layer(document, id);
        // Also covers a loose layer that stays loose, where both pointers are null.
        if (target == current) {
            continue;
        }
        // A lock on the layer, the board it would leave or the board it would enter is enough to
        // block the move.
        if (layer_prevents_auto_nesting(*layer) || (current != nullptr && layer_prevents_auto_nesting(*current)) ||
            (target != nullptr && layer_prevents_auto_nesting(*target))) {
            continue;
        }
        // An empty artboard id asks for the layer to go back to the top level.
        moves.push_back(ArtboardNestMove{id, target != nullptr ? std::optional<std::uint64_t>(target->id())
                                                               : std::nullopt});
    }
    return moves;
}

// Ownership is looked up afresh for every move, because earlier moves may have changed the tree.
// Moves that are already fulfilled or whose layer or target is gone are skipped; the result tells
// whether anything moved.
bool apply_artboard_nest_moves(Document& document, const std::vector<ArtboardNestMove>& moves) {
    bool changed = false;
    for (const ArtboardNestMove& move : moves) {
        const Layer* current = artboard_owning_layer(document, move.layer_id);
        if (!move.artboard_id && current == nullptr) {
            continue;
        }
        if (move.artboard_id && current != nullptr && current->id() == *move.artboard_id) {
            continue;
        }
        if (move.artboard_id) {
            // The target is confirmed before the layer is taken out; otherwise a missing board
            // would leave the taken layer with nowhere to go.
            const auto& layers = std::as_const(document).layers();
            const bool found = std::any_of(layers.begin(), layers.end(), [&](const Layer& layer) {
                return layer.id() == *move.artboard_id && layer_is_artboard(layer);
            });
            if (!found) {
                continue;
            }
        }
        // The id is saved because taking a layer out can shift the list and leave the current
        // pointer stale.
        const std::uint64_t former = current != nullptr ? current->id() : 0;
        std::optional<Layer> taken = take_layer_from_tree(document.layers(), move.layer_id);
        if (!taken) {
            continue;
        }
        std::vector<Layer>& layers = document.layers();
        if (move.artboard_id) {
            for (Layer& layer : layers) {
                if (layer.id() == *move.artboard_id) {
                    layer.add_child(std::move(*taken));
                    break;
                }
            }
        } else {
            auto at = std::find_if(layers.begin(), layers.end(), [&](const Layer& l) { return l.id() == former; });
            // The layer lands directly above the board it left, or on top if that board is not
            // found. Of two layers leaving the same board, the later move therefore ends up
            // beneath the earlier one.
            layers.insert(at == layers.end() ? layers.end() : at + 1, std::move(*taken));
        }
        changed = true;
    }
    return changed;
}

// True when the group itself adds nothing to compositing: normal or pass-through mode, full
// opacity and fill, no style and no active mask. A disabled layer mask counts as none, while a
// vector mask of any kind makes the answer false.
bool artboard_composites_plainly(const Layer& layer) noexcept {
    const bool mode = layer.blend_mode() == BlendMode::normal || layer.blend_mode() == BlendMode::pass_through;
    const bool opaque = layer.opacity() >= 1.0f && layer.fill_opacity() >= 1.0f;
    const bool mask = !layer.mask() || layer.mask()->disabled;
    return mode && opaque && mask && layer.vector_mask() == nullptr && layer.layer_style().empty();
}

Layer make_artboard_group(std::uint64_t id, std::string name, Rect bounds, ArtboardBackground background,
                          RgbColor color) {
    Layer group(id, std::move(name), LayerKind::group);
    group.set_blend_mode(BlendMode::normal);
    LayerArtboard record;
    record.bounds = bounds;
    record.background = background;
    // The colour argument matters for the "other" background alone; the remaining kinds store
    // white.
    record.background_color = background == ArtboardBackground::other ? color : RgbColor{255, 255, 255};
    group.set_artboard(std::move(record));
    return group;
}

// Works out everything that can be refused before the first change, so a null result leaves the
// document as it was. Otherwise the layers move onto a white board added at the top level, and its
// id is returned.
std::optional<std::uint64_t> put_layers_on_new_artboard(Document& document, const std::vector<std::uint64_t>& ids,
                                                        const std::string& name) {
    if (ids.empty()) {
        return std::nullopt;
    }
    // The set drops repeated ids, so its size can be compared with the number of layers found.
    const std::set<std::uint64_t> requested(ids.begin(), ids.end());
    std::vector<std::uint64_t> recorded;
    Rect united{};
    // The counts differ when an id is unknown, lies inside an artboard or lies inside another
    // requested layer. Asking for a group 5 and its child 9 records just 5, so 1 != 2 and the call
    // is refused.
    if (!record_requested(document.layers(), requested, recorded, united) || recorded.size() != requested.size()) {
        return std::nullopt;
    }
    const std::string board_name = name.empty() ? next_artboard_name(document) : name;
    const std::uint64_t id = document.allocate_layer_id();
    // Layers without any extent get a board the size of the canvas.
    const Rect bounds = united.empty() ? Rect{0, 0, document.width(), document.height()} : united;
    Layer board = make_artboard_group(id, board_name, bounds, ArtboardBackground::white, RgbColor{255, 255, 255});
    for (const std::uint64_t layer_id : recorded) {
        // Each take can be dereferenced directly: the ids were just found in the tree and are not
        // nested in one another, so taking one leaves the rest in place. They are added in
        // recorded order, from the bottom up.
        board.add_child(std::move(*take_layer_from_tree(document.layers(), layer_id)));
    }
    document.add_layer(std::move(board));
    return id;
}

// One past the last layer, which is the top of the stack.
std::size_t new_artboard_insert_index(const Document& document) noexcept { return document.layers().size(); }

std::optional<std::array<std::uint8_t, 4>> artboard_background_rgba(const LayerArtboard& artboard) noexcept {
    switch (artboard.background) {
    case ArtboardBackground::white: return std::array<std::uint8_t, 4>{255, 255, 255, 255};
    case ArtboardBackground::black: return std::array<std::uint8_t, 4>{0, 0, 0, 255};
    case ArtboardBackground::other:
        return std::array<std::uint8_t, 4>{artboard.background_color.r, artboard.background_color.g,
                                           artboard.background_color.b, 255};
    // No value stands for a background that paints nothing.
    default: return std::nullopt;
    }
}

// Artboard bounds joined with those of visible loose layers. Contents of artboards are not
// measured, so a child reaching past its board does not widen the extent.
std::optional<Rect> artboard_document_extent(const Document& document) {
    std::optional<Rect> extent = artboard_union_bounds(document);
    if (!extent) {
        return std::nullopt;
    }
    const std::vector<Layer>& layers = document.layers();
    for (std::size_t i = 0; i < layers.size(); ++i) {
        // A bottom layer named "Background" is left out, so that its size does not hold the extent
        // open. The same name higher up the stack still counts.
        if (layer_is_artboard(layers[i]) || (i == 0 && layers[i].name() == "Background")) {
            continue;
        }
        unite_loose_bounds(layers[i], extent);
    }
    return extent;
}

// Tests the canvas as it would be after growing, with each side allowed to equal the limit. A
// document without artboards passes.
bool artboard_canvas_within_limit(const Document& document) noexcept {
    const std::optional<GrownCanvas> box = grown_canvas(document);
    return !box || (box->right - box->left <= kArtboardCanvasLimit && box->bottom - box->top <= kArtboardCanvasLimit);
}

bool artboard_canvas_would_grow(const Document& document) noexcept {
    const std::optional<GrownCanvas> box = grown_canvas(document);
    return box && (box->left < 0 || box->top < 0 || box->right > document.width() || box->bottom > document.height());
}

// Can cut the canvas down as well as enlarge it, since the current canvas is not part of the
// extent.
std::optional<ArtboardCanvasOffset> fit_canvas_to_artboards(Document& document) {
    const std::optional<Rect> extent = artboard_document_extent(document);
    if (!extent) {
        return std::nullopt;
    }
    return resize_to(document, *extent);
}

// Never shrinks, because the current canvas is part of the union. Null covers no artboards, a
// result over the limit and a canvas that already holds every board.
std::optional<ArtboardCanvasOffset> grow_canvas_to_artboards(Document& document) {
    const std::optional<Rect> boards = artboard_union_bounds(document);
    // The limit is tested with 64-bit edges before the union is formed as a Rect.
    if (!boards || !artboard_canvas_within_limit(document)) {
        return std::nullopt;
    }
    return resize_to(document, unite_rect(Rect{0, 0, document.width(), document.height()}, *boards));
}

// Places the new board to the right of the one whose right edge lies furthest right, with their
// tops aligned. Without artboards it starts at the origin.
Rect artboard_rect_beside(const Document& document, int width, int height) {
    const Layer* furthest = nullptr;
    long long right = 0;
    for (const Layer* board : document_artboards(document)) {
        const Rect b = board->artboard()->bounds;
        const long long edge = static_cast<long long>(b.x) + b.width;
        // The null test accepts the first board even when its right edge is negative. On equal
        // edges the first one stays, which is the topmost.
        if (furthest == nullptr || edge > right) {
            furthest = board;
            right = edge;
        }
    }
    if (furthest == nullptr) {
        return Rect{0, 0, width, height};
    }
    return Rect{static_cast<int>(right + kArtboardGap), furthest->artboard()->bounds.y, width, height};
}

// Side 1 is below, 2 left, 3 above, and any other value right. Left and above step back by the new
// board's own size: with r.x = 500 and width = 200, side 2 gives x = 300 - kArtboardGap. Right and
// below step past the size of r.
Rect artboard_rect_next_to(Rect r, int side, int width, int height) noexcept {
    switch (side) {
    case 1: return Rect{r.x, r.y + r.height + kArtboardGap, width, height};
    case 2: return Rect{r.x - width - kArtboardGap, r.y, width, height};
    case 3: return Rect{r.x, r.y - height - kArtboardGap, width, height};
    default: return Rect{r.x + r.width + kArtboardGap, r.y, width, height};
    }
}

}  // namespace velmor
