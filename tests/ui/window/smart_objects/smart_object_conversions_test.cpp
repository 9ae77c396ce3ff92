// Convert to Smart Object on the real window: two layers become one smart
// object in the top one's place, its contents a PSB that psd-tools reads
// back with both layers; layers without pixels and wrapped smart filters are
// refused; undo brings the layers back.

#include <gtest/gtest.h>

#include <QStatusBar>

#include <algorithm>
#include <filesystem>
#include <string>

#include "../../../formats/psd/psd_external_tools.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/smart_object_placement.h"
#include "support/layer_fixtures.h"
#include "support/window_harness.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/smart_objects/smart_filter_stack_edits.h"
#include "ui/window/smart_objects/smart_object_conversions.h"

namespace velmor::ui {
namespace {

namespace tools = velmor::psd::testing;

// Prints one line for the header, then one for each top-level layer. psd-tools walks layers from
// the bottom up, so Sky comes before Tree in the expected text.
constexpr const char* kListLayers = R"PY(
import sys
from psd_tools import PSDImage
psd = PSDImage.open(sys.argv[1])
print(psd.version, psd.width, psd.height)
for layer in psd:
    print(layer.name, layer.left, layer.top, layer.width, layer.height)
)PY";

// A 100 × 80 document with Sky at (10, 5), 60 × 30, below Tree at (50, 30), 20 × 40. The two
// overlap only in x 50 to 69, y 30 to 34, which leaves areas that show just one of them. The
// document moves into the harness, so tests reach the layers by the ids kept here.
struct Scene {
    Scene() {
        Document document(100, 80, PixelFormat::rgba8());
        sky = document.allocate_layer_id();
        document.add_layer(test::placed_layer(sky, test::solid_rgba8(60, 30, 40, 120, 220), 10, 5));
        document.find_layer(sky)->set_name("Sky");
        tree = document.allocate_layer_id();
        document.add_layer(test::placed_layer(tree, test::solid_rgba8(20, 40, 20, 140, 30), 50, 30));
        document.find_layer(tree)->set_name("Tree");
        // The commands that take no list of ids work on the active layer, so Tree is their target
        // unless a test changes it.
        document.set_active_layer(tree);
        harness.add_document(std::move(document));
    }
    MainWindow& window() { return harness.window(); }
    QString status() { return window().statusBar()->currentMessage(); }

    test::WindowHarness harness;
    std::uint64_t sky = 0;
    std::uint64_t tree = 0;
};

TEST(SmartObjectConversions, SkyBelowTreeBecomesOneSmartObjectNamedTree) {
    Scene s;
    MainWindow& window = s.window();
    const std::size_t layers = window.document().layers().size();
    ASSERT_TRUE(convert_layers_to_smart_object(window, {s.sky, s.tree}));
    EXPECT_EQ(s.status(), QStringLiteral("Converted to a smart object; click its badge to edit its contents"));
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("Convert to Smart Object"));
    const Document& document = window.document();
    ASSERT_EQ(document.layers().size(), layers - 1);
    // The top layer's id lives on in the smart object, while the lower layer's id no longer finds
    // anything.
    EXPECT_EQ(document.find_layer(s.sky), nullptr);
    const Layer* wrapped = document.find_layer(s.tree);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->name(), "Tree");
    EXPECT_TRUE(layer_is_smart_object(*wrapped));
    // The union of both bounds: x runs from 10 to 70 and y from 5 to 70, so the size is 60 × 65.
    EXPECT_EQ(wrapped->bounds(), (Rect{10, 5, 60, 65}));
    EXPECT_EQ(document.active_layer_id(), s.tree);
    const std::optional<SmartObjectPlacement> placement = smart_object_placement_from_layer(*wrapped);
    ASSERT_TRUE(placement);
    const SmartObjectSource* source = document.metadata().smart_object_store.find(placement->source_uuid);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->name, "Tree.psb");
    EXPECT_EQ(source->file_type, "8BPB");
    ASSERT_NE(source->bytes, nullptr);
    // The contents, read by another program: both layers, moved to the union's origin.
    const std::filesystem::path contents = tools::written(*source->bytes, "tree.psb");
    const tools::ToolOutput listed = tools::run_python("list_layers.py", kListLayers, tools::shell_quoted(contents));
    EXPECT_EQ(listed.status, 0) << listed.text;
    // Version 2 in the header marks a PSB. With the union's origin (10, 5) taken off, Sky lands at
    // (0, 0) and Tree at (50 - 10, 30 - 5) = (40, 25).
    EXPECT_EQ(listed.text, "2 60 65\nSky 0 0 60 30\nTree 40 25 20 40\n");
    // The wrapped layer shows what the two showed.
    const auto pixel = [&](int x, int y) {
        // Takes document coordinates, which must lie inside the wrapped layer's bounds. With rows
        // of 60 pixels and 4 bytes a pixel, (12, 7) becomes local (2, 2) and byte offset (2 * 60 +
        // 2) * 4 = 488.
        const auto bytes = wrapped->pixels().data();
        const std::size_t at = (static_cast<std::size_t>(y - 5) * 60 + static_cast<std::size_t>(x - 10)) * 4;
        return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                         bytes.begin() + static_cast<std::ptrdiff_t>(at) + 4);
    };
    // The three points lie in Sky alone, in Tree alone, and below Sky but left of Tree, where
    // neither layer has pixels and the alpha must be 0.
    EXPECT_EQ(pixel(12, 7), (std::vector<std::uint8_t>{40, 120, 220, 255}));
    EXPECT_EQ(pixel(55, 50), (std::vector<std::uint8_t>{20, 140, 30, 255}));
    EXPECT_EQ(pixel(12, 60)[3], 0);

    // The layers are looked up again by id after the undo, so nothing here rests on the wrapped
    // pointer taken before it.
    window.undo();
    EXPECT_NE(window.document().find_layer(s.sky), nullptr);
    EXPECT_FALSE(layer_is_smart_object(*window.document().find_layer(s.tree)));
}

