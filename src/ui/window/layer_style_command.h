#pragma once

// The window's doors to the Layer Style dialog and the edits of single
// effects from the Layers panel's effect rows. Each edit of a style drops
// the PSD effect blocks the layer was read from, so a save writes the style
// as it now is. GUI thread only.

#include <QPoint>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "ui/appearance/layer_style_dialog.h"
#include "ui/layers/layer_content.h"

namespace velmor {
class Document;
struct LayerStyle;
struct PatternStore;
}

namespace velmor::ui {

class MainWindow;
class PatternLibrary;

// 1: the edit only changes whether effects show; 0: any other edit.
enum class LayerEffectRowEdit : int { other = 0, visibility = 1 };

// Every pattern the style names that the document lacks: from the fallback
// store, else the person's library, else the built-in set.
void ensure_patterns_for_style(Document& document, const LayerStyle& style, PatternLibrary& library,
                               const PatternStore* fallback);
// Opens the dialog on the selected layers (the active one first), previews
// live and commits one "Layer style" step on OK.
void edit_active_layer_style(MainWindow& window, std::optional<LayerStyleEffect> effect, std::size_t effect_index,
                             bool enable_effect, LayerStyleStartPage start_page);
// Makes the layer current and opens the dialog on that effect without switching it on.
void edit_layer_effect(MainWindow& window, std::uint64_t layer_id, LayerStyleEffect effect, std::size_t index);

// A guarded edit of one layer's style with its undo step; a non-zero
// `gesture_key` equal to the last step's merges into it, relabelled
// `gesture_label`. True when the style changed.
bool apply_layer_effect_row_edit(MainWindow& window, std::uint64_t layer_id, const QString& undo_label,
                                 const QString& status_message, const std::function<bool(LayerStyle&)>& edit,
                                 LayerEffectRowEdit kind, std::uint64_t gesture_key, const QString& gesture_label);
void set_layer_effect_enabled(MainWindow& window, std::uint64_t layer_id, LayerStyleEffect effect,
                              std::size_t index, bool enabled);
void sweep_layer_effect_enabled(MainWindow& window, std::uint64_t layer_id, LayerStyleEffect effect,
                                std::size_t index, bool enabled, std::uint64_t sweep_id);
void delete_layer_effect(MainWindow& window, std::uint64_t layer_id, LayerStyleEffect effect, std::size_t index);
// Adds the layer to the expanded-effects set; the caller refreshes.
void reveal_layer_effects(MainWindow& window, std::uint64_t layer_id);
// "layerEffectContextMenu"; a chosen entry runs after the menu has closed.
void show_layer_effect_context_menu(MainWindow& window, std::uint64_t layer_id, LayerStyleEffect effect,
                                    std::size_t index, const QPoint& global_position);

}  // namespace velmor::ui
