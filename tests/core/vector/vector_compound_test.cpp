/*
 * Tests how vector shape layers become one compound layer and how that layer is unpacked and
 * packed again. Combining joins the paths, renumbers their groups across layers and keeps the
 * appearances as parts that refer to those groups. Expanding turns a compound into a marked group
 * with one member per part, and collapsing needs that mark and suitable members to rebuild the
 * layer. Further tests cover refusals, how the group mark is stored, and edits that must reach the
 * parts.
 */
#include "core/vector/vector_compound.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/model/layer_effects_reference.h"
#include "vector_test_support.h"

namespace velmor {
namespace {

using namespace vector_test;

// Returns one entry per subpath in path order and keeps repeats, so tests can check both the new
// numbers and which subpaths still share a group.
std::vector<std::int32_t> groups_of(const VectorPath& path) {
    std::vector<std::int32_t> groups;
    for (const PathSubpath& s : path.subpaths) {
        groups.push_back(s.shape_group);
    }
    return groups;
}

// Adds one square per entry, each 10 further right. Entries may repeat or skip numbers, which
// gives the renumbering something to do.
Layer grouped_shape(std::uint64_t id, std::vector<std::int32_t> groups, RgbColor color) {
    VectorPath path;
    double x = 0;
    for (const std::int32_t g : groups) {
        path.subpaths.push_back(square_at(x, 0, 8, g));
        x += 10;
    }
    return shape_layer(id, "shape " + std::to_string(id), solid_content(std::move(path), color));
}

VectorShapeContent combine(const std::vector<const Layer*>& layers) { return combine_vector_appearances(layers); }

// Only std::runtime_error is turned into text; another exception type would escape and fail the
// test. A call that does not throw reaches the last return.
std::string combine_error(const std::vector<const Layer*>& layers) {
    try {
        (void)combine(layers);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(VectorCompound, CombiningRenumbersGroupsPerLayer) {
    const Layer a = grouped_shape(1, {0, 1}, {255, 0, 0});
    const Layer b = grouped_shape(2, {0, 3}, {0, 0, 255});
    const VectorShapeContent c = combine({&a, &b});
    // The first layer keeps 0 and 1. The second starts after them, so its 0 becomes 2 and its 3
    // becomes 3, which keeps the two groups numbered 0 apart.
    EXPECT_EQ(groups_of(c.path), (std::vector<std::int32_t>{0, 1, 2, 3}));
    ASSERT_EQ(c.parts.size(), 2u);
    EXPECT_EQ(c.parts[0].groups, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(c.parts[1].groups, (std::vector<std::int32_t>{2, 3}));
    EXPECT_EQ(c.parts[1].fill.color, (RgbColor{0, 0, 255}));
    // The content's own fill and stroke repeat those of the first part.
    EXPECT_EQ(c.fill, c.parts[0].fill);
    EXPECT_EQ(c.stroke, c.parts[0].stroke);
    EXPECT_EQ(c.density, 255);
    EXPECT_EQ(c.feather, 0.0);

    // Groups get numbers in order of first use; the part lists them by old number.
    const Layer d = grouped_shape(3, {5, 2, 5}, {0, 255, 0});
    const VectorShapeContent e = combine({&d});
    EXPECT_EQ(groups_of(e.path), (std::vector<std::int32_t>{0, 1, 0}));
    // In the path 5 comes first and becomes 0, then 2 becomes 1. Going through the old numbers in
    // ascending order, 2 before 5, the part lists {1, 0}.
    EXPECT_EQ(e.parts[0].groups, (std::vector<std::int32_t>{1, 0}));

    // Combining a compound layer with a plain one continues its numbering.
    const Layer compound = shape_layer(4, "compound", c);
    const VectorShapeContent f = combine({&d, &compound});
    // The plain layer takes 0 and 1, so the compound's groups 0 to 3 move up by two. Its two parts
    // stay separate instead of merging into one, which makes three parts, and the last goes from
    // {2, 3} to {4, 5}.
    EXPECT_EQ(groups_of(f.path), (std::vector<std::int32_t>{0, 1, 0, 2, 3, 4, 5}));
    ASSERT_EQ(f.parts.size(), 3u);
    EXPECT_EQ(f.parts[2].groups, (std::vector<std::int32_t>{4, 5}));
    EXPECT_EQ(f.fill.color, (RgbColor{0, 255, 0}));
}

TEST(VectorCompound, PartsCarryTheLayersAppearance) {
    // This layer has a fill but no path, so its part has no groups and must be flagged as covering
    // the whole canvas. Without the flag it would look like a part that paints nothing.
    Layer fill_layer = shape_layer(1, "fill", solid_content({}, {9, 9, 9}));
    Layer plain = grouped_shape(2, {0}, {1, 2, 3});
    plain.set_opacity(0.5f);
    plain.set_fill_opacity(0.8f);
    set_layer_effects_reference_point(plain, 12.5, -3);
    VectorShapeContent with_shapes = plain.vector_shape() ? *plain.vector_shape() : VectorShapeContent{};
    LiveShapeParams used;
    used.kind = LiveShapeKind::rectangle;
    used.group = 0;
    LiveShapeParams unused = used;
    unused.group = 9;
    LiveShapeParams custom = used;
    custom.kind = LiveShapeKind::custom;
    custom.origin_descriptor = {1};
    // Of the three live shapes only the first survives: the second names group 9, which no subpath
    // uses, and the third is of the custom kind, although its group exists.
    with_shapes.live_shapes = {used, unused, custom};
    plain.set_vector_shape(with_shapes);

    const VectorShapeContent c = combine({&fill_layer, &plain});
    ASSERT_EQ(c.parts.size(), 2u);
    EXPECT_TRUE(c.parts[0].groups.empty());
    EXPECT_TRUE(c.parts[0].whole_canvas);
    EXPECT_EQ(vector_shape_part_content(c, c.parts[0]).fill.kind, VectorFillKind::solid);
    EXPECT_FALSE(c.parts[1].whole_canvas);
    EXPECT_EQ(c.parts[1].opacity, 0.5f);
    EXPECT_EQ(c.parts[1].fill_opacity, 0.8f);
    EXPECT_EQ(c.parts[1].effects_reference_point, (std::array<double, 2>{12.5, -3}));
    ASSERT_EQ(c.live_shapes.size(), 1u);
    EXPECT_EQ(c.live_shapes[0].kind, LiveShapeKind::rectangle);
    // The fill layer used up no group numbers, so the second layer's group is still 0.
    EXPECT_EQ(c.live_shapes[0].group, 0);
    EXPECT_EQ(c.fill.color, (RgbColor{9, 9, 9}));

    // A part whose groups have no subpaths and that is neither whole-canvas
    // nor path-disabled paints nothing.
    VectorShapePart empty = c.parts[1];
    empty.groups = {42};
    const VectorShapeContent nothing = vector_shape_part_content(c, empty);
    EXPECT_EQ(nothing.fill.kind, VectorFillKind::none);
    EXPECT_FALSE(nothing.stroke.enabled);
}

TEST(VectorCompound, CombineRefusals) {
    const Layer plain = grouped_shape(1, {0}, {});
    Layer compound = shape_layer(2, "c", combine({&plain}));
    const Layer pixel(3, "pixels", PixelBuffer(2, 2, PixelFormat::rgba8()));
    // This layer has editable shape content but was not built through shape_layer. Having content
    // is not enough to be accepted for combining.
    Layer unmarked(4, "unmarked", PixelBuffer());
    unmarked.set_vector_shape(solid_content(path_of({square_at(0, 0, 4)}), {}));

    EXPECT_EQ(combine_error({&plain, nullptr}), "Expected an editable vector layer");
    EXPECT_EQ(combine_error({&pixel}), "Expected an editable vector layer");
    EXPECT_EQ(combine_error({&unmarked}), "Expected an editable vector layer");
    EXPECT_EQ(combine_error({&plain, &compound}), "");
    // A plain layer's opacity moves into its part, but a compound's opacity belongs to the layer
    // as a whole. It is refused even here, where the compound holds a single part.
    compound.set_opacity(0.5f);
    EXPECT_EQ(combine_error({&plain, &compound}), "Cannot remove a vector opacity boundary");
    // Opacity goes back to 1 so that the next refusal can only come from the fill opacity. No
    // second layer is needed to trigger it.
    compound.set_opacity(1.0f);
    compound.set_fill_opacity(0.9f);
    EXPECT_EQ(combine_error({&compound}), "Cannot remove a vector opacity boundary");

    // An empty list is not an error: it gives content without subpaths or parts.
    const VectorShapeContent none = combine({});
    EXPECT_TRUE(none.path.subpaths.empty());
    EXPECT_TRUE(none.parts.empty());
}

TEST(VectorCompound, GroupKindMarks) {
    Layer group(1, "g", LayerKind::group);
    group.metadata()["velmor.psd.clippedShapes"] = "";
    // The value "0" still counts as a mark; it is not read as false.
    group.metadata()["velmor.psd.openPathStrokes"] = "0";
    EXPECT_EQ(compound_vector_group_kind(group), CompoundVectorGroupKind::open_path_strokes);

    Layer short_payload(2, "g", LayerKind::group);
    // The payload stops after its four letters. The complete block checked below has eight bytes,
    // so this one carries no kind and is ignored.
    short_payload.unknown_psd_blocks().push_back(UnknownPsdBlock{"vvcl", {'V', 'V', 'C', 'L'}, false, UINT64_MAX});
    EXPECT_EQ(compound_vector_group_kind(short_payload), CompoundVectorGroupKind::none);

    Layer pixel(3, "p", PixelBuffer());
    // Only groups can carry a mark, so setting one on a pixel layer has no effect.
    set_compound_vector_group_kind(pixel, CompoundVectorGroupKind::compound_layer);
    EXPECT_EQ(compound_vector_group_kind(pixel), CompoundVectorGroupKind::none);

    Layer marked(4, "g", LayerKind::group);
    // An unrelated block is put in first to show that setting and clearing marks leaves other
    // blocks and their order alone.
    marked.unknown_psd_blocks().push_back(UnknownPsdBlock{"lyid", {0, 0, 0, 4}, false, UINT64_MAX});
    set_compound_vector_group_kind(marked, CompoundVectorGroupKind::compound_layer);
    EXPECT_EQ(compound_vector_group_kind(marked), CompoundVectorGroupKind::compound_layer);
    ASSERT_EQ(marked.unknown_psd_blocks().size(), 2u);
    EXPECT_EQ(marked.unknown_psd_blocks()[1].payload, (std::vector<std::uint8_t>{0x56, 0x56, 0x43, 0x4C, 0, 0, 0, 1}));
    // Kinds exclude each other, and setting one removes the previous one wherever it was stored.
    // The compound mark lives in a vvcl block, this one in the metadata, so the block count falls
    // from 2 to 1.
    set_compound_vector_group_kind(marked, CompoundVectorGroupKind::clipped_shapes);
    EXPECT_EQ(compound_vector_group_kind(marked), CompoundVectorGroupKind::clipped_shapes);
    ASSERT_EQ(marked.unknown_psd_blocks().size(), 1u);
    EXPECT_EQ(marked.unknown_psd_blocks()[0].key, "lyid");
    EXPECT_EQ(marked.metadata().at("velmor.psd.clippedShapes"), "1");
    set_compound_vector_group_kind(marked, CompoundVectorGroupKind::fill_opacity);
    EXPECT_EQ(compound_vector_group_kind(marked), CompoundVectorGroupKind::fill_opacity);
    // Setting none clears the metadata entries as well and leaves just the unrelated block.
    set_compound_vector_group_kind(marked, CompoundVectorGroupKind::none);
    EXPECT_EQ(compound_vector_group_kind(marked), CompoundVectorGroupKind::none);
    EXPECT_TRUE(marked.metadata().empty());
    EXPECT_EQ(marked.unknown_psd_blocks().size(), 1u);
}

Document document_with(std::vector<Layer> layers) {
    Document document(40, 20, PixelFormat::rgba8());
    for (Layer& layer : layers) {
        document.add_layer(std::move(layer));
    }
    return document;
}

TEST(VectorCompound, ExpandingALayer) {
    const Layer a = grouped_shape(1, {0}, {255, 0, 0});
    const Layer b = grouped_shape(2, {0, 1}, {0, 255, 0});
    const Layer c = grouped_shape(3, {4}, {0, 0, 255});
    Layer compound = shape_layer(10, "merged", combine({&a, &b, &c}));
    compound.set_bounds(Rect{1, 2, 30, 10});
    compound.set_blend_mode(BlendMode::multiply);
    LayerVectorMask mask;
    mask.path = path_of({square_at(0, 0, 20)});
    compound.set_vector_mask(mask);
    // The dirty flag is set so the test can show that it does not stay on the group, which no
    // longer has a shape of its own, while every member gets it.
    mark_layer_vector_block_dirty(compound);

    const Layer group = expand_compound_vector_layer(compound);
    EXPECT_EQ(group.kind(), LayerKind::group);
    EXPECT_EQ(group.id(), 10u);
    EXPECT_EQ(group.name(), "merged");
    EXPECT_EQ(group.blend_mode(), BlendMode::multiply);
    EXPECT_EQ(compound_vector_group_kind(group), CompoundVectorGroupKind::compound_layer);
    // What applied to the compound as a whole, such as the blend mode and vector mask, stays on
    // the group. The shape content and its metadata must go, or the same shapes would be held
    // twice.
    EXPECT_EQ(group.vector_shape(), nullptr);
    ASSERT_NE(group.vector_mask(), nullptr);
    EXPECT_EQ(group.vector_mask()->path, mask.path);
    EXPECT_FALSE(group.metadata().contains("velmor.vector.shape"));
    EXPECT_FALSE(group.metadata().contains("velmor.vector.block_dirty"));
    ASSERT_EQ(group.children().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const Layer& child = group.children()[i];
        // Members come back with id 0, because expanding a single layer cannot know which ids a
        // document has in use. Expanding a whole document assigns them.
        EXPECT_EQ(child.id(), 0u);
        EXPECT_TRUE(layer_is_vector_shape(child));
        EXPECT_TRUE(layer_vector_block_dirty(child));
        // Each member gets the bounds of the whole compound, not of its own squares.
        EXPECT_EQ(child.bounds(), (Rect{1, 2, 30, 10}));
        EXPECT_TRUE(child.vector_shape()->parts.empty());
        EXPECT_TRUE(child.pixels().empty());
    }
    EXPECT_EQ(group.children()[1].vector_shape()->path.subpaths.size(), 2u);
    EXPECT_EQ(group.children()[2].vector_shape()->fill.color, (RgbColor{0, 0, 255}));

    // Fill opacity moves to a group inserted between the outer group and the members, as that
    // group's ordinary opacity. The outer group returns to 1, so the 0.6 is not applied twice.
    compound.set_fill_opacity(0.6f);
    const Layer faded = expand_compound_vector_layer(compound);
    EXPECT_EQ(faded.fill_opacity(), 1.0f);
    ASSERT_EQ(faded.children().size(), 1u);
    const Layer& inner = faded.children()[0];
    EXPECT_EQ(compound_vector_group_kind(inner), CompoundVectorGroupKind::fill_opacity);
    EXPECT_EQ(inner.opacity(), 0.6f);
    EXPECT_EQ(inner.children().size(), 3u);
}

TEST(VectorCompound, ExpandingADocumentGivesFreshIdsAndPixels) {
    const Layer a = grouped_shape(1, {0}, {255, 0, 0});
    const Layer b = grouped_shape(2, {0}, {0, 255, 0});
    const Layer c = grouped_shape(3, {0}, {0, 0, 255});
    Layer compound = shape_layer(10, "merged", combine({&a, &b, &c}));
    Layer folder(20, "folder", LayerKind::group);
    folder.add_child(compound);
    const Document plain = document_with({grouped_shape(5, {0}, {})});
    const Document plain_copy = expand_compound_vectors(plain, true);
    EXPECT_FALSE(document_has_compound_vectors(plain));
    EXPECT_EQ(plain_copy.layers().size(), 1u);
    // An equal revision shows that a layer without compound vectors is copied without being
    // altered or drawn again, even when pixels are asked for.
    EXPECT_EQ(plain_copy.layers()[0].content_revision(), plain.layers()[0].content_revision());

    Document document = document_with({std::move(folder)});
    EXPECT_TRUE(document_has_compound_vectors(document));
    const Document expanded = expand_compound_vectors(document, true);
    const Layer& group = expanded.layers()[0].children()[0];
    ASSERT_EQ(group.children().size(), 3u);
    // New ids follow the highest one in use. The folder has 20 and the compound 10, so the members
    // get 21 to 23.
    EXPECT_EQ(group.children()[0].id(), 21u);
    EXPECT_EQ(group.children()[1].id(), 22u);
    EXPECT_EQ(group.children()[2].id(), 23u);
    EXPECT_FALSE(group.children()[0].pixels().empty());
    EXPECT_TRUE(layer_is_compound_vector(document.layers()[0].children()[0]));  // the original is untouched

    Document faded = document;
    Layer& inner = faded.layers()[0].children()[0];
    inner.set_fill_opacity(0.5f);
    const Document expanded_faded = expand_compound_vectors(faded, false);
    // The path runs through the folder and the compound's group to the fill opacity group. A
    // parent is numbered before its children, so that group takes 21 and the members 22 to 24.
    const Layer& wrapper = expanded_faded.layers()[0].children()[0].children()[0];
    EXPECT_EQ(wrapper.id(), 21u);
    EXPECT_EQ(wrapper.children()[0].id(), 22u);
    EXPECT_EQ(wrapper.children()[2].id(), 24u);
    EXPECT_TRUE(wrapper.children()[0].pixels().empty());  // not rasterised
}

TEST(VectorCompound, ExpandingAndCollapsingGivesTheCompoundLayerBack) {
    Layer a = grouped_shape(1, {0, 1}, {255, 0, 0});
    a.set_opacity(0.5f);
    const Layer b = grouped_shape(2, {3}, {0, 0, 255});
    Layer compound = shape_layer(10, "merged", combine({&a, &b}));
    compound.set_fill_opacity(0.4f);
    for (const bool active_inside : {false, true}) {
        Document document = document_with({compound, grouped_shape(11, {0}, {1, 1, 1})});
        Document written = expand_compound_vectors(document, true);
        if (active_inside) {
            // The fill opacity of 0.4 adds a level, so this picks the second member inside the
            // inner group. That member disappears on collapse, and the active layer must then
            // become the rebuilt compound, not a missing id.
            written.set_active_layer(written.layers()[0].children()[0].children()[1].id());
        }
        collapse_compound_vector_groups(written);
        ASSERT_EQ(written.layers().size(), 2u);
        const Layer& back = written.layers()[0];
        EXPECT_EQ(back.id(), 10u);
        EXPECT_EQ(back.kind(), LayerKind::pixel);
        EXPECT_TRUE(layer_is_compound_vector(back));
        EXPECT_EQ(back.fill_opacity(), 0.4f);
        EXPECT_EQ(compound_vector_group_kind(back), CompoundVectorGroupKind::none);
        EXPECT_TRUE(back.unknown_psd_blocks().empty() ||
                    back.unknown_psd_blocks().front().key != "vvcl");
        const VectorShapeContent& original = *compound.vector_shape();
        const VectorShapeContent& restored = *back.vector_shape();
        // Exact equality is possible because the combined groups were already numbered 0, 1, 2 in
        // order of first use, so combining the members again gives the same numbers.
        EXPECT_EQ(restored.path, original.path);
        ASSERT_EQ(restored.parts.size(), original.parts.size());
        for (std::size_t i = 0; i < original.parts.size(); ++i) {
            EXPECT_EQ(restored.parts[i].groups, original.parts[i].groups);
            EXPECT_EQ(restored.parts[i].fill, original.parts[i].fill);
            EXPECT_EQ(restored.parts[i].opacity, original.parts[i].opacity);
        }
        EXPECT_FALSE(back.pixels().empty());
        // If no member was made active, the active layer is the plain layer 11, and collapsing
        // must leave it so.
        EXPECT_EQ(written.active_layer_id(), active_inside ? std::optional<std::uint64_t>(10) : 11);
    }
}

TEST(VectorCompound, CompoundGroupsThatFailStayGroups) {
    const Layer a = grouped_shape(1, {0}, {255, 0, 0});
    const Layer b = grouped_shape(2, {0}, {0, 255, 0});
    const Layer compound = shape_layer(10, "merged", combine({&a, &b}));
    const Document document = document_with({compound});
    // The compound has full fill opacity, so no inner group is added and the edits below reach the
    // members directly through g.children().
    const Document expanded = expand_compound_vectors(document, false);
    struct Case {
        const char* name;
        void (*edit)(Layer& group);
    };
    const Case cases[] = {
        {"a member with a drop shadow",
         [](Layer& g) {
             LayerDropShadow shadow;
             shadow.enabled = true;
             g.children()[1].layer_style().drop_shadows.push_back(shadow);
         }},
        {"a clipped member", [](Layer& g) { g.children()[1].set_clipped(true); }},
        {"a member that is pixels", [](Layer& g) { g.children()[0].clear_vector_shape(); }},
        {"a locked member", [](Layer& g) { g.children()[0].set_lock_flags(kLayerLockPosition); }},
        {"the mark lost", [](Layer& g) { set_compound_vector_group_kind(g, CompoundVectorGroupKind::none); }},
        {"no members", [](Layer& g) { g.children().clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case edits a fresh copy, so an earlier change cannot be what stops the collapse.
        Document read = expanded;
        c.edit(read.layers()[0]);
        // The copy is taken after the edit, so the revision comparison covers the collapse alone.
        // A group that cannot be rebuilt must be left as it was, not half changed.
        const Layer before = read.layers()[0];
        collapse_compound_vector_groups(read);
        EXPECT_EQ(read.layers()[0].kind(), LayerKind::group);
        EXPECT_EQ(read.layers()[0].content_revision(), before.content_revision());
    }
}

TEST(VectorCompound, AppearanceEditsReachEveryPart) {
    const Layer a = grouped_shape(1, {0}, {255, 0, 0});
    Layer b = grouped_shape(2, {0}, {0, 0, 255});
    VectorShapeContent stroked = *b.vector_shape();
    stroked.stroke.enabled = true;
    stroked.stroke.paint.color = {0, 255, 0};
    b.set_vector_shape(stroked);
    VectorShapeContent c = combine({&a, &b});
    // The old values must be copied before the edit, since the update finds out what changed by
    // comparing them with the current ones.
    const VectorFill fill_before = c.fill;
    const VectorStroke stroke_before = c.stroke;
    c.stroke.width = 7;
    c.stroke.dashes = {2, 2};
    update_vector_part_appearance(c, fill_before, stroke_before);
    for (const VectorShapePart& part : c.parts) {
        EXPECT_EQ(part.stroke.width, 7);
        EXPECT_EQ(part.stroke.dashes, (std::vector<double>{2, 2}));
    }
    EXPECT_EQ(c.parts[0].fill.color, (RgbColor{255, 0, 0}));
    EXPECT_EQ(c.parts[1].fill.color, (RgbColor{0, 0, 255}));
    // Only the changed width and dashes are passed on. Copying the whole stroke would have
    // switched off the second part's stroke and lost its green, because the shared stroke comes
    // from the first part.
    EXPECT_FALSE(c.parts[0].stroke.enabled);
    EXPECT_TRUE(c.parts[1].stroke.enabled);
    EXPECT_EQ(c.parts[1].stroke.paint.color, (RgbColor{0, 255, 0}));

    const VectorFill fill_now = c.fill;
    c.fill.color = {7, 7, 7};
    // The current stroke is passed as its own old value, so only the fill colour differs and is
    // spread.
    update_vector_part_appearance(c, fill_now, c.stroke);
    EXPECT_EQ(c.parts[1].fill.color, (RgbColor{7, 7, 7}));

    VectorShapeContent groups;
    groups.parts.resize(2);
    groups.parts[0].groups = {2, 4};
    groups.parts[1].groups = {7};
    // Each pair gives a group and its copy, and parts keep the original beside it. Matching uses
    // the groups held at the start: the first part gains 7 through 2, but not 9 through the 7 it
    // has just gained.
    copy_vector_part_groups(groups, {{2, 7}, {7, 9}});
    EXPECT_EQ(groups.parts[0].groups, (std::vector<std::int32_t>{2, 4, 7}));
    EXPECT_EQ(groups.parts[1].groups, (std::vector<std::int32_t>{7, 9}));
}

}  // namespace
}  // namespace velmor
