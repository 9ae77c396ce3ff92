// The Layer menu's vector mask commands and the Layers row's vector mask
// link on the real window: which layers take a mask, one undo step per
// command, none for a refusal or a change to the state already held.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QStatusBar>
#include <QToolButton>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/document_path.h"
#include "core/model/layer.h"
#include "core/vector/vector_content.h"
#include "formats/psd/psd_external_tools.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_edit_target.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/layers/layer_mask_commands.h"

namespace velmor::ui {
namespace {

// Runs the vector mask commands on a real window and checks the masks, edit target, status text
// and undo steps they leave. SetUp() opens a document of five layers with known ids; tests pick
// layers with select(), or start on layer 1, and fire actions by name through trigger(). Most
// compare steps() with a count taken beforehand, so a command on several layers must add one step
// and a refusal none. Masks, paths and blocks that a test prepares are written straight into the
// document, outside the undo history. The last test saves a PSD and has psd-tools read the masks
// back.
constexpr int kSide = 16;

PixelBuffer opaque() {
    PixelBuffer pixels(kSide, kSide, PixelFormat::rgba8());
    pixels.clear(255);
    return pixels;
}

// Corner to corner with straight sides, closed explicitly; square(4, 12) covers pixels 4 to 11 in
// both directions.
VectorPath square(double from, double to) {
    PathSubpath subpath;
    for (const auto& [x, y] : {std::pair{from, from}, {to, from}, {to, to}, {from, to}}) {
        subpath.anchors.push_back(PathAnchor{x, y, x, y, x, y});
    }
    subpath.closed = true;
    VectorPath path;
    path.subpaths.push_back(std::move(subpath));
    return path;
}

// Three pixel layers (ids 1 to 3), a shape layer (4) and a group (5).
Document layers_document() {
    // Ids follow the order of adding, and the tests use them as plain numbers, so a layer inserted
    // in between would shift the ones after it.
    Document document(kSide, kSide, PixelFormat::rgba8());
    for (const char* name : {"One", "Two", "Three"}) {
        document.add_pixel_layer(name, opaque());
    }
    Layer* shape = document.add_pixel_layer("Shape", opaque());
    VectorShapeContent content;
    content.path = square(2, 10);
    shape->set_vector_shape(std::move(content));
    shape->metadata()["velmor.vector.shape"] = "1";
    document.add_layer(Layer(document.allocate_layer_id(), "Group", LayerKind::group));
    // Set last, so a test that selects nothing works on layer 1.
    document.set_active_layer(1);
    return document;
}

class VectorMaskWindow : public ::testing::Test {
protected:
    void SetUp() override { harness_.add_document(layers_document()); }

    MainWindow& window() { return harness_.window(); }
    // The id must exist, as the result is dereferenced unchecked. The layer is looked up anew on
    // each call, so a read after a command or an undo sees the current document.
    Layer& layer(std::uint64_t id) { return *window().document().find_layer(id); }
    std::size_t steps() { return window().session().history.undo_states.size(); }
    QString status() { return window().statusBar()->currentMessage(); }
    void select(const std::vector<std::uint64_t>& ids, std::uint64_t active) {
        window().select_layers_in_layer_list(ids, active, false);
    }
    // The action has to be enabled even where the command will refuse: refusals in these tests
    // arrive as status text, not as a greyed-out action. A failed ASSERT leaves only this helper,
    // so the calling test is marked failed but runs on.
    void trigger(const char* name) {
        QAction* action = window().findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        ASSERT_TRUE(action->isEnabled()) << name;
        action->trigger();
    }
    LayerEditTarget edit_target() { return window().active_canvas()->layer_edit_target(); }

