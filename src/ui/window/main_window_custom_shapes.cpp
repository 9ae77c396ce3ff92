/*
 * Keeps three things in step: a library of vector outlines, the options-bar combo box that picks
 * one, and the outline the canvas draws with. The combo box holds the choice as a shape id, which
 * is looked up in the library and handed to the canvas as a shared path. Defining a shape stores
 * it first and then selects it by the id the library returned. A shape tool's click opens a dialog
 * seeded from values kept per tool on the window, and ends as live shape parameters or as a custom
 * shape drag over the computed box. The dialog can outlast the canvas or document it was opened
 * for, so both are checked again before anything is drawn.
 */
#include "ui/window/main_window_custom_shapes.h"

#include <QComboBox>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QStatusBar>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <unordered_map>

#include "core/edit/artboards.h"
#include "core/model/document.h"
#include "ui/appearance/shape_dialogs.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/presets/custom_shape_combo.h"
#include "ui/presets/custom_shape_library.h"
#include "ui/presets/custom_shape_manager_dialog.h"
#include "ui/shell/localization.h"
#include "ui/shell/preferences.h"
#include "ui/window/define_presets.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_shape_tools.h"
#include "ui/window/paths/main_window_paths.h"

namespace velmor::ui {

namespace {

// Uses the MainWindow context, so these free functions share the translations of the class's own
// strings.
[[nodiscard]] QString text(const char* source) { return QCoreApplication::translate("velmor::ui::MainWindow", source); }

// Searches by object name on each call and keeps no pointer. The result is null while the window
// has no such combo box, and callers have to allow for that.
[[nodiscard]] QComboBox* shape_picker(MainWindow& window) {
    return window.findChild<QComboBox*>(QStringLiteral("customShapeCombo"));
}

// Selects the new shape in the picker without its signals, then gives the canvas its outline.
void pick_defined_shape(MainWindow& window, const QString& library_id) {
    QComboBox* picker = shape_picker(window);
    const CustomShapeLibraryEntry* entry = custom_shape_library_of(window).find_entry(library_id);
    if (picker == nullptr || entry == nullptr) {
        return;
    }
    // The picker's user data holds shape ids, not library ids, so the entry is needed to get from
    // one to the other.
    const int index = picker->findData(entry->shape_id, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) {
        const QSignalBlocker blocker(picker);
        picker->setCurrentIndex(index);
    }
    // Runs even when the id was not in the list; the canvas then gets whatever the picker still
    // shows.
    apply_custom_shape_selection(window);
}

// The unit box of a shape: the longer side spans 0 to 1 from the origin; nothing below 1e-6 a side.
[[nodiscard]] std::optional<VectorPath> unit_box_copy(const VectorPath& source) {
    // The normalizing call changes its argument in place, so it works on a copy and leaves the
    // caller's path, which belongs to the panel or the canvas, as it was.
    VectorPath copy = source;
    if (!normalize_custom_shape_path(copy)) {
        return std::nullopt;
    }
    return copy;
}

// What a tool's Create Shape dialog last accepted; lives with the window, never saved.
struct ShapeCreateMemory {
    double width = 100.0;
    double height = 100.0;
    bool from_center = false;
    // Empty until a Rect dialog has been accepted; until then the dialog starts from the
    // options-bar radius.
    std::optional<std::array<double, 4>> radii;  // rectangle only
    int radius_option = 0;                       // the corner radius option the radii were accepted under
};

// A QObject so that the window can own it as a child and findChild can return it. The object name
// set here must stay equal to the one create_memory searches for, or each call would add a new
// holder and the values would be lost.
class ShapeCreateMemories : public QObject {
public:
    explicit ShapeCreateMemories(QObject* parent) : QObject(parent) {
        setObjectName(QStringLiteral("shapeCreateMemories"));
    }
    std::unordered_map<int, ShapeCreateMemory> by_tool;
};

// Creates the holder on first use and, through operator[], a default entry of 100 by 100 for a
// tool not seen before, so the caller needs no check.
[[nodiscard]] ShapeCreateMemory& create_memory(MainWindow& window, CanvasTool tool) {
    auto* memories =
        window.findChild<ShapeCreateMemories*>(QStringLiteral("shapeCreateMemories"), Qt::FindDirectChildrenOnly);
    if (memories == nullptr) {
        memories = new ShapeCreateMemories(&window);
    }
    return memories->by_tool[static_cast<int>(tool)];
}

[[nodiscard]] ShapeToolOptions* shape_options(const MainWindow& window) {
    const OptionsBar* bar = options_bar_of(window);
    return bar != nullptr ? shape_tool_options_of(*bar) : nullptr;
}

[[nodiscard]] bool outside_every_target(const Document& document, QPointF point) {
    // Floor, not a plain cast, which rounds toward zero: a click at x = -0.4 becomes column -1 and
    // counts as outside, where a cast would give 0 and count as inside.
    const int x = static_cast<int>(std::floor(point.x()));
    const int y = static_cast<int>(std::floor(point.y()));
    // With artboards the document's own bounds are not consulted, so a point between two artboards
    // is outside even when it lies within the width and height.
    if (document_has_artboards(document)) {
        return artboard_at(document, x, y) == nullptr;
    }
    // The far edges are exclusive: in a document 800 wide, x = 799.9 floors to 799 and is inside,
    // while x = 800 is outside.
    return x < 0 || y < 0 || x >= document.width() || y >= document.height();
}

}  // namespace

CustomShapeLibrary& custom_shape_library_with_bundled(MainWindow& window) {
    CustomShapeLibrary& library = custom_shape_library_of(window);
    if (library.pack_loaded()) {
        return library;
    }
    library.ensure_bundled_shapes_loaded(QStringLiteral(":/shapes/icon-pack.json"));
    QSettings settings = app_settings();
    // The flag records that the folders were collapsed once. Without it, a folder the user has
    // since opened would be closed again the next time the pack is loaded.
    if (!settings.value(QStringLiteral("shapes/bundledFoldersClosedSeeded"), false).toBool()) {
        const QString key = QStringLiteral("tools/customShapePickerCollapsedFolders");
        QStringList collapsed = settings.value(key).toStringList();
        for (const QString& folder : bundled_custom_shape_folders()) {
            // Folders already listed are skipped, so the list keeps the user's entries and gains
            // no duplicates.
            if (!collapsed.contains(folder, Qt::CaseSensitive)) {
                collapsed.append(folder);
            }
        }
        settings.setValue(key, collapsed);
        settings.setValue(QStringLiteral("shapes/bundledFoldersClosedSeeded"), true);
    }
    return library;
}

void open_custom_shape_manager(MainWindow& window, QWidget* parent) {
    CustomShapeLibrary& library = custom_shape_library_with_bundled(window);
    QComboBox* picker = shape_picker(window);
    const QString current = picker != nullptr ? picker->currentData(Qt::UserRole).toString() : QString();
    const QString chosen = request_custom_shape_manager(parent != nullptr ? parent : &window, library, current);
    const CustomShapeLibraryEntry* entry = library.find_entry(chosen);
    // Fetched again because the manager dialog ran since the first lookup.
    picker = shape_picker(window);
    if (entry != nullptr && picker != nullptr) {
        const int index = picker->findData(entry->shape_id, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0) {
            // Signals stay on here, unlike in pick_defined_shape, so listeners react as they would
            // to a pick by hand.
            picker->setCurrentIndex(index);
        }
    }
}

void refresh_custom_shape_combo(MainWindow& window) {
    if (QComboBox* picker = shape_picker(window)) {
        populate_custom_shape_combo(*picker, custom_shape_library_of(window));
    }
}

void apply_custom_shape_selection(MainWindow& window) {
    if (CanvasWidget* canvas = window.active_canvas()) {
        give_canvas_picked_custom_shape(window, *canvas);
    }
}

void give_canvas_picked_custom_shape(MainWindow& window, CanvasWidget& canvas) {
    QComboBox* picker = shape_picker(window);
    if (picker == nullptr) {
        return;
    }
    const CustomShapeLibraryEntry* entry =
        custom_shape_library_of(window).find_entry_by_shape_id(picker->currentData(Qt::UserRole).toString());
    // The canvas gets its own copy of the path, so later changes to the library entry do not reach
    // it. A picker id without an entry gives the canvas a null outline.
    canvas.set_custom_shape_path(entry != nullptr ? std::make_shared<const VectorPath>(entry->path) : nullptr);
}

void define_custom_shape_from_path(MainWindow& window) {
    const VectorPath* source = resolved_panel_path(window);
    CanvasWidget* canvas = window.active_canvas();
    if ((source == nullptr || source->empty()) && canvas != nullptr) {
        const Document* document = canvas->document();
        // With a single layer and none active there is no doubt which layer is meant, so it is
        // selected before the canvas is asked for its path. With two or more layers nothing is
        // chosen on the user's behalf.
        if (document != nullptr && !document->active_layer_id() && document->layers().size() == 1) {
            canvas->select_only_layer_if_none_active();
        }
        source = canvas->path_edit_target_path();
    }
    if (source == nullptr || source->empty()) {
        window.show_status_error(text("Select a path or shape layer to define a custom shape"));
        return;
    }
    // Done before the name prompt, so a path that is too small is refused without asking for a
    // name. The source pointer is not used after this, so it need not survive the dialog.
    std::optional<VectorPath> path = unit_box_copy(*source);
    if (!path) {
        window.show_status_error(text("The path is too small to define a shape"));
        return;
    }
    CustomShapeLibrary& library = custom_shape_library_of(window);
    // The number is one past the entry count: a library of 12 entries proposes Custom Shape 13.
    // Direction isolates are removed because this text can become the stored name.
    const QString proposed =
        without_direction_isolates(text("Custom Shape %1").arg(static_cast<qsizetype>(library.entries().size()) + 1));
    const std::optional<QString> answer =
        request_define_name(window, QStringLiteral("defineCustomShape"), text("Define Custom Shape"), proposed);
    // No value means the prompt was cancelled. An empty answer is a different case and falls back
    // to the proposed name below.
    if (!answer) {
        window.statusBar()->showMessage(text("Cancelled defining a custom shape"));
        return;
    }
    const QString name = answer->isEmpty() ? proposed : *answer;
    const QString id = library.add_shape(name, *path, QString());
    if (id.isEmpty()) {
        window.show_status_error(text("Could not save the custom shape"));
        return;
    }
    pick_defined_shape(window, id);
    window.statusBar()->showMessage(text("Defined %1 from the path.").arg(name));
}

void define_custom_shape_from_svg_file(MainWindow& window) {
    const QString file = get_open_file_name(
        &window, text("Define Custom Shape from SVG File"), file_dialog_initial_path(QString(), QString()),
        text("SVG Files (*.svg *.svgz);;All Files (*.*)"), nullptr, QStringLiteral("defineCustomShapeSvgFileDialog"));
    if (!file.isEmpty()) {
        (void)define_custom_shape_from_svg_path(window, file);
    }
}

bool define_custom_shape_from_svg_path(MainWindow& window, const QString& file_path) {
    QString error;
    const std::optional<VectorPath> path = custom_shape_path_from_svg_file(file_path, error);
    if (!path) {
        window.show_status_error(error);
        return false;
    }
    // Only the last suffix is dropped, so star.v2.svg is stored as star.v2. A file called just
    // .svg has an empty base and takes the fallback name.
    const QString base = QFileInfo(file_path).completeBaseName();
    const QString name = base.isEmpty() ? text("SVG Shape") : base;
    const QString id = custom_shape_library_of(window).add_shape(name, *path, QString());
    if (id.isEmpty()) {
        window.show_status_error(text("Could not save the custom shape"));
        return false;
    }
    pick_defined_shape(window, id);
    window.statusBar()->showMessage(text("Defined custom shape %1 from the SVG").arg(base));
    return true;
}

LiveShapeParams polygon_live_shape_params(const MainWindow& window, QRectF box, double angle) {
    const CanvasWidget* canvas = window.active_canvas();
    LiveShapeParams params;
    params.kind = LiveShapeKind::polygon;
    if (window.has_active_document()) {
        params.resolution = window.document().print_settings().horizontal_resolution;
    }
    params.left = box.left();
    params.top = box.top();
    params.right = box.left() + box.width();
    params.bottom = box.top() + box.height();
    // Without a canvas the polygon gets five sides and no inset.
    params.polygon_sides = canvas != nullptr ? canvas->polygon_sides() : 5;
    params.star_inset = canvas != nullptr ? canvas->polygon_star_inset() : 0;
    params.polygon_angle = angle;
    if (canvas != nullptr) {
        // Comes last, so the canvas works on parameters whose box, sides, inset and angle are
        // already filled in.
        canvas->apply_polygon_tool_shaping(params);
    }
    return params;
}

void handle_shape_create_requested(MainWindow& window, CanvasTool tool, QPointF point) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !window.has_active_document()) {
        return;
    }
    // Such a click opens no dialog. It clears the selected path anchors as well as the selection.
    if (outside_every_target(window.document(), point)) {
        canvas->clear_path_anchor_selection();
        canvas->run_selection_command(text("Deselect"), [canvas] { canvas->clear_selection(); });
        return;
    }
    ShapeToolOptions* options = shape_options(window);
    const int radius_option = std::max(0, options != nullptr ? options->geometry().shape_corner_radius : 0);
    ShapeCreateMemory& memory = create_memory(window, tool);
    ShapeCreateRequest request;
    request.tool = tool;
    request.width = memory.width;
    request.height = memory.height;
    request.from_center = memory.from_center;
    request.radii.fill(static_cast<double>(radius_option));
    // Remembered radii count only while the options-bar radius is the one they were accepted
    // under. If 5, 5, 0, 0 were accepted at a radius of 10 and the bar now says 20, the dialog
    // opens with 20 in all four corners.
    if (memory.radii && memory.radius_option == radius_option) {
        request.radii = *memory.radii;
    }
    request.sides = canvas->polygon_sides();
    if (tool == CanvasTool::CustomShape) {
        request.custom_shapes = &custom_shape_library_with_bundled(window);
        if (QComboBox* picker = shape_picker(window)) {
            request.custom_shape_id = picker->currentData(Qt::UserRole).toString();
        }
    }
    request.units = window.dialog_field_units();
    const QPointer<CanvasWidget> guard(canvas);
    const std::optional<ShapeCreateSettings> result = request_shape_create_settings(&window, request);
    // Apart from a cancel, the result is dropped when the canvas was destroyed or another one
    // became active meanwhile, since the clicked point belongs to the first canvas.
    if (!result || guard == nullptr || guard != window.active_canvas() || !window.has_active_document()) {
        return;
    }
    // The dialog may have run a nested event loop: look the memory up again.
    ShapeCreateMemory& accepted = create_memory(window, tool);
    accepted.width = result->width;
    accepted.height = result->height;
    accepted.from_center = result->from_center;
    if (tool == CanvasTool::Rect) {
        accepted.radii = result->radii;
        accepted.radius_option = radius_option;
    } else if (tool == CanvasTool::Polygon && result->sides != canvas->polygon_sides()) {
        canvas->set_polygon_sides(result->sides);
        if (options != nullptr) {
            // Passes on the count read back from the canvas, not the dialog's, so the bar shows
            // what the canvas really holds.
            options->take_polygon_sides(canvas->polygon_sides());
        }
        window.schedule_save_tool_settings();
    } else if (tool == CanvasTool::CustomShape && !result->custom_shape_id.isEmpty()) {
        if (QComboBox* picker = shape_picker(window)) {
            const int index =
                picker->findData(result->custom_shape_id, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (index >= 0) {
                // Signals are not blocked: nothing in this function hands the newly picked outline
                // to the canvas, yet it is read from there further down.
                picker->setCurrentIndex(index);
            }
        }
    }
    const QSizeF size(result->width, result->height);
    // For a click at (200, 150) and a size of 100 by 60, the box starts at (150, 120) when drawn
    // from the center and at the click itself otherwise.
    const QPointF origin = result->from_center ? point - QPointF(size.width() / 2.0, size.height() / 2.0) : point;
    const QRectF box(origin, size);
    if (tool == CanvasTool::Rect || tool == CanvasTool::Ellipse) {
        LiveShapeParams params;
        params.kind = tool == CanvasTool::Rect ? LiveShapeKind::rectangle : LiveShapeKind::ellipse;
        params.resolution = window.document().print_settings().horizontal_resolution;
        params.left = box.left();
        params.top = box.top();
        params.right = box.left() + box.width();
        params.bottom = box.top() + box.height();
        const auto& radii = result->radii;
        // One radius above zero is enough to make the shape a rounded rectangle. With all four at
        // zero it stays a plain one and the radii are not passed on.
        if (tool == CanvasTool::Rect && std::any_of(radii.begin(), radii.end(), [](double r) { return r > 0.0; })) {
            params.kind = LiveShapeKind::rounded_rectangle;
            params.corner_radii = radii;
        }
        commit_live_shape(window, std::move(params));
        return;
    }
    if (tool == CanvasTool::Polygon) {
        commit_live_shape(window, polygon_live_shape_params(window, box, -std::numbers::pi / 2.0));
        return;
    }
    // The outline comes from the canvas, not from the dialog's result, so it can still be missing
    // here when nothing was picked.
    const VectorPath* shape = canvas->custom_shape_path();
    if (shape == nullptr || shape->empty()) {
        window.show_status_error(text("Pick a custom shape first"));
        return;
    }
    canvas->commit_custom_shape_drag(box);
}

}  // namespace velmor::ui
