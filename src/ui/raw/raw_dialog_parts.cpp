/*
 * Builds the widgets around a raw preview and turns mouse, key and histogram input into slider
 * values and zoom changes. An event filter hands events to a function, which can ask which slider
 * row was clicked with a modifier held. A histogram drag moves the matching row's slider as if the
 * mouse held it, so it needs the rows set first. The zoom row works in both directions: its
 * controls call the preview, and the preview's zoom callback rewrites the box. That row has to be
 * detached while the preview still exists.
 */
#include "ui/raw/raw_dialog_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

#include "ui/filters/zoomable_image_preview.h"
#include "ui/raw/raw_histogram_widget.h"
#include "ui/shell/themed_style.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

// Read when a zoom row is built and written on every toggle; with another key the user's stored
// choice would no longer be found.
const char* const kScrubbyZoomKey = "imports/rawDevelopScrubbyZoom";

// The context "QObject" has to match the one in the QT_TRANSLATE_NOOP marks below, or those names
// would not be found in the translation.
[[nodiscard]] QString tr(const char* text) { return QCoreApplication::translate("QObject", text); }

}  // namespace

CallbackEventFilter::CallbackEventFilter(Function function, QObject* parent)
    : QObject(parent), function_(std::move(function)) {}

CallbackEventFilter::~CallbackEventFilter() = default;

// An empty function, as clear() leaves it, lets events through to the base class, so a cleared
// filter can stay installed.
bool CallbackEventFilter::eventFilter(QObject* watched, QEvent* event) {
    if (function_ && function_(watched, event)) {
        return true;
    }
    return QObject::eventFilter(watched, event);
}

RawDialogFrame add_raw_dialog_frame(QDialog& dialog, QVBoxLayout& main, const QString& page, const QString& histogram) {
    // The style sheet selects by object name, so the same two strings must name the scroll area
    // and its page below; otherwise they keep their opaque backgrounds.
    const QString scroll_name = page + QStringLiteral("ControlsScroll");
    const QString page_name = page + QStringLiteral("ControlsPage");
    append_themed_style(
        dialog, QStringLiteral("QScrollArea#%1,QWidget#%2 { background: transparent; }").arg(scroll_name, page_name));
    RawDialogFrame frame;
    auto* top = new QHBoxLayout;
    main.addLayout(top, 1);
    frame.preview = new ZoomableImagePreview(&dialog);
    frame.preview->setObjectName(page + QStringLiteral("Preview"));
    frame.preview->setMinimumSize(420, 320);
    // Stretch 1 here against 0 for the scroll area: extra width goes to the preview.
    top->addWidget(frame.preview, 1);
    auto* scroll = new QScrollArea(&dialog);
    scroll->setObjectName(scroll_name);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumWidth(390);
    top->addWidget(scroll, 0);
    auto* column = new QWidget;
    column->setObjectName(page_name);
    frame.controls = new QVBoxLayout(column);
    frame.controls->setContentsMargins(0, 0, 6, 0);
    // The column was made without a parent; the scroll area takes ownership of it here, and the
    // histogram and label follow through the column's layout.
    scroll->setWidget(column);
    frame.histogram = new RawHistogramWidget;
    frame.histogram->setObjectName(histogram + QStringLiteral("Histogram"));
    frame.controls->addWidget(frame.histogram);
    frame.region_label = new QLabel;
    frame.region_label->setObjectName(histogram + QStringLiteral("HistogramRegionLabel"));
    frame.region_label->setAlignment(Qt::AlignCenter);
    // Reserves one line of text, so the controls below do not jump when the label changes between
    // empty and filled.
    frame.region_label->setMinimumHeight(frame.region_label->fontMetrics().height());
    frame.controls->addWidget(frame.region_label);
    return frame;
}

