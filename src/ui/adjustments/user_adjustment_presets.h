#pragma once

// Where the person's own adjustment presets live (one file per preset, one
// folder per kind), how a preset name becomes a safe file name, and the
// folder's listing. GUI thread; nothing here creates a folder.

#include <QString>

#include <vector>

namespace velmor::ui {

enum class AdjustmentPresetKind : int {
    hue_saturation = 0,
    levels = 1,
    curves = 2,
    black_white = 3,
};

struct UserAdjustmentPreset {
    QString name;  // the file name without its last suffix
    QString path;  // absolute
};

// "ahu", "alv", "acv", "blw"; empty for any other value.
[[nodiscard]] QString adjustment_preset_suffix(AdjustmentPresetKind kind);
// The file dialog filter, translated; empty for any other value.
[[nodiscard]] QString adjustment_preset_file_filter(AdjustmentPresetKind kind);
// "VELMOR_ADJUSTMENT_PRESETS_DIR", else the application data folder +
// "/adjustment-presets", then the kind's subfolder; empty without a root.
[[nodiscard]] QString user_adjustment_presets_directory(AdjustmentPresetKind kind);
// Readable files of the kind's suffix (any case), by name ignoring case, then by code units.
[[nodiscard]] std::vector<UserAdjustmentPreset> user_adjustment_presets(AdjustmentPresetKind kind);
// The file for a preset name: unsafe characters made "_", spaces and dots
// trimmed, cut to 120 code units, device names prefixed with "_". Empty for
// an unusable name or when there is no folder.
[[nodiscard]] QString user_adjustment_preset_path(AdjustmentPresetKind kind, const QString& name);

}  // namespace velmor::ui
