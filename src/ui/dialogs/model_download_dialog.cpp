#include "ui/dialogs/model_download_dialog.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmor::ui {

ModelDownloadDialog::ModelDownloadDialog(QWidget* parent) : QDialog(parent) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("Downloading"));
    auto* layout = new QVBoxLayout(this);
    heading_ = new QLabel(this);
    heading_->setObjectName(QStringLiteral("modelDownloadHeading"));
    heading_->setWordWrap(true);
    file_line_ = new QLabel(this);
    file_line_->setObjectName(QStringLiteral("modelDownloadFile"));
    source_line_ = new QLabel(this);
    source_line_->setObjectName(QStringLiteral("modelDownloadSource"));
    source_line_->setTextFormat(Qt::PlainText);
    source_line_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    source_line_->setWordWrap(true);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("modelDownloadProgress"));
    bar_->setRange(0, 1000);
    bar_->setValue(0);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* copy = buttons->addButton(tr("Copy Link"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("modelDownloadCopyLinkButton"));
    copy->setAutoDefault(false);
    QPushButton* cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("modelDownloadCancelButton"));
    connect(copy, &QPushButton::clicked, this, [this] {
        if (!url_.isEmpty()) {
            QGuiApplication::clipboard()->setText(url_.toString());
        }
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(heading_);
    layout->addWidget(file_line_);
    layout->addWidget(source_line_);
    layout->addWidget(bar_);
    layout->addWidget(buttons);
}

ModelDownloadDialog::~ModelDownloadDialog() = default;

void ModelDownloadDialog::set_heading(const QString& text) {
    heading_->setText(text);
}

void ModelDownloadDialog::set_progress(const ModelDownloadProgress& progress) {
    url_ = progress.url;
    const qint64 megabytes = (progress.file_size + 500000) / 1000000;
    file_line_->setText(tr("File %1 of %2: %3 (%4 MB)")
                            .arg(progress.file_index)
                            .arg(progress.file_count)
                            .arg(progress.file_name)
                            .arg(megabytes));
    source_line_->setText(tr("From: %1").arg(progress.url.toDisplayString()));
    bar_->setValue(progress.total > 0 ? static_cast<int>(progress.received * 1000 / progress.total) : 0);
}

}  // namespace velmor::ui
