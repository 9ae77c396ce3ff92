// The New Fill Layer commands and Fill Layer Settings on the real window:
// names, placement, the selection's mask, the colour dialog's live preview
// outside the undo history, the Gradient tool switch and the refusals.

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QStatusBar>

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/vector_content.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/color_picker.h"
#include "ui/menus/menu_test_support.h"
#include "ui/presets/pattern_library.h"
#include "ui/session/document_session.h"
#include "ui/window/layers/fill_layer_commands.h"
#include "ui/window/main_window.h"
#include "ui/window/paths/main_window_paths.h"

namespace velmor::ui {
namespace {

// Runs the commands that create fill layers and checks the layer, its mask, the undo history, the
// current tool and the status text. The tests start from one fixed document whose names leave a
// gap in the "Color Fill" numbers. Most creation goes through menu clicks or create_fill_layer,
// and the result is then read back from the document. The solid colour command holds a dialog
// open, so its checks run partly inside a callback, while the preview exists but the history is
// unchanged, and partly after the click returns.
[[nodiscard]] Layer solid_layer(Document& document, const std::string& name) {
    PixelBuffer pixels(16, 12, PixelFormat::rgba8());
    pixels.clear(255);
    Layer layer(document.allocate_layer_id(), name, std::move(pixels));
    return layer;
}

// Bottom to top: "Paint", "Color Fill 1", a group holding "Color Fill 3", "Top".
[[nodiscard]] Document named_document() {
    Document document(16, 12, PixelFormat::rgba8());
    document.add_layer(solid_layer(document, "Paint"));
    document.add_layer(solid_layer(document, "Color Fill 1"));
    Layer group(document.allocate_layer_id(), "Group 1", LayerKind::group);
    // Takes number 3 inside a group while "Color Fill 1" is at the top level, so 2 is the lowest
    // free number.
    group.children().push_back(solid_layer(document, "Color Fill 3"));
    document.add_layer(std::move(group));
    document.add_layer(solid_layer(document, "Top"));
    document.set_active_layer(document.layers().back().id());
    return document;
}

// A group counts as one entry here; the names of its children are left out.
[[nodiscard]] std::vector<std::string> top_level_names(const Document& document) {
    std::vector<std::string> names;
    for (const Layer& layer : document.layers()) {
        names.push_back(layer.name());
    }
    return names;
}

[[nodiscard]] std::size_t undo_steps(MainWindow& window) { return window.session().history.undo_states.size(); }
[[nodiscard]] QString status(MainWindow& window) { return window.statusBar()->currentMessage(); }

// Walks the real menus, so the window is activated first to receive the clicks, and menus still
// open are closed so that the next call starts afresh. For the solid colour entry the call returns
// only after the dialog has been answered, so the answer must be registered beforehand.
void click_new_fill(MainWindow& window, const char* name) {
    test::activate(window);
    test::click_menu_path(window, QStringLiteral("&Layer"),
                          {QStringLiteral("layerNewFillMenu"), QString::fromLatin1(name)});
    test::close_open_menus();
}

struct FillLayerWindow : testing::Test {
    FillLayerWindow() : session(harness.add_document(named_document())) {}
    [[nodiscard]] MainWindow& window() { return harness.window(); }
    // Searches the top level only. The reference points into the document's own layer list, so
    // read it before another command changes that list. If the name is missing, the failure is
    // recorded and the first layer is returned merely to have something to return.
    [[nodiscard]] const Layer& layer_named(const std::string& name) {
        for (const Layer& layer : window().document().layers()) {
            if (layer.name() == name) {
                return layer;
            }
        }
        ADD_FAILURE() << "no layer " << name;
        return window().document().layers().front();
    }

