// The Type menu's entries, in menu order, each with its command id and the
// handler it reaches. Submenu entries are checkable members of one exclusive
// group per submenu (the OpenType entries of none); their data is what the
// handler receives.

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include <array>

#include "ui/dialogs/translation_binding.h"
#include "ui/menus/menu_command_handlers.h"
#include "ui/menus/menu_entry_builders.h"
#include "ui/menus/type_menu_states.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/type_menu.h"

namespace velmor::ui {

namespace {

// One row makes one entry. The handler receives the name when there is one and otherwise the
// number, so a row fills in whichever its handler reads.
struct SubmenuEntry {
    const char* text;
    const char* object_name;
    const char* command_id;
    int data;  // -1: the alignment name below
    const char* name = nullptr;
};

// Every row has a name, so the -1 does not reach a handler. The name is passed on as it stands to
// apply_text_alignment_to_active_editor and must be spelled the way that method expects.
constexpr std::array<SubmenuEntry, 7> kAlignment{{
    {"Left", "typeAlignLeftAction", "type.align_left", -1, "left"},
    {"Center", "typeAlignCenterAction", "type.align_center", -1, "center"},
    {"Right", "typeAlignRightAction", "type.align_right", -1, "right"},
    {"Justify (last line left)", "typeAlignJustifyAction", "type.align_justify", -1, "justify"},
    {"Justify (last line centered)", "typeAlignJustifyCenterAction", "type.align_justify_center", -1, "justifyCenter"},
    {"Justify (last line right)", "typeAlignJustifyRightAction", "type.align_justify_right", -1, "justifyRight"},
    {"Justify all", "typeAlignJustifyAllAction", "type.align_justify_all", -1, "justifyAll"},
}};
// The Qt direction is stored as an int and cast back in the handler. The rows are in menu order,
// which need not be the order of the enum's values.
constexpr std::array<SubmenuEntry, 3> kDirection{{
    {"Auto", "typeDirectionAutoAction", "type.direction_auto", Qt::LayoutDirectionAuto},
    {"Left to right", "typeDirectionLeftToRightAction", "type.direction_left_to_right", Qt::LeftToRight},
    {"Right to left", "typeDirectionRightToLeftAction", "type.direction_right_to_left", Qt::RightToLeft},
}};
// The handler turns the number into a flag by testing it against 0, so 0 is horizontal and 1 is
// vertical.
constexpr std::array<SubmenuEntry, 2> kOrientation{{
    {"Horizontal", "typeOrientationHorizontalAction", "type.orientation_horizontal", 0},
    {"Vertical", "typeOrientationVerticalAction", "type.orientation_vertical", 1},
}};
// The numbers do not follow the rows: Sharp is second and carries 4. Rows may be moved freely, but
// a changed number changes what choose_text_anti_alias receives.
constexpr std::array<SubmenuEntry, 7> kAntiAlias{{
    {"None", "typeAntiAliasNoneAction", "type.anti_alias_none", 0},
    {"Sharp", "typeAntiAliasSharpAction", "type.anti_alias_sharp", 4},
    {"Crisp", "typeAntiAliasCrispAction", "type.anti_alias_crisp", 1},
    {"Strong", "typeAntiAliasStrongAction", "type.anti_alias_strong", 2},
    {"Smooth", "typeAntiAliasSmoothAction", "type.anti_alias_smooth", 3},
    {"Windows LCD", "typeAntiAliasWindowsLcdAction", "type.anti_alias_windows_lcd", 6},
    {"Windows", "typeAntiAliasWindowsAction", "type.anti_alias_windows", 7},
}};
// The number names the character style to switch. These styles can be on together, so the table is
// built without a group and each entry is connected separately in build_type_menu.
constexpr std::array<SubmenuEntry, 8> kOpenType{{
    {"Standard Ligatures", "typeOpenTypeLigaturesAction", "type.opentype_ligatures", 8},
    {"Contextual Alternates", "typeOpenTypeContextualAlternatesAction", "type.opentype_contextual_alternates", 9},
    {"Discretionary Ligatures", "typeOpenTypeDiscretionaryLigaturesAction", "type.opentype_discretionary_ligatures",
     10},
    {"Swash", "typeOpenTypeSwashAction", "type.opentype_swash", 11},
    {"Stylistic Alternates", "typeOpenTypeStylisticAlternatesAction", "type.opentype_stylistic_alternates", 12},
    {"Titling Alternates", "typeOpenTypeTitlingAlternatesAction", "type.opentype_titling_alternates", 13},
    {"Ordinals", "typeOpenTypeOrdinalsAction", "type.opentype_ordinals", 6},
    {"Fractions", "typeOpenTypeFractionsAction", "type.opentype_fractions", 7},
}};

// The menu entry shape: bound text, no role, an id without a default key.
QAction* bound_entry(MainWindow& window, QMenu& menu, const char* text, const char* object_name,
                     const char* command_id) {
    // The action starts without text because bind_action_text supplies it from the untranslated
    // string.
    QAction* action = menu.addAction(QString());
    bind_action_text(action, text);
    action->setObjectName(QLatin1String(object_name));
    // On macOS Qt may move an action into the application menu because of its wording. NoRole
    // keeps the entry in this menu.
    action->setMenuRole(QAction::NoRole);
    window.register_hotkey(action, QLatin1String(command_id), QKeySequence(), QString());
    return action;
}

// Runs the command table's handler for the id; one not built yet says so.
QAction* command_entry(MainWindow& window, QMenu& menu, const char* text, const char* object_name,
                       const char* command_id, bool document_action = true) {
    QAction* action = bound_entry(window, menu, text, object_name, command_id);
    // Passing false leaves the entry out of the window's document actions, for an entry whose
    // enabled state is decided in another way.
    if (document_action) {
        window.register_document_action(action);
    }
    // The id is copied into a string that the connection owns, so the handler does not depend on
    // the caller's pointer.
    const std::string id(command_id);
    QObject::connect(action, &QAction::triggered, &window,
                     [&window, action, id](bool on) { run_menu_command(window, id, on, action); });
    return action;
}

// Returns the exclusive group, or null when grouped is false. No handler is connected here: the
// caller connects the group's triggered signal, or each action when there is no group.
template <std::size_t N>
QActionGroup* add_submenu(MainWindow& window, QMenu& parent, const char* title, const char* object_name,
                          const std::array<SubmenuEntry, N>& entries, bool grouped) {
    QMenu* submenu = add_bound_submenu(&parent, title, object_name);
    QActionGroup* group = grouped ? new QActionGroup(&window) : nullptr;
    if (group != nullptr) {
        group->setExclusive(true);
    }
    for (const SubmenuEntry& entry : entries) {
        QAction* action = bound_entry(window, *submenu, entry.text, entry.object_name, entry.command_id);
        window.register_document_action(action);
        action->setCheckable(true);
        // Center carries the string "center", while Vertical carries the number 1. A handler has
        // to read the data as the kind its table uses, with toString or toInt.
        action->setData(entry.name != nullptr ? QVariant(QString::fromLatin1(entry.name)) : QVariant(entry.data));
        if (group != nullptr) {
            group->addAction(action);
        }
    }
    return group;
}

void align_text(MainWindow& window, const QString& name) { window.apply_text_alignment_to_active_editor(name); }

}  // namespace

// The order of the calls is the order in the menu. Plain entries are connected inside
// command_entry, which sends their id to run_menu_command; the submenus are connected here because
// their handlers take the entry's data.
void build_type_menu(MainWindow& window, QMenu& menu) {
    menu.setObjectName(QStringLiteral("typeMenu"));
    // The checks describe the text being edited, which can change while the menu is closed, so
    // they are brought up to date each time it opens.
    QObject::connect(&menu, &QMenu::aboutToShow, &window, [&window] { refresh_type_menu_states(window); });

    command_entry(window, menu, "Character...", "typeCharacterPanelAction", "type.character_panel");
    command_entry(window, menu, "Paragraph...", "typeParagraphPanelAction", "type.paragraph_panel");
    menu.addSeparator();
    QActionGroup* alignment = add_submenu(window, menu, "Alignment", "typeAlignmentMenu", kAlignment, true);
    // One connection serves the whole submenu: the group passes on the entry that was chosen, and
    // its data tells the handler which one it was.
    QObject::connect(alignment, &QActionGroup::triggered, &window,
                     [&window](QAction* entry) { align_text(window, entry->data().toString()); });
    QActionGroup* direction = add_submenu(window, menu, "Direction", "typeDirectionMenu", kDirection, true);
    QObject::connect(direction, &QActionGroup::triggered, &window, [&window](QAction* entry) {
        window.apply_text_direction_to_active_editor(static_cast<Qt::LayoutDirection>(entry->data().toInt()));
    });
    QActionGroup* orientation = add_submenu(window, menu, "Orientation", "typeOrientationMenu", kOrientation, true);
    QObject::connect(orientation, &QActionGroup::triggered, &window,
                     [&window](QAction* entry) { window.apply_text_orientation(entry->data().toInt() != 0, true); });
    menu.addSeparator();
    QActionGroup* anti_alias = add_submenu(window, menu, "Anti-Alias", "typeAntiAliasMenu", kAntiAlias, true);
    QObject::connect(anti_alias, &QActionGroup::triggered, &window,
                     [&window](QAction* entry) { window.choose_text_anti_alias(entry->data().toInt()); });
    // The returned group is null here and is not used, so nothing is connected yet for these
    // entries.
    add_submenu(window, menu, "OpenType", "typeOpenTypeMenu", kOpenType, false);
    for (const SubmenuEntry& entry : kOpenType) {
        // The search goes down into the submenu and finds each action by object name, so those
        // names must be unique below this menu.
        QAction* action = menu.findChild<QAction*>(QLatin1String(entry.object_name));
        if (action == nullptr) {
            continue;
        }
        // Suppose ligatures are on in the text and their entry is clicked. The click removes the
        // check, the refresh puts it back from the text, and the negated check then asks for style
        // 8 to be off. Both lines are needed, in this order.
        QObject::connect(action, &QAction::triggered, &window, [&window, action] {
            // The checks follow the edited text after the refresh; without it
            // the click's own toggle already reads as the opposite state.
            refresh_type_menu_states(window);
            window.apply_text_character_style_to_active_editor(action->data().toInt(), !action->isChecked());
        });
    }
    menu.addSeparator();
    command_entry(window, menu, "Create Work Path", "typeCreateWorkPathAction", "type.create_work_path");
    command_entry(window, menu, "Convert to Shape", "typeConvertToShapeAction", "type.convert_to_shape");
    // Follows the active layer (the controls refresh), not the document alone.
    command_entry(window, menu, "Flip Text on Path", "typeFlipTextOnPathAction", "type.flip_text_on_path", false)
        ->setEnabled(false);
    menu.addSeparator();
    // From here to the end the default argument applies again, so each of these entries is
    // registered as a document action.
    command_entry(window, menu, "Rasterize Type Layer", "typeRasterizeAction", "type.rasterize");
    command_entry(window, menu, "Warp Text...", "typeWarpTextAction", "type.warp_text");
    menu.addSeparator();
    command_entry(window, menu, "Update All Text Layers", "typeUpdateAllTextLayersAction",
                  "type.update_all_text_layers");
    command_entry(window, menu, "Replace All Missing Fonts", "typeReplaceAllMissingFontsAction",
                  "type.replace_all_missing_fonts");
    command_entry(window, menu, "Resolve Missing Fonts...", "typeResolveMissingFontsAction",
                  "type.resolve_missing_fonts");
    menu.addSeparator();
    command_entry(window, menu, "Paste Lorem Ipsum", "typePasteLoremIpsumAction", "type.paste_lorem_ipsum");
    menu.addSeparator();
    command_entry(window, menu, "Recognize Text (OCR)...", "typeRecognizeTextAction", "type.recognize_text");
    command_entry(window, menu, "Copy Text from Image", "typeCopyTextFromImageAction", "type.copy_text_from_image");
    command_entry(window, menu, "Find Matching Font...", "typeFindMatchingFontAction", "type.find_matching_font");
}

}  // namespace velmor::ui
