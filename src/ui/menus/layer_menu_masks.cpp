// Layer menu: new layers and artboards, fill and adjustment layers, layer and
// vector masks, and clipping.

#include <QAction>
#include <QMenu>

#include <array>
#include <functional>
#include <string>

#include "core/adjust/adjustment_settings.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/menus/layer_menu_p.h"
#include "ui/menus/menu_action_factories.h"
#include "ui/menus/menu_entry_builders.h"
#include "ui/window/layers/fill_layer_commands.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Fills the Layer menu with its submenus for new layers, adjustment and fill layers, layer masks
// and vector masks. A single builder creates each submenu, registers the submenu's own action with
// the window and adds rows through shared helpers; the menus and actions needed elsewhere are
// handed back in parts. Some rows carry a command id and others are identified by object name,
// among them the vector mask rows that come from a table. Rows appear in the order of the calls.
struct KindEntry {
    const char* text;
    const char* kind_key;
};

// Row order is menu order, and the builder passes a separator index that counts these rows, so
// adding or moving one means checking that index.
constexpr std::array<KindEntry, 6> kVectorMaskKinds = {{
    {"&Reveal All", "VectorMaskRevealAll"},
    {"&Hide All", "VectorMaskHideAll"},
    {"&Current Path", "VectorMaskCurrentPath"},
    {"&Delete Vector Mask", "VectorMaskDelete"},
    {"D&isable Vector Mask", "VectorMaskDisable"},
    {"Ras&terize Vector Mask", "VectorMaskRasterize"},
}};

// Entries named prefix + kind key + "Action": document actions without a command id.
template <std::size_t N>
void populate_kind_menu(MainWindow& window, QMenu* menu, const char* prefix, const std::array<KindEntry, N>& kinds,
                        std::size_t separator_before /* N: none */) {
    // A separator_before equal to N is never reached, so no line is drawn; 3 puts it above the
    // fourth row.
    for (std::size_t i = 0; i < N; ++i) {
        if (i == separator_before) {
            menu->addSeparator();
        }
        // For example, "layer", "VectorMaskHideAll" and "Action" give
        // layerVectorMaskHideAllAction. Changing a kind key therefore renames the action for
        // whatever looks it up.
        const std::string name = std::string(prefix) + kinds[i].kind_key + "Action";
        // The object name outlives this call: Qt copies it.
        add_table_entry(window, menu, {kinds[i].text, name.c_str(), "", {}});
    }
}

// Wraps the add calls of toggles that need no further setup. It makes the action able to hold a
// check but leaves it unchecked.
void checkable(QAction* action) { action->setCheckable(true); }

}  // namespace