TEST(SmartObjectConversions, RefusalsLeaveTheDocument) {
    Scene s;
    MainWindow& window = s.window();
    // The direct edits to Sky below bypass the history, so this count must still hold after both
    // refusals.
    const std::size_t steps = window.session().history.undo_states.size();
    Layer* sky = window.document().find_layer(s.sky);
    // Bounds and pixels are emptied together so that the two agree on a layer with nothing in it.
    sky->set_bounds(Rect{});
    sky->set_pixels(PixelBuffer(0, 0, PixelFormat::rgba8()));
    EXPECT_FALSE(convert_layers_to_smart_object(window, {s.sky}));
    EXPECT_EQ(s.status(), QStringLiteral("The selected layers have no pixels to convert"));
    // An id that no layer has counts as no selection, which gives a different message from a layer
    // that exists but is empty.
    EXPECT_FALSE(convert_layers_to_smart_object(window, {12345}));
    EXPECT_EQ(s.status(), QStringLiteral("Select layers to convert to a smart object"));
    EXPECT_EQ(window.session().history.undo_states.size(), steps);
}

TEST(SmartObjectConversions, ConvertForSmartFiltersWrapsThePixelLayer) {
    Scene s;
    s.harness.trigger(QStringLiteral("filter.convert_for_smart_filters"));
    EXPECT_TRUE(layer_is_smart_object(*std::as_const(s.window().document()).find_layer(s.tree)));
    // Only the active layer is wrapped; Sky keeps its id and stays a separate layer.
    EXPECT_NE(s.window().document().find_layer(s.sky), nullptr);
    // A smart object is no pixel layer to convert.
    convert_for_smart_filters(s.window());
    EXPECT_EQ(s.status(), QStringLiteral("Select a normal pixel layer to convert for Smart Filters"));
}

