/*
 * Checks how a session's history records steps, moves between them, and stores them in little
 * memory without losing a byte. A step pushes the document as it was before the change; rotate
 * then swaps the live document with the newest undo or redo state. Older states may leave out
 * buffers that their neighbour nearer the live document holds, or keep just a patch, so restoring
 * one relies on the states between it and the document. Most tests go through record_change and
 * step, and compare the results with pixel values or with deep copies taken beforehand.
 */
#include "ui/session/session_history.h"

#include <gtest/gtest.h>

#include <QRect>
#include <QRegion>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/document_channel.h"
#include "core/model/document_compare.h"
#include "core/model/layer_fixtures.h"
#include "ui/session/document_session.h"
#include "ui/session/undo_snapshot.h"

namespace velmor::ui {
namespace {

constexpr std::uint64_t kLayer = 1;
constexpr std::uint64_t kOther = 2;

// The first layer sits at (10, 20) and is smaller than the canvas, so its buffer coordinates
// differ from canvas coordinates. The second covers the canvas, and for it the two agree.
Document small_document() {
    Document document(64, 64, PixelFormat::rgba8());
    document.add_layer(test::pixel_layer(kLayer, Rect{10, 20, 20, 20}));
    document.add_layer(test::pixel_layer(kOther, Rect{0, 0, 64, 64}));
    return document;
}

// x and y count from the corner of the layer's buffer. Painting (6, 6) on kLayer of small_document
// changes canvas pixel (16, 26), which is why the patch rectangles below use those numbers.
// Writing to a block that a snapshot shares gives the document a block of its own first.
void paint(Document& document, std::uint64_t id, int x, int y, std::uint8_t value) {
    std::uint8_t* pixel = document.find_layer(id)->pixels().pixel(x, y);
    pixel[0] = value;
    pixel[3] = 255;
}

// Takes the document as const, so the read goes through the const accessors and leaves shared
// blocks shared.
std::uint8_t red_at(const Document& document, std::uint64_t id, int x, int y) {
    return document.find_layer(id)->pixels().pixel(x, y)[0];
}

// The address of the first pixel byte identifies a block: two documents with the same address
// share it, and a changed address means the pixels were copied or replaced.
const void* storage_of(const Document& document, std::uint64_t id) {
    return document.find_layer(id)->pixels().data().data();
}

// What the window does for a command: the document before the change becomes
// the newest undo state, then the change takes a fresh revision.
void record_change(DocumentSession& session, const QString& label, const std::function<void(Document&)>& change) {
    SessionHistory::State state;
    // This copy shares its pixel blocks with the document. It has to be made before change runs,
    // and with the old revision, as undo later puts both back.
    state.document = session.document;
    state.revision = session.revision;
    session.history.record_push(std::move(state), label);
    advance_session_revision(session);
    change(session.document);
}

// Passing true undoes and false redoes. The selection is a throwaway here, since rotate needs one
// to swap; a caller that wants the repaint region passes its own refresh.
void step(DocumentSession& session, bool undo, HistoryRefreshRegion* refresh = nullptr) {
    SelectionSnapshot selection;
    HistoryRefreshRegion local;
    session.history.rotate(session.document, session.revision, undo, selection, refresh ? *refresh : local);
}

TEST(SessionHistory, ANewHistoryIsEmptyAndIdsRunOnAcrossInitialize) {
    SessionHistory history;
    EXPECT_TRUE(history.undo_states.empty());
    EXPECT_EQ(history.current_id, 0);
    EXPECT_EQ(history.next_id, 1);
    // initialize uses up an id for the opening state, and a push uses one for the state that
    // becomes current. That makes 1 for "Open", 2 for "Brush" and 3 for "Reopen"; starting over
    // does not bring old ids back.
    history.initialize("Open");
    EXPECT_EQ(history.current_label, "Open");
    EXPECT_EQ(history.current_id, 1);
    history.record_push({}, "Brush");
    history.initialize("Reopen");
    EXPECT_TRUE(history.undo_states.empty());
    EXPECT_EQ(history.current_id, 3);
    EXPECT_EQ(history.next_id, 4);
}

TEST(SessionHistory, KeepsAtMostFortyUndoStatesDroppingTheOldest) {
    SessionHistory history;
    history.initialize("Open");
    for (int i = 0; i < 41; ++i) {
        // A pushed state takes over the label and id that were current, and the new label becomes
        // current. The push labelled "0" therefore stores "Open". After 41 pushes the stored
        // labels would run from "Open" to "39", one more than fits.
        history.record_push({}, QString::number(i));
    }
    ASSERT_EQ(history.undo_states.size(), 40u);
    // The state current before the first push (id 1, "Open") was dropped.
    EXPECT_EQ(history.undo_states.front().id, 2);
    EXPECT_EQ(history.undo_states.front().label, "0");
    EXPECT_EQ(history.undo_states.back().label, "39");
    EXPECT_EQ(history.current_label, "40");
    EXPECT_EQ(history.current_id, 42);
}

TEST(SessionHistory, EveryPushEmptiesRedoAndClearsTheMergeFields) {
    DocumentSession session;
    session.document = small_document();
    session.history.initialize("Open");
    record_change(session, "A", [](Document& d) { paint(d, kLayer, 0, 0, 1); });
    record_change(session, "B", [](Document& d) { paint(d, kLayer, 0, 0, 2); });
    step(session, true);
    ASSERT_EQ(session.history.redo_states.size(), 1u);

    // A selection-only step records the document unchanged; it still ends redo.
    session.history.merge_key = 7;
    session.history.selection_step_mergeable = true;
    SessionHistory::State selection_state;
    selection_state.document = session.document;
    selection_state.selection = SelectionSnapshot(QRegion(0, 0, 4, 4));
    session.history.record_push(std::move(selection_state), "Marquee");
    EXPECT_TRUE(session.history.redo_states.empty());
    EXPECT_EQ(session.history.merge_key, 0u);
    EXPECT_FALSE(session.history.selection_step_mergeable);
}

TEST(SessionHistory, UndoAndRedoCarryTheSavedRevisionAndTheModifiedFlag) {
    DocumentSession session;
    session.document = small_document();
    session.history.initialize("Open");
    EXPECT_FALSE(session_is_modified(session));

    record_change(session, "First", [](Document& d) { paint(d, kLayer, 1, 1, 10); });
    EXPECT_EQ(session.revision, 1);
    EXPECT_EQ(session.next_revision, 2);
    EXPECT_TRUE(session_is_modified(session));
    // Saving notes the current revision. From here the revisions run 1, 2 for the second change, 1
    // after undo, 2 after redo, then 1 and 0; the session counts as unmodified exactly where the
    // number is 1. Being older than the saved state counts as modified too.
    session.saved_revision = session.revision;  // saved here
    record_change(session, "Second", [](Document& d) { paint(d, kLayer, 1, 1, 20); });
    EXPECT_TRUE(session_is_modified(session));

    step(session, true);
    EXPECT_FALSE(session_is_modified(session)) << "back at the saved state";
    EXPECT_EQ(red_at(session.document, kLayer, 1, 1), 10);
    EXPECT_EQ(session.history.current_label, "First");
    step(session, false);
    EXPECT_TRUE(session_is_modified(session));
    EXPECT_EQ(red_at(session.document, kLayer, 1, 1), 20);
    EXPECT_EQ(session.history.current_label, "Second");
    step(session, true);
    step(session, true);
    EXPECT_TRUE(session_is_modified(session)) << "before the saved state";
    EXPECT_EQ(session.revision, 0);
    EXPECT_EQ(session.history.current_label, "Open");
    EXPECT_EQ(session.history.current_id, 1);
}

TEST(SessionHistory, RotateMovesDocumentsKeepsTheExposureAndSwapsSelections) {
    DocumentSession session;
    session.document = small_document();
    session.history.initialize("Open");
    // The snapshot shares this block, and the paint below gives the document another one. From
    // then on the address belongs to the snapshot, so finding it in the document after undo proves
    // a move.
    const void* before_storage = storage_of(session.document, kLayer);
    record_change(session, "Paint", [](Document& d) { paint(d, kLayer, 0, 0, 5); });
    // record_change stores no selection, so one is placed in the state for the undo to hand back.
    session.history.undo_states.back().selection = SelectionSnapshot(QRegion(1, 1, 2, 2));
    // The snapshot was taken before this, so it holds another exposure. Undo replaces the document
    // but must carry the current 1.5 over, because changing the view is no step of the history.
    session.document.color_state().display_exposure = 1.5f;
    session.history.merge_key = 3;

    // The selection goes both ways: the current one is passed in and ends up in the new redo
    // state, and the one from the undo state comes back in its place.
    SelectionSnapshot selection(QRegion(5, 5, 1, 1));
    HistoryRefreshRegion refresh;
    session.history.rotate(session.document, session.revision, true, selection, refresh);
    EXPECT_EQ(storage_of(session.document, kLayer), before_storage) << "the snapshot was moved in, not copied";
    EXPECT_FLOAT_EQ(session.document.color_state().display_exposure, 1.5f);
    EXPECT_EQ(selection.region, QRegion(1, 1, 2, 2));
    EXPECT_EQ(session.history.redo_states.back().selection.region, QRegion(5, 5, 1, 1));
    EXPECT_EQ(session.history.merge_key, 0u);
    EXPECT_FALSE(refresh.full);
    EXPECT_TRUE(refresh.region.contains(QRect(10, 20, 20, 20)));
}

TEST(SessionHistory, MergeKeysJoinOnlyTheImmediatelyPrecedingSnapshot) {
    DocumentSession session;
    session.document = small_document();
    session.history.initialize("Open");
    EXPECT_FALSE(snapshot_joins_newest_step(session.history, 9)) << "no undo state yet";
    record_change(session, "Nudge", [](Document& d) { paint(d, kLayer, 0, 0, 1); });
    session.history.merge_key = 9;
    EXPECT_TRUE(snapshot_joins_newest_step(session.history, 9));
    EXPECT_FALSE(snapshot_joins_newest_step(session.history, 8));
    session.history.merge_key = 0;
    EXPECT_FALSE(snapshot_joins_newest_step(session.history, 0)) << "key 0 never merges";

    // After an undo and a redo the same state is the newest again and the document looks the same.
    // The key has to be set anew first, so that it is the move that clears it.
    session.history.merge_key = 9;
    step(session, true);
    step(session, false);
    EXPECT_FALSE(snapshot_joins_newest_step(session.history, 9)) << "undo and redo clear the key";

    session.history.merge_key = 9;
    record_change(session, "Other", [](Document&) {});
    EXPECT_FALSE(snapshot_joins_newest_step(session.history, 9)) << "another state clears the key";

    // Selection steps use a flag of their own in place of a key. The second argument must be true
    // as well: with false the change starts a new step even though the flag is set.
    session.history.selection_step_mergeable = true;
    EXPECT_TRUE(selection_change_joins_newest_step(session.history, true));
    EXPECT_FALSE(selection_change_joins_newest_step(session.history, false));
}

TEST(SessionHistory, StrokePatchShrinksTheSnapshotAndRestoresWithItsRectangle) {
    DocumentSession session;
    session.document = small_document();
    session.history.initialize("Open");
    record_change(session, "Brush", [](Document& d) { paint(d, kLayer, 6, 6, 200); });

    // The second corner lies above and to the left of the first, so the rectangle is invalid. The
    // refused call must leave the state whole, as the valid call after it still needs the full
    // snapshot to take its pixels from.
    EXPECT_FALSE(session.history.shrink_top_to_stroke_patch(session.document, StrokePatch::Target::layer_pixels,
                                                            kLayer, 0, QRect(QPoint(20, 20), QPoint(10, 10))))
        << "an invalid rectangle";
    // Patch rectangles are in canvas coordinates: (16, 26) is the painted buffer pixel (6, 6) plus
    // the layer's corner at (10, 20).
    ASSERT_TRUE(session.history.shrink_top_to_stroke_patch(session.document, StrokePatch::Target::layer_pixels,
                                                           kLayer, 0, QRect(16, 26, 1, 1)));
    const SessionHistory::State& top = session.history.undo_states.back();
    ASSERT_TRUE(top.stroke_patch.has_value());
    EXPECT_TRUE(top.document.layers().empty()) << "the whole snapshot is released";
    // One RGBA pixel of four bytes is all that remains of the snapshot, as its reference to the
    // layer's old block is gone.
    EXPECT_EQ(session.history.retained_bytes(session.document), 4u);
    EXPECT_FALSE(session.history.shrink_top_to_stroke_patch(session.document, StrokePatch::Target::layer_pixels,
                                                            kLayer, 0, QRect(16, 26, 1, 1)))
        << "already a patch";

    HistoryRefreshRegion refresh;
    // The state kept just the pixel from before the stroke. Undo must therefore pick up the 200
    // from the document before it overwrites it, or the redo below would have nothing to restore.
    step(session, true, &refresh);
    EXPECT_EQ(red_at(session.document, kLayer, 6, 6), 0);
    EXPECT_FALSE(refresh.full);
    // A patch knows which pixels it changes, so the repaint is that one pixel and not the bounds
    // of the layer.
    EXPECT_EQ(refresh.region, QRegion(16, 26, 1, 1));
    EXPECT_EQ(session.revision, 0);
    step(session, false);
    EXPECT_EQ(red_at(session.document, kLayer, 6, 6), 200);
    EXPECT_EQ(session.revision, 1);
}

TEST(SessionHistory, AStrokePatchWhoseLayerIsGoneMovesAndRepaintsEverything) {
    DocumentSession session;
    session.document = small_document();
    session.history.initialize("Open");
    record_change(session, "Brush", [](Document& d) { paint(d, kLayer, 6, 6, 200); });
    ASSERT_TRUE(session.history.shrink_top_to_stroke_patch(session.document, StrokePatch::Target::layer_pixels,
                                                           kLayer, 0, QRect(16, 26, 1, 1)));
    // Removing the layer without recording a step leaves the patch without a target.
    ASSERT_TRUE(session.document.remove_layer(kLayer));
    HistoryRefreshRegion refresh;
    // The patch can't be applied, but the state still moves to the redo list, so the two lists
    // stay in step with the user's position. Without a known changed area, everything is
    // repainted.
    step(session, true, &refresh);
    EXPECT_TRUE(refresh.full);
    EXPECT_TRUE(session.history.undo_states.empty());
    ASSERT_EQ(session.history.redo_states.size(), 1u);
    EXPECT_TRUE(session.history.redo_states.back().stroke_patch.has_value());
}

TEST(SessionHistory, MaterializeReplaysPatchesFromTheNearestWholeState) {
    DocumentSession session;
    session.document = small_document();
    session.history.initialize("Open");
    record_change(session, "A", [](Document& d) { paint(d, kLayer, 0, 0, 1); });  // whole: value 0
    record_change(session, "B", [](Document& d) { paint(d, kLayer, 0, 0, 2); });  // patch: value 1
    ASSERT_TRUE(session.history.shrink_top_to_stroke_patch(session.document, StrokePatch::Target::layer_pixels,
                                                           kLayer, 0, QRect(10, 20, 1, 1)));
    record_change(session, "C", [](Document& d) { paint(d, kLayer, 0, 0, 3); });  // patch: value 2
    ASSERT_TRUE(session.history.shrink_top_to_stroke_patch(session.document, StrokePatch::Target::layer_pixels,
                                                           kLayer, 0, QRect(10, 20, 1, 1)));
    // This push keeps a whole document with value 3, and the patches before it can build on that.
    // The paint goes to the other layer, so kLayer still shows 3 in the live document.
    record_change(session, "D", [](Document& d) { paint(d, kOther, 0, 0, 4); });  // whole: value 3

    // The patches at 1 and 2 replay from the whole state at 3.
    EXPECT_EQ(red_at(session.history.materialize(session.document, true, 0), kLayer, 0, 0), 0);
    EXPECT_EQ(red_at(session.history.materialize(session.document, true, 1), kLayer, 0, 0), 1);
    EXPECT_EQ(red_at(session.history.materialize(session.document, true, 2), kLayer, 0, 0), 2);
    EXPECT_EQ(red_at(session.history.materialize(session.document, true, 3), kLayer, 0, 0), 3);

    // A patch at the newest end replays from the current document; stored states stay as they are.
    step(session, true);
    // The whole state has left the undo list, so index 2 is now the newest and is a patch.
    // Starting from the document's 3, it gives 2, and the patch at index 1 then gives 1.
    EXPECT_EQ(red_at(session.history.materialize(session.document, true, 1), kLayer, 0, 0), 1);
    // Replaying works on a copy. Filling in the stored patch's after pixels would be a sign that
    // materialize had treated the state as undone.
    EXPECT_TRUE(session.history.undo_states[1].stroke_patch->after.empty());
    // The document shows 3 here, and these two undos take it to 2 and then to 1. One state remains
    // in the undo list and three wait in the redo list.
    step(session, true);
    step(session, true);
    EXPECT_EQ(red_at(session.document, kLayer, 0, 0), 1);
    // Redo list: last is the next redo ("C" with value 2), then "D"'s whole state.
    ASSERT_EQ(session.history.redo_states.size(), 3u);
    EXPECT_EQ(red_at(session.history.materialize(session.document, false, 2), kLayer, 0, 0), 2);
    // Index 0 is the state that was undone first and so lies farthest from the document. It brings
    // back the 4 that was painted on the other layer.
    EXPECT_EQ(red_at(session.history.materialize(session.document, false, 0), kOther, 0, 0), 4);
}

TEST(SessionHistory, RetainedBytesCountOnlyUnsharedBlocksOnce) {
    DocumentSession session;
    session.document = small_document();
    session.history.initialize("Open");
    // Pushing copies the document, but since nothing is written, both snapshots point at the very
    // blocks the document uses and add no memory.
    record_change(session, "Nothing", [](Document&) {});
    record_change(session, "Nothing again", [](Document&) {});
    EXPECT_EQ(session.history.retained_bytes(session.document), 0u) << "all blocks shared with the document";

    record_change(session, "Paint", [](Document& d) { paint(d, kLayer, 0, 0, 1); });
    // Three states share the replaced 20 × 20 RGBA block: it counts once.
    EXPECT_EQ(session.history.retained_bytes(session.document), 20u * 20u * 4u);
}

constexpr std::uint64_t kDeep = 3;
constexpr std::uint64_t kChannel = 9;
constexpr int kSide = 200;
// The cast makes the product 64 bits wide. It comes to 160000 bytes, more than twice the 64 KiB
// that the bounds below allow for small rectangles, so one RGBA layer kept by mistake breaks them.
constexpr std::uint64_t kBlock = static_cast<std::uint64_t>(kSide) * kSide * 4;

// Three full-canvas layers (8-bit, 16-bit with a mask, 8-bit) and a channel.
Document layered_document() {
    Document document(kSide, kSide, PixelFormat::rgba8());
    document.add_layer(test::pixel_layer(kLayer, Rect{0, 0, kSide, kSide}));
    // Four channels of 16 bits make 8 bytes per pixel, so this layer takes twice kBlock. It checks
    // that rectangles are copied by the format's pixel size and not by a fixed 4 bytes.
    Layer deep = test::pixel_layer(kDeep, Rect{0, 0, kSide, kSide}, PixelFormat{ColorMode::rgb, BitDepth::u16, 4});
    LayerMask mask;
    mask.bounds = Rect{0, 0, kSide, kSide};
    mask.pixels = PixelBuffer(kSide, kSide, PixelFormat::gray8());
    deep.set_mask(std::move(mask));
    document.add_layer(std::move(deep));
    document.add_layer(test::pixel_layer(kOther, Rect{0, 0, kSide, kSide}));
    document.add_channel(DocumentChannel(kChannel, "Alpha 1", DocumentChannelKind::alpha,
                                         PixelBuffer(kSide, kSide, PixelFormat::gray8())));
    return document;
}

// Sets all bytes of each pixel to the value, alpha and both halves of a 16-bit channel included.
// The rectangle is in buffer coordinates and must lie inside the buffer, as no clipping is done.
void fill(PixelBuffer& buffer, Rect r, std::uint8_t value) {
    for (int y = r.y; y < r.y + r.height; ++y) {
        for (int x = r.x; x < r.x + r.width; ++x) {
            std::fill_n(buffer.pixel(x, y), bytes_per_pixel(buffer.format()), value);
        }
    }
}

// Each change is one recorded step; `copies` gets a deep copy of the
// document before every step and one after the last.
void record_steps(DocumentSession& session, const std::vector<std::function<void(Document&)>>& changes,
                  std::vector<Document>& copies) {
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // The deep copy shares no block with the session. A stray write into a shared block
        // therefore can't change the expected result along with the real one, and the copy does
        // not add a holder to the session's blocks. copies[i] is the document before step i.
        copies.push_back(test::deep_copy(session.document));
        record_change(session, QString::number(i), changes[i]);
    }
    copies.push_back(test::deep_copy(session.document));
}

TEST(SessionHistory, StatesKeepOnlyWhatChangedAndRestoreExactly) {
    DocumentSession session;
    session.document = layered_document();
    session.history.initialize("Open");
    // The steps mix what a state has to cope with: two layers changed at once, a layer added, a
    // mask and a channel changed, layers reordered, and a layer removed. After the swap a position
    // no longer leads to the same layer, so left-out buffers must be matched by id.
    const std::vector<std::function<void(Document&)>> changes = {
        [](Document& d) { fill(d.find_layer(kLayer)->pixels(), Rect{5, 5, 10, 10}, 1); },
        [](Document& d) {
            fill(d.find_layer(kLayer)->pixels(), Rect{180, 180, 10, 10}, 2);
            fill(d.find_layer(kDeep)->pixels(), Rect{60, 60, 10, 10}, 3);
        },
        [](Document& d) {
            d.find_layer(kLayer)->set_name("renamed");
            d.add_layer(test::pixel_layer(7, Rect{0, 0, kSide, kSide}));
            fill(d.find_layer(7)->pixels(), Rect{0, 0, 4, 4}, 4);
        },
        [](Document& d) {
            fill(d.find_layer(kDeep)->mask()->pixels, Rect{100, 100, 3, 3}, 5);
            fill(d.find_channel(kChannel)->pixels(), Rect{0, 0, 2, 2}, 6);
            std::swap(d.layers()[0], d.layers()[2]);
        },
        [](Document& d) {
            ASSERT_TRUE(d.remove_layer(kOther));
            fill(d.find_layer(kLayer)->pixels(), Rect{100, 0, 1, 200}, 7);
        },
    };
    std::vector<Document> copies;
    record_steps(session, changes, copies);
    // A push shrinks the states before it, but the newest one stays whole until this call.
    // Afterwards it depends on the live document for what it left out, and a second call finds
    // nothing more to do.
    EXPECT_TRUE(session.history.shrink_top_to_changed_buffers(session.document));
    EXPECT_FALSE(session.history.shrink_top_to_changed_buffers(session.document)) << "already shrunk";

    // The removed layer stays whole in its step; everything else is small.
    const std::uint64_t bound = kBlock + 64 * 1024;
    EXPECT_LE(session.history.retained_bytes(session.document), bound);
    for (std::size_t i = 0; i < changes.size(); ++i) {
        EXPECT_EQ(test::document_difference(copies[i], session.history.materialize(session.document, true, i)), "")
            << "materialized state " << i;
    }

    // The index is unsigned, so the loop tests before it decrements: with five steps i runs from 4
    // down to 0 and stops without wrapping.
    for (std::size_t i = changes.size(); i-- > 0;) {
        HistoryRefreshRegion refresh;
        step(session, true, &refresh);
        EXPECT_EQ(test::document_difference(copies[i], session.document), "") << "undo to state " << i;
        EXPECT_FALSE(refresh.region.isEmpty() && !refresh.full) << "undo to state " << i << " repaints";
    }
    // With all steps undone, the removed layer is back in the document, and now it is the added
    // layer 7 that lives only in the redo list. The allowance of one full block still fits.
    EXPECT_LE(session.history.retained_bytes(session.document), bound) << "the redo list stays small";
    for (std::size_t i = 1; i <= changes.size(); ++i) {
        step(session, false);
        EXPECT_EQ(test::document_difference(copies[i], session.document), "") << "redo to state " << i;
    }
    EXPECT_LE(session.history.retained_bytes(session.document), bound);
}

TEST(SessionHistory, AnEarlierStateLeavesOutTheBuffersItsNeighbourHolds) {
    DocumentSession session;
    session.document = layered_document();
    session.history.initialize("Open");
    record_change(session, "A", [](Document& d) { fill(d.find_layer(kLayer)->pixels(), Rect{0, 0, 2, 2}, 1); });
    // The other buffers are shared with the document and cost nothing, so what counts is the old
    // block of the one layer that was painted.
    EXPECT_EQ(session.history.retained_bytes(session.document), kBlock) << "the newest state is whole";
    record_change(session, "B", [](Document& d) { fill(d.find_layer(kOther)->pixels(), Rect{0, 0, 2, 2}, 1); });
    const SessionHistory::State& first = session.history.undo_states[0];
    EXPECT_EQ(first.omitted.size(), 5u) << "three layers, a mask, a channel";
    // The second state is whole and holds the old block of kOther. The first one needs no more
    // than the 2 × 2 rectangle that differs from its neighbour, which is 16 bytes.
    EXPECT_EQ(session.history.retained_bytes(session.document), kBlock + 2 * 2 * 4);
}

// Undo and redo move buffers between the document and the states without
// copying them: the states next to the document still share every buffer
// that no step touched, so the next recorded step finds them shared (no byte
// comparison), keeps only the rectangles that changed, and everything comes
// back byte for byte.
TEST(SessionHistory, StepsRecordedAfterUndoAndRedoShareTheUntouchedBuffersAndRestoreExactly) {
    const struct {
        const char* name;
        std::vector<bool> moves;  // true: undo
    } cases[] = {
        {"after an undo", {true}},
        {"after two undos", {true, true}},
        {"after an undo and a redo", {true, false}},
        {"after two undos and a redo", {true, true, false}},
    };
    // Picks the buffers no step in this test writes to: the 16-bit layer, its mask and the
    // channel. Taking the document as const keeps the lookup from unsharing them.
    const auto untouched = [](const Document& d) {
        return std::vector<const PixelBuffer*>{
            target_pixel_buffer(d, StrokePatch::Target::layer_pixels, kDeep, 0),
            target_pixel_buffer(d, StrokePatch::Target::layer_mask, kDeep, 0),
            target_pixel_buffer(d, StrokePatch::Target::channel, 0, kChannel)};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentSession session;
        session.document = layered_document();
        session.history.initialize("Open");
        std::vector<Document> copies;
        record_steps(session,
                     {[](Document& d) { fill(d.find_layer(kLayer)->pixels(), Rect{5, 5, 10, 10}, 1); },
                      [](Document& d) { fill(d.find_layer(kOther)->pixels(), Rect{40, 40, 8, 8}, 2); }},
                     copies);
        std::vector<const void*> storage;
        for (const PixelBuffer* buffer : untouched(session.document)) {
            storage.push_back(buffer->data().data());
        }
        // The index in copies of the document's current state: two steps were recorded, so it
        // starts at 2. An undo and a redo move it down and up, which ends at 1 for the case with
        // two undos and a redo.
        std::size_t at = 2;
        for (const bool undo : c.moves) {
            step(session, undo);
            at = undo ? at - 1 : at + 1;
        }
        ASSERT_EQ(test::document_difference(copies[at], session.document), "");
        // The states past the current one are cut off, because the next recorded step empties the
        // redo list and they can't be reached any more.
        copies.resize(at + 1);

        // The document and every state that holds an untouched buffer hold the same storage.
        std::vector<const Document*> holders{&session.document};
        for (const std::vector<SessionHistory::State>* list :
             {&session.history.undo_states, &session.history.redo_states}) {
            for (const SessionHistory::State& state : *list) {
                holders.push_back(&state.document);
            }
        }
        for (const Document* holder : holders) {
            const std::vector<const PixelBuffer*> kept = untouched(*holder);
            for (std::size_t i = 0; i < kept.size(); ++i) {
                // A state that left a buffer out has none, or an empty one, in its place. Those
                // are passed over; what counts is that the buffers that are present were not
                // copied.
                if (kept[i] != nullptr && !kept[i]->empty()) {
                    EXPECT_EQ(kept[i]->data().data(), storage[i]) << "untouched buffer " << i;
                }
            }
        }

        record_steps(session,
                     {[](Document& d) { fill(d.find_layer(kLayer)->pixels(), Rect{100, 100, 4, 4}, 3); },
                      [](Document& d) { fill(d.find_layer(kOther)->pixels(), Rect{0, 150, 6, 6}, 4); }},
                     copies);
        copies.erase(copies.end() - 3);  // record_steps copied the current state again
        // The newest state is still whole, so the one before it is the first to have been shrunk.
        // It belongs to the 4 × 4 fill, whose rectangle at 4 bytes per pixel is 64 bytes.
        const SessionHistory::State& before_last = session.history.undo_states[session.history.undo_states.size() - 2];
        EXPECT_EQ(before_last.omitted.size(), 5u) << "three layers, a mask, a channel";
        EXPECT_EQ(omitted_patch_bytes(before_last.omitted), 4u * 4u * 4u) << "only the rectangle that changed";
        EXPECT_LE(session.history.retained_bytes(session.document), kBlock + 64 * 1024);

        // There is one copy for each undo state and one for the live document. The loops below
        // depend on this, as they use the position in copies as the number of steps from the
        // oldest state.
        ASSERT_EQ(session.history.undo_states.size() + 1, copies.size());
        for (std::size_t i = copies.size() - 1; i-- > 0;) {
            step(session, true);
            EXPECT_EQ(test::document_difference(copies[i], session.document), "") << "undo to state " << i;
        }
        for (std::size_t i = 1; i < copies.size(); ++i) {
            step(session, false);
            EXPECT_EQ(test::document_difference(copies[i], session.document), "") << "redo to state " << i;
        }
    }
}

TEST(SessionHistory, AChangeWithoutARecordedStateFirstMakesTheDependentStatesWhole) {
    DocumentSession session;
    session.document = layered_document();
    session.history.initialize("Open");
    const Document before = test::deep_copy(session.document);
    record_change(session, "Fill", [](Document& d) { fill(d.find_layer(kLayer)->pixels(), Rect{0, 0, 2, 2}, 1); });
    ASSERT_TRUE(session.history.shrink_top_to_changed_buffers(session.document));

    // The shrunk state takes what it left out from the live document. A write that records no step
    // would change those pixels under it, so the neighbours must be made whole before the write,
    // not after.
    session.history.restore_whole_neighbours(session.document);
    EXPECT_TRUE(session.history.undo_states.back().omitted.empty());
    fill(session.document.find_layer(kLayer)->pixels(), Rect{50, 50, 2, 2}, 9);  // joins the step unrecorded
    // Holds both the recorded fill and the unrecorded one. The redo further down must come back to
    // exactly this.
    const Document after = test::deep_copy(session.document);
    step(session, true);
    EXPECT_EQ(test::document_difference(before, session.document), "") << "the whole snapshot came back";

    // The same for the next redo state, which an undo leaves depending on the document.
    step(session, false);
    ASSERT_TRUE(session.history.shrink_top_to_changed_buffers(session.document));
    step(session, true);
    ASSERT_FALSE(session.history.redo_states.back().omitted.empty());
    // After the undo the next redo state leans on the document in its turn. The fill below changes
    // kOther, and without this call the redo would bring those pixels along.
    session.history.restore_whole_neighbours(session.document);
    EXPECT_TRUE(session.history.redo_states.back().omitted.empty());
    fill(session.document.find_layer(kOther)->pixels(), Rect{9, 9, 2, 2}, 9);
    step(session, false);
    EXPECT_EQ(test::document_difference(after, session.document), "");

    // A stroke patch at the newest end becomes whole in the same way.
    record_change(session, "Brush", [](Document& d) { paint(d, kLayer, 6, 6, 200); });
    // Taken while the newest state is still a whole snapshot; once it has become a patch, its
    // document is empty.
    const Document before_stroke = test::deep_copy(session.history.undo_states.back().document);
    ASSERT_TRUE(session.history.shrink_top_to_stroke_patch(session.document, StrokePatch::Target::layer_pixels,
                                                           kLayer, 0, QRect(6, 6, 1, 1)));
    session.history.restore_whole_neighbours(session.document);
    EXPECT_FALSE(session.history.undo_states.back().stroke_patch.has_value());
    // This pixel lies outside the patch rectangle. Undoing a patch would put back (6, 6) and leave
    // (7, 7) painted, whereas the whole state restores both.
    paint(session.document, kLayer, 7, 7, 100);
    step(session, true);
    EXPECT_EQ(test::document_difference(before_stroke, session.document), "");
}

TEST(SessionHistory, TrimAndEvictDropTheOldestStates) {
    SessionHistory history;
    history.initialize("Open");
    for (int i = 0; i < 5; ++i) {
        history.record_push({}, QString::number(i));
    }
    history.redo_states.emplace_back();
    // Five pushes store the labels "Open", "0", "1", "2" and "3". Evicting removes "Open", and
    // trimming to two leaves "2" and "3".
    history.evict_oldest_undo();
    EXPECT_EQ(history.undo_states.front().label, "0");
    history.trim_undo(2);
    ASSERT_EQ(history.undo_states.size(), 2u);
    EXPECT_EQ(history.undo_states.front().label, "2");
    EXPECT_TRUE(history.redo_states.empty());
    // The redo list is filled again so that the last call is seen to empty it by itself. A limit
    // of 0 leaves no undo state at all.
    history.redo_states.emplace_back();
    history.trim_undo(0);
    EXPECT_TRUE(history.undo_states.empty());
    EXPECT_TRUE(history.redo_states.empty());
}

TEST(HistoryRestoreChangedRegion, RepaintsEverythingWhenTheCanvasItselfChanged) {
    const Document base = small_document();
    struct Case {
        const char* name;
        std::function<void(Document&)> change;
    };
    // An empty optional means that no region can be given and the whole canvas must be repainted.
    // Size, palette, grid and guides affect more than one layer's area, and a drawn layer with
    // empty bounds gives no rectangle to repaint.
    const std::vector<Case> cases = {
        {"size", [](Document& d) { d.resize_canvas(65, 64); }},
        {"palette state appears", [](Document& d) { d.palette_editing() = DocumentPaletteEditing{}; }},
        {"grid", [](Document& d) { d.grid_settings().vertical_cycle = 100; }},
        {"guides", [](Document& d) { d.guides().push_back(DocumentGuide{}); }},
        {"layer added", [](Document& d) { d.add_layer(test::pixel_layer(3, Rect{0, 0, 2, 2})); }},
        {"drawn layer with empty bounds",
         [](Document& d) { d.find_layer(kLayer)->set_bounds(Rect{10, 20, 0, 0}); }},
    };
    for (const Case& c : cases) {
        Document after = base;
        c.change(after);
        EXPECT_FALSE(history_restore_changed_region(base, after).has_value()) << c.name;
    }
    // Both documents have palette state here, so its presence is no difference. The revision alone
    // must be enough to ask for a full repaint.
    Document palette_a = base;
    palette_a.palette_editing() = DocumentPaletteEditing{};
    Document palette_b = palette_a;
    palette_b.palette_editing()->revision = 5;
    EXPECT_FALSE(history_restore_changed_region(palette_a, palette_b).has_value()) << "palette revision";
}

TEST(HistoryRestoreChangedRegion, CoversTheOldAndNewBoundsOfChangedLayersOnly) {
    const Document base = small_document();
    Document metadata_only = base;
    metadata_only.print_settings().horizontal_resolution = 72.0;
    const std::optional<QRegion> none_drawn = history_restore_changed_region(base, metadata_only);
    // An empty region is a different answer from no region: the documents differ, but not in
    // anything drawn, so nothing needs repainting.
    ASSERT_TRUE(none_drawn.has_value());
    EXPECT_TRUE(none_drawn->isEmpty());

    Document moved = base;
    moved.find_layer(kLayer)->set_bounds(Rect{30, 30, 20, 20});
    const std::optional<QRegion> region = history_restore_changed_region(base, moved);
    ASSERT_TRUE(region.has_value());
    // Both places are needed. The old one shows what was beneath the layer, and the new one shows
    // the layer itself; painting the new one alone would leave a stale image at (10, 20).
    EXPECT_EQ(*region, QRegion(10, 20, 20, 20) + QRegion(30, 30, 20, 20));

    Document hidden = base;
    hidden.find_layer(kLayer)->set_visible(false);
    EXPECT_EQ(history_restore_changed_region(base, hidden), std::optional<QRegion>(QRegion(10, 20, 20, 20)));
}

// Signatures are appended in one flat list, a group ahead of its children and siblings in order:
// 5, 6, 7, then 8. The order matters to code that compares two such lists entry by entry.
TEST(CollectLayerRenderSignatures, PutsEveryLayerBeforeItsChildren) {
    std::vector<Layer> layers;
    layers.push_back(test::group_of(5, {test::pixel_layer(6, Rect{0, 0, 2, 2}), test::pixel_layer(7, Rect{0, 0, 2, 2})}));
    layers.push_back(test::pixel_layer(8, Rect{0, 0, 2, 2}));
    std::vector<LayerRenderSignature> signatures;
    collect_layer_render_signatures(layers, signatures);
    ASSERT_EQ(signatures.size(), 4u);
    EXPECT_EQ(signatures[0].layer_id, 5u);
    EXPECT_EQ(signatures[1].layer_id, 6u);
    EXPECT_EQ(signatures[2].layer_id, 7u);
    EXPECT_EQ(signatures[3].layer_id, 8u);
}

}  // namespace
}  // namespace velmor::ui

