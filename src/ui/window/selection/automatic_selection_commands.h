#pragma once

// Select > Subject, Select > Background and Remove Background: the subject
// model runs on a worker thread while a progress dialog with Cancel shows,
// then its matte becomes a selection or the active layer's mask. In a build
// without a segmentation runtime each answers "%1 is not available in this
// build". GUI thread.

#include <QString>

#include <optional>

#include "ai/segmentation.h"
#include "ui/selection/selection_mode.h"

namespace velmor {
class Document;
class Layer;
}  // namespace velmor

namespace velmor::ui {

class MainWindow;

// The commands: a status message on success, the error as a status error.
void select_subject(MainWindow& window, SelectionMode mode);
void select_background(MainWindow& window, SelectionMode mode);
void remove_background(MainWindow& window);

bool run_select_subject(MainWindow& window, SelectionMode mode, QString* error);
bool run_select_background(MainWindow& window, SelectionMode mode, QString* error);
bool run_remove_background(MainWindow& window, QString* error);

// The subject of the active canvas's document, or none with the error set;
// `label` names the command in messages.
[[nodiscard]] std::optional<ai::AiMask> compute_subject_matte(MainWindow& window, const QString& label,
                                                              QString* error);

// The matte times the layer's existing mask; hidden outside the matte.
void apply_subject_matte_to_layer_mask(const Document& document, Layer& layer, const ai::AiMask& matte);

}  // namespace velmor::ui
