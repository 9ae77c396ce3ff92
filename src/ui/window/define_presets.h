#pragma once

// Define Brush Tip and Define Pattern: part of the open image made into a
// brush tip or a pattern of the window's libraries. GUI thread.

#include <QImage>
#include <QString>

#include <optional>

namespace velmor::ui {

class MainWindow;

// The 8-bit gray coverage of the selection's bounds (or the image), faded by
// a soft selection; null without a canvas, for an empty area or one over 4096 pixels a side.
[[nodiscard]] QImage capture_brush_tip_define_source(const MainWindow& window);
// Asks in "<prefix>Dialog" with its line edit "<prefix>NameEdit" holding the
// proposal, all selected; the trimmed text (may be empty), nothing when cancelled.
[[nodiscard]] std::optional<QString> request_define_name(MainWindow& window, const QString& name_prefix,
                                                         const QString& title, const QString& proposed);
// Asks for a name, stores the tip and makes it the active tip.
void define_brush_tip_from_selection(MainWindow& window);
// Asks for a name, stores the pattern and makes it the Pattern Stamp's.
void define_pattern_from_document(MainWindow& window);

}  // namespace velmor::ui
