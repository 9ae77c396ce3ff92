#pragma once

// One image from the system scanner. The scanner sheet is macOS's; on this
// platform every request ends at once, on the GUI thread, with status 3 and
// the reason. GUI thread.

#include <QString>

#include <functional>

class QWidget;

namespace velmor::ui {

struct ScannerAcquireResult {
    enum Status : int { acquired = 0, cancelled = 1, no_scanner = 2, failed = 3 };
    int status = failed;
    QString file_path;  // the scanned image, a temporary file the receiver owns
    QString message;    // why it failed
    double horizontal_dpi = 0.0;  // 0 when not reported
    double vertical_dpi = 0.0;
};

// Returns at once; `done` runs exactly once on the GUI thread.
void acquire_image_from_scanner_async(QWidget* parent, std::function<void(ScannerAcquireResult)> done);

}  // namespace velmor::ui
