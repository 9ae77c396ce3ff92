// The Layer menu of the real window and its shortcut-only layer commands:
// the top level and submenus as built, ids, keys and enabling as a table,
// New Layer and Merge Down by click and by key with the document checked
// afterwards, entries whose commands are not built yet, and an agent's
// request refusing the document-changing entries.

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>

#include <array>
#include <cstdint>

#include "core/model/document.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_style.h"
#include "core/vector/vector_content.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/menus/menu_command_handlers.h"
#include "ui/menus/menu_test_support.h"
#include "ui/session/document_session.h"
#include "ui/window/layer_alignment_commands.h"
#include "ui/window/mcp_activity.h"
#include "ui/window/start/home_screen.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// The four bytes are copied straight to the address pixel(x, y) returns, so the buffer needs four
// one-byte channels per pixel, which PixelFormat::rgba8() provides.
[[nodiscard]] PixelBuffer solid(int width, int height, std::array<std::uint8_t, 4> rgba) {
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::copy(rgba.begin(), rgba.end(), pixels.pixel(x, y));
        }
    }
    return pixels;
}

// Bottom: opaque blue everywhere; top: opaque red on its left half only.
[[nodiscard]] Document two_layer_document() {
    // Layers are added from the bottom up, so layers().front() is Blue and layers().back() is Red.
    // Later tests rely on that order to name the merge target and the layer being edited.
    Document document(8, 8, PixelFormat::rgba8());
    document.add_pixel_layer("Blue", solid(8, 8, {0, 0, 255, 255}));
    // Red starts fully transparent, so its right half lets Blue show through. That is what makes
    // the two halves of a merged result differ.
    PixelBuffer red = solid(8, 8, {0, 0, 0, 0});
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 4; ++x) {
            const std::array<std::uint8_t, 4> rgba{255, 0, 0, 255};
            std::copy(rgba.begin(), rgba.end(), red.pixel(x, y));
        }
    }
    document.add_pixel_layer("Red", std::move(red));
    // Red is made active because the layer commands act on the active layer, and Merge Down needs
    // one with another below it.
    document.set_active_layer(document.layers().back().id());
    return document;
}

// Takes document coordinates and subtracts the origin of the layer's bounds to get a position in
// its own pixel buffer. With bounds starting at (2, 1), document point (6, 6) reads buffer pixel
// (4, 5). The point must lie inside the bounds, as nothing here checks it.
[[nodiscard]] std::array<std::uint8_t, 4> rgba_at(const Layer& layer, int x, int y) {
    const Rect bounds = layer.bounds();
    const std::uint8_t* p = layer.pixels().pixel(x - bounds.x, y - bounds.y);
    return {p[0], p[1], p[2], p[3]};
}