    // Must stay declared before session, whose initialiser calls into it; members are built in
    // order of declaration.
    test::WindowHarness harness;
    DocumentSession& session;
};

TEST_F(FillLayerWindow, SolidColorPreviewsOutsideTheHistoryAndOkAddsOneNamedMaskedStep) {
    const std::uint64_t paint = window().document().layers()[0].id();
    const std::uint64_t fill_one = window().document().layers()[1].id();
    // Two layers selected: the new layer goes above the first of them.
    window().select_layers_in_layer_list({fill_one, paint}, paint, true);
    // Read back from the window and not assumed, because the order in which the window reports
    // selected layers decides where the new layer goes.
    const std::uint64_t anchor = window().selected_or_active_layer_ids().front();
    // The second rectangle reaches past the 16 by 12 canvas. The union spans x 3 to 22 and y 2 to
    // 18; cut to the canvas that is x 3 to 16 and y 2 to 12, so the mask must start at (3, 2) and
    // measure 13 by 10.
    window().active_canvas()->set_selection_from_region(QRegion(QRect(3, 2, 6, 5)).united(QRect(12, 8, 10, 10)));
    const std::size_t before = undo_steps(window());
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorColorDialog"), [&](QWidget& dialog) {
        // The preview layer is already in the document at this point, yet no undo step has been
        // added for it.
        EXPECT_EQ(undo_steps(window()), before);
        EXPECT_TRUE(window().preview_dialog_edit_locked());
        // While the dialog is open the preview is the topmost layer; the accepted layer is later
        // looked for directly above the anchor instead.
        const Layer& preview = window().document().layers().back();
        EXPECT_EQ(preview.name(), "Color Fill 2");
        ASSERT_TRUE(layer_is_fill_layer(preview));
        dialog.findChild<VelmorColorPicker*>()->setCurrentColor(QColor(10, 120, 230));
        // The layer is looked up again after the colour change, since the preview may have been
        // replaced and the earlier reference could be stale.
        EXPECT_EQ(window().document().layers().back().vector_shape()->fill.color, (RgbColor{10, 120, 230}));
        // Index 2 is the blue channel: the pixels were redrawn too, not just the stored fill
        // colour.
        EXPECT_EQ(window().document().layers().back().pixels().pixel(5, 5)[2], 230);
        EXPECT_EQ(undo_steps(window()), before);
        static_cast<QDialog&>(dialog).accept();
    });
    click_new_fill(window(), "layerNewSolidColorFillAction");
    ASSERT_TRUE(answers.all_answered());

    const Document& document = window().document();
    ASSERT_EQ(document.layers().size(), 5U);
    std::size_t anchor_index = 0;
    for (std::size_t i = 0; i < document.layers().size(); ++i) {
        if (document.layers()[i].id() == anchor) {
            anchor_index = i;
        }
    }
    // Layers are stored from bottom to top, so the next index is the layer directly above the
    // anchor.
    const Layer& made = document.layers()[anchor_index + 1];
    EXPECT_EQ(made.name(), "Color Fill 2");
    ASSERT_TRUE(layer_is_fill_layer(made));
    EXPECT_EQ(made.vector_shape()->fill.kind, VectorFillKind::solid);
    EXPECT_EQ(made.vector_shape()->fill.color, (RgbColor{10, 120, 230}));
    EXPECT_FALSE(made.vector_shape()->stroke.enabled);
    EXPECT_EQ(made.metadata().at("velmor.vector.raster_status"), "velmor_raster");
    EXPECT_EQ(document.active_layer_id(), made.id());
    ASSERT_TRUE(made.mask().has_value());
    // The selection's bounds cut to the canvas.
    EXPECT_EQ(made.mask()->bounds, (Rect{3, 2, 13, 10}));
    EXPECT_EQ(made.mask()->density, 255);
    EXPECT_EQ(made.mask()->feather, 0.0);
    // Canvas outside the mask's bounds takes this value, so the fill is hidden there.
    EXPECT_EQ(made.mask()->default_color, 0);
    // Mask pixels count from the mask's own corner: (0, 0) is canvas (3, 2), inside the first
    // rectangle.
    EXPECT_EQ(made.mask()->pixels.pixel(0, 0)[0], 255);
    // This is canvas (11, 2), inside the bounds but past the first rectangle, which ends at x 8,
    // and above the second, which starts at y 8.
    EXPECT_EQ(made.mask()->pixels.pixel(8, 0)[0], 0);
    EXPECT_FLOAT_EQ(made.opacity(), 1.0f);
    EXPECT_EQ(undo_steps(window()), before + 1);
    EXPECT_EQ(window().session().history.current_label, QStringLiteral("New fill layer"));
    EXPECT_EQ(status(window()), QStringLiteral("Created fill layer Color Fill 2."));
    // One undo takes away the layer together with its mask and returns to the four original
    // layers.
    window().undo();
    EXPECT_EQ(window().document().layers().size(), 4U);
}

