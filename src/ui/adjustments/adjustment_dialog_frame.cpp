/*
 * Draws and drives a slider whose track shows a colour gradient, and builds the form rows that
 * adjustment dialogs share. The slider uses one track geometry for painting and for turning a
 * mouse position into a value. Rows are tied together by object names: add_slider_row appends
 * "Slider" and "Spin" to the row's name, and row_slider and set_row_value_quietly find the slider
 * again by that name. keep_buttons_last_in_tab_order works on the focus chain as it stands, so it
 * has to run after the dialog's controls exist.
 */
#include "ui/adjustments/adjustment_dialog_frame.h"

#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// Space left of the track; track_width takes off twice this, 11, so the two must change together.
constexpr double kTrackInset = 5.5;
constexpr int kRowTextWidth = 72;

// At least 1, because value_at_x divides by it. A widget 211 wide has a track of 200.
[[nodiscard]] double track_width(int widget_width) noexcept { return std::max(widget_width - 11, 1); }

}  // namespace

void GradientTrackSlider::set_stops(const Stops& stops) {
    if (stops == stops_) {
        return;
    }
    stops_ = stops;
    // Samples of the gradient published as dynamic properties, so its colours can be read without
    // painting. They are refreshed only here, when the stops really change.
    setProperty("velmor.trackStart", QVariant::fromValue(color_at(0.0)));
    setProperty("velmor.trackMiddle", QVariant::fromValue(color_at(0.5)));
    setProperty("velmor.trackEnd", QVariant::fromValue(color_at(1.0)));
    update();
}

// Expects stops in ascending position. Outside their span the nearest end colour is answered
// unchanged; between two stops the channels are mixed linearly and the result is opaque. With
// black at 0 and white at 1, position 0.25 gives a quarter of full brightness in each channel.
QColor GradientTrackSlider::color_at(double position) const {
    if (stops_.isEmpty()) {
        return {};
    }
    if (position <= stops_.front().first) {
        return stops_.front().second;
    }
    if (position > stops_.back().first) {
        return stops_.back().second;
    }
    // Finds the first stop at or after the position. Two stops at 0.5 therefore make a hard edge:
    // 0.5 itself gives the first one's colour, anything beyond starts from the second.
    for (qsizetype i = 1; i < stops_.size(); ++i) {
        if (stops_[i].first < position) {
            continue;
        }
        const auto& [p0, c0] = stops_[i - 1];
        const auto& [p1, c1] = stops_[i];
        const double t = p1 > p0 ? (position - p0) / (p1 - p0) : 1.0;
        return QColor::fromRgbF(static_cast<float>(c0.redF() + (c1.redF() - c0.redF()) * t),
                                static_cast<float>(c0.greenF() + (c1.greenF() - c0.greenF()) * t),
                                static_cast<float>(c0.blueF() + (c1.blueF() - c0.blueF()) * t), 1.0F);
    }
    return stops_.back().second;
}

int GradientTrackSlider::value_at_x(double x) const {
    const double t = std::clamp((x - kTrackInset) / track_width(width()), 0.0, 1.0);
    return minimum() + static_cast<int>(std::lround(static_cast<double>(maximum() - minimum()) * t));
}

void GradientTrackSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QSlider::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // Marks the start of the drag for the move and release handlers. It comes before setValue, so
    // listeners to the value change already see the slider as held. The value jumps to the
    // pointer; it does not move by a page step.
    setSliderDown(true);
    setValue(value_at_x(event->position().x()));
    event->accept();
}

void GradientTrackSlider::mouseMoveEvent(QMouseEvent* event) {
    // A move counts as a drag only after a left press handled above.
    if (!isSliderDown()) {
        QSlider::mouseMoveEvent(event);
        return;
    }
    setValue(value_at_x(event->position().x()));
    event->accept();
}

void GradientTrackSlider::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing another button during a drag does not end it; only the left button clears the held
    // state.
    if (!isSliderDown() || event->button() != Qt::LeftButton) {
        QSlider::mouseReleaseEvent(event);
        return;
    }
    setSliderDown(false);
    event->accept();
}

