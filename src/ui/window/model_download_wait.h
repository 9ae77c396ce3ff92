#pragma once

// One model file family downloaded while the window waits: with a progress
// dialog that Cancel or closing stops, or with user input held back and the
// progress in the status bar or, for a script's run, nowhere. GUI thread.

#include <QString>

#include <functional>
#include <vector>

#include "ui/shell/model_download.h"

class QWidget;

namespace velmor::ui {

class MainWindow;

struct ModelDownloadWait {
    std::vector<DownloadableModelFile> files;
    // The heading for the bytes received so far.
    std::function<QString(qint64 received)> heading;
    QString dialog_object_name;
    QString dialog_title;
    bool show_dialog = true;
    bool show_status = true;          // without the dialog: the heading in the status bar
    QWidget* parent = nullptr;        // the window when null
    std::function<void()> tick;       // every 200 ms while waiting; may be empty
    std::function<void()> progressed; // at every progress report; may be empty
    // Asked every 50 ms; true cancels the job. May be empty.
    std::function<bool()> stop_requested;
};

// The job's result once it ended.
[[nodiscard]] ModelDownloadResult wait_for_model_download(MainWindow& window, const ModelDownloadWait& wait);

}  // namespace velmor::ui