TEST_F(FillLayerWindow, ACancelledColorDialogLeavesTheLayersAsTheyWere) {
    const std::vector<std::string> names = top_level_names(window().document());
    const std::optional<std::uint64_t> active = window().document().active_layer_id();
    const std::size_t before = undo_steps(window());
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorColorDialog"), [&](QWidget& dialog) {
        // A preview layer that vanishes is made again by the next colour.
        window().document().remove_layer(window().document().layers().back().id());
        dialog.findChild<VelmorColorPicker*>()->setCurrentColor(QColor(1, 2, 3));
        EXPECT_EQ(window().document().layers().back().name(), "Color Fill 2");
        // Not even a preview that was made again becomes the active layer.
        EXPECT_EQ(window().document().active_layer_id(), active);
        static_cast<QDialog&>(dialog).reject();
    });
    click_new_fill(window(), "layerNewSolidColorFillAction");
    ASSERT_TRUE(answers.all_answered());
    // Both the preview and its replacement must be gone after the cancel.
    EXPECT_EQ(top_level_names(window().document()), names);
    EXPECT_EQ(window().document().active_layer_id(), active);
    EXPECT_EQ(undo_steps(window()), before);
    EXPECT_EQ(status(window()), QStringLiteral("Cancelled fill layer"));
    // The edit lock is held for the dialog's lifetime; if it stayed on after a cancel, later
    // commands would be refused.
    EXPECT_FALSE(window().preview_dialog_edit_locked());
}

TEST_F(FillLayerWindow, GradientSwitchesToTheGradientToolAndPatternKeepsTheTool) {
    CanvasWidget& canvas = *window().active_canvas();
    // Two clearly different colours, so the stops show which end takes the primary and which the
    // secondary.
    canvas.set_primary_color(QColor(200, 0, 0));
    canvas.set_secondary_color(QColor(0, 0, 200));
    // Starts from another tool, so that the switch to the Gradient tool can be seen.
    window().activate_tool(CanvasTool::Move);
    const std::size_t before = undo_steps(window());
    click_new_fill(window(), "layerNewGradientFillAction");
    const Layer& gradient = layer_named("Gradient Fill 1");
    ASSERT_TRUE(layer_is_fill_layer(gradient));
    const VectorFill& fill = gradient.vector_shape()->fill;
    EXPECT_EQ(fill.kind, VectorFillKind::gradient);
    // Guards the indexing of the stops below.
    ASSERT_EQ(fill.gradient.definition.color_stops.size(), 2U);
    EXPECT_EQ(fill.gradient.definition.color_stops[0].color, (RgbColor{200, 0, 0}));
    EXPECT_EQ(fill.gradient.definition.color_stops[1].location, 1.0f);
    EXPECT_EQ(fill.gradient.definition.color_stops[1].color, (RgbColor{0, 0, 200}));
    ASSERT_EQ(fill.gradient.definition.alpha_stops.size(), 2U);
    EXPECT_EQ(fill.gradient.definition.alpha_stops[1].opacity, 1.0f);
    EXPECT_EQ(fill.gradient.angle_degrees, 90.0f);
    EXPECT_EQ(canvas.tool(), CanvasTool::Gradient);
    EXPECT_EQ(undo_steps(window()), before + 1);
    EXPECT_EQ(window().session().history.current_label, QStringLiteral("New fill layer"));

    // The gradient command changed the tool; setting it back lets the pattern command show that it
    // leaves the tool alone.
    window().activate_tool(CanvasTool::Move);
    const auto& entries = window().pattern_library().entries();
    ASSERT_FALSE(entries.empty());
    click_new_fill(window(), "layerNewPatternFillAction");
    const Layer& pattern = layer_named("Pattern Fill 1");
    ASSERT_TRUE(layer_is_fill_layer(pattern));
    EXPECT_EQ(pattern.vector_shape()->fill.kind, VectorFillKind::pattern);
    // With no dialog to choose from, the command takes the first pattern in the library.
    EXPECT_EQ(pattern.vector_shape()->fill.pattern_id, entries.front().pattern_id.toStdString());
    // The pattern came into the document with the layer.
    EXPECT_NE(window().document().metadata().pattern_store.find(pattern.vector_shape()->fill.pattern_id), nullptr);
    EXPECT_EQ(canvas.tool(), CanvasTool::Move);
    EXPECT_EQ(undo_steps(window()), before + 2);
}