SliderRow add_slider_row(QFormLayout& form, const QString& label, const QString& name, int minimum, int maximum,
                         int value_width, bool fixed_width) {
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(name);
    slider->setRange(minimum, maximum);
    slider->setMinimumWidth(170);
    auto* value = new QLabel;
    value->setObjectName(name + QStringLiteral("Value"));
    if (fixed_width) {
        value->setFixedWidth(value_width);
    } else {
        value->setMinimumWidth(value_width);
    }
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(slider, 1);
    line->addWidget(value, 0);
    form.addRow(label, line);
    // The form creates the row's label itself, so it is looked up afterwards. With an empty label
    // text the form makes none and the pointer is null, which add_row_click_hint allows for.
    return {slider, qobject_cast<QLabel*>(form.labelForField(line)), value};
}

// Meant to run once per row: a second call would append the hint to the tooltip again.
void add_row_click_hint(const SliderRow& row, const QString& hint, QObject* filter) {
    for (QWidget* widget :
         {static_cast<QWidget*>(row.slider), static_cast<QWidget*>(row.label), static_cast<QWidget*>(row.value)}) {
        if (widget == nullptr) {
            continue;
        }
        widget->setToolTip(widget->toolTip().isEmpty() ? hint : widget->toolTip() + QLatin1Char('\n') + hint);
        widget->installEventFilter(filter);
    }
}

// The event type is checked before the cast to QMouseEvent, because other events are different
// classes. Shift and Alt together report alt as true. Qt sends a press before the double-click, so
// with the modifier held a double-click yields two results, the first with double_click false.
std::optional<RowClick> row_click_of(const std::vector<SliderRow>& rows, QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) {
        return std::nullopt;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const Qt::KeyboardModifiers modifiers = mouse->modifiers();
    if (mouse->button() != Qt::LeftButton || !(modifiers & (Qt::ShiftModifier | Qt::AltModifier))) {
        return std::nullopt;
    }
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (rows[row].slider == watched || rows[row].label == watched || rows[row].value == watched) {
            return RowClick{row, (modifiers & Qt::AltModifier) != 0, event->type() == QEvent::MouseButtonDblClick};
        }
    }
    return std::nullopt;
}

// The search covers all descendants, not just direct children, so sliders nested in scroll areas
// count too.
bool any_slider_down(const QWidget& widget) {
    for (const QSlider* slider : widget.findChildren<QSlider*>()) {
        if (slider->isSliderDown()) {
            return true;
        }
    }
    return false;
}

// The order matters: handle and region_text find a row as the region's number minus one, so
// shadows must come first and highlights last.
void HistogramSliderDrag::set_rows(const SliderRow& shadows, const SliderRow& exposure, const SliderRow& highlights) {
    rows_ = {shadows, exposure, highlights};
}

// Start picks the slider and remembers its value; Move and Finish set the value from that start,
// so rounding does not add up over many moves. With a range of -100 to 100, a delta of 0.25 gives
// 0.25 * 200 * 0.5 = 25 steps. A Start that is blocked, or whose slider is missing or disabled,
// leaves slider_ null, and the rest of that drag does nothing.
void HistogramSliderDrag::handle(RawHistogramRegion region, double delta, RawHistogramDragPhase phase, bool blocked) {
    if (phase == RawHistogramDragPhase::Start) {
        const int index = static_cast<int>(region) - 1;
        QSlider* slider = index >= 0 && index < 3 ? rows_[static_cast<std::size_t>(index)].slider : nullptr;
        if (slider != nullptr && slider->isEnabled() && !blocked) {
            slider_ = slider;
            start_ = slider->value();
            region_ = region;
            slider->setSliderDown(true);
        }
    } else if (slider_ != nullptr && !blocked) {
        const int range = slider_->maximum() - slider_->minimum();
        // Far drags can go past either end; QSlider limits the value to its range.
        slider_->setValue(start_ + static_cast<int>(std::lround(delta * range * 0.5)));
    }
    // Runs even when blocked, since a slider left down would keep any_slider_down true.
    if (phase == RawHistogramDragPhase::Finish && slider_ != nullptr) {
        // The members are cleared before setSliderDown(false) emits sliderReleased, so slots run
        // by that signal already find no drag in progress.
        QSlider* released = std::exchange(slider_, nullptr);
        region_ = RawHistogramRegion::None;
        released->setSliderDown(false);  // counts as a release: a quick preview at once
    }
}

