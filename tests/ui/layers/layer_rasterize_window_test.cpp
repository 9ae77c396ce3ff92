// Layer > Rasterize and Rasterize (including layer style) on the real
// window: text, shape and grouped layers become pixels that look the same,
// in one undo step, and the refusals leave no step.

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QStatusBar>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/sample_access.h"
#include "core/vector/vector_content.h"
#include "support/document_flatten.h"
#include "support/text_layer_fixture.h"
#include "support/window_harness.h"
#include "ui/render/document_image.h"
#include "ui/render/render_profile.h"
#include "ui/session/document_session.h"
#include "ui/text/text_layer_render.h"
#include "ui/window/layers/layer_rasterize_commands.h"

namespace velmor::ui {
namespace {

// Runs the rasterize commands on a real main window and checks the layer, the look, the undo
// history and the status text. A test adds a document to the window harness, notes the flattened
// image and the number of undo steps where it needs them, then starts a command by its action or
// by a direct call. The look is compared by the largest channel difference between two flattened
// images. These notes have to be taken after the document is added and before the command runs, or
// they would describe the wrong state.
constexpr int kWidth = 48;
constexpr int kHeight = 32;
// Only the group test uses this format, to show that the command keeps 16-bit layers at their
// depth.
constexpr PixelFormat kRgba16{ColorMode::rgb, BitDepth::u16, 4};

// One row of width times four equal floats is stored in each line of the buffer. Alpha takes the
// same value as the colours, so a layer made with 230 is not fully opaque at 8 bits.
PixelBuffer solid(int width, int height, PixelFormat format, float value) {
    PixelBuffer pixels(width, height, format);
    const std::vector<float> row(static_cast<std::size_t>(width) * 4, value);
    for (int y = 0; y < height; ++y) {
        store_rgba_row(pixels, y, 0, width, deep_domain_for(format.depth), row);
    }
    return pixels;
}

// The distance and size are large enough to carry the shadow past the edge of the text, which the
// layer style test measures.
LayerDropShadow shadow() {
    LayerDropShadow drop;
    drop.enabled = true;
    drop.distance = 3.0f;
    drop.size = 2.0f;
    drop.opacity = 1.0f;
    return drop;
}

// The pixels are a plain 10 by 8 block and are not drawn from the short path, so the layer has a
// raster to show without a render.
Layer shape_layer(std::uint64_t id, const char* name, PixelFormat format) {
    VectorShapeContent content;
    content.path.subpaths.push_back(PathSubpath{{PathAnchor{0, 0, 0, 0, 0, 0}, PathAnchor{4, 4, 4, 4, 4, 4}}});
    Layer layer(id, name, solid(10, 8, format, 120.0f));
    layer.set_vector_shape(std::move(content));
    layer.metadata()["velmor.vector.shape"] = "1";
    // Same size as the pixel block, moved to (4, 6). The layer covers x 4 to 13 and y 6 to 13,
    // inside the 48 by 32 canvas.
    layer.set_bounds(Rect{4, 6, 10, 8});
    return layer;
}

// The id comes from the document, so it cannot clash with its other layers. The returned pointer
// refers to a layer the document owns, so callers read what they need from it before they move the
// document away.
Layer* add_shape(Document& document, const char* name, PixelFormat format) {
    return document.add_layer(shape_layer(document.allocate_layer_id(), name, format));
}

std::size_t undo_steps(MainWindow& window) { return window.session().history.undo_states.size(); }
QString status(MainWindow& window) { return window.statusBar()->currentMessage(); }


// Finds the action by object name. It must be enabled, since trigger() does nothing on a disabled
// action and the test would then fail later for an unclear reason. A failed assertion returns from
// this helper only.
void trigger(MainWindow& window, const char* name) {
    QAction* action = window.findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(action, nullptr) << name;
    ASSERT_TRUE(action->isEnabled()) << name;
    action->trigger();
}

void select(MainWindow& window, const std::vector<std::uint64_t>& ids, std::uint64_t active) {
    window.select_layers_in_layer_list(ids, active, false);
}

// A text layer with a shadow over a paper layer that fills the canvas. The id and bounds of the
// text are noted here because the tests need them after the layer has turned into pixels.
struct TextDocument {
    Document document{kWidth, kHeight, PixelFormat::rgba8()};
    std::uint64_t text = 0;
    Rect text_bounds;
    TextDocument() {
        document.add_pixel_layer("Paper", solid(kWidth, kHeight, PixelFormat::rgba8(), 230.0f));
        Layer* layer = test::add_text_layer(document, "text: Title", 4, 2);
        layer->layer_style().drop_shadows.push_back(shadow());
        // Fill opacity and layer opacity differ, so a test can tell which of them a command has
        // kept.
        layer->set_fill_opacity(0.5f);
        layer->set_opacity(0.8f);
        text = layer->id();
        text_bounds = layer->bounds();
        document.set_active_layer(text);
    }
};

// A text layer with a drop shadow over paper, its look and history noted.
class RasterizeTextWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The document goes in first: the flatten and the step count below are read from the
        // window, not from the local copy.
        harness.add_document(made.document);
        before = test::flatten_rgba64(harness.window().document());
        steps = undo_steps(harness.window());
    }

