// The floating Shape Appearance window on the real main window: opened from
// the Layer menu, the Layers row badge, a fill layer's row, the Properties
// panel and a Path Select double click; why it cannot edit; a stroke width
// typed into it landing as one step over every selected layer; the canvases'
// gradient handles following it; and its end when the main window closes.

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "shape_appearance_driving.h"
#include "support/layer_fixtures.h"
#include "support/status_messages.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/appearance/shape_appearance_panel.h"
#include "ui/brushes/brush_tool_window.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/color_picker.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_appearance_edit.h"
#include "ui/window/main_window_shape_layers.h"

namespace velmor::ui {
namespace {

using appearance_test::settle;
using appearance_test::square;
using appearance_test::type_into;
using test::WindowHarness;

// These are the layers add() can build. The locked one is an ordinary shape with a lock flag, and
// the fill layer is one whose path has been taken away.
enum class Kind { shape, gradient, fill_layer, locked };

// Holds one main window with a blank document, and the shorthand the tests use to add layers,
// select them and look at the appearance window. Members are built in order, so the harness has to
// come before the window reference taken from it.
struct DoorWindow {
    // Removing the group also removes what is stored beneath it, so each test starts without a
    // remembered open state, and the last test can tell that the stored state is its own doing.
    WindowHarness harness{[](QSettings& settings) { settings.remove(QStringLiteral("shapeAppearance")); }};
    MainWindow& window = harness.window();
    // In the order of adding, with pixel layers included. The count also places the next square,
    // so a pixel layer leaves a gap in the row.
    std::vector<std::uint64_t> ids;

    DoorWindow() { harness.add_blank_document(64, 64); }

    // A 10 × 10 square at (4 + 14 n, 4) for the n-th layer added.
    std::uint64_t add(Kind kind = Kind::shape) {
        Layer layer = shape_layer_from_subpaths(window, {square(4.0 + 14.0 * ids.size(), 4.0, 10.0)});
        VectorShapeContent content = *layer.vector_shape();
        // A known solid paint is set for every kind, so that tests can later check that an edit to
        // the stroke left the colour 200, 40, 40 alone.
        content.fill.kind = VectorFillKind::solid;
        content.fill.color = {200, 40, 40};
        if (kind == Kind::gradient) {
            appearance_test::make_red_blue_gradient(content.fill);
        }
        content.stroke.enabled = true;
        content.stroke.width = 2.0;
        if (kind == Kind::fill_layer) {
            // With the path, the parts and the live shapes gone, only the paints are left, and
            // this is what makes the layer a fill layer. It has to happen before the content is
            // handed to the layer.
            content.path = VectorPath{};
            content.parts.clear();
            content.live_shapes.clear();
        }
        layer.set_vector_shape(content);
        if (kind == Kind::locked) {
            layer.set_lock_flags(kLayerLockImagePixels);
        }
        // The local layer has been moved from after this call, so the steps below work on the
        // pointer returned by the document.
        Layer* added = window.document().add_layer(std::move(layer));
        write_shape_layer_content(window, *added, *added->vector_shape());
        ids.push_back(added->id());
        // The rows must exist before a test selects the layer or looks for a badge in its row.
        window.refresh_layer_list();
        return ids.back();
    }
    // The pixels cover 40 to 56 both ways while the squares lie between 4 and 14 from the top, so
    // a click at (40, 40) hits this layer and no shape.
    std::uint64_t add_pixels() {
        Document& document = window.document();
        Layer* added = document.add_layer(
            test::placed_layer(document.allocate_layer_id(), test::solid_rgba8(16, 16, 1, 2, 3), 40, 40));
        ids.push_back(added->id());
        window.refresh_layer_list();
        return ids.back();
    }
    void select(const std::vector<std::uint64_t>& chosen) {
        // The list must not be empty, since its first id is passed separately as well.
        window.select_layers_in_layer_list(chosen, chosen.front(), false);
        settle();
    }