// A running drag decides the region. Otherwise it is read back from the property the histogram
// widget publishes, so the text follows the pointer without a separate hover state here. With no
// region, or before set_rows has supplied a value label, the result is empty.
QString HistogramSliderDrag::region_text(const QWidget& histogram) const {
    RawHistogramRegion region = region_;
    if (region == RawHistogramRegion::None) {
        const QString token = histogram.property("rawHistogramRegion").toString();
        for (const RawHistogramRegion r :
             {RawHistogramRegion::Shadows, RawHistogramRegion::Exposure, RawHistogramRegion::Highlights}) {
            if (token == raw_histogram_region_token(r)) {
                region = r;
            }
        }
    }
    // Marked here for translation and translated on use, because a static table would otherwise
    // keep the language of its first use.
    static constexpr std::array<const char*, 3> kNames = {QT_TRANSLATE_NOOP("QObject", "Shadows"),
                                                          QT_TRANSLATE_NOOP("QObject", "Exposure"),
                                                          QT_TRANSLATE_NOOP("QObject", "Highlights")};
    const int index = static_cast<int>(region) - 1;
    if (index < 0 || index > 2 || rows_[static_cast<std::size_t>(index)].value == nullptr) {
        return {};
    }
    return tr("%1: %2").arg(tr(kNames[static_cast<std::size_t>(index)]),
                            rows_[static_cast<std::size_t>(index)].value->text());
}

// A third gives 33.33, which is 0.33 off a whole number, so "33.3%"; 0.9996 gives 99.96, within
// 0.05, so "100%".
QString format_zoom_percent(double zoom) {
    const double percent = zoom * 100.0;
    const int decimals = std::abs(percent - std::round(percent)) <= 0.05 ? 0 : 1;
    return tr("%1%").arg(QLocale().toString(percent, 'f', decimals));
}

RawZoomRow::RawZoomRow(QDialog& dialog, QHBoxLayout& row, ZoomableImagePreview& preview, const QString& prefix)
    : QObject(&dialog), preview_(&preview) {
    combo_ = new QComboBox;
    combo_->setObjectName(prefix + QStringLiteral("ZoomCombo"));
    combo_->setEditable(true);
    // Typed percentages must not join the list: sync matches items by index and expects the
    // presets alone after "Fit".
    combo_->setInsertPolicy(QComboBox::NoInsert);
    combo_->setMinimumContentsLength(9);
    combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo_->setToolTip(tr("Preview zoom. Pick a size or type a percentage."));
    // Zero marks "Fit", since no real zoom is zero; the activated handler tests for it.
    combo_->addItem(tr("Fit"), 0.0);
    for (const double zoom : kPreviewZoomPresets) {
        combo_->addItem(format_zoom_percent(zoom), zoom);
    }
    row.addWidget(combo_);
    auto* zoom_100 = new QPushButton(QStringLiteral("100%"));
    zoom_100->setObjectName(prefix + QStringLiteral("Zoom100Button"));
    zoom_100->setToolTip(tr("Zoom to 100% (1 image pixel = 1 screen pixel)"));
    row.addWidget(zoom_100);
    auto* fit = new QPushButton(tr("Fit"));
    fit->setObjectName(prefix + QStringLiteral("ZoomFitButton"));
    fit->setToolTip(tr("Fit the image in the preview"));
    row.addWidget(fit);
    auto* scrubby = new QCheckBox(tr("Scrubby Zoom"));
    scrubby->setObjectName(prefix + QStringLiteral("ScrubbyZoomCheck"));
    scrubby->setToolTip(tr("Drag left or right on the preview to zoom."));
    scrubby->setChecked(app_settings().value(QLatin1String(kScrubbyZoomKey), false).toBool());
    // The stored choice reaches the preview directly, because the toggled signal is connected
    // further down. That order also keeps loading the setting from writing it back.
    preview_->set_scrubby_zoom(scrubby->isChecked());
    row.addWidget(scrubby);

    // QComboBox emits activated for a choice by the user and not for setCurrentIndex, so sync
    // cannot trigger this handler. The closing sync restores the wording of the box when the same
    // zoom is picked again.
    connect(combo_, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        const double zoom = combo_->itemData(index).toDouble();
        if (zoom > 0) {
            preview_->zoom_to(zoom);
        } else {
            preview_->zoom_to_fit();
        }
        sync();
    });
    // The swallowed key never reaches the line edit, so its editingFinished signal does not fire
    // for it and the text is applied here. The connection below covers leaving the box.
    key_filter_ = new CallbackEventFilter(
        [this](QObject*, QEvent* event) {
            if (event->type() != QEvent::KeyPress) {
                return false;
            }
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Return && key != Qt::Key_Enter) {
                return false;
            }
            text_entered();
            return true;
        },
        this);
    combo_->lineEdit()->installEventFilter(key_filter_);
    connect(combo_->lineEdit(), &QLineEdit::editingFinished, this, [this] { text_entered(); });
    connect(zoom_100, &QPushButton::clicked, this, [this] { preview_->zoom_to(1.0); });
    connect(fit, &QPushButton::clicked, this, [this] { preview_->zoom_to_fit(); });
    connect(scrubby, &QCheckBox::toggled, this, [this](bool on) {
        preview_->set_scrubby_zoom(on);
        app_settings().setValue(QLatin1String(kScrubbyZoomKey), on);
    });
    // Zooming by any other route, such as the wheel or a scrubby drag, has to show in the box as
    // well. The callback captures this object, which is why detach removes it.
    preview_->set_zoom_changed_callback([this] { sync(); });
    sync();
}

