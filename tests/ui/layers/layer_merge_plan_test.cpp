// The planner's rules that scripts do not reach on their own: copy mode,
// the lock masks, restacking and the order of single-vector issues.

#include "ui/layers/layer_merge_plan.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/model/layer_locks.h"
#include "core/vector/vector_content.h"

namespace velmor::ui {
namespace {

// Builds small documents by hand and checks what the merge planner says about them, with nothing
// rendered. The helpers make bitmap, shape and group layers whose names are a letter followed by
// the id. The tests then vary the selection, the options and the locks before reading the plan's
// nodes, its issues and its counts. Two more functions are covered at the end: the one that turns
// a plan's issues into messages, and the one that looks for vectors in a selection.
Layer pixel(std::uint64_t id, PixelFormat format = PixelFormat::rgba8()) {
    Layer layer(id, "p" + std::to_string(id), PixelBuffer(4, 4, format));
    return layer;
}

// The vector content and the metadata key are set together, while the pixel buffer stays empty. A
// path of two anchors is enough because the plan is never drawn here.
Layer shape(std::uint64_t id) {
    VectorShapeContent content;
    content.path.subpaths.push_back(PathSubpath{{PathAnchor{0, 0, 0, 0, 0, 0}, PathAnchor{4, 4, 4, 4, 4, 4}}});
    Layer layer(id, "s" + std::to_string(id), PixelBuffer());
    layer.set_vector_shape(std::move(content));
    layer.metadata()["velmor.vector.shape"] = "1";
    return layer;
}

// Takes the children by value and moves each one into the folder in order, so the first element
// becomes the first child. Layer ids must be chosen by the caller so that they do not clash.
Layer group(std::uint64_t id, std::vector<Layer> children) {
    Layer folder(id, "g" + std::to_string(id), LayerKind::group);
    folder.set_blend_mode(BlendMode::pass_through);
    for (Layer& child : children) {
        folder.add_child(std::move(child));
    }
    return folder;
}

// Reduces a plan to the number of source layers in each node. {2} is one merge of two layers,
// while {1, 1} means both layers stay on their own.
std::vector<std::size_t> node_sizes(const LayerMergePlan& plan) {
    std::vector<std::size_t> sizes;
    for (const LayerMergeNode& node : plan.nodes) {
        sizes.push_back(node.layer_ids.size());
    }
    return sizes;
}

TEST(LayerMergePlan, CopyModeMergesTheWholeStackWhateverTheSelection) {
    Document document(4, 4, PixelFormat::rgba8());
    document.add_layer(pixel(1));
    std::vector<Layer> inside;
    inside.push_back(pixel(3));
    inside.push_back(pixel(4));
    document.add_layer(group(2, std::move(inside)));
    Layer hidden = pixel(5);
    // Layer 5 is hidden but still appears in the node below, so visibility does not exclude a
    // layer from the copy plan.
    hidden.set_visible(false);
    document.add_layer(std::move(hidden));
    LayerMergeOptions options;
    options.keep_vectors = false;
    const LayerMergePlan plan = plan_layer_merge(document, {1}, options, true);
    ASSERT_EQ(plan.nodes.size(), 1u);
    // Only top-level ids are listed. Layers 3 and 4 are covered by their group, 2.
    EXPECT_EQ(plan.nodes.front().layer_ids, (std::vector<std::uint64_t>{1, 2, 5}));
    EXPECT_TRUE(plan.nodes.front().rasterize);
    // Children do count here: layers 1 to 5 exist and one remains, so 5 - 1 = 4 are removed
    // although the node lists three ids.
    EXPECT_EQ(plan.removed_count, 4u);
    EXPECT_EQ(plan.result_layer_ids, (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(plan.bitmap_results, 1u);
    // In place, the same selection merges nothing.
    EXPECT_FALSE(plan_layer_merge(document, {1}, options, false).has_merges);
}

// Each case puts two layers of the same format in a document and locks only the upper one. One
// held layer is enough to split the pair, since the other then has no partner left, which gives
// {1, 1} in place of {2}.
TEST(LayerMergePlan, ATransparentPixelLockHoldsOnlyLayersWithAlpha) {
    struct Case {
        PixelFormat format;
        bool keep_vectors;
        std::vector<std::size_t> nodes;
    };
    const Case cases[] = {
        {PixelFormat::rgb8(), false, {2}},       // no alpha to lock: not held
        {PixelFormat::rgba8(), false, {1, 1}},   // held
        {PixelFormat::rgb8(), true, {1, 1}},     // every lock holds with kept vectors
    };
    for (const Case& c : cases) {
        Document document(4, 4, PixelFormat::rgba8());
        document.add_layer(pixel(1, c.format));
        Layer locked = pixel(2, c.format);
        locked.set_lock_flags(kLayerLockTransparentPixels);
        document.add_layer(std::move(locked));
        LayerMergeOptions options;
        options.keep_vectors = c.keep_vectors;
        EXPECT_EQ(node_sizes(plan_layer_merge(document, {1, 2}, options, false)), c.nodes)
            << c.format.channel_count << " " << c.keep_vectors;
    }
}

// Layers 1 and 2 are neighbours, so they join where they are. Layer 4 is cut off from them by the
// bitmap layer 3, so a result made of 1, 2 and 4 has to change the stacking order.
TEST(LayerMergePlan, SingleVectorRestacksOnlyWhenTheShapesAreApart) {
    Document document(4, 4, PixelFormat::rgba8());
    document.add_layer(shape(1));
    document.add_layer(shape(2));
    document.add_layer(pixel(3));
    document.add_layer(shape(4));
    LayerMergeOptions options;
    options.single_vector = true;
    const LayerMergePlan adjacent = plan_layer_merge(document, {1, 2}, options, false);
    ASSERT_TRUE(adjacent.issues.empty());
    EXPECT_FALSE(adjacent.restacks);
    EXPECT_EQ(adjacent.removed_count, 1u);
    const LayerMergePlan apart = plan_layer_merge(document, {1, 2, 4}, options, false);
    ASSERT_TRUE(apart.issues.empty());
    EXPECT_TRUE(apart.restacks);
    // The three shapes form the first node and bitmap layer 3 follows alone, so the joined shape
    // lies below the layer that used to separate its sources.
    EXPECT_EQ(node_sizes(apart), (std::vector<std::size_t>{3, 1}));
    EXPECT_TRUE(apart.nodes.front().apply_effects);
}

// Only the second shape is changed, and two unchanged shapes merge without issues in the
// restacking test above, so a blocker found here comes from the change.
TEST(LayerMergePlan, EachShapeSettingThatPreventsASingleVectorHasItsBlocker) {
    struct Case {
        const char* description;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        void (*change)(Layer&);
        LayerMergeBlocker blocker;
    };
    const Case cases[] = {
        {"clipped", [](Layer& l) { l.set_clipped(true); }, LayerMergeBlocker::clipping},
        {"vector mask", [](Layer& l) { l.set_vector_mask(LayerVectorMask{}); }, LayerMergeBlocker::separate_mask},
        {"blend mode", [](Layer& l) { l.set_blend_mode(BlendMode::screen); }, LayerMergeBlocker::blending},
        {"restricted channels", [](Layer& l) { l.set_restricted_channels(1); }, LayerMergeBlocker::blending},
        {"vector lock", [](Layer& l) { l.metadata()["velmor.vector.lock"] = "smart"; },
         LayerMergeBlocker::preserved_vector},
        {"feather",
         [](Layer& l) {
             // The content is copied, edited and set again as a whole, which keeps the path that
             // shape() gave the layer.
             VectorShapeContent content = *l.vector_shape();
             content.feather = 2.0;
             l.set_vector_shape(std::move(content));
         },
         LayerMergeBlocker::feather_density},
        {"compound at half opacity",
         [](Layer& l) {
             VectorShapeContent content = *l.vector_shape();
             // This case makes two changes, an extra part and half opacity. It does not show what
             // either would do alone.
             content.parts.push_back(VectorShapePart{});
             l.set_vector_shape(std::move(content));
             l.set_opacity(0.5f);
         },
         LayerMergeBlocker::compound_opacity},
    };
    for (const Case& c : cases) {
        Document document(4, 4, PixelFormat::rgba8());
        document.add_layer(shape(1));
        Layer changed = shape(2);
        c.change(changed);
        document.add_layer(std::move(changed));
        LayerMergeOptions options;
        options.single_vector = true;
        const LayerMergePlan plan = plan_layer_merge(document, {1, 2}, options, false);
        // A clipped layer makes its base clip-involved too.
        const LayerMergeIssue expected{2, c.blocker};
        // The assertion stops the test before back() is called on an empty list, which would be
        // undefined.
        ASSERT_FALSE(plan.issues.empty()) << c.description;
        // Only the last issue is compared. The changed layer is second in the document, so an
        // issue for its base comes earlier in the list.
        EXPECT_EQ(plan.issues.back(), expected) << c.description;
        EXPECT_FALSE(plan.has_merges) << c.description;
    }
}

// The lock is set on the group alone, yet both children are reported as locked too. Shape 4 is
// outside the group and gets no issue.
TEST(LayerMergePlan, ALockedGroupIsReportedAfterItsChildren) {
    Document document(4, 4, PixelFormat::rgba8());
    std::vector<Layer> inside;
    inside.push_back(shape(2));
    inside.push_back(pixel(3));
    Layer locked = group(1, std::move(inside));
    locked.set_lock_flags(kLayerLockPosition);
    document.add_layer(std::move(locked));
    document.add_layer(shape(4));
    LayerMergeOptions options;
    options.single_vector = true;
    const LayerMergePlan plan = plan_layer_merge(document, {1, 4}, options, false);
    // The order matters as well as the contents: children 2 and 3 come first, then their group 1.
    EXPECT_EQ(plan.issues, (std::vector<LayerMergeIssue>{{2, LayerMergeBlocker::locked},
                                                         {3, LayerMergeBlocker::locked},
                                                         {1, LayerMergeBlocker::locked}}));
    // With issues present the plan holds no nodes at all, not even one for the unlocked shape.
    EXPECT_TRUE(plan.nodes.empty());
    // A layer the document no longer has is named by its message alone.
    Document other(4, 4, PixelFormat::rgba8());
    other.add_layer(pixel(3));
    // There is one message per issue in the same order. The other document knows only layer 3, so
    // the middle message alone gets a name prefix.
    EXPECT_EQ(layer_merge_blocker_messages(other, plan),
              (QStringList{QStringLiteral("Unlock this layer and its parent groups first."),
                           QStringLiteral("p3: Unlock this layer and its parent groups first."),
                           QStringLiteral("Unlock this layer and its parent groups first.")}));
}

TEST(LayerMergePlan, VectorSelectionsAreFoundAtAnyDepth) {
    Document document(4, 4, PixelFormat::rgba8());
    std::vector<Layer> inside;
    inside.push_back(group(2, {}));
    inside.push_back(shape(3));
    document.add_layer(group(1, std::move(inside)));
    document.add_layer(pixel(4));
    // Only the group is selected. The answer is true because shape 3 lies inside it.
    EXPECT_TRUE(merge_selection_contains_vectors(document, {1}));
    // A bitmap layer, an empty group and an id the document does not hold give no vector, and the
    // unknown id is not an error.
    EXPECT_FALSE(merge_selection_contains_vectors(document, {4, 2, 99}));
}

}  // namespace
}  // namespace velmor::ui
