/*
 * Runs small scripts against a nested layer tree and checks what grouping, adding groups and
 * moving layers do to the order, the active layer and the undo count. grouping_document() builds
 * the tree, GroupScripts opens it as a session and puts the with_helpers() functions in front of a
 * test's script, and the script answers with one string that joins the facts under test. The table
 * of successful moves opens a fresh session per case, while the table of refusals shares one, so
 * that any leftover change shows at its end. The last test does the same kind of work on a layered
 * file read from disk.
 */
#include "scripting/objects/script_document_object.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/model/layer_tree_rearrange.h"
#include "scripting/objects/script_objects_fixture.h"

namespace velmor::ui {
namespace {

using test::filled_layer;
using test::group_layer;

// The id is chosen by the caller so that scripts and expected results can refer to a layer by
// number. Bounds and fill are the same for all of them, since these tests look at structure and
// not at pixels.
Layer pixel(std::uint64_t id, const char* name) {
    return filled_layer(id, name, Rect{0, 0, 4, 4}, PixelFormat::rgba8(), 200);
}

// Back, A, B, C, G1 {g1a, g1b, Inner {deep}}, G2 {g2a}, Board (an artboard)
// {on board}, Locked (position locked), LockedGroup (position locked)
// {inside locked}; bottom first. C is the active layer.
Document grouping_document() {
    // Ids follow the nesting: the children of a group count on from the group's own id, so 11 and
    // 12 are in G1 (10) and 21 is in G2 (20). The exception is deep (14), which sits one level
    // further down, in Inner (13).
    Document document(32, 24, PixelFormat::rgba8());
    document.add_layer(pixel(1, "Back"));
    document.add_layer(pixel(2, "A"));
    document.add_layer(pixel(3, "B"));
    document.add_layer(pixel(4, "C"));
    std::vector<Layer> inner;
    inner.push_back(pixel(14, "deep"));
    std::vector<Layer> first;
    first.push_back(pixel(11, "g1a"));
    first.push_back(pixel(12, "g1b"));
    first.push_back(group_layer(13, "Inner", std::move(inner)));
    document.add_layer(group_layer(10, "G1", std::move(first)));
    std::vector<Layer> second;
    second.push_back(pixel(21, "g2a"));
    document.add_layer(group_layer(20, "G2", std::move(second)));
    std::vector<Layer> on_board;
    on_board.push_back(pixel(31, "on board"));
    Layer board = group_layer(30, "Board", std::move(on_board));
    LayerArtboard record;
    record.bounds = Rect{0, 0, 16, 16};
    // The record has to be set before the layer goes into the document: board is moved from on the
    // next line, so a later change to it would not reach the stored layer. The lock flags below
    // are set early for the same reason.
    board.set_artboard(record);
    document.add_layer(std::move(board));
    Layer locked = pixel(40, "Locked");
    locked.set_lock_flags(kLayerLockPosition);
    document.add_layer(std::move(locked));
    std::vector<Layer> held;
    held.push_back(pixel(51, "inside locked"));
    Layer locked_group = group_layer(50, "LockedGroup", std::move(held));
    // The flag is on the group alone; layer 51 inside carries none of its own. That lets a refusal
    // for layer 51 show that a lock on the parent counts too.
    locked_group.set_lock_flags(kLayerLockPosition);
    document.add_layer(std::move(locked_group));
    document.set_active_layer(4);
    return document;
}

// The untouched grouping_document() in the notation of tree(), for tests that expect no change. It
// has to be kept in step with the builder.
constexpr const char* kTree =
    "Back A B C G1{g1a g1b Inner{deep}} G2{g2a} Board{on board} Locked LockedGroup{inside locked}";

// `L(id)` is the layer object, `tree(list)` the names bottom first with
// each group's children in braces.
QString with_helpers(const QString& body) {
    // The helpers are function declarations placed ahead of the body, and the body returns the
    // value to compare. tree() calls itself for the children, so an emptied group still shows its
    // braces, as in Inner{}.
    return QStringLiteral(
               "function L(id) { return doc.getLayer(String(id)); }"
               "function tree(layers) { return layers.map(function (l) {"
               "  return l.isGroup ? l.name + '{' + tree(l.children) + '}' : l.name; }).join(' '); }") +
           body;
}

struct GroupScripts : test::ScriptObjectsTest {
    std::int64_t id = 0;
    // gtest builds a new fixture for each TEST_F, so the session opened here starts from the
    // untouched tree and changes made by one test do not reach the next.
    GroupScripts() { id = add_document(grouping_document()); }
    QString script(std::int64_t session, const QString& body) { return text(session, with_helpers(body)); }
    QString script(const QString& body) { return script(id, body); }
};

TEST_F(GroupScripts, GroupingKeepsTheStackAndTakesTheLowestPlace) {
    // The array gives 4, 2, 3, yet the group holds A B C: the members keep their order in the
    // tree. The group stands directly above Back, where A was, and becomes the active layer.
    EXPECT_EQ(script("var g = doc.groupLayers([L(4), L(2), L(3)], 'Trio');"
                     "return [tree(doc.layers), doc.activeLayer.id === g.id, g.blendMode].join('|');"),
              "Back Trio{A B C} G1{g1a g1b Inner{deep}} G2{g2a} Board{on board} Locked LockedGroup{inside locked}"
              "|true|pass-through");
    EXPECT_EQ(undo_steps(id), 1u);
    // Inside a group the new group stands where its lowest member stood.
    const std::int64_t other = add_document(grouping_document());
    // Of the two members g1b is the lower one, at index 1 of G1, so Sub lands at index 1, above
    // g1a.
    EXPECT_EQ(script(other, "doc.groupLayers([L(13), L(12)], 'Sub'); return tree(L(10).children);"),
              "g1a Sub{g1b Inner{deep}}");
    // Layer objects held by the script stay valid: ids never change.
    EXPECT_EQ(script(other, "var b = L(12); doc.groupLayers([b], 'Solo'); return b.name + ':' + L(12).name;"),
              "g1b:g1b");
}

TEST_F(GroupScripts, AddGroupPutsAnEmptyGroupOnTopInOneUndoStep) {
    // Both calls belong to one run and so share one undo step. Second was added last and is on
    // top, which leaves First at length - 2.
    EXPECT_EQ(script("var a = doc.addGroup('First'); var b = doc.addGroup('Second');"
                     "var top = doc.layers[doc.layers.length - 1];"
                     "return [top.name, top.isGroup, top.children.length, doc.activeLayer.id === b.id,"
                     " doc.layers[doc.layers.length - 2].name, b.blendMode].join(',');"),
              "Second,true,0,true,First,pass-through");
    EXPECT_EQ(undo_steps(id), 1u);
}

TEST_F(GroupScripts, MovesPlaceTheLayersAsOneBlock) {
    struct Case {
        const char* call;
        const char* tree;
    };
    const Case cases[] = {
        // No parent and no index: the top of the top level.
        {"doc.moveLayers([L(2)], {parentId: null})",
         "Back B C G1{g1a g1b Inner{deep}} G2{g2a} Board{on board} Locked LockedGroup{inside locked} A"},
        // Tree order decides, not the array's; an empty destination is the top.
        {"doc.moveLayers([L(3), L(2)], {})",
         "Back C G1{g1a g1b Inner{deep}} G2{g2a} Board{on board} Locked LockedGroup{inside locked} A B"},
        {"doc.moveLayers([L(4)], {parentId: '20', index: 0})",
         "Back A B G1{g1a g1b Inner{deep}} G2{C g2a} Board{on board} Locked LockedGroup{inside locked}"},
        {"doc.moveLayers([L(14), L(2)], {parentId: '20'})",
         "Back B C G1{g1a g1b Inner{}} G2{g2a A deep} Board{on board} Locked LockedGroup{inside locked}"},
        {"doc.moveLayers([L(10)], {parentId: '20', index: 1})",
         "Back A B C G2{g2a G1{g1a g1b Inner{deep}}} Board{on board} Locked LockedGroup{inside locked}"},
        // The index counts the container after the layers left it.
        {"doc.moveLayers([L(1)], {index: 3.0})",
         "A B C Back G1{g1a g1b Inner{deep}} G2{g2a} Board{on board} Locked LockedGroup{inside locked}"},
        // An artboard moves within the top level, and layers go into one.
        {"doc.moveLayers([L(30)], {index: 0})",
         "Board{on board} Back A B C G1{g1a g1b Inner{deep}} G2{g2a} Locked LockedGroup{inside locked}"},
        {"doc.moveLayers([L(2)], {parentId: '30'})",
         "Back B C G1{g1a g1b Inner{deep}} G2{g2a} Board{on board A} Locked LockedGroup{inside locked}"},
    };
    for (const Case& c : cases) {
        // The indexes in the table count from the untouched order, so a session already changed by
        // an earlier case would give other results.
        const std::int64_t session = add_document(grouping_document());
        // C is active from the start and stays so, even in the case that moves C itself into G2.
        EXPECT_EQ(script(session, QString::fromLatin1(c.call) +
                                      "; return tree(doc.layers) + '|' + doc.activeLayer.name;"),
                  QString::fromLatin1(c.tree) + "|C")
            << c.call;
        EXPECT_EQ(undo_steps(session), 1u) << c.call;
    }
}

TEST_F(GroupScripts, AMoveThatChangesNothingTakesNoUndoStep) {
    // The content revision of A, at index 1 above Back, is a second witness beside the undo count
    // that the layer was left alone.
    const std::uint64_t revision = std::as_const(document(id)).layers()[1].content_revision();
    // Without A and B the top level reads Back C G1 and so on, so index 1 puts them back where
    // they were. deep is the sole child of Inner, so the top of Inner is its present place, and G2
    // already stands at index 5.
    EXPECT_EQ(script("doc.moveLayers([L(3), L(2)], {index: 1});"
                     "doc.moveLayers([L(14)], {parentId: '13'});"
                     "doc.moveLayers([L(20)], {index: 5});"
                     "return tree(doc.layers) + '|' + doc.activeLayer.name;"),
              QString::fromLatin1(kTree) + "|C");
    EXPECT_EQ(undo_steps(id), 0u);
    EXPECT_EQ(std::as_const(document(id)).layers()[1].content_revision(), revision);
}

TEST_F(GroupScripts, RefusalsNameTheFailingKeyAndChangeNothing) {
    // Supplies a layer whose id is valid but which belongs to another document.
    const std::int64_t other = add_document(grouping_document(), "other");
    struct Case {
        const char* call;
        const char* name;
    };
    // The upper limit of an index is the size of the container once the moved layers are out:
    // without A eight top-level layers remain, so 8 would pass and 9 fails, and in G2 with its one
    // child 2 fails. A parentId has to be the id as text and name a group: '3' is a plain layer
    // and fails as parentId, while '999' finds nothing and fails as layer.id. Of two unknown keys
    // alpha is reported, although zeta is written first.
    const Case cases[] = {
        {"doc.groupLayers('2', 'x')", "layers"},
        {"doc.groupLayers({length: 1, 0: L(2)}, 'x')", "layers"},
        {"doc.groupLayers([L(2), 3], 'x')", "layers"},
        {"doc.groupLayers([L(2), L(2)], 'x')", "layers"},
        {"doc.groupLayers([docs[OTHER].getLayer('2')], 'x')", "layers"},
        {"var a = []; for (var i = 0; i < 10001; ++i) a.push(L(2)); doc.groupLayers(a, 'x')", "layers"},
        {"doc.groupLayers([], 'x')", "layers.length"},
        {"doc.groupLayers([L(14), L(10)], 'x')", "layers.ancestor"},
        {"doc.groupLayers([L(11), L(21)], 'x')", "layers.parent"},
        {"doc.groupLayers([L(2), L(30)], 'x')", "layers.artboard"},
        {"doc.groupLayers([L(40)], 'x')", "layer.locked"},
        {"doc.groupLayers([L(51)], 'x')", "layer.locked"},
        {"gone.addGroup('x')", "document.id"},
        {"doc.moveLayers([L(2)])", "object"},
        {"doc.moveLayers([L(2)], [1])", "object"},
        {"doc.moveLayers([L(2)], 'top')", "object"},
        {"doc.moveLayers([L(2)], {zeta: 1, alpha: 2})", "alpha"},
        {"doc.moveLayers([L(2)], {index: NaN})", "number"},
        {"doc.moveLayers([L(2)], {index: undefined})", "object"},
        {"doc.moveLayers([L(2)], {parentId: 20})", "parentId"},
        {"doc.moveLayers([L(2)], {parentId: ' 20'})", "parentId"},
        {"doc.moveLayers([L(2)], {parentId: '3'})", "parentId"},
        {"doc.moveLayers([L(2)], {parentId: '999'})", "layer.id"},
        {"doc.moveLayers([L(2)], {parentId: '50'})", "layer.locked"},
        {"doc.moveLayers([L(10)], {parentId: '13'})", "parentId.cycle"},
        {"doc.moveLayers([L(20)], {parentId: '20'})", "parentId.cycle"},
        {"doc.moveLayers([L(30)], {parentId: '20'})", "layers.artboard"},
        {"doc.moveLayers([L(2)], {index: 9})", "index"},
        {"doc.moveLayers([L(2)], {index: -1})", "index"},
        {"doc.moveLayers([L(2)], {index: 1.5})", "index"},
        {"doc.moveLayers([L(2)], {index: '1'})", "index"},
        {"doc.moveLayers([L(2)], {index: null})", "index"},
        {"doc.moveLayers([L(2)], {parentId: '20', index: 2})", "index"},
    };
    for (const Case& c : cases) {
        const QString call = QString::fromLatin1(c.call).replace("OTHER", QString::number(other));
        // An accepted call would return 'done' and so miss the expected message.
        EXPECT_EQ(script(call + "; return 'done';"),
                  QStringLiteral("error: Invalid vector option or target: %1.").arg(QLatin1String(c.name)))
            << c.call;
    }
    // All cases ran on the same session, so a partial change left behind by any of them would show
    // here.
    EXPECT_EQ(script("return tree(doc.layers) + '|' + doc.activeLayer.name;"), QString::fromLatin1(kTree) + "|C");
    EXPECT_EQ(undo_steps(id), 0u);
}

TEST_F(GroupScripts, TheGroupsFixtureIsMovedAndRegrouped) {
    const QString path = QStringLiteral(VELMOR_TEST_DATA_DIR "/psd/groups.psd");
    const QString answer = script(QStringLiteral(
        "var d = app.open('%1'); doc = d;"
        "var before = tree(d.layers);"
        "function named(list, name) { for (var i = 0; i < list.length; ++i) {"
        "  if (list[i].name === name) return list[i];"
        "  var inner = named(list[i].children, name); if (inner) return inner; } return null; }"
        "var pass = named(d.layers, 'Pass \\uD83C\\uDFA8'), inner = named(d.layers, 'Inner');"
        "d.moveLayers([named(d.layers, 'Multiply')], {index: 1});"
        "d.moveLayers([named(d.layers, 'Iso top')], {parentId: inner.id, index: 0});"
        "var pair = d.groupLayers([named(d.layers, 'Clip base'), named(d.layers, 'Clipped')], 'Pair');"
        "return [before, tree(d.layers), d.activeLayer.name, pass.blendMode].join('|');")
                                      .arg(path));
    // Multiply leaves the Pass group for index 1, just above Background. Iso top becomes the
    // lowest layer of Inner, so Pair, which takes the place of Clip base, stands above it. The
    // pass object was looked up before the moves and still answers afterwards.
    EXPECT_EQ(answer,
              QString::fromUtf8("Background Isolated 50%{Iso bottom Iso top} "
                                "Pass \xF0\x9F\x8E\xA8{Inner{Clip base Clipped} Fill 50% Multiply}"
                                "|Background Multiply Isolated 50%{Iso bottom} "
                                "Pass \xF0\x9F\x8E\xA8{Inner{Iso top Pair{Clip base Clipped}} Fill 50%}"
                                "|Pair|pass-through"));
}

}  // namespace
}  // namespace velmor::ui
