// Layer menu: smart objects, shapes, and the style, adjustment-settings and
// rasterize actions that the assembly places in its own submenus.

#include <QAction>
#include <QMenu>

#include <array>

#include "ui/menus/layer_menu_p.h"
#include "ui/menus/menu_action_factories.h"
#include "ui/menus/menu_entry_builders.h"
#include "ui/panels/layer_menu_icons.h"
#include "ui/window/layers/layer_context_menus.h"
#include "ui/window/main_window.h"
#include "ui/window/paths/path_component_commands.h"

namespace velmor::ui {

namespace {

// Builds the Smart Objects and Shape submenus, plus loose actions for styles, adjustment settings
// and rasterizing that get no menu here and leave through parts. Tables supply the text and names
// of the smart object and combine rows. Building does not settle which rows are usable: the smart
// object states are refreshed whenever that submenu opens, and several shape rows start disabled.
struct NamedEntry {
    const char* text;
    const char* object_name;
    const char* status_tip;
};

// None has a command id, so none can get a key.
constexpr std::array<NamedEntry, 10> kSmartObjectEntries = {{
    {"Convert to Smart Object", "layerConvertSmartObjectAction", nullptr},
    {"Edit Smart Object Contents", "layerSmartObjectEditAction", nullptr},
    {"Replace Smart Object Contents...", "layerSmartObjectReplaceAction", nullptr},
    {"Update Smart Object Content", "layerSmartObjectUpdateAction", nullptr},
    {"Relink to File...", "layerSmartObjectRelinkAction", nullptr},
    {"Embed Linked Smart Object", "layerSmartObjectEmbedAction", nullptr},
    {"Export Smart Object Contents...", "layerSmartObjectExportAction", nullptr},
    {"New Smart Object via Copy", "layerSmartObjectViaCopyAction", nullptr},
    {"Convert to Layers", "layerSmartObjectToLayersAction",
     "Replace the smart object with a folder holding the layers of its contents"},
    {"Convert to Normal Layer (Rasterize)", "layerSmartObjectToNormalAction", nullptr},
}};

// The command id sets these rows apart from the smart object table: it lets them take a key and
// selects the operation to run.
struct CombineEntry {
    const char* text;
    const char* object_name;
    const char* command_id;
};

// Each id's handler holds its path combine operation.
constexpr std::array<CombineEntry, 4> kCombineEntries = {{
    {"Unite Shapes", "layerCombineUniteAction", "layer.combine_unite"},
    {"Subtract Front Shape", "layerCombineSubtractAction", "layer.combine_subtract"},
    {"Intersect Shapes", "layerCombineIntersectAction", "layer.combine_intersect"},
    {"Exclude Overlapping Shapes", "layerCombineExcludeAction", "layer.combine_exclude"},
}};

}  // namespace

// Actions created with a null menu are in no menu when this returns, so the caller has to place
// them from parts.
void build_layer_object_menus(MainWindow& window, QMenu* layer, LayerMenuParts& parts) {
    parts.edit_adjustment = add_table_entry(
        window, nullptr, {"&Adjustment Layer Settings...", "layerEditAdjustmentAction", "layer.edit_adjustment", {}});
    parts.edit_adjustment->setParent(layer);
    // Object name and command id are worded differently here: look the action up as
    // layerBlendingOptionsAction, but the command as layer.styles.
    parts.edit_styles = add_table_entry(
        window, nullptr, {"Edit Layer &Styles...", "layerBlendingOptionsAction", "layer.styles", {}, false});
    parts.edit_styles->setParent(layer);
    parts.style_presets = add_table_entry(
        window, nullptr, {"Style Presets...", "layerStylePresetsAction", "layer.style_presets", {}, false});
    parts.style_presets->setMenuRole(QAction::NoRole);
    parts.style_presets->setIcon(layer_style_presets_menu_icon());
    // From here to the rasterize pair the command ids are empty, so these actions go by object
    // name.
    parts.copy_styles = add_table_entry(window, nullptr, {"Copy Layer Styles", "layerCopyStyleAction", "", {}, false});
    parts.paste_styles =
        add_table_entry(window, nullptr, {"Paste Layer Styles", "layerPasteStyleAction", "", {}, false});
    parts.delete_styles =
        add_table_entry(window, nullptr, {"Delete Layer Styles", "layerDeleteStyleAction", "", {}, false});
    parts.rasterize = add_table_entry(window, nullptr, {"Rasterize", "layerRasterizeAction", "", {}, false});
    parts.rasterize_styles = add_table_entry(
        window, nullptr, {"Rasterize (including layer style)", "layerRasterizeLayerStyleAction", "", {}, false});

    parts.smart_objects_menu = add_bound_submenu(layer, "Smart Objects", "layerSmartObjectsMenu");
    for (std::size_t i = 0; i < kSmartObjectEntries.size(); ++i) {
        // Row 8 is Convert to Layers, so the line sets the two rows that turn a smart object into
        // something else apart from the eight before it. A row inserted higher in the table shifts
        // which entry the line precedes.
        if (i == 8) {
            parts.smart_objects_menu->addSeparator();
        }
        const NamedEntry& entry = kSmartObjectEntries[i];
        add_table_entry(window, parts.smart_objects_menu,
                        {entry.text, entry.object_name, "", {}, true, entry.status_tip});
    }
    // aboutToShow fires just before the menu appears, so the states are current without being
    // tracked in between. With the window as context object, the connection ends when the window
    // is destroyed, which the captured reference depends on.
    QObject::connect(parts.smart_objects_menu, &QMenu::aboutToShow, &window,
                     [&window] { refresh_smart_object_action_states(window); });

    // The shape entries wait for a shape layer: disabled until the shape refresh enables them.
    parts.shape_menu = add_bound_submenu(layer, "Shape", "layerShapeMenu");
    QMenu* shape = parts.shape_menu;
    QAction* appearance = add_table_entry(window, shape,
                                          {"Shape Appearance...", "layerShapeAppearanceAction",
                                           "layer.shape_appearance", {}, true,
                                           "Edit the active shape layer's fill, stroke, opacity, and edge"});
    appearance->setProperty(kChannelViewBlockedProperty, true);
    appearance->setEnabled(false);
    // Disabled in the same statement and not kept in parts, so whatever enables it has to find it
    // another way, such as by object name.
    add_menu_command_entry(window, shape, "Copy Shape Attributes", "layerCopyShapeAttributesAction",
                           "layer.copy_shape_attributes", "Take the active shape's fill and stroke to put on other shapes",
                           true)
        ->setEnabled(false);
    add_menu_command_entry(window, shape, "Paste Shape Attributes", "layerPasteShapeAttributesAction",
                           "layer.paste_shape_attributes", "Give the selected shapes the copied fill and stroke", true)
        ->setEnabled(false);
    shape->addSeparator();
    // Tagged but not disabled here, unlike the shape rows on either side of it.
    add_table_entry(window, shape,
                    {"Simplify Path...", "pathSimplifyAction", "path.simplify", {}, true,
                     "Refit the targeted path with fewer points"})
        ->setProperty(kChannelViewBlockedProperty, true);
    shape->addSeparator();
    // Each row gets the same tag and disabled start, so a further combine operation needs no
    // change to this loop, just a table row and a handler for its id.
    for (const CombineEntry& entry : kCombineEntries) {
        QAction* action = add_table_entry(window, shape, {entry.text, entry.object_name, entry.command_id, {}});
        action->setProperty(kChannelViewBlockedProperty, true);
        action->setEnabled(false);
    }
    // Called last, so the rows it adds to this menu follow the combine rows, with no separator put
    // between them here.
    create_path_component_actions(window, shape);
}

}  // namespace velmor::ui