TEST_F(FillLayerWindow, TheMenuBarAndTheFooterCarryTheSameThreeEntries) {
    const auto* bar = window().findChild<QMenu*>(QStringLiteral("layerNewFillMenu"));
    const auto* footer = window().findChild<QMenu*>(QStringLiteral("layerNewAdjustmentButtonMenu"));
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(footer, nullptr);
    const QStringList names = {QStringLiteral("layerNewSolidColorFillAction"),
                               QStringLiteral("layerNewGradientFillAction"),
                               QStringLiteral("layerNewPatternFillAction")};
    // The footer menu may hold more entries; only its first three are compared.
    ASSERT_GE(footer->actions().size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QAction* named = bar->actions().at(i);
        const QAction* plain = footer->actions().at(i);
        EXPECT_EQ(named->objectName(), names[i]);
        // The footer's actions carry no object name, so a search by name finds the menu bar's
        // action and not a second match.
        EXPECT_TRUE(plain->objectName().isEmpty()) << i;
        EXPECT_EQ(plain->text(), named->text());
        // QIcon has no equality operator, so the icons are drawn at 16 pixels and the images
        // compared.
        EXPECT_EQ(plain->icon().pixmap(16).toImage(), named->icon().pixmap(16).toImage()) << i;
    }
    // The footer's Gradient entry makes the layer as the menu bar's does.
    window().activate_tool(CanvasTool::Move);
    footer->actions().at(1)->trigger();
    EXPECT_TRUE(layer_is_fill_layer(layer_named("Gradient Fill 1")));
    EXPECT_EQ(window().active_canvas()->tool(), CanvasTool::Gradient);
    EXPECT_EQ(window().session().history.current_label, QStringLiteral("New fill layer"));
}

TEST_F(FillLayerWindow, OpacityIsClampedAndTheNameSearchSeesGroups) {
    // Number 1 is used at the top level and 3 inside the group, so the first free number is 2.
    EXPECT_EQ(unique_fill_layer_name(window(), QStringLiteral("Color Fill %1")), QStringLiteral("Color Fill 2"));
    EXPECT_EQ(unique_fill_layer_name(window(), QStringLiteral("Pattern Fill %1")), QStringLiteral("Pattern Fill 1"));
    struct Case {
        float requested;
        float stored;
    };
    // Requests above 1 and below 0 are stored as the nearest limit; 0.25 is in range and stays as
    // it is.
    for (const Case c : {Case{1.5f, 1.0f}, Case{-0.2f, 0.0f}, Case{0.25f, 0.25f}}) {
        VectorFill fill;
        fill.color = RgbColor{9, 9, 9};
        create_fill_layer(window(), fill, QStringLiteral("Opacity"), QStringLiteral("New fill layer"), c.requested,
                          false);
        // A created layer becomes the active one, so the active id leads to it even though all
        // three share a name.
        const Layer& made = *window().document().find_layer(*window().document().active_layer_id());
        EXPECT_FLOAT_EQ(made.opacity(), c.stored) << c.requested;
    }
}