TEST(SmartObjectConversions, ConvertToLayersRightAfterPutsTheLayersBackInAGroup) {
    Scene s;
    MainWindow& window = s.window();
    // Held in buffers of their own, because the conversion removes Sky and gives Tree's layer new
    // pixels. They are compared with the unpacked layers at the end.
    const PixelBuffer sky = window.document().find_layer(s.sky)->pixels();
    const PixelBuffer tree = window.document().find_layer(s.tree)->pixels();
    ASSERT_TRUE(convert_layers_to_smart_object(window, {s.sky, s.tree}));
    // Set on the smart object after the conversion, so it can reach the group only if unpacking
    // carries the smart object's opacity over.
    window.document().find_layer(s.tree)->set_opacity(0.5f);
    convert_smart_object_to_layers(window);
    EXPECT_EQ(s.status(), QStringLiteral("Converted the smart object to 2 layer(s)"));
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("Convert to Layers"));
    const Document& document = window.document();
    // The group takes the smart object's single place in the document, and its children run from
    // bottom to top, so Sky is at index 0.
    ASSERT_EQ(document.layers().size(), 1u);
    const Layer& group = document.layers().front();
    EXPECT_EQ(group.kind(), LayerKind::group);
    EXPECT_EQ(group.name(), "Tree");
    EXPECT_FLOAT_EQ(group.opacity(), 0.5f);
    EXPECT_EQ(group.blend_mode(), BlendMode::normal);
    EXPECT_EQ(document.active_layer_id(), group.id());
    ASSERT_EQ(group.children().size(), 2u);
    const Layer& bottom = group.children()[0];
    const Layer& top = group.children()[1];
    EXPECT_EQ(bottom.name(), "Sky");
    EXPECT_EQ(top.name(), "Tree");
    // The contents hold Sky at (0, 0) and Tree at (40, 25). Adding the smart object's origin (10,
    // 5) gives back the bounds from before the conversion.
    EXPECT_EQ(bottom.bounds(), (Rect{10, 5, 60, 30}));
    EXPECT_EQ(top.bounds(), (Rect{50, 30, 20, 40}));
    // The form of std::equal with both end iterators also compares the lengths, so buffers of
    // different size give false instead of a read past the end.
    const auto same = [](const PixelBuffer& a, const PixelBuffer& b) {
        return std::equal(a.data().begin(), a.data().end(), b.data().begin(), b.data().end());
    };
    EXPECT_TRUE(same(bottom.pixels(), sky));
    EXPECT_TRUE(same(top.pixels(), tree));

    // A pixel layer has nothing to unpack.
    window.document().set_active_layer(top.id());
    convert_smart_object_to_layers(window);
    EXPECT_EQ(s.status(), QStringLiteral("Select a smart object layer first"));
}

TEST(SmartObjectConversions, NewSmartObjectViaCopyHasASourceOfItsOwn) {
    Scene s;
    MainWindow& window = s.window();
    ASSERT_TRUE(convert_layers_to_smart_object(window, {s.tree}));
    // Puts the original in a link group so that the 0 expected of the copy shows that it does not
    // join that group.
    window.document().find_layer(s.tree)->set_link_group(3);
    new_smart_object_via_copy(window);
    EXPECT_EQ(s.status(), QStringLiteral("Created an independent smart object copy"));
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("New Smart Object via Copy"));
    const Document& document = window.document();
    const std::vector<Layer>& layers = document.layers();
    ASSERT_EQ(layers.size(), 3u);
    // Index 0 is the untouched Sky; the copy goes directly above its original.
    const Layer& original = layers[1];
    const Layer& copy = layers[2];
    EXPECT_EQ(original.id(), s.tree);
    EXPECT_EQ(copy.name(), "Tree copy");
    EXPECT_EQ(copy.link_group(), 0u);
    EXPECT_EQ(document.active_layer_id(), copy.id());
    // Needs a layer that has a placement, as the optional is dereferenced at once; the result is
    // null when the store has no such source.
    const auto source_of = [&](const Layer& layer) {
        return document.metadata().smart_object_store.find(smart_object_placement_from_layer(layer)->source_uuid);
    };
    ASSERT_NE(source_of(copy), nullptr);
    // Different uuids with equal contents make the copy independent. The pointers are
    // dereferenced, so the bytes themselves are compared, not their addresses.
    EXPECT_NE(source_of(copy)->uuid, source_of(original)->uuid);
    EXPECT_EQ(*source_of(copy)->bytes, *source_of(original)->bytes);
    EXPECT_EQ(source_of(copy)->name, "Tree.psb");

    // A pixel layer is no smart object.
    window.document().set_active_layer(s.sky);
    new_smart_object_via_copy(window);
    EXPECT_EQ(s.status(), QStringLiteral("Select a smart object layer first"));
}

}  // namespace
}  // namespace velmor::ui
