/*
 * Shows a local Markdown file in a text browser that fills a dialog above a row with a close
 * button and a size grip. The constructor builds the empty browser once; load_file then fills it
 * and recolours the links of the loaded document, so it can be called again for another file. The
 * close button ends in QDialog::reject, as the Escape key does.
 */
#include "ui/dialogs/markdown_viewer_dialog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("velmor::ui::MarkdownViewerDialog", text); }

}  // namespace

MarkdownViewerDialog::MarkdownViewerDialog(const QString& title, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("markdownViewerDialog"));
    resize(780, 820);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* content = install_dark_dialog_chrome(*this, outer, title, DialogChromeCloseMode::Close);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    browser_ = new QTextBrowser;
    browser_->setObjectName(QStringLiteral("markdownViewerBrowser"));
    browser_->setOpenExternalLinks(true);
    content->addWidget(browser_, 1);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(8);
    row->addStretch(1);
    auto* close = new QPushButton(tr("Close"));
    close->setObjectName(QStringLiteral("markdownViewerCloseButton"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    row->addWidget(new VisibleSizeGrip(this), 0, Qt::AlignBottom);
    content->addLayout(row);
}

MarkdownViewerDialog::~MarkdownViewerDialog() = default;

bool MarkdownViewerDialog::load_file(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        return false;
    }
    // The source is set before the formatting below, because loading replaces the document's
    // contents together with their character formats.
    browser_->setSource(QUrl::fromLocalFile(path));
    QTextDocument* document = browser_->document();
    document->setDocumentMargin(18);
    QTextCharFormat link_format;
    // The colour is read from the theme here and stored in the text's formats, so it does not
    // follow a later theme change.
    link_format.setForeground(theme().script_accent);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment part = fragment.fragment();
            if (part.isValid() && part.charFormat().isAnchor()) {
                QTextCursor cursor(document);
                cursor.setPosition(part.position());
                // The anchor stays at the start while the position moves, so a fragment at 40 with
                // length 7 selects 40 to 47. Merging changes the foreground alone and keeps the
                // link target.
                cursor.setPosition(part.position() + part.length(), QTextCursor::KeepAnchor);
                cursor.mergeCharFormat(link_format);
            }
        }
    }
    return true;
}

}  // namespace velmor::ui
