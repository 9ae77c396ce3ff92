#pragma once

// What the options bar's group builders share inside the build: adding a
// control to the flow and registering it, option labels, separators and
// compact spin boxes. GUI thread only.

#include <vector>

#include "ui/canvas/canvas_tool.h"

class QLabel;
class QSpinBox;
class QWidget;

namespace velmor::ui {

class CheckGlyphBox;
class FlowLayout;
class MainWindow;
class OptionsBar;
class OptionsBarSeparator;
class OptionsFlowContainer;

using ToolList = std::vector<CanvasTool>;

struct OptionsBarBuilder {
    OptionsBar& bar;
    OptionsFlowContainer& content;
    FlowLayout& layout;

    // Into the flow and registered for the tools.
    void add(QWidget* widget, const ToolList& tools) const;
    // Into the flow only (the session lists).
    void add_unregistered(QWidget* widget) const;
    // An option label whose bound text loses its trailing colon.
    QLabel* label(const char* source_text, const ToolList& tools) const;
    QLabel* unregistered_label(const char* source_text) const;
    OptionsBarSeparator* separator(const ToolList& tools) const;
    OptionsBarSeparator* unregistered_separator() const;
    // A spin box with the percent suffix, configured for the bar; not added.
    QSpinBox* percent_spin(const char* object_name, int minimum, int maximum, int value, int min_width) const;
    // A check box of the bar with its bound text; not added.
    CheckGlyphBox* check(const char* source_text, const char* object_name, bool checked) const;
};

// The builder over the bar's flow; the content must exist.
[[nodiscard]] OptionsBarBuilder options_bar_builder(OptionsBar& bar);

// Calls the window's document information refresh when it has one.
void refresh_document_info_of(MainWindow& window);

}  // namespace velmor::ui