    test::WindowHarness harness_;
};

TEST_F(VectorMaskWindow, RevealAndHideAllMakeEmptyPathsOnLayersWithoutVectorContent) {
    const std::size_t before = steps();
    // A shape layer already holds a vector path of its own and is turned away with advice, leaving
    // neither mask nor step.
    select({4}, 4);
    trigger("layerVectorMaskRevealAllAction");
    EXPECT_EQ(status(), "Put shape layers in a group and apply the vector mask to that group.");
    EXPECT_EQ(layer(4).vector_mask(), nullptr);
    EXPECT_EQ(steps(), before);

    select({5}, 5);
    trigger("layerVectorMaskRevealAllAction");
    ASSERT_NE(layer(5).vector_mask(), nullptr);
    // Reveal All and Hide All both make a mask with no subpaths; the inverted flag alone tells
    // them apart. Not inverted, an empty path shows the whole layer, and inverted it hides it.
    EXPECT_TRUE(layer(5).vector_mask()->path.subpaths.empty());
    EXPECT_FALSE(layer(5).vector_mask()->inverted);
    // The new mask becomes the edit target, which fits the message's invitation to draw a path
    // next.
    EXPECT_EQ(edit_target(), LayerEditTarget::VectorMask);
    EXPECT_EQ(status(), "Added a vector mask. Draw a path or shape with the Pen or a shape tool to mask the layer");
    EXPECT_EQ(steps(), before + 1);

    select({2}, 2);
    trigger("layerVectorMaskHideAllAction");
    ASSERT_NE(layer(2).vector_mask(), nullptr);
    EXPECT_TRUE(layer(2).vector_mask()->path.subpaths.empty());
    EXPECT_TRUE(layer(2).vector_mask()->inverted);
    EXPECT_EQ(layer(2).vector_mask()->density, 255);
    EXPECT_EQ(steps(), before + 2);
}

TEST_F(VectorMaskWindow, SeveralSelectedLayersTakeMasksInOneStepAndAMaskedLayerRefuses) {
    // Layer 2 has its mask before the command runs, so the mixed selection below holds two layers
    // that can take one and one that cannot.
    layer(2).set_vector_mask(LayerVectorMask{});
    const std::size_t before = steps();
    select({1, 2, 3}, 1);
    trigger("layerVectorMaskRevealAllAction");
    EXPECT_NE(layer(1).vector_mask(), nullptr);
    EXPECT_NE(layer(3).vector_mask(), nullptr);
    // Two layers were changed by one command, and the layer already masked neither blocked it nor
    // added a step.
    EXPECT_EQ(steps(), before + 1);

    // Selected alone, the masked layer leaves the command no target, so it refuses.
    select({2}, 2);
    trigger("layerVectorMaskRevealAllAction");
    EXPECT_EQ(status(), "The active layer already has a vector mask");
    EXPECT_EQ(steps(), before + 1);

    // The active layer outside the selection acts alone.
    layer(1).clear_vector_mask();
    layer(3).clear_vector_mask();
    select({1, 3}, 1);
    // Changes the active layer in the document without touching the list, where rows 1 and 3 stay
    // selected. Those two have no mask by now, so a delete that followed the selection would find
    // nothing to remove.
    window().document().set_active_layer(2);
    trigger("layerVectorMaskDeleteAction");
    EXPECT_EQ(layer(2).vector_mask(), nullptr);
    EXPECT_EQ(steps(), before + 2);
}

TEST_F(VectorMaskWindow, CurrentPathWantsAWorkPathAndCopiesIt) {
    const std::size_t before = steps();
    // No work path exists yet, so the command refuses before it touches layer 1.
    trigger("layerVectorMaskCurrentPathAction");
    EXPECT_EQ(status(), "Draw a work path first");
    EXPECT_EQ(layer(1).vector_mask(), nullptr);
    EXPECT_EQ(steps(), before);

    Document& document = window().document();
    // Added directly to the document, which leaves the undo count as it was, so the step counted
    // below is the command's alone.
    document.add_path(DocumentPath(7, "Work Path", DocumentPathKind::work, square(4, 12)));
    trigger("layerVectorMaskCurrentPathAction");
    ASSERT_NE(layer(1).vector_mask(), nullptr);
    EXPECT_EQ(layer(1).vector_mask()->path.subpaths.size(), 1u);
    EXPECT_EQ(layer(1).vector_mask()->path.subpaths[0].anchors.size(), 4u);
    EXPECT_FALSE(layer(1).vector_mask()->inverted);
    // The mask raster follows the path: inside covered, outside not.
    const LayerVectorMask& mask = *layer(1).vector_mask();
    // The raster must not be empty before a pixel is read from it.
    ASSERT_FALSE(mask.raster.empty());
    // The raster has its own origin, so canvas coordinates are shifted by its bounds: with an
    // origin of (4, 4), canvas pixel (8, 8) would be read at (4, 4). That pixel lies in the middle
    // of the path.
    EXPECT_EQ(mask.raster.pixel(8 - mask.raster_bounds.x, 8 - mask.raster_bounds.y)[0], 255);
    EXPECT_EQ(status(), "Added a vector mask");
    EXPECT_EQ(steps(), before + 1);
}

TEST_F(VectorMaskWindow, DeleteDropsTheKeptMaskBlocksOnly) {
    layer(1).set_vector_mask(LayerVectorMask{});
    // Blocks for the vector mask are mixed with others, so the check below covers both which ones
    // go and that the rest keep their order.
    for (const char* key : {"lyid", "vmsk", "luni", "vsms", "shmd"}) {
        layer(1).unknown_psd_blocks().push_back(UnknownPsdBlock{key, {1, 2}});
    }
    // Starts on the mask so that the return to Content after the delete is a real change; the
    // target may not stay on a mask that no longer exists.
    window().active_canvas()->set_layer_edit_target(LayerEditTarget::VectorMask);
    const std::size_t before = steps();
    trigger("layerVectorMaskDeleteAction");
    EXPECT_EQ(layer(1).vector_mask(), nullptr);
    std::vector<std::string> keys;
    for (const UnknownPsdBlock& block : layer(1).unknown_psd_blocks()) {
        keys.push_back(block.key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"lyid", "luni", "shmd"}));
    EXPECT_EQ(edit_target(), LayerEditTarget::Content);
    EXPECT_EQ(status(), "Deleted the vector mask");
    EXPECT_EQ(steps(), before + 1);

