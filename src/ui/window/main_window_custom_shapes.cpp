#include "ui/window/main_window_custom_shapes.h"

#include <QComboBox>
#include <QFileInfo>
#include <QSettings>
#include <QStatusBar>

#include <memory>

#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/paths/main_window_paths.h"
#include "ui/presets/custom_shape_combo.h"
#include "ui/presets/custom_shape_library.h"
#include "ui/presets/custom_shape_manager_dialog.h"
#include "ui/shell/localization.h"
#include "ui/shell/preferences.h"
#include "ui/window/define_presets.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_layers.h"

namespace velmor::ui {

namespace {

[[nodiscard]] QString text(const char* source) { return QCoreApplication::translate("velmor::ui::MainWindow", source); }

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
    const int index = picker->findData(entry->shape_id, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) {
        const QSignalBlocker blocker(picker);
        picker->setCurrentIndex(index);
    }
    apply_custom_shape_selection(window);
}

// The unit box of a shape: the longer side spans 0 to 1 from the origin; nothing below 1e-6 a side.
[[nodiscard]] std::optional<VectorPath> unit_box_copy(const VectorPath& source) {
    VectorPath copy = source;
    if (!normalize_custom_shape_path(copy)) {
        return std::nullopt;
    }
    return copy;
}

}  // namespace

CustomShapeLibrary& custom_shape_library_with_bundled(MainWindow& window) {
    CustomShapeLibrary& library = custom_shape_library_of(window);
    if (library.pack_loaded()) {
        return library;
    }
    library.ensure_bundled_shapes_loaded(QStringLiteral(":/shapes/icon-pack.json"));
    QSettings settings = app_settings();
    if (!settings.value(QStringLiteral("shapes/bundledFoldersClosedSeeded"), false).toBool()) {
        const QString key = QStringLiteral("tools/customShapePickerCollapsedFolders");
        QStringList collapsed = settings.value(key).toStringList();
        for (const QString& folder : bundled_custom_shape_folders()) {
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
    picker = shape_picker(window);
    if (entry != nullptr && picker != nullptr) {
        const int index = picker->findData(entry->shape_id, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0) {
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
    QComboBox* picker = shape_picker(window);
    CanvasWidget* canvas = window.active_canvas();
    if (picker == nullptr || canvas == nullptr) {
        return;
    }
    const CustomShapeLibraryEntry* entry =
        custom_shape_library_of(window).find_entry_by_shape_id(picker->currentData(Qt::UserRole).toString());
    canvas->set_custom_shape_path(entry != nullptr ? std::make_shared<const VectorPath>(entry->path) : nullptr);
}

void define_custom_shape_from_path(MainWindow& window) {
    const VectorPath* source = resolved_panel_path(window);
    CanvasWidget* canvas = window.active_canvas();
    if ((source == nullptr || source->empty()) && canvas != nullptr) {
        const Document* document = canvas->document();
        if (document != nullptr && !document->active_layer_id() && document->layers().size() == 1) {
            canvas->select_only_layer_if_none_active();
        }
        source = canvas->path_edit_target_path();
    }
    if (source == nullptr || source->empty()) {
        window.show_status_error(text("Select a path or shape layer to define a custom shape"));
        return;
    }
    std::optional<VectorPath> path = unit_box_copy(*source);
    if (!path) {
        window.show_status_error(text("The path is too small to define a shape"));
        return;
    }
    CustomShapeLibrary& library = custom_shape_library_of(window);
    const QString proposed =
        without_direction_isolates(text("Custom Shape %1").arg(static_cast<qsizetype>(library.entries().size()) + 1));
    const std::optional<QString> answer =
        request_define_name(window, QStringLiteral("defineCustomShape"), text("Define Custom Shape"), proposed);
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

}  // namespace velmor::ui