// Compares the menus as whole lists of texts, where "-" stands for a separator. Adding, moving or
// rewording an entry, or changing its & mnemonic, therefore has to be matched here. A double && is
// Qt's way to show a literal ampersand.
TEST(LayerMenu, TopLevelAndSubmenusInOrder) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    // The menu is found by its visible title and then checked for its object name, because other
    // code, such as style sheets or findChild, can only reach it by the latter.
    QMenu* layer = test::top_menu(window, QStringLiteral("&Layer"));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->objectName(), QStringLiteral("layerMenu"));
    EXPECT_EQ(test::menu_texts(layer),
              (QStringList{"&New", "New F&ill Layer", "New &Adjustment Layer", "-", "&Duplicate Layer", "Rasterize",
                           "E&xport", "Delete La&yer", "-", "&Rename Layer...", "Color", "&Hide && Lock", "-",
                           "Layer &Styles", "Fi&ll and Adjustment Layer", "-", "Layer Mask", "&Vector Mask",
                           "Create Clipping Mask", "-", "Smart Objects", "Shape", "-", "&Fill", "Arran&ge",
                           "Ro&tate && Flip", "&Merge"}));
    // Each row pairs a submenu's object name with its full expected contents, so a failure in the
    // loop below can name the submenu at fault.
    const struct {
        const char* object_name;
        QStringList texts;
    } submenus[] = {
        {"layerNewMenu",
         {"New &Layer...", "&New Layer", "New &Folder", "Ungroup Layers", "-", "Layer Via &Copy", "Layer Via Cu&t", "-",
          "Trace Image to Shapes...", "-", "&Artboard...", "Artboard from &Group", "Artboard from &Layers...",
          "Convert Artboard to Gr&oup"}},
        {"layerNewFillMenu", {"&Solid Color...", "&Gradient...", "&Pattern..."}},
        {"layerMaskMenu",
         {"Add Layer &Mask", "Remove Bac&kground", "&Edit Layer Mask", "Mask Properties...", "Show Mask &Overlay",
          "View Layer Mask", "-", "Link Layer &Mask", "&Disable Layer Mask", "&Invert Layer Mask", "-",
          "&Apply Layer Mask", "&Delete Layer Mask"}},
        {"layerVectorMaskMenu",
         {"&Reveal All", "&Hide All", "&Current Path", "-", "&Delete Vector Mask", "D&isable Vector Mask",
          "Ras&terize Vector Mask", "Mask Properties..."}},
        {"layerColorMenu",
         {"None", "-", "Red", "Orange", "Yellow", "Green", "Seafoam", "Blue", "Indigo", "Magenta", "Fuchsia", "Violet",
          "Gray"}},
        {"layerHideLockMenu",
         {"&Hide Layers", "Sh&ow All Layers", "-", "&Lock Layers...", "-", "Lock Transparent Pixels",
          "Lock Image Pixels", "Lock Position", "-", "Lock All", "-", "Prevent Auto-Nesting"}},
        {"layerStyleMenu",
         {"Style Presets...", "-", "Blending Options...", "Bevel && Emboss...", "Stroke...", "Inner Shadow...",
          "Inner Glow...", "Satin...", "Color Overlay...", "Gradient Overlay...", "Pattern Overlay...", "Outer Glow...",
          "Drop Shadow...", "-", "Copy Layer Styles", "Paste Layer Styles", "Delete Layer Styles", "-",
          "Show Layer Styles"}},
        {"layerFillAdjustmentMenu", {"&Fill Layer Settings...", "&Adjustment Layer Settings..."}},
        {"layerRasterizeMenu", {"Rasterize", "Rasterize (including layer style)", "-", "Trace Image to Shapes..."}},
        {"layerExportMenu",
         {"Quick Export as PNG", "Export As...", "-", "Duplicate Layer to Document...", "-", "Copy CSS"}},
        {"layerSmartObjectsMenu",
         {"Convert to Smart Object", "Edit Smart Object Contents", "Replace Smart Object Contents...",
          "Update Smart Object Content", "Relink to File...", "Embed Linked Smart Object",
          "Export Smart Object Contents...", "New Smart Object via Copy", "-", "Convert to Layers",
          "Convert to Normal Layer (Rasterize)"}},
        {"layerShapeMenu",
         {"Shape Appearance...",
          "Copy Shape Attributes",
          "Paste Shape Attributes",
          "-",
          "Simplify Path...",
          "-",
          "Unite Shapes",
          "Subtract Front Shape",
          "Intersect Shapes",
          "Exclude Overlapping Shapes",
          "Merge Shapes",
          "Split Shapes",
          "-",
          "Break Path at Point",
          "Join End Points",
          "Merge into One Point",
          "Delete Segment",
          "-",
          "Color Selected Shapes...",
          "Move Selected Shapes to New Layer",
          "Copy Selected Shapes to New Layer"}},
        {"layerFillMenu", {"&Fill Layer / Selection", "Fill With &Background Color", "&Clear Layer / Selection"}},
        {"layerArrangeMenu",
         {"Bring to &Front", "Move Layer &Up", "Move Layer &Down", "Send to &Back", "-", "&Reverse", "-",
          "&Link Layers", "Select Lin&ked Layers", "-", "&Align", "&Distribute"}},
        {"layerRotateFlipMenu",
         {"Rotate Layer &Right", "Rotate Layer &Left", "Rotate Layer 1&80", "-", "Flip Layer &Horizontal",
          "Flip Layer &Vertical"}},
        {"layerMergeMenu", {"Merge &Down", "&Merge Visible", "Merge &Visible to New Layer (Copy)"}},
    };
    // findChild searches the window's whole object tree, so nested submenus are found without
    // walking the path to them. The ASSERT ends the test at the first absent menu, before the null
    // pointer would be used.
    for (const auto& submenu : submenus) {
        QMenu* menu = window.findChild<QMenu*>(QLatin1String(submenu.object_name));
        ASSERT_NE(menu, nullptr) << submenu.object_name;
        EXPECT_EQ(test::menu_texts(menu), submenu.texts) << submenu.object_name;
        // On macOS Qt may move entries into the application menu when their text looks like
        // settings or about. NoRole turns that guessing off, so a submenu stays where it was put
        // on every platform.
        EXPECT_EQ(menu->menuAction()->menuRole(), QAction::NoRole) << submenu.object_name;
    }
    // No null check is needed here, since the loop above has already asserted that
    // layerArrangeMenu exists.
    QMenu* arrange = window.findChild<QMenu*>(QStringLiteral("layerArrangeMenu"));
    QMenu* align = test::menu_entry(arrange, QStringLiteral("layerAlignMenu"))->menu<QMenu*>();
    EXPECT_EQ(test::menu_texts(align),
              (QStringList{"Align &Left Edges", "Align &Horizontal Centers", "Align &Right Edges", "Align &Top Edges",
                           "Align &Vertical Centers", "Align &Bottom Edges", "-", "Align To: &Selection",
                           "Align To: &Canvas"}));
    QMenu* distribute = test::menu_entry(arrange, QStringLiteral("layerDistributeMenu"))->menu<QMenu*>();
    // Index 6 means six entries stand before the separator. Together with the count of 1 below,
    // this fixes the split of the Distribute menu without spelling out its texts.
    EXPECT_EQ(test::menu_texts(distribute).indexOf(QStringLiteral("-")), 6);
    EXPECT_EQ(test::menu_texts(distribute).count(QStringLiteral("-")), 1);
    // The canvas's Rotate & Flip menu shares the action objects.
    EXPECT_EQ(window.canvas_rotate_flip_menu()->actions(),
              window.findChild<QMenu*>(QStringLiteral("layerRotateFlipMenu"))->actions());
    // The style list: Style Presets first, then the eleven pages, each carrying its page.
    const QList<QAction*>& styles = window.layer_style_effect_actions();
    // This has to be an ASSERT, because the checks below index the list at 0, 1 and 11. Twelve is
    // the Style Presets entry plus eleven pages.
    ASSERT_EQ(styles.size(), 12);
    EXPECT_EQ(styles[0]->objectName(), QStringLiteral("layerStylePresetsAction"));
    // The pages start at index 1 with effect -1 and end at index 11 with effect 9, which fits
    // effect = index - 2. A property that was never set reads as 0 through toInt(), so neither end
    // can pass by accident.
    EXPECT_EQ(styles[1]->property("velmor.layerStylePageEffect").toInt(), -1);
    EXPECT_EQ(styles[11]->property("velmor.layerStylePageEffect").toInt(), 9);
    EXPECT_TRUE(styles[11]->objectName().startsWith(QLatin1String("layerMenu")));
}

