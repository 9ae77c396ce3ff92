/*
 * Shows a path through a format string and cuts out its middle when the label is too narrow.
 * set_path() stores the parts and resizeEvent() reacts to a new width; both end in update_text(),
 * which works out text, elision flag and selectability afresh from the stored parts. Copying uses
 * the stored path, so the clipboard gets it whole even while the label shows it shortened.
 */
#include "ui/window/document_path_label.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QResizeEvent>

#include <algorithm>

namespace velmor::ui {

DocumentPathLabel::DocumentPathLabel(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("documentPathLabel"));
    setWordWrap(false);
    setTextFormat(Qt::PlainText);
    // A long path never asks for its width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);
}

void DocumentPathLabel::set_path(const QString& format, const QString& path, const QString& fallback) {
    if (format == format_ && path == path_ && fallback == fallback_) {
        return;
    }
    format_ = format;
    path_ = path;
    fallback_ = fallback;
    setToolTip(path_);
    update_text();
}

void DocumentPathLabel::copy_path() const {
    if (!path_.isEmpty()) {
        QGuiApplication::clipboard()->setText(path_);
    }
}

void DocumentPathLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    update_text();
}

void DocumentPathLabel::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("documentPathLabelMenu"));
    QAction* copy = menu.addAction(QCoreApplication::translate("velmor::ui::MainWindow", "Copy File Path"));
    copy->setEnabled(!path_.isEmpty());
    if (menu.exec(event->globalPos()) == copy) {
        copy_path();
    }
}

void DocumentPathLabel::update_text() {
    if (format_.isEmpty()) {
        elided_ = false;
        if (!text().isEmpty()) {
            setText(QString());
        }
        return;
    }
    const QString full = path_.isEmpty() ? fallback_ : path_;
    QString shown = full;
    if (!path_.isEmpty()) {
        const QFontMetrics metrics(font());
        // The path gets the inner width less the format's fixed text: with 200 pixels and a 40
        // pixel prefix, 160 remain. When the prefix takes everything, std::max still passes a
        // positive width of 1.
        const int prefix = metrics.horizontalAdvance(QString(format_).replace(QStringLiteral("%1"), QString()));
        const int room = contentsRect().width() - prefix;
        shown = metrics.elidedText(path_, Qt::ElideMiddle, std::max(room, 1));
    }
    // The fallback is not shortened, so with an empty path this is false.
    elided_ = shown != full;
    // Selecting is possible only while the full text shows, so a selection cannot pick up a
    // shortened path.
    setTextInteractionFlags(elided_ ? Qt::NoTextInteraction : Qt::TextSelectableByMouse);
    const QString text_now = QString(format_).replace(QStringLiteral("%1"), shown);
    if (text_now != text()) {
        setText(text_now);
    }
}

}  // namespace velmor::ui
