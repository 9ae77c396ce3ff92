#pragma once

// The intensity of a 32-bit document's paint colour, in photographic stops
// (+1 doubles the light): a number box, seven preview swatches from three
// stops darker to three brighter, and either a readout of the linear values
// (compact form) or a slider and three editable linear fields (dialog form).
// It reports edits by signal and never applies a colour; the owner sets the
// shown colour back with set_color. GUI thread only.

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <array>

#include "core/model/sample_access.h"

class QDialog;
class QDoubleSpinBox;
class QHBoxLayout;
class QLabel;
class QSlider;

namespace velmor::ui {

class HdrStopPreviewStrip : public QWidget {
    Q_OBJECT

public:
    HdrStopPreviewStrip(bool compact, QWidget* parent = nullptr);

    void set_color(const HdrColor& color);
    // Invalid outside -3 ... 3.
    [[nodiscard]] QRect swatch_rect(int offset) const;
    [[nodiscard]] QColor swatch_color(int offset) const;
    [[nodiscard]] int label_height() const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    void offset_clicked(int offset);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool compact_;
    HdrColor color_;
};

class HdrColorControls : public QWidget {
    Q_OBJECT

public:
    enum class Form { Dialog = 0, Compact = 1 };
    static constexpr std::array<int, 7> kPreviewOffsets{-3, -2, -1, 0, 1, 2, 3};

    HdrColorControls(Form form, QWidget* parent = nullptr);

    // The base without alpha and the clamped intensity; emits nothing.
    void set_color(const QColor& base, double intensity_stops);
    [[nodiscard]] std::array<double, 3> linear() const noexcept { return hdr_linear_color(color_); }
    [[nodiscard]] double intensity() const noexcept { return color_.intensity_stops; }
    [[nodiscard]] QColor base_color() const { return base_; }
    // Red, green or blue; null for other indices and in the compact form.
    [[nodiscard]] QDoubleSpinBox* linear_spin(int index) const;
    [[nodiscard]] HdrStopPreviewStrip* preview_strip() const noexcept { return strip_; }
    // The caption and the strip take the swatch column's width, the grid starts at the picker column.
    void follow_columns(QWidget* swatch_column, QWidget* picker_column);
    void retranslate();
    void refresh();
    void fit_columns();
    // Rounded to hundredths and clamped; emits intensity_changed when it changes.
    void take_intensity(double stops);
    void take_linear_fields();

signals:
    void intensity_changed(double stops);
    void linear_color_entered(const QColor& base, double stops);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Form form_;
    QColor base_ = QColor(0, 0, 0);
    HdrColor color_;
    QLabel* caption_ = nullptr;
    QLabel* intensity_label_ = nullptr;
    QLabel* stops_label_ = nullptr;
    QLabel* linear_label_ = nullptr;
    QSlider* slider_ = nullptr;
    QDoubleSpinBox* intensity_spin_ = nullptr;
    std::array<QLabel*, 3> channel_labels_{};
    std::array<QDoubleSpinBox*, 3> linear_spins_{};
    QLabel* readout_ = nullptr;
    HdrStopPreviewStrip* strip_ = nullptr;
    QHBoxLayout* caption_row_ = nullptr;
    QPointer<QWidget> swatch_column_;
    QPointer<QWidget> picker_column_;
    bool columns_seen_ = false;
};

// Dialog-form controls, hidden, placed above the dialog's button box (or at
// the end of its layout) and fitted to its picker's two columns.
HdrColorControls* add_hdr_color_controls(QDialog& dialog);

}  // namespace velmor::ui