void GradientTrackSlider::paintEvent(QPaintEvent* /*event*/) {
    const ThemePalette& palette = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(0.35);
    }
    const double h = height();
    const double tw = track_width(width());
    const QRectF track(kTrackInset, h / 2.0 - 4.0, tw, 8.0);
    QLinearGradient gradient(track.topLeft(), QPointF(kTrackInset + tw, track.top()));
    if (stops_.isEmpty()) {
        gradient.setColorAt(0.0, palette.slider_groove_bg);
        gradient.setColorAt(1.0, palette.slider_groove_bg);
    } else {
        for (const auto& [position, color] : stops_) {
            // QGradient accepts positions from 0 to 1 only, so a stop outside is drawn at the
            // nearer end.
            gradient.setColorAt(std::clamp(position, 0.0, 1.0), color);
        }
    }
    painter.setPen(QPen(palette.slider_groove_border, 1.0));
    painter.setBrush(gradient);
    painter.drawRoundedRect(track, 3.0, 3.0);
    // Never below 1, so a slider whose minimum equals its maximum does not divide by zero.
    const int range = maximum() - minimum() >= 2 ? maximum() - minimum() : 1;
    // Left edge of the 8-pixel handle, hence the 4 taken off to centre it on the value. At the
    // minimum it is 5.5 − 4 = 1.5, which puts the centre on the track's start.
    const double x = static_cast<double>(value() - minimum()) * tw / range + kTrackInset - 4.0;
    painter.setPen(QPen(hasFocus() ? palette.accent : palette.slider_handle_border, 1.0));
    painter.setBrush(palette.slider_handle_bg);
    painter.drawRoundedRect(QRectF(x, 1.5, 8.0, h - 3.0), 2.0, 2.0);
}

// Both branches give slider and spin box the same names, so later lookups need not know which kind
// of slider the row has.
QSpinBox* add_slider_row(QDialog& dialog, QFormLayout* form, const SliderRowSetup& row) {
    if (row.gradient_track) {
        auto* slider = new GradientTrackSlider(Qt::Horizontal, &dialog);
        slider->setObjectName(row.object_name + QStringLiteral("Slider"));
        slider->setFocusPolicy(Qt::StrongFocus);
        slider->setFixedHeight(20);
        slider->setMinimumWidth(180);
        return add_dialog_slider_spin_row(form, &dialog, row.label, slider, row.object_name + QStringLiteral("Spin"),
                                          row.minimum, row.maximum, row.value, row.suffix, kRowTextWidth);
    }
    return add_dialog_slider_spin_row(form, &dialog, row.label, row.object_name + QStringLiteral("Slider"),
                                      row.object_name + QStringLiteral("Spin"), row.minimum, row.maximum,
                                      row.value, row.suffix, kRowTextWidth);
}

// Collects the tab stops in their present order, moves the button box and its contents to the end,
// then links the list anew. A null `buttons` only drops that grouping.
void keep_buttons_last_in_tab_order(QDialog& dialog, QDialogButtonBox* buttons) {
    QList<QWidget*> others;
    QList<QWidget*> in_box;
    if (buttons != nullptr) {
        in_box.append(buttons);
    }
    // The focus chain is a ring, so the walk ends on coming back to the dialog. Nothing is
    // relinked until it is over.
    for (QWidget* widget = dialog.nextInFocusChain(); widget != nullptr && widget != &dialog;
         widget = widget->nextInFocusChain()) {
        // A spin box's own editor follows its box, which stands for both.
        const bool inner_editor = widget->focusProxy() != nullptr ||
                                  (widget->parentWidget() != nullptr && widget->parentWidget()->focusProxy() == widget);
        // The box itself is skipped because it already heads `in_box`.
        if ((widget->focusPolicy() & Qt::TabFocus) == 0 || widget == buttons || inner_editor) {
            continue;
        }
        if (buttons != nullptr && buttons->isAncestorOf(widget)) {
            in_box.append(widget);
        } else {
            others.append(widget);
        }
    }
    auto* first = qobject_cast<QWidget*>(dialog.property("velmor.firstTabControl").value<QObject*>());
    // Without the property, or if it names a widget that was not collected, the index is −1 and
    // the order stays.
    const qsizetype at = first != nullptr ? others.indexOf(first) : -1;
    if (at > 0) {
        // Rotating keeps the cyclic order: A, B, C with C first becomes C, A, B.
        std::rotate(others.begin(), others.begin() + at, others.end());
    }
    others.append(in_box);
    for (qsizetype i = 1; i < others.size(); ++i) {
        // Each call places one widget after its predecessor, so the pairs must be linked from
        // front to back.
        QWidget::setTabOrder(others[i - 1], others[i]);
    }
}

