/*
 * Checks the passes that rewrite a document's vector layers into groups of simpler layers, and the
 * collapse that folds those groups back. Expansion returns a new document, while collapse edits
 * its argument in place, so tests expand, copy and then collapse. A matching predicate tells
 * whether a pass has work to do. Folding back requires that a group still looks the way the pass
 * left it; an edited group must stay. The last test chains all three expansions before a single
 * collapse.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/vector/vector_compound.h"
#include "vector_test_support.h"

namespace velmor {
namespace {

using namespace vector_test;

// The vector is taken by value so that its layers can be moved into the document. Their order is
// kept, and clipping depends on it, because a clipped layer follows its base.
Document document_with(std::vector<Layer> layers) {
    Document document(40, 30, PixelFormat::rgba8());
    for (Layer& layer : layers) {
        document.add_layer(std::move(layer));
    }
    return document;
}

// One closed square and one open zigzag, filled red, stroked blue, width 3, centred.
Layer open_stroked(std::uint64_t id) {
    // The mix matters: the stroke pass wants more than one subpath with an open one among them.
    // Drop the square or close the zigzag and the layer is left alone.
    VectorShapeContent c = solid_content(
        path_of({square_at(2, 2, 10, 0), sharp_polygon({{20, 5}, {30, 15}, {35, 5}}, false, 1)}), {255, 0, 0});
    c.stroke.enabled = true;
    c.stroke.width = 3;
    c.stroke.paint.kind = VectorFillKind::solid;
    c.stroke.paint.color = {0, 0, 255};
    c.stroke.alignment = VectorStrokeAlignment::center;
    Layer layer = shape_layer(id, "strokes", c);
    layer.set_bounds(Rect{0, 0, 40, 30});
    return layer;
}

// Two squares in groups 0 and 1 with a single colour, used as input for merging two appearances
// into one compound.
Layer grouped_layer(std::uint64_t id, RgbColor color) {
    return shape_layer(id, "shape", solid_content(path_of({square_at(1, 1, 5, 0), square_at(9, 1, 5, 1)}), color));
}

// Edits a copy of the content and sets it back on the layer. The edit is a plain function pointer,
// so a lambda passed here cannot capture anything.
Layer with_content(Layer layer, void (*edit)(VectorShapeContent&)) {
    VectorShapeContent c = *layer.vector_shape();
    edit(c);
    layer.set_vector_shape(std::move(c));
    return layer;
}

TEST(OpenPathStrokes, SplitIntoAFillLayerAndOneStrokeLayerPerSubpath) {
    const Document document = document_with({open_stroked(7)});
    EXPECT_TRUE(document_has_open_path_strokes(document));
    const Document expanded = expand_open_path_strokes(document);
    ASSERT_EQ(expanded.layers().size(), 1u);
    const Layer& group = expanded.layers()[0];
    EXPECT_EQ(group.kind(), LayerKind::group);
    // The group takes over the id of the layer it replaces, so references to 7 remain valid and
    // the new ids start after it.
    EXPECT_EQ(group.id(), 7u);
    EXPECT_EQ(group.name(), "strokes");
    EXPECT_EQ(compound_vector_group_kind(group), CompoundVectorGroupKind::open_path_strokes);
    ASSERT_EQ(group.children().size(), 3u);
    const VectorShapeContent& fill = *group.children()[0].vector_shape();
    EXPECT_FALSE(fill.stroke.enabled);
    // The fill layer keeps the whole path, the open zigzag included, since an open subpath is
    // filled as well.
    EXPECT_EQ(fill.path.subpaths.size(), 2u);
    for (std::size_t i = 1; i < 3; ++i) {
        const Layer& stroke_layer = group.children()[i];
        EXPECT_TRUE(layer_is_vector_shape(stroke_layer));
        const VectorShapeContent& s = *stroke_layer.vector_shape();
        ASSERT_EQ(s.path.subpaths.size(), 1u);
        // Child 0 is the fill, so child i carries subpath i - 1 and the stroke layers follow the
        // order of the path.
        EXPECT_EQ(s.path.subpaths[0], document.layers()[0].vector_shape()->path.subpaths[i - 1]);
        EXPECT_TRUE(s.stroke.enabled);
        // Each stroke layer has its own fill turned off; otherwise it would paint over the shared
        // fill below.
        EXPECT_FALSE(s.stroke.fill_enabled);
        EXPECT_FALSE(stroke_layer.pixels().empty());
    }
    EXPECT_EQ(group.children()[0].id(), 8u);  // the fill layer takes the first id, the unused stroke group the next
    EXPECT_EQ(group.children()[1].id(), 10u);
    EXPECT_TRUE(layer_is_vector_shape(document.layers()[0]));  // the document itself is unchanged

    // Collapse works in place, so it gets a copy.
    Document read = expanded;
    collapse_compound_vector_groups(read);
    ASSERT_EQ(read.layers().size(), 1u);
    const Layer& back = read.layers()[0];
    EXPECT_EQ(back.id(), 7u);
    ASSERT_TRUE(layer_is_vector_shape(back));
    EXPECT_EQ(back.vector_shape()->path, document.layers()[0].vector_shape()->path);
    EXPECT_EQ(back.vector_shape()->stroke, document.layers()[0].vector_shape()->stroke);
    EXPECT_EQ(back.vector_shape()->fill, document.layers()[0].vector_shape()->fill);
    // The metadata key that marks the group must not survive on the restored layer, or it would
    // pass for an expanded group.
    EXPECT_FALSE(back.metadata().contains("velmor.psd.openPathStrokes"));
    EXPECT_FALSE(back.pixels().empty());
}

TEST(OpenPathStrokes, IsolationFillOpacityAndNoFill) {
    // Two separate strokes at 0.5 would cover 0.75 where they overlap. An inner group therefore
    // carries the 0.5 and the strokes inside it go to full opacity.
    const Layer faint = with_content(open_stroked(1), [](VectorShapeContent& c) { c.stroke.opacity = 0.5; });
    const Document isolated_document = expand_open_path_strokes(document_with({faint}));
    const Layer& isolated = isolated_document.layers()[0];
    ASSERT_EQ(isolated.children().size(), 2u);
    const Layer& stroke_group = isolated.children()[1];
    EXPECT_EQ(stroke_group.kind(), LayerKind::group);
    EXPECT_EQ(stroke_group.opacity(), 0.5f);
    ASSERT_EQ(stroke_group.children().size(), 2u);
    EXPECT_EQ(stroke_group.children()[0].vector_shape()->stroke.opacity, 1.0);

    // Out of range values are clamped for the group: 1.5 gives 1 and -0.5 gives 0. NaN gives 0
    // too, which the expected value covers because NaN > 0 is false. The content is edited by hand
    // here since the loop variable would need a capture.
    for (const double odd : {1.5, -0.5, std::nan("")}) {
        Layer strange = open_stroked(1);
        VectorShapeContent c = *strange.vector_shape();
        c.stroke.opacity = odd;
        strange.set_vector_shape(c);
        const Document expanded = expand_open_path_strokes(document_with({strange}));
        EXPECT_EQ(expanded.layers()[0].children()[1].opacity(), odd > 0 ? 1.0f : 0.0f) << odd;
    }

    // With the fill switched off there is no fill layer, so the two children are the two strokes.
    const Layer unfilled = with_content(open_stroked(1), [](VectorShapeContent& c) { c.stroke.fill_enabled = false; });
    EXPECT_EQ(expand_open_path_strokes(document_with({unfilled})).layers()[0].children().size(), 2u);

    // Fill opacity moves to an extra group inside the outer one, as that group's ordinary opacity.
    // The outer group goes back to a fill opacity of 1; keeping 0.7 there as well would apply it
    // twice.
    Layer filled = open_stroked(1);
    filled.set_fill_opacity(0.7f);
    const Document outer_document = expand_open_path_strokes(document_with({filled}));
    const Layer& outer = outer_document.layers()[0];
    EXPECT_EQ(outer.fill_opacity(), 1.0f);
    ASSERT_EQ(outer.children().size(), 1u);
    EXPECT_EQ(compound_vector_group_kind(outer.children()[0]), CompoundVectorGroupKind::fill_opacity);
    EXPECT_EQ(outer.children()[0].opacity(), 0.7f);
    EXPECT_EQ(outer.children()[0].children().size(), 3u);

    // Each of the three folds back.
    for (const Layer& source : {faint, unfilled, filled}) {
        Document read = expand_open_path_strokes(document_with({source}));
        collapse_compound_vector_groups(read);
        ASSERT_TRUE(layer_is_vector_shape(read.layers()[0]));
        EXPECT_EQ(read.layers()[0].vector_shape()->stroke, source.vector_shape()->stroke);
        EXPECT_EQ(read.layers()[0].vector_shape()->path, source.vector_shape()->path);
        EXPECT_EQ(read.layers()[0].fill_opacity(), source.fill_opacity());
    }
}

// Each case differs from the expandable layer in a single point, so a failure names the condition
// that was lost. The predicate and the pass have to agree on all of them.
TEST(OpenPathStrokes, LayersThatAreNotExpanded) {
    struct Case {
        const char* name;
        Layer layer;
    };
    Layer locked = open_stroked(1);
    // A lock reason in the metadata is enough to keep the pass away, although the shape itself
    // would qualify.
    locked.metadata()["velmor.vector.lock"] = "unparsed";
    const Case cases[] = {
        {"one open subpath", with_content(open_stroked(1),
                                          [](VectorShapeContent& c) { c.path.subpaths.erase(c.path.subpaths.begin()); })},
        {"only closed subpaths",
         with_content(open_stroked(1), [](VectorShapeContent& c) { c.path.subpaths[1].closed = true; })},
        {"inside stroke",
         with_content(open_stroked(1), [](VectorShapeContent& c) { c.stroke.alignment = VectorStrokeAlignment::inside; })},
        {"gradient stroke",
         with_content(open_stroked(1), [](VectorShapeContent& c) { c.stroke.paint.kind = VectorFillKind::gradient; })},
        {"stroke off", with_content(open_stroked(1), [](VectorShapeContent& c) { c.stroke.enabled = false; })},
        {"locked vector", locked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Document document = document_with({c.layer});
        EXPECT_FALSE(document_has_open_path_strokes(document));
        EXPECT_EQ(expand_open_path_strokes(document).layers()[0].kind(), LayerKind::pixel);
    }
}

// A single layer holds one stroke paint for its whole path. Once one stroke layer is green and the
// other blue, folding them would lose a colour, so the group has to stay.
TEST(OpenPathStrokes, AChangedStrokeLayerKeepsTheGroup) {
    Document read = expand_open_path_strokes(document_with({open_stroked(1)}));
    Layer& changed = read.layers()[0].children()[2];
    VectorShapeContent c = *changed.vector_shape();
    c.stroke.paint.color = {0, 255, 0};
    changed.set_vector_shape(c);
    collapse_compound_vector_groups(read);
    EXPECT_EQ(read.layers()[0].kind(), LayerKind::group);
}

// A 20 by 20 square with its top edge at 0. Moving x or setting a feather gives masks that count
// as different.
LayerVectorMask mask_of(double x, double feather = 0) {
    LayerVectorMask mask;
    mask.path = path_of({square_at(x, 0, 20)});
    mask.feather = feather;
    return mask;
}

// The square is 30 wide and so larger than the mask, which means the mask really cuts something
// off. The id in the name helps to tell layers apart.
Layer masked_shape(std::uint64_t id, LayerVectorMask mask, bool clipped = false) {
    Layer layer = shape_layer(id, "shape " + std::to_string(id), solid_content(path_of({square_at(0, 0, 30)}), {}));
    layer.set_vector_mask(std::move(mask));
    layer.set_clipped(clipped);
    return layer;
}

Layer clipped_pixels(std::uint64_t id) {
    Layer layer(id, "pixels", PixelBuffer(4, 4, PixelFormat::rgba8()));
    layer.set_clipped(true);
    return layer;
}

// Comparing id lists checks number, identity and order of the layers in one step.
std::vector<std::uint64_t> ids_of(const std::vector<Layer>& layers) {
    std::vector<std::uint64_t> ids;
    for (const Layer& layer : layers) {
        ids.push_back(layer.id());
    }
    return ids;
}

// The base's vector mask moves up to the new group, so it cuts the base and the layers clipped to
// it together. The base loses its own copy and the group gets the first free id, 4.
TEST(ClippedShapes, ABaseAndTheLayersClippedToIt) {
    LayerVectorMask inverted = mask_of(5);
    inverted.inverted = true;
    const Document document =
        document_with({masked_shape(1, mask_of(0)), clipped_pixels(2), masked_shape(3, inverted, true)});
    EXPECT_TRUE(document_has_clipped_shapes(document));
    const Document expanded = expand_clipped_shapes(document);
    ASSERT_EQ(expanded.layers().size(), 1u);
    const Layer& group = expanded.layers()[0];
    EXPECT_EQ(group.name(), "Clip Group");
    EXPECT_EQ(group.id(), 4u);
    EXPECT_EQ(group.blend_mode(), BlendMode::pass_through);
    EXPECT_EQ(compound_vector_group_kind(group), CompoundVectorGroupKind::clipped_shapes);
    ASSERT_NE(group.vector_mask(), nullptr);
    EXPECT_EQ(group.vector_mask()->path, mask_of(0).path);
    EXPECT_EQ(ids_of(group.children()), (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(group.children()[0].vector_mask(), nullptr);
    ASSERT_NE(group.children()[2].vector_mask(), nullptr);  // not baked: inverted
    EXPECT_TRUE(group.children()[2].vector_mask()->inverted);

    Document read = expanded;
    // The group with id 4 disappears in the collapse, so the active layer must move to a layer
    // that still exists. It becomes the first member.
    read.set_active_layer(4);
    collapse_compound_vector_groups(read);
    EXPECT_EQ(ids_of(read.layers()), (std::vector<std::uint64_t>{1, 2, 3}));
    ASSERT_NE(read.layers()[0].vector_mask(), nullptr);
    EXPECT_EQ(read.layers()[0].vector_mask()->path, mask_of(0).path);
    // The mask goes back to the base alone; the clipped layer had none before and must not gain
    // one.
    EXPECT_EQ(read.layers()[1].vector_mask(), nullptr);
    EXPECT_TRUE(read.layers()[2].vector_mask()->inverted);
    EXPECT_EQ(read.active_layer_id(), std::optional<std::uint64_t>(1));
}

// Unclipped neighbours share one group only if their masks are fully equal. A feather of 2 against
// 0 on the same path is enough to give two groups.
TEST(ClippedShapes, NeighboursSharingAMask) {
    const Document same = document_with({masked_shape(1, mask_of(0)), masked_shape(2, mask_of(0))});
    const Document one = expand_clipped_shapes(same);
    ASSERT_EQ(one.layers().size(), 1u);
    EXPECT_EQ(ids_of(one.layers()[0].children()), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(one.layers()[0].children()[0].vector_mask(), nullptr);
    EXPECT_EQ(one.layers()[0].children()[1].vector_mask(), nullptr);

    const Document different = document_with({masked_shape(1, mask_of(0)), masked_shape(2, mask_of(0, 2))});
    const Document two = expand_clipped_shapes(different);
    ASSERT_EQ(two.layers().size(), 2u);
    EXPECT_EQ(two.layers()[0].children().size(), 1u);
    EXPECT_EQ(two.layers()[1].vector_mask()->feather, 2);

    for (const Document& written : {one, two}) {
        Document read = written;
        collapse_compound_vector_groups(read);
        ASSERT_EQ(ids_of(read.layers()), (std::vector<std::uint64_t>{1, 2}));
        EXPECT_EQ(read.layers()[0].vector_mask()->feather, 0);
        // With one group, both unclipped members get the shared mask back with feather 0. With two
        // groups, the second keeps its own feather of 2.
        EXPECT_EQ(read.layers()[1].vector_mask()->feather, written.layers().size() == 2 ? 2 : 0);
        EXPECT_EQ(read.layers()[1].vector_mask()->path, mask_of(0).path);
    }
}

TEST(ClippedShapes, ClippedShapesBakeTheirMasks) {
    // The base has no vector mask, so no group is built and the four layers stay at the top level.
    // The pass then works on the clipped shapes themselves.
    Layer base(1, "base", PixelBuffer(40, 30, PixelFormat::rgba8()));
    const Layer baked_source = masked_shape(2, mask_of(10), true);
    Layer with_mask = masked_shape(3, mask_of(10), true);
    LayerMask existing;
    existing.bounds = Rect{0, 0, 2, 2};
    existing.pixels = PixelBuffer(2, 2, PixelFormat::gray8());
    // A layer has room for one raster mask. Since this one is taken, the vector mask is not baked
    // and both masks stay as they are.
    with_mask.set_mask(existing);
    // The mask starts at x = 100, beyond both the 40 wide canvas and the shape.
    Layer outside = masked_shape(4, mask_of(100), true);
    const Document document = document_with({std::move(base), baked_source, with_mask, outside});
    EXPECT_TRUE(document_has_clipped_shapes(document));
    const Document expanded = expand_clipped_shapes(document);
    ASSERT_EQ(expanded.layers().size(), 4u);

    const Layer& baked = expanded.layers()[1];
    EXPECT_EQ(baked.vector_mask(), nullptr);
    ASSERT_TRUE(baked.mask());
    EXPECT_EQ(baked.mask()->bounds, (Rect{10, 0, 20, 20}));
    // A default of 0 hides what lies outside the bounds, as the vector mask did. The pixel (5, 5)
    // is counted from the bounds, so it stands for (15, 5) on the canvas, inside the square.
    EXPECT_EQ(baked.mask()->default_color, 0);
    EXPECT_EQ(*baked.mask()->pixels.pixel(5, 5), 255);

    EXPECT_NE(expanded.layers()[2].vector_mask(), nullptr);
    EXPECT_EQ(expanded.layers()[2].mask()->bounds, existing.bounds);

    const Layer& empty = expanded.layers()[3];
    EXPECT_EQ(empty.vector_mask(), nullptr);
    ASSERT_TRUE(empty.mask());
    // An empty mask area becomes a single pixel of value 0 and not an absent mask, because without
    // a mask the layer would show in full.
    EXPECT_EQ(empty.mask()->bounds, (Rect{0, 0, 1, 1}));
    EXPECT_EQ(*empty.mask()->pixels.pixel(0, 0), 0);

    // The one clipped shape here already has a raster mask, so there is nothing to do even though
    // its vector mask is still present.
    EXPECT_FALSE(document_has_clipped_shapes(document_with({Layer(1, "p", PixelBuffer()), with_mask})));
}

TEST(ClippedShapes, GroupsChangedElsewhereStay) {
    const Document written = expand_clipped_shapes(document_with({masked_shape(1, mask_of(0))}));
    struct Case {
        const char* name;
        void (*edit)(Layer& group);
    };
    // Each edit breaks one property the pass gives its group: full opacity, pass through blending,
    // a mask on the group, and none on the member. Folding anyway would drop the change.
    const Case cases[] = {
        {"opacity 0.9", [](Layer& g) { g.set_opacity(0.9f); }},
        {"normal blend", [](Layer& g) { g.set_blend_mode(BlendMode::normal); }},
        {"a member with a vector mask", [](Layer& g) { g.children()[0].set_vector_mask(mask_of(3)); }},
        {"the mask removed", [](Layer& g) { g.clear_vector_mask(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a new copy, so one edit cannot hide the effect of the next.
        Document read = written;
        c.edit(read.layers()[0]);
        collapse_compound_vector_groups(read);
        ASSERT_EQ(read.layers().size(), 1u);
        EXPECT_EQ(read.layers()[0].name(), "Clip Group");
    }
}

TEST(VectorPasses, TheWritersOrderRoundTrips) {
    // All three passes in the writer's order, then the reader's collapse,
    // give the arrangement back.
    Layer a = grouped_layer(1, {255, 0, 0});
    Layer b = grouped_layer(2, {0, 255, 0});
    const VectorShapeContent merged = combine_vector_appearances(std::vector<const Layer*>{&a, &b});
    Layer compound = shape_layer(3, "merged", merged);
    // The mask makes the compound subject to two passes, so its expansion is nested and the
    // collapse has to undo more than one level.
    compound.set_vector_mask(mask_of(0));
    Layer strokes = open_stroked(4);
    Layer folder(5, "folder", LayerKind::group);
    // Adds a copy, which leaves the local layer for the comparison at the end. Sitting in a
    // folder, it also shows that the passes go down into groups.
    folder.add_child(strokes);
    // The first and last layer have equal masks, but the folder between them means they are not
    // neighbours.
    Document document = document_with({compound, std::move(folder), masked_shape(6, mask_of(0))});
    document.set_active_layer(4);

    // Each pass takes the result of the one before, so the layers produced by one step are input
    // to the next.
    Document written = expand_compound_vectors(document, true);
    written = expand_open_path_strokes(written);
    written = expand_clipped_shapes(written);
    // After the last pass none of the three predicates may report work, so no pass leaves behind
    // something an earlier one should have split.
    EXPECT_FALSE(document_has_compound_vectors(written));
    EXPECT_FALSE(document_has_open_path_strokes(written));
    EXPECT_FALSE(document_has_clipped_shapes(written));

    // One call undoes all three kinds of groups, nested ones and those inside the folder included.
    collapse_compound_vector_groups(written);
    ASSERT_EQ(ids_of(written.layers()), (std::vector<std::uint64_t>{3, 5, 6}));
    EXPECT_TRUE(layer_is_compound_vector(written.layers()[0]));
    EXPECT_EQ(written.layers()[0].vector_shape()->path, merged.path);
    ASSERT_NE(written.layers()[0].vector_mask(), nullptr);
    ASSERT_EQ(ids_of(written.layers()[1].children()), (std::vector<std::uint64_t>{4}));
    EXPECT_EQ(written.layers()[1].children()[0].vector_shape()->path, strokes.vector_shape()->path);
    EXPECT_NE(written.layers()[2].vector_mask(), nullptr);
    // The stroke group reuses the id of its layer, so the active id 4 still names the same layer
    // after the round trip.
    EXPECT_EQ(written.active_layer_id(), std::optional<std::uint64_t>(4));
}

}  // namespace
}  // namespace velmor