    // With the mask gone, the same command now refuses and adds no step.
    trigger("layerVectorMaskDeleteAction");
    EXPECT_EQ(status(), "The active layer has no vector mask");
    EXPECT_EQ(steps(), before + 1);
}

TEST_F(VectorMaskWindow, DisableFollowsTheFirstTargetAndAnUnchangedStateLeavesNoStep) {
    LayerVectorMask disabled;
    disabled.disabled = true;
    layer(1).set_vector_mask(disabled);
    layer(2).set_vector_mask(disabled);
    select({1, 2}, 1);
    const std::size_t before = steps();
    // Asks for the state both masks already have, so nothing changes and no step is added.
    set_active_layer_vector_mask_disabled(window(), true, MaskCommandScope::SelectedLayers);
    EXPECT_EQ(steps(), before);
    // The action toggles instead of setting a fixed state: both masks start disabled, so the first
    // trigger enables them and the second disables them again, with one step each for the pair.
    trigger("layerVectorMaskDisableAction");
    EXPECT_FALSE(layer(1).vector_mask()->disabled);
    EXPECT_FALSE(layer(2).vector_mask()->disabled);
    EXPECT_EQ(status(), "Enabled the vector mask");
    trigger("layerVectorMaskDisableAction");
    EXPECT_TRUE(layer(1).vector_mask()->disabled);
    EXPECT_TRUE(layer(2).vector_mask()->disabled);
    EXPECT_EQ(status(), "Disabled the vector mask");
    EXPECT_EQ(steps(), before + 2);
    // Takes back only the second toggle, which returns the masks to enabled, not to their initial
    // disabled state.
    window().undo();
    EXPECT_FALSE(layer(1).vector_mask()->disabled);
}

TEST_F(VectorMaskWindow, RasterizeBakesIntoTheLayerMaskAndDropsADisabledMask) {
    // A disabled mask goes and the layer mask stays as it was.
    LayerMask kept;
    // Smaller than the canvas and filled with 77, so a bake would show in both the bounds and the
    // pixel value.
    kept.bounds = Rect{0, 0, 4, 4};
    kept.pixels = PixelBuffer(4, 4, PixelFormat::gray8());
    kept.pixels.clear(77);
    layer(1).set_mask(kept);
    LayerVectorMask disabled;
    // The path is a real one, so it would have changed the layer mask had the disabled flag been
    // ignored.
    disabled.path = square(4, 12);
    disabled.disabled = true;
    layer(1).set_vector_mask(disabled);
    const std::size_t before = steps();
    trigger("layerVectorMaskRasterizeAction");
    EXPECT_EQ(layer(1).vector_mask(), nullptr);
    ASSERT_TRUE(layer(1).mask());
    EXPECT_EQ(layer(1).mask()->bounds, (Rect{0, 0, 4, 4}));
    EXPECT_EQ(layer(1).mask()->pixels.pixel(1, 1)[0], 77);
    // Dropping a disabled mask still changes the layer and therefore counts as a step.
    EXPECT_EQ(steps(), before + 1);

    select({2}, 2);
    LayerVectorMask live;
    live.path = square(4, 12);
    // This mask is enabled and layer 2 has no layer mask, so the command has to create one.
    layer(2).set_vector_mask(live);
    trigger("layerVectorMaskRasterizeAction");
    EXPECT_FALSE(layer(2).vector_mask());
    EXPECT_TRUE(layer(2).mask());
    EXPECT_EQ(status(), "Rasterized the vector mask into the layer mask");
    EXPECT_EQ(steps(), before + 2);
}

TEST_F(VectorMaskWindow, RasterizeAfterCurrentPathHidesOutsideThePath) {
    window().document().add_path(DocumentPath(7, "Work Path", DocumentPathKind::work, square(4, 12)));
    trigger("layerVectorMaskCurrentPathAction");
    // Checked first so that the move to LayerMask at the end is known to come from rasterizing.
    // Deleting a vector mask falls back to Content, but here a layer mask remains to be edited.
    ASSERT_EQ(edit_target(), LayerEditTarget::VectorMask);
    trigger("layerVectorMaskRasterizeAction");
    EXPECT_EQ(layer(1).vector_mask(), nullptr);
    ASSERT_TRUE(layer(1).mask());
    // The baked mask starts at the canvas origin, so these are canvas coordinates: (8, 8) lies
    // inside the square from 4 to 12 and (1, 1) outside it.
    EXPECT_EQ(layer(1).mask()->pixels.pixel(8, 8)[0], 255);
    EXPECT_EQ(layer(1).mask()->pixels.pixel(1, 1)[0], 0);
    EXPECT_EQ(edit_target(), LayerEditTarget::LayerMask);
}

TEST_F(VectorMaskWindow, TheRowsLinkButtonUnlinksAndLinksTheVectorMask) {
    layer(3).set_vector_mask(LayerVectorMask{});
    // The mask was set behind the list's back, so the row has to be refreshed before it can offer
    // the link button.
    window().refresh_layer_list();
    const std::size_t before = steps();
    // Finds the button afresh for each use, since a click may rebuild the row and leave an earlier
    // pointer dangling. A missing row, widget or button gives null.
    const auto button = [this]() -> QToolButton* {
        LayerListWidget* list = window().layer_list();
        QListWidgetItem* item = layer_row_item(list, 3);
        QWidget* row = item != nullptr ? list->itemWidget(item) : nullptr;
        return row != nullptr ? row->findChild<QToolButton*>(QStringLiteral("layerVectorMaskLinkButton")) : nullptr;
    };
    ASSERT_NE(button(), nullptr);
    // Checked means linked, and a new mask starts out linked.
    EXPECT_TRUE(button()->isChecked());
    button()->click();
    QApplication::processEvents();
    EXPECT_TRUE(layer(3).vector_mask()->unlinked);
    // The click also makes layer 3 active, although layer 1 was active until then.
    EXPECT_EQ(window().document().active_layer_id(), std::optional<std::uint64_t>(3));
    EXPECT_EQ(status(), "Layer and vector mask unlinked");
    EXPECT_EQ(steps(), before + 1);
    ASSERT_NE(button(), nullptr);
    button()->click();
    QApplication::processEvents();
    EXPECT_FALSE(layer(3).vector_mask()->unlinked);
    EXPECT_EQ(status(), "Layer and vector mask linked");
    EXPECT_EQ(steps(), before + 2);

    // The scripted command on a layer without a vector mask reports it.
    select({2}, 2);
    // Calls the command's function directly, with no button involved, because a layer without a
    // vector mask has nothing to link.
    set_active_layer_vector_mask_linked(window(), false, MaskCommandScope::ActiveLayer);
    EXPECT_EQ(status(), "The active layer has no vector mask");
    EXPECT_EQ(steps(), before + 2);
}

// What psd-tools reads of each layer: name, whether it has a raster mask
// and its default colour, and the knots of each vector mask subpath.
constexpr const char* kListMasks = R"(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag
psd = PSDImage.open(sys.argv[1])
for record in psd._record.layer_and_mask_information.layer_info.layer_records:
    name = record.tagged_blocks.get_data(Tag.UNICODE_LAYER_NAME, record.name)
    mask = record.mask_data
    raster = 'mask=%d' % mask.background_color if mask is not None and mask.right > mask.left else 'mask=none'
    vector = record.tagged_blocks.get_data(Tag.VECTOR_MASK_SETTING1) or \
        record.tagged_blocks.get_data(Tag.VECTOR_MASK_SETTING2)
    knots = [str(len(p)) for p in vector.path if hasattr(p, 'operation')] if vector is not None else []
    print('%s|%s|vector=%s' % (name, raster, ','.join(knots) if vector is not None else 'none'))
)";

