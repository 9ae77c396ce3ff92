// A smart object's shared filter mask edited on the canvas of the real
// window: targeted from its thumbnail in the Layers panel, filled, inverted
// and committed into the layer's stack; a refused commit puts the pixels back.

#include <gtest/gtest.h>

#include <QLabel>
#include <QStatusBar>
#include <QTest>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/smart_filter_stack.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/pixel_mask_helpers.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/layers/layer_mask_commands.h"
#include "ui/window/smart_objects/smart_filter_stack_edits.h"

namespace velmor::ui {
namespace {

// Opens the smart object PSD in a real window and remembers the id of its layer named "quadrants".
// The id stays 0 when no such layer turns up, so the tests assert that it is not 0 before they use
// it. The harness is declared ahead of the window reference because members are initialised in
// declaration order.
struct SmartFilterMaskWindow : ::testing::Test {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    std::uint64_t layer_id = 0;

    SmartFilterMaskWindow() {
        const std::filesystem::path path = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "smart-object.psd";
        window.open_document_path(QString::fromStdString(path.string()), MainWindow::OpenExisting::Activate,
                                  MainWindow::PdfOpen::AllowViewer, MainWindow::TemplateOpen::AsUntitled);
        for (const Layer& layer : window.document().layers()) {
            if (layer.name() == "quadrants") {
                layer_id = layer.id();
            }
        }
    }
    // Gives the layer a stack with one invert filter and an unlinked mask, through the same commit
    // call the UI code offers, so it may add an undo step of its own. A failed ASSERT here leaves
    // this helper but not the calling test.
    void install() {
        SmartFilterStack stack;
        stack.editable = 1;
        stack.support = 0;
        stack.mask = new_smart_filter_stack_mask(window.document(), window.active_canvas());
        stack.mask.linked = false;
        SmartFilterEntry invert;
        invert.kind = SmartFilterKind::invert;
        stack.entries.push_back(invert);
        ASSERT_TRUE(commit_smart_filter_stack_edit(window, layer_id, std::move(stack), {std::nullopt},
                                                   QStringLiteral("Install"), QString(), SmartFilterCacheEdit::keep));
    }
    CanvasWidget& canvas() { return *window.active_canvas(); }
    const SmartFilterMask& stored_mask() { return window.document().find_layer(layer_id)->smart_filter_stack()->mask; }
    // Expands the stored mask to one buffer of the document's size, so it can be compared byte by
    // byte with the canvas. It is empty when there are no pixels, which is why the test checks for
    // that before comparing.
    std::vector<std::uint8_t> stored() {
        const Document& document = window.document();
        const std::optional<PixelBuffer> pixels =
            materialize_smart_filter_mask(stored_mask(), document.width(), document.height());
        return pixels ? pixels->const_bytes() : std::vector<std::uint8_t>{};
    }
    // The tests compare this count before and after an edit to see how many undo steps it made.
    std::size_t steps() { return window.session().history.undo_states.size(); }
    // Several labels can carry this object name, so the first visible one is taken; null when none
    // is showing.
    QLabel* mask_thumbnail() {
        for (QLabel* label :
             window.layer_list()->findChildren<QLabel*>(QStringLiteral("layerSmartFilterMaskThumbnail"))) {
            if (label->isVisible()) {
                return label;
            }
        }
        return nullptr;
    }
};

TEST_F(SmartFilterMaskWindow, TheThumbnailTargetsTheMaskAndEditsCommitIntoTheStack) {
    ASSERT_NE(layer_id, 0u);
    install();
    QLabel* thumbnail = mask_thumbnail();
    ASSERT_NE(thumbnail, nullptr);
    // A real mouse click, so the targeting runs through the thumbnail's own event handling.
    QTest::mouseClick(thumbnail, Qt::LeftButton, {}, thumbnail->rect().center());
    ASSERT_TRUE(canvas().editing_smart_filter_mask());
    EXPECT_EQ(canvas().smart_filter_mask_owner_id(), std::optional<std::uint64_t>(layer_id));
    EXPECT_EQ(canvas().layer_edit_target(), LayerEditTarget::SmartFilterMask);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Editing Smart Filter mask"));

    const std::vector<std::uint8_t> white = stored();
    ASSERT_FALSE(white.empty());
    const std::vector<std::uint8_t> filtered = window.document().find_layer(layer_id)->pixels().const_bytes();
    // Counted after install(), so the later sums cover the mask edits alone.
    const std::size_t before = steps();
    // The fill changes the canvas's mask; the undo step is expected once the edit is finished on
    // the next line.
    ASSERT_FALSE(canvas().fill_smart_filter_mask(Qt::black, QStringLiteral("Fill")).isNull());
    canvas().finish_smart_filter_mask_edit();
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(stored(), std::vector<std::uint8_t>(white.size(), 0));
    // With the mask at 0 everywhere the invert filter no longer shows, so the layer's rendered
    // pixels must differ from the copy taken before the fill.
    EXPECT_NE(window.document().find_layer(layer_id)->pixels().const_bytes(), filtered) << "the filter is masked out";

    // Inverting twice gives the mask back.
    const std::vector<std::uint8_t> black = stored();
    // Each pass is committed separately: one step for the fill and two for the inversions make
    // before + 3.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_FALSE(canvas().invert_smart_filter_mask(QStringLiteral("Invert")).isNull());
        canvas().finish_smart_filter_mask_edit();
    }
    EXPECT_EQ(steps(), before + 3);
    EXPECT_EQ(stored(), black);

