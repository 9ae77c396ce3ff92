#pragma once

// Pieces the two camera raw dialogs share: an event filter that hands events
// to a function, slider rows in a form, and the zoom row under the preview.
// GUI thread only.

#include <QObject>
#include <QString>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QDialog;
class QEvent;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QSlider;

namespace velmor::ui {

class ZoomableImagePreview;

// True from the function swallows the event.
class CallbackEventFilter : public QObject {
public:
    using Function = std::function<bool(QObject*, QEvent*)>;
    explicit CallbackEventFilter(Function function, QObject* parent = nullptr);
    ~CallbackEventFilter() override;
    void clear() { function_ = nullptr; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Function function_;
};

struct SliderRow {
    QSlider* slider = nullptr;
    QLabel* label = nullptr;  // the form's label of the row
    QLabel* value = nullptr;  // named after the slider, with "Value"
};

// A horizontal slider (minimum width 170) and its value label in one line of
// the form; `value_width` fixes the label's width, otherwise it is a minimum.
SliderRow add_slider_row(QFormLayout& form, const QString& label, const QString& name, int minimum, int maximum,
                         int value_width, bool fixed_width);

// Appends `hint` after a line feed to each widget's tooltip (or sets it) and
// installs the filter on the slider, its label and its value label.
void add_row_click_hint(const SliderRow& row, const QString& hint, QObject* filter);

// The preset zoom factors of the raw dialogs' zoom box.
inline constexpr std::array<double, 11> kPreviewZoomPresets = {0.125, 0.25, 1.0 / 3.0, 0.5, 2.0 / 3.0, 1.0,
                                                               2.0,   3.0,  4.0,       8.0, 16.0};

// "%1%" in the regional number format: no decimals within 0.05 of a whole
// percentage, else one (0.125 → "12.5%").
[[nodiscard]] QString format_zoom_percent(double zoom);

// The zoom box, "100%", "Fit" and "Scrubby Zoom" (remembered in
// "imports/rawDevelopScrubbyZoom"), named `prefix` + "ZoomCombo",
// "Zoom100Button", "ZoomFitButton" and "ScrubbyZoomCheck". Return or Enter in
// the box is consumed, so it never presses the dialog's default button.
class RawZoomRow : public QObject {
public:
    RawZoomRow(QDialog& dialog, QHBoxLayout& row, ZoomableImagePreview& preview, const QString& prefix);
    ~RawZoomRow() override;
    // Drops the callbacks into the dialog before its widgets go.
    void detach();
    void sync();

private:
    void text_entered();

    QComboBox* combo_ = nullptr;
    ZoomableImagePreview* preview_ = nullptr;
    CallbackEventFilter* key_filter_ = nullptr;
};

}  // namespace velmor::ui