// Identifies icons by name rather than by comparing pixels, so redrawing an icon does not disturb
// this test but assigning a different one does.
TEST(LayerMenu, FillAdjustmentAndPresetEntriesCarryTheirPaintedIcons) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    const struct {
        const char* menu;
        const char* action;
        const char* icon;
    } cases[] = {
        {"layerNewFillMenu", "layerNewSolidColorFillAction", "fill-layer-solid-color"},
        {"layerNewFillMenu", "layerNewGradientFillAction", "fill-layer-gradient"},
        {"layerNewFillMenu", "layerNewPatternFillAction", "fill-layer-pattern"},
        {"layerNewAdjustmentMenu", "layerNewBrightnessContrastAdjustmentAction", "adjustment-layer-7"},
        {"layerNewAdjustmentMenu", "layerNewLevelsAdjustmentAction", "adjustment-layer-0"},
        {"layerNewAdjustmentMenu", "layerNewVibranceAdjustmentAction", "adjustment-layer-15"},
        {"layerNewAdjustmentMenu", "layerNewExposureAdjustmentAction", "adjustment-layer-8"},
        {"layerNewAdjustmentMenu", "layerNewSelectiveColorAdjustmentAction", "adjustment-layer-14"},
        {"layerStyleMenu", "layerStylePresetsAction", "layer-style-presets"},
    };
    // The action is looked up through its menu and not through the window, which ties each icon to
    // the entry shown in that particular menu.
    for (const auto& c : cases) {
        QMenu* menu = window.findChild<QMenu*>(QLatin1String(c.menu));
        ASSERT_NE(menu, nullptr) << c.menu;
        QAction* action = test::menu_entry(menu, QLatin1String(c.action));
        ASSERT_NE(action, nullptr) << c.action;
        EXPECT_EQ(action->icon().name(), QLatin1String(c.icon)) << c.action;
    }
    // The style sheet is compared as an exact string, so even a change of spacing in it must be
    // repeated here.
    for (const char* name : {"layerNewFillMenu", "layerNewAdjustmentMenu"}) {
        EXPECT_EQ(window.findChild<QMenu*>(QLatin1String(name))->styleSheet(),
                  QStringLiteral("QMenu::icon { left: 14px; }"));
    }
    // Every adjustment kind has its own icon.
    QStringList names;
    // Duplicates are dropped before counting, so two entries sharing an icon would collapse into
    // one name and bring the total below 16.
    for (QAction* action : window.findChild<QMenu*>(QStringLiteral("layerNewAdjustmentMenu"))->actions()) {
        names << action->icon().name();
    }
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 16);
}

