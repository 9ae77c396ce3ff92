#pragma once

// The progress window of a pinned download: what is read, from where, how far.

#include "ui/shell/model_download.h"

#include <QDialog>

class QLabel;
class QProgressBar;

namespace velmor::ui {

// Window-modal; "Cancel" rejects it, "Copy Link" copies the address read.
class ModelDownloadDialog : public QDialog {
    Q_OBJECT

public:
    explicit ModelDownloadDialog(QWidget* parent);
    ~ModelDownloadDialog() override;

    void set_heading(const QString& text);
    void set_progress(const ModelDownloadProgress& progress);

private:
    QLabel* heading_ = nullptr;
    QLabel* file_line_ = nullptr;
    QLabel* source_line_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QUrl url_;
};

}  // namespace velmor::ui