    [[nodiscard]] ShapeAppearancePanel* panel() const { return window.shape_appearance_panel(); }
    // The panel pointer can be null, which counts as not open. A closed window can still exist, so
    // this may be false while floating() returns a window.
    [[nodiscard]] bool open() const { return panel() != nullptr && panel()->is_open(); }
    [[nodiscard]] BrushToolWindow* floating() const { return panel() != nullptr ? panel()->window() : nullptr; }
    // An empty string means that editing is possible. The label's text counts only while the label
    // is not hidden, so wording left over from an earlier state is not reported. The window must
    // already exist, because floating() is used without a check.
    [[nodiscard]] QString reason() const {
        const auto* label = floating()->findChild<QLabel*>(QStringLiteral("brushToolWindowUnavailableLabel"));
        return label->isHidden() ? QString() : label->text();
    }
    [[nodiscard]] CanvasWidget& canvas() const { return *window.active_canvas(); }
    [[nodiscard]] const Layer& layer(std::uint64_t id) const { return *window.document().find_layer(id); }
    [[nodiscard]] std::size_t steps() const { return window.session().history.undo_states.size(); }
    // Gives null when the row has no widget or no child of that name, so callers check the result
    // before clicking it.
    [[nodiscard]] QWidget* row_part(std::uint64_t id, const char* name) const {
        QListWidget* list = window.layer_list();
        QWidget* row = list->itemWidget(layer_row_item(list, id));
        return row != nullptr ? row->findChild<QWidget*>(QLatin1String(name)) : nullptr;
    }
    // The shift of two is added after the mapping, in widget pixels, so it moves the click off the
    // mapped point by the same distance at any zoom.
    [[nodiscard]] QPoint on_canvas(int x, int y) const { return canvas().widget_position(QPoint(x, y)) + QPoint(2, 2); }
};

// Follows the window through its life: opened from the menu, driving the canvas handles and
// passing keys on, kept in place by a second call under an edit lock, and finally closed, after
// which an unattended run must not bring it back.
TEST(ShapeAppearanceWindowDoors, TheLayerMenuOpensTheWindowAndRaisesItWhileOpen) {
    DoorWindow w;
    const std::uint64_t a = w.add();
    const std::uint64_t b = w.add(Kind::gradient);
    w.select({a, b});
    QAction* action = w.window.registered_action(QStringLiteral("layer.shape_appearance"));
    ASSERT_NE(action, nullptr);
    action->setEnabled(true);  // the Shape menu's own refresh enables it
    w.harness.trigger(QStringLiteral("layer.shape_appearance"));
    ASSERT_TRUE(w.open());
    EXPECT_EQ(w.floating()->objectName(), QStringLiteral("shapeAppearanceWindow"));
    EXPECT_TRUE(w.reason().isEmpty());
    EXPECT_TRUE(w.panel()->page_targets(w.window.session().id, editable_selected_shape_layer_ids(w.window)));
    auto* summary = w.floating()->findChild<QLabel*>(QStringLiteral("shapeAppearanceSelectionSummary"));
    ASSERT_NE(summary, nullptr);
    // Only the start is compared, so the summary may go on with further text.
    EXPECT_TRUE(summary->text().startsWith(QStringLiteral("2 layers selected")));
    // The window asks for gradient handles: a canvas shows them under another tool.
    w.window.activate_tool(CanvasTool::Move);
    settle();
    EXPECT_TRUE(w.canvas().gradient_handles_enabled());

    // Keys typed into the window reach the canvas; its stroke switch moves the handles to the stroke.
    w.window.activate_tool(CanvasTool::Brush);
    const int brush = w.canvas().brush_size();
    // The key goes to the floating window, not to the canvas, yet the canvas brush must grow. How
    // much it grows is left open.
    QTest::keyClick(w.floating(), Qt::Key_BracketRight);
    EXPECT_GT(w.canvas().brush_size(), brush);
    w.window.activate_tool(CanvasTool::Move);
    w.panel()->set_gradient_handles(true, true);
    VectorShapeContent both = *w.layer(b).vector_shape();
    // Fill and stroke now both hold the gradient, so the handle target depends only on the switch:
    // with true as the second argument it is the stroke, with false the fill.
    both.stroke.paint = both.fill;
    write_shape_layer_content(w.window, *w.window.document().find_layer(b), both);
    EXPECT_EQ(w.canvas().gradient_handle_target(w.layer(b)), GradientHandleTarget::Stroke);
    w.panel()->set_gradient_handles(true, false);
    EXPECT_EQ(w.canvas().gradient_handle_target(w.layer(b)), GradientHandleTarget::Fill);

    // Open, the command raises it even while a preview dialog holds the edit lock.
    QPointer<BrushToolWindow> first = w.floating();
    {
        // The lock lasts until the end of this block. Inside it the command still succeeds and
        // keeps the same window, but the window says why it cannot edit.
        MainWindow::PreviewDialogEditLock lock = w.window.lock_preview_dialog_edits();
        EXPECT_TRUE(w.window.edit_active_shape_appearance());
        EXPECT_EQ(w.floating(), first.data());
        EXPECT_EQ(w.reason(), QStringLiteral("Finish the open dialog to edit the shape here."));
    }
    // The lock is gone by now, and after this refresh the reason must have cleared as well.
    w.window.refresh_layer_controls();
    settle();
    EXPECT_TRUE(w.reason().isEmpty());

    // Hidden, nothing opens for an unattended run, and nothing is said.
    w.floating()->close();
    settle();
    EXPECT_FALSE(w.canvas().gradient_handles_enabled());
    // Listening starts before the command runs, so an empty result shows that the refusal was
    // silent, unlike the refusal in the next test.
    test::StatusMessages status(w.window.statusBar());
    w.window.set_unattended_automation(true);
    EXPECT_FALSE(w.window.edit_active_shape_appearance());
    EXPECT_FALSE(w.open());
    EXPECT_TRUE(status.taken().isEmpty());
}

// Goes through the states that stop editing: first with no window, where the status bar gives the
// reason, then with the window open, where the same kind of refusal appears inside it and follows
// the selection.
TEST(ShapeAppearanceWindowDoors, ReasonsSayWhatStopsEditing) {
    DoorWindow w;
    const std::uint64_t shape = w.add();
    const std::uint64_t other = w.add();
    const std::uint64_t locked = w.add(Kind::locked);
    const std::uint64_t pixels = w.add_pixels();

    // A locked shape and a pixel layer: refused with the status error, no window.
    w.select({locked, pixels});
    test::StatusMessages status(w.window.statusBar());
    EXPECT_FALSE(w.window.edit_active_shape_appearance());
    EXPECT_FALSE(w.open());
    EXPECT_TRUE(status.taken().contains(QStringLiteral("Select an unlocked, editable shape layer")));
    // With no editable shape in the selection there is no target at all, as opposed to a target
    // with an empty list.
    EXPECT_FALSE(w.window.shape_appearance_panel_target().has_value());

    // Three selected, two of them editable shapes.
    w.select({shape, other, locked});
    const std::optional<ShapeAppearanceTarget> target = w.window.shape_appearance_panel_target();
    ASSERT_TRUE(target.has_value());
    // The locked layer counts towards the three selected but not towards the two edited. Settings
    // and names hold one entry for each edited layer, and the difference is explained by the note.
    EXPECT_EQ(target->layer_ids.size(), 2U);
    EXPECT_EQ(target->selected_count, 3U);
    EXPECT_EQ(target->context.layer_settings.size(), 2U);
    EXPECT_EQ(target->context.layer_names.size(), 2U);
    EXPECT_EQ(target->context.summary_note,
              QStringLiteral("Locked layers and layers without editable shapes are skipped."));
    // The target records the revisions the document has at this moment for just the layers it
    // edits.
    EXPECT_EQ(target->revisions, layer_revisions(w.window.document(), target->layer_ids));
    ASSERT_TRUE(w.window.edit_active_shape_appearance());

    // With the window open, the selection decides what it says.
    w.select({locked, pixels});
    EXPECT_EQ(w.reason(), QStringLiteral("Select an unlocked, editable shape layer"));
    // The window stays open with its body disabled, so that it can become usable again when the
    // selection changes.
    EXPECT_FALSE(w.floating()->body()->isEnabled());
    w.select({pixels});
    // A pixel layer alone would already give the reason about selecting a shape. The check below
    // shows that a running transform takes precedence over it.
    ASSERT_TRUE(w.canvas().begin_warp_transform());
    w.window.sync_shape_appearance_panel();
    settle();
    EXPECT_EQ(w.reason(), QStringLiteral("Finish the transform to edit the shape here."));
    // The transform has to end before the shape is selected, or its reason would still apply.
    w.canvas().cancel_warp_transform();
    w.select({shape});
    EXPECT_TRUE(w.reason().isEmpty());
    EXPECT_TRUE(w.floating()->body()->isEnabled());
    EXPECT_TRUE(w.panel()->page_targets(w.window.session().id, {shape}));
}

// Typing 6 and then 8 forms one live run: a single undo step that covers both layers and holds
// only the last value.
TEST(ShapeAppearanceWindowDoors, AStrokeWidthTypedInTheWindowIsOneStepOverTheSelectedLayers) {
    DoorWindow w;
    const std::uint64_t a = w.add();
    const std::uint64_t b = w.add();
    w.select({a, b});
    ASSERT_TRUE(w.window.edit_active_shape_appearance());
    QWidget* page = w.floating()->body();
    // Counted after the window has opened and before any typing, so the difference is due to the
    // edits alone.
    const std::size_t before = w.steps();
    auto* width = page->findChild<QAbstractSpinBox*>(QStringLiteral("shapeStrokeWidthSpin"));
    ASSERT_NE(width, nullptr);
    type_into(width, QStringLiteral("6"));
    type_into(width, QStringLiteral("8"));
    EXPECT_EQ(w.steps(), before + 1);
    EXPECT_EQ(w.window.session().history.current_label, QStringLiteral("Shape appearance"));
    for (const std::uint64_t id : {a, b}) {
        EXPECT_DOUBLE_EQ(w.layer(id).vector_shape()->stroke.width, 8.0);
        // The width is the only property touched, so the colours must survive the write to both
        // layers.
        EXPECT_EQ(w.layer(id).vector_shape()->fill.color, (RgbColor{200, 40, 40}));
    }
    // Nothing here ends the run explicitly; it has to finish by itself within the five seconds
    // allowed.
    ASSERT_TRUE(test::wait_until([&] { return !shape_appearance_live_run_active(w.window); }, 5000));
    settle();
    // The run's end keeps the page, ready for the next edit.
    EXPECT_EQ(w.floating()->body(), page);
    EXPECT_FALSE(w.panel()->live_run.has_value());
    // One undo takes both layers from 8 straight back to 2, without stopping at 6.
    w.window.undo();
    EXPECT_EQ(w.steps(), before);
    EXPECT_DOUBLE_EQ(w.layer(a).vector_shape()->stroke.width, 2.0);
    EXPECT_DOUBLE_EQ(w.layer(b).vector_shape()->stroke.width, 2.0);
}

// Tries each way of opening the window on a fresh main window, along with two double clicks that
// must not open it.
TEST(ShapeAppearanceWindowDoors, TheBadgeARowTheEditAppearanceButtonAndAPathSelectDoubleClickOpenIt) {
    // The knock performs the user's gesture, and opens says whether the window should be there
    // afterwards.
    struct Door {
        const char* name;
        Kind kind;
        std::function<void(DoorWindow&, std::uint64_t)> knock;
        bool opens;
    };
    // Builds a knock for a button in the layer's row. An assertion that fails inside a knock
    // leaves just that function, and the loop then still reports that the window did not open.
    const auto badge = [](const char* name) {
        return [name](DoorWindow& w, std::uint64_t id) {
            QWidget* button = w.row_part(id, name);
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
        };
    };
    // The position is in document pixels. (9, 9) is the middle of the first square, which spans 4
    // to 14.
    const auto double_click = [](CanvasTool tool, int x, int y) {
        return [tool, x, y](DoorWindow& w, std::uint64_t) {
            w.window.activate_tool(tool);
            QTest::mouseDClick(&w.canvas(), Qt::LeftButton, {}, w.on_canvas(x, y));
        };
    };
    const Door doors[] = {
        {"the vector badge", Kind::shape, badge("layerVectorBadgeButton"), true},
        {"the fill badge", Kind::fill_layer, badge("layerFillBadgeButton"), true},
        {"a fill layer's row", Kind::fill_layer,
         [](DoorWindow& w, std::uint64_t id) {
             QListWidget* list = w.window.layer_list();
             const QRect rect = list->visualItemRect(layer_row_item(list, id));
             // The click lands 30 pixels in from the right edge of the row at half its height, so
             // it tests the row itself and not one of its badges.
             QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(rect.right() - 30, rect.center().y()));
         },
         true},
        {"the Properties panel's Edit Appearance", Kind::shape,
         [](DoorWindow& w, std::uint64_t) {
             auto* button = w.window.findChild<QPushButton*>(QStringLiteral("propertiesEditAppearanceButton"));
             ASSERT_NE(button, nullptr);
             ASSERT_FALSE(button->isHidden());
             QTest::mouseClick(button, Qt::LeftButton);
         },
         true},
        {"the options bar's Shape Appearance button", Kind::shape,
         [](DoorWindow& w, std::uint64_t) {
             w.window.activate_tool(CanvasTool::Rect);
             auto* button = w.window.findChild<QToolButton*>(QStringLiteral("vectorAppearanceButton"));
             ASSERT_NE(button, nullptr);
             button->setEnabled(true);  // the bar's shape edits enable it
             QTest::mouseClick(button, Qt::LeftButton);
         },
         true},
        {"a Path Select double click on the shape", Kind::shape, double_click(CanvasTool::PathSelect, 9, 9), true},
        {"a Direct Select double click on a corner anchor, just outside the paint", Kind::shape,
         [](DoorWindow& w, std::uint64_t) {
             w.window.activate_tool(CanvasTool::DirectSelect);
             // Three widget pixels up and to the left of the square's first corner: near enough
             // for the anchor, but off the paint.
             const QPoint at = w.canvas().widget_position(QPoint(4, 4)) - QPoint(3, 3);
             // Nothing is painted there: only the anchor can take the click.
             const QPoint pixel = w.canvas().document_position(at);
             const Layer& shape = w.layer(w.ids.front());
             const Rect bounds = shape.bounds();
             // The pixel is read only if it lies inside the layer's bounds, since the read is
             // relative to their corner. Outside them nothing is painted anyway; inside, the alpha
             // has to be 0 for the case to prove that the anchor took the click.
             if (bounds.x <= pixel.x() && pixel.x() < bounds.x + bounds.width && bounds.y <= pixel.y() &&
                 pixel.y() < bounds.y + bounds.height) {
                 ASSERT_EQ(shape.pixels().pixel(pixel.x() - bounds.x, pixel.y() - bounds.y)[3], 0);
             }
             QTest::mouseDClick(&w.canvas(), Qt::LeftButton, {}, at);
         },
         true},
        // Over the pixel layer, outside the shape.
        {"a Path Select double click beside it", Kind::shape, double_click(CanvasTool::PathSelect, 40, 40), false},
        {"a Move double click on the shape", Kind::shape, double_click(CanvasTool::Move, 9, 9), false},
    };
    for (const Door& door : doors) {
        SCOPED_TRACE(door.name);
        // A new window for each door, so that one opened by an earlier case cannot make a later
        // one pass.
        DoorWindow w;
        const std::uint64_t id = w.add(door.kind);
        w.add_pixels();
        w.select({id});
        test::StatusMessages status(w.window.statusBar());
        door.knock(w, id);
        settle();
        EXPECT_EQ(w.open(), door.opens);
        if (door.opens) {
            EXPECT_TRUE(w.panel()->page_targets(w.window.session().id, {id}));
        }
        // Checked for the doors that stay shut as well: none of the gestures may answer with this
        // message.
        for (const QString& text : status.taken()) {
            EXPECT_FALSE(text.contains(QStringLiteral("not available yet"))) << text.toStdString();
        }
    }
}

// The colour picker makes an edit of its own, separate from a live run. Cancelling it takes back
// the colour but not the width typed earlier, and accepting it adds exactly one step for both
// layers.
TEST(ShapeAppearanceWindowDoors, AColourPickedFromTheWindowIsOneModalEditThatCancelUndoes) {
    DoorWindow w;
    const std::uint64_t a = w.add();
    const std::uint64_t b = w.add();
    w.select({a, b});
    ASSERT_TRUE(w.window.edit_active_shape_appearance());
    // A live run open before the picker ends first; its step stays.
    type_into(w.floating()->body()->findChild<QAbstractSpinBox*>(QStringLiteral("shapeStrokeWidthSpin")),
              QStringLiteral("4"));
    ASSERT_TRUE(shape_appearance_live_run_active(w.window));
    // The live run has already added its step, so this count includes it, and a cancelled pick
    // must come back to this number.
    const std::size_t before = w.steps();
    const auto pick = [&](QColor color, bool accept) {
        test::DialogAnswerer answers;
        // The answer is set up before the click because the click is what brings up the dialog.
        // The colour is set even when the dialog is then rejected, so cancelling has something to
        // take back.
        answers.expect(QStringLiteral("velmorColorDialog"), [color, accept](QWidget& dialog) {
            dialog.findChild<VelmorColorPicker*>()->setCurrentColor(color);
            accept ? static_cast<QDialog&>(dialog).accept() : static_cast<QDialog&>(dialog).reject();
        });
        QTest::mouseClick(w.floating()->body()->findChild<QPushButton*>(QStringLiteral("shapeFillColorButton")),
                          Qt::LeftButton);
        EXPECT_TRUE(answers.all_answered());
        settle();
    };
    test::StatusMessages status(w.window.statusBar());
    pick(QColor(0, 128, 0), false);
    EXPECT_FALSE(shape_appearance_live_run_active(w.window));
    EXPECT_EQ(w.steps(), before);
    EXPECT_TRUE(status.taken().contains(QStringLiteral("Cancelled shape appearance")));
    // The colour is the original again while the width is still 4, which shows that the run was
    // kept when the picker was cancelled.
    for (const std::uint64_t id : {a, b}) {
        EXPECT_EQ(w.layer(id).vector_shape()->fill.color, (RgbColor{200, 40, 40}));
        EXPECT_DOUBLE_EQ(w.layer(id).vector_shape()->stroke.width, 4.0);
    }

    pick(QColor(0, 0, 160), true);
    EXPECT_EQ(w.steps(), before + 1);
    EXPECT_EQ(w.window.session().history.current_label, QStringLiteral("Shape appearance"));
    for (const std::uint64_t id : {a, b}) {
        EXPECT_EQ(w.layer(id).vector_shape()->fill.color, (RgbColor{0, 0, 160}));
        EXPECT_DOUBLE_EQ(w.layer(id).vector_shape()->stroke.width, 4.0);
    }
    // The page follows the picked colour and edits on from it.
    EXPECT_EQ(w.panel()->page_settings().fill.color, (RgbColor{0, 0, 160}));
    EXPECT_TRUE(w.panel()->page_targets(w.window.session().id, {a, b}));
}

// Closing the main window in the middle of a live run has to end the run, keep the value typed so
// far and take back the gradient handles that the appearance window asked for.
TEST(ShapeAppearanceWindowDoors, ClosingTheMainWindowEndsTheRunAndDropsTheForcedHandles) {
    DoorWindow w;
    const std::uint64_t a = w.add(Kind::gradient);
    w.select({a});
    w.window.activate_tool(CanvasTool::Move);
    ASSERT_TRUE(w.window.edit_active_shape_appearance());
    settle();
    // Asserted up front, since the check after closing would mean nothing if the handles had not
    // been on.
    ASSERT_TRUE(w.canvas().gradient_handles_enabled());
    type_into(w.floating()->body()->findChild<QAbstractSpinBox*>(QStringLiteral("shapeStrokeWidthSpin")),
              QStringLiteral("5"));
    ASSERT_TRUE(shape_appearance_live_run_active(w.window));
    DocumentSession& session = w.window.session();
    session.saved_revision = session.revision;  // no save prompt
    // This pointer becomes null if the window is destroyed, so the check after closing can tell a
    // hidden window from a deleted one.
    QPointer<BrushToolWindow> floating = w.floating();
    ASSERT_TRUE(w.window.close());
    EXPECT_FALSE(shape_appearance_live_run_active(w.window));
    // Ending the run this way keeps its edit: the width is the typed 5, not the 2 the layer began
    // with.
    EXPECT_DOUBLE_EQ(w.layer(a).vector_shape()->stroke.width, 5.0);
    ASSERT_NE(floating, nullptr);
    EXPECT_FALSE(floating->isVisible());
    EXPECT_FALSE(w.canvas().gradient_handles_enabled());
    // Hidden for the shutdown, it is remembered as open.
    EXPECT_TRUE(BrushToolWindow::remembered_open(QStringLiteral("shapeAppearance/window")));
}

}  // namespace
}  // namespace velmor::ui
