// Layer > Merge Down on the real window: the merged pixels look like the
// flatten of the state before, the result takes the lowest visible layer's
// place, and refusals leave no undo step.

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QStatusBar>

#include <algorithm>
#include <array>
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
#include "support/window_harness.h"
#include "ui/render/document_image.h"
#include "ui/render/render_profile.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

// Builds small documents, runs the merge down action on them in a real window and compares the
// outcome with the state before. The main test is driven by a table: merge_cases fills a document
// and names the selection and the layer whose id must survive, and the loop records a flatten, the
// layer ids and the undo count before it triggers the action. Other tests cover an opaque result
// on the background, refusals that must change nothing, and two shapes that stay a vector shape.
// Each case has its own harness, so history and status text do not carry over.
constexpr int kWidth = 40;
constexpr int kHeight = 30;
constexpr PixelFormat kRgba16{ColorMode::rgb, BitDepth::u16, 4};

// A block of one grey value and alpha, in the format's own range (0..1 scale).
PixelBuffer block(int width, int height, PixelFormat format, float grey, float alpha) {
    PixelBuffer pixels(width, height, format);
    // Full scale for the depth, so the same fractions give the same look at 8 and 16 bits.
    const float top = format.depth == BitDepth::u16 ? 65535.0f : 255.0f;
    std::vector<float> row;
    for (int x = 0; x < width; ++x) {
        // The channels differ on purpose of the values: grey, half of it, and its complement. With
        // grey 0.4 at 8 bits they are 102, 51 and 153, so channels that change places would be
        // noticed.
        row.insert(row.end(), {grey * top, grey * top * 0.5f, top - grey * top, alpha * top});
    }
    for (int y = 0; y < height; ++y) {
        // The rows are identical, so one row is built and stored height times. It has four values
        // per pixel even when the format has no alpha.
        store_rgba_row(pixels, y, 0, width, deep_domain_for(format.depth), row);
    }
    return pixels;
}

// Creates the block in the document's own format and then moves it to its place on the canvas. The
// returned pointer refers to the layer held by the document; callers use it before they add
// another layer.
Layer* add_block(Document& doc, const char* name, Rect at, float grey, float alpha) {
    Layer layer(doc.allocate_layer_id(), name, block(at.width, at.height, doc.format(), grey, alpha));
    layer.set_bounds(at);
    return doc.add_layer(std::move(layer));
}


// Takes canvas coordinates and subtracts the layer's origin, so the point must lie within its
// bounds. The format is checked first because the four bytes are read directly.
std::array<std::uint8_t, 4> rgba8_at(const Layer& layer, int x, int y) {
    EXPECT_EQ(layer.pixels().format(), PixelFormat::rgba8());
    const Rect bounds = layer.bounds();
    const std::uint8_t* p = layer.pixels().pixel(x - bounds.x, y - bounds.y);
    return {p[0], p[1], p[2], p[3]};
}

std::size_t undo_steps(MainWindow& window) { return window.session().history.undo_states.size(); }
QString status(MainWindow& window) { return window.statusBar()->currentMessage(); }

// Requires the action to be enabled in the refusal cases too, since there the command itself has
// to give the reason. A failed ASSERT leaves only this helper, and the caller carries on with its
// own checks.
void merge_down(MainWindow& window) {
    QAction* action = window.findChild<QAction*>(QStringLiteral("layerMergeDownAction"));
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->isEnabled());
    action->trigger();
}

// Ids from the bottom up, so comparing two lists checks the order as well as which layers are
// there. Layers inside groups are not listed.
std::vector<std::uint64_t> top_level_ids(const Document& doc) {
    std::vector<std::uint64_t> ids;
    for (const Layer& layer : doc.layers()) {
        ids.push_back(layer.id());
    }
    return ids;
}

struct MergeCase {
    const char* name;
    PixelFormat format;
    // Builds the document; gives the selection (empty: the active layer) and
    // the id and name the result must keep.
    std::function<void(Document&, std::vector<std::uint64_t>&, std::uint64_t&)> build;
    // Counts top-level layers only, including those that took no part in the merge.
    std::size_t layers_after;
    const char* message;
};

