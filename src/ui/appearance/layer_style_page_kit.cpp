/*
 * Builds the form rows, group box titles and swatches of layer effect pages out of plain Qt
 * widgets, and supplies the gradient values they start from. A row function creates its widgets
 * under the given parent, sets range before value, adds the row to the form and hands back the
 * spin boxes to read later. The two angle functions share small helpers and finish by binding a
 * dial to the spin boxes. Title icons are separate child widgets, so an event filter on the group
 * box moves them again when its size, font or style changes. Apart from that filter, little state
 * is kept here: the returned structs are bundles of pointers to widgets that the Qt parents own.
 */
#include "ui/appearance/layer_style_page_kit.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFontMetrics>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTimer>

#include <limits>

#include "ui/dialogs/dialog_utils.h"
#include "ui/filters/angle_dial.h"
#include "ui/panels/layer_menu_icons.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui::layer_style_detail {

namespace {

// Used both as the dynamic property set on the box and as the attribute in its style sheet
// selector; the two must stay the same string.
const char* const kTitleIconProperty = "velmorTitleIcon";

// The spin box and its step buttons, as one field of an angle row.
QHBoxLayout* angle_field(QSpinBox* spin, const QString& label) {
    // Created without a parent: the caller's addLayout() hands it to the row's layout, which then
    // owns it.
    auto* field = new QHBoxLayout;
    field->setContentsMargins(0, 0, 0, 0);
    field->setSpacing(2);
    field->addWidget(spin);
    (void)add_spin_step_buttons(spin, field, label);
    return field;
}

// The angle functions cast row->layout() back to QHBoxLayout without a check, so the layout type
// must not change here alone.
QWidget* angle_row(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    return row;
}

// The range has to come before the value: a new QSpinBox runs from 0 to 99, so a value of 120 set
// first would be cut to 99.
QSpinBox* angle_spin(QWidget* row, const QString& name, int minimum, int maximum, int value) {
    auto* spin = new QSpinBox(row);
    spin->setObjectName(name);
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    configure_dialog_spinbox(spin, 72);
    return spin;
}

}  // namespace

// The casts lose nothing for rows from make_color_rows, whose spin boxes are limited to 0 to 255.
velmor::RgbColor RgbColorRowWidgets::value() const {
    return {static_cast<std::uint8_t>(red->value()), static_cast<std::uint8_t>(green->value()),
            static_cast<std::uint8_t>(blue->value())};
}

// A listener on the spin boxes can see mixed colours on the way: from (255, 255, 255) to (32, 32,
// 32) it passes through (32, 255, 255) and (32, 32, 255). The swatch is not repainted here; that
// takes update_preview().
void RgbColorRowWidgets::set_value(velmor::RgbColor color) const {
    red->setValue(color.r);
    green->setValue(color.g);
    blue->setValue(color.b);
}

void RgbColorRowWidgets::update_preview() const {
    update_color_preview_label(preview, red->value(), green->value(), blue->value());
}

// Checks the wanted button instead of unchecking the other, because an exclusive group ignores
// unchecking its current button.
void TwoChoiceRadios::set_first(bool first_checked) const {
    (first_checked ? first : second)->setChecked(true);
}

// Being a child of the box, the placer is destroyed with it, which is what makes keeping the plain
// pointers possible.
PageTitleIconPlacer::PageTitleIconPlacer(QGroupBox* box, IconMark* mark) : QObject(box), box_(box), mark_(mark) {}

// Fills the style option by hand because QGroupBox keeps initStyleOption() protected, then asks
// the style where it would draw the title and puts the icon relative to that rectangle.
void PageTitleIconPlacer::place() {
    QStyleOptionGroupBox option;
    option.initFrom(box_);
    option.text = box_->title();
    option.lineWidth = 1;
    option.midLineWidth = 0;
    option.textAlignment = box_->alignment();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect label = box_->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box_);
    // QRect's right edge is left + width - 1, so a rectangle of no width or height has right <
    // left or bottom < top. The icon then stays where it was.
    if (label.right() < label.left() || label.bottom() < label.top()) {
        return;
    }
    // The title holds doubled ampersands from page_title, but each pair is drawn as one, so the
    // width must be measured on the single form.
    QString shown = box_->title();
    shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
    const int text_width = QFontMetrics(box_->font()).horizontalAdvance(shown);
    // Tells whether the label rectangle includes the padding set by set_page_title_icon. With text
    // 100 wide and a label of 123, the icon goes 3 pixels inside the left edge; with a label of
    // just 100 starting at 30, it goes to x = 10, before the text.
    int x = label.width() >= text_width + 20 ? label.left() + 3 : label.left() - 20;
    // Centres the 16 pixel icon: both bottom - top and 15 are one less than the real heights. A
    // label 20 high from 0 to 19 gives y = 2.
    int y = label.top() + (label.bottom() - label.top() - 15) / 2;
    // A child is clipped to its parent, so a negative position, as from a label shorter than the
    // icon at the top edge, would cut the icon off.
    x = std::max(x, 0);
    y = std::max(y, 0);
    mark_->move(x, y);
    mark_->raise();
}

