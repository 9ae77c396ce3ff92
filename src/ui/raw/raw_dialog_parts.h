#pragma once

// Pieces the two camera raw dialogs share: an event filter that hands events
// to a function, slider rows in a form, and the zoom row under the preview.
// GUI thread only.

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "ui/raw/raw_tone.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QEvent;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QSlider;
class QVBoxLayout;
class QWidget;

namespace velmor::ui {

class RawHistogramWidget;
class ZoomableImagePreview;

// The shared upper half of both dialogs: the preview on the left, a scrolled
// column on the right starting with the histogram and its region label.
// Named `page` + "Preview", "ControlsScroll", "ControlsPage" and `histogram`
// + "Histogram", "HistogramRegionLabel".
struct RawDialogFrame {
    ZoomableImagePreview* preview = nullptr;
    QVBoxLayout* controls = nullptr;
    RawHistogramWidget* histogram = nullptr;
    QLabel* region_label = nullptr;
};
RawDialogFrame add_raw_dialog_frame(QDialog& dialog, QVBoxLayout& main, const QString& page, const QString& histogram);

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

// A left press or double-click with Shift or Alt on a row's slider, label or
// value label: the row and what was held. Other events give nothing.
struct RowClick {
    std::size_t row = 0;
    bool alt = false;  // Alt wins over Shift
    bool double_click = false;
};
[[nodiscard]] std::optional<RowClick> row_click_of(const std::vector<SliderRow>& rows, QObject* watched, QEvent* event);

// Any slider below the widget is held down (by the mouse or a histogram drag).
[[nodiscard]] bool any_slider_down(const QWidget& widget);

// A histogram drag moves the slider of the region pressed (Shadows, Exposure
// or Highlights) by half its range across the plot, holding it down
// meanwhile so no refinement starts; the region label names the dragged or
// hovered region with the value label's text ("Exposure: 0.35 EV").
class HistogramSliderDrag {
public:
    void set_rows(const SliderRow& shadows, const SliderRow& exposure, const SliderRow& highlights);
    // `blocked` while the dialog applies or opens.
    void handle(RawHistogramRegion region, double delta, RawHistogramDragPhase phase, bool blocked);
    [[nodiscard]] QString region_text(const QWidget& histogram) const;

private:
    std::array<SliderRow, 3> rows_{};  // shadows, exposure, highlights
    QSlider* slider_ = nullptr;
    int start_ = 0;
    RawHistogramRegion region_ = RawHistogramRegion::None;
};

// One lane of background previews: at most one job runs, and only the newest
// request waits behind it. GUI thread only.
template <typename Work>
struct PreviewLane {
    bool running = false;
    std::optional<Work> current;
    std::optional<Work> pending;

    // `run` starts the work when the lane is idle; otherwise it waits, unless
    // the same work (generation and settings) already runs.
    template <typename Run>
    void submit(const Work& work, const Run& run) {
        if (!running) {
            run(work);
        } else if (!(current && current->generation == work.generation && current->params == work.params)) {
            pending = work;
        }
    }
    void start(const Work& work) {
        running = true;
        current = work;
    }
    void finish() {
        running = false;
        current.reset();
    }
    // The waiting work once the lane is idle again (a delivery may have
    // started another job meanwhile, which the waiting work then follows).
    [[nodiscard]] std::optional<Work> next() { return running ? std::nullopt : std::exchange(pending, std::nullopt); }
};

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
