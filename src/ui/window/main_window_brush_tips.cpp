// The window's brush tip library and the upkeep of its factory tips.

#include <algorithm>
#include <optional>
#include <utility>

#include "core/process/startup_trace.h"
#include "ui/brushes/brush_tip_library.h"
#include "ui/brushes/default_brush_tips.h"
#include "ui/shell/preferences.h"
#include "ui/window/library_preloads.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

constexpr const char* kDefaultTipsVersionKey = "brushes/defaultTipsVersion";

// Whether every factory tip introduced after `version` is in the library, so
// that the version may be recorded without losing a tip that failed to store.
bool holds_default_tips_after(const BrushTipLibrary& library, int version) {
    const std::vector<DefaultBrushTipRecipe> factory_tips = generate_default_brush_tips();
    if (factory_tips.size() != static_cast<std::size_t>(kDefaultBrushTipCount)) {
        return false;
    }
    const QString folder = default_brush_tips_folder_name();
    for (const DefaultBrushTipRecipe& factory_tip : factory_tips) {
        if (factory_tip.version <= version) {
            continue;
        }
        const QString id = default_brush_tip_id(factory_tip);
        const bool present = std::any_of(library.entries().begin(), library.entries().end(), [&](const auto& entry) {
            return entry.id == id || (entry.folder == folder && entry.name == factory_tip.name);
        });
        if (!present) {
            return false;
        }
    }
    return true;
}

}  // namespace

BrushTipLibrary& MainWindow::brush_tip_library() {
    if (brush_tip_library_ != nullptr) {
        return *brush_tip_library_;
    }
    const startup_trace::Scope trace("mw.lib.brush_tips");
    const int version =
        stored_default_asset_version(brush_library_settings(), QLatin1String(kDefaultTipsVersionKey));
    // The preload ran the factory restore on its worker and took the folder's state after it.
    if (std::optional<BrushTipLibraryLoad> preloaded = take_preloaded_brush_tips(*this)) {
        brush_tip_library_ = BrushTipLibrary::from_load(std::move(*preloaded), this);
    } else {
        brush_tip_library_ = new BrushTipLibrary(QString(), this);
        if (version < kDefaultBrushTipsVersion) {
            brush_tip_library_->remove_duplicate_default_tips();
            brush_tip_library_->restore_default_tips(version);
            if (version < 2) {
                brush_tip_library_->apply_default_tip_dynamics();
            }
            brush_tip_library_->note_disk_state();
        }
    }
    if (version < kDefaultBrushTipsVersion) {
        if (holds_default_tips_after(*brush_tip_library_, version)) {
            QSettings settings = brush_library_settings();
            settings.setValue(QLatin1String(kDefaultTipsVersionKey), kDefaultBrushTipsVersion);
        }
    }
    return *brush_tip_library_;
}

}  // namespace velmor::ui
