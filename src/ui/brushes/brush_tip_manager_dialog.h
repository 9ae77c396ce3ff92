#pragma once

// The "Brush Tips" manager: the brush tip library's tips under their folders,
// a sample stroke of the selected tip, its name, folder, spacing and
// dynamics, and Import .abr, Define from Selection, Duplicate, Delete and
// Restore Default Brushes. Every change is written to the library at once.
// GUI thread only.

#include <QImage>
#include <QString>

#include <functional>

class QWidget;

namespace velmor::ui {

class BrushTipLibrary;

// Returns when the dialog closes, at once when dialogs run unattended.
// `capture` gives the image a new tip is made from (the selection's content,
// else the whole image; null without one); without it Define from Selection
// is disabled. `use_tip` receives the id of the tip Use Brush chose; it may be empty.
void request_brush_tip_manager(QWidget* parent, BrushTipLibrary& library, const QString& current_tip_id,
                               const std::function<QImage()>& capture,
                               const std::function<void(const QString&)>& use_tip);

}  // namespace velmor::ui
