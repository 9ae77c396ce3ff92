// Layer > Shape > Copy and Paste Shape Attributes in the real main window:
// shape layers made by scripts, the entries triggered, then the layers'
// fill, stroke and geometry, the document's patterns, the undo steps, the
// status bar and which Layer > Shape entries are enabled.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QStatusBar>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pattern_store.h"
#include "core/vector/vector_content.h"
#include "support/status_messages.h"
#include "support/window_harness.h"
#include "support/window_script.h"
#include "ui/canvas/canvas_path_tools.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_attributes.h"
#include "ui/window/paths/path_component_commands.h"

namespace velmor::ui {
namespace {

// The helpers work on the document behind session, which is the one opened last through open(). A
// test that opens a second document therefore reads and edits that one from then on.
struct ShapeAttributesWindow : testing::Test {
    test::WindowHarness harness;
    DocumentSession* session = nullptr;

    void open(Document document) { session = &harness.add_document(std::move(document)); }
    void open_blank() { open(Document(200, 150, PixelFormat::rgba8())); }

    [[nodiscard]] Document& document() { return session->document; }
    [[nodiscard]] std::size_t undo_steps() const { return session->history.undo_states.size(); }
    [[nodiscard]] QString script(const QString& body) { return test::run_window_script(harness.window(), body); }
    // Searches the top level and returns the first match. A miss records a failure and falls back
    // to the first layer, since a reference has to be returned; the document must hold at least
    // one layer for that.
    [[nodiscard]] const Layer& layer(const std::string& name) {
        for (const Layer& layer : document().layers()) {
            if (layer.name() == name) {
                return layer;
            }
        }
        ADD_FAILURE() << name;
        return document().layers().front();
    }
    // The named layer must be a shape layer, because its content is dereferenced without a check.
    [[nodiscard]] const VectorShapeContent& shape(const std::string& name) { return *layer(name).vector_shape(); }
    // A 40 × 30 rectangle at (x, 10) with the appearance form; it becomes the active layer.
    void add_shape(const QString& name, int x, const QString& appearance) {
        // Each arg() call fills the lowest marker still left, so name, x and appearance go in by
        // that order. The appearance is pasted as script source, not as a quoted string. A body
        // that does not reach its return cannot yield "ok".
        ASSERT_EQ(script(QStringLiteral("doc.addShape('%1', {type: 'rectangle', x: %2, y: 10, width: 40, height: 30},"
                                        " %3); return 'ok';")
                             .arg(name)
                             .arg(x)
                             .arg(appearance)),
                  "ok");
    }
    // The first name becomes the active layer and the rest join the selection, so the list must
    // not be empty.
    void select(const std::vector<std::string>& names) {
        std::vector<std::uint64_t> ids;
        for (const std::string& name : names) {
            ids.push_back(layer(name).id());
        }
        harness.window().select_layers_in_layer_list(ids, ids.front(), false);
    }
    [[nodiscard]] QAction* action(const char* command) {
        QAction* found = harness.window().registered_action(QLatin1String(command));
        EXPECT_NE(found, nullptr) << command;
        return found;
    }
    // Emits the menu's signal without opening a popup. The tests call this after changing layers,
    // selection or lock and before reading whether an entry is enabled.
    void refresh_shape_menu() {
        QMenu* menu = harness.window().findChild<QMenu*>(QStringLiteral("layerShapeMenu"));
        ASSERT_NE(menu, nullptr);
        QMetaObject::invokeMethod(menu, "aboutToShow");
    }
};

// Shared by "Same" and "Source", so that these two have equal fill and stroke and a paste finds
// nothing to change on "Same".
constexpr const char* kDashedRed =
    "{fill: '#ff0000', stroke: {enabled: true, width: 4, alignment: 'inside', dashes: [2, 1],"
    " paint: '#0000ff'}}";

// The copy takes the whole stroke with the fill; the paste changes only the unlocked shapes that differ, in one
// step, and never their geometry.
TEST_F(ShapeAttributesWindow, PastedAttributesChangeOnlyTheShapesThatDiffer) {
    open_blank();
    add_shape("Locked", 110, "{fill: '#00ff00'}");
    // The lock is set after the shape exists. "Locked" and "Other" have the same position and
    // fill, so the lock is what sets their results apart.
    document().find_layer(layer("Locked").id())->set_lock_flags(kLayerLockImagePixels);
    add_shape("Other", 110, "{fill: '#00ff00'}");
    add_shape("Same", 60, kDashedRed);
    // Added last and therefore active, which makes it the layer the copy reads from.
    add_shape("Source", 10, kDashedRed);
    // Path and fill are copied by value, so they keep the state from before the paste for the
    // later comparisons.
    const VectorPath geometry = shape("Other").path;
    const VectorFill green = shape("Other").fill;
    refresh_shape_menu();
    EXPECT_FALSE(action("layer.paste_shape_attributes")->isEnabled()) << "nothing copied yet";
    ASSERT_TRUE(action("layer.copy_shape_attributes")->isEnabled());
    test::StatusMessages status(harness.window().statusBar());
    // Counted after the set-up, so the differences below come from the copy and the paste alone.
    const std::size_t steps = undo_steps();
    action("layer.copy_shape_attributes")->trigger();
    EXPECT_TRUE(status.taken().contains(QStringLiteral("Copied the shape attributes of Source")));
    EXPECT_EQ(undo_steps(), steps);

    // Of the three selected shapes "Same" already matches and "Locked" is skipped, which leaves
    // the 1 in the status message.
    select({"Other", "Same", "Locked"});
    refresh_shape_menu();
    ASSERT_TRUE(action("layer.paste_shape_attributes")->isEnabled());
    action("layer.paste_shape_attributes")->trigger();
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_EQ(session->history.current_label, "Paste shape attributes");
    EXPECT_TRUE(status.taken().contains(QStringLiteral("Pasted the shape attributes on 1 shape layer(s)")));
    const VectorShapeContent& pasted = shape("Other");
    EXPECT_EQ(pasted.fill, shape("Source").fill);
    EXPECT_EQ(pasted.stroke, shape("Source").stroke);
    EXPECT_EQ(pasted.stroke.dashes, (std::vector<double>{2, 1}));
    EXPECT_EQ(pasted.stroke.alignment, VectorStrokeAlignment::inside);
    EXPECT_EQ(pasted.path, geometry);
    EXPECT_EQ(shape("Locked").fill, green) << "locked layers are skipped";

    // Again: nothing differs, nothing is recorded.
    action("layer.paste_shape_attributes")->trigger();
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_TRUE(status.taken().contains(QStringLiteral("The selected shapes already have these attributes")));
    // The second paste recorded no step, so this one undo takes back the first paste and restores
    // the plain green fill without a stroke.
    harness.trigger("edit.undo");
    EXPECT_EQ(shape("Other").fill, green);
    EXPECT_FALSE(shape("Other").stroke.enabled);
}

// A pattern fill pasted into a document that lacks the pattern brings it in the same step; undo takes both away.
TEST_F(ShapeAttributesWindow, APatternFillTravelsWithTheAttributesAndLeavesWithTheUndo) {
    PixelBuffer tile(2, 2, PixelFormat::rgba8());
    tile.clear(120);
    Document source(200, 150, PixelFormat::rgba8());
    // The pattern goes into this document's own store before the document is moved into the
    // window, so the script can refer to it by id as a document resource.
    source.metadata().pattern_store.adopt(PatternResource{"weave-id", "Weave", tile});
    open(std::move(source));
    add_shape("Woven", 10, "{fill: {type: 'pattern', source: 'document', resourceId: 'weave-id'}}");
    ASSERT_EQ(shape("Woven").fill.pattern_id, "weave-id");
    // Kept by value because open_blank() points session at another document, where shape("Woven")
    // would find no such layer.
    const VectorFill woven = shape("Woven").fill;
    test::StatusMessages status(harness.window().statusBar());
    refresh_shape_menu();
    harness.trigger("layer.copy_shape_attributes");

    open_blank();
    add_shape("Plain", 10, "{fill: '#00ff00'}");
    // Counted before the paste, so the later check shows that exactly one pattern came in,
    // whatever the new document's store held already.
    const std::size_t patterns = document().metadata().pattern_store.patterns.size();
    refresh_shape_menu();
    harness.trigger("layer.paste_shape_attributes");
    EXPECT_TRUE(status.taken().contains(QStringLiteral("Pasted the shape attributes on 1 shape layer(s)")));
    EXPECT_EQ(shape("Plain").fill, woven);
    ASSERT_NE(document().metadata().pattern_store.find("weave-id"), nullptr);
    EXPECT_EQ(document().metadata().pattern_store.patterns.size(), patterns + 1);
    harness.trigger("edit.undo");
    EXPECT_EQ(shape("Plain").fill.kind, VectorFillKind::solid);
    EXPECT_EQ(document().metadata().pattern_store.find("weave-id"), nullptr);
}

// What the entries need: a shape layer with a path to copy from, shape layers to paste on; a fill layer is no
// source, and the combine entries also take two shapes selected inside one layer.
TEST_F(ShapeAttributesWindow, TheEntriesFollowTheActiveAndSelectedLayers) {
    open_blank();
    test::StatusMessages status(harness.window().statusBar());
    ASSERT_EQ(script("doc.addFillLayer('Fill', '#808080'); return 'ok';"), "ok");
    refresh_shape_menu();
    EXPECT_FALSE(action("layer.copy_shape_attributes")->isEnabled());
    // Called directly because the entry is disabled at this point; this reaches the message that
    // the function itself gives when the active layer is no source.
    copy_shape_attributes(harness.window());
    EXPECT_TRUE(status.taken().contains(QStringLiteral("Select a shape layer to copy its attributes")));

    add_shape("Two", 10, "{fill: '#ff0000'}");
    {
        Layer* two = document().find_layer(layer("Two").id());
        // The content is edited as a copy and handed back through set_vector_shape(), which
        // replaces the layer's content as a whole.
        VectorShapeContent content = *two->vector_shape();
        PathSubpath moved = content.path.subpaths[0];
        // The anchor and both its handles move by the same 100, which keeps the outline's form:
        // the rectangle from x 10 to 50 is repeated from 110 to 150.
        for (PathAnchor& anchor : moved.anchors) {
            anchor.x += 100;
            anchor.in_x += 100;
            anchor.out_x += 100;
        }
        // A fresh group number makes the second rectangle a separate shape; with the copied number
        // both would belong to one group and could not count as two selected shapes.
        moved.shape_group = content.path.next_shape_group();
        content.path.subpaths.push_back(moved);
        two->set_vector_shape(std::move(content));
    }
    refresh_shape_menu();
    EXPECT_TRUE(action("layer.copy_shape_attributes")->isEnabled());
    EXPECT_TRUE(action("layer.shape_appearance")->isEnabled());
    EXPECT_FALSE(action("layer.combine_unite")->isEnabled()) << "one layer, no shapes selected";
    CanvasWidget* canvas = harness.window().active_canvas();
    ASSERT_NE(canvas, nullptr);
    // The path selection tool comes first, and the edit target is checked to be the shape layer,
    // because the groups selected next are numbers within that layer's path.
    canvas->set_tool(CanvasTool::PathSelect);
    ASSERT_EQ(canvas->path_edit_target_kind(), PathEditTargetKind::shape_layer);
    canvas->select_path_groups(all_groups(shape("Two").path));
    refresh_shape_menu();
    EXPECT_TRUE(action("layer.combine_unite")->isEnabled());

    // The selection stays as it was, so the lock alone explains why both entries turn off. Each
    // begin needs its matching end, and the menu has to be refreshed while the lock is held.
    harness.window().begin_preview_dialog_edit_lock();
    refresh_shape_menu();
    EXPECT_FALSE(action("layer.copy_shape_attributes")->isEnabled());
    EXPECT_FALSE(action("layer.combine_unite")->isEnabled());
    harness.window().end_preview_dialog_edit_lock();
}

}  // namespace
}  // namespace velmor::ui