    // A refused commit restores the canvas's pixels and leaves the stack alone.
    canvas().set_smart_filter_mask_committed_hook(
        [](std::uint64_t, const QString&, const PixelBuffer&, const QRegion&) { return false; });
    const std::uint64_t revision = canvas().smart_filter_mask_revision();
    ASSERT_FALSE(canvas().invert_smart_filter_mask(QStringLiteral("Invert")).isNull());
    // Until the edit is finished the canvas shows the inverted mask, black turned to white.
    // Finishing calls the hook, whose false answer must bring the black pixels back.
    EXPECT_EQ(canvas().smart_filter_mask_pixels().const_bytes(), white);
    canvas().finish_smart_filter_mask_edit();
    EXPECT_EQ(canvas().smart_filter_mask_pixels().const_bytes(), black);
    // The revision has to move on although the pixels end as they began, since they changed in
    // between and a reader going by the revision must notice.
    EXPECT_GT(canvas().smart_filter_mask_revision(), revision);
    EXPECT_EQ(stored(), black);
    // The refused edit leaves no undo step, so the count is still the one from the two inversions.
    EXPECT_EQ(steps(), before + 3);

    canvas().clear_smart_filter_mask_edit_target();
    EXPECT_FALSE(canvas().editing_smart_filter_mask());
    EXPECT_EQ(canvas().layer_edit_target(), LayerEditTarget::Content);
}

TEST_F(SmartFilterMaskWindow, AMaskThatCanOnlyBePreservedIsRefused) {
    ASSERT_NE(layer_id, 0u);
    install();
    // The lock value decides: "missing" makes the mask refuse editing, while "external" further
    // down still allows it.
    window.document().find_layer(layer_id)->metadata()["velmor.smart_object.lock"] = "missing";
    EXPECT_FALSE(set_smart_filter_mask_edit_target_ui(window, layer_id, MaskDisplayMode::MaskOverlay, true));
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("This Smart Filter mask can only be preserved, not edited"));
    EXPECT_FALSE(canvas().editing_smart_filter_mask());
    window.document().find_layer(layer_id)->metadata()["velmor.smart_object.lock"] = "external";
    EXPECT_TRUE(set_smart_filter_mask_edit_target_ui(window, layer_id, MaskDisplayMode::MaskHidden, false));
    // The largest canvas that allows editing has 2^26 pixels.
    EXPECT_TRUE(smart_filter_mask_document_editing_supported(8192, 8192));
    // One more row makes 67,117,056 pixels, 8192 above the limit of 67,108,864.
    EXPECT_FALSE(smart_filter_mask_document_editing_supported(8192, 8193));
}

}  // namespace
}  // namespace velmor::ui
