#pragma once

// Invisible watermarks in the main window: the background check of newly
// opened documents with its status-bar indicator and "Watermark Found"
// notice, the watermark a save asks for, the watermark models' download and
// removal, and Image > Add Invisible Watermark with its checks. The running
// checks are kept per window; only the scan itself leaves the GUI thread,
// on a tracked background worker that reports back by one queued call.
// GUI thread only.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ai/trustmark.h"
#include "ui/file_info/watermark_report.h"

class QWidget;

namespace velmor::ui {

class MainWindow;
struct ImageSaveOptions;

// What the background check hands back: one display line per watermark found.
struct OpenWatermarkCheckResult {
    QStringList found;
};

// Nothing when the check on open is off, the window is unattended or no
// session has the id. A running check of the same session is replaced.
void start_open_watermark_check(MainWindow& window, std::int64_t session_id);
void cancel_open_watermark_check(MainWindow& window, std::int64_t session_id);
[[nodiscard]] bool open_watermark_check_running(MainWindow& window, std::int64_t session_id);
void refresh_watermark_check_indicator(MainWindow& window);
// Non-modal, deletes itself when closed.
void show_watermark_found_notice(MainWindow& window, std::int64_t session_id, const QString& file_name,
                                 const QStringList& found);

// The watermark a save to `extension` adds, asking in mode "ask" unless
// `asking_forbidden`.
[[nodiscard]] std::optional<SaveWatermark> watermark_for_save(MainWindow& window, const QString& extension,
                                                              const ImageSaveOptions& options,
                                                              bool asking_forbidden);

bool download_watermark_models(MainWindow& window, bool show_dialog, const std::function<void()>& tick,
                               QString* error, QWidget* parent);
bool delete_watermark_models(MainWindow& window, QString* error);

// Empty when the active layer can carry a watermark.
[[nodiscard]] QString invisible_watermark_target_problem(MainWindow& window);
bool apply_invisible_watermark(MainWindow& window, trustmark::Schema schema, const std::vector<std::uint8_t>& bits,
                               float strength, QString* error);
void add_invisible_watermark(MainWindow& window);

}  // namespace velmor::ui
