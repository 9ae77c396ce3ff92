#pragma once

// Dividing a scan of several photos: the choices of the Divide Photos
// dialog, the dialog that shows the scan and lets the regions be corrected
// by hand, and the formats it offers. GUI thread.

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "core/edit/photo_extract.h"

class QWidget;

namespace velmor::ui {

enum class DividePhotosExistingFiles : int {
    add = 0,        // numbering continues after the files already in the folder
    overwrite = 1,  // numbering starts at 1; replacing is confirmed once
};

struct DividePhotosSettings {
    int sensitivity = 50;  // 0..100
    PhotoExtractMode extract_mode = PhotoExtractMode::straighten;
    int up_direction = 0;  // where the photos' top edge points: 0 up, 1 right, 2 down, 3 left
    int output = 0;        // 0 open, 1 save to a folder, 2 save and open
    QString folder;
    QString prefix = QStringLiteral("photo_");
    QString format = QStringLiteral("png");
    DividePhotosExistingFiles existing_files = DividePhotosExistingFiles::add;
};

struct DividePhotosFormatChoice {
    QString label;      // translated display name
    QString extension;  // without dot
};

struct DividePhotosDialogResult {
    std::vector<PhotoRegion> regions;  // reading order
    DividePhotosSettings settings;
};

// "dividePhotosDialog" on the scan: detection's regions (kept hand-made
// ones first), the region pane "dividePhotosPreviewPane" and the choices;
// nothing when cancelled, unattended, or for an absent or empty buffer.
[[nodiscard]] std::optional<DividePhotosDialogResult> request_divide_photos(
    QWidget* parent, std::shared_ptr<const PixelBuffer> source, double resolution_dpi,
    const DividePhotosSettings& settings, const std::vector<DividePhotosFormatChoice>& formats);

// The flat export formats a photo can be saved in, without SVG, icons and cursors.
[[nodiscard]] std::vector<DividePhotosFormatChoice> divide_photos_format_choices();

// The settings stored under "dividePhotos/", clamped; `fallback_folder` when none is stored.
[[nodiscard]] DividePhotosSettings stored_divide_photos_settings(const QString& fallback_folder);
void store_divide_photos_settings(const DividePhotosSettings& settings);

// prefix + the number with at least three digits + "." + extension.
[[nodiscard]] QString divide_photo_file_name(const QString& prefix, int number, const QString& extension);

}  // namespace velmor::ui