    test::WindowHarness harness;
    TextDocument made;
    QImage before;
    std::size_t steps = 0;
};

TEST_F(RasterizeTextWindow, RasterizeKeepsTheShadowLiveAndTheLookInOneStep) {
    MainWindow& window = harness.window();
    trigger(window, "layerRasterizeAction");
    const Layer& layer = *window.document().find_layer(made.text);
    EXPECT_EQ(layer.kind(), LayerKind::pixel);
    EXPECT_FALSE(layer_is_text(layer));
    // The "text: " prefix of the fixture's layer name is dropped on rasterizing, and undo below
    // brings it back.
    EXPECT_EQ(layer.name(), "Title");
    // The shadow and both opacities stay live settings. Only the text itself becomes pixels.
    ASSERT_EQ(layer.layer_style().drop_shadows.size(), 1u);
    EXPECT_FLOAT_EQ(layer.fill_opacity(), 0.5f);
    EXPECT_FLOAT_EQ(layer.opacity(), 0.8f);
    EXPECT_EQ(undo_steps(window), steps + 1);
    EXPECT_EQ(status(window), "Rasterized layer");
    // The images have 16-bit channels, where one 8-bit step is 65535 / 255 = 257, so each channel
    // may be off by one such step.
    EXPECT_LE(test::largest_rgba64_difference(before, test::flatten_rgba64(window.document())), 257);

    window.undo();
    const Layer& restored = *window.document().find_layer(made.text);
    EXPECT_TRUE(layer_is_text(restored));
    EXPECT_EQ(restored.name(), "text: Title");
    // Undo takes the step off the list again, so the count is back at its starting value.
    EXPECT_EQ(undo_steps(window), steps);
}

TEST_F(RasterizeTextWindow, RasterizeLayerStyleBakesTheShadowAndSetsFillToOne) {
    MainWindow& window = harness.window();
    trigger(window, "layerRasterizeLayerStyleAction");
    const Layer& layer = *window.document().find_layer(made.text);
    EXPECT_EQ(layer.kind(), LayerKind::pixel);
    // The style must be empty once the shadow is in the pixels, or it would be drawn a second
    // time.
    EXPECT_TRUE(layer.layer_style().empty());
    // The fill opacity of 0.5 is baked in as well, so it goes back to 1. The layer opacity below
    // is not baked and stays at 0.8.
    EXPECT_FLOAT_EQ(layer.fill_opacity(), 1.0f);
    EXPECT_FLOAT_EQ(layer.opacity(), 0.8f);
    EXPECT_EQ(layer.name(), "Title");
    EXPECT_FALSE(layer_is_text(layer));
    EXPECT_EQ(undo_steps(window), steps + 1);
    EXPECT_EQ(status(window), "Rasterized layer style");
    // The shadow now lies in the pixels, below and right of the text.
    const Rect baked = layer.bounds();
    // The noted bounds are those of the text without its shadow, so growth to the right and
    // downwards shows that the shadow was baked.
    EXPECT_GT(baked.x + baked.width, made.text_bounds.x + made.text_bounds.width);
    EXPECT_GT(baked.y + baked.height, made.text_bounds.y + made.text_bounds.height);
    // Twice the tolerance of the plain command: up to 514, or two 8-bit steps.
    EXPECT_LE(test::largest_rgba64_difference(before, test::flatten_rgba64(window.document())), 2 * 257);
}

