#pragma once

// The crop tool's preset vocabulary: the mode rows, Original Ratio, the
// built-in ratios, size templates from the new-document presets, the user's
// own presets (stored as JSON in the application settings) and the save and
// delete commands; which row matches a crop state. GUI thread only.

#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace velmor::ui {

inline constexpr const char *kUserPresetsKey = "tools/cropUserPresets";

struct CropUserPreset {
    QString id;  // "user-" and a decimal number
    QString name;
    bool size = false;  // a pixel size, else a ratio
    QSizeF value;
};

// What a menu row does; the number is what the menu stores in each item.
enum CropPresetRowKind : int {
    ratio_row = 0,
    size_row = 1,
    original_ratio_row = 2,
    builtin_ratio_row = 3,
    template_size_row = 4,
    user_ratio_row = 5,
    user_size_row = 6,
    save_preset_row = 7,
    delete_preset_row = 8,
};

struct CropPresetRow {
    int kind = ratio_row;
    QString label;
    QSizeF value{-1.0, -1.0};  // (−1, −1) for rows without one
    QString user_id;
    bool separator_before = false;
};

struct CropPresetState {
    bool size_mode = false;
    QSizeF ratio;
    std::optional<QSize> box_size;  // while a crop session runs
    QSize document_size{-1, -1};
};

// Invalid elements are dropped; sizes are whole pixels in 1..30000, ratio parts
// at most 10000.
[[nodiscard]] std::vector<CropUserPreset> load_crop_user_presets();
// An empty list removes the key.
void store_crop_user_presets(const std::vector<CropUserPreset> &presets);
// Appends a preset under the next unused number; answers its id.
QString add_crop_user_preset(const QString &name, bool size, QSizeF value);
bool remove_crop_user_preset(const QString &id);
[[nodiscard]] const std::vector<QString> &crop_size_template_ids();
[[nodiscard]] std::vector<CropPresetRow> crop_preset_rows();
// The row index matching the state; −1 for none.
[[nodiscard]] int crop_preset_row_for_state(const std::vector<CropPresetRow> &rows, const CropPresetState &state);
// The size reduced by the greatest common divisor; (−1, −1) for an empty size.
[[nodiscard]] QSizeF crop_original_ratio(QSize size);
[[nodiscard]] QString crop_size_preset_name(QSize size);
[[nodiscard]] QString crop_ratio_preset_name(QSizeF ratio);
// Two decimals without trailing zeros or point: 1.50 gives 1.5, 16.00 gives 16.
[[nodiscard]] QString trimmed_number(double value);

}  // namespace velmor::ui
