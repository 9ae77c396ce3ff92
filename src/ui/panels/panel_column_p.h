#pragma once

// The panel column's records, shared by its sections, heights and
// regrouping sources.

#include <memory>
#include <vector>

#include "ui/panels/panel_column.h"

class QLabel;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace velmor::ui {

struct PanelColumn::Page {
    PanelDefinition definition;
    QWidget* widget = nullptr;  // named with the id
    QWidget* title_row = nullptr;
    QToolButton* collapse_button = nullptr;
    QLabel* title_label = nullptr;
    QScrollArea* holder = nullptr;  // the content itself, or the overflow area around it
    bool visible = true;
};

struct PanelColumn::Section {
    QWidget* widget = nullptr;  // the page widget, or the group container
    QTabBar* tab_bar = nullptr;  // null for a single page
    QStackedWidget* stack = nullptr;
    QWidget* corner = nullptr;
    std::vector<std::unique_ptr<Page>> pages;  // never empty; tab order
    bool expanded = true;
    bool fill = false;
    int floor_reduction = 0;
};

// The widget's explicit minimum height when above 0, else its minimum size hint's.
[[nodiscard]] int effective_minimum_height(const QWidget& widget);

}  // namespace velmor::ui