// Runs one table of commands twice, first with no document and then with one, so ids, object names
// and default keys are shown not to depend on a document while enabling does.
TEST(LayerMenu, IdsKeysAndEnablingWithoutAndWithADocument) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    struct Case {
        // The key under which the window registers the command; registered_action() must find an
        // action for it.
        const char* id;
        const char* object_name;
        // Default keys, compared in order. An entry with two keys, such as layer.clear, must keep
        // Backspace before Del, and an empty list states that the command has no default key.
        QList<QKeySequence> keys;
        // True when the action must be enabled exactly while a document is open. False means its
        // enabling is not checked at all, as for layer.edit_mask.
        bool document_action;
        // True when the action is added to the window itself and not just to a menu. Both
        // directions are checked, so a new addAction() on the window for a listed command needs
        // its row changed.
        bool window_level;
    };
    const Case cases[] = {
        {"layer.new_with_dialog", "layerNewWithDialogAction", {QKeySequence("Ctrl+Shift+N")}, true, false},
        {"layer.new", "layerNewAction", {}, true, false},
        {"layer.new_folder", "layerNewFolderAction", {QKeySequence("Ctrl+G")}, true, false},
        {"layer.ungroup", "layerUngroupAction", {QKeySequence("Ctrl+Shift+G")}, true, false},
        {"layer.via_copy", "layerViaCopyAction", {QKeySequence("Ctrl+J")}, true, false},
        {"layer.via_cut", "layerViaCutAction", {QKeySequence("Ctrl+Shift+J")}, true, false},
        {"layer.trace_image_to_shapes", "layerTraceImageAction", {QKeySequence("Ctrl+Alt+Shift+T")}, true, false},
        {"layer.new_artboard", "layerNewArtboardAction", {}, true, false},
        {"layer.add_mask", "layerAddMaskAction", {}, true, false},
        {"layer.edit_mask", "layerEditMaskAction", {QKeySequence(Qt::ControlModifier | Qt::Key_Backslash)}, false,
         false},
        {"layer.mask_overlay", "layerMaskOverlayAction", {QKeySequence(Qt::Key_Backslash)}, false, false},
        {"layer.mask_properties", "layerMaskPropertiesAction", {}, true, false},
        {"layer.vector_mask_properties", "layerVectorMaskPropertiesAction", {}, true, false},
        {"layer.toggle_clipping_mask", "layerClippingMaskAction", {QKeySequence("Ctrl+Alt+G")}, true, false},
        {"layer.shape_appearance", "layerShapeAppearanceAction", {}, true, false},
        {"path.simplify", "pathSimplifyAction", {}, true, false},
        {"layer.combine_exclude", "layerCombineExcludeAction", {}, true, false},
        {"layer.edit_adjustment", "layerEditAdjustmentAction", {}, true, false},
        {"layer.styles", "layerBlendingOptionsAction", {}, false, true},
        {"layer.style_presets", "layerStylePresetsAction", {}, false, true},
        {"layer.color_seafoam", "layerColorSeafoamAction", {}, true, false},
        {"layer.bring_to_front", "layerBringToFrontAction",
         {QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_BracketRight)}, true, false},
        {"layer.send_to_back", "layerSendToBackAction",
         {QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_BracketLeft)}, true, false},
        {"layer.unlink", "layerUnlinkAction", {}, false, true},
        {"layer.rotate_180", "layerRotate180Action", {}, true, false},
        {"layer.flip_horizontal", "", {}, true, false},
        {"layer.duplicate", "layerDuplicateAction", {}, true, false},
        {"layer.merge_visible", "layerMergeVisibleAction", {QKeySequence("Ctrl+Alt+Shift+E")}, true, false},
        {"layer.merge_visible_in_place", "layerMergeVisibleLayersAction", {QKeySequence("Ctrl+Shift+E")}, true,
         false},
        {"layer.merge_down", "layerMergeDownAction", {QKeySequence("Ctrl+E")}, true, false},
        {"layer.rename", "layerRenameAction", {QKeySequence("F2")}, true, false},
        {"layer.toggle_visibility", "layerToggleVisibilityAction",
         {QKeySequence(Qt::ControlModifier | Qt::Key_Comma)}, true, false},
        {"layer.show_all_layers", "layerShowAllLayersAction",
         {QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::Key_Comma)}, true, false},
        {"layer.lock_layers", "layerLockLayersAction", {QKeySequence(Qt::ControlModifier | Qt::Key_Slash)}, true,
         false},
        {"layer.fill", "layerFillForegroundAction", {QKeySequence("Alt+Backspace")}, true, false},
        {"layer.fill_background", "layerFillBackgroundAction", {QKeySequence("Ctrl+Backspace")}, true, false},
        {"layer.clear", "layerClearAction", {QKeySequence("Backspace"), QKeySequence("Del")}, true, false},
        {"layer.align_left", "layerAlignLeftAction", {}, true, false},
        {"layer.align_to_canvas", "layerAlignToCanvasAction", {}, true, false},
        {"layer.distribute_vertical_spacing", "layerDistributeVSpacingAction", {}, true, false},
        {"layer.quick_export_png", "layerQuickExportPngAction",
         {QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Apostrophe)}, true, true},
        {"layer.export_as", "layerExportAsAction",
         {QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::Key_Apostrophe)}, true, true},
        {"layer.copy_css", "layerCopyCssAction", {}, true, true},
        {"layer.lock_transparent_pixels", "layerLockTransparentPixelsAction", {QKeySequence(Qt::Key_Slash)}, true,
         true},
        {"layer.prevent_auto_nesting", "layerPreventAutoNestingAction", {}, true, true},
        {"layer.fill_layer_settings", "layerFillLayerSettingsAction", {}, true, false},
        {"layer.merge_selected_to_new", "layerMergeSelectedToNewAction", {QKeySequence("Ctrl+Alt+E")}, true, true},
        {"layer.blend_mode_next", "layerNextBlendModeAction",
         {QKeySequence(Qt::ShiftModifier | Qt::Key_Plus), QKeySequence(Qt::ShiftModifier | Qt::Key_Equal)}, true,
         true},
        {"layer.blend_mode_previous", "layerPreviousBlendModeAction", {QKeySequence(Qt::ShiftModifier | Qt::Key_Minus)},
         true, true},
        {"layer.blend_mode.normal", "layerBlendNormalAction",
         {QKeySequence(Qt::AltModifier | Qt::ShiftModifier | Qt::Key_N)}, true, true},
        {"layer.blend_mode.difference", "layerBlendDifferenceAction",
         {QKeySequence(Qt::AltModifier | Qt::ShiftModifier | Qt::Key_E)}, true, true},
        {"layer.blend_mode.luminosity", "layerBlendLuminosityAction",
         {QKeySequence(Qt::AltModifier | Qt::ShiftModifier | Qt::Key_Y)}, true, true},
    };
    // An ASSERT inside a lambda returns from the lambda only. After an unknown id the rest of that
    // pass is skipped, but the test itself goes on to the next step.
    const auto check = [&](bool with_document) {
        for (const Case& c : cases) {
            QAction* action = window.registered_action(QString::fromLatin1(c.id));
            ASSERT_NE(action, nullptr) << c.id;
            EXPECT_EQ(action->objectName(), QString::fromLatin1(c.object_name)) << c.id;
            // Looks at the defaults and not at the action's current shortcuts, because the two can
            // differ: layer.toggle_visibility has Ctrl+, as its default while its action carries
            // no shortcut, as checked further down.
            EXPECT_EQ(test::default_keys(window, c.id), c.keys) << c.id;
            EXPECT_EQ(window.actions().contains(action), c.window_level) << c.id;
            // The id must also be known to the menu command handlers, so a command that is
            // registered but left out there fails here.
            EXPECT_TRUE(menu_command_known(c.id)) << c.id;
            // The shape and mask properties entries start disabled; their own refresh decides after a
            // document opens.
            const QByteArray id(c.id);
            // The id is wrapped in a QByteArray so that == compares text. Comparing the const char
            // pointers directly would compare addresses.
            const bool shape = id == "layer.shape_appearance" || id == "layer.combine_exclude" ||
                               id == "layer.mask_properties" || id == "layer.vector_mask_properties";
            // The four property entries are checked only without a document, where they must be
            // disabled. For layer.combine_exclude the condition is true in the first pass and
            // false in the second; for layer.new it is true in both.
            if (c.document_action && (!shape || !with_document)) {
                EXPECT_EQ(action->isEnabled(), with_document)
                    << c.id << (with_document ? " with" : " without") << " a document";
            }
        }
    };
    {
        // The start screen's shortcut host makes every command the window's while it hides the bars.
        const HomeScreenChromeLift chrome(window);
        // The chrome object must be alive during this pass, as window_level is compared with the
        // window's own action list. The closing brace destroys it before a document is added.
        check(false);
    }
    harness.add_document(two_layer_document());
    // The same rows must hold again with a document open, now with the document actions enabled.
    check(true);
    // Preferences, registered first, keeps Ctrl+,; Hide Layers has no working key until given one.
    EXPECT_TRUE(window.registered_action(QStringLiteral("layer.toggle_visibility"))->shortcuts().isEmpty());
    // Three chords share E and stay distinct.
    QList<QKeySequence> e_chords;
    // Shortcuts are appended in the order of these ids, so the expected list follows that order. A
    // missing or additional shortcut on one of the three would change the length and fail the
    // comparison.
    for (const char* id : {"layer.blend_mode.difference", "layer.merge_selected_to_new", "layer.merge_visible"}) {
        e_chords += window.registered_action(QLatin1String(id))->shortcuts();
    }
    EXPECT_EQ(e_chords, (QList<QKeySequence>{QKeySequence(Qt::AltModifier | Qt::ShiftModifier | Qt::Key_E),
                                             QKeySequence("Ctrl+Alt+E"), QKeySequence("Ctrl+Alt+Shift+E")}));
}

