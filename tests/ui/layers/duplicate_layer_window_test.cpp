// Duplicate Layer on the real window: a smart object with Smart Filters gets
// a placed-instance id of its own with its own cache record and a fresh PSD
// layer id; one whose record is missing is refused without a history step;
// link partners, groups, the Background and the place of the copies.

#include <gtest/gtest.h>

#include <QApplication>
#include <QStatusBar>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/smart_filter_effects_store.h"
#include "core/model/smart_filter_stack.h"
#include "core/model/smart_object_placement.h"
#include "support/window_harness.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

// Builds an 8 by 8 document whose single layer, id 1, is an active smart object with an empty
// filter stack. The stack is set in both variants; with_record decides whether the effects store
// holds a record under the layer's placed id. Passing false therefore gives a layer that has Smart
// Filters but no cache record to copy.
Document smart_object_document(bool with_record) {
    Document document(8, 8, PixelFormat::rgba8());
    Layer layer(1, "Smart", PixelBuffer(8, 8, PixelFormat::rgba8()));
    layer.set_bounds({0, 0, 8, 8});
    layer.metadata()["velmor.smart_object"] = "6c1b6c4e-0000-4000-8000-000000000001";
    layer.metadata()["velmor.smart_object.placed"] = "placed-a";
    layer.set_smart_filter_stack(SmartFilterStack{});
    set_photoshop_layer_id(layer, 5);
    document.add_layer(std::move(layer));
    if (with_record) {
        SmartFilterEffectsRecord record;
        record.tag = "FEid";
        record.block_version = 3;
        // The key has to equal the "velmor.smart_object.placed" value set on the layer above,
        // since that string is what ties the layer to its record and what the tests look up with
        // find_unique.
        record.key = "placed-a";
        record.stored_key = "placed-a";
        record.bytes = std::make_shared<const std::vector<std::uint8_t>>(16, std::uint8_t{7});
        // The range stays inside the shared buffer: offset 4 plus length 12 ends exactly at its 16
        // bytes.
        record.offset = 4;
        record.length = 12;
        SmartFilterEffectsBlock block;
        block.records.push_back(record);
        document.metadata().smart_filter_effects_store.add_block(block);
    }
    document.set_active_layer(1);
    return document;
}

TEST(DuplicateLayerWindow, ASmartObjectCopyGetsItsOwnPlacedIdAndRecord) {
    test::WindowHarness harness;
    harness.add_document(smart_object_document(true));
    harness.trigger(QStringLiteral("layer.duplicate"));
    QApplication::processEvents();
    const Document& document = harness.window().document();
    // An assertion rather than an expectation, because the next line indexes the second layer and
    // must not run when no copy was made.
    ASSERT_EQ(document.layers().size(), 2u);
    const Layer& copy = document.layers()[1];
    EXPECT_EQ(copy.name(), "Smart copy");
    EXPECT_NE(copy.id(), 1u);
    const std::string placed = smart_object_placed_uuid(copy);
    EXPECT_FALSE(placed.empty());
    // A copy that kept "placed-a" would share the source's record, so the id must differ and must
    // also resolve in the store. Both lookups have to succeed at once: the record is duplicated,
    // not moved.
    EXPECT_NE(placed, "placed-a");
    const SmartFilterEffectsStore& store = document.metadata().smart_filter_effects_store;
    EXPECT_NE(store.find_unique(placed), nullptr) << "the copy's own record";
    EXPECT_NE(store.find_unique("placed-a"), nullptr) << "the source keeps its record";
    ASSERT_TRUE(photoshop_layer_id(copy).has_value());
    // The source carries PSD layer id 5 and no other layer has one, so the fresh id is the next
    // number, 6. The source's own id must not change.
    EXPECT_EQ(*photoshop_layer_id(copy), 6u);
    EXPECT_EQ(photoshop_layer_id(document.layers()[0]), std::optional<std::uint32_t>(5));
    EXPECT_EQ(document.active_layer_id(), std::optional<std::uint64_t>(copy.id()));

    // One undo has to remove the copy, so the window's document is fetched again and counted after
    // it.
    harness.window().undo();
    EXPECT_EQ(harness.window().document().layers().size(), 1u);
}

TEST(DuplicateLayerWindow, AMissingSmartFilterRecordIsRefused) {
    test::WindowHarness harness;
    harness.add_document(smart_object_document(false));
    // Taken before the command runs, so that an equal count afterwards shows the refusal left no
    // history step. The layer count and the status message cover the other two sides of the
    // refusal.
    const std::size_t before = harness.window().session().history.undo_states.size();
    harness.trigger(QStringLiteral("layer.duplicate"));
    QApplication::processEvents();
    EXPECT_EQ(harness.window().document().layers().size(), 1u);
    EXPECT_EQ(harness.window().session().history.undo_states.size(), before);
    EXPECT_EQ(harness.window().statusBar()->currentMessage(),
              QStringLiteral("Smart Filter cache data could not be duplicated safely"));
}

Layer plain(std::uint64_t id, const char* name) {
    Layer layer(id, name, PixelBuffer(4, 4, PixelFormat::rgba8()));
    layer.set_bounds({0, 0, 4, 4});
    return layer;
}

