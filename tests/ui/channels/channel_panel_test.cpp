// The Channels panel on its own: rows pushed in, clicks on rows and eyes,
// modifier-clicks, moves of rows and the enabled actions.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QListWidget>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <optional>
#include <tuple>
#include <vector>

#include "ui/canvas/selection_load_cursor.h"
#include "ui/channels/channel_panel.h"

namespace velmor::ui {
namespace {

using Kind = ChannelPanel::RowKind;
using Row = ChannelPanel::Row;

// The id keeps its default, since fixed rows are told apart by kind alone. Passing nullopt for
// visible makes a row without an eye, as the quick mask needs.
Row fixed_row(Kind kind, const char* name, std::optional<bool> visible = true) {
    Row row;
    row.kind = kind;
    row.name = QString::fromLatin1(name);
    row.visible = visible;
    return row;
}

// The eye of a saved row stands for its overlay, so both flags get the same value.
Row saved_row(Kind kind, std::uint64_t id, const char* name, bool overlay = false) {
    Row row;
    row.kind = kind;
    row.id = id;
    row.name = QString::fromLatin1(name);
    row.overlay_visible = overlay;
    row.visible = overlay;
    return row;
}

// The tests address rows by these positions: 0 is the composite, 1 to 3 the components, 4 is alpha
// 11, 5 is spot 12 and 6 is alpha 13. The spot channel lies between the alphas so that a move
// across it can be tried.
std::vector<Row> document_rows() {
    return {fixed_row(Kind::Composite, "Composite"), fixed_row(Kind::Red, "Red"), fixed_row(Kind::Green, "Green"),
            fixed_row(Kind::Blue, "Blue"),           saved_row(Kind::Alpha, 11, "Alpha 1"),
            saved_row(Kind::Spot, 12, "Spot"),        saved_row(Kind::Alpha, 13, "Alpha 2")};
}

// Records what the panel reports back, in order. Tests clear it with calls = {} between steps, and
// none() shows that a change pushed in from outside was not echoed as a user action.
struct Calls {
    std::vector<std::tuple<Kind, std::uint64_t, bool>> targets;
    std::vector<std::tuple<Kind, std::uint64_t, int>> loads;
    std::vector<std::vector<std::uint64_t>> reorders;
    std::vector<Kind> eyes;
    [[nodiscard]] bool none() const { return targets.empty() && loads.empty() && reorders.empty() && eyes.empty(); }
};

// Builds a shown panel with recording callbacks and the standard rows. It has to be visible with a
// fixed size before a test starts, because clicks are aimed at the rectangles the list has laid
// out.
class ChannelPanelTest : public ::testing::Test {
protected:
    ChannelPanelTest() {
        panel.resize(320, 420);
        panel.set_target_callback([this](Kind kind, std::uint64_t id, bool overlay) {
            calls.targets.emplace_back(kind, id, overlay);
        });
        panel.set_load_selection_callback([this](Kind kind, std::uint64_t id, int operation) {
            calls.loads.emplace_back(kind, id, operation);
        });
        panel.set_reorder_callback([this](std::vector<std::uint64_t> ids) { calls.reorders.push_back(ids); });
        panel.set_eye_callback([this](Kind kind) { calls.eyes.push_back(kind); });
        // The panel is the parent of the actions and deletes them.
        for (QAction*& action : actions) {
            action = new QAction(&panel);
        }
        // The order of the eight actions matters: the table in TheActionsFollowTheCurrentRow uses
        // the same indexes, with the two layer actions as 6 and 7.
        panel.set_actions(actions[0], actions[1], actions[2], actions[3], actions[4], actions[5]);
        panel.set_layer_actions(actions[6], actions[7]);
        panel.set_document_available(true);
        panel.set_channel_creation_available(true);
        panel.set_rows(document_rows(), std::nullopt);
        panel.show();
        (void)QTest::qWaitForWindowExposed(&panel);
    }

    [[nodiscard]] QListWidget& list() { return *panel.findChild<QListWidget*>(QStringLiteral("channelList")); }
    // The point is in viewport coordinates, which is why click() sends its events to the viewport
    // and not to the list.
    [[nodiscard]] QPoint row_centre(int row) { return list().visualItemRect(list().item(row)).center(); }
    [[nodiscard]] QPoint eye_centre(int row) { return panel.eye_rect(row).center(); }
    void click(QPoint point, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(list().viewport(), Qt::LeftButton, modifiers, point);
    }
    // With nothing selected this gives the kind of a default Row, so tests for an empty panel ask
    // selected_row() directly.
    [[nodiscard]] Kind current_kind() { return panel.selected_row().value_or(Row{}).kind; }

