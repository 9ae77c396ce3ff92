#pragma once

// The modal Export for Web dialog: the document encoded in the web formats
// with the real encoded sizes, refreshed 200 ms after each change by the
// preview engine's two background lanes, compared with the unencoded picture
// in one to four panes, animations played, presets kept. It answers the
// accepted settings, their job and, when the engine still holds it, the
// encoded file. GUI thread only.

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "ui/export/web_export.h"
#include "ui/export/web_export_settings.h"

class QFormLayout;
class QGroupBox;
class QWidget;

namespace velmor::ui {

struct WebExportDialogResult {
    WebExportSettings settings;
    WebExportJob job;
    // The file the preview showed; empty when the engine no longer held it,
    // and then the caller encodes the job itself.
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::vector<std::string> warnings;
};

// Empty when the document is null or has no pixels, when the dialog was
// cancelled, or when the window runs unattended (nothing shown).
[[nodiscard]] std::optional<WebExportDialogResult> request_web_export(QWidget* parent,
                                                                      std::shared_ptr<const Document> document,
                                                                      const std::optional<WebExportOpening>& opening);

// The form every settings group of the dialog lays out with.
QFormLayout* make_form(QGroupBox* group);

}  // namespace velmor::ui