// Flattens a layer tree to one string so that order and nesting can be compared together. Every
// layer adds its name and a comma, with its children in parentheses before the comma: folder F
// holding x gives "F(x,),". A group without children prints like a plain layer.
std::string names_of(const std::vector<Layer>& layers) {
    std::string all;
    for (const Layer& layer : layers) {
        all += layer.name();
        if (!layer.children().empty()) {
            all += "(" + names_of(layer.children()) + ")";
        }
        all += ",";
    }
    return all;
}

TEST(DuplicateLayerWindow, LinksGroupsAndTheBackgroundFollowTheirRules) {
    // Background 1, linked pair 2 and 3, folder 4 holding 5, folder 6 holding 7.
    Document document(4, 4, PixelFormat::rgba8());
    Layer background(1, "Background", PixelBuffer(4, 4, PixelFormat::rgb8()));
    background.set_bounds({0, 0, 4, 4});
    // Sets the lock flag that the Background case later looks for on the copy, where the mask 5
    // covers the bits 4 and 1.
    set_layer_lock_flags(background, 4);
    document.add_layer(std::move(background));
    Layer linked_a = plain(2, "L");
    Layer linked_b = plain(3, "L");
    // The two partners share link group 1 and also the name "L", so their copies show the
    // numbering as well: "L copy", then "L copy 2".
    linked_a.set_link_group(1);
    linked_b.set_link_group(1);
    document.add_layer(std::move(linked_a));
    document.add_layer(std::move(linked_b));
    Layer folder(4, "F", LayerKind::group);
    folder.add_child(plain(5, "x"));
    document.add_layer(std::move(folder));
    Layer other(6, "G", LayerKind::group);
    other.add_child(plain(7, "y"));
    document.add_layer(std::move(other));

    // The expected strings use the format of names_of and list layers from the bottom up. In the
    // third case x sits in F and y in G; G is the higher folder, so both copies land there above
    // y, giving "G(y,x copy,y copy,)", and F keeps its content.
    const struct {
        const char* what;
        std::vector<std::uint64_t> selected;
        const char* expected;
    } cases[] = {
        {"a linked layer brings its partner", {2}, "Background,L,L,L copy,L copy 2,F(x,),G(y,),"},
        {"a group and its child copy the group once", {4, 5}, "Background,L,L,F(x,),F copy(x,),G(y,),"},
        {"children of two groups land above the topmost", {5, 7},
         "Background,L,L,F(x,),G(y,x copy,y copy,),"},
        {"the Background copy", {1}, "Background,Background copy,L,L,F(x,),G(y,),"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new window for each case keeps history, selection and link groups from one case out of
        // the next.
        test::WindowHarness harness;
        MainWindow& window = harness.window();
        harness.add_document(document);
        window.select_layers_in_layer_list(c.selected, c.selected.front(), false);
        const std::size_t before = window.session().history.undo_states.size();
        harness.trigger(QStringLiteral("layer.duplicate"));
        const Document& after = window.document();
        EXPECT_EQ(names_of(after.layers()), c.expected);
        // Exactly one step is expected however many layers were copied, including the linked pair
        // and the children of two groups.
        EXPECT_EQ(window.session().history.undo_states.size(), before + 1);
        EXPECT_EQ(window.session().history.current_label, QStringLiteral("Duplicate layer"));
        // After this case the order is Background, L, L, L copy, L copy 2, so indexes 3 and 4 are
        // the copies and index 1 is a source. The copies need a group number that is neither 0 nor
        // the sources' 1, and both must have the same one.
        if (c.selected == std::vector<std::uint64_t>{2}) {
            const std::uint32_t copies = after.layers()[3].link_group();
            EXPECT_NE(copies, 0u);
            EXPECT_NE(copies, 1u) << "the copies link among themselves only";
            EXPECT_EQ(after.layers()[4].link_group(), copies);
            EXPECT_EQ(after.layers()[1].link_group(), 1u);
        }
        if (c.selected == std::vector<std::uint64_t>{1}) {
            EXPECT_EQ(layer_lock_flags(after.layers()[1]) & 5u, 0u) << "the copy is an ordinary layer";
            // Compares addresses, not names, because the copy at index 1 has the same size as the
            // Background and must not be taken for it.
            EXPECT_EQ(background_layer(after.layers(), 4, 4), &after.layers()[0]);
        }
        // Undo must bring back the starting tree in all four cases, so the same string is expected
        // each time.
        window.undo();
        EXPECT_EQ(names_of(window.document().layers()), "Background,L,L,F(x,),G(y,),");
    }
}

// With no layer to act on, the command answers with a status message and leaves the history count
// as it was.
TEST(DuplicateLayerWindow, WithoutLayersItAsksForOne) {
    test::WindowHarness harness;
    harness.add_blank_document(4, 4);
    const std::size_t before = harness.window().session().history.undo_states.size();
    harness.trigger(QStringLiteral("layer.duplicate"));
    EXPECT_EQ(harness.window().statusBar()->currentMessage(), QStringLiteral("Duplicate Layer: select a layer first"));
    EXPECT_EQ(harness.window().session().history.undo_states.size(), before);
}

}  // namespace
}  // namespace velmor::ui
