#pragma once

// One image from a scanner through the system's scanner interface (SANE
// here): a sheet on the editor window lists the scanners, and its Scan button
// writes the image as a PNG file into the temporary folder. The callback runs
// exactly once on the GUI thread, later, or before the call returns when the
// sheet cannot be shown; every other file the scan left behind is removed.
// With no scanner the request fails with SANE's reason. GUI thread.

#include <QString>

#include <functional>

class QWidget;

namespace velmor::ui {

// no_device belongs to the other scanner sources: no scanner was found.
enum class ScannerAcquireStatus : int { acquired = 0, cancelled = 1, no_device = 2, failed = 3 };

struct ScannerAcquireResult {
    ScannerAcquireStatus status = ScannerAcquireStatus::failed;
    QString path;          // the scanned image for acquired: a temporary file the receiver owns
    QString error;         // the message for failed
    double resolution_x = 0.0;  // pixels per inch; 0 when the scanner named none
    double resolution_y = 0.0;
};

// Returns at once; nothing happens when `done` is empty.
void acquire_image_from_scanner_async(QWidget* parent, std::function<void(ScannerAcquireResult)> done);

}  // namespace velmor::ui