    ChannelPanel panel;
    std::array<QAction*, 8> actions{};
    Calls calls;
};

// Item pointers serve as identity here: rows with the same kinds and ids must refresh the existing
// items and not recreate them. The selection still moves from the composite to alpha 13, and does
// so without a callback.
TEST_F(ChannelPanelTest, TheSameRowsTwiceKeepEveryItemAndCallNothing) {
    const QListWidgetItem* first = list().item(0);
    const QListWidgetItem* alpha = list().item(4);
    panel.set_rows(document_rows(), saved_row(Kind::Alpha, 13, "Alpha 2"));
    panel.set_rows(document_rows(), saved_row(Kind::Alpha, 13, "Alpha 2"));
    EXPECT_EQ(list().item(0), first);
    EXPECT_EQ(list().item(4), alpha);
    EXPECT_EQ(panel.selected_row()->id, 13U);
    EXPECT_TRUE(calls.none());
}

TEST_F(ChannelPanelTest, AnotherKindOrIdRebuildsAndSelectsTheMatchOrTheFirstRow) {
    const QListWidgetItem* first = list().item(0);
    std::vector<Row> rows = document_rows();
    // One changed id, 13 to 14, is enough to rebuild the whole list, the composite's item
    // included.
    rows[6].id = 14;
    panel.set_rows(rows, saved_row(Kind::Alpha, 14, "Alpha 2"));
    EXPECT_NE(list().item(0), first);
    EXPECT_EQ(panel.selected_row()->id, 14U);
    // No row has id 99, so the selection falls back to row 0. With no rows at all there is no
    // selection, and the load action goes off with it.
    panel.set_rows(document_rows(), saved_row(Kind::Alpha, 99, "gone"));
    EXPECT_EQ(current_kind(), Kind::Composite);
    panel.set_rows({}, std::nullopt);
    EXPECT_FALSE(panel.selected_row().has_value());
    EXPECT_FALSE(actions[2]->isEnabled());
    EXPECT_TRUE(calls.none());
}

TEST_F(ChannelPanelTest, TheCompositeEyeCallsTheEyeCallbackAndKeepsTheRow) {
    panel.set_rows(document_rows(), fixed_row(Kind::Green, "Green"));
    // The click lands on the eye of row 0 while Green is current. It must reach the eye callback
    // alone and neither select the composite nor report a target.
    click(eye_centre(0));
    EXPECT_EQ(calls.eyes, std::vector<Kind>({Kind::Composite}));
    EXPECT_EQ(current_kind(), Kind::Green);
    EXPECT_TRUE(calls.targets.empty());

    // The event is sent straight to the viewport, so the test need not hover and wait. The tooltip
    // is shared by the whole application and is hidden again afterwards.
    QHelpEvent help(QEvent::ToolTip, eye_centre(0), list().viewport()->mapToGlobal(eye_centre(0)));
    QApplication::sendEvent(list().viewport(), &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Show every color channel"));
    QToolTip::hideText();
}

TEST_F(ChannelPanelTest, AlphaEyesKeepOneOverlayAndSwitchingOnMakesTheRowCurrent) {
    std::vector<Row> rows = document_rows();
    // Row 4 starts with its overlay open, so opening row 6 has to close it. Two eyes change, yet a
    // single target call is expected, for alpha 13 with its overlay on.
    rows[4] = saved_row(Kind::Alpha, 11, "Alpha 1", true);
    panel.set_rows(rows, fixed_row(Kind::Composite, "Composite"));
    click(eye_centre(6));
    EXPECT_EQ(panel.row_eye(4), std::optional<bool>(false));
    EXPECT_EQ(panel.row_eye(6), std::optional<bool>(true));
    EXPECT_EQ(panel.selected_row()->id, 13U);
    ASSERT_EQ(calls.targets.size(), 1U);
    EXPECT_EQ(calls.targets[0], std::make_tuple(Kind::Alpha, std::uint64_t{13}, true));

    // The open eye of a row that is not current goes off and calls nothing.
    rows[4] = saved_row(Kind::Alpha, 11, "Alpha 1", true);
    panel.set_rows(rows, fixed_row(Kind::Red, "Red"));
    // Drops the target call of the first half, so that none() speaks for the second click alone.
    calls = {};
    click(eye_centre(4));
    EXPECT_EQ(panel.row_eye(4), std::optional<bool>(false));
    EXPECT_TRUE(calls.none());
    EXPECT_EQ(current_kind(), Kind::Red);
}

TEST_F(ChannelPanelTest, ChoosingAComponentTurnsTheOverlayOff) {
    std::vector<Row> rows = document_rows();
    rows[4] = saved_row(Kind::Alpha, 11, "Alpha 1", true);
    // The selection is matched by kind and id. The row passed here has its overlay off while row 4
    // has it on, and it is still found.
    panel.set_rows(rows, saved_row(Kind::Alpha, 11, "Alpha 1"));
    click(row_centre(1));
    EXPECT_EQ(panel.row_eye(4), std::optional<bool>(false));
    ASSERT_EQ(calls.targets.size(), 1U);
    // A fixed row reports id 0, and the false says that no overlay is left on.
    EXPECT_EQ(calls.targets[0], std::make_tuple(Kind::Red, std::uint64_t{0}, false));
    // A second click on the current component applies it again.
    click(row_centre(1));
    EXPECT_EQ(calls.targets.size(), 2U);
    // Alpha rows do not.
    click(row_centre(6));
    click(row_centre(6));
    // The two clicks on the alpha row add one call, from 2 to 3: the first makes it current and
    // the second is ignored.
    EXPECT_EQ(calls.targets.size(), 3U);
}

TEST_F(ChannelPanelTest, ModifierClicksLoadWithTheOperationOfTheModifiers) {
    // The operation is a sum: Shift adds 1 and Alt adds 2, so both give 3. Control or Meta only
    // marks the click as a load. The composite stays current throughout, because a load is not a
    // change of target.
    const std::vector<std::pair<Qt::KeyboardModifiers, int>> cases{
        {Qt::ControlModifier, 0},
        {Qt::ControlModifier | Qt::ShiftModifier, 1},
        {Qt::ControlModifier | Qt::AltModifier, 2},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, 3},
        {Qt::MetaModifier, 0},
    };
    for (const auto& [modifiers, operation] : cases) {
        calls = {};
        click(row_centre(5), modifiers);
        ASSERT_EQ(calls.loads.size(), 1U);
        EXPECT_EQ(calls.loads[0], std::make_tuple(Kind::Spot, std::uint64_t{12}, operation));
        EXPECT_EQ(current_kind(), Kind::Composite);
        EXPECT_TRUE(calls.targets.empty());
    }
}

TEST_F(ChannelPanelTest, TheLoadCursorHitsEveryRowButTheQuickMaskAndNeedsADocument) {
    std::vector<Row> rows = document_rows();
    // The quick mask takes position 4 and pushes alpha 11 to 5. That is why row 4 is expected to
    // miss and row 5 to hit.
    rows.insert(rows.begin() + 4, fixed_row(Kind::QuickMask, "Quick Mask", std::nullopt));
    panel.set_rows(rows, std::nullopt);
    const auto global = [this](int row) { return list().viewport()->mapToGlobal(row_centre(row)); };
    EXPECT_EQ(panel.selection_load_cursor_hit(global(0)), list().viewport());
    EXPECT_EQ(panel.selection_load_cursor_hit(global(4)), nullptr);
    EXPECT_EQ(panel.selection_load_cursor_hit(global(5)), list().viewport());
    EXPECT_FALSE(panel.row_eye(4).has_value());
    panel.set_document_available(false);
    EXPECT_EQ(panel.selection_load_cursor_hit(global(0)), nullptr);
}

TEST_F(ChannelPanelTest, MovesAboveTheFixedRowsOrPastASpotChannelSnapBack) {
    // Moving rows in the model stands in for a drag. As usual in Qt, the destination is the row to
    // insert before, counted before the source is taken out.
    QAbstractItemModel& model = *list().model();
    // An alpha row above the composite.
    ASSERT_TRUE(model.moveRow(QModelIndex(), 6, QModelIndex(), 0));
    // Lets anything the move has queued run before the order is read.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.saved_channel_order(), std::vector<std::uint64_t>({11, 12, 13}));
    EXPECT_EQ(current_kind(), Kind::Composite);
    // Alpha 2 before the spot channel moves the spot's place.
    ASSERT_TRUE(model.moveRow(QModelIndex(), 6, QModelIndex(), 5));
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.saved_channel_order(), std::vector<std::uint64_t>({11, 12, 13}));
    EXPECT_TRUE(calls.none());

