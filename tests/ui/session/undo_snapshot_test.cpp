/*
 * Checks the undo side of a document session: copying a document for a snapshot, replacing a brush
 * stroke's snapshot with a small patch, retargeting smart object children, and choosing a full
 * repaint. A snapshot is cheap because its layers share pixel storage with the live document until
 * one side writes. The stroke tests follow a fixed order: record the state, begin the patch,
 * paint, then finish with the painted rectangle. The finish succeeds only if the state recorded
 * for that stroke is still the newest one.
 */
#include "ui/session/undo_snapshot.h"

#include <gtest/gtest.h>

#include <QRect>
#include <QRegion>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer_fixtures.h"
#include "ui/session/canvas_events.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

constexpr std::uint64_t kLayer = 1;

// Sets a variable, replacing an existing value, and unsets it on leaving the scope instead of
// bringing an earlier value back. Only the name's pointer is kept, so the name must outlive the
// guard; the tests pass string literals.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) { ::setenv(name, value, 1); }
    ~ScopedEnvironment() { ::unsetenv(name_); }

private:
    const char* name_;
};

TEST(UndoSnapshot, AnUnchangedLargeDocumentIsRecordedWithoutCopyingPixels) {
    Document document(4096, 4096, PixelFormat::rgba8());
    document.add_layer(test::pixel_layer(kLayer, Rect{0, 0, 4096, 4096}));
    document.add_layer(test::pixel_layer(2, Rect{0, 0, 4096, 4096}));
    int polls = 0;
    const Document copy = copy_document_for_undo(document, [&polls](const std::function<bool()>& ready) {
        while (!ready()) {
            ++polls;
        }
    });
    // Equal addresses prove that the storage is shared, which comparing pixel values could not.
    // Both layers are checked, so a copy that detaches just one of them fails too.
    for (const std::uint64_t id : {kLayer, std::uint64_t{2}}) {
        // Read access only: a mutable accessor would make the storage private.
        EXPECT_EQ(copy.find_layer(id)->pixels().data().data(),
                  std::as_const(document).find_layer(id)->pixels().data().data())
            << "layer " << id << " shares its storage";
    }

    DocumentSession session;
    session.document = std::move(document);
    SessionHistory::State state;
    state.document = copy;
    session.history.record_push(std::move(state), "Rename Layer");
    // Retained bytes leave out storage that the live document also uses. Each layer holds 4096 x
    // 4096 x 4 bytes, or 64 MiB, so a single detached layer would show up here.
    EXPECT_EQ(session.history.retained_bytes(session.document), 0u);
}

TEST(UndoSnapshot, TheTestDelayAcceptsOnlyWholeNumbersOfAtLeastOne) {
    struct Case {
        const char* value;
        int expected;
    };
    // The whole string must be a number: trailing letters, a leading space and an empty string
    // give 0, as do numbers below one. The result 0 therefore stands for no delay.
    for (const Case c : {Case{"25", 25}, Case{"1", 1}, Case{"0", 0}, Case{"-4", 0}, Case{"12ms", 0}, Case{"", 0},
                         Case{" 3", 0}}) {
        // The guard ends with each pass, so the variable is already unset when the check after the
        // loop runs.
        const ScopedEnvironment environment("VELMOR_UNDO_SNAPSHOT_TEST_DELAY_MS", c.value);
        EXPECT_EQ(undo_snapshot_test_delay_ms(), c.expected) << '"' << c.value << '"';
    }
    EXPECT_EQ(undo_snapshot_test_delay_ms(), 0) << "unset";
}

TEST(UndoSnapshot, ADelayedCopyIsWaitedForThroughTheWaitHook) {
    const ScopedEnvironment environment("VELMOR_UNDO_SNAPSHOT_TEST_DELAY_MS", "60");
    Document document(8, 8, PixelFormat::rgba8());
    document.add_layer(test::pixel_layer(kLayer, Rect{0, 0, 8, 8}));
    int polls = 0;
    const Document copy = copy_document_for_undo(document, [&polls](const std::function<bool()>& ready) {
        while (!ready()) {
            ++polls;
        }
    });
    // The 60 ms delay spans several 16 ms polls, yet only one is demanded, so a slow machine that
    // finishes the copy between polls does not fail the test.
    EXPECT_GE(polls, 1) << "each poll waits at most 16 ms";
    EXPECT_NE(copy.find_layer(kLayer), nullptr);
    // Without a hook the wait blocks.
    EXPECT_NE(copy_document_for_undo(document).find_layer(kLayer), nullptr);
}

struct StrokeFixture : testing::Test {
    // The store owns the session, and the raw pointer is kept only for direct access. Finishing a
    // stroke is given the store and the pending record, which names its session by id 4.
    StrokeFixture() {
        auto owned = std::make_unique<DocumentSession>();
        owned->id = 4;
        owned->document = Document(32, 32, PixelFormat::rgba8());
        owned->document.add_layer(test::pixel_layer(kLayer, Rect{0, 0, 32, 32}));
        session = &store.add(std::move(owned));
        session->history.initialize("Open");
    }

