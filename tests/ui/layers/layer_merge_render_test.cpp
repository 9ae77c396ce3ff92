// Merged pixels against the compositor's own flatten of the same layers
// (files from an independent PSD writer, 8 and 16 bits), the worker road
// against the direct one, and what a merge keeps of its sources.

#include "ui/layers/layer_merge_render.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "core/model/layer_effects_reference.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_style.h"
#include "core/vector/vector_content.h"
#include "core/model/pixel_format.h"
#include "formats/flatten.h"
#include "formats/psd/document_reader.h"
#include "render/compositor.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {
namespace {

// Renders merge plans to documents and compares the result with a reference. The bitmap tests read
// a fixture, plan a merge of its top-level layers, render it and compare bytes with a flatten of
// the untouched source. A second route does the same work with a preparation callback and an
// optional canvas, and has to give the same pixels. The remaining tests build documents by hand to
// check which properties a single-vector result keeps and how hidden, clipped and locked layers
// fare in merge copies and Merge Visible.
Document open_fixture(const char* name, bool deep) {
    // The caller's choice of depth goes in as the last read option. The 16-bit test depends on it
    // and asserts the document's depth before going on.
    return psd::DocumentIo::read_file(std::string(VELMOR_TEST_DATA_DIR) + "/psd/" + name,
                                      psd::ReadOptions{true, false, true, nullptr, deep});
}

// Lists the outermost layers only, in stack order. Layers inside a group are not listed, as the
// group's own id stands for them in a selection.
std::vector<std::uint64_t> top_level_ids(const Document& document) {
    std::vector<std::uint64_t> ids;
    for (const Layer& layer : document.layers()) {
        ids.push_back(layer.id());
    }
    return ids;
}

// Turns off kept vectors and plans in place, with the whole top level selected, so the sources can
// end up in one bitmap layer.
LayerMergePlan merge_everything(const Document& document) {
    LayerMergeOptions options;
    options.keep_vectors = false;
    return plan_layer_merge(document, top_level_ids(document), options, false);
}

// The merged layer's pixels must equal the flatten's over the layer's bounds.
void expect_same_pixels(const Layer& merged, const PixelBuffer& flat) {
    // The formats must agree before any bytes are compared, because the row length is worked out
    // from the flatten's format alone. An assertion that fails here leaves only this helper, and
    // the calling test goes on.
    ASSERT_EQ(merged.pixels().format(), flat.format());
    const Rect bounds = merged.bounds();
    // Width times channels times bytes per channel: a row 10 pixels wide with 4 channels is 40
    // bytes at 8 bits and 80 at 16. Depths other than u16 are counted as one byte.
    const std::size_t row_bytes =
        static_cast<std::size_t>(bounds.width) * flat.format().channel_count * (flat.format().depth == BitDepth::u16 ? 2 : 1);
    for (int y = 0; y < bounds.height; ++y) {
        // The merged buffer is addressed from the layer's own corner and the flatten from the
        // document's, so the bounds' origin is added on one side only. With bounds at (3, 5), row
        // 0 of the layer is checked against row 5 of the flatten from column 3.
        ASSERT_EQ(std::memcmp(merged.pixels().pixel(0, y), flat.pixel(bounds.x, bounds.y + y), row_bytes), 0)
            << "row " << bounds.y + y;
    }
}

TEST(LayerMergeRender, BlendModesMergeToTheCompositorsFlatten) {
    const Document document = open_fixture("blend-modes.psd", false);
    // Guards against a fixture that reads as almost empty, which would let the comparison pass
    // without testing much.
    ASSERT_GT(document.layers().size(), 20u);
    const LayerMergePlan plan = merge_everything(document);
    ASSERT_EQ(plan.nodes.size(), 1u);
    // One layer is left of all the sources, so 25 layers would give 24 removed.
    EXPECT_EQ(plan.removed_count, document.layers().size() - 1);
    const Document merged = render_layer_merge(document, plan, {});
    ASSERT_EQ(merged.layers().size(), 1u);
    // The result takes over the id of the first layer in the stack, so that id still finds a layer
    // after the merge.
    EXPECT_EQ(merged.layers().front().id(), document.layers().front().id());
    expect_same_pixels(merged.layers().front(), flatten_document_rgba8(document));
}

TEST(LayerMergeRender, SixteenBitLayersMergeExactlyAtTheirDepth) {
    const Document document = open_fixture("rgb16.psd", true);
    // Without this check a fixture read at 8 bits would make the test compare the wrong depth.
    ASSERT_EQ(document.color_state().depth, BitDepth::u16);
    ASSERT_GE(document.layers().size(), 2u);
    const Document merged = render_layer_merge(document, merge_everything(document), {});
    ASSERT_EQ(merged.layers().size(), 1u);
    EXPECT_EQ(merged.layers().front().pixels().format().depth, BitDepth::u16);
    // The reference has to be the deep flatten. The 8-bit one would already fail the helper's
    // format check.
    expect_same_pixels(merged.layers().front(), Compositor{}.flatten_rgba_deep(document));
}

// Runs the same plan with no canvas and then with a real one, and compares both results with the
// flatten and with the bounds of the direct render. Afterwards a preparation that returns nothing
// must make the call throw.
TEST(LayerMergeRender, TheWorkerRoadGivesTheDirectBytes) {
    const Document document = open_fixture("blend-modes.psd", false);
    const LayerMergePlan plan = merge_everything(document);
    const Document direct = render_layer_merge(document, plan, {});
    // The preparation runs on the calling thread only, once per layer.
    const std::thread::id caller = std::this_thread::get_id();
    int prepared = 0;
    bool off_thread = false;
    // Returns the layer as it is, so the preparation adds no change of its own and the pixels can
    // be compared with the flatten.
    const LayerMergePreparation prepare = [&](const Layer& layer) -> std::optional<Layer> {
        ++prepared;
        // The flag is sticky: one call from another thread keeps it set for the rest of the test,
        // through both targets.
        off_thread = off_thread || std::this_thread::get_id() != caller;
        return layer;
    };
    CanvasWidget canvas;
    // The cast gives both list elements the same pointer type, which the braced list needs for its
    // type to be deduced.
    for (CanvasWidget* target : {static_cast<CanvasWidget*>(nullptr), &canvas}) {
        // Reset for each target, or the second run would count the calls of the first as well.
        prepared = 0;
        const Document worked = render_layer_merge_with_processing(target, document, plan, prepare);
        EXPECT_EQ(prepared, static_cast<int>(document.layers().size()));
        EXPECT_FALSE(off_thread);
        ASSERT_EQ(worked.layers().size(), 1u);
        expect_same_pixels(worked.layers().front(), flatten_document_rgba8(document));
        EXPECT_EQ(worked.layers().front().bounds(), direct.layers().front().bounds());
    }
    EXPECT_FALSE(canvas.processing_operation_active());
    // A layer the preparation cannot draw fails the merge, processing ended.
    const LayerMergePreparation refuse = [](const Layer&) -> std::optional<Layer> { return std::nullopt; };
    // The cast to void discards the returned document on purpose, as only the exception matters.
    EXPECT_THROW(static_cast<void>(render_layer_merge_with_processing(&canvas, document, plan, refuse)),
                 std::runtime_error);
    // Checked again after the throw, because a failed merge must not leave the canvas in its
    // processing state.
    EXPECT_FALSE(canvas.processing_operation_active());
}

// Asks for a single vector from one bitmap layer, which gives the plan an issue. Rendering such a
// plan throws instead of returning a document.
TEST(LayerMergeRender, APlanWithIssuesIsRefused) {
    Document document(8, 8, PixelFormat::rgba8());
    document.add_layer(Layer(1, "Only", PixelBuffer(8, 8, PixelFormat::rgba8())));
    LayerMergeOptions options;
    options.single_vector = true;
    const LayerMergePlan plan = plan_layer_merge(document, {1}, options, false);
    ASSERT_FALSE(plan.issues.empty());
    EXPECT_THROW(static_cast<void>(render_layer_merge(document, plan, {})), std::runtime_error);
}

// Makes a 3 by 3 square starting at x. Called with 0 and 8, the squares cover 0 to 3 and 8 to 11,
// so they do not touch and both fit in the 16 pixel wide document.
Layer shape_layer(std::uint64_t id, const char* name, double x) {
    VectorShapeContent content;
    // The same point is repeated three times, so the sides between the anchors stay straight.
    const auto anchor = [](double ax, double ay) { return PathAnchor{ax, ay, ax, ay, ax, ay}; };
    content.path.subpaths.push_back(PathSubpath{{anchor(x, 0), anchor(x + 3, 0), anchor(x + 3, 3), anchor(x, 3)}});
    Layer layer(id, name, PixelBuffer());
    layer.set_vector_shape(std::move(content));
    layer.metadata()["velmor.vector.shape"] = "1";
    return layer;
}

// Keeps the stored order and ignores the payloads, so a comparison shows which blocks are present
// and in what order, but not whose data they hold.
std::vector<std::string> block_keys(const Layer& layer) {
    std::vector<std::string> keys;
    for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
        keys.push_back(block.key);
    }
    return keys;
}

