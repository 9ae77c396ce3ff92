#pragma once

// What the shape tools and the pen make: new shape layers or additions to
// the active shape layer by the options bar's combine choice, subpaths added
// to the targeted path or the work path, the appearance new shapes take from
// the options bar, and the window-wide path targeting the Paths panel reads.
// Each accepted report is one undo step. GUI thread only.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/vector/live_shape.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_path.h"

namespace velmor {
class Document;
class Layer;
struct PatternStore;
}  // namespace velmor

namespace velmor::ui {

class CanvasWidget;
class CustomShapeLibrary;
class MainWindow;
class PatternLibrary;
struct ShapePixelOptions;
struct VectorPaintSettings;

// 1 while the active canvas's current shape drag began with Shift held,
// else the options bar's combine index (0 New Layer .. 4 Exclude).
[[nodiscard]] int effective_vector_combine_index(const MainWindow& window);
// The fill and stroke a new shape (a line when `line`) gets from the tool
// options; an empty path and no live shapes.
[[nodiscard]] VectorShapeContent current_shape_appearance_content(const MainWindow& window, bool line);
// The same from given options-bar values and pixel shape options (may be null).
[[nodiscard]] VectorShapeContent shape_appearance_content_from(const VectorPaintSettings& settings,
                                                               const ShapePixelOptions* pixel_options, bool line);
// Copies the patterns the content's paints name into the document's store
// from `source`, the library or the built-in patterns, where it lacks them.
void ensure_vector_fill_patterns(Document& document, const VectorShapeContent& content, const PatternLibrary& library,
                                 const PatternStore* source);

// A new shape layer named from `name_pattern` ("%1" for the number), or the
// subpaths added to the active editable shape layer by the combine choice.
void create_or_extend_shape_layer(MainWindow& window, std::vector<PathSubpath> subpaths,
                                  std::optional<LiveShapeParams> live_shape, const QString& name_pattern,
                                  std::string custom_shape_id);
// A complete shape layer named from "Shape %1", not inserted; no undo step.
[[nodiscard]] Layer shape_layer_from_subpaths(MainWindow& window, std::vector<PathSubpath> subpaths);
[[nodiscard]] std::string unused_duplicate_layer_name(const MainWindow& window, const std::string& name);
// Replaces the content, drops parts that lost all geometry, renders; the
// caller has pushed its undo step.
void write_shape_layer_content(MainWindow& window, Layer& layer, VectorShapeContent content);
// The selected (or active) shape layers that may change, the active one first.
[[nodiscard]] std::vector<std::uint64_t> editable_selected_shape_layer_ids(const MainWindow& window);
// Those with a path that is not disabled.
[[nodiscard]] std::vector<std::uint64_t> options_bar_shape_layer_ids(const MainWindow& window);

// A live shape routed by edit target and tool mode: vector mask, work path or shape layer.
void commit_live_shape(MainWindow& window, LiveShapeParams params);
void create_shape_layer_from_drag(MainWindow& window, const LiveShapeParams& params);
// Into the targeted path, else the work path (made when missing).
void add_subpaths_to_work_path(MainWindow& window, std::vector<PathSubpath> subpaths,
                               std::optional<LiveShapeParams> live_shape);
void add_drag_to_work_path(MainWindow& window, const LiveShapeParams& params);

// The path the Paths panel targets, and the layer whose path row the user
// deselected; both cleared on every session switch, since path ids restart
// per document.
[[nodiscard]] std::optional<std::uint64_t> targeted_path_id(const MainWindow& window);
void set_targeted_path_id(MainWindow& window, std::optional<std::uint64_t> id);
[[nodiscard]] std::optional<std::uint64_t> paths_panel_deselected_layer(const MainWindow& window);
void set_paths_panel_deselected_layer(MainWindow& window, std::optional<std::uint64_t> id);
void clear_path_targeting(MainWindow& window);

// Notes, for the combine choice, whether each left press on the canvas starts
// a shape drag with Shift held.
void watch_shape_drag_modifiers(MainWindow& window, CanvasWidget& canvas);

// The window's one library, made on first use.
[[nodiscard]] CustomShapeLibrary& custom_shape_library_of(MainWindow& window);

}  // namespace velmor::ui
