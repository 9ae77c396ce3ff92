#include "ui/window/status_bar_widgets.h"

#include <QCoreApplication>
#include <QResizeEvent>

#include <charconv>
#include <cmath>

namespace velmor::ui {

ZoomStatusBar::ZoomStatusBar(QWidget* parent) : QStatusBar(parent) {
    connect(this, &QStatusBar::messageChanged, this, [this](const QString& text) {
        if (highlight_active_ && text != highlighted_text_) {
            highlight_active_ = false;
            notice_ = false;
            highlighted_text_.clear();
        }
    });
}

void ZoomStatusBar::set_left_widget(QWidget* widget) {
    if (left_widget_ == widget) {
        return;
    }
    if (left_widget_ != nullptr) {
        removeWidget(left_widget_);
    }
    left_widget_ = widget;
    if (widget != nullptr) {
        insertWidget(0, widget);
        widget->show();
    }
}

void ZoomStatusBar::show_error_message(const QString& text) { show_highlighted_message(text, false); }

void ZoomStatusBar::show_notice_message(const QString& text) { show_highlighted_message(text, true); }

void ZoomStatusBar::show_highlighted_message(const QString& text, bool notice) {
    // Stored before the message is shown so that the message-changed handler keeps it.
    highlighted_text_ = text;
    highlight_active_ = true;
    notice_ = notice;
    showMessage(text);
    if (currentMessage() != text) {
        // An empty text clears the message and with it the highlight.
        highlight_active_ = false;
        notice_ = false;
    }
    update();
}

void ZoomStatusBar::resizeEvent(QResizeEvent* event) {
    QStatusBar::resizeEvent(event);
    emit resized();
}

ZoomPercentEdit::ZoomPercentEdit(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("statusZoomEdit"));
    connect(this, &QLineEdit::returnPressed, this, [this] {
        QString typed = text().trimmed();
        if (typed.endsWith(QLatin1Char('%'))) {
            typed.chop(1);
        }
        const QByteArray bytes = typed.trimmed().toUtf8();
        double percent = 0.0;
        const auto [end, error] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), percent);
        if (error == std::errc() && end == bytes.constData() + bytes.size() && std::isfinite(percent) &&
            percent > 0.0) {
            emit zoom_percent_committed(percent);
        }
    });
}

QString ZoomPercentEdit::format_zoom_text(double zoom) {
    const double percent = zoom * 100.0;
    const int decimals = percent < 100.0 ? 2 : (percent < 1000.0 ? 1 : 0);
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(percent * scale) / scale;  // halves away from zero
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, decimals);
    std::string text(buffer, result.ptr);
    if (decimals > 0) {
        while (!text.empty() && text.back() == '0') {
            text.pop_back();
        }
        if (!text.empty() && text.back() == '.') {
            text.pop_back();
        }
    }
    return QString::fromStdString(text) + QLatin1Char('%');
}

StatusDocumentInfoLabel::StatusDocumentInfoLabel(QWidget* parent) : QLabel(parent) {}

void StatusDocumentInfoLabel::set_separators(QWidget* left, QWidget* right) {
    left_separator_ = left;
    right_separator_ = right;
    apply_visibility(!isHidden());
}

void StatusDocumentInfoLabel::apply_visibility(bool visible) {
    setVisible(visible);
    if (left_separator_ != nullptr) {
        left_separator_->setVisible(visible);
    }
    if (right_separator_ != nullptr) {
        right_separator_->setVisible(visible);
    }
}

StatusSelectionInfoLabel::StatusSelectionInfoLabel(QWidget* parent) : QLabel(parent) {}

QString StatusSelectionInfoLabel::tooltip_text() {
    return QCoreApplication::translate(
        "velmor::ui::StatusSelectionInfoLabel",
        "Selection bounds: left edge (X), top edge (Y), width (W) and height (H), in the ruler unit");
}

}  // namespace velmor::ui