namespace velmor::ui {
namespace {

// A stroke that writes its layer in place: the state leaves the layer out,
// the stroke hands it each rectangle's pixels before writing there, and the
// guards keep it exact when the history moves or a rectangle does not fit.
TEST(SessionHistory, AStrokeWrittenInPlaceKeepsThePixelsItIsHandedBeforeEachWrite) {
    const struct {
        const char* name;
        bool record_midway;  // another state is recorded during the stroke
        Rect kept;           // the rectangle handed over before the write at (1, 1)
        bool in_place;
    } cases[] = {
        {"kept rectangle", false, Rect{0, 0, 8, 8}, true},
        {"rectangle outside the buffer: whole again", false, Rect{60, 60, 8, 8}, false},
        {"state recorded during the stroke", true, Rect{0, 0, 8, 8}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentSession session;
        session.document = small_document();
        paint(session.document, kOther, 1, 1, 7);
        // The empty change makes the new state share all its blocks with the document, which is
        // how things stand when a stroke begins.
        record_change(session, "Brush", [](Document&) {});
        // The two ids fix the place in the history where the stroke began. They are handed over
        // with the pixels, so that it can be noticed when another state has been recorded since.
        const std::int64_t state_id = session.history.undo_states.back().id;
        const std::int64_t current_id = session.history.current_id;
        // As long as the state shares the layer's block, the first write would copy all of it.
        // Once the state lets go, the document is the sole holder and the stroke can write in
        // place.
        ASSERT_TRUE(session.history.omit_top_stroke_target(session.document, StrokePatch::Target::layer_pixels,
                                                           kOther, 0));
        const void* storage = storage_of(session.document, kOther);
        if (c.record_midway) {
            record_change(session, "Other", [](Document&) {});
        }
        // Read through as_const, because asking for the pixels of a non-const document could
        // unshare the block and spoil the storage comparison.
        const PixelBuffer& live = std::as_const(session.document).find_layer(kOther)->pixels();
        // The rectangle at (60, 60) reaches to 68 on a 64-pixel layer, so its intersection is
        // smaller and its pixels can't be copied. A blank buffer of the right size and format is
        // handed over instead.
        const Rect inside = intersect_rect(c.kept, Rect{0, 0, 64, 64});
        const PixelBuffer handed =
            inside == c.kept ? copy_pixel_rect(live, c.kept) : PixelBuffer(c.kept.width, c.kept.height, live.format());
        // This must run before the paint below, since it is the last moment at which the old value
        // 7 is still in the layer.
        session.history.keep_stroke_pixels(session.document, state_id, current_id,
                                           StrokePatch::Target::layer_pixels, kOther, 0, c.kept, handed);
        paint(session.document, kOther, 1, 1, 200);
        if (!c.record_midway) {
            // In the second case the state became whole again and shares the block once more. The
            // paint then moves the document to new storage, and the addresses differ.
            EXPECT_EQ(storage_of(session.document, kOther) == storage, c.in_place) << "written in place";
            // The patch rectangle covers the painted pixel at (1, 1). In the first case it also
            // lies inside the rectangle that was kept, so its old pixels can be found although the
            // state has no copy of the layer.
            EXPECT_TRUE(session.history.shrink_top_to_stroke_patch(
                session.document, StrokePatch::Target::layer_pixels, kOther, 0, QRect(0, 0, 4, 4)));
        } else {
            step(session, true);  // the midway state
        }
        step(session, true);
        EXPECT_EQ(red_at(session.document, kOther, 1, 1), 7);
        step(session, false);
        if (c.record_midway) {
            // With the midway state there are two steps to redo. The first leads back to that
            // state, where the pixel is still 7, and the second brings the 200.
            step(session, false);
        }
        EXPECT_EQ(red_at(session.document, kOther, 1, 1), 200);
    }
}

}  // namespace
}  // namespace velmor::ui
