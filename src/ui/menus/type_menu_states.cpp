/*
 * Brings five submenus, looked up by object name, in line with the current text. The values start
 * from the window's pending text settings and are replaced by those of the inline editor or,
 * without one, of the text layer. Each checkable entry is then checked by comparing its data with
 * the resolved value, and the submenus are enabled last.
 */
#include "ui/menus/type_menu_states.h"

#include <QAction>
#include <QMenu>
#include <QTextEdit>

#include <algorithm>
#include <array>
#include <string>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/text/text_character_styles.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_shown_alignment.h"
#include "ui/window/main_window.h"
#include "ui/window/text_panel_source.h"

namespace velmor::ui {

namespace {

// Visits every checkable entry, so a value that matches none of them leaves the submenu without a
// check. Entries that are not checkable keep their state.
void check_by_data(QMenu& menu, const std::function<bool(const QVariant&)>& matches) {
    for (QAction* action : menu.actions()) {
        if (action->isCheckable()) {
            action->setChecked(matches(action->data()));
        }
    }
}

}  // namespace

void refresh_type_menu_states(MainWindow& window) {
    // Comes before the submenu lookup, so it also runs when a missing submenu ends the function
    // early.
    window.refresh_flip_text_on_path_action_state();
    const auto submenu = [&window](const char* name) { return window.findChild<QMenu*>(QLatin1String(name)); };
    QMenu* alignment_menu = submenu("typeAlignmentMenu");
    QMenu* direction_menu = submenu("typeDirectionMenu");
    QMenu* orientation_menu = submenu("typeOrientationMenu");
    QMenu* anti_alias_menu = submenu("typeAntiAliasMenu");
    QMenu* opentype_menu = submenu("typeOpenTypeMenu");
    if (alignment_menu == nullptr || direction_menu == nullptr || orientation_menu == nullptr ||
        anti_alias_menu == nullptr || opentype_menu == nullptr) {
        return;
    }
    // Without a document or canvas, or while a preview dialog locks editing, the source stays
    // empty and the last lines disable all five submenus.
    const bool tool_context =
        window.has_active_document() && window.active_canvas() != nullptr && !window.preview_dialog_edit_locked();
    const TextPanelSource source = tool_context ? text_panel_source(window) : TextPanelSource{};
    bool vertical = window.pending_vertical_text_orientation();
    int anti_alias = window.text_anti_alias_mode();
    // Kept only without a valid source. With one, a block that has no layout direction counts as
    // 0, which is Qt::LeftToRight.
    int direction = 2;
    QString alignment = QStringLiteral("left");
    if (source.editor != nullptr) {
        alignment = text_editor_shown_alignment_name(*source.editor);
        vertical = source.vertical;
        anti_alias = std::clamp(text_editor_anti_alias(*source.editor), 0, 16);
    } else if (source.layer != nullptr) {
        alignment = layer_shown_alignment_name(*source.layer);
        vertical = source.vertical;
        if (const std::string* stored = text_metadata_value(*source.layer, "velmor.text.anti_alias");
            stored != nullptr && !stored->empty()) {
            // A stored "20" becomes 16 and "abc" becomes 0. A missing or empty value leaves the
            // window's mode in place.
            bool ok = false;
            const int value = QString::fromStdString(*stored).toInt(&ok);
            anti_alias = ok ? std::clamp(value, 0, 16) : 0;
        }
    }
    if (source.valid()) {
        direction = source.block.hasProperty(QTextFormat::LayoutDirection)
                        ? source.block.intProperty(QTextFormat::LayoutDirection)
                        : 0;
    }
    const std::array<bool, 14> flags = text_character_style_flags(source.format);
    check_by_data(*alignment_menu, [&alignment](const QVariant& data) { return data.toString() == alignment; });
    check_by_data(*direction_menu, [direction](const QVariant& data) { return data.toInt() == direction; });
    check_by_data(*orientation_menu, [vertical](const QVariant& data) { return (data.toInt() != 0) == vertical; });
    check_by_data(*anti_alias_menu, [anti_alias](const QVariant& data) { return data.toInt() == anti_alias; });
    const bool has_source = source.valid();
    check_by_data(*opentype_menu, [&flags, has_source](const QVariant& data) {
        // The range test guards the index into the 14 flags, as entry data could hold any number.
        const int index = data.toInt();
        return has_source && index >= 0 && index < 14 && flags[static_cast<std::size_t>(index)];
    });
    const bool type_tool = window.current_tool() == CanvasTool::Type || window.current_tool() == CanvasTool::TypeMask;
    for (QMenu* menu : {alignment_menu, direction_menu, opentype_menu}) {
        menu->setEnabled(has_source);
    }
    // These two also stay enabled without text while a type tool is active, since they then show
    // the window's pending orientation and anti-alias mode.
    for (QMenu* menu : {orientation_menu, anti_alias_menu}) {
        menu->setEnabled(has_source || (tool_context && type_tool));
    }
}

}  // namespace velmor::ui
