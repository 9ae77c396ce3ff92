#pragma once

// The Lock Layers dialog: four tri-state choices for the selected layers'
// lock bits. GUI thread for the dialog; the choice arithmetic is pure.

#include <array>
#include <optional>
#include <vector>

class QWidget;

namespace velmor::ui {

// Per bit, in the order transparent pixels (1), image pixels (2), position
// (4), prevent auto-nesting (8): 0 clears it on every layer, 1 sets it, 2
// leaves each layer's bit as it is.
struct LayerLockChoices {
    std::array<int, 4> choices{2, 2, 2, 2};
    friend bool operator==(const LayerLockChoices&, const LayerLockChoices&) = default;
};

// Per bit 0 when no word has it, 1 when all have it, 2 otherwise.
[[nodiscard]] LayerLockChoices layer_lock_choices_for(const std::vector<unsigned>& lock_words);
[[nodiscard]] unsigned apply_layer_lock_choices(const LayerLockChoices& choices, unsigned lock_word) noexcept;

// Runs "layerLocksDialog" for `layer_count` layers starting from `initial`;
// nothing when cancelled (or skipped while the window works unattended).
[[nodiscard]] std::optional<LayerLockChoices> request_layer_locks(QWidget* parent, const LayerLockChoices& initial,
                                                                  int layer_count);

}  // namespace velmor::ui