    // The canvas records the stroke's snapshot, then sends the begin notice.
    std::optional<PendingStrokePatch> begin(std::uint32_t target = 0, bool enabled = true, bool suppressed = false) {
        SessionHistory::State state;
        state.document = session->document;
        session->history.record_push(std::move(state), "Brush");
        PaintStrokeHistoryEvent event;
        event.edit_target_kind = target;
        event.layer_id = kLayer;
        return begin_stroke_patch(session, event, enabled, suppressed);
    }

    // Pixel (3, 3) lies inside the rectangle passed on finishing: QRect(2, 2, 3, 3) covers 2 to 4
    // on both axes.
    void paint() { session->document.find_layer(kLayer)->pixels().pixel(3, 3)[0] = 77; }

    DocumentSessionStore store;
    DocumentSession* session = nullptr;
};

TEST_F(StrokeFixture, AFinishedStrokeLeavesOnlyAPatch) {
    const std::optional<PendingStrokePatch> pending = begin();
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(pending->session_id, 4);
    EXPECT_EQ(pending->undo_state_id, session->history.undo_states.back().id);
    paint();
    EXPECT_TRUE(finish_stroke_patch(store, *pending, QRect(2, 2, 3, 3)));
    ASSERT_TRUE(session->history.undo_states.back().stroke_patch.has_value());
    // The patch keeps 3 x 3 pixels of 4 bytes, 36 bytes, where the full layer snapshot would hold
    // 32 x 32 x 4 = 4096.
    EXPECT_EQ(session->history.retained_bytes(session->document), 3u * 3u * 4u);
}

TEST_F(StrokeFixture, NoCandidateWithoutPatchHistoryOrUnderSuppressionOrForOtherTargets) {
    EXPECT_FALSE(begin(0, false, false).has_value());
    EXPECT_FALSE(begin(0, true, true).has_value());
    EXPECT_FALSE(begin(3, true, false).has_value());
    PaintStrokeHistoryEvent event;
    EXPECT_FALSE(begin_stroke_patch(nullptr, event, true, false).has_value());
}

TEST_F(StrokeFixture, AStrokeDuringWhichAnotherStateWasRecordedKeepsItsSnapshot) {
    const std::optional<PendingStrokePatch> pending = begin();
    ASSERT_TRUE(pending.has_value());
    paint();
    // This push makes the stroke's state no longer the newest, so finishing must refuse and leave
    // the full snapshot in place.
    session->history.record_push({}, "Something else");
    EXPECT_FALSE(finish_stroke_patch(store, *pending, QRect(2, 2, 3, 3)));

    const std::optional<PendingStrokePatch> undone = begin();
    ASSERT_TRUE(undone.has_value());
    paint();
    SelectionSnapshot selection;
    HistoryRefreshRegion refresh;
    // Undoing takes the second stroke's state off the undo stack. The newest state is then an
    // unrelated one, which must not receive the patch.
    session->history.rotate(session->document, session->revision, true, selection, refresh);
    EXPECT_FALSE(finish_stroke_patch(store, *undone, QRect(2, 2, 3, 3))) << "undone meanwhile";
    EXPECT_FALSE(session->history.undo_states.back().stroke_patch.has_value());
}

TEST(UndoSnapshot, SmartObjectChildrenFollowTheRestoredSourceIds) {
    DocumentSessionStore store;
    auto parent_owned = std::make_unique<DocumentSession>();
    parent_owned->id = 1;
    DocumentSession& parent = store.add(std::move(parent_owned));
    parent.document.metadata().smart_object_store.add_embedded("old-id", "inner.png", "png", nullptr);

    auto make_child = [&](std::int64_t id, std::vector<std::string> earlier) -> DocumentSession& {
        auto child = std::make_unique<DocumentSession>();
        child->id = id;
        child->smart_object_link = DocumentSession::SmartObjectLink{1, "new-id", false, std::move(earlier)};
        return store.add(std::move(child));
    };
    // The parent's store knows only "old-id", while both children point to "new-id". The first
    // child's earlier ids are searched past "missing" until one exists in the store; the second
    // child has no match and keeps its link.
    DocumentSession& follows = make_child(2, {"missing", "old-id"});
    DocumentSession& stays = make_child(3, {"missing"});
    retarget_smart_object_children(store, parent);
    EXPECT_EQ(follows.smart_object_link->source_id, "old-id");
    EXPECT_EQ(stays.smart_object_link->source_id, "new-id");
}

TEST(UndoSnapshot, RegionsOfEightMillionPixelsRepaintEverything) {
    EXPECT_FALSE(history_restore_repaints_everything(QRegion()));
    // The limit is inclusive: 3999 x 2000 = 7,998,000 stays below it and 4000 x 2000 = 8,000,000
    // reaches it. The two separate bands of 4,000,000 pixels each reach it together.
    EXPECT_FALSE(history_restore_repaints_everything(QRegion(0, 0, 3999, 2000)));
    EXPECT_TRUE(history_restore_repaints_everything(QRegion(0, 0, 4000, 2000)));
    EXPECT_TRUE(history_restore_repaints_everything(QRegion(0, 0, 4000, 1000) + QRegion(0, 5000, 4000, 1000)));
}

}  // namespace
}  // namespace velmor::ui