RawZoomRow::~RawZoomRow() = default;

// Needs the preview to be alive. Afterwards zooming no longer calls back here, and Return in the
// box passes through the filter unhandled.
void RawZoomRow::detach() {
    preview_->set_zoom_changed_callback(nullptr);
    key_filter_->clear();
}

// Shows the preview's zoom and does not change it. Signals of the box are blocked meanwhile, so
// listeners do not take the update for user input.
void RawZoomRow::sync() {
    const QSignalBlocker blocker(combo_);
    const double zoom = preview_->zoom();
    if (preview_->fit_mode()) {
        combo_->setCurrentIndex(0);
        // The text begins with the "Fit" item's own text, so confirming it unchanged makes
        // text_entered fit the image again.
        combo_->setEditText(tr("Fit (%1%)").arg(std::lround(zoom * 100.0)));
        return;
    }
    for (int i = 1; i < combo_->count(); ++i) {
        // The tolerance lets a rounded entry find its preset: typing 33.3 gives 0.333, which is
        // 0.00033 from one third and selects that item.
        if (std::abs(combo_->itemData(i).toDouble() - zoom) <= 0.0005) {
            combo_->setCurrentIndex(i);
            combo_->setEditText(combo_->itemText(i));
            return;
        }
    }
    // No preset matches, so only the text changes; the current index stays on the last item
    // chosen.
    combo_->setEditText(format_zoom_percent(zoom));
}

void RawZoomRow::text_entered() {
    QString text = combo_->currentText().trimmed();
    if (text.startsWith(combo_->itemText(0), Qt::CaseInsensitive)) {
        preview_->zoom_to_fit();
    } else {
        text = text.remove(QLatin1Char('%')).trimmed();
        bool ok = false;
        // The regional format is tried first, then the plain one with a decimal point, so "12.5"
        // can still be read where the region writes "12,5".
        double number = QLocale().toDouble(text, &ok);
        if (!ok) {
            number = text.toDouble(&ok);
        }
        // Zero, negative numbers and unreadable text leave the zoom alone; the sync below then
        // puts the current zoom back in the box.
        if (ok && number > 0) {
            preview_->zoom_to(number / 100.0);
        }
    }
    sync();
}

}  // namespace velmor::ui
