/*
 * Runs the shape appearance editor in a dialog of its own and hands back the settings the user
 * accepted. The arguments are packed into one options record, the editor is built straight into
 * the dialog, and the dialog is sized before it runs. The body record outlives the run, so the
 * result is read from it after the window has closed.
 */
#include "ui/appearance/shape_appearance_dialog.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

#include <utility>

#include "ui/appearance/shape_appearance_body.h"
#include "ui/dialogs/dialog_utils.h"

namespace velmor::ui {

std::optional<ShapeAppearanceSettings> request_shape_appearance_settings(
    QWidget* parent, std::function<void(const ShapeAppearanceSettings&)> preview, ShapeAppearanceSettings initial,
    ShapeAppearanceSettings defaults, GradientLibrary* gradient_library, PatternLibrary* pattern_library,
    const PatternStore* pattern_store, RgbColor foreground, RgbColor background, const DocumentFieldUnits& units,
    const AppearanceDialogContext<ShapeAppearanceSettings>* context, const ShapeAppearanceShapeSource& shapes) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("shapeAppearanceDialog"));
    ShapeAppearanceBodyOptions options;
    options.on_change = std::move(preview);
    options.settings = std::move(initial);
    options.defaults = std::move(defaults);
    options.gradient_library = gradient_library;
    options.pattern_library = pattern_library;
    options.pattern_store = pattern_store;
    options.foreground = foreground;
    options.background = background;
    options.units = units;
    options.context = context;
    options.shape_library = shapes.library;
    options.open_shape_manager = shapes.open_manager;
    options.mode = 0;
    const ShapeAppearanceBody body = build_shape_appearance_body(dialog, dialog, std::move(options));
    // The parent's screen sets the size limit, the primary screen when there is no parent; if
    // neither exists the body is measured without a limit.
    const QScreen* screen = parent != nullptr ? parent->screen() : nullptr;
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    const QSize size = body.preferred_size(screen, 0);
    if (size.isValid()) {
        dialog.resize(size);
    }
    // Previews already sent are not taken back here.
    if (run_non_modal_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    return body.accepted_settings();
}

}  // namespace velmor::ui