// A shape layer, a pixel layer with a drop shadow, a plain pixel layer and a
// shape layer with locked pixels, the first one active.
[[nodiscard]] Document rasterize_document() {
    Document document(8, 8, PixelFormat::rgba8());
    const auto add_shape = [&document](const char* name) {
        VectorShapeContent content;
        // One subpath with two anchors is enough here; the tests ask whether the layer counts as a
        // shape and do not look at what it draws.
        content.path.subpaths.push_back(PathSubpath{{PathAnchor{0, 0, 0, 0, 0, 0}, PathAnchor{4, 4, 4, 4, 4, 4}}});
        Layer* layer = document.add_pixel_layer(name, PixelBuffer(8, 8, PixelFormat::rgba8()));
        layer->set_vector_shape(std::move(content));
        // The layer gets both the vector content and this metadata entry, so both shape layers of
        // the document carry the same marks and differ only in the lock set below.
        layer->metadata()["velmor.vector.shape"] = "1";
        // The id is returned instead of the pointer, because more layers are added afterwards and
        // an id does not depend on where the document stores them.
        return layer->id();
    };
    const std::uint64_t shape = add_shape("Shape");
    Layer* shadowed = document.add_pixel_layer("Shadowed", solid(8, 8, {0, 0, 255, 255}));
    LayerDropShadow shadow;
    // The shadow is switched on explicitly so the layer really has an active style. "Shadowed" is
    // the one layer on which rasterizing the style must be offered.
    shadow.enabled = true;
    shadowed->layer_style().drop_shadows.push_back(shadow);
    document.add_pixel_layer("Plain", solid(8, 8, {0, 0, 255, 255}));
    // Differs from "Shape" only by this lock, so a different result for the two can come only from
    // the locked pixels. The result of find_layer() is used directly since the layer was added in
    // the same expression.
    set_layer_locks_image_pixels(*document.find_layer(add_shape("Locked shape")), true);
    // Set explicitly because three more layers have been added since, and the first one has to be
    // active when the document opens.
    document.set_active_layer(shape);
    return document;
}

