#pragma once

// How custom shapes look in lists, grids and combos: icons, folder labels,
// tool tips, and combo boxes of the library's entries by shape id.

#include <QIcon>
#include <QString>

#include <vector>

#include "ui/presets/preset_tree_widget.h"

class QComboBox;

namespace velmor::ui {

class CustomShapeLibrary;
struct CustomShapeLibraryEntry;

// A stored entry's thumbnail; for a pack entry an icon that draws the outline
// at each size asked for, kept until the theme changes.
[[nodiscard]] QIcon custom_shape_icon(const CustomShapeLibraryEntry& entry);
// Built-in and pack folder names translated; a user's folder as stored.
[[nodiscard]] QString custom_shape_folder_display_name(const QString& folder);
// The display name; a pack entry adds a line crediting its author and licence.
[[nodiscard]] QString custom_shape_tool_tip(const CustomShapeLibraryEntry& entry);

// One browser row per library entry in library order, for the picker and the manager.
[[nodiscard]] std::vector<PresetTreeEntry> custom_shape_browser_entries(const CustomShapeLibrary& library);
// A folder row: "%1 (%2)" with the folder's display name and its number of shapes.
[[nodiscard]] QString custom_shape_folder_label(const QString& folder, int count);

// One item per entry (icon, display name, shape id as item data), 24 x 24
// icons; the previously current shape stays current when still present. No signals.
void populate_custom_shape_combo(QComboBox& combo, const CustomShapeLibrary& library);

}  // namespace velmor::ui