// The caller supplies remove_background ready made, and can use the fields of parts set here only
// after this has run.
void build_layer_new_and_mask_menus(MainWindow& window, QMenu* layer, QAction* remove_background,
                                    LayerMenuParts& parts) {
    parts.new_menu = add_bound_submenu(layer, "&New", "layerNewMenu");
    window.register_document_action(parts.new_menu->menuAction());
    // Stands for the submenu being filled: New at first, Layer Mask from further down. The menus
    // in between are addressed through parts, so a row moved across that switch lands in a
    // different submenu.
    QMenu* menu = parts.new_menu;
    QAction* with_dialog =
        add_table_entry(window, menu, {"New &Layer...", "layerNewWithDialogAction", "layer.new_with_dialog",
                                       {key_of("Ctrl+Shift+N")}, true,
                                       "Add a layer, choosing its name, color, mode and opacity first"});
    // Keeps the row in this menu on macOS, where Qt may otherwise move an action to the
    // application menu because of its text.
    with_dialog->setMenuRole(QAction::NoRole);
    parts.new_layer = add_table_entry(window, menu, {"&New Layer", "layerNewAction", "layer.new", {}});
    parts.new_folder =
        add_table_entry(window, menu, {"New &Folder", "layerNewFolderAction", "layer.new_folder", {key_of("Ctrl+G")}});
    // The property is a tag on the action for other code to read; setting it does not disable the
    // row. Trace Image to Shapes gets the same tag.
    add_table_entry(window, menu,
                    {"Ungroup Layers", "layerUngroupAction", "layer.ungroup", {key_of("Ctrl+Shift+G")}, true,
                     "Release the selected folder's layers into their parent"})
        ->setProperty(kChannelViewBlockedProperty, true);
    menu->addSeparator();
    parts.via_copy =
        add_table_entry(window, menu, {"Layer Via &Copy", "layerViaCopyAction", "layer.via_copy", {key_of("Ctrl+J")}});
    parts.via_cut = add_table_entry(window, menu,
                                    {"Layer Via Cu&t", "layerViaCutAction", "layer.via_cut", {key_of("Ctrl+Shift+J")}});
    menu->addSeparator();
    parts.trace_image = add_table_entry(
        window, menu,
        {"Trace Image to Shapes...", "layerTraceImageAction", "layer.trace_image_to_shapes",
         {key_of("Ctrl+Alt+Shift+T")}, true, "Convert the pixel layer into editable shape layers, one per color"});
    parts.trace_image->setProperty(kChannelViewBlockedProperty, true);
    menu->addSeparator();
    add_menu_command_entry(window, menu, "&Artboard...", "layerNewArtboardAction", "layer.new_artboard",
                           "Add an artboard beside the others", true);
    add_menu_command_entry(window, menu, "Artboard from &Group", "layerArtboardFromGroupAction",
                           "layer.artboard_from_group",
                           "Make the selected top-level group an artboard around its content", true);
    add_menu_command_entry(window, menu, "Artboard from &Layers...", "layerArtboardFromLayersAction",
                           "layer.artboard_from_layers", "Put the selected layers on a new artboard around them",
                           true);
    add_menu_command_entry(window, menu, "Convert Artboard to Gr&oup", "layerArtboardToGroupAction",
                           "layer.artboard_to_group",
                           "Turn the selected artboard into a plain group, keeping its layers", true);

    // Where a menu shows icons, the kind icons sit centred in their column.
    parts.new_adjustment_menu = add_bound_submenu(layer, "New &Adjustment Layer", "layerNewAdjustmentMenu");
    window.register_document_action(parts.new_adjustment_menu->menuAction());
    window.populate_new_adjustment_layer_menu(parts.new_adjustment_menu, QStringLiteral("layerNew"));
    parts.new_fill_menu = add_bound_submenu(layer, "New F&ill Layer", "layerNewFillMenu");
    window.register_document_action(parts.new_fill_menu->menuAction());
    populate_new_fill_layer_menu(window, parts.new_fill_menu, QStringLiteral("layerNew"));

    // The mask toggles are no document actions: the layer controls' refresh
    // sets their enabled and checked states.
    parts.mask_menu = add_bound_submenu(layer, "Layer Mask", "layerMaskMenu");
    window.register_document_action(parts.mask_menu->menuAction());
    menu = parts.mask_menu;
    parts.add_mask = add_table_entry(window, menu, {"Add Layer &Mask", "layerAddMaskAction", "layer.add_mask", {}});
    // addAction does not take ownership, so the action's lifetime stays with its present owner and
    // it can sit in other menus too. Its place here is directly after Add Layer Mask.
    menu->addAction(remove_background);
    // Shares the backslash key with Show Mask Overlay below; only the Ctrl modifier tells the two
    // shortcuts apart.
    checkable(add_table_entry(window, menu,
                              {"&Edit Layer Mask", "layerEditMaskAction", "layer.edit_mask",
                               {key_of(Qt::ControlModifier, Qt::Key_Backslash)}, false}));
    add_menu_command_entry(window, menu, "Mask Properties...", "layerMaskPropertiesAction", "layer.mask_properties",
                           "Adjust the density and feather of the layer mask", true);
    checkable(add_table_entry(window, menu,
                              {"Show Mask &Overlay", "layerMaskOverlayAction", "layer.mask_overlay",
                               {key_of(Qt::NoModifier, Qt::Key_Backslash)}, false}));
    checkable(add_table_entry(window, menu, {"View Layer Mask", "layerViewMaskAction", "layer.view_mask", {}, false}));
    menu->addSeparator();
    // This row and Disable Layer Mask have an empty command id, unlike the rows around them, so
    // the object name is what identifies them.
    checkable(add_table_entry(window, menu, {"Link Layer &Mask", "layerLinkMaskAction", "", {}, false}));
    checkable(add_table_entry(window, menu, {"&Disable Layer Mask", "layerDisableMaskAction", "", {}, false}));
    add_table_entry(window, menu, {"&Invert Layer Mask", "layerInvertMaskAction", "layer.invert_mask", {}, false});
    menu->addSeparator();
    add_table_entry(window, menu, {"&Apply Layer Mask", "layerApplyMaskAction", "layer.apply_mask", {}, false});
    add_table_entry(window, menu, {"&Delete Layer Mask", "layerDeleteMaskAction", "layer.delete_mask", {}, false});

    // Made with a null menu, so it has no row yet, and parts passes it on for placing. setParent
    // makes the Layer menu its QObject owner, which ties its lifetime to that menu without showing
    // it there.
    parts.clipping_mask = add_table_entry(window, nullptr,
                                          {"Create Clipping Mask", "layerClippingMaskAction",
                                           "layer.toggle_clipping_mask", {key_of("Ctrl+Alt+G")}});
    parts.clipping_mask->setParent(layer);

    parts.vector_mask_menu = add_bound_submenu(layer, "&Vector Mask", "layerVectorMaskMenu");
    window.register_document_action(parts.vector_mask_menu->menuAction());
    // Index 3 is Delete Vector Mask, so the line divides the three ways of making a mask from the
    // three rows that act on an existing one.
    populate_kind_menu(window, parts.vector_mask_menu, "layer", kVectorMaskKinds, 3);
    // Kept out of the table because it has a command id and a status tip, which the table has no
    // columns for. Its text matches the row under Layer Mask; object name and command id tell the
    // two apart.
    add_menu_command_entry(window, parts.vector_mask_menu, "Mask Properties...", "layerVectorMaskPropertiesAction",
                           "layer.vector_mask_properties", "Adjust the density and feather of the vector mask", true);
}

}  // namespace velmor::ui
