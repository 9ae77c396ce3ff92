// The window's preset libraries.

#include <QFileInfo>

#include "core/color/builtin_gradient_presets.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/presets/gradient_library.h"
#include "ui/presets/pattern_library.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

constexpr const char* kDefaultGradientsVersionKey = "gradients/defaultGradientsVersion";

// The folder of the user's own preference file: a connector runs the window
// on a private preference root but keeps the user's libraries, as it keeps
// the brush library.
QString user_preset_folder(const char* kind) {
    const QSettings settings = brush_library_settings();
    return QFileInfo(settings.fileName()).absolutePath() + QLatin1Char('/') + QLatin1String(kind);
}

RgbColor rgb_of(const QColor& color) {
    return RgbColor{static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
                    static_cast<std::uint8_t>(color.blue())};
}

}  // namespace

GradientLibrary& MainWindow::gradient_library() {
    if (gradient_library_ != nullptr) {
        return *gradient_library_;
    }
    gradient_library_ = new GradientLibrary(user_preset_folder("gradients"), this);
    if (const CanvasWidget* canvas = active_canvas()) {
        gradient_library_->set_preview_colors(
            GradientPreviewColors{rgb_of(canvas->primary_color()), rgb_of(canvas->secondary_color())});
    }
    const int version = brush_library_settings().value(QLatin1String(kDefaultGradientsVersionKey), 0).toInt();
    if (version <= 0) {
        gradient_library_->restore_default_gradients(version);
        // Stored only once every built-in gradient is there, so that a
        // failed write is tried again at the next start.
        if (!builtin_gradient_presets().empty() &&
            gradient_library_->has_all_default_gradients_introduced_after(version)) {
            QSettings settings = brush_library_settings();
            settings.setValue(QLatin1String(kDefaultGradientsVersionKey), kBuiltinGradientPresetsVersion);
        }
    }
    return *gradient_library_;
}

PatternLibrary& MainWindow::pattern_library() {
    if (pattern_library_ == nullptr) {
        pattern_library_ = new PatternLibrary(user_preset_folder("patterns"), this);
    }
    return *pattern_library_;
}

}  // namespace velmor::ui