// Layer > Rasterize follows the active layer of the active document, in
// every document of the session alike.
TEST(LayerMenu, RasterizeEntriesFollowTheActiveDocumentsActiveLayer) {
    // Both actions are fetched once and reused for all three documents. The entries belong to the
    // window, so their state has to be refreshed whenever the active document or layer changes.
    WindowHarness harness;
    MainWindow& window = harness.window();
    QAction* rasterize = window.findChild<QAction*>(QStringLiteral("layerRasterizeAction"));
    QAction* with_style = window.findChild<QAction*>(QStringLiteral("layerRasterizeLayerStyleAction"));
    ASSERT_NE(rasterize, nullptr);
    ASSERT_NE(with_style, nullptr);
    // Earlier documents stay open while later ones are added, so the second and third rounds show
    // that the entries follow the newly added document and are not tied to the first.
    for (const char* title : {"First", "Second", "Third"}) {
        SCOPED_TRACE(title);
        DocumentSession& session = harness.add_document(rasterize_document(), QString::fromLatin1(title));
        // "Shape" comes up again at the end to show that Rasterize is enabled anew after layers
        // that disabled it. "Plain" enables neither entry, having no shape and no style.
        const struct {
            const char* layer;
            bool rasterize;
            bool with_style;
        } cases[] = {
            {"Shape", true, false},
            {"Shadowed", false, true},
            {"Plain", false, false},
            {"Locked shape", false, false},
            {"Shape", true, false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.layer);
            std::uint64_t id = 0;
            // Finds the id by name: a match replaces id and any other layer leaves it as it was.
            // std::as_const picks the const access to the layers, so the search cannot alter the
            // open document.
            for (const Layer& layer : std::as_const(session.document).layers()) {
                id = layer.name() == c.layer ? layer.id() : id;
            }
            window.select_layers_in_layer_list({id}, id, false);
            // Confirms that the selection made this layer active. Otherwise the two checks below
            // would judge the entries for some other layer.
            ASSERT_EQ(session.document.active_layer_id(), id);
            EXPECT_EQ(rasterize->isEnabled(), c.rasterize);
            EXPECT_EQ(with_style->isEnabled(), c.with_style);
        }
    }
}

TEST(LayerMenu, NewLayerByClickAddsALayerAndUndoRemovesIt) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(two_layer_document());
    // Goes through the menus by object name, opening New inside Layer, so the test covers the way
    // from the entry to the command and not just the command.
    test::click_menu_path(window, QStringLiteral("&Layer"),
                          {QStringLiteral("layerNewMenu"), QStringLiteral("layerNewAction")});
    // The document starts with two layers, so one new layer makes three. The undo below must bring
    // it back to two.
    ASSERT_EQ(window.document().layers().size(), 3U);
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("New layer"));
    // Qt delivers a window's shortcuts only while that window is active, so it is activated again
    // after the menu popups and before the key press.
    test::activate(window);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(window.document().layers().size(), 2U);
}

