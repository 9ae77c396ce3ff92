#pragma once

// What the Channels and Paths panels share: a row list reordered by dragging
// and a bar of square action buttons below it.

#include <QSize>

class QBoxLayout;
class QListWidget;
class QToolButton;
class QWidget;

namespace velmor::ui {

// Single selection, rows moved by internal drags, a custom context menu.
void configure_reorderable_panel_list(QListWidget& list, QSize icon_size);
// A 34 × 30 icon-only button without focus, selected by the style sheets
// through "channelActionButton", appended to the layout.
QToolButton* add_panel_action_button(QWidget* bar, QBoxLayout& layout, const char* object_name);

}  // namespace velmor::ui