// The two layers are given different properties, so the result shows which source each one came
// from. Identity comes from the bottom layer and effects from the layer named in the options.
TEST(LayerMergeRender, ASingleVectorResultTakesExactlyTheChosenLayersEffects) {
    Document document(16, 8, PixelFormat::rgba8());
    Layer bottom = shape_layer(1, "Bottom", 0);
    bottom.set_opacity(0.4f);
    bottom.set_color_label(5);
    bottom.layer_style().drop_shadows.emplace_back();
    bottom.unknown_psd_blocks().push_back(UnknownPsdBlock{"lfx2", {1}, false, UINT64_MAX});
    // This block is not among the effect blocks, so it has to survive on the bottom layer when its
    // lfx2 is dropped.
    bottom.unknown_psd_blocks().push_back(UnknownPsdBlock{"luni", {2}, false, UINT64_MAX});
    document.add_layer(std::move(bottom));
    Layer source = shape_layer(2, "Source", 8);
    source.layer_style().inner_glows.emplace_back();
    // Six keys go in, but shmd is missing from the expected list below: only the effect blocks
    // travel with the chosen layer.
    for (const char* key : {"lfx2", "lrFX", "vlFX", "lmfx", "lfxs", "shmd"}) {
        source.unknown_psd_blocks().push_back(UnknownPsdBlock{key, {9}, false, UINT64_MAX});
    }
    set_layer_effects_reference_point(source, 3.5, -2.0);
    document.add_layer(std::move(source));

    LayerMergeOptions options;
    options.single_vector = true;
    options.effects_from = 2;
    const Document merged = render_layer_merge(document, plan_layer_merge(document, {1, 2}, options, false), {});
    ASSERT_EQ(merged.layers().size(), 1u);
    const Layer& result = merged.layers().front();
    // The id, name and colour label are the bottom layer's, while its opacity of 0.4 and its drop
    // shadow are not carried over.
    EXPECT_EQ(result.id(), 1u);
    EXPECT_EQ(result.name(), "Bottom");
    EXPECT_EQ(result.color_label(), 5);
    EXPECT_FLOAT_EQ(result.opacity(), 1.0f);
    EXPECT_TRUE(result.layer_style().drop_shadows.empty());
    EXPECT_EQ(result.layer_style().inner_glows.size(), 1u);
    // The bottom layer's luni comes first, then the source's blocks in the order they were added.
    // The test pushes no fxrp block itself; it goes with the reference point set on the source.
    EXPECT_EQ(block_keys(result), (std::vector<std::string>{"luni", "lfx2", "lrFX", "vlFX", "lmfx", "lfxs", "fxrp"}));
    EXPECT_EQ(layer_effects_reference_point(result), (std::array<double, 2>{3.5, -2.0}));
    // Both shapes started with empty pixel buffers, so these pixels were drawn for the result.
    EXPECT_FALSE(result.pixels().empty());

    // With no layer chosen the result has no effects at all. The bottom layer's own shadow and
    // lfx2 go too, and only luni stays.
    options.effects_from.reset();
    const Document plain = render_layer_merge(document, plan_layer_merge(document, {1, 2}, options, false), {});
    EXPECT_EQ(plain.layers().front().layer_style().effect_count(), 0u);
    EXPECT_EQ(block_keys(plain.layers().front()), (std::vector<std::string>{"luni"}));
}

