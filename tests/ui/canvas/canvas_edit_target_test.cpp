/*
 * Drives a CanvasWidget directly, without a main window, and checks the state that a change of
 * edit target leaves in it: the channel view, the mask display mode, the active document channel
 * and the selected layers. The fixture's canvas works on the fixture's document through a pointer,
 * so selection tests read results from both objects. Other tests record callback calls in local
 * counters or lists and compare them after each step. Steps within a test build on one another, so
 * their order matters.
 */
#include "ui/canvas/canvas_widget.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdint>
#include <vector>

#include "core/model/document.h"
#include "core/model/document_channel.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"

namespace velmor::ui {
namespace {

class EditTargetFixture : public ::testing::Test {
protected:
    // The channel ids 7 (alpha) and 9 (spot) are used again by the document channel test, and the
    // single pixel layer is the one the selection and stroke tests fetch with layers().front().
    // Adding a layer or reusing an id here changes what those tests prove.
    EditTargetFixture() : document(8, 8, PixelFormat::rgba8()) {
        document.add_pixel_layer("paint", PixelBuffer(8, 8, PixelFormat::rgba8()));
        document.add_channel(DocumentChannel(7, "Alpha 1", DocumentChannelKind::alpha, PixelBuffer(8, 8, PixelFormat::gray8())));
        document.add_channel(DocumentChannel(9, "Spot", DocumentChannelKind::spot, PixelBuffer(8, 8, PixelFormat::gray8())));
        canvas.set_document(&document);
    }
    // The document is declared before the canvas, so it is destroyed after it. The canvas was
    // given the document's address and must not outlive it.
    Document document;
    CanvasWidget canvas;
};

// The channel view a target leaves behind, from a given view.
TEST_F(EditTargetFixture, ChannelViewFollowsTheTarget) {
    struct Case {
        ChannelView before;
        LayerEditTarget target;
        ChannelView after;
        MaskDisplayMode mode;
    };
    // The second number of a view is a bit mask. Green is bit 0x02, which 0x03 already contains,
    // so that view stays; blue is 0x04, missing from 0x01, so the view becomes blue alone. The
    // black plate also switches the first number to 1. For the layer mask, a view of two
    // components is kept, while a single one (0x01) widens to all three (0x07).
    const Case cases[] = {
        {{0, 0x03, 0}, LayerEditTarget::GreenComponent, {0, 0x03, 0}, MaskDisplayMode::MaskGrayscale},
        {{0, 0x01, 0}, LayerEditTarget::BlueComponent, {0, 0x04, 0}, MaskDisplayMode::MaskGrayscale},
        {{0, 0x07, 0}, LayerEditTarget::BlackPlate, {1, 0x08, 0}, MaskDisplayMode::MaskGrayscale},
        {{0, 0x03, 0}, LayerEditTarget::LayerMask, {0, 0x03, 0}, MaskDisplayMode::MaskHidden},
        {{0, 0x01, 0}, LayerEditTarget::LayerMask, {0, 0x07, 0}, MaskDisplayMode::MaskHidden},
    };
    for (const Case& c : cases) {
        // A new canvas for each row keeps the view and mask mode of one case from leaking into the
        // next.
        CanvasWidget fresh;
        fresh.set_document(&document);
        fresh.set_channel_view(c.before);
        fresh.set_layer_edit_target(c.target);
        EXPECT_EQ(fresh.layer_edit_target(), c.target);
        EXPECT_EQ(fresh.channel_view(), c.after) << static_cast<int>(c.target);
        EXPECT_EQ(fresh.mask_display_mode(), c.mode) << static_cast<int>(c.target);
    }
    // Back to content from a single component shows the composite, from two keeps them.
    canvas.set_layer_edit_target(LayerEditTarget::RedComponent);
    canvas.set_layer_edit_target(LayerEditTarget::Content);
    EXPECT_EQ(canvas.channel_view(), ChannelView::composite_rgb());
}

TEST_F(EditTargetFixture, InvalidChannelViewsAreIgnored) {
    canvas.set_channel_view({0, 0x02, 0});
    // Each view fails for its own reason: 0x08 lies outside the three component bits 0x01 to 0x04,
    // 0x00 shows nothing, and 0x10 lies outside the four plate bits that go with a first number of
    // 1. The earlier view 0x02 must survive all three.
    for (const ChannelView view : {ChannelView{0, 0x08, 0}, ChannelView{0, 0x00, 0}, ChannelView{1, 0x10, 0}}) {
        canvas.set_channel_view(view);
        EXPECT_EQ(canvas.channel_view(), (ChannelView{0, 0x02, 0}));
    }
    canvas.set_channel_view({1, 0x0F, 0});
    EXPECT_EQ(canvas.channel_view(), (ChannelView{1, 0x0F, 0}));
}

TEST_F(EditTargetFixture, DocumentChannelTargets) {
    // Asking for a hidden mask still gives the grayscale display, while the overlay asked for with
    // channel 9 below is kept as it is.
    canvas.set_document_channel_edit_target(7, MaskDisplayMode::MaskHidden);
    EXPECT_EQ(canvas.layer_edit_target(), LayerEditTarget::DocumentChannel);
    EXPECT_EQ(canvas.mask_display_mode(), MaskDisplayMode::MaskGrayscale);
    EXPECT_TRUE(canvas.editing_document_channel());
    EXPECT_TRUE(canvas.document_channel_is_editable());
    EXPECT_EQ(canvas.active_document_channel_id(), std::optional<std::uint64_t>(7));

    canvas.set_document_channel_edit_target(9, MaskDisplayMode::MaskOverlay);
    EXPECT_EQ(canvas.mask_display_mode(), MaskDisplayMode::MaskOverlay);
    EXPECT_FALSE(canvas.document_channel_is_editable());  // spot channels are not painted

    // No channel has the id 42. The canvas then falls back to editing content, hides the mask
    // display and drops the id 9 it held, instead of keeping the previous channel.
    canvas.set_document_channel_edit_target(42, MaskDisplayMode::MaskOverlay);
    EXPECT_EQ(canvas.layer_edit_target(), LayerEditTarget::Content);
    EXPECT_EQ(canvas.mask_display_mode(), MaskDisplayMode::MaskHidden);
    EXPECT_FALSE(canvas.active_document_channel_id());
}

TEST(CanvasEditTarget, ComponentMappingsAndTokens) {
    struct Case {
        ChannelViewTarget view;
        LayerEditTarget target;
    };
    const Case cases[] = {{{true, 0, 0}, LayerEditTarget::Content},
                          {{false, 0, 0}, LayerEditTarget::RedComponent},
                          {{false, 0, 2}, LayerEditTarget::BlueComponent},
                          {{false, 1, 0}, LayerEditTarget::CyanPlate},
                          {{false, 1, 3}, LayerEditTarget::BlackPlate}};
    // Each row is checked in both directions, so the two mapping functions must stay inverses of
    // each other for these targets.
    for (const Case& c : cases) {
        EXPECT_EQ(CanvasWidget::layer_edit_target_for(c.view), c.target);
        EXPECT_EQ(CanvasWidget::channel_view_target_for(c.target), c.view);
    }
    EXPECT_EQ(CanvasWidget::channel_view_target_for(LayerEditTarget::LayerMask), ChannelViewTarget{});
    EXPECT_EQ(move_auto_select_target_from_token(QStringLiteral("group")), MoveAutoSelectTarget::Group);
    // Tokens are case-sensitive, and one that is not recognised gives Layer.
    EXPECT_EQ(move_auto_select_target_from_token(QStringLiteral("Group")), MoveAutoSelectTarget::Layer);
    EXPECT_EQ(move_auto_select_target_token(MoveAutoSelectTarget::Group), QStringLiteral("group"));
    EXPECT_EQ(move_auto_select_target_token(MoveAutoSelectTarget::Layer), QStringLiteral("layer"));
}

TEST_F(EditTargetFixture, SameToolKeepsStateAndAnotherToolEndsIt) {
    int notified = 0;
    canvas.set_transform_controls_changed_callback([&] { ++notified; });
    canvas.hide_move_transform_box_until_layer_pick();
    EXPECT_EQ(notified, 1);
    // Setting the tool that is already active must neither end the wait for a layer pick nor
    // notify. The change to Move further down shows the opposite, which needs a canvas that starts
    // with some other tool.
    canvas.set_tool(canvas.tool());
    EXPECT_TRUE(canvas.move_transform_box_awaits_layer_pick());
    EXPECT_EQ(notified, 1);
    canvas.set_tool(CanvasTool::Move);
    EXPECT_FALSE(canvas.move_transform_box_awaits_layer_pick());
    EXPECT_EQ(canvas.tool(), CanvasTool::Move);
    EXPECT_EQ(notified, 2);
}

// Hooks: the exclusive document-changed pair, before-edit with and without a
// run, the error status falling back to the plain status, and deselection
// without a window.
TEST_F(EditTargetFixture, HooksAndTheirFallbacks) {
    std::vector<QString> calls;
    canvas.set_before_edit_callback([&](const QString& label) { calls.push_back("edit " + label); });
    canvas.set_edit_run_before_edit_callback(
        [&](const QString& label, std::uint64_t run) { calls.push_back("run " + label + QString::number(run)); });
    // Run 0 means no run and goes to the plain callback. Run 4 goes to the run callback alone,
    // which appends the number and so records "run Nudge4".
    canvas.notify_before_edit(QStringLiteral("Nudge"), 0);
    canvas.notify_before_edit(QStringLiteral("Nudge"), 4);
    canvas.set_status_callback([&](const QString& text) { calls.push_back("status " + text); });
    canvas.report_status_error(QStringLiteral("x"));
    const std::vector<QString> expected{QStringLiteral("edit Nudge"), QStringLiteral("run Nudge4"),
                                        QStringLiteral("status x")};
    EXPECT_EQ(calls, expected);

    int plain = 0;
    int with_reason = 0;
    canvas.set_document_changed_callback([&](DocumentChangeReason) { ++with_reason; });
    // Setting either form of the callback replaces the other, so one notification never reaches
    // both. The counters show it in each direction: first 1 and 0, then 1 and 1.
    canvas.set_document_changed_callback(std::function<void()>([&] { ++plain; }));
    canvas.notify_document_changed(DocumentChangeReason::Edit);
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(with_reason, 0);
    canvas.set_document_changed_callback([&](DocumentChangeReason) { ++with_reason; });
    canvas.notify_document_changed(DocumentChangeReason::Edit);
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(with_reason, 1);

    const std::uint64_t layer_id = document.layers().front().id();
    canvas.request_layer_selection({layer_id}, layer_id);
    EXPECT_EQ(document.active_layer_id(), std::optional<std::uint64_t>(layer_id));
    EXPECT_EQ(canvas.selected_layer_ids(), std::vector<std::uint64_t>{layer_id});
    // The target is moved away from Content first, so that the check after the deselection can
    // show that it was reset.
    canvas.set_layer_edit_target(LayerEditTarget::LayerMask);
    canvas.request_layer_deselection();
    EXPECT_EQ(canvas.layer_edit_target(), LayerEditTarget::Content);
    EXPECT_FALSE(document.active_layer_id());
    EXPECT_TRUE(canvas.selected_layer_ids().empty());
    // The document has one layer and none is active at this point, so there is exactly one choice.
    canvas.select_only_layer_if_none_active();
    EXPECT_EQ(document.active_layer_id(), std::optional<std::uint64_t>(layer_id));
}

TEST_F(EditTargetFixture, StrokeHistoryEventsAndTheGrowthReserve) {
    std::vector<PaintStrokeHistoryEvent> events;
    canvas.set_paint_stroke_history_callback([&](const PaintStrokeHistoryEvent& e) { events.push_back(e); });
    const std::uint64_t layer_id = document.layers().front().id();
    document.set_active_layer(layer_id);
    canvas.set_layer_edit_target(LayerEditTarget::LayerMask);
    // Arming and finishing with no painting in between still gives a pair of events, phase 0 and
    // then phase 1.
    canvas.arm_paint_stroke_history();
    canvas.finish_paint_stroke_history();
    // This stops the test on a wrong count, because the lines below index into the vector.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].phase, 0u);
    EXPECT_EQ(events[0].edit_target_kind, 1u);
    EXPECT_EQ(events[0].layer_id, layer_id);
    EXPECT_EQ(events[1].phase, 1u);

    canvas.set_layer_edit_target(LayerEditTarget::RedComponent);  // strokes there send nothing
    canvas.arm_paint_stroke_history();
    canvas.finish_paint_stroke_history();
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(EditTargetFixture, LockingOverAStaleDisplayTakesNoSnapshot) {
    canvas.set_edit_locked(true);
    EXPECT_TRUE(canvas.edit_locked());
    EXPECT_FALSE(canvas.locked_document_snapshot());  // the display was never rendered
    canvas.set_edit_locked(false);
    // The refresh renders the display, so the next lock has a current picture to go with its
    // snapshot. Unlocking releases the snapshot again.
    canvas.force_refresh();
    canvas.set_edit_locked(true);
    EXPECT_TRUE(canvas.locked_document_snapshot());
    canvas.set_edit_locked(false);
    EXPECT_FALSE(canvas.locked_document_snapshot());
}

}  // namespace
}  // namespace velmor::ui
