#pragma once

// The sub-rows under a layer's main row: the smart-filter header and its
// entries, then the layer-style header and its effects. The rules that
// enable each control keep the user from leaving a stack that runs a filter
// the program cannot render; every control posts its change to a callback
// of LayerRowInputs. GUI thread only.

#include <QString>

#include "ui/panels/layer_row_widget_p.h"

class QVBoxLayout;

namespace velmor {
class Layer;
struct SmartFilterEntry;
struct SmartFilterStack;
struct SmartFilterTableRow;
struct TableSmartFilter;
}  // namespace velmor

namespace velmor::ui {

class LayerListWidget;

// An entry's label, and its tooltip text: the label with the settings that
// matter ("Gaussian Blur (2.5 px)").
struct SmartFilterEntryTexts {
    QString name;
    QString description;
};
[[nodiscard]] SmartFilterEntryTexts smart_filter_entry_texts(const SmartFilterEntry& entry);

// The stack is shown in the program's own model, with entries, without an
// unsupported part, and does not run an enabled filter the program cannot render.
[[nodiscard]] bool smart_filter_stack_would_render(const SmartFilterStack& stack);

// A table-described filter's display name, and the settings its tooltip
// appends: " (Label value, ...)", empty without values to show.
[[nodiscard]] QString table_smart_filter_display_name(const SmartFilterTableRow& table_row);
[[nodiscard]] QString table_smart_filter_tooltip_details(const SmartFilterTableRow& table_row,
                                                         const TableSmartFilter& settings);

// The name of a filter without parameters (Blur, Invert, ...), translated; empty for other kinds.
[[nodiscard]] QString parameterless_smart_filter_display_name(std::uint32_t kind);

// Appends the layer's sub-rows to the row's layout, under the main row.
void add_layer_sub_rows(QWidget* row, QVBoxLayout* layout, const Layer& layer, LayerListWidget* list,
                        QWidget* parent, const LayerRowInputs& inputs);

// How many sub-rows add_layer_sub_rows makes, for the item's height.
[[nodiscard]] int layer_sub_row_count(const Layer& layer, bool effects_expanded, bool smart_filters_expanded);

// Every sub-row is this high.
inline constexpr int kLayerSubRowHeight = 26;

}  // namespace velmor::ui