std::vector<MergeCase> merge_cases() {
    return {
        {"onto the layer below, with a drop shadow growing the area", PixelFormat::rgba8(),
         [](Document& doc, std::vector<std::uint64_t>&, std::uint64_t& target) {
             // Both rectangles end at x = 22 (2 + 20 and 10 + 12), so the shadow added below can
             // reach past both layers.
             target = add_block(doc, "Below", {2, 2, 20, 20}, 0.2f, 1.0f)->id();
             Layer* upper = add_block(doc, "Upper", {10, 8, 12, 10}, 0.9f, 0.6f);
             LayerDropShadow drop;
             drop.enabled = true;
             drop.distance = 4.0f;
             drop.size = 2.0f;
             drop.opacity = 1.0f;
             upper->layer_style().drop_shadows.push_back(drop);
             // The shadow and the opacity must end up in the merged pixels, because the result is
             // expected to have an empty layer style.
             upper->set_opacity(0.7f);
             doc.set_active_layer(upper->id());
         },
         1, "Merged layer down"},
        {"onto a hidden layer: the upper one is the target", PixelFormat::rgba8(),
         [](Document& doc, std::vector<std::uint64_t>&, std::uint64_t& target) {
             // The hidden layer is lower but cannot be the target. One layer is expected
             // afterwards, so the merge also removes this one.
             add_block(doc, "Hidden", {0, 0, 30, 30}, 0.5f, 1.0f)->set_visible(false);
             Layer* upper = add_block(doc, "Upper", {5, 5, 10, 10}, 0.9f, 1.0f);
             target = upper->id();
             doc.set_active_layer(upper->id());
         },
         1, "Merged layer down"},
        {"onto a group: it becomes one layer with the group's id", PixelFormat::rgba8(),
         [](Document& doc, std::vector<std::uint64_t>&, std::uint64_t& target) {
             Layer group(doc.allocate_layer_id(), "Group", LayerKind::group);
             Layer child(doc.allocate_layer_id(), "Child", block(20, 20, doc.format(), 0.3f, 1.0f));
             // A blend mode inside the group means the merge has to composite the children
             // properly before it adds the upper layer.
             child.set_blend_mode(BlendMode::multiply);
             group.children().push_back(std::move(child));
             group.children().push_back(
                 Layer(doc.allocate_layer_id(), "Child 2", block(8, 8, doc.format(), 0.7f, 0.5f)));
             // The group's id is the one to keep, although the result is a pixel layer and no
             // longer a group.
             target = doc.add_layer(std::move(group))->id();
             Layer* upper = add_block(doc, "Upper", {6, 6, 20, 10}, 0.9f, 0.8f);
             doc.set_active_layer(upper->id());
         },
         1, "Merged layer down"},
        {"a single group", PixelFormat::rgba8(),
         [](Document& doc, std::vector<std::uint64_t>& selection, std::uint64_t& target) {
             add_block(doc, "Under", {0, 0, kWidth, kHeight}, 0.1f, 1.0f);
             Layer group(doc.allocate_layer_id(), "Group", LayerKind::group);
             group.children().push_back(Layer(doc.allocate_layer_id(), "A", block(20, 20, doc.format(), 0.3f, 1.0f)));
             group.children().push_back(Layer(doc.allocate_layer_id(), "B", block(8, 8, doc.format(), 0.7f, 0.5f)));
             target = doc.add_layer(std::move(group))->id();
             // With just the group selected, its children merge into it and Under is left out.
             // That gives two layers afterwards.
             selection = {target};
         },
         2, "Merged layers down"},
        {"three layers apart, with another active, at 16 bits", kRgba16,
         [](Document& doc, std::vector<std::uint64_t>& selection, std::uint64_t& target) {
             const std::uint64_t a = add_block(doc, "A", {0, 0, 20, 20}, 0.2f, 1.0f)->id();
             add_block(doc, "Kept", {4, 4, 30, 20}, 0.5f, 0.5f);
             const std::uint64_t b = add_block(doc, "B", {10, 10, 20, 15}, 0.8f, 0.7f)->id();
             const std::uint64_t c = add_block(doc, "C", {15, 2, 20, 10}, 0.6f, 0.4f)->id();
             target = a;
             // Listed out of stacking order and led by C, which becomes the active layer. The
             // target must still be A, the lowest, so it cannot be taken from the selection order
             // or the active layer. Kept is not selected and remains as the second layer.
             selection = {c, a, b};
         },
         2, "Merged layers down"},
    };
}

