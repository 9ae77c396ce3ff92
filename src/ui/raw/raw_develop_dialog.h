#pragma once

// The Develop Raw dialog: a camera raw photo opened from the window is
// developed with the settings last used for it (its ".rawprefs" sidecar),
// previewed quickly and refined in the background while the user changes
// white balance, tone, colour and detail; Open develops it at full quality,
// saves the settings beside it and returns the document. GUI thread only.

#include <QString>

#include <optional>

#include "core/model/document.h"
#include "formats/raw/raw_develop_params.h"

class QWidget;

namespace velmor::ui {

struct RawDevelopResult {
    Document document;  // one pixel layer "Background", RGB, 8 bits
    raw::DevelopParams params;
};

// Nothing on Cancel or when the window runs unattended. Throws
// std::runtime_error when the file cannot be read or decoded at all.
[[nodiscard]] std::optional<RawDevelopResult> run_raw_develop_dialog(QWidget* parent, const QString& path);

}  // namespace velmor::ui
