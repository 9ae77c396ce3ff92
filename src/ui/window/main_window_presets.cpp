// The window's preset libraries.

#include <optional>
#include <utility>

#include "core/process/startup_trace.h"
#include "core/color/builtin_gradient_presets.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/presets/gradient_library.h"
#include "ui/presets/pattern_library.h"
#include "ui/shell/preferences.h"
#include "ui/window/library_preloads.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Creates the window's gradient and pattern libraries on first use and returns the same object on
// later calls. Both are children of the window, which deletes them. Each getter also deals with
// the built-in presets, guided by a stored version number that is read before anything is
// restored. Patterns may already have been loaded ahead of time, in which case the getter takes
// over that result and announces it once the window is listening.
constexpr const char* kDefaultGradientsVersionKey = "gradients/defaultGradientsVersion";

// Drops alpha. The QColor getters return 0 to 255, so the casts lose nothing.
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
    // Without an active canvas there are no colors to take, and the library keeps its own preview
    // colors. Later calls return above, so this sets just the starting colors.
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
    if (pattern_library_ != nullptr) {
        return *pattern_library_;
    }
    // Times the creation alone, as later calls have already returned.
    const startup_trace::Scope trace("mw.lib.patterns");
    const int version = stored_default_pattern_version();
    int restored = 0;
    if (std::optional<PatternLibraryLoad> preloaded = take_preloaded_patterns(*this)) {
        // The count has to be copied out before the next line moves the load away.
        restored = preloaded->prepare_result;
        pattern_library_ = PatternLibrary::from_load(std::move(*preloaded), this);
    } else {
        pattern_library_ = new PatternLibrary(user_preset_folder("patterns"), this);
        if (version <= kDefaultPatternsVersion) {
            (void)seed_default_patterns(*pattern_library_, version);
        }
    }
    // Queued, since a change may come from inside a command that holds layers.
    connect(pattern_library_, &PatternLibrary::changed, this, &MainWindow::adopt_library_patterns_in_open_documents,
            Qt::QueuedConnection);
    // The worker restored these before the library's signal had listeners.
    if (restored > 0) {
        // The connection above is queued, so open documents adopt the patterns when control is
        // back in the event loop and not inside this getter.
        emit pattern_library_->changed();
    }
    record_default_patterns_version(*pattern_library_, version);
    return *pattern_library_;
}

}  // namespace velmor::ui