// One loop checks each case for id, name, kind, depth, look, history label and message, then
// undoes the merge.
TEST(MergeDownWindow, TheResultLooksLikeTheFlattenAndTakesTheLowestVisiblePlace) {
    for (const MergeCase& c : merge_cases()) {
        SCOPED_TRACE(c.name);
        test::WindowHarness harness;
        Document doc(kWidth, kHeight, c.format);
        if (c.format.depth == BitDepth::u16) {
            // The document's colour state records the depth separately from its pixel format, so
            // it is set to match.
            doc.color_state().depth = BitDepth::u16;
        }
        std::vector<std::uint64_t> selection;
        std::uint64_t target = 0;
        c.build(doc, selection, target);
        // Read now, because the document is moved into the harness on the next line.
        const std::string target_name = doc.find_layer(target)->name();
        harness.add_document(std::move(doc));
        MainWindow& window = harness.window();
        // An empty selection means the case relies on the active layer that its builder has set.
        if (!selection.empty()) {
            window.select_layers_in_layer_list(selection, selection.front(), false);
        }
        const QImage before = test::flatten_rgba64(window.document());
        const std::vector<std::uint64_t> ids_before = top_level_ids(window.document());
        const std::size_t steps = undo_steps(window);

        merge_down(window);
        const Document& after = window.document();
        // A refused merge would leave the count unchanged, so the status text is printed to show
        // the reason.
        ASSERT_EQ(after.layers().size(), c.layers_after) << status(window).toStdString();
        const Layer* result = after.find_layer(target);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->kind(), LayerKind::pixel);
        EXPECT_EQ(result->name(), target_name);
        EXPECT_EQ(result->pixels().format().depth, c.format.depth);
        EXPECT_TRUE(result->layer_style().empty());
        EXPECT_EQ(after.active_layer_id(), target);
        EXPECT_EQ(status(window), c.message);
        EXPECT_EQ(window.session().history.current_label, "Merge down");
        EXPECT_EQ(undo_steps(window), steps + 1);
        // Differences are measured on the 16-bit scale. 16-bit documents may be off by 2 steps and
        // 8-bit ones by two of their own levels, 2 * 257 = 514.
        const int step = c.format.depth == BitDepth::u16 ? 2 : 2 * 257;
        EXPECT_LE(test::largest_rgba64_difference(before, test::flatten_rgba64(after)), step);

        window.undo();
        // Comparing ordered ids shows that undo brings the layers back in their old places.
        EXPECT_EQ(top_level_ids(window.document()), ids_before);
    }
}

TEST(MergeDownWindow, OntoTheBackgroundOverTheWholeCanvasTheResultIsOpaque) {
    test::WindowHarness harness;
    Document doc(kWidth, kHeight, PixelFormat::rgb8());
    Layer background(doc.allocate_layer_id(), "Background", block(kWidth, kHeight, PixelFormat::rgb8(), 0.4f, 1.0f));
    set_layer_locks_position(background, true);
    // Half opacity would leave the merged pixels half clear without the white.
    background.set_opacity(0.5f);
    const std::uint64_t base = doc.add_layer(std::move(background))->id();
    // A half-clear layer as large as the canvas: the area is the whole canvas.
    Layer clear(doc.allocate_layer_id(), "Veil", block(kWidth, kHeight, PixelFormat::rgba8(), 0.9f, 0.0f));
    // The block has alpha 0, so it adds no colour. What it contributes is its size, which makes
    // the merged area the whole canvas.
    const std::uint64_t veil = doc.add_layer(std::move(clear))->id();
    doc.set_active_layer(veil);
    harness.add_document(std::move(doc));
    MainWindow& window = harness.window();
    // A precondition for the rest: the white backing is expected because the window treats this
    // layer as the document's background.
    ASSERT_TRUE(window.layer_is_document_background(base));

    merge_down(window);
    const Document& after = window.document();
    ASSERT_EQ(after.layers().size(), 1U) << status(window).toStdString();
    const Layer& result = after.layers().front();
    EXPECT_EQ(result.id(), base);
    const Rect bounds = result.bounds();
    EXPECT_EQ(bounds.width, kWidth);
    EXPECT_EQ(bounds.height, kHeight);
    // The half strength must now be in the pixels; keeping 0.5 here as well would apply it twice.
    EXPECT_FLOAT_EQ(result.opacity(), 1.0f);
    // Grey 0.4 (102, 51, 153) at half strength over white.
    for (int y = 0; y < kHeight; y += 7) {
        // Samples every seventh pixel in both directions, from the corner at (0, 0) to (35, 28).
        for (int x = 0; x < kWidth; x += 7) {
            const std::array<std::uint8_t, 4> pixel = rgba8_at(result, x, y);
            EXPECT_EQ(pixel[3], 255) << x << "," << y;
            // 102 * 0.5 + 255 * 0.5 is 178.5 for the first channel, and 153 gives 204 for the
            // third. The margin of 2 allows for rounding.
            EXPECT_NEAR(pixel[0], 178, 2) << x << "," << y;
            EXPECT_NEAR(pixel[2], 204, 2) << x << "," << y;
        }
    }
}

