// Edit admission on the canvas: which targets and layers are admitted, the
// exact refusals, and when the undo snapshot is taken.

#include <gtest/gtest.h>

#include <QStringList>

#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/document_channel.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "support/qt_print.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

// Reads and writes the canvas's internal quick mask and edit target directly, so a test can start
// from a given state without the calls that would normally lead there.
struct CanvasWidgetTestAccess {
    static void set_quick_mask_active(CanvasWidget& canvas, bool on) { canvas.quick_mask_.active = on; }
    static const QString& quick_mask_label(const CanvasWidget& canvas) { return canvas.quick_mask_.pending_label; }
    // Target and channel id are stored as a pair, and nothing here checks that they exist.
    // EditTargets relies on that to ask for channel 999 and for a mask the layer doesn't have.
    static void set_edit_target(CanvasWidget& canvas, LayerEditTarget target, std::uint64_t channel) {
        canvas.edit_target_ = target;
        canvas.edited_channel_id_ = channel;
    }
};

namespace {

using Access = CanvasWidgetTestAccess;

// A canvas whose hooks record the snapshots and the errors.
struct Admission {
    // The canvas gets the address of the document member and both hooks capture this, so the
    // object has to stay where it was built. The document is moved in first; a caller must finish
    // preparing it beforehand or change it later through the member.
    explicit Admission(Document doc) : document(std::move(doc)) {
        canvas.set_document(&document);
        canvas.set_before_edit_callback([this](const QString& label) { snapshots << label; });
        canvas.set_error_status_callback([this](const QString& text) { errors << text; });
    }
    // Declared before the canvas so that it is constructed earlier and destroyed later than the
    // widget that was given its address.
    Document document;
    CanvasWidget canvas;
    QStringList snapshots;
    QStringList errors;
};

// Builds an 8×8 document with one active layer. The marker is a metadata key; the tests vary the
// key and keep the value "x", so it is the key that turns a pixel layer into a text or smart
// object layer for the admission check.
Document one_layer(PixelFormat format, const char* marker = nullptr) {
    Document document(8, 8, PixelFormat::rgba8());
    Layer* layer = document.add_pixel_layer("Layer", PixelBuffer(8, 8, format));
    if (marker != nullptr) {
        layer->metadata()[marker] = "x";
    }
    // Admission is judged on the active layer, so it is set explicitly here. Without one, the
    // refusal would be about selecting a layer and not about its format or marker.
    document.set_active_layer(layer->id());
    return document;
}

TEST(CanvasEditAdmission, LayersAreAdmittedOrRefusedWithTheirMessages) {
    // Depth alone doesn't refuse a layer: rgb16 is admitted although the refusal text speaks of
    // 8-bit layers. Gray is refused with one channel and with two, and a marker refuses even an
    // rgba8 layer.
    const struct {
        PixelFormat format;
        const char* marker;
        const char* message;  // null: admitted
    } cases[] = {
        {PixelFormat::rgba8(), nullptr, nullptr},
        {PixelFormat::rgb16(), nullptr, nullptr},
        {PixelFormat::gray8(), nullptr, "Select an editable 8-bit pixel layer first"},
        {PixelFormat{ColorMode::gray, BitDepth::u8, 2}, nullptr, "Select an editable 8-bit pixel layer first"},
        {PixelFormat::rgba8(), "velmor.text", "Select a normal pixel layer before painting on text"},
        {PixelFormat::rgba8(), "velmor.smart_object",
         "Smart object contents can't be painted. Rasterize the layer to edit its pixels."},
    };
    for (const auto& c : cases) {
        // A new Admission for each case starts with empty lists, so the exact comparisons below
        // count only this case's calls.
        Admission a(one_layer(c.format, c.marker));
        // The probe reports the same and never takes a snapshot.
        EXPECT_EQ(a.canvas.can_begin_edit(QStringLiteral("Brush stroke")), c.message == nullptr);
        EXPECT_TRUE(a.snapshots.isEmpty());
        EXPECT_EQ(a.canvas.begin_edit(QStringLiteral("Brush stroke")), c.message == nullptr);
        // Passing false asks for the verdict without a report. It must agree with begin_edit, yet
        // add nothing to the errors compared below.
        EXPECT_EQ(a.canvas.can_begin_pixel_edit(false), c.message == nullptr);
        if (c.message == nullptr) {
            // One entry, carrying the label given to begin_edit: the two probes around it leave
            // the undo history alone.
            EXPECT_EQ(a.snapshots, QStringList{QStringLiteral("Brush stroke")});
            EXPECT_TRUE(a.errors.isEmpty());
        } else {
            EXPECT_TRUE(a.snapshots.isEmpty()) << c.message;
            // The message appears twice because can_begin_edit and begin_edit each report once. A
            // third copy would mean that can_begin_pixel_edit(false) had spoken.
            EXPECT_EQ(a.errors, (QStringList{QString::fromUtf8(c.message), QString::fromUtf8(c.message)}));
        }
    }
}

TEST(CanvasEditAdmission, LocksPromptsAndMissingLayers) {
    Document locked = one_layer(PixelFormat::rgba8());
    // The lock is set while the document is still a local; after the move below it must be reached
    // through a.document.
    locked.find_layer(*locked.active_layer_id())->set_lock_flags(kLayerLockImagePixels);
    Admission a(std::move(locked));
    EXPECT_FALSE(a.canvas.begin_edit(QStringLiteral("Erase")));
    EXPECT_EQ(a.errors, QStringList{QStringLiteral("Layer pixels are locked.")});

    // With the prompt hook a smart object asks instead of reporting.
    Admission smart(one_layer(PixelFormat::rgba8(), "velmor.smart_object"));
    std::vector<std::uint64_t> prompted;
    smart.canvas.set_smart_object_paint_prompt_callback([&](std::uint64_t id) { prompted.push_back(id); });
    // The edit is still refused when the prompt hook is set. Only the way the user hears of it
    // changes: one call with the active layer's id, and no error text.
    EXPECT_FALSE(smart.canvas.begin_edit(QStringLiteral("Brush stroke")));
    EXPECT_TRUE(smart.errors.isEmpty());
    EXPECT_EQ(prompted, std::vector<std::uint64_t>{*smart.document.active_layer_id()});
    EXPECT_FALSE(smart.canvas.can_begin_pixel_edit(false));  // silent: no prompt either
    EXPECT_EQ(prompted.size(), 1u);

    // Two layers and none active: the message names the tool; the pen's eraser end names the Eraser.
    Document two(8, 8, PixelFormat::rgba8());
    two.add_pixel_layer("A", PixelBuffer(8, 8, PixelFormat::rgba8()));
    two.add_pixel_layer("B", PixelBuffer(8, 8, PixelFormat::rgba8()));
    // Cleared explicitly, so the case holds whether or not adding a layer makes it active.
    two.clear_active_layer();
    Admission none(std::move(two));
    none.canvas.set_tool(CanvasTool::Brush);
    EXPECT_FALSE(none.canvas.begin_edit(QStringLiteral("Brush stroke")));
    CanvasWidget::PenInputSample eraser_end;
    // This pointer type makes the effective tool the Eraser while the selected tool stays Brush,
    // as the check on effective_tool_for_input confirms.
    eraser_end.pointer_type = 2;
    none.canvas.set_pen_input_sample(eraser_end);
    EXPECT_EQ(none.canvas.effective_tool_for_input(), CanvasTool::Eraser);
    EXPECT_FALSE(none.canvas.can_begin_edit(QStringLiteral("Brush stroke")));
    // The first text comes from begin_edit with the Brush, the second from the probe with the
    // eraser end. Both calls pass the label "Brush stroke", so the name in the message follows the
    // effective tool and not the label.
    EXPECT_EQ(none.errors, (QStringList{QStringLiteral("Brush: select a layer first"),
                                        QStringLiteral("Eraser: select a layer first")}));
    EXPECT_TRUE(none.snapshots.isEmpty());
}

TEST(CanvasEditAdmission, EditTargets) {
    Document document = one_layer(PixelFormat::rgba8());
    // Ids come from the document, and the table below needs them after the document has been
    // moved, so they are kept in locals.
    const std::uint64_t alpha = document.allocate_channel_id();
    document.add_channel(DocumentChannel(alpha, "Alpha 1", DocumentChannelKind::alpha, PixelBuffer(8, 8, PixelFormat::gray8())));
    const std::uint64_t spot = document.allocate_channel_id();
    document.add_channel(DocumentChannel(spot, "Spot", DocumentChannelKind::spot, PixelBuffer(8, 8, PixelFormat::gray8())));
    Admission a(std::move(document));
    // The layer is an ordinary rgba8 one that would be admitted by itself, so each refusal here is
    // due to the edit target. The LayerMask case fails because one_layer attaches no mask.
    const struct {
        LayerEditTarget target;
        std::uint64_t channel;
        const char* message;
    } cases[] = {
        {LayerEditTarget::DocumentChannel, alpha, nullptr},
        {LayerEditTarget::DocumentChannel, spot, "Spot channels are read-only"},
        {LayerEditTarget::DocumentChannel, 999, "Select a saved channel to edit"},
        {LayerEditTarget::RedComponent, 0, "Color component channels are read-only"},
        {LayerEditTarget::VectorMask, 0, "Vector masks are edited with the pen and path tools"},
        {LayerEditTarget::LayerMask, 0, "Select a layer mask to edit"},
    };
    for (const auto& c : cases) {
        Access::set_edit_target(a.canvas, c.target, c.channel);
        // All cases share one Admission, so what the previous case recorded has to be dropped
        // before the counts are checked.
        a.snapshots.clear();
        a.errors.clear();
        EXPECT_EQ(a.canvas.begin_edit(QStringLiteral("Edit")), c.message == nullptr) << static_cast<int>(c.target);
        EXPECT_EQ(a.snapshots.size(), c.message == nullptr ? 1 : 0) << static_cast<int>(c.target);
        EXPECT_EQ(a.errors, c.message == nullptr ? QStringList() : QStringList{QString::fromUtf8(c.message)});
    }
}

TEST(CanvasEditAdmission, QuickMaskKeepsTheFirstSnapshotOfAGesture) {
    // A gray8 layer is refused in the first test. Using it here shows that an active quick mask is
    // decided before the layer's format is looked at.
    Admission a(one_layer(PixelFormat::gray8()));  // the layer is never consulted in quick mask
    Access::set_quick_mask_active(a.canvas, true);
    EXPECT_TRUE(a.canvas.can_begin_edit(QStringLiteral("Probe")));
    // A probe must not leave a label behind, or the later "First" would be taken for a second edit
    // and ignored.
    EXPECT_TRUE(Access::quick_mask_label(a.canvas).isEmpty());
    EXPECT_TRUE(a.canvas.begin_edit(QStringLiteral("First")));
    // A repeated begin is admitted but doesn't replace the pending label, so a gesture made of
    // several edits is undone under the name it started with.
    EXPECT_TRUE(a.canvas.begin_edit(QStringLiteral("Second")));
    EXPECT_EQ(Access::quick_mask_label(a.canvas), QStringLiteral("First"));
    EXPECT_TRUE(a.snapshots.isEmpty());  // the selection history takes it, not the hook
    EXPECT_TRUE(a.errors.isEmpty());
}

}  // namespace
}  // namespace velmor::ui
