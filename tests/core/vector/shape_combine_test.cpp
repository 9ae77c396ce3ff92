/*
 * Checks the merging of several selected shape layers into one: which selections are accepted,
 * what the merged layer holds, and how shape groups are renumbered on the way. A small document
 * with squares, a folder, a fill layer, a locked layer and a pixel layer supplies the selections,
 * and each is judged by its refusal code, where 0 means it can be combined. Combining then works
 * on the document in place: the bottom layer survives and takes in the subpaths of the one in
 * front. A refused call must leave the document as it was.
 */
#include "core/vector/shape_combine.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/vector/shape_layer_raster.h"
#include "vector_test_support.h"

namespace velmor {
namespace {

using namespace vector_test;
using Ids = std::vector<std::uint64_t>;

// Gives a red square with sides of 20 from (x, 0); the group becomes the shape group of its only
// subpath.
Layer square_layer(std::uint64_t id, double x, std::int32_t group = 0) {
    Layer layer = shape_layer(id, "square " + std::to_string(id), solid_content(path_of({square_at(x, 0, 20, group)}), {255, 0, 0}));
    return layer;
}

// Bottom first: squares 1 and 2, a folder 3 holding square 4 and fill layer 5, square 6 locked for vector edits.
Document folder_document() {
    Document document(60, 30, PixelFormat::rgba8());
    document.add_layer(square_layer(1, 0));
    document.add_layer(square_layer(2, 10));
    Layer folder(3, "folder", LayerKind::group);
    folder.add_child(square_layer(4, 20));
    folder.add_child(shape_layer(5, "fill", solid_content({}, {0, 0, 255})));
    document.add_layer(std::move(folder));
    Layer locked = square_layer(6, 30);
    // The lock exists only as this metadata text, and the case {6, 5} expects its presence to
    // count as a lock, refusal 3.
    locked.metadata()["velmor.vector.lock"] = "unparsed";
    document.add_layer(std::move(locked));
    document.add_layer(Layer(7, "pixels", PixelBuffer(2, 2, PixelFormat::rgba8())));
    return document;
}

TEST(ShapeCombine, Candidates) {
    const Document document = folder_document();
    struct Case {
        Ids selected;
        std::uint8_t refusal;
        Ids ids;
    };
    // Refusals of a single layer go before the folder check: 6 and 5 also lie in different
    // folders, yet the answer is 3 or 4 and not 5. Which of the two it is depends on the order of
    // the selection, while an accepted selection comes back in document order.
    const Case cases[] = {
        {{2, 1}, 0, {1, 2}},       // selected top first, combined bottom first
        {{1}, 1, {}},              // one layer
        {{3, 4}, 1, {}},           // a folder and a layer inside it leave one
        {{1, 99}, 1, {}},          // an id not in the document
        {{1, 4}, 5, {}},           // different folders
        {{1, 7}, 2, {}},           // pixels
        {{1, 3}, 2, {}},           // a group
        {{6, 5}, 3, {}},           // the locked layer comes first
        {{5, 6}, 4, {}},           // the fill layer without a path comes first
        {{1, 2, 2, 0}, 0, {1, 2}},  // repeats and 0 count once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.selected));
        const ShapeCombineCandidates r = combine_shape_candidates(document.layers(), c.selected);
        EXPECT_EQ(r.refusal, c.refusal);
        EXPECT_EQ(r.layer_ids, c.ids);
    }

    // Layer 2 combines with 1 in the first case, so the image pixel lock alone is what turns 0
    // into 3 here.
    Document pixel_locked = folder_document();
    pixel_locked.find_layer(2)->set_lock_flags(kLayerLockImagePixels);
    EXPECT_EQ(combine_shape_candidates(pixel_locked.layers(), {1, 2}).refusal, 3);
    Document folder_locked = folder_document();
    folder_locked.find_layer(3)->set_lock_flags(kLayerLockImagePixels);
    // Layers 4 and 8 carry no lock of their own and share a folder, so refusal 3 can only come
    // from the lock on folder 3. The second square is needed because layer 5, the folder's other
    // child, has no path and would bring its own refusal.
    folder_locked.find_layer(3)->children().push_back(square_layer(8, 0));
    EXPECT_EQ(combine_shape_candidates(folder_locked.layers(), {4, 8}).refusal, 3);

    EXPECT_EQ(shape_combine_refusal_message(1), "Select two or more shape layers to combine");
    EXPECT_EQ(shape_combine_refusal_message(5), "Shape layers must be in the same folder to combine");
    EXPECT_EQ(shape_combine_refusal_message(0), "");
    EXPECT_EQ(kShapeCombineDoneMessage, "Combined %n shape layer(s)");
    EXPECT_EQ(shape_combine_undo_label(PathCombineOp::subtract), "Subtract front shape");
}

TEST(ShapeCombine, SubtractingTheFrontShape) {
    Document document(60, 30, PixelFormat::rgba8());
    // Both squares are in group 2, the highest group of the bottom layer; numbering of the
    // incoming groups goes on from there.
    Layer bottom = shape_layer(1, "bottom", solid_content(path_of({square_at(0, 0, 20, 2), square_at(40, 0, 10, 2)}), {255, 0, 0}));
    VectorShapeContent with_live = *bottom.vector_shape();
    LiveShapeParams live;
    live.kind = LiveShapeKind::rectangle;
    live.group = 2;
    with_live.live_shapes = {live};
    // An operation other than unite on a bottom subpath shows that combining leaves the bottom
    // layer's own operations alone.
    with_live.path.subpaths[1].operation = PathCombineOp::exclude;
    bottom.set_vector_shape(with_live);
    bottom.set_opacity(0.5f);
    document.add_layer(std::move(bottom));
    // Groups 7, 7 and 9 become 3, 3 and 4: each distinct group gets the next number after 2, and
    // subpaths that shared a group still share one.
    Layer front = shape_layer(2, "front", solid_content(path_of({square_at(10, 0, 20, 7), square_at(44, 4, 2, 7),
                                                               square_at(0, 25, 2, 9)}),
                                                      {0, 0, 255}));
    document.add_layer(std::move(front));
    document.add_layer(square_layer(3, 55));

    // The repeated id 2 counts once. Layer 3 is not selected and must remain, which is why two
    // layers are left afterwards.
    const auto result = combine_shape_layers(document, {1, 2, 2}, PathCombineOp::subtract);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::make_pair(std::uint64_t{1}, std::uint64_t{1}));
    ASSERT_EQ(document.layers().size(), 2u);
    const Layer& combined = document.layers()[0];
    EXPECT_EQ(combined.id(), 1u);
    EXPECT_EQ(combined.name(), "bottom");
    EXPECT_EQ(combined.opacity(), 0.5f);
    const VectorShapeContent& c = *combined.vector_shape();
    ASSERT_EQ(c.path.subpaths.size(), 5u);
    const std::vector<std::int32_t> groups{c.path.subpaths[0].shape_group, c.path.subpaths[1].shape_group,
                                           c.path.subpaths[2].shape_group, c.path.subpaths[3].shape_group,
                                           c.path.subpaths[4].shape_group};
    EXPECT_EQ(groups, (std::vector<std::int32_t>{2, 2, 3, 3, 4}));
    EXPECT_EQ(c.path.subpaths[0].operation, PathCombineOp::unite);
    EXPECT_EQ(c.path.subpaths[1].operation, PathCombineOp::exclude);
    // The front subpaths began as unite; the chosen operation replaces that on each of them.
    for (std::size_t i = 2; i < 5; ++i) {
        EXPECT_EQ(c.path.subpaths[i].operation, PathCombineOp::subtract);
    }
    // Fill, name, opacity and live shapes come from the bottom layer; the front layer's blue is
    // gone.
    EXPECT_EQ(c.fill.color, (RgbColor{255, 0, 0}));
    EXPECT_EQ(c.live_shapes.size(), 1u);
    EXPECT_EQ(combined.metadata().at("velmor.vector.raster_status"), "velmor_raster");
    EXPECT_TRUE(layer_vector_block_dirty(combined));