// Both ways of starting the command must give the same pixels, layer id, history label and undo
// step, so they share every check after the branch.
TEST(LayerMenu, MergeDownByClickAndByKeyCompositesTheLayerIntoTheOneBelow) {
    const struct {
        bool by_key;
    } cases[] = {{false}, {true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.by_key ? "Ctrl+E" : "Layer > Merge > Merge Down");
        // A fresh window for each case keeps the merge and undo of the first run out of the
        // second.
        WindowHarness harness;
        MainWindow& window = harness.window();
        harness.add_document(two_layer_document());
        // Taken before the merge so that the surviving layer can be compared with the one that
        // used to be at the bottom.
        const std::uint64_t bottom = window.document().layers().front().id();
        if (c.by_key) {
            test::activate(window);
            QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier);
        } else {
            test::click_menu_path(window, QStringLiteral("&Layer"),
                                  {QStringLiteral("layerMergeMenu"), QStringLiteral("layerMergeDownAction")});
        }
        const Document& merged = window.document();
        // The status bar text is added to the failure message because a refused merge gives its
        // reason there.
        ASSERT_EQ(merged.layers().size(), 1U) << test::status(window).toStdString();
        const Layer& result = merged.layers().front();
        EXPECT_EQ(result.id(), bottom) << "the layer below keeps its id and place";
        // x = 1 lies in the half where Red is opaque, so red covers blue. At (6, 6) below, Red is
        // transparent and the blue of the lower layer must remain.
        EXPECT_EQ(rgba_at(result, 1, 1), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
        EXPECT_EQ(rgba_at(result, 6, 6), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
        EXPECT_EQ(window.session().history.current_label, QStringLiteral("Merge down"));
        window.undo();
        // The document is asked for again instead of reading through merged, so the check does not
        // depend on the reference staying valid across undo.
        EXPECT_EQ(window.document().layers().size(), 2U);
    }
}

// Covers two separate refusals. Each must leave the layers as they were and explain itself in the
// status bar.
TEST(LayerMenu, MergeDownRefusesWithoutALayerBelowOrOntoLockedPixels) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    Document single(4, 4, PixelFormat::rgba8());
    single.add_pixel_layer("Only", solid(4, 4, {9, 9, 9, 255}));
    // With the only layer active, the refusal can come only from there being nothing below it and
    // not from the lack of an active layer.
    single.set_active_layer(single.layers().back().id());
    harness.add_document(std::move(single));
    harness.trigger(QStringLiteral("layer.merge_down"));
    EXPECT_EQ(test::status(window), QStringLiteral("No layer below to merge"));
    EXPECT_EQ(window.document().layers().size(), 1U);

    Document locked = two_layer_document();
    // The front layer is Blue, the one Red would be merged into, so the lock is on the target and
    // not on the active layer. Flag 2 is the bit that Lock Image Pixels is checked against further
    // down.
    set_layer_lock_flags(locked.layers().front(), 2);
    harness.add_document(std::move(locked));
    // Counted after the locked document is added, because session() then refers to that document.
    // The final check uses it to show that a refused merge leaves no undo step.
    const std::size_t steps = window.session().history.undo_states.size();
    harness.trigger(QStringLiteral("layer.merge_down"));
    EXPECT_EQ(test::status(window),
              QStringLiteral("Target layer pixels are locked. Unlock image pixels to merge down."));
    EXPECT_EQ(window.document().layers().size(), 2U);
    EXPECT_EQ(window.session().history.undo_states.size(), steps);
}

// A command that is not available must still answer a click with a message, so the user does not
// face an entry that silently does nothing.
TEST(LayerMenu, EntriesWithoutTheirCommandSaySoByClickAndByKey) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(two_layer_document());
    test::expect_click_messages(window, QStringLiteral("&Layer"),
                                {
                                    {{QStringLiteral("layerExportMenu"), QStringLiteral("layerExportAsAction")},
                                     "Export As is not available yet."},
                                });
    // Its key runs a built entry: Merge Visible.
    test::activate(window);
    // Removes the message left by the click above, so the text read next was put there by the key
    // press.
    window.statusBar()->clearMessage();
    QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(test::status(window), QStringLiteral("Merged the visible layers"));
}