// Hidden "H" between visible "A" and "B", with "C" clipped onto hidden "H2".
Document visibility_document() {
    Document document(4, 4, PixelFormat::rgba8());
    const auto add = [&](std::uint64_t id, const char* name, bool visible, bool clipped) {
        Layer layer(id, name, PixelBuffer(4, 4, PixelFormat::rgba8()));
        layer.set_visible(visible);
        layer.set_clipped(clipped);
        // The lock is put on each layer so that the copy can be seen to clear it.
        layer.set_lock_flags(kLayerLockPosition);
        document.add_layer(std::move(layer));
    };
    add(1, "A", true, false);
    add(2, "H", false, false);
    add(3, "B", true, false);
    add(4, "H2", false, false);
    add(5, "C", true, true);
    return document;
}

// Joins the names in stack order with single spaces, so a whole stack can be compared as one
// string.
std::string stack_names(const std::vector<Layer>& layers) {
    std::string names;
    for (const Layer& layer : layers) {
        names += (names.empty() ? "" : " ") + layer.name();
    }
    return names;
}

// Uses one document with hidden and clipped layers for the visible copy and Merge Visible, then
// two smaller ones for clipping in selected copies and for the availability rule.
TEST(LayerMergeCopies, VisibilityDecidesWhatTheCopiesAndMergeVisibleKeep) {
    Document document = visibility_document();
    const Document visible = visible_document_for_merge_copy(document);
    // C is visible itself, but its base H2 is hidden, so it is left out of the copy and of the
    // count of 2 below.
    EXPECT_EQ(stack_names(visible.layers()), "A B");
    EXPECT_EQ(visible.layers().front().lock_flags(), 0u);
    EXPECT_FALSE(visible.active_layer_id().has_value());
    EXPECT_EQ(merge_visible_layer_count(document), 2u);
    EXPECT_TRUE(merge_visible_available(document));

    // The target is the active layer when visible; the hidden layer stays
    // below the merged one when the target comes after it.
    document.set_active_layer(3);
    EXPECT_EQ(merge_visible_target(document), 3u);
    Layer merged(9, "Merged", PixelBuffer(4, 4, PixelFormat::rgba8()));
    // A and B are removed and the merged layer takes B's place. H stood between them, so it ends
    // up below the result; H2 and C keep their order.
    EXPECT_EQ(stack_names(merge_visible_layer_stack(document, 3, merged)), "H Merged H2 C");
    // With A as the target the merged layer takes the lowest place, and H lies above it.
    EXPECT_EQ(stack_names(merge_visible_layer_stack(document, 1, merged)), "Merged H H2 C");
    // C lost its clipping only where it leads the stack.
    EXPECT_TRUE(merge_visible_layer_stack(document, 1, merged).back().clipped());

    // A clipped layer selected without its base is unclipped; with it, kept.
    Document clipping(4, 4, PixelFormat::rgba8());
    clipping.add_layer(Layer(1, "Base", PixelBuffer(4, 4, PixelFormat::rgba8())));
    Layer over(2, "Over", PixelBuffer(4, 4, PixelFormat::rgba8()));
    over.set_clipped(true);
    clipping.add_layer(std::move(over));
    // Layer 2 has no base in this copy, so its clipping is removed. The second call copies the
    // base as well and keeps it.
    EXPECT_FALSE(selected_document_for_merge_copy(clipping, {2}).layers().front().clipped());
    EXPECT_TRUE(selected_document_for_merge_copy(clipping, {1, 2}).layers().back().clipped());

    // One plain visible layer is nothing to merge.
    Document single(4, 4, PixelFormat::rgba8());
    single.add_layer(Layer(1, "Only", PixelBuffer(4, 4, PixelFormat::rgba8())));
    EXPECT_FALSE(merge_visible_available(single));
    // The layer is still alone, but half opacity gives the merge something to work into the
    // pixels, so the command becomes available.
    single.find_layer(1)->set_opacity(0.5f);
    EXPECT_TRUE(merge_visible_available(single));
}

}  // namespace
}  // namespace velmor::ui
