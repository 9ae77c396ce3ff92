#pragma once

// What the options bar's group builders share inside the build: adding a
// control to the flow and registering it, option labels, separators and
// compact spin boxes. GUI thread only.

#include <functional>
#include <vector>

#include "core/model/layer_tree.h"
#include "ui/canvas/canvas_tool.h"

class QAbstractButton;
class QAction;
class QComboBox;
class QDoubleSpinBox;
class QSlider;
class QIcon;
class QLabel;
class QPushButton;
class QSettings;
class QSpinBox;
class QString;
class QToolButton;
class QWidget;

namespace velmor::ui {

class CheckGlyphBox;
class FlowLayout;
class MainWindow;
class OptionsBar;
class OptionsBarSeparator;
class OptionsFlowContainer;

using ToolList = std::vector<CanvasTool>;

class CanvasWidget;

// One entry of a choice combo: its source text and its value.
struct Choice {
    const char* text;
    int value;
};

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
    // A new action shown by an icon-only tool button, added and registered;
    // the caller makes it checkable, groups and connects it.
    QAction* option_action_button(const QIcon& icon, const char* source_text, const ToolList& tools) const;
    // The framed swap width/height button; not added.
    QToolButton* swap_dimensions_button(const char* object_name) const;
    // A label and a combo box of choices, added and registered for the tool;
    // item texts follow the interface language without a change signal.
    QComboBox* choice_combo(const char* label_text, const char* object_name, const char* tooltip,
                            const std::vector<Choice>& choices, int current, CanvasTool tool) const;
    // A push button with its bound text and tooltip, added and registered.
    QPushButton* push_button(const char* text, const char* object_name, const char* tooltip,
                             const ToolList& tools) const;
    // A push button that runs the function on the active canvas, if any.
    QPushButton* canvas_command_button(const char* text, const char* object_name, const char* tooltip,
                                       std::function<void(CanvasWidget&)> command) const;
    // A label of the free transform fields: not registered.
    QLabel* transform_label(const char* source_text, std::vector<QWidget*>& list) const;
};

// The builder over the bar's flow; the content must exist.
[[nodiscard]] OptionsBarBuilder options_bar_builder(OptionsBar& bar);

// A stored key: present and a number, clamped; otherwise the fallback.
[[nodiscard]] int stored_int(const QSettings& settings, const char* key, int fallback, int low, int high);
// The stored value, or the fallback when missing; no number reads as 0; clamped.
[[nodiscard]] int defaulted_int(const QSettings& settings, const char* key, int fallback, int low, int high);
// As defaulted_int for a double; a value that is not finite gives the fallback.
[[nodiscard]] double defaulted_double(const QSettings& settings, const char* key, double fallback, double low,
                                      double high);
// The framework's reading: any text but empty, "0" or "false" is true; the fallback when missing.
[[nodiscard]] bool defaulted_flag(const QSettings& settings, const char* key, bool fallback);
// "1"/"true" and "0"/"false", trimmed and in any case; anything else the fallback.
[[nodiscard]] bool stored_flag(const QSettings& settings, const char* key, bool fallback);
// The text's translation in the window's context.
[[nodiscard]] QString window_text(const char* source);
// Sets the value with the spin box's signals blocked; nothing for null.
void set_spin_quietly(QSpinBox* spin, int value);
void set_checked_quietly(QAbstractButton* button, bool checked);
void set_checked_quietly(QAction* action, bool checked);
void set_slider_quietly(QSlider* slider, int value);
void set_double_quietly(QDoubleSpinBox* spin, double value);

// The translated text of a layer sampling choice; All Layers for an unknown value.
[[nodiscard]] QString sample_layers_item_text(SampleLayers value);
[[nodiscard]] QString sample_layers_token_text(SampleLayers value);
// An unknown token is All Layers.
[[nodiscard]] SampleLayers sample_layers_of_token_text(const QString& token);
// A sampling stored twice: the token, and the older sample-all-layers switch
// (true for every value but Current Layer); each read only when present.
[[nodiscard]] SampleLayers read_sample_layers_keys(const QSettings& settings, const char* token_key,
                                                   const char* flag_key);
void write_sample_layers_keys(QSettings& settings, const char* token_key, const char* flag_key, SampleLayers value);

// Calls the window's document information refresh when it has one.
void refresh_document_info_of(MainWindow& window);

}  // namespace velmor::ui
