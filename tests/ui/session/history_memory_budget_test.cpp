/*
 * Checks how a shared byte budget is enforced over the undo histories of all sessions in a store.
 * session_with_history builds histories whose cost is known exactly, because each snapshot ends up
 * as the sole holder of one pixel block. The tests then set a budget in multiples of block() and
 * look at which states enforce_session_history_budget removed, the total it returns, and whether
 * the session passed as current lost states.
 */
#include "ui/session/history_memory_budget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer_fixtures.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

constexpr std::uint64_t kLayer = 1;

// A session whose document has one side × side RGBA layer and whose history
// holds `states` snapshots, each taken before the layer was repainted, so
// every snapshot keeps a block of its own.
DocumentSession& session_with_history(DocumentSessionStore& store, std::int64_t id, int side, int states,
                                      int redo_states = 0) {
    auto owned = std::make_unique<DocumentSession>();
    owned->id = id;
    owned->document = Document(side, side, PixelFormat::rgba8());
    owned->document.add_layer(test::pixel_layer(kLayer, Rect{0, 0, side, side}));
    DocumentSession& session = store.add(std::move(owned));
    session.history.initialize("Open");
    for (int i = 0; i < states + redo_states; ++i) {
        SessionHistory::State state;
        // Copying the document shares its pixel block. The clear below then gives the document a
        // new block and leaves the old one to this snapshot, so six states cost six blocks. The
        // document's own block is not counted.
        state.document = session.document;
        session.history.record_push(std::move(state), "Paint");
        session.document.find_layer(kLayer)->pixels().clear(static_cast<std::uint8_t>(i + 1));
    }
    // Undoing must come after all the pushes, since a push empties the redo list. With 5 states
    // and 2 redo states, seven are pushed and two undone, which leaves 5 and 2.
    for (int i = 0; i < redo_states; ++i) {
        SelectionSnapshot selection;
        HistoryRefreshRegion refresh;
        session.history.rotate(session.document, session.revision, true, selection, refresh);
    }
    return session;
}

// The cast comes first so that the whole product is computed in 64 bits. A side of 8 gives 256
// bytes and a side of 16 gives 1024.
std::uint64_t block(int side) {
    return static_cast<std::uint64_t>(side) * side * 4;
}

TEST(HistoryMemoryBudget, TrimsTheOldestStatesOfTheLargestHistoryFirst) {
    DocumentSessionStore store;
    DocumentSession& small = session_with_history(store, 1, 8, 6);
    DocumentSession& large = session_with_history(store, 2, 16, 6);
    const std::uint64_t first_large_id = large.history.undo_states.front().id;
    ASSERT_EQ(small.history.retained_bytes(small.document), 6 * block(8));
    ASSERT_EQ(large.history.retained_bytes(large.document), 6 * block(16));

    // Room for everything but two of the large history's states.
    const std::uint64_t budget = 6 * block(8) + 4 * block(16);
    const auto [total, current_lost] = enforce_session_history_budget(store, budget, &small);
    EXPECT_EQ(total, budget);
    EXPECT_FALSE(current_lost);
    EXPECT_EQ(small.history.undo_states.size(), 6u);
    ASSERT_EQ(large.history.undo_states.size(), 4u);
    EXPECT_EQ(large.history.undo_states.front().id, first_large_id + 2) << "the oldest went first";
}

TEST(HistoryMemoryBudget, KeepsThreeUndoStatesAndEveryRedoState) {
    DocumentSessionStore store;
    DocumentSession& session = session_with_history(store, 1, 8, 5, 2);
    ASSERT_EQ(session.history.undo_states.size(), 5u);
    ASSERT_EQ(session.history.redo_states.size(), 2u);
    // A budget of 0 can't be met here. Trimming stops at three undo states, the redo states stay,
    // and the returned total is what is really still held, not the budget.
    const auto [total, current_lost] = enforce_session_history_budget(store, 0, &session);
    EXPECT_TRUE(current_lost);
    EXPECT_EQ(session.history.undo_states.size(), 3u);
    EXPECT_EQ(session.history.redo_states.size(), 2u);
    EXPECT_EQ(total, session.history.retained_bytes(session.document));
    EXPECT_GT(total, 0u) << "over the budget, but nothing more may go";
}

TEST(HistoryMemoryBudget, OnEqualFiguresTheEarlierSessionLosesFirst) {
    DocumentSessionStore store;
    DocumentSession& first = session_with_history(store, 1, 8, 5);
    DocumentSession& second = session_with_history(store, 2, 8, 5);
    // Ten blocks are held and nine fit, so exactly one state must go. Both histories cost the
    // same, and store order settles the tie; being the current session plays no part, as that is
    // the second one.
    const std::uint64_t budget = 9 * block(8);
    enforce_session_history_budget(store, budget, &second);
    EXPECT_EQ(first.history.undo_states.size(), 4u);
    EXPECT_EQ(second.history.undo_states.size(), 5u);
}

TEST(HistoryMemoryBudget, ATotalEqualToTheBudgetIsWithinIt) {
    DocumentSessionStore store;
    DocumentSession& session = session_with_history(store, 1, 8, 5);
    // The current session may be null, in which case no loss is reported. Trimming starts above
    // the budget, so 1280 bytes against a budget of 1280 removes nothing.
    const auto [total, lost] = enforce_session_history_budget(store, 5 * block(8), nullptr);
    EXPECT_EQ(total, 5 * block(8));
    EXPECT_FALSE(lost);
    EXPECT_EQ(session.history.undo_states.size(), 5u);
}

TEST(HistoryMemoryBudget, SnapshotsThatShareEverythingCostNothing) {
    DocumentSessionStore store;
    auto owned = std::make_unique<DocumentSession>();
    owned->document = Document(32, 32, PixelFormat::rgba8());
    owned->document.add_layer(test::pixel_layer(kLayer, Rect{0, 0, 32, 32}));
    DocumentSession& session = store.add(std::move(owned));
    // Nothing is written between the pushes, so all ten snapshots share their block with the live
    // document. The total is 0, which fits a budget of 0, and the history keeps more than the
    // three states that trimming would spare.
    for (int i = 0; i < 10; ++i) {
        SessionHistory::State state;
        state.document = session.document;
        session.history.record_push(std::move(state), "Rename");
    }
    const auto [total, lost] = enforce_session_history_budget(store, 0, &session);
    EXPECT_EQ(total, 0u);
    EXPECT_FALSE(lost);
    EXPECT_EQ(session.history.undo_states.size(), 10u);
}

}  // namespace
}  // namespace velmor::ui