// Runs both commands on layers they must leave alone. Each case expects its own status text and an
// unchanged number of undo steps.
TEST(LayerRasterizeWindow, RefusalsNameTheReasonAndLeaveNoStep) {
    test::WindowHarness harness;
    Document document(kWidth, kHeight, PixelFormat::rgba8());
    const std::uint64_t plain = document.add_pixel_layer("Plain", solid(kWidth, kHeight, PixelFormat::rgba8(), 90.0f))->id();
    Layer* locked = add_shape(document, "Locked", PixelFormat::rgba8());
    locked->layer_style().drop_shadows.push_back(shadow());
    set_layer_locks_image_pixels(*locked, true);
    // Read before the document is moved into the harness, after which the pointer must not be
    // used.
    const std::uint64_t locked_id = locked->id();
    // Starts at x = 48 + 40 = 88, well past the right edge of the canvas. Such a text layer is
    // refused and stays text, as the last line checks.
    const std::uint64_t outside = test::add_text_layer(document, "Text: Away", kWidth + 40, 2)->id();
    harness.add_document(std::move(document));
    MainWindow& window = harness.window();
    const std::size_t steps = undo_steps(window);
    const struct {
        std::uint64_t layer;
        bool style;
        const char* message;
    } cases[] = {
        {plain, false, "No rasterizable layers selected"},
        {plain, true, "No layer styles to rasterize"},
        {locked_id, false, "Layer pixels are locked."},
        {locked_id, true, "Layer pixels are locked."},
        {outside, false, "No rasterizable layers selected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        select(window, {c.layer}, c.layer);
        // Two neighbouring cases expect the same text, so a message left over from the earlier one
        // could hide a command that says nothing.
        window.statusBar()->clearMessage();
        // The commands are called directly, so the test does not depend on whether the actions are
        // enabled for these layers.
        c.style ? rasterize_active_layer_styles(window) : rasterize_active_layers(window);
        EXPECT_EQ(status(window), c.message);
        EXPECT_EQ(undo_steps(window), steps);
    }
    EXPECT_TRUE(layer_is_text(*window.document().find_layer(outside)));
}

// Selects a group, its child and another shape together. The child is reached in two ways, but the
// whole command still has to make a single undo step.
TEST(LayerRasterizeWindow, AGroupRasterizesItsShapesOnceAndSixteenBitsStaySixteen) {
    test::WindowHarness harness;
    Document document(kWidth, kHeight, kRgba16);
    document.add_pixel_layer("Paper", solid(kWidth, kHeight, kRgba16, 200.0f));
    Layer group(document.allocate_layer_id(), "Group", LayerKind::group);
    // Both ids are taken before the group is moved into the document, as they are needed to select
    // and find the layers later.
    const std::uint64_t group_id = group.id();
    const std::uint64_t inner_id = document.allocate_layer_id();
    group.add_child(shape_layer(inner_id, "Inner", kRgba16));
    document.add_layer(std::move(group));
    const std::uint64_t top = add_shape(document, "Top", kRgba16)->id();
    document.set_active_layer(top);
    harness.add_document(std::move(document));
    MainWindow& window = harness.window();
    const QImage before = test::flatten_rgba64(window.document());
    const std::size_t steps = undo_steps(window);
    select(window, {group_id, inner_id, top}, top);
    trigger(window, "layerRasterizeAction");
    for (const std::uint64_t id : {inner_id, top}) {
        const Layer& layer = *window.document().find_layer(id);
        EXPECT_FALSE(layer_is_vector_shape(layer)) << layer.name();
        EXPECT_EQ(layer.pixels().format().depth, BitDepth::u16) << layer.name();
    }
    // The group is a container and stays one; only the shapes inside and beside it lose their
    // vectors.
    EXPECT_EQ(window.document().find_layer(group_id)->kind(), LayerKind::group);
    EXPECT_EQ(undo_steps(window), steps + 1);
    EXPECT_EQ(status(window), "Rasterized layers");
    // A difference of 1 here is a single 16-bit step, much stricter than the 257 allowed for the
    // 8-bit document.
    EXPECT_LE(test::largest_rgba64_difference(before, test::flatten_rgba64(window.document())), 1);
}

TEST(LayerRasterizeWindow, ConvertToNormalLayerRasterizesASmartObjectEntry) {
    test::WindowHarness harness;
    Document document(kWidth, kHeight, PixelFormat::rgba8());
    const std::uint64_t shape = add_shape(document, "Shape", PixelFormat::rgba8())->id();
    document.set_active_layer(shape);
    harness.add_document(std::move(document));
    MainWindow& window = harness.window();
    QAction* action = window.findChild<QAction*>(QStringLiteral("layerSmartObjectToNormalAction"));
    ASSERT_NE(action, nullptr);
    // The document holds a shape and no smart object, so the action is turned on by hand. A
    // disabled one would ignore the trigger.
    action->setEnabled(true);
    action->trigger();
    EXPECT_FALSE(layer_is_vector_shape(*window.document().find_layer(shape)));
    EXPECT_EQ(status(window), "Rasterized layer");
}

// The Type menu's text conversions join the submenu only for a text layer.
TEST(LayerRasterizeWindow, TheRasterizeSubmenuOffersTheTextConversionsForATextLayer) {
    test::WindowHarness harness;
    TextDocument made;
    const std::uint64_t paper = made.document.layers().front().id();
    harness.add_document(made.document);
    MainWindow& window = harness.window();
    auto* menu = window.findChild<QMenu*>(QStringLiteral("layerRasterizeMenu"));
    ASSERT_NE(menu, nullptr);
    // Sends the menu's signal by hand, so its entries are brought up to date without opening it.
    // The last entry then shows which set the menu offers for the active layer.
    const auto last_entry = [menu] {
        Q_EMIT menu->aboutToShow();
        return menu->actions().isEmpty() ? QString() : menu->actions().back()->text();
    };
    EXPECT_EQ(last_entry(), "Create Work Path");
    // The two text conversions stand last for a text layer, so the one before the end is checked
    // by its index.
    EXPECT_EQ(menu->actions().at(menu->actions().size() - 2)->text(), "Convert to Shape");
    // With the paper layer active the conversions are gone, and the tracing entry is last.
    select(window, {paper}, paper);
    EXPECT_EQ(last_entry(), "Trace Image to Shapes...");
}

}  // namespace
}  // namespace velmor::ui
