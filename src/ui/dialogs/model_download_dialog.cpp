/*
 * Shows the state of a running download: a heading, the current file, its source and a bar.
 * Snapshots come in through set_progress(), which rewrites the parts a snapshot has data for and
 * leaves the other texts as they were. The source goes to a label that keeps the full link apart
 * from the shortened text it displays, so the copy button and the context menu both deliver the
 * full link. Cancelling only rejects the dialog.
 */
#include "ui/dialogs/model_download_dialog.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace velmor::ui {

namespace {

QString dialog_tr(const char* text) { return QCoreApplication::translate("ModelDownloadDialog", text); }

}  // namespace

// The ignored horizontal policy keeps a long link from widening the dialog; the label takes the
// width the layout gives it and shortens its text to fit.
ElidedLinkLabel::ElidedLinkLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLinkLabel::set_link(const QString& link) {
    link_ = link;
    setToolTip(link);
    update_text();
}

// Must run after a change of link or width, as set_link() and resizeEvent() do. A width below 1,
// as before the first layout, counts as 1.
void ElidedLinkLabel::update_text() {
    const int width = std::max(contentsRect().width(), 1);
    const QString shown = fontMetrics().elidedText(link_, Qt::ElideMiddle, width);
    elided_ = shown != link_;
    // Selecting is allowed only while the whole link is shown; otherwise a selection would copy
    // the shortened text with its ellipsis.
    setTextInteractionFlags(elided_ ? Qt::NoTextInteraction : Qt::TextSelectableByMouse);
    // Skipping an equal text avoids a needless layout pass on each resize step.
    if (shown != text()) {
        setText(shown);
    }
}

void ElidedLinkLabel::copy_link() const {
    if (!link_.isEmpty()) {
        QGuiApplication::clipboard()->setText(link_);
    }
}

// The caller owns the menu although the label is its parent: deleting it takes it off the label's
// children, so it is not deleted twice. The entry is greyed out until a link is set.
std::unique_ptr<QMenu> ElidedLinkLabel::context_menu() {
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("modelDownloadLinkMenu"));
    QAction* copy = menu->addAction(dialog_tr("Copy Link"));
    copy->setEnabled(!link_.isEmpty());
    connect(copy, &QAction::triggered, this, [this] { copy_link(); });
    return menu;
}

void ElidedLinkLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    update_text();
}

void ElidedLinkLabel::contextMenuEvent(QContextMenuEvent* event) {
    const std::unique_ptr<QMenu> menu = context_menu();
    menu->exec(event->globalPos());
}

ModelDownloadDialog::ModelDownloadDialog(QWidget* parent) : QDialog(parent) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(dialog_tr("Downloading"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    heading_ = new QLabel(this);
    heading_->setObjectName(QStringLiteral("modelDownloadHeadingLabel"));
    heading_->setWordWrap(true);
    file_line_ = new QLabel(this);
    file_line_->setObjectName(QStringLiteral("modelDownloadFileLabel"));
    file_line_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* from_row = new QHBoxLayout;
    auto* from = new QLabel(dialog_tr("From:"), this);
    from->setObjectName(QStringLiteral("modelDownloadFromLabel"));
    link_ = new ElidedLinkLabel(this);
    link_->setObjectName(QStringLiteral("modelDownloadLinkLabel"));
    from_row->addWidget(from);
    from_row->addWidget(link_, 1);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("modelDownloadProgressBar"));
    // The bar counts thousandths, so byte totals beyond the int range still fit.
    bar_->setRange(0, 1000);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    auto* buttons = new QHBoxLayout;
    copy_ = new QPushButton(dialog_tr("Copy Link"), this);
    copy_->setObjectName(QStringLiteral("modelDownloadCopyLinkButton"));
    // Keeps Enter from pressing this button; the cancel button remains the one Enter reaches.
    copy_->setAutoDefault(false);
    copy_->setEnabled(false);
    auto* cancel = new QPushButton(dialog_tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("modelDownloadCancelButton"));
    buttons->addWidget(copy_);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    connect(copy_, &QPushButton::clicked, link_, &ElidedLinkLabel::copy_link);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(heading_);
    layout->addWidget(file_line_);
    layout->addLayout(from_row);
    layout->addWidget(bar_);
    layout->addLayout(buttons);
    // At least 700 pixels wide, because the link label's ignored width adds nothing useful to the
    // hint.
    const QSize hint = sizeHint();
    resize(std::max(hint.width(), 700), hint.height());
}

ModelDownloadDialog::~ModelDownloadDialog() = default;

void ModelDownloadDialog::set_heading(const QString& text) { heading_->setText(text); }

QString ModelDownloadDialog::heading_text() const { return heading_->text(); }

QString ModelDownloadDialog::file_text() const { return file_line_->text(); }

// A snapshot without a file count or name keeps the file line, and one without a valid source
// keeps the link and the copy button's state. The bar is set each time and falls to 0 while the
// total is unknown.
void ModelDownloadDialog::set_progress(const ModelDownloadProgress& progress) {
    if (progress.file_count > 0 && !progress.file_name.isEmpty()) {
        const double megabytes = static_cast<double>(progress.file_size) / 1000000.0;
        // Megabytes are decimal here: 4300000 bytes show as 4.3 and 52000000 bytes as 52.
        const int decimals = progress.file_size < 10000000 ? 1 : 0;
        file_line_->setText(dialog_tr("File %1 of %2: %3 (%4 MB)")
                                .arg(progress.file_index)
                                .arg(progress.file_count)
                                .arg(progress.file_name, QLocale().toString(megabytes, 'f', decimals)));
    }
    if (progress.source.isValid()) {
        const QString link =
            progress.source.isLocalFile() ? progress.source.toLocalFile() : progress.source.toString();
        link_->set_link(link);
        copy_->setEnabled(!link.isEmpty());
    }
    // Multiplying first keeps the integer division useful: 3 of 12 million bytes give 250, while
    // dividing first would give 0 until the end.
    bar_->setValue(progress.total > 0 ? static_cast<int>(progress.received * 1000 / progress.total) : 0);
}

}  // namespace velmor::ui