// With two widgets both keep their natural width and the stretch pushes them to opposite ends; a
// single one fills the row. The layout has no parent yet, so the caller must add it to one. The
// 5-pixel left margin recurs in the other rows built below and keeps their left edges equal.
QHBoxLayout* track_aligned_row(QWidget* first, QWidget* second) {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(5, 0, 0, 0);
    if (second != nullptr) {
        row->addWidget(first, 0);
        row->addStretch(1);
        row->addWidget(second, 0);
    } else {
        row->addWidget(first, 1);
    }
    return row;
}

void insert_track_aligned_form_row(QFormLayout* form, const QString& label, QWidget* field) {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(5, 0, 0, 0);
    row->addWidget(field, 1);
    // Always inserts at the top, so several calls end up in reverse order.
    form->insertRow(0, label, row);
    // QFormLayout sets a buddy by itself only for a widget field, and here the field is a layout.
    // An empty label text creates no label, hence the null check.
    if (QLayoutItem* item = form->itemAt(0, QFormLayout::LabelRole); item != nullptr) {
        if (auto* caption = qobject_cast<QLabel*>(item->widget())) {
            caption->setBuddy(field);
        }
    }
}

// Measures the translated texts, so the width follows the language in use. The temporary labels
// are children of `parent` to take on its font and style, and need polishing before sizeHint
// reflects them.
int preset_caption_column_width(QWidget* parent) {
    int widest = 0;
    for (const char* text : {"Preset:", "Edit:", "Hue:", "Saturation:", "Lightness:"}) {
        QLabel label(QCoreApplication::translate("QObject", text), parent);
        label.ensurePolished();
        widest = std::max(widest, label.sizeHint().width());
    }
    return std::max(widest, 0);
}

// The widgets belong to the dialog, but the form has no parent, so the caller must install it in a
// layout. `area` starts empty, with `area_layout` ready for the caller's controls.
PresetRows make_preset_rows(QDialog& dialog, const QString& prefix) {
    PresetRows rows;
    rows.form = new QFormLayout;
    rows.form->setContentsMargins(0, 0, 0, 0);
    rows.form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto* caption = new QLabel(QCoreApplication::translate("QObject", "Preset:"), &dialog);
    caption->setObjectName(prefix + QStringLiteral("PresetLabel"));
    caption->setMinimumWidth(preset_caption_column_width(&dialog));
    rows.combo = new QComboBox(&dialog);
    rows.combo->setObjectName(prefix + QStringLiteral("PresetCombo"));
    caption->setBuddy(rows.combo);
    auto* combo_row = new QHBoxLayout;
    combo_row->setContentsMargins(5, 0, 0, 0);
    combo_row->addWidget(rows.combo, 1);
    rows.form->addRow(caption, combo_row);
    rows.area = new QWidget(&dialog);
    rows.area->setObjectName(prefix + QStringLiteral("PresetArea"));
    rows.area_layout = new QHBoxLayout(rows.area);
    rows.area_layout->setContentsMargins(0, 0, 0, 0);
    auto* area_row = new QHBoxLayout;
    area_row->setContentsMargins(5, 0, 0, 0);
    area_row->addWidget(rows.area, 1);
    // The blank label fills the caption column, so the area lines up under the combo box.
    rows.form->addRow(new QLabel(&dialog), area_row);
    return rows;
}

// Searches all descendants of the dialog; null when the row does not exist.
QSlider* row_slider(QDialog& dialog, const QString& row_object_name) {
    return dialog.findChild<QSlider*>(row_object_name + QStringLiteral("Slider"));
}

// Sets both controls because blocked signals keep either from updating the other. Listeners hear
// nothing, so a caller that needs a refresh must start it. The slider still repaints, since that
// does not depend on its signals.
void set_row_value_quietly(QDialog& dialog, const QString& row_object_name, QSpinBox* spin, int value) {
    if (QSlider* slider = row_slider(dialog, row_object_name)) {
        const QSignalBlocker quiet(slider);
        slider->setValue(value);
    }
    if (spin != nullptr) {
        const QSignalBlocker quiet(spin);
        spin->setValue(value);
    }
}

}  // namespace velmor::ui