TEST_F(VectorMaskWindow, ASavedPsdKeepsTheLayerMaskAndTheVectorMaskForPsdTools) {
    // Sets up one layer of each sort: layer 1 with only a vector mask, layer 2 with only a layer
    // mask and layer 3 with neither, so a mask written to the wrong layer shows up.
    window().document().add_path(DocumentPath(7, "Work Path", DocumentPathKind::work, square(4, 12)));
    trigger("layerVectorMaskCurrentPathAction");
    select({2}, 2);
    // This goes through the harness by command id, whereas the fixture's own trigger() finds an
    // action by its object name.
    harness_.trigger(QStringLiteral("layer.add_mask"));
    ASSERT_TRUE(layer(2).mask());
    const std::filesystem::path path = psd::testing::scratch() / "vector_mask_window.psd";
    MainWindow::SaveToPathPolicy policy;
    // A prompt would wait for an answer that nobody gives here.
    policy.no_prompts = true;
    policy.as_copy = true;
    ASSERT_TRUE(window().save_document_to_path(QString::fromStdString(path.string()), std::nullopt, policy));
    // The path goes into a shell command line and is quoted for that.
    const psd::testing::ToolOutput output =
        psd::testing::run_python("list_masks.py", kListMasks, psd::testing::shell_quoted(path));
    // Without a clean exit there are no lines to compare, so the test stops and shows the script's
    // output.
    ASSERT_EQ(output.status, 0) << output.text;
    const std::vector<std::string> lines = psd::testing::lines_of(output.text);
    // The separator is part of the match, so a name that merely begins the same way isn't taken.
    // If no line matches, the empty string makes the comparison fail.
    const auto line_of = [&lines](const std::string& name) {
        for (const std::string& line : lines) {
            if (line.rfind(name + "|", 0) == 0) {
                return line;
            }
        }
        return std::string();
    };
    // One subpath with four knots, matching the square's four corners; a second subpath would add
    // another number after a comma.
    EXPECT_EQ(line_of("One"), "One|mask=none|vector=4") << output.text;
    // 255 is the layer mask's default colour, so the area outside its bounds stays visible.
    EXPECT_EQ(line_of("Two"), "Two|mask=255|vector=none") << output.text;
    EXPECT_EQ(line_of("Three"), "Three|mask=none|vector=none") << output.text;
}

}  // namespace
}  // namespace velmor::ui
