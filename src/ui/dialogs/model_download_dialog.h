#pragma once

// The progress window of a pinned download: what is fetched, from where and
// how far. It shows the job's snapshots and does not drive the job; callers
// connect its rejection to the job's cancel().

#include "ui/shell/model_download.h"

#include <QDialog>
#include <QLabel>

#include <memory>

class QMenu;
class QProgressBar;
class QPushButton;

namespace velmor::ui {

// One line of plain text, elided in the middle to the width it is given;
// its context menu copies the whole link.
class ElidedLinkLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLinkLabel(QWidget* parent);

    void set_link(const QString& link);
    [[nodiscard]] const QString& link() const noexcept { return link_; }
    [[nodiscard]] bool elided() const noexcept { return elided_; }
    void update_text();
    void copy_link() const;
    // The menu the label shows on a right click: "Copy Link".
    [[nodiscard]] std::unique_ptr<QMenu> context_menu();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QString link_;
    bool elided_ = false;
};

// Modal to its parent window; "Cancel" rejects it.
class ModelDownloadDialog : public QDialog {
    Q_OBJECT

public:
    explicit ModelDownloadDialog(QWidget* parent);
    ~ModelDownloadDialog() override;

    void set_heading(const QString& text);
    void set_progress(const ModelDownloadProgress& progress);
    [[nodiscard]] QString heading_text() const;
    [[nodiscard]] QString file_text() const;

private:
    QLabel* heading_ = nullptr;
    QLabel* file_line_ = nullptr;
    ElidedLinkLabel* link_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* copy_ = nullptr;
};

}  // namespace velmor::ui