// The base call returns false, so the box still handles each event itself.
bool PageTitleIconPlacer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == box_) {
        switch (event->type()) {
            case QEvent::Resize:
            case QEvent::Show:
                place();
                break;
            case QEvent::Polish:
            case QEvent::LanguageChange:
            case QEvent::LayoutDirectionChange:
            case QEvent::FontChange:
            case QEvent::StyleChange:
                // The filter runs before the box has processed the event, so its font and style
                // may still be the old ones. The zero timer places the icon on a later pass of the
                // event loop, and with `this` as context the call is dropped if the placer is gone
                // by then.
                QTimer::singleShot(0, this, [this] { place(); });
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void update_color_preview_label(QWidget* widget, int red, int green, int blue) {
    if (widget == nullptr) {
        return;
    }
    // The selector is the widget's own class name, for instance QPushButton, which keeps the
    // background off child widgets of other classes.
    set_themed_style(*widget, QStringLiteral("%1 { background: rgb(%2, %3, %4); border: 1px solid @swatch_border; }")
                                  .arg(QString::fromLatin1(widget->metaObject()->className()))
                                  .arg(red)
                                  .arg(green)
                                  .arg(blue));
}

// Apply it once only: "A & B" becomes "A && B", and a second pass would make the box show two
// ampersands.
QString page_title(const QString& title) {
    QString doubled = title;
    doubled.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return doubled;
}

// Meant for one call per box, since each call adds another icon and another filter. It also
// replaces any style sheet set on the box itself.
void set_page_title_icon(QGroupBox* box, const QIcon& icon) {
    if (box == nullptr || icon.isNull()) {
        return;
    }
    // Set before the style sheet so that the selector matches when the sheet is applied. Group
    // boxes nested inside inherit the sheet but lack the property, so their titles get no padding.
    box->setProperty(kTitleIconProperty, true);
    // The 23 pixels are the 3 pixel inset used by place(), the 16 pixel icon and a gap of 4 before
    // the text.
    box->setStyleSheet(QStringLiteral("QGroupBox[%1=\"true\"]::title { padding-left: %2px; }")
                           .arg(QString::fromLatin1(kTitleIconProperty))
                           .arg(23));
    auto* mark = new IconMark(icon, QSize(16, 16), box);
    mark->setObjectName(QStringLiteral("layerStylePageIcon"));
    auto* placer = new PageTitleIconPlacer(box, mark);
    box->installEventFilter(placer);
    placer->place();
}

// "sizeSpin" and "size" both give "sizeSlider", so spin box names that differ only by that ending
// would clash.
QString slider_object_name(const QString& spin_object_name) {
    QString name = spin_object_name;
    if (name.endsWith(QStringLiteral("Spin"))) {
        name.chop(4);
    }
    return name + QStringLiteral("Slider");
}

QSpinBox* add_slider_spin_row(QFormLayout* form, QWidget* parent, const QString& label, const QString& spin_object_name,
                              int minimum, int maximum, int value, const QString& suffix, int minimum_width,
                              int slider_maximum) {
    return add_dialog_slider_spin_row(form, parent, label, slider_object_name(spin_object_name), spin_object_name,
                                      minimum, maximum, value, suffix, minimum_width, 8, true, slider_maximum,
                                      SliderCurve::Linear);
}

// Differs from add_slider_spin_row in its curved slider, the absent suffix and the fixed minimum
// width of 72.
QSpinBox* add_size_slider_spin_row(QFormLayout* form, QWidget* parent, const QString& label,
                                   const QString& spin_object_name, int minimum, int maximum, int value,
                                   int slider_maximum) {
    return add_dialog_slider_spin_row(form, parent, label, slider_object_name(spin_object_name), spin_object_name,
                                      minimum, maximum, value, QString(), 72, 8, true, slider_maximum,
                                      SliderCurve::Curved);
}

QSpinBox* add_angle_spin_row(QFormLayout* form, QWidget* parent, const QString& label, const QString& spin_object_name,
                             int minimum, int maximum, int value) {
    QWidget* row = angle_row(parent);
    auto* dial = new AngleDial(AngleDial::Mode::angle, row);
    dial->setObjectName(angle_dial_object_name(spin_object_name));
    QSpinBox* spin = angle_spin(row, spin_object_name, minimum, maximum, value);
    auto* layout = static_cast<QHBoxLayout*>(row->layout());
    layout->addWidget(dial);
    layout->addStretch(1);
    layout->addLayout(angle_field(spin, label));
    // The field just added is the last item of the layout; top alignment stops it from being
    // spread over the full row height.
    layout->setAlignment(layout->itemAt(layout->count() - 1)->layout(), Qt::AlignTop);
    // This dial is in angle mode, so there is no altitude spin box to bind.
    bind_angle_dial(dial, spin, nullptr);
    form->addRow(label, row);
    return spin;
}

// One dial in the first row serves the spin boxes of both rows. Starting values outside -180 to
// 180 or 0 to 90 are clamped, so an altitude of 120 becomes 90. The pair holds the angle first.
std::pair<QSpinBox*, QSpinBox*> add_angle_altitude_rows(QFormLayout* form, QWidget* parent,
                                                        const QString& angle_object_name, int angle,
                                                        const QString& altitude_object_name, int altitude) {
    const QString angle_label = QObject::tr("Angle:");
    const QString altitude_label = QObject::tr("Altitude:");
    QWidget* first = angle_row(parent);
    auto* dial = new AngleDial(AngleDial::Mode::angle_and_altitude, first);
    dial->setObjectName(angle_dial_object_name(angle_object_name));
    QSpinBox* angle_box = angle_spin(first, angle_object_name, -180, 180, angle);
    auto* first_layout = static_cast<QHBoxLayout*>(first->layout());
    first_layout->addWidget(dial);
    first_layout->addStretch(1);
    first_layout->addLayout(angle_field(angle_box, angle_label));
    form->addRow(angle_label, first);
    QWidget* second = angle_row(parent);
    QSpinBox* altitude_box = angle_spin(second, altitude_object_name, 0, 90, altitude);
    auto* second_layout = static_cast<QHBoxLayout*>(second->layout());
    second_layout->addStretch(1);
    second_layout->addLayout(angle_field(altitude_box, altitude_label));
    form->addRow(altitude_label, second);
    // Has to wait until the second row exists, because the dial is bound to both spin boxes at
    // once.
    bind_angle_dial(dial, angle_box, altitude_box);
    return {angle_box, altitude_box};
}

TwoChoiceRadios make_two_choice_radios(QWidget* parent, const QString& first_text, const QString& first_object_name,
                                       const QString& second_text, const QString& second_object_name,
                                       bool first_checked) {
    TwoChoiceRadios radios;
    radios.row = new QWidget(parent);
    auto* layout = new QHBoxLayout(radios.row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    radios.first = new QRadioButton(first_text, radios.row);
    radios.first->setObjectName(first_object_name);
    radios.second = new QRadioButton(second_text, radios.row);
    radios.second->setObjectName(second_object_name);
    // Button groups are exclusive by default, which set_first relies on to clear the other choice.
    // The row owns the group.
    auto* group = new QButtonGroup(radios.row);
    group->addButton(radios.first);
    group->addButton(radios.second);
    radios.set_first(first_checked);
    layout->addWidget(radios.first);
    layout->addWidget(radios.second);
    layout->addStretch(1);
    return radios;
}

QLabel* add_form_section(QFormLayout* form, QWidget* parent, const QString& title, const QString& object_name) {
    auto* line = new QFrame(parent);
    line->setObjectName(object_name + QStringLiteral("Separator"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    form->addRow(line);
    // Callers that pass an empty title get a null pointer and must not use the result unchecked.
    if (title.isEmpty()) {
        return nullptr;
    }
    auto* label = new QLabel(title, parent);
    label->setObjectName(object_name);
    // Changes a copy of the label's current font, so that family and size stay and only the weight
    // differs.
    QFont font = label->font();
    font.setWeight(QFont::Bold);
    label->setFont(font);
    form->addRow(label);
    return label;
}

RgbColorRowWidgets make_color_rows(QFormLayout* form, QWidget* parent, const QString& prefix,
                                   velmor::RgbColor initial) {
    RgbColorRowWidgets widgets;
    widgets.row = new QWidget(parent);
    auto* layout = new QHBoxLayout(widgets.row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* swatch = new QPushButton(widgets.row);
    swatch->setObjectName(prefix + QStringLiteral("ColorPreview"));
    swatch->setFixedSize(34, 24);
    swatch->setToolTip(QObject::tr("Choose Color..."));
    swatch->setAccessibleName(QObject::tr("Choose Color..."));
    layout->addWidget(swatch);
    layout->addSpacing(6);
    // Each entry carries the address of a field in `widgets`, so the loop below stores every new
    // spin box straight into the result.
    const struct {
        const char* label;
        const char* suffix;
        const char* name;
        int value;
        QSpinBox** spin;
    } channels[] = {{"R:", "RedSpin", "Red", initial.r, &widgets.red},
                    {"G:", "GreenSpin", "Green", initial.g, &widgets.green},
                    {"B:", "BlueSpin", "Blue", initial.b, &widgets.blue}};
    for (const auto& channel : channels) {
        auto* label = new QLabel(QObject::tr(channel.label), widgets.row);
        auto* spin = new QSpinBox(widgets.row);
        spin->setObjectName(prefix + QLatin1String(channel.suffix));
        spin->setRange(0, 255);
        spin->setValue(channel.value);
        spin->setAccessibleName(QObject::tr(channel.name));
        configure_dialog_spinbox(spin, 54);
        label->setBuddy(spin);
        layout->addWidget(label);
        layout->addWidget(spin);
        *channel.spin = spin;
    }
    layout->addStretch(1);
    // One button is both the colour preview and the thing to click. Both the preview and the three
    // spin boxes must be set before update_preview(), which uses them unchecked.
    widgets.preview = swatch;
    widgets.button = swatch;
    widgets.update_preview();
    form->addRow(QObject::tr("Color:"), widgets.row);
    return widgets;
}

velmor::LayerStyleGradient default_layer_style_gradient() {
    velmor::LayerStyleGradient gradient;
    gradient.definition.name = "Custom";
    gradient.definition.form = velmor::GradientForm::solid;
    gradient.definition.smoothness = 4096;
    gradient.definition.color_stops = {
        {0.0f, {255, 255, 255}, 0.5f, velmor::GradientColorStopKind::color, 0.0f},
        {1.0f, {32, 32, 32}, 0.5f, velmor::GradientColorStopKind::color, 0.0f},
    };
    gradient.definition.alpha_stops = {{0.0f, 1.0f, 0.5f}, {1.0f, 1.0f, 0.5f}};
    // The noise settings get values although the form is solid, so they are already filled in if
    // the form is changed later.
    gradient.definition.noise = velmor::GradientNoiseSettings{};
    gradient.definition.noise.roughness = 2048;
    gradient.definition.noise.restrict_colors = true;
    gradient.type = velmor::LayerStyleGradientType::linear;
    gradient.angle_degrees = 90.0f;
    gradient.scale = 1.0f;
    gradient.interpolation = velmor::GradientInterpolationMethod::classic;
    gradient.align_with_layer = true;
    return gradient;
}

// Works on its own copy and returns it; alpha stops pass through unchanged. Resolving the result
// again with other colours has no effect, as no stop refers to foreground or background any more.
velmor::GradientDefinition resolved_gradient_definition(velmor::GradientDefinition definition,
                                                        velmor::RgbColor foreground, velmor::RgbColor background) {
    for (auto& stop : definition.color_stops) {
        if (stop.kind == velmor::GradientColorStopKind::foreground) {
            stop.color = foreground;
        } else if (stop.kind == velmor::GradientColorStopKind::background) {
            stop.color = background;
        }
        // Runs for each stop, whatever its kind was; a stop that was neither foreground nor
        // background keeps its stored colour.
        stop.kind = velmor::GradientColorStopKind::color;
    }
    return definition;
}

}  // namespace velmor::ui::layer_style_detail