TEST_F(FillLayerWindow, ATargetedPathsPanelPathGivesTheLayerItsOutline) {
    (void)create_paths_panel(window());
    VectorPath square;
    PathSubpath subpath;
    for (const auto& [x, y] : {std::pair{2.0, 2.0}, {9.0, 2.0}, {9.0, 8.0}, {2.0, 8.0}}) {
        // All three coordinate pairs are the same point, so the handles have no length and the
        // outline keeps straight edges.
        subpath.anchors.push_back(PathAnchor{x, y, x, y, x, y});
    }
    square.subpaths.push_back(subpath);
    Document& document = window().document();
    const std::uint64_t full = document.allocate_path_id();
    document.add_path(DocumentPath(full, "Square", DocumentPathKind::saved, square));
    // A path without subpaths can be targeted too, but has no outline to give.
    const std::uint64_t empty = document.allocate_path_id();
    document.add_path(DocumentPath(empty, "Empty", DocumentPathKind::saved, VectorPath{}));
    struct Case {
        std::uint64_t path;
        bool outlined;
    };
    for (const Case c : {Case{full, true}, Case{empty, false}}) {
        target_document_path_row(window(), c.path);
        // Holds for the empty path as well, so the second case differs in the path's content and
        // not in whether a path is targeted.
        ASSERT_TRUE(window().active_canvas()->panel_path_targeted());
        create_fill_layer(window(), VectorFill{}, QStringLiteral("Outlined"), QStringLiteral("New fill layer"), 1.0f,
                          false);
        const Layer& made = *window().document().find_layer(*window().document().active_layer_id());
        EXPECT_EQ(made.vector_shape()->path.subpaths, c.outlined ? square.subpaths : std::vector<PathSubpath>{})
            << c.path;
    }
}

TEST_F(FillLayerWindow, FillLayerSettingsRefusesAnythingButFillLayers) {
    // "Top" is active and is an ordinary pixel layer, so the command must refuse it.
    harness.trigger(QStringLiteral("layer.fill_layer_settings"));
    EXPECT_EQ(status(window()), QStringLiteral("Select a fill layer to edit its settings"));
    create_fill_layer(window(), VectorFill{}, QStringLiteral("Color Fill 2"), QStringLiteral("New fill layer"), 1.0f,
                      false);
    // Clears the old text, so what is read below can only come from the second trigger.
    window().statusBar()->clearMessage();
    harness.trigger(QStringLiteral("layer.fill_layer_settings"));
    EXPECT_NE(status(window()), QStringLiteral("Select a fill layer to edit its settings"));
    EXPECT_FALSE(status(window()).contains(QStringLiteral("not available yet")));
}

TEST_F(FillLayerWindow, ThePreviewLockRefusesTheCommands) {
    const std::size_t layers = window().document().layers().size();
    // The edits stay locked until release() is called on this object.
    MainWindow::PreviewDialogEditLock lock = window().lock_preview_dialog_edits();
    // The commands are called directly, with no dialog answer registered, so the solid colour one
    // has to give up before it opens its dialog.
    new_solid_color_fill_layer(window());
    new_gradient_fill_layer(window());
    new_pattern_fill_layer(window());
    lock.release();
    EXPECT_EQ(window().document().layers().size(), layers);
}

}  // namespace
}  // namespace velmor::ui