    // Among alpha rows only: one reorder call with every saved id.
    std::vector<Row> rows = document_rows();
    rows.push_back(saved_row(Kind::Alpha, 14, "Alpha 3"));
    panel.set_rows(rows, std::nullopt);
    // The saved ids stand as 11, 12, 13, 14 in rows 4 to 7. Putting row 7 before row 6 gives 11,
    // 12, 14, 13 and leaves the spot channel in second place, so the move is accepted.
    ASSERT_TRUE(model.moveRow(QModelIndex(), 7, QModelIndex(), 6));
    QCoreApplication::processEvents();
    ASSERT_EQ(calls.reorders.size(), 1U);
    EXPECT_EQ(calls.reorders[0], std::vector<std::uint64_t>({11, 12, 14, 13}));
}

TEST_F(ChannelPanelTest, OnlyAlphaRowsCanBeDragged) {
    for (int row = 0; row < list().count(); ++row) {
        const bool alpha = row == 4 || row == 6;
        EXPECT_EQ(list().item(row)->flags().testFlag(Qt::ItemIsDragEnabled), alpha) << row;
        // With the drop flag off on the items, a drag can land between rows but not on top of one.
        EXPECT_FALSE(list().item(row)->flags().testFlag(Qt::ItemIsDropEnabled)) << row;
    }
}

TEST_F(ChannelPanelTest, TheActionsFollowTheCurrentRow) {
    std::vector<Row> rows = document_rows();
    // Both inserts go in at position 4, so Black ends up at 4, before the quick mask at 5, and the
    // saved rows start at 6.
    rows.insert(rows.begin() + 4, fixed_row(Kind::QuickMask, "Quick Mask", std::nullopt));
    rows.insert(rows.begin() + 4, fixed_row(Kind::Black, "Black"));
    struct Case {
        Row selected;
        std::array<bool, 8> enabled;  // new, save, load, rename, invert, delete, layer, colour layer
    };
    // Rename, invert and delete need an alpha row; a spot row does not allow them. The colour
    // layer needs a single component or plate, and the quick mask leaves only new and save. The
    // empty names do not hinder the match.
    const std::vector<Case> cases{
        {fixed_row(Kind::Composite, ""), {true, true, true, false, false, false, true, false}},
        {fixed_row(Kind::Red, ""), {true, true, true, false, false, false, true, true}},
        {fixed_row(Kind::Black, ""), {true, true, true, false, false, false, true, true}},
        {fixed_row(Kind::QuickMask, ""), {true, true, false, false, false, false, false, false}},
        {saved_row(Kind::Alpha, 11, ""), {true, true, true, true, true, true, true, false}},
        {saved_row(Kind::Spot, 12, ""), {true, true, true, false, false, false, true, false}},
    };
    for (const Case& each : cases) {
        panel.set_rows(rows, each.selected);
        for (std::size_t index = 0; index < actions.size(); ++index) {
            EXPECT_EQ(actions[index]->isEnabled(), each.enabled[index])
                << static_cast<int>(each.selected.kind) << " action " << index;
        }
    }
    panel.set_document_available(false);
    // Creation is allowed again on purpose: without a document the action must stay off all the
    // same.
    panel.set_channel_creation_available(true);
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_FALSE(list().isEnabled());
}

TEST_F(ChannelPanelTest, ShortcutsAndThumbnailsReachTheirRows) {
    panel.set_row_shortcuts({{Kind::Composite, QStringLiteral("Ctrl+2")}, {Kind::Red, QStringLiteral("Ctrl+3")}});
    EXPECT_EQ(panel.row_shortcut(0), QStringLiteral("Ctrl+2"));
    EXPECT_EQ(panel.row_shortcut(1), QStringLiteral("Ctrl+3"));
    EXPECT_TRUE(panel.row_shortcut(2).isEmpty());
    QPixmap thumbnail(42, 30);
    thumbnail.fill(Qt::red);
    panel.set_row_thumbnail(Kind::Green, thumbnail);
    // Equal cache keys mean the row holds the very pixmap that was passed in and not a redrawn
    // one. Row 99 does not exist and gives null results.
    EXPECT_EQ(panel.row_thumbnail(2).cacheKey(), thumbnail.cacheKey());
    EXPECT_TRUE(panel.row_thumbnail(99).isNull());
    EXPECT_TRUE(panel.eye_rect(99).isNull());
    EXPECT_EQ(panel.eye_rect(0).width(), 28);
    // A shortcut survives a refresh with the same rows.
    panel.set_rows(document_rows(), std::nullopt);
    EXPECT_EQ(panel.row_shortcut(1), QStringLiteral("Ctrl+3"));
}

TEST(ThumbnailClickOperation, ShiftAddsAltSubtractsBothIntersect) {
    EXPECT_EQ(thumbnail_click_selection_operation({}), 0);
    EXPECT_EQ(thumbnail_click_selection_operation(Qt::ShiftModifier), 1);
    EXPECT_EQ(thumbnail_click_selection_operation(Qt::AltModifier), 2);
    EXPECT_EQ(thumbnail_click_selection_operation(Qt::ShiftModifier | Qt::AltModifier), 3);
    // Control has no weight of its own here, so the result is the same as for Shift alone.
    EXPECT_EQ(thumbnail_click_selection_operation(Qt::ControlModifier | Qt::ShiftModifier), 1);
}

}  // namespace
}  // namespace velmor::ui
