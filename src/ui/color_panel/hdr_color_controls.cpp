/*
 * Shows and edits a colour made of an 8-bit base and an intensity in stops, with a strip of seven
 * swatches, an intensity box and, in the dialog form, a slider and three linear value boxes. User
 * input goes through take_intensity or take_linear_fields, which update the shared colour, call
 * refresh to bring the widgets into line and then emit a signal. A colour set from outside takes
 * the same refresh but emits nothing. In the dialog form an event filter watches two columns of
 * the surrounding dialog and keeps the caption and grid aligned with them.
 */
#include "ui/color_panel/hdr_color_controls.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

#include "ui/shell/theme_palette.h"

namespace velmor::ui {
namespace {

// Measures of a strip at its natural size, without its one-pixel frame. The entries of lefts run
// from offset -3 to +3, so offset + 3 is the index.
struct StripDesign {
    int width;
    int swatch;
    int centre;
    std::array<int, 7> lefts;
    int height;
};

// Swatches touch: each left is the one before plus that swatch's width, and the last one ends at
// the full width. In the compact strip the centre starts at 54 and is 30 wide, so the next starts
// at 84, and 120 + 18 gives 138. A change to one number has to be carried through the rest.
constexpr StripDesign kCompact{138, 18, 30, {0, 18, 36, 54, 84, 102, 120}, 14};
constexpr StripDesign kDialog{234, 30, 54, {0, 30, 60, 90, 144, 174, 204}, 30};

// A one-pixel rule in the dialog's divider colour.
class SectionLine : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Asks for the theme at each paint, so a repaint after a theme change picks up the new colour.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), theme().dlg_divider); }
};

// Grows downwards when its width is fixed.
class ColumnCaption : public QLabel {
public:
    using QLabel::QLabel;
    // The height follows from the minimum width, which setFixedWidth in fit_columns sets. A plain
    // wrapping label would suggest a width of its own and a height to match that.
    [[nodiscard]] QSize sizeHint() const override { return {minimumWidth(), heightForWidth(minimumWidth())}; }
    // Equal to the hint, so that a tight layout does not cut off the last lines of text.
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }
};

// The name becomes the object name.
QDoubleSpinBox* make_box(QWidget* parent, const char* name, double low, double high, int decimals, double step) {
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(low, high);
    box->setDecimals(decimals);
    box->setSingleStep(step);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Typed text is reported when editing ends rather than at each key. Otherwise refresh would
    // rewrite the box after the first digit, while the user is still typing.
    box->setKeyboardTracking(false);
    return box;
}

