// Layer menu: colour labels, arrangement, rotation and flipping, and the
// everyday layer commands the assembly places at the top level or in its
// Merge, Fill and Hide & Lock submenus.

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QStyle>

#include <array>
#include <cstdint>

#include "ui/dialogs/translation_binding.h"
#include "ui/menus/layer_menu_p.h"
#include "ui/menus/menu_action_factories.h"
#include "ui/menus/menu_command_handlers.h"
#include "ui/menus/menu_entry_builders.h"
#include "ui/window/layer_alignment_commands.h"
#include "ui/window/layers/layer_context_menus.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

void no_role(QAction* action) { action->setMenuRole(QAction::NoRole); }

}  // namespace

// Creates actions and submenus and leaves them in parts for build_layer_menu to place. An entry
// given nullptr as its menu is shown nowhere until then, while the contents of Arrange and of
// Rotate & Flip are put in order right here.
void build_layer_arrangement_menus(MainWindow& window, QMenu* layer, LayerMenuParts& parts) {
    parts.duplicate = add_table_entry(window, nullptr, {"&Duplicate Layer", "layerDuplicateAction", "layer.duplicate", {}});
    // The parent decides who deletes the action, not where it is shown: it goes with the Layer
    // menu but still has to be added to one. The delete, fill and clear entries below are treated
    // the same way.
    parts.duplicate->setParent(layer);
    // Two different merges with similar names: this one, layerMergeVisibleAction, makes a new
    // layer and leaves the sources, while layerMergeVisibleLayersAction below merges the visible
    // layers themselves. A lookup by object name has to pick the right one.
    parts.merge_visible_copy =
        add_table_entry(window, nullptr, {"Merge &Visible to New Layer (Copy)", "layerMergeVisibleAction",
                                          "layer.merge_visible", {key_of("Ctrl+Alt+Shift+E")}});
    parts.merge_visible_copy->setParent(layer);
    parts.merge_visible = add_table_entry(window, nullptr,
                                          {"&Merge Visible", "layerMergeVisibleLayersAction",
                                           "layer.merge_visible_in_place", {key_of("Ctrl+Shift+E")}, true,
                                           "Merge every visible layer into one, keeping the hidden layers"});
    no_role(parts.merge_visible);
    parts.merge_down =
        add_table_entry(window, nullptr, {"Merge &Down", "layerMergeDownAction", "layer.merge_down", {key_of("Ctrl+E")}});
    parts.rename =
        add_table_entry(window, nullptr, {"&Rename Layer...", "layerRenameAction", "layer.rename", {key_of("F2")}});

    parts.color_menu = add_bound_submenu(layer, "Color", "layerColorMenu");
    window.register_document_action(parts.color_menu->menuAction());
    populate_layer_color_actions(window, parts.color_menu);
    // The colour entries are made once, above; opening the menu only brings their states up to
    // date.
    QObject::connect(parts.color_menu, &QMenu::aboutToShow, &window,
                     [&window] { window.refresh_layer_color_action_states(); });

    // Ctrl+, also belongs to Preferences, registered first, which keeps it.
    parts.hide_layers = add_table_entry(window, nullptr,
                                        {"&Hide Layers", "layerToggleVisibilityAction", "layer.toggle_visibility",
                                         {key_of(Qt::ControlModifier, Qt::Key_Comma)}});
    no_role(parts.hide_layers);
    // Connected to the Layer menu and not to Hide & Lock, where the entry ends up: the outer menu
    // opens first, so the text is settled before the submenu can show it.
    QObject::connect(layer, &QMenu::aboutToShow, &window, [&window] { window.refresh_layer_visibility_action_text(); });
    parts.show_all_layers = add_table_entry(window, nullptr,
                                            {"Sh&ow All Layers", "layerShowAllLayersAction", "layer.show_all_layers",
                                             {key_of(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Comma)}});
    no_role(parts.show_all_layers);
    parts.lock_layers = add_table_entry(
        window, nullptr,
        {"&Lock Layers...", "layerLockLayersAction", "layer.lock_layers", {key_of(Qt::ControlModifier, Qt::Key_Slash)}});
    no_role(parts.lock_layers);

    parts.delete_layer = add_table_entry(window, nullptr, {"Delete La&yer", "layerDeleteAction", "layer.delete", {}});
    parts.fill = add_table_entry(window, nullptr, {"&Fill Layer / Selection", "layerFillForegroundAction", "layer.fill",
                                                   {key_of("Alt+Backspace")}});
    parts.fill_background =
        add_table_entry(window, nullptr, {"Fill With &Background Color", "layerFillBackgroundAction",
                                          "layer.fill_background", {key_of("Ctrl+Backspace")}});
    // Two keys lead to one action. The modifier tells the neighbours apart: Backspace alone
    // clears, Alt+Backspace fills, and Ctrl+Backspace fills with the background colour.
    parts.clear = add_table_entry(window, nullptr, {"&Clear Layer / Selection", "layerClearAction", "layer.clear",
                                                    {key_of("Backspace"), key_of("Del")}});
    for (QAction* action : {parts.delete_layer, parts.fill, parts.fill_background, parts.clear}) {
        action->setParent(layer);
    }

    parts.arrange_menu = add_bound_submenu(layer, "Arran&ge", "layerArrangeMenu");
    window.register_document_action(parts.arrange_menu->menuAction());
    QMenu* arrange = parts.arrange_menu;
    // Entries given the menu appear in the order of these calls. Where nothing later needs the
    // pointer, the returned action goes straight to no_role and is not kept in parts.
    no_role(add_table_entry(window, arrange,
                            {"Bring to &Front", "layerBringToFrontAction", "layer.bring_to_front",
                             {key_of(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_BracketRight)}, true,
                             "Move the selected layers to the top of their folder"}));
    parts.move_up = add_table_entry(window, arrange, {"Move Layer &Up", "layerMoveUpAction", "layer.move_up", {}});
    parts.move_up->setIcon(window.style()->standardIcon(QStyle::SP_ArrowUp));
    parts.move_down =
        add_table_entry(window, arrange, {"Move Layer &Down", "layerMoveDownAction", "layer.move_down", {}});
    parts.move_down->setIcon(window.style()->standardIcon(QStyle::SP_ArrowDown));
    no_role(add_table_entry(window, arrange,
                            {"Send to &Back", "layerSendToBackAction", "layer.send_to_back",
                             {key_of(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_BracketLeft)}, true,
                             "Move the selected layers to the bottom of their folder, above a Background"}));
    arrange->addSeparator();
    no_role(add_table_entry(window, arrange,
                            {"&Reverse", "layerReverseAction", "layer.reverse", {}, true,
                             "Reverse the order of the selected layers within their folder"}));
    arrange->addSeparator();
    // The link entries wait for the link refresh, which runs as Arrange opens.
    QAction* link = add_table_entry(window, arrange, {"&Link Layers", "layerLinkAction", "layer.link", {}, false});
    QAction* select_linked = add_table_entry(
        window, arrange, {"Select Lin&ked Layers", "layerSelectLinkedAction", "layer.select_linked", {}, false});
    // Unlink is given no menu here and is made window-level, unlike the two link entries before
    // it.
    QAction* unlink = add_table_entry(window, nullptr, {"U&nlink Layers", "layerUnlinkAction", "layer.unlink", {}, false},
                                      EntryOwner::window_level);
    for (QAction* action : {link, select_linked, unlink}) {
        no_role(action);
        // Disabled from the start, so that none can run before a refresh has looked at the
        // selection.
        action->setEnabled(false);
        // Link and Select Linked belong to Arrange, so they are added to the window as well to let
        // a key reach them while the menu is closed. Unlink was made window-level above and is
        // skipped.
        if (action != unlink) {
            window.addAction(action);
        }
    }
    // The arguments go link, unlink, select linked, which is not the order of creation. All three
    // have the same type, so a swap would compile unnoticed.
    window.set_layer_link_actions(link, unlink, select_linked);
    // Align and Distribute sit inside Arrange, so their states are refreshed together with the
    // link entries, before either submenu can open. The window is also the connection's context,
    // so the handler is dropped with it and the captured reference does not outlive it.
    QObject::connect(arrange, &QMenu::aboutToShow, &window, [&window] {
        window.refresh_layer_link_action_states();
        refresh_layer_alignment_action_states(window);
    });
    // Ends the builder's part of Arrange; build_layer_menu appends Align and Distribute after this
    // separator.
    arrange->addSeparator();

    parts.rotate_flip_menu = add_bound_submenu(layer, "Ro&tate && Flip", "layerRotateFlipMenu");
    window.register_document_action(parts.rotate_flip_menu->menuAction());
    QMenu* rotate = parts.rotate_flip_menu;
    add_table_entry(window, rotate, {"Rotate Layer &Right", "layerRotateClockwiseAction", "layer.rotate_cw", {}, true,
                                     "Rotate the selected layers 90 degrees clockwise"});
    add_table_entry(window, rotate, {"Rotate Layer &Left", "layerRotateCounterclockwiseAction", "layer.rotate_ccw", {},
                                     true, "Rotate the selected layers 90 degrees counterclockwise"});
    add_table_entry(window, rotate, {"Rotate Layer 1&80", "layerRotate180Action", "layer.rotate_180", {}, true,
                                     "Rotate the selected layers 180 degrees"});
    rotate->addSeparator();
    // The two flips have an empty object name, so a lookup by name cannot find them; parts is the
    // way to reach them.
    parts.flip_horizontal = add_table_entry(window, rotate, {"Flip Layer &Horizontal", "", "layer.flip_horizontal", {}});
    parts.flip_vertical = add_table_entry(window, rotate, {"Flip Layer &Vertical", "", "layer.flip_vertical", {}});

    // The canvas context menu's copy: the same action objects, never in the bar.
    parts.canvas_rotate_flip_menu = new QMenu(rotate->title(), &window);
    // The title copied from the other menu is already translated, so the binding is given the
    // source string again. It has to stay the same as the one used for rotate_flip_menu above.
    bind_action_text(parts.canvas_rotate_flip_menu->menuAction(), "Ro&tate && Flip");
    parts.canvas_rotate_flip_menu->setObjectName(QStringLiteral("canvasRotateFlipMenu"));
    parts.canvas_rotate_flip_menu->menuAction()->setMenuRole(QAction::NoRole);
    // This comes last because actions() returns the list as it stands: an entry added to the bar's
    // submenu afterwards would be missing from the canvas menu. As the objects are shared,
    // disabling a flip disables it in both.
    parts.canvas_rotate_flip_menu->addActions(rotate->actions());
}

}  // namespace velmor::ui