// Edits one layer through keys, registered ids and a menu action in turn. The steps build on each
// other, all working on the same document.
TEST(LayerMenu, BlendKeysLockEntriesAndClippingEditTheActiveLayer) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(two_layer_document());
    test::activate(window);
    // With a painting tool active the blend keys set the tool's own mode instead.
    window.activate_tool(CanvasTool::Move);
    // A function rather than a stored reference, so each check reads the layer afresh even if a
    // command has replaced it. The last layer is Red, which is also the active one.
    const auto red = [&window]() -> const Layer& { return window.document().layers().back(); };

    QTest::keyClick(&window, Qt::Key_M, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(red().blend_mode(), BlendMode::multiply);
    // The second blend mode is set by command id, which shows that key and id lead to the same
    // property of the layer.
    harness.trigger(QStringLiteral("layer.blend_mode.screen"));
    EXPECT_EQ(red().blend_mode(), BlendMode::screen);

    // The same chord toggles: the first press clips Red to Blue below it, the second releases it
    // again.
    QTest::keyClick(&window, Qt::Key_G, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(red().clipped());
    QTest::keyClick(&window, Qt::Key_G, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(red().clipped());

    QAction* lock_pixels = window.findChild<QAction*>(QStringLiteral("layerMenuLockImagePixelsAction"));
    ASSERT_NE(lock_pixels, nullptr);
    ASSERT_TRUE(lock_pixels->isCheckable());
    lock_pixels->trigger();
    // The layer's lock bit is compared with the entry's check mark after the trigger, not with a
    // fixed value, so layer and menu must agree in either state.
    EXPECT_EQ(red().lock_flags() & 2U, lock_pixels->isChecked() ? 2U : 0U);
    // The window's own lookup by id has to report the same lock, since it is a second way to ask
    // for the state.
    EXPECT_TRUE(window.layer_id_locks_image_pixels(red().id()) == lock_pixels->isChecked());
}

TEST(LayerMenu, AlignToIsOneChoiceAndColorLabelsAreExclusive) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(two_layer_document());
    // Index 0 is Align To: Selection and index 1 is Align To: Canvas. Selection must be the choice
    // a new window starts with.
    const std::array<QAction*, 2> align_to = window.align_to_actions();
    ASSERT_NE(align_to[0], nullptr);
    EXPECT_TRUE(align_to[0]->isChecked());
    EXPECT_FALSE(align_to[1]->isChecked());
    // Triggering one entry has to uncheck the other and also change what align_to_canvas()
    // reports, so both the check marks and the setting behind them are tested.
    align_to[1]->trigger();
    EXPECT_FALSE(align_to[0]->isChecked());
    EXPECT_TRUE(align_to_canvas(window));
    align_to[0]->trigger();
    EXPECT_FALSE(align_to[1]->isChecked());
    // Choosing Selection reaches the canvas command through Canvas's uncheck.
    EXPECT_FALSE(align_to_canvas(window));
    // Now the other direction: changing the setting in code must move the check marks in the menu.
    set_align_to_canvas(window, true);
    EXPECT_TRUE(align_to[1]->isChecked());
    EXPECT_FALSE(align_to[0]->isChecked());

    QMenu* colors = window.findChild<QMenu*>(QStringLiteral("layerColorMenu"));
    // The group is reached through the first color entry, None, so None belongs to the same
    // exclusive choice as the colors.
    QActionGroup* group = colors->actions().front()->actionGroup();
    ASSERT_NE(group, nullptr);
    // ExclusiveOptional allows at most one checked entry but also none at all, whereas plain
    // Exclusive would never let the last check mark be cleared.
    EXPECT_EQ(group->exclusionPolicy(), QActionGroup::ExclusionPolicy::ExclusiveOptional);
    // None plus eleven colors make 12. The separator in the menu is not part of the group.
    EXPECT_EQ(group->actions().size(), 12);
}

// Checks the refusal at three levels: the strip's own answer for an action, a shortcut and a menu
// click. It then ends the operation to show that the same key works again.
TEST(LayerMenu, AnAgentsRequestRefusesLayerEntriesAndKeys) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(two_layer_document());
    auto* strip = new McpActivity(window, [] {}, false);
    strip->set_connected(QStringLiteral("Agent"));
    // From here until finish_operation() the strip has an operation running, and the refusals
    // below depend on it.
    strip->set_operation(QStringLiteral("paint"), true);
    // Undo, Select All and a blend mode are in the list too, so the refusal is not limited to
    // entries of the Layer menu.
    for (const char* id : {"layer.merge_down", "layer.new", "edit.undo", "select.all", "layer.blend_mode.screen"}) {
        EXPECT_FALSE(strip->action_allowed(window.registered_action(QLatin1String(id)))) << id;
    }
    test::activate(window);
    QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier);
    // The key that merges these two layers in the earlier test must leave both in place here, with
    // the status bar telling the user to pause automation.
    EXPECT_EQ(window.document().layers().size(), 2U);
    EXPECT_TRUE(test::status(window).startsWith(QStringLiteral("Pause automation"))) << test::status(window).toStdString();
    window.statusBar()->clearMessage();
    test::click_menu_path(window, QStringLiteral("&Layer"),
                          {QStringLiteral("layerNewMenu"), QStringLiteral("layerNewAction")});
    EXPECT_EQ(window.document().layers().size(), 2U);
    // An open popup takes keyboard input, so any menu left over from the refused click is closed
    // before the next key press.
    test::close_open_menus();
    strip->finish_operation();
    test::activate(window);
    QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier);
    // Same document and same key as before, but now the layers merge into one. This shows that the
    // earlier refusal came from the running operation and not from the document.
    EXPECT_EQ(window.document().layers().size(), 1U);
}

}  // namespace
}  // namespace velmor::ui