// The box layout, searched depth first, in which `widget` has an index.
QBoxLayout* box_layout_holding(QLayout* layout, QWidget* widget) {
    if (layout == nullptr) {
        return nullptr;
    }
    // Having an index means that the widget is a direct item of this layout. A widget held
    // directly by a grid is not matched, as callers need insertWidget, which a grid lacks.
    if (auto* box = qobject_cast<QBoxLayout*>(layout); box != nullptr && box->indexOf(widget) >= 0) {
        return box;
    }
    for (int i = 0; i < layout->count(); ++i) {
        // For an item that is a widget or a spacer, layout() is null, and the check at the top
        // ends that branch.
        if (QBoxLayout* found = box_layout_holding(layout->itemAt(i)->layout(), widget)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

HdrStopPreviewStrip::HdrStopPreviewStrip(bool compact, QWidget* parent) : QWidget(parent), compact_(compact) {
    setObjectName(QStringLiteral("hdrStopPreviewStrip"));
    setCursor(Qt::PointingHandCursor);
    // The compact strip stretches with its panel, while the dialog strip keeps the width that
    // fit_columns gives it.
    setSizePolicy(compact ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void HdrStopPreviewStrip::set_color(const HdrColor& color) {
    color_ = color;
    update();
}

// The compact strip draws no numbers, so it reserves no room for them.
int HdrStopPreviewStrip::label_height() const { return compact_ ? 0 : fontMetrics().height(); }

QSize HdrStopPreviewStrip::sizeHint() const {
    // The design size plus the frame on both sides: 138 + 2 by 14 + 2, or 234 + 2 by 30 + 2 with a
    // line of text below.
    return compact_ ? QSize(140, 16) : QSize(236, fontMetrics().height() + 32);
}

QSize HdrStopPreviewStrip::minimumSizeHint() const {
    // The compact strip may shrink well below its design, because swatch_rect scales the swatches
    // to the width at hand.
    return compact_ ? QSize(50, 16) : QSize(236, fontMetrics().height() + 32);
}

// Used for painting and for hit testing alike, so a click lands on the swatch that is seen. An
// offset outside -3 to 3 gives an empty rectangle.
QRect HdrStopPreviewStrip::swatch_rect(int offset) const {
    if (offset < -3 || offset > 3) {
        return {};
    }
    const StripDesign& design = compact_ ? kCompact : kDialog;
    // Two pixels of the width belong to the frame. Under a width of 4 the scale is held at a small
    // positive value, since width - 2 could reach zero or less.
    const double k = width() < 4 ? 1.0 / design.width : (width() - 2.0) / design.width;
    const int a = design.lefts[static_cast<std::size_t>(offset + 3)];
    const int w = offset == 0 ? design.centre : design.swatch;
    // Both edges are rounded from design positions, so one swatch's right edge is the next one's
    // left edge and no gap opens. A compact strip 71 wide has a scale of 0.5: offset -2 runs from
    // 18 to 36 in the design, giving 9 to 18, and so x 10 and width 9.
    const int left = static_cast<int>(std::lround(a * k));
    const int right = static_cast<int>(std::lround((a + w) * k));
    return {left + 1, 1, std::max(right - left, 1), design.height};
}

QColor HdrStopPreviewStrip::swatch_color(int offset) const {
    const RgbColor c = hdr_preview_color(color_, offset);
    return {c.r, c.g, c.b};
}

void HdrStopPreviewStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        // Other buttons get the default handling and are not swallowed here.
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint point(static_cast<int>(std::lround(event->position().x())),
                       static_cast<int>(std::lround(event->position().y())));
    // The centre is left out because offset 0 would not change the intensity.
    for (const int offset : {-3, -2, -1, 1, 2, 3}) {
        if (swatch_rect(offset).contains(point)) {
            emit offset_clicked(offset);
            break;
        }
    }
    event->accept();
}

void HdrStopPreviewStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const ThemePalette& palette = theme();
    for (const int offset : HdrColorControls::kPreviewOffsets) {
        const QRect swatch = swatch_rect(offset);
        painter.fillRect(swatch, swatch_color(offset));
        if (!compact_) {
            painter.setPen(palette.hint_text);
            const QString label = offset > 0 ? QStringLiteral("+%1").arg(offset) : QString::number(offset);
            // The bottom of a QRect is its last row inside. One row further is the frame, and two
            // rows further the label starts just beneath it.
            painter.drawText(QRect(swatch.left(), swatch.bottom() + 2, swatch.width(), label_height()),
                             Qt::AlignCenter, label);
        }
    }
    const QRect first = swatch_rect(-3);
    const QRect last = swatch_rect(3);
    painter.setPen(palette.field_border);
    painter.setBrush(Qt::NoBrush);
    // With a one-pixel pen, drawRect reaches one pixel past the rectangle to the right and below.
    // Moving just the top left corner out by one therefore puts the frame around all the swatches.
    painter.drawRect(QRect(first.topLeft() - QPoint(1, 1), last.bottomRight()));
    const QRect centre = swatch_rect(0);
    painter.setPen(Qt::black);
    // Shrunk by one for the same reason, so the ring stays on the centre swatch's own pixels. The
    // light ring follows one pixel further in, so that one of the two stands out on dark and on
    // light colours.
    painter.drawRect(centre.adjusted(0, 0, -1, -1));
    painter.setPen(QColor(245, 245, 245));
    painter.drawRect(centre.adjusted(1, 1, -2, -2));
}

// Builds one of two forms. The slider, caption and linear boxes belong to the dialog and the
// readout to the compact form, so shared methods test those pointers before use.
HdrColorControls::HdrColorControls(Form form, QWidget* parent) : QWidget(parent), form_(form) {
    setObjectName(QStringLiteral("hdrColorControls"));
    const bool compact = form == Form::Compact;
    strip_ = new HdrStopPreviewStrip(compact, this);
    intensity_label_ = new QLabel(this);
    stops_label_ = new QLabel(this);
    intensity_spin_ = make_box(this, "hdrIntensitySpin", -10, 10, 2, 0.25);
    if (compact) {
        auto* grid = new QGridLayout(this);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(6);
        grid->setVerticalSpacing(4);
        grid->addWidget(strip_, 0, 0, 1, 4);
        grid->addWidget(intensity_label_, 1, 0);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(intensity_spin_);
        row->addWidget(stops_label_);
        row->addStretch();
        grid->addLayout(row, 1, 1, 1, 3);
        readout_ = new QLabel(this);
        readout_->setObjectName(QStringLiteral("hdrLinearReadout"));
        readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(readout_, 2, 0, 1, 4);
    } else {
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(8);
        auto* rule = new SectionLine(this);
        rule->setObjectName(QStringLiteral("hdrColorSeparator"));
        rule->setFixedHeight(1);
        rule->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        outer->addWidget(rule);
        caption_row_ = new QHBoxLayout;
        caption_row_->setContentsMargins(0, 0, 0, 0);
        caption_row_->setSpacing(14);
        outer->addLayout(caption_row_);
        auto* left = new QVBoxLayout;
        left->setContentsMargins(0, 0, 0, 0);
        left->setSpacing(6);
        caption_ = new ColumnCaption(this);
        caption_->setObjectName(QStringLiteral("hdrColorCaption"));
        caption_->setWordWrap(true);
        caption_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        left->addWidget(caption_);
        left->addWidget(strip_);
        left->addStretch();
        caption_row_->addLayout(left);
        auto* grid = new QGridLayout;
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(6);
        grid->setVerticalSpacing(6);
        grid->addWidget(intensity_label_, 0, 0, 1, 3);
        slider_ = new QSlider(Qt::Horizontal, this);
        slider_->setObjectName(QStringLiteral("hdrIntensitySlider"));
        // The slider counts hundredths of a stop, as it holds integers: -1000 to 1000 matches the
        // box's -10 to 10, and a page step is one stop.
        slider_->setRange(-1000, 1000);
        slider_->setPageStep(100);
        grid->addWidget(slider_, 1, 0);
        grid->addWidget(intensity_spin_, 1, 1);
        grid->addWidget(stops_label_, 1, 2);
        linear_label_ = new QLabel(this);
        grid->addWidget(linear_label_, 2, 0, 1, 3);
        auto* channels = new QHBoxLayout;
        channels->setContentsMargins(0, 0, 0, 0);
        channels->setSpacing(6);
        const char* const names[] = {"hdrLinearRedSpin", "hdrLinearGreenSpin", "hdrLinearBlueSpin"};
        for (int i = 0; i < 3; ++i) {
            channel_labels_[i] = new QLabel(this);
            linear_spins_[i] = make_box(this, names[i], 0, 1024, 4, 0.05);
            channels->addWidget(channel_labels_[i]);
            channels->addWidget(linear_spins_[i], 1);
            // A change in one box sends all three, because base and intensity are worked out from
            // the channels together.
            connect(linear_spins_[i], &QDoubleSpinBox::valueChanged, this, [this] { take_linear_fields(); });
        }
        grid->addLayout(channels, 3, 0, 1, 3);
        grid->setColumnStretch(0, 1);
        grid->setRowStretch(4, 1);
        caption_row_->addLayout(grid, 1);
        connect(slider_, &QSlider::valueChanged, this, [this](int value) { take_intensity(value / 100.0); });
    }
    connect(intensity_spin_, &QDoubleSpinBox::valueChanged, this, [this](double value) { take_intensity(value); });
    // The offset is added to the present intensity: at 1.5 stops, a click on -3 asks for -1.5. The
    // strip then shows its swatches around the new value.
    connect(strip_, &HdrStopPreviewStrip::offset_clicked, this,
            [this](int offset) { take_intensity(color_.intensity_stops + offset); });
    // Also calls refresh, which gives the widgets their first values.
    retranslate();
    fit_columns();
}

// For callers that set the colour from outside; no signal goes back to them. Alpha is dropped and
// other colour models are turned into RGB. The intensity is clamped but not rounded, so it can be
// finer than the two decimals shown.
void HdrColorControls::set_color(const QColor& base, double intensity_stops) {
    const QColor rgb = base.toRgb();
    base_ = QColor(rgb.red(), rgb.green(), rgb.blue());
    color_.color = {static_cast<std::uint8_t>(rgb.red()), static_cast<std::uint8_t>(rgb.green()),
                    static_cast<std::uint8_t>(rgb.blue())};
    color_.intensity_stops = clamp_color_intensity_stops(intensity_stops);
    refresh();
}

// Gives nullptr for an index outside 0 to 2, and in the compact form, which creates no such boxes.
QDoubleSpinBox* HdrColorControls::linear_spin(int index) const {
    return index >= 0 && index < 3 ? linear_spins_[static_cast<std::size_t>(index)] : nullptr;
}

void HdrColorControls::take_intensity(double stops) {
    // Rounds to hundredths, the step that box and slider share: 0.254 becomes 25.4, then 25, then
    // 0.25.
    const double v = clamp_color_intensity_stops(std::round(stops * 100.0) / 100.0);
    if (v == color_.intensity_stops) {
        // Nothing new to report, but the control that sent the value may show something else after
        // rounding or clamping, so the widgets are still set again.
        refresh();
        return;
    }
    color_.intensity_stops = v;
    // Done before the signal, so that a receiver finds the widgets already in step with the
    // colour.
    refresh();
    emit intensity_changed(v);
}

void HdrColorControls::take_linear_fields() {
    const std::array<double, 3> values{linear_spins_[0]->value(), linear_spins_[1]->value(),
                                       linear_spins_[2]->value()};
    // Splits the linear values into an 8-bit base colour and an intensity. The refresh below then
    // writes linear() into the boxes, so they show the colour that is held rather than the digits
    // typed.
    color_ = hdr_color_from_linear(values);
    base_ = QColor(color_.color.r, color_.color.g, color_.color.b);
    refresh();
    emit linear_color_entered(base_, color_.intensity_stops);
}

void HdrColorControls::refresh() {
    {
        // Without the blockers, setting a value here would come back as user input through
        // take_intensity or take_linear_fields.
        const QSignalBlocker blocker(intensity_spin_);
        intensity_spin_->setValue(color_.intensity_stops);
    }
    if (slider_ != nullptr) {
        const QSignalBlocker blocker(slider_);
        slider_->setValue(static_cast<int>(std::lround(color_.intensity_stops * 100)));
    }
    const std::array<double, 3> values = linear();
    for (int i = 0; i < 3; ++i) {
        if (QDoubleSpinBox* box = linear_spins_[static_cast<std::size_t>(i)]) {
            // Matters most here: a signal after the red box is set would read green and blue while
            // they still hold the old colour, and make a mixed colour from them.
            const QSignalBlocker blocker(box);
            box->setValue(values[static_cast<std::size_t>(i)]);
        }
    }
    if (readout_ != nullptr) {
        const QLocale locale;
        readout_->setText(tr("Linear  R %1  G %2  B %3")
                              .arg(locale.toString(values[0], 'f', 3), locale.toString(values[1], 'f', 3),
                                   locale.toString(values[2], 'f', 3)));
    }
    strip_->set_color(color_);
}

// Runs at construction and again on a language change, so texts that must follow the language
// belong here or in refresh.
void HdrColorControls::retranslate() {
    if (caption_ != nullptr) {
        caption_->setText(tr("32-bit document: the color is stored as linear light, where 1.0 is display white. "
                             "Intensity brightens or darkens it in stops; the swatches show it from 3 stops darker to "
                             "3 stops brighter."));
    }
    intensity_label_->setText(tr("Intensity:"));
    stops_label_->setText(tr("stops"));
    const QString intensity_tip = tr("Scales the color's light: +1 stop doubles it, -1 halves it. Paint on 32-bit "
                                     "layers takes it; 8 and 16-bit documents use the base color.");
    intensity_spin_->setToolTip(intensity_tip);
    if (slider_ != nullptr) {
        slider_->setToolTip(intensity_tip);
    }
    strip_->setToolTip(
        tr("The color 3 stops darker to 3 stops brighter. Click a swatch to move the Intensity there."));
    const QString linear_tip = tr("The linear light value the paint stores, above 1.0 for overbright colors");
    if (linear_label_ != nullptr) {
        linear_label_->setText(tr("Linear value:"));
        const char* const letters[] = {"R:", "G:", "B:"};
        for (int i = 0; i < 3; ++i) {
            channel_labels_[i]->setText(tr(letters[i]));
            linear_spins_[i]->setToolTip(linear_tip);
        }
    }
    if (readout_ != nullptr) {
        readout_->setToolTip(linear_tip);
    }
    // The readout's text is translated in refresh, so it has to be built again too.
    refresh();
}

// Sizes the caption column and the space after it so that the intensity grid starts where the
// dialog's picker column starts. The compact form has no caption or caption row and must leave
// early.
void HdrColorControls::fit_columns() {
    if (form_ != Form::Dialog) {
        return;
    }
    int width = 236;
    int spacing = 14;
    if (swatch_column_ != nullptr && picker_column_ != nullptr) {
        // Until a move or resize has been seen, the columns may have no real geometry, so the size
        // hint and the default spacing serve.
        if (columns_seen_) {
            width = std::max(width, swatch_column_->width());
            const QRect swatches = swatch_column_->geometry();
            const QRect picker = picker_column_->geometry();
            // The right edge of a QRect is its last pixel, hence the - 1. In a right-to-left
            // layout the picker lies on the left, and the two columns swap roles.
            const int gap = layoutDirection() == Qt::RightToLeft ? swatches.left() - picker.right() - 1
                                                                 : picker.left() - swatches.right() - 1;
            // Takes off what the minimum width of 236 has already used. With a swatch column of
            // 220 and a gap of 30, the picker starts at 250, so the spacing is 250 - 236 = 14.
            spacing = std::max(0, swatch_column_->width() + gap - width);
        } else {
            width = std::max(width, swatch_column_->sizeHint().width());
        }
    }
    // Set on a real change alone, since a new width makes the dialog lay itself out again, which
    // can move the watched columns and lead back here.
    if (caption_->minimumWidth() != width || caption_->maximumWidth() != width) {
        caption_->setFixedWidth(width);
        strip_->setFixedWidth(width);
    }
    if (caption_row_->spacing() != spacing) {
        caption_row_->setSpacing(spacing);
    }
}

// Without both columns, or in the compact form, the call does nothing and the default width and
// spacing stay.
void HdrColorControls::follow_columns(QWidget* swatch_column, QWidget* picker_column) {
    if (swatch_column == nullptr || picker_column == nullptr || form_ != Form::Dialog) {
        return;
    }
    swatch_column_ = swatch_column;
    picker_column_ = picker_column;
    // New columns have not reported a position yet, so the hints apply until eventFilter sees one.
    columns_seen_ = false;
    swatch_column->installEventFilter(this);
    picker_column->installEventFilter(this);
    fit_columns();
}

bool HdrColorControls::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == swatch_column_ || watched == picker_column_) &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        // Qt sends these events after the geometry has changed, so fit_columns reads the new
        // values.
        columns_seen_ = true;
        fit_columns();
    }
    // The event is passed on, as the columns still need it for their own layout.
    return QWidget::eventFilter(watched, event);
}

