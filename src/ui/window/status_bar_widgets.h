#pragma once

// The status-bar widgets the main window assembles: the bar that paints its
// message with a flashing highlight and a warning sign for errors and
// notices, the zoom percentage field (typed, scrubbed, wheeled, stepped),
// the document readout that shortens itself to a width budget and the
// selection readout in the ruler unit.
//
// GUI thread only.

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRect>
#include <QStatusBar>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>

#include "ui/dialogs/measurement_unit.h"

class QFocusEvent;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QPaintEvent;
class QResizeEvent;
class QWheelEvent;

namespace velmor {
class Document;
}

namespace velmor::ui {

// Bytes of every layer's pixels and mask pixels, children included, and of
// the saved document channels.
[[nodiscard]] std::uint64_t document_layer_bytes(const Document& document);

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
    void show_highlighted_message(const QString& text, bool notice);
    [[nodiscard]] bool error_message_active() const noexcept { return highlight_active_ && !notice_; }
    [[nodiscard]] bool notice_message_active() const noexcept { return highlight_active_ && notice_; }
    [[nodiscard]] bool error_flash_running() const noexcept { return error_message_active() && flash_timer_.isActive(); }
    [[nodiscard]] bool notice_flash_running() const noexcept {
        return notice_message_active() && flash_timer_.isActive();
    }
    // Places the left widget again.
    void position_left_widget();
    // The warning triangle with its exclamation mark in the square.
    static void paint_warning_icon(QPainter& painter, const QRect& square, bool notice);

    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    void resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> left_widget_;
    QString highlighted_text_;
    bool highlight_active_ = false;
    bool notice_ = false;
    QElapsedTimer flash_clock_;
    QTimer flash_timer_;
};

class ZoomPercentEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit ZoomPercentEdit(QWidget* parent = nullptr);

    // The zoom factor (1.0 = 100 %) as shown: two decimals below 100 %, one
    // below 1000 %, none above, trailing zeros dropped, "." as the decimal
    // point, "%" appended.
    [[nodiscard]] static QString format_zoom_text(double zoom);

    // Shown unless the person is typing into the field.
    void set_display_zoom(double zoom);
    void clear_display();
    [[nodiscard]] const QString& display_text() const noexcept { return display_text_; }
    void refit_to_font();
    [[nodiscard]] int trailing_reserve() const;
    [[nodiscard]] int widest_display_width() const;
    void update_scrub_cursor();
    void commit_editor_text();

signals:
    void zoom_percent_committed(double percent);
    void zoom_step_requested(bool up);
    void zoom_scrub_requested(double factor);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void restore_display_text();

    QString display_text_;
    int wheel_remainder_ = 0;
    bool scrub_pressed_ = false;
    bool scrubbing_ = false;
    int last_x_ = 0;
    int press_x_ = 0;
    bool refitting_ = false;
    // The application focuses a click-focus field before the press arrives:
    // focus taken by that very press still counts as no focus.
    bool focus_from_press_ = false;
};

class StatusDocumentInfoLabel : public QLabel {
    Q_OBJECT

public:
    explicit StatusDocumentInfoLabel(QWidget* parent = nullptr);

    struct Info {
        QStringList parts;
        QString tooltip;
        friend bool operator==(const Info&, const Info&) = default;
    };
    struct ColorContext {
        bool cmyk_proof = false;
        QString proof_profile_description;  // the CMYK working profile while proofing
    };

    // Size, resolution, colour mode and depth; the tooltip adds the colour
    // profile and the memory of the layers.
    [[nodiscard]] static Info describe(const Document& document, const ColorContext& context);
    // No parts hide the label and its separators.
    void set_info(const Info& info);
    // Pixels the window allows; below 1 means no budget.
    void set_width_budget(int pixels);
    [[nodiscard]] int width_budget() const noexcept { return width_budget_; }
    [[nodiscard]] const QStringList& items() const noexcept { return items_; }
    // The two separators are shown and hidden with the label.
    void set_separators(QWidget* left, QWidget* right);
    void apply_visibility(bool visible);
    [[nodiscard]] static QString separator();
    [[nodiscard]] int reserved_text_width() const;
    void update_shown_text();

protected:
    void changeEvent(QEvent* event) override;

private:
    QStringList items_;
    int width_budget_ = 0;
    QPointer<QWidget> left_separator_;
    QPointer<QWidget> right_separator_;
};

class StatusSelectionInfoLabel : public QLabel {
    Q_OBJECT

public:
    explicit StatusSelectionInfoLabel(QWidget* parent = nullptr);

    // "X: %1  Y: %2  W: %3  H: %4" in the unit, corners inclusive.
    [[nodiscard]] static QString describe(const QRect& selection, MeasurementUnit unit, int document_width,
                                          int document_height, double horizontal_ppi, double vertical_ppi);
    [[nodiscard]] static QString tooltip_text();
    // An empty text hides and clears the readout.
    void set_readout(const QString& text);
};

}  // namespace velmor::ui