// Each case still finds the action enabled, so it is the command that refuses. Afterwards the
// status text, the layer ids, the undo count and the edit lock are checked.
TEST(MergeDownWindow, RefusalsNameTheReasonAndLeaveNoStep) {
    const struct {
        const char* name;
        std::function<void(Document&)> build;
        const char* message;
    } cases[] = {
        {"the bottom layer of a group",
         [](Document& doc) {
             // Lies below the group, not below Inner. The refusal shows that the search for a
             // lower layer stays inside the group.
             add_block(doc, "Under", {0, 0, 10, 10}, 0.3f, 1.0f);
             Layer group(doc.allocate_layer_id(), "Group", LayerKind::group);
             const std::uint64_t inner = doc.allocate_layer_id();
             group.children().push_back(Layer(inner, "Inner", block(8, 8, doc.format(), 0.5f, 1.0f)));
             doc.add_layer(std::move(group));
             doc.set_active_layer(inner);
         },
         "No layer below to merge"},
        {"layers wholly outside the canvas",
         [](Document& doc) {
             // The canvas is 40 wide and the blocks start at x = 60 and x = 80, so neither has a
             // pixel on it.
             add_block(doc, "Away", {kWidth + 20, 0, 10, 10}, 0.3f, 1.0f);
             doc.set_active_layer(add_block(doc, "Far", {kWidth + 40, 5, 10, 10}, 0.6f, 1.0f)->id());
         },
         "Nothing to merge down"},
        {"both layers hidden",
         [](Document& doc) {
             add_block(doc, "Hidden", {0, 0, 10, 10}, 0.3f, 1.0f)->set_visible(false);
             Layer* upper = add_block(doc, "Hidden too", {0, 0, 10, 10}, 0.6f, 1.0f);
             // With the lower layer hidden too, no visible layer is left to serve as the target.
             upper->set_visible(false);
             doc.set_active_layer(upper->id());
         },
         "Nothing to merge down"},
        {"the target's pixels locked",
         [](Document& doc) {
             // The lock is on the lower layer, which would receive the pixels; the active upper
             // layer is unlocked.
             set_layer_locks_image_pixels(*add_block(doc, "Locked", {0, 0, 10, 10}, 0.3f, 1.0f), true);
             doc.set_active_layer(add_block(doc, "Upper", {0, 0, 10, 10}, 0.6f, 1.0f)->id());
         },
         "Target layer pixels are locked. Unlock image pixels to merge down."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::WindowHarness harness;
        Document doc(kWidth, kHeight, PixelFormat::rgba8());
        c.build(doc);
        harness.add_document(std::move(doc));
        MainWindow& window = harness.window();
        const std::vector<std::uint64_t> ids = top_level_ids(window.document());
        const std::size_t steps = undo_steps(window);
        merge_down(window);
        EXPECT_EQ(status(window), c.message);
        EXPECT_EQ(top_level_ids(window.document()), ids);
        EXPECT_EQ(undo_steps(window), steps);
        // A refusal must not leave the window locked for editing.
        EXPECT_FALSE(window.preview_dialog_edit_locked());
    }
}

// Makes a layer with vector content and an empty pixel buffer. Its single subpath runs from (x, 2)
// to (x + 8, 12), and each anchor repeats its point so that the line is straight.
Layer shape(std::uint64_t id, const char* name, int x) {
    VectorShapeContent content;
    const double left = x;
    const double right = x + 8.0;
    content.path.subpaths.push_back(
        PathSubpath{{PathAnchor{left, 2, left, 2, left, 2}, PathAnchor{right, 12, right, 12, right, 12}}});
    Layer layer(id, name, PixelBuffer());
    layer.set_vector_shape(std::move(content));
    layer.metadata()["velmor.vector.shape"] = "1";
    return layer;
}

// Shapes must merge as paths and not as pixels. The two start at x = 2 and x = 20 and are 8 wide,
// so they do not overlap.
TEST(MergeDownWindow, TwoShapeLayersMergeIntoOneShapeWithoutADialog) {
    test::WindowHarness harness;
    Document doc(kWidth, kHeight, PixelFormat::rgba8());
    const std::uint64_t lower = doc.add_layer(shape(doc.allocate_layer_id(), "Lower", 2))->id();
    const std::uint64_t upper = doc.add_layer(shape(doc.allocate_layer_id(), "Upper", 20))->id();
    doc.set_active_layer(upper);
    harness.add_document(std::move(doc));
    MainWindow& window = harness.window();
    const std::size_t steps = undo_steps(window);

    merge_down(window);
    const Document& after = window.document();
    ASSERT_EQ(after.layers().size(), 1U) << status(window).toStdString();
    const Layer& merged = after.layers().front();
    EXPECT_TRUE(layer_is_vector_shape(merged));
    ASSERT_NE(merged.vector_shape(), nullptr);
    // One subpath from each source makes two.
    EXPECT_EQ(merged.vector_shape()->path.subpaths.size(), 2U) << "both outlines stay editable";
    EXPECT_EQ(status(window), "Merged shapes down");
    EXPECT_EQ(window.session().history.current_label, "Merge down");
    EXPECT_EQ(undo_steps(window), steps + 1);
    window.undo();
    // Undo must bring back both shapes under their own ids, with Lower still at the bottom.
    EXPECT_EQ(top_level_ids(window.document()), (std::vector<std::uint64_t>{lower, upper}));
}

}  // namespace
}  // namespace velmor::ui
