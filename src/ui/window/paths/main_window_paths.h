#pragma once

// The window's side of the Paths panel: the panel with its nine actions and
// callbacks, the rows and outline thumbnails it is given, the targeted path
// kept in step with the canvas, the reasons commands are refused, and the
// path commands (saved paths, selection conversions, fill and stroke).
// All on the GUI thread; each does nothing without a document.

#include <QPixmap>
#include <QString>

#include <cstdint>
#include <vector>

#include "core/vector/vector_path.h"
#include "ui/paths/paths_panel.h"

namespace velmor {
class DocumentPath;
}

namespace velmor::ui {

class MainWindow;
class CanvasWidget;

using PathRowKind = PathsPanel::RowKind;

// Builds the panel and its actions and connects them; once per window.
[[nodiscard]] PathsPanel* create_paths_panel(MainWindow& window);
[[nodiscard]] PathsPanel* paths_panel(const MainWindow& window);
// The canvas hooks of the panel: retarget, dismiss, edits and Ctrl+Enter.
void install_paths_panel_canvas_hooks(MainWindow& window, CanvasWidget& canvas);

// ---- Rows, thumbnails and targeting.
// Rebuilds the rows after paths, layers, the active layer or the document changed.
void refresh_paths_panel(MainWindow& window);
// The thumbnails are drawn over the theme's colours: all are made again.
void refresh_path_thumbnails_for_theme(MainWindow& window);
// 0 none, 1 area-text boundary, 2 shape path, 3 vector mask.
[[nodiscard]] int active_layer_path_row_kind(const MainWindow& window);
// The geometry a row stands for, or null; `name` gets the path's or the layer's name.
[[nodiscard]] const VectorPath* resolved_row_path(const MainWindow& window, PathRowKind kind, std::uint64_t id,
                                                  QString* name = nullptr);
[[nodiscard]] const VectorPath* resolved_panel_path(const MainWindow& window, QString* name = nullptr);
// 42 × 30: the document's frame stretched onto the thumbnail.
[[nodiscard]] QPixmap path_outline_thumbnail(const VectorPath& path, int width, int height);
[[nodiscard]] QPixmap cached_path_thumbnail(MainWindow& window, const DocumentPath& path, int width, int height);
void handle_paths_panel_target(MainWindow& window, PathRowKind kind, std::uint64_t id);
void handle_paths_panel_deselect(MainWindow& window);
void target_document_path_row(MainWindow& window, std::uint64_t id);
// Before the canvas builds its path context menu.
void target_canvas_path_in_paths_panel(MainWindow& window);
[[nodiscard]] PathCommandRefusals paths_panel_command_refusals(const MainWindow& window);
// Why a path cannot be painted into the target layer; empty when it can.
[[nodiscard]] QString path_paint_target_refusal(const MainWindow& window);

// ---- Saved path commands.
[[nodiscard]] QString unique_saved_path_name(const MainWindow& window);
void new_saved_path(MainWindow& window);
void duplicate_selected_path(MainWindow& window);
void reorder_paths_from_panel(MainWindow& window, const std::vector<std::uint64_t>& order);
void rename_document_path(MainWindow& window, std::uint64_t id, const QString& text);
void save_work_path_as_named(MainWindow& window);
void toggle_selected_path_clipping(MainWindow& window);
void delete_selected_path(MainWindow& window);
void delete_active_layer_path_row(MainWindow& window);

// ---- Selection and work path conversions.
void load_path_as_selection(MainWindow& window, PathRowKind kind, std::uint64_t id);
void make_selection_from_path(MainWindow& window);
void make_work_path_from_selection(MainWindow& window);

// ---- Painting along a path (main_window_path_paint.cpp).
void fill_active_path(MainWindow& window);
void stroke_active_path(MainWindow& window);

}  // namespace velmor::ui