void HdrColorControls::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange) {
        // The gap is measured from the other side once the direction flips.
        fit_columns();
    } else if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

// Returns the controls hidden and owned by the dialog; the caller decides when to show them.
HdrColorControls* add_hdr_color_controls(QDialog& dialog) {
    auto* controls = new HdrColorControls(HdrColorControls::Form::Dialog, &dialog);
    controls->hide();
    // Columns are found by object name, so renaming them in the dialog ends the alignment. A
    // missing one is null, which follow_columns ignores.
    controls->follow_columns(dialog.findChild<QWidget*>(QStringLiteral("velmorColorSwatchColumn")),
                             dialog.findChild<QWidget*>(QStringLiteral("velmorColorPickerColumn")));
    if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
        QWidget* holder = box->parentWidget();
        if (QBoxLayout* layout = holder != nullptr ? box_layout_holding(holder->layout(), box) : nullptr) {
            // Inserting at the button box's own index pushes it down and puts the controls
            // directly above it.
            layout->insertWidget(layout->indexOf(box), controls);
            return controls;
        }
    }
    // Used if there is no button box or it is not in a box layout. A dialog without a layout gets
    // the controls as a plain child with no place assigned.
    if (dialog.layout() != nullptr) {
        dialog.layout()->addWidget(controls);
    }
    return controls;
}

}  // namespace velmor::ui