    // The pixels are those of the combination: the front square cuts the bottom one.
    const auto alpha = [&](int x, int y) {
        // The layer's buffer starts at its bounds, not at the canvas origin, so canvas positions
        // are shifted, and those outside count as transparent.
        const Rect b = combined.bounds();
        return b.contains(x, y) ? combined.pixels().pixel(x - b.x, y - b.y)[3] : 0;
    };
    // The bottom squares span x 0 to 20 and 40 to 50. The front one, 10 to 30, removes (15, 5) and
    // paints nothing at (25, 5), where there was nothing to cut. The small one, 44 to 46, makes a
    // hole at (45, 5) but leaves (42, 2).
    EXPECT_EQ(alpha(5, 5), 255);
    EXPECT_EQ(alpha(15, 5), 0);
    EXPECT_EQ(alpha(25, 5), 0);
    EXPECT_EQ(alpha(42, 2), 255);
    EXPECT_EQ(alpha(45, 5), 0);

    // A pixel layer, an unknown id and one layer named twice are each refused, and the checks
    // after the calls show that no layer was removed and no subpath added.
    Document unchanged = folder_document();
    const std::size_t count = unchanged.layers().size();
    EXPECT_FALSE(combine_shape_layers(unchanged, {1, 7}, PathCombineOp::unite));
    EXPECT_FALSE(combine_shape_layers(unchanged, {1, 99}, PathCombineOp::unite));
    EXPECT_FALSE(combine_shape_layers(unchanged, {1, 1}, PathCombineOp::unite));
    EXPECT_EQ(unchanged.layers().size(), count);
    EXPECT_EQ(unchanged.find_layer(1)->vector_shape()->path.subpaths.size(), 1u);
}

TEST(ShapeCombine, AppendingGroups) {
    VectorShapeContent content = solid_content(path_of({square_at(0, 0, 5, 4)}), {});
    // Parts assign fills to groups, so the test expects the list to be emptied once groups are
    // appended.
    content.parts.resize(2);
    // The highest group present is 4. The incoming 9, 1, 9 become 5, 6, 5: numbers go out in order
    // of first appearance, not by size, and the second 9 reuses the first one's number.
    append_shape_groups(content, path_of({square_at(0, 0, 2, 9), square_at(3, 0, 2, 1), square_at(6, 0, 2, 9)}),
                        PathCombineOp::intersect);
    EXPECT_TRUE(content.parts.empty());
    ASSERT_EQ(content.path.subpaths.size(), 4u);
    EXPECT_EQ(content.path.subpaths[1].shape_group, 5);
    EXPECT_EQ(content.path.subpaths[2].shape_group, 6);
    EXPECT_EQ(content.path.subpaths[3].shape_group, 5);
    EXPECT_EQ(content.path.subpaths[3].operation, PathCombineOp::intersect);

    // 2147483647 is the largest 32-bit signed value, so no higher group number exists. The call
    // must throw before it touches the path, which is compared with the copy taken beforehand.
    VectorShapeContent full = solid_content(path_of({square_at(0, 0, 5, 2147483647)}), {});
    const VectorShapeContent before = full;
    EXPECT_THROW(append_shape_groups(full, path_of({square_at(0, 0, 2, 0)}), PathCombineOp::unite),
                 std::runtime_error);
    EXPECT_EQ(full.path, before.path);
}

}  // namespace
}  // namespace velmor
