#include "ui/export/scanner_acquire.h"

#include <QCoreApplication>

#include <utility>

namespace velmor::ui {

void acquire_image_from_scanner_async(QWidget* /*parent*/, std::function<void(ScannerAcquireResult)> done) {
    // No scanner sheet outside macOS: the request ends at once, as the sheet
    // does when it cannot open.
    ScannerAcquireResult result;
    result.status = ScannerAcquireResult::failed;
    result.message = QCoreApplication::translate("QObject", "macOS scanner import requires the Cocoa platform.");
    done(std::move(result));
}

}  // namespace velmor::ui
