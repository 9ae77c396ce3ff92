/*
 * Keeps undo and redo as chains in which a state may hold just its difference from the next state
 * toward the current document. Recording and stepping thin the newest state of a list against the
 * document that becomes its neighbour, and rebuilding a listed state starts at the nearest whole
 * document and applies the differences back to it. A paint stroke fits in as record_push,
 * omit_top_stroke_target before the first write, keep_stroke_pixels ahead of the writes, then
 * shrink_top_to_stroke_patch. The area to repaint comes from the patch for a stroke step and
 * otherwise from comparing layer signatures.
 */
#include "ui/session/session_history.h"

#include <algorithm>
#include <iterator>
#include <type_traits>
#include <utility>

#include "core/model/layer_bounds.h"
#include "core/model/omitted_buffers.h"

namespace velmor::ui {

// The lists move states, never copy them, also when they grow.
static_assert(std::is_nothrow_move_constructible_v<SessionHistory::State>);

namespace {

[[nodiscard]] QRect qrect_of(Rect r) noexcept {
    return QRect(r.x, r.y, r.width, r.height);
}

// The render bounds of the patch's layer; a null rectangle, counted as found,
// for a channel patch.
[[nodiscard]] std::optional<QRect> patch_layer_bounds(const Document& document, const StrokePatch& patch) {
    if (patch.target == StrokePatch::Target::channel) {
        return QRect();
    }
    if (const Layer* layer = document.find_layer(patch.layer_id)) {
        return qrect_of(layer_render_bounds(*layer));
    }
    return std::nullopt;
}

[[nodiscard]] bool same_edges(const QRect& a, const QRect& b) noexcept {
    return a.left() == b.left() && a.top() == b.top() && a.right() == b.right() && a.bottom() == b.bottom();
}

// True when the state's document can be read without its neighbour, which makes it a valid
// starting point for materialize.
[[nodiscard]] bool holds_whole_document(const SessionHistory::State& state) noexcept {
    return !state.stroke_patch.has_value() && state.omitted.empty();
}

// The newest state of the list, when it is a whole document, leaves out what
// it shares with its neighbour or differs from it in a few rectangles only.
bool omit_from_newest(std::vector<SessionHistory::State>& list, const Document& neighbour) {
    // A state that is already thin is left alone: assigning a new omitted list would lose the
    // patches it keeps for the buffers it lacks.
    if (list.empty() || !holds_whole_document(list.back())) {
        return false;
    }
    SessionHistory::State& newest = list.back();
    newest.omitted = omit_neighbour_buffers(newest.document, neighbour);
    return !newest.omitted.empty();
}

}  // namespace

// With A newest in the list and B passed in, A is thinned against B first, while B is still whole
// and readable; B then moves in behind it.
void SessionHistory::record_push(State state, const QString& label) {
    omit_from_newest(undo_states, state.document);
    // The pushed state is the session before the change, so it takes the name and id that were
    // current until now; the new label and id go to the state after the change.
    state.label = current_label;
    state.id = current_id;
    undo_states.push_back(std::move(state));
    // Dropping the front is harmless to the rest, because a state depends on its newer neighbour
    // and never on an older one.
    if (undo_states.size() > max_undo_states) {
        undo_states.erase(undo_states.begin());
    }
    redo_states.clear();
    selection_step_mergeable = false;
    merge_key = 0;
    current_label = label;
    current_id = next_id++;
}

void SessionHistory::initialize(const QString& label) {
    undo_states.clear();
    redo_states.clear();
    selection_step_mergeable = false;
    merge_key = 0;
    current_label = label;
    // The id counter is not reset, so an id remembered from before cannot match a state recorded
    // later.
    current_id = next_id++;
}

void SessionHistory::rotate(Document& document, std::int64_t& revision, bool undo, SelectionSnapshot& selection,
                            HistoryRefreshRegion& refresh) {
    std::vector<State>& source = undo ? undo_states : redo_states;
    std::vector<State>& target = undo ? redo_states : undo_states;
    State taken = std::move(source.back());
    source.pop_back();
    // The other list's newest state has the document that is about to move
    // there for its neighbour from now on, as it had while it was current.
    omit_from_newest(target, document);

    if (!taken.stroke_patch.has_value()) {
        // The exposure is a view setting that belongs to the live document, so it is saved here
        // and written over the restored one below.
        const float exposure = document.color_state().display_exposure;
        Document restored = std::move(taken.document);
        State left;
        // Must run while both documents are in hand: the restored one gets its missing buffers
        // from the current one, which then lacks them itself. The same list therefore goes with
        // the current document into the opposite list.
        const bool fitted = exchange_omitted_buffers(restored, document, taken.omitted);
        left.omitted = std::move(taken.omitted);
        left.document = std::move(document);
        left.revision = revision;
        left.selection = std::move(selection);
        left.label = current_label;
        left.id = current_id;
        target.push_back(std::move(left));

        document = std::move(restored);
        document.color_state().display_exposure = exposure;
        revision = taken.revision;
        selection = std::move(taken.selection);
        current_label = std::move(taken.label);
        current_id = taken.id;
        // The newest undo state is now a different one, so a later change must not merge into it.
        selection_step_mergeable = false;
        merge_key = 0;

        if (!fitted) {
            refresh.full = true;
        }
        if (refresh.full) {
            return;
        }
        // The former document was moved into the target list, so the comparison reads it from
        // there.
        if (const std::optional<QRegion> changed =
                history_restore_changed_region(target.back().document, document)) {
            refresh.region += *changed;
        } else {
            refresh.full = true;
        }
        return;
    }

    StrokePatch patch = std::move(*taken.stroke_patch);
    // Bounds are taken on both sides of the write because the patch may grow or shrink the layer's
    // render bounds; when they differ, the old and the new area both need repainting.
    const std::optional<QRect> before_bounds = patch_layer_bounds(document, patch);
    const bool written = apply_stroke_patch(document, patch, undo);
    const std::optional<QRect> after_bounds = patch_layer_bounds(document, patch);
    if (!written || !before_bounds.has_value() || !after_bounds.has_value()) {
        refresh.full = true;
    } else if (patch.target != StrokePatch::Target::channel) {
        refresh.region += qrect_of(patch.document_rect);
        if (!same_edges(*before_bounds, *after_bounds)) {
            refresh.region += *before_bounds;
            refresh.region += *after_bounds;
        }
    }

    State left;
    // The patch holds both before and after pixels, so the same object serves the opposite list
    // and the undo flag alone picks the direction.
    left.stroke_patch = std::move(patch);
    left.revision = revision;
    left.selection = std::move(selection);
    left.label = current_label;
    left.id = current_id;

    revision = taken.revision;
    selection = std::move(taken.selection);
    current_label = std::move(taken.label);
    current_id = taken.id;
    target.push_back(std::move(left));
    selection_step_mergeable = false;
    merge_key = 0;
}

Document SessionHistory::materialize(const Document& current, bool undo_list, std::size_t index) const {
    const std::vector<State>& list = undo_list ? undo_states : redo_states;
    if (index >= list.size()) {
        return Document();
    }
    if (holds_whole_document(list[index])) {
        return list[index].document;
    }
    // Looks toward the current document for the nearest whole state. With five states, index 1,
    // and states 1 and 2 thin but 3 whole, base_index ends at 3; if 2 to 4 are thin as well it
    // reaches 5, the list size, and the current document is the base.
    std::size_t base_index = index + 1;
    while (base_index < list.size() && !holds_whole_document(list[base_index])) {
        ++base_index;
    }
    Document result = base_index < list.size() ? list[base_index].document : current;
    // The test comes before the decrement: from base_index 3 with index 1 the body runs for i = 2
    // and then 1, so each state finds its neighbour's document in result. When index + 1 is the
    // base, it runs once.
    for (std::size_t i = base_index; i-- > index;) {
        const State& state = list[i];
        if (state.stroke_patch.has_value()) {
            // A copy is applied so that the stored patch stays as it is; undo_list selects the
            // before pixels for undo states and the after pixels for redo states.
            StrokePatch patch = *state.stroke_patch;
            apply_stroke_patch(result, patch, undo_list);
        } else {
            Document kept = state.document;
            // At this point result is the neighbour's document, the source of the buffers that
            // kept leaves out.
            put_back_omitted_buffers(kept, result, state.omitted);
            result = std::move(kept);
        }
    }
    return result;
}

bool SessionHistory::shrink_top_to_changed_buffers(const Document& current) {
    return omit_from_newest(undo_states, current);
}

void SessionHistory::restore_whole_neighbours(const Document& current) {
    // The last state of either list has the current document for its neighbour. Older states need
    // no change, since the document they build on keeps the same content.
    for (const bool undo_list : {true, false}) {
        std::vector<State>& list = undo_list ? undo_states : redo_states;
        if (list.empty() || holds_whole_document(list.back())) {
            continue;
        }
        // Built before the patch and the omitted list are cleared, because materialize reads them.
        Document whole = materialize(current, undo_list, list.size() - 1);
        State& newest = list.back();
        newest.document = std::move(whole);
        newest.stroke_patch.reset();
        newest.omitted.clear();
    }
}

bool SessionHistory::shrink_top_to_stroke_patch(const Document& current, StrokePatch::Target target,
                                                std::uint64_t layer_id, std::uint64_t channel_id, QRect changed) {
    State& top = undo_states.back();
    const bool whole = holds_whole_document(top);
    // The other accepted form is the one omit_top_stroke_target leaves behind: exactly one omitted
    // buffer, and that one the stroke's target.
    const bool stroke_omitted = !top.stroke_patch.has_value() && top.omitted.size() == 1 &&
                                top.omitted.front().target == target && top.omitted.front().layer_id == layer_id &&
                                top.omitted.front().channel_id == channel_id;
    if (!whole && !stroke_omitted) {
        return false;
    }
    // A rectangle without area, such as a default QRect with left 0 and right -1, gives nothing to
    // capture, and the snapshot stays.
    if (changed.right() < changed.left() || changed.bottom() < changed.top()) {
        return false;
    }
    // QRect edges are inclusive, hence the + 1: left 10 and right 19 make a width of 10.
    const Rect area{changed.left(), changed.top(), changed.right() - changed.left() + 1,
                    changed.bottom() - changed.top() + 1};
    std::optional<StrokePatch> patch =
        whole ? capture_stroke_patch(top.document, current, target, layer_id, channel_id, area)
              : capture_stroke_patch_over_omitted(top.document, top.omitted.front(), current, area);
    if (!patch.has_value()) {
        return false;
    }
    // The patch replaces the document, whose references to pixel storage are released with it;
    // from here on the state can be rebuilt only through its neighbour.
    top.stroke_patch = std::move(patch);
    top.document = Document();
    top.omitted.clear();
    return true;
}

bool SessionHistory::omit_top_stroke_target(const Document& current, StrokePatch::Target target,
                                            std::uint64_t layer_id, std::uint64_t channel_id) {
    if (undo_states.empty() || !holds_whole_document(undo_states.back())) {
        return false;
    }
    State& top = undo_states.back();
    std::optional<OmittedBuffer> entry = omit_shared_buffer(top.document, current, target, layer_id, channel_id);
    if (!entry.has_value()) {
        return false;
    }
    // The list was empty, as a whole document requires, so it now has the single entry that
    // shrink_top_to_stroke_patch looks for.
    top.omitted.push_back(std::move(*entry));
    return true;
}

void SessionHistory::keep_stroke_pixels(const Document& current, std::int64_t state_id,
                                        std::int64_t current_state_id, StrokePatch::Target target,
                                        std::uint64_t layer_id, std::uint64_t channel_id, Rect rect,
                                        const PixelBuffer& pixels) {
    // Once another state was recorded, or the history moved, the state's
    // neighbour holds these pixels as they are now: nothing to keep.
    if (undo_states.empty() || undo_states.back().id != state_id || current_id != current_state_id ||
        !redo_states.empty()) {
        return;
    }
    State& top = undo_states.back();
    if (top.stroke_patch.has_value()) {
        return;
    }
    const auto entry = std::find_if(top.omitted.begin(), top.omitted.end(), [&](const OmittedBuffer& omitted) {
        return omitted.target == target && omitted.layer_id == layer_id && omitted.channel_id == channel_id;
    });
    if (entry == top.omitted.end()) {
        return;
    }
    // The rectangle must lie inside the omitted buffer and the pixels must match its size and the
    // buffer's format. The sums are made in long long so that a large x plus width cannot
    // overflow.
    const bool fits = rect.x >= 0 && rect.y >= 0 && rect.width > 0 && rect.height > 0 &&
                      static_cast<long long>(rect.x) + rect.width <= entry->width &&
                      static_cast<long long>(rect.y) + rect.height <= entry->height &&
                      pixels.width() == rect.width && pixels.height() == rect.height &&
                      pixels.format() == entry->format;
    // The live buffer supplies what the kept patches do not cover, so it must still have the size
    // and format that the entry recorded.
    const PixelBuffer* live = target_pixel_buffer(current, target, layer_id, channel_id);
    const bool live_fits = live != nullptr && live->width() == entry->width && live->height() == entry->height &&
                           live->format() == entry->format;
    if (!fits || !live_fits) {
        // The buffer comes back whole now, while `current` still holds the
        // pre-stroke pixels wherever nothing was kept.
        restore_whole_neighbours(current);
        return;
    }
    for (const PixelPatch& patch : entry->patches) {
        if (!intersect_rect(patch.rect, rect).empty()) {
            // The first kept pixels are the pre-stroke ones.
            return;
        }
    }
    entry->patches.push_back({rect, pixels});
}

std::uint64_t SessionHistory::retained_bytes(const Document& current) const {
    PixelStorageSet live;
    collect_pixel_storage(current, live);
    // One set serves both lists, so a block shared by three states but absent from the current
    // document is counted once, not three times.
    PixelStorageSet counted;
    std::uint64_t total = 0;
    for (const std::vector<State>* list : {&undo_states, &redo_states}) {
        for (const State& state : *list) {
            if (state.stroke_patch.has_value()) {
                // Patch pixels are added in full, without a check against the live or counted
                // storage.
                total += state.stroke_patch->before.byte_size() + state.stroke_patch->after.byte_size();
            } else {
                total += accumulate_unique_pixel_bytes(state.document, live, counted) +
                         omitted_patch_bytes(state.omitted);
            }
        }
    }
    return total;
}

void SessionHistory::evict_oldest_undo() {
    undo_states.erase(undo_states.begin());
}

void SessionHistory::trim_undo(std::size_t keep) {
    // The guard keeps the unsigned subtraction from wrapping. Seven states with keep 3 lose the
    // first four; keep 0 empties the list.
    if (undo_states.size() > keep) {
        undo_states.erase(undo_states.begin(),
                          undo_states.begin() + static_cast<std::ptrdiff_t>(undo_states.size() - keep));
    }
    redo_states.clear();
}

void collect_layer_render_signatures(const std::vector<Layer>& layers, std::vector<LayerRenderSignature>& out) {
    for (const Layer& layer : layers) {
        // Groups get a signature like other layers, and the tree becomes one flat list that two
        // documents can compare index by index.
        out.push_back({layer.id(), layer.render_revision(), layer.visible(), layer_render_bounds(layer)});
        collect_layer_render_signatures(layer.children(), out);
    }
}

std::optional<QRegion> history_restore_changed_region(const Document& before, const Document& after) {
    // Differences in canvas size, palette, grid or guides are not tied to a layer's bounds, so
    // these checks come first and ask for a full repaint.
    if (before.width() != after.width() || before.height() != after.height()) {
        return std::nullopt;
    }
    const auto& palette_before = before.palette_editing();
    const auto& palette_after = after.palette_editing();
    if (palette_before.has_value() != palette_after.has_value() ||
        (palette_before.has_value() && palette_before->revision != palette_after->revision)) {
        return std::nullopt;
    }
    if (before.grid_settings().horizontal_cycle != after.grid_settings().horizontal_cycle ||
        before.grid_settings().vertical_cycle != after.grid_settings().vertical_cycle) {
        return std::nullopt;
    }
    const auto& guides_before = before.guides();
    const auto& guides_after = after.guides();
    if (guides_before.size() != guides_after.size()) {
        return std::nullopt;
    }
    // Guides are compared by position in the list, so the same guides in another order count as a
    // change.
    for (std::size_t i = 0; i < guides_before.size(); ++i) {
        if (guides_before[i].orientation != guides_after[i].orientation ||
            guides_before[i].position != guides_after[i].position) {
            return std::nullopt;
        }
    }
    std::vector<LayerRenderSignature> signatures_before;
    std::vector<LayerRenderSignature> signatures_after;
    collect_layer_render_signatures(before.layers(), signatures_before);
    collect_layer_render_signatures(after.layers(), signatures_after);
    if (signatures_before.size() != signatures_after.size()) {
        return std::nullopt;
    }
    QRegion region;
    for (std::size_t i = 0; i < signatures_before.size(); ++i) {
        const LayerRenderSignature& a = signatures_before[i];
        const LayerRenderSignature& b = signatures_after[i];
        // An id mismatch at one index means that layers were reordered or replaced: 1, 2, 3
        // against 1, 3, 2 stops at the second entry.
        if (a.layer_id != b.layer_id) {
            return std::nullopt;
        }
        if (a.render_revision != b.render_revision || a.visible != b.visible) {
            // A changed layer with empty bounds on either side gives no usable area, so the whole
            // canvas is repainted.
            if (a.render_bounds.empty() || b.render_bounds.empty()) {
                return std::nullopt;
            }
            // Both areas are needed: a layer that moved from x 0 to x 20 must vanish from the old
            // place and appear at the new one.
            region += qrect_of(a.render_bounds);
            region += qrect_of(b.render_bounds);
        }
    }
    return region;
}

}  // namespace velmor::ui
