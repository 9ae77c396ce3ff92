#pragma once

// The widgets of the Layer Style dialog's Styles pane: the style presets as
// a list or a grid with "No Style" first, and the row of New Style, Manage
// Styles, the export hint and the two view buttons. The dialog connects
// them to its working style. GUI thread only.

#include <QString>

#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace velmor::ui {

class PresetGridWidget;
class StyleBrowserWidget;
class StyleLibrary;
struct PresetTreeEntry;

inline constexpr const char* kNoStyleId = "velmor.layerStyle.noStyle";

struct LayerStyleStylesPane {
    QStackedWidget* views = nullptr;
    StyleBrowserWidget* browser = nullptr;
    PresetGridWidget* grid = nullptr;
    QPushButton* new_style_button = nullptr;
    QPushButton* manage_styles_button = nullptr;
    QLabel* info_icon = nullptr;
    QToolButton* list_button = nullptr;
    QToolButton* grid_button = nullptr;
};

// Fills the pane's layout; `screen_of` decides the views' minimum height.
[[nodiscard]] LayerStyleStylesPane build_layer_style_styles_pane(QWidget& pane, QVBoxLayout& layout,
                                                                 StyleLibrary* library, const QWidget* screen_of);

// "No Style" first, then one entry per library entry, in library order.
[[nodiscard]] std::vector<PresetTreeEntry> style_grid_entries(const StyleLibrary* library);
[[nodiscard]] QString style_folder_label(const QString& folder, int count);

// Shows the list (false) or the grid (true) and remembers the choice.
void show_styles_view(const LayerStyleStylesPane& pane, bool grid);

}  // namespace velmor::ui
