#pragma once

// The least of the status-bar widgets the main window assembles: the bar
// that shows error and notice messages, the zoom percentage field and the
// document and selection readouts. Their painting, scrubbing and width
// budgeting come with the status bar's own code.
//
// GUI thread only.

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStatusBar>
#include <QString>

class QResizeEvent;

namespace velmor::ui {

class ZoomStatusBar : public QStatusBar {
    Q_OBJECT

public:
    explicit ZoomStatusBar(QWidget* parent = nullptr);

    // Keeps a widget (null allowed) at the bar's left edge.
    void set_left_widget(QWidget* widget);
    [[nodiscard]] QWidget* left_widget() const noexcept { return left_widget_; }

    // Show the text with no time-out in the error or the notice style; the
    // style lasts until the bar's message changes to another text.
    void show_error_message(const QString& text);
    void show_notice_message(const QString& text);
    [[nodiscard]] bool error_message_active() const noexcept { return highlight_active_ && !notice_; }
    [[nodiscard]] bool notice_message_active() const noexcept { return highlight_active_ && notice_; }

signals:
    void resized();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void show_highlighted_message(const QString& text, bool notice);

    QPointer<QWidget> left_widget_;
    QString highlighted_text_;
    bool highlight_active_ = false;
    bool notice_ = false;
};

class ZoomPercentEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit ZoomPercentEdit(QWidget* parent = nullptr);

    // The zoom factor (1.0 = 100 %) as shown: two decimals below 100 %, one
    // below 1000 %, none above, trailing zeros dropped, "." as the decimal
    // point, "%" appended.
    [[nodiscard]] static QString format_zoom_text(double zoom);

signals:
    void zoom_percent_committed(double percent);
    void zoom_step_requested(bool up);
    void zoom_scrub_requested(double factor);
};

class StatusDocumentInfoLabel : public QLabel {
    Q_OBJECT

public:
    explicit StatusDocumentInfoLabel(QWidget* parent = nullptr);

    // The two separators are shown and hidden with the label.
    void set_separators(QWidget* left, QWidget* right);
    void apply_visibility(bool visible);

private:
    QPointer<QWidget> left_separator_;
    QPointer<QWidget> right_separator_;
};

class StatusSelectionInfoLabel : public QLabel {
    Q_OBJECT

public:
    explicit StatusSelectionInfoLabel(QWidget* parent = nullptr);

    [[nodiscard]] static QString tooltip_text();
};

}  // namespace velmor::ui
