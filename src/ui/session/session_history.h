#pragma once

// The undo history of one document session: the states Undo returns to, the
// states Redo returns to, and the name and id of the current state.
//
// A whole-document state is a copy of velmor::Document, which shares pixel
// storage with the live document (copy on write): recording one copies no
// pixels, and it only starts to cost memory once the live document replaces
// a block. A finished paint stroke's state can shrink to a StrokePatch that
// keeps the changed rectangle of one buffer. Once a whole-document state's
// neighbour is fixed (a newer state was recorded, or a scripted step ended),
// it leaves out every buffer that the neighbour holds apart from a few
// rectangles and keeps only those (velmor::OmittedBuffer): its layer records
// and structure stay whole. Undo and redo move documents and buffers between
// the session and the lists, never copying them, and work out what the
// canvas has to repaint.
//
// A state that leaves out buffers, or holds a stroke patch, depends on its
// neighbour: the newest undo state and the next redo state on the current
// document. Whatever changes the current document without recording a state
// first calls restore_whole_neighbours.
//
// Interface thread only; no locks.

#include <QRect>
#include <QRegion>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/document.h"
#include "core/model/omitted_buffers.h"
#include "core/model/rect.h"
#include "core/model/stroke_patch.h"
#include "ui/session/selection_snapshot.h"

namespace velmor::ui {

// What a restore must repaint, in document coordinates. Callers start with
// not full and an empty region; each rotation adds to it.
struct HistoryRefreshRegion {
    bool full = false;
    QRegion region;
};

struct SessionHistory {
    static constexpr std::size_t max_undo_states = 40;

    struct State {
        // A default document when `stroke_patch` is present.
        Document document;
        // In undo_states: the next newer state's document (the current one
        // for the newest) with the patch's before pixels written back; in
        // redo_states: the next state toward the current one with its after
        // pixels written.
        std::optional<StrokePatch> stroke_patch;
        // Buffers `document` leaves out: the neighbour's (the next state
        // toward the current one, or the current document) with these
        // patches written. Empty for a whole document and with a stroke patch.
        std::vector<OmittedBuffer> omitted;
        std::int64_t revision = 0;  // the session's revision while this state was current
        SelectionSnapshot selection;
        QString label;  // shown as "Edit" when empty
        std::int64_t id = 0;
    };

    std::vector<State> undo_states;  // oldest first
    std::vector<State> redo_states;  // the next redo last
    // The newest undo state came from a selection change that lets the next
    // mergeable selection change join it.
    bool selection_step_mergeable = false;
    // A later snapshot request with the same non-zero key joins the newest step.
    std::uint64_t merge_key = 0;
    QString current_label;
    std::int64_t current_id = 0;
    std::int64_t next_id = 1;

    // Records `state`, the session as it was before a change, as the newest
    // undo state (dropping the oldest beyond 40), empties the redo list and
    // names the new current state `label` with a fresh id. The state that was
    // newest now has `state` for its neighbour and leaves out what it shares.
    void record_push(State state, const QString& label);
    // Starts over with one current state of that name; ids go on from next_id.
    void initialize(const QString& label);
    // One step of undo (true) or redo (false) on the session's document,
    // revision and selection (in: the canvas selection; out: the restored
    // one); the source list must not be empty. The preview exposure of the
    // document is kept.
    void rotate(Document& document, std::int64_t& revision, bool undo, SelectionSnapshot& selection,
                HistoryRefreshRegion& refresh);
    // The document of a listed state (index in list order); the stored states
    // are left unchanged. A default document for an index past the list.
    [[nodiscard]] Document materialize(const Document& current, bool undo_list, std::size_t index) const;
    // Replaces the newest undo snapshot by a patch of `changed` (document
    // coordinates) when only the target buffer differs from `current`; false
    // keeps the snapshot. A snapshot that leaves out only the target buffer
    // (omit_top_stroke_target) takes its before pixels from `current` and
    // the kept rectangles. undo_states must not be empty.
    bool shrink_top_to_stroke_patch(const Document& current, StrokePatch::Target target, std::uint64_t layer_id,
                                    std::uint64_t channel_id, QRect changed);
    // Before a stroke writes the target buffer in place: the newest undo
    // state, a whole document sharing that buffer with `current`, leaves it
    // out, and the stroke hands it the pre-stroke pixels of every rectangle
    // before its first write there (keep_stroke_pixels). True when it did.
    bool omit_top_stroke_target(const Document& current, StrokePatch::Target target, std::uint64_t layer_id,
                                std::uint64_t channel_id);
    // The pre-stroke pixels of `rect` (the target buffer's coordinates) of
    // `current`, which nothing has written there since the stroke began,
    // join the state `state_id` when it is the newest undo state, `current_id`
    // is still `current_state_id` and the state leaves the target out; a
    // rectangle kept already is not kept again. Where the pixels cannot be
    // kept, the state takes the whole buffer back from `current` now.
    void keep_stroke_pixels(const Document& current, std::int64_t state_id, std::int64_t current_state_id,
                            StrokePatch::Target target, std::uint64_t layer_id, std::uint64_t channel_id, Rect rect,
                            const PixelBuffer& pixels);
    // Makes the newest undo state, when it is a whole document, leave out
    // the buffers it shares with `current` or that differ from it in a few
    // rectangles only; true when it left out any. For the end of a step
    // whose changes are over; undo_states must not be empty.
    bool shrink_top_to_changed_buffers(const Document& current);
    // Before `current` changes without a recorded state: the newest undo
    // state and the next redo state, when they depend on it, become whole
    // documents again, so that they still restore what they held.
    void restore_whole_neighbours(const Document& current);
    // Pixel bytes the states keep beyond what `current` holds, each block
    // once, plus the pixels of the patches.
    [[nodiscard]] std::uint64_t retained_bytes(const Document& current) const;
    // undo_states must not be empty.
    void evict_oldest_undo();
    // Keeps at most `keep` of the newest undo states and empties redo_states.
    void trim_undo(std::size_t keep);
};

struct LayerRenderSignature {
    std::uint64_t layer_id = 0;
    std::uint64_t render_revision = 0;
    bool visible = true;
    Rect render_bounds{};
};

// Appends a signature for every layer of the tree, each layer before its children.
void collect_layer_render_signatures(const std::vector<Layer>& layers, std::vector<LayerRenderSignature>& out);

// The area that differs between two documents of one session, or none when
// the whole canvas must be repainted. An empty region: nothing drawn changed.
[[nodiscard]] std::optional<QRegion> history_restore_changed_region(const Document& before, const Document& after);

}  // namespace velmor::ui
