/*
 * Builds the rows, sliders, label columns and colour swatches of the editor and keeps the recent
 * colours in the application settings. Rows go into a grid section first, since a link bracket
 * looks up the fields it spans by row number. A slider and its spin box drive each other, and a
 * property on the spin box leads back to the slider. A swatch strip shows the colours it is given
 * and reports clicks through a callback.
 */
#include "ui/appearance/shape_appearance_kit.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariant>

#include <algorithm>
#include <climits>
#include <cmath>

#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/preferences.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

constexpr char kRecentColorsKey[] = "shapeAppearance/recentColors";
constexpr char kRowSliderProperty[] = "velmor.shapeRowSlider";
constexpr std::size_t kRecentColorCount = 8;

[[nodiscard]] QColor qcolor(RgbColor color) { return {color.r, color.g, color.b}; }

[[nodiscard]] QString window_translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

[[nodiscard]] QString upper_name(RgbColor color) { return qcolor(color).name().toUpper(); }

// Written as lower-case #rrggbb, the seven-character form load_shape_recent_colors accepts; sync
// pushes the list out now instead of at some later event loop turn.
void store_recent_colors(const std::vector<RgbColor>& colors) {
    QStringList names;
    for (const RgbColor& color : colors) {
        names.append(qcolor(color).name());
    }
    QSettings settings = app_settings();
    settings.setValue(QLatin1String(kRecentColorsKey), names);
    settings.sync();
}

// Whole-number slider range and value of a spin box's range and value.
template <typename Spin>
QSlider* attach_row_slider(QWidget* row, Spin* spin, int minimum, int maximum) {
    auto* layout = row != nullptr ? qobject_cast<QHBoxLayout*>(row->layout()) : nullptr;
    if (layout == nullptr || spin == nullptr) {
        return nullptr;
    }
    auto* slider = new QSlider(Qt::Horizontal, row);
    // The name is taken once, so the spin box must have its object name before the slider is
    // added.
    slider->setObjectName(row_slider_object_name(spin->objectName()));
    slider->setRange(minimum, maximum);
    slider->setValue(static_cast<int>(std::lround(static_cast<double>(spin->value()))));
    const int index = std::max(0, layout->indexOf(spin));
    layout->insertWidget(index, slider, 1);
    // The layout adds its own spacing as well, so the spacer makes up the difference to 8 pixels:
    // with a spacing of 6 it is 2 wide.
    layout->insertSpacing(index + 1, 8 - layout->spacing());
    layout->setStretchFactor(spin, 0);
    spin->setProperty(kRowSliderProperty, QVariant::fromValue(static_cast<QObject*>(slider)));
    // The comparison keeps fractions: with the spin box at 2.4 and the slider arriving at 2, both
    // round to 2 and the 2.4 stays.
    QObject::connect(slider, &QSlider::valueChanged, spin, [spin](int value) {
        if (value != static_cast<int>(std::lround(static_cast<double>(spin->value())))) {
            spin->setValue(value);
        }
    });
    QObject::connect(spin, &Spin::valueChanged, slider, [spin] { sync_row_slider(spin); });
    return slider;
}

// Also sets the form's label alignment, so collecting labels changes the form. Rows without a
// QLabel in the label column, such as spanning ones, are skipped.
void append_form_labels(QFormLayout* form, std::vector<QWidget*>& labels) {
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int row = 0; row < form->rowCount(); ++row) {
        QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole);
        if (auto* label = item != nullptr ? qobject_cast<QLabel*>(item->widget()) : nullptr) {
            labels.push_back(label);
        }
    }
}

[[nodiscard]] int widest_hint(const std::vector<QWidget*>& labels) {
    int widest = 0;
    for (QWidget* label : labels) {
        // The style may change font or padding, so the label is polished before its hint is
        // measured.
        label->ensurePolished();
        widest = std::max(widest, label->sizeHint().width());
    }
    return widest;
}

}  // namespace

LinkBracket::LinkBracket(QToolButton* button, QWidget* first, QWidget* last, QWidget* parent)
    : QWidget(parent), button_(button), first_(first), last_(last) {}

LinkBracket::~LinkBracket() = default;

// Draws a bracket open towards the fields, from the middle of the first row to the middle of the
// last, in the focus colour while the link is on. A field that is missing or destroyed reads as
// null through its QPointer, and nothing is drawn.
void LinkBracket::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    if (first_ == nullptr || last_ == nullptr) {
        return;
    }
    const bool linked = button_ != nullptr && button_->isChecked();
    QPainter painter(this);
    QPen pen(linked ? theme().dlg_focus_border : theme().dlg_button_border, 1.0, Qt::SolidLine, Qt::SquareCap,
             Qt::BevelJoin);
    painter.setPen(pen);
    // Field geometry is in the section box's coordinates and y() is the bracket's place in the
    // same box, so the difference is a bracket coordinate: a field from 40 to 63 beside a bracket
    // at 40 gives 51 - 40 = 11. Fields must therefore share the bracket's parent.
    const auto centre = [this](const QWidget* field) {
        const QRect r = field->geometry();
        return (r.top() + r.bottom()) / 2 - y();
    };
    const int top = centre(first_);
    const int bottom = centre(last_);
    const int x = width() / 2;
    painter.drawLine(x, top, x, bottom);
    painter.drawLine(0, top, x, top);
    painter.drawLine(0, bottom, x, bottom);
}

// The grid hangs from the box's layout, so widgets added to it become children of the box.
GridSection make_grid_section(const QString& title, QWidget* parent) {
    GridSection section;
    section.box = new QGroupBox(title, parent);
    section.layout = new QVBoxLayout(section.box);
    section.layout->setContentsMargins(10, 8, 10, 8);
    section.layout->setSpacing(4);
    section.grid = new QGridLayout();
    section.grid->setContentsMargins(0, 0, 0, 0);
    section.grid->setHorizontalSpacing(8);
    section.grid->setVerticalSpacing(8);
    section.grid->setColumnStretch(1, 1);
    section.layout->addLayout(section.grid);
    return section;
}

int add_grid_widget_row(GridSection& section, const QString& label, QWidget* field) {
    // The number of stored fields is the next grid row, so rows must go in through this function
    // for indices and grid to agree.
    const int row = static_cast<int>(section.rows.size());
    section.grid->addWidget(new QLabel(label, section.box), row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    section.grid->addWidget(field, row, 1);
    section.rows.push_back(field);
    return row;
}

QToolButton* add_grid_link_button(GridSection& section, const QString& button_name, const QString& bracket_name,
                                  const QString& tooltip, int first_row, int row_count) {
    QToolButton* button = make_link_toggle_button(nullptr, button_name, tooltip);
    const auto row_at = [&section](int row) {
        return row >= 0 && static_cast<std::size_t>(row) < section.rows.size() ? section.rows[row] : nullptr;
    };
    auto* bracket = new LinkBracket(button, row_at(first_row), row_at(first_row + row_count - 1), section.box);
    auto* layout = new QVBoxLayout(bracket);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    layout->addWidget(button, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    bracket->setFixedWidth(button->maximumWidth());
    bracket->setProperty("linkBracket", true);
    bracket->setObjectName(bracket_name);
    QObject::connect(button, &QToolButton::toggled, bracket, [bracket] { bracket->update(); });
    section.grid->addWidget(bracket, first_row, 2, row_count, 1);
    return button;
}

QSlider* add_row_slider(QWidget* row, QSpinBox* spin) {
    return spin != nullptr ? attach_row_slider(row, spin, spin->minimum(), spin->maximum()) : nullptr;
}

QSlider* add_row_slider(QWidget* row, QDoubleSpinBox* spin) {
    if (spin == nullptr) {
        return nullptr;
    }
    // The ends are rounded inwards so the slider cannot leave the spin box's range: 0.3 to 99.5
    // becomes 1 to 99.
    return attach_row_slider(row, spin, static_cast<int>(std::ceil(spin->minimum())),
                             static_cast<int>(std::floor(spin->maximum())));
}

QString row_slider_object_name(const QString& spin_name) {
    QString name = spin_name;
    if (name.endsWith(QLatin1String("Spin"))) {
        name.chop(4);
    }
    return name + QLatin1String("Slider");
}

void sync_row_slider(QAbstractSpinBox* spin) {
    if (spin == nullptr) {
        return;
    }
    auto* slider = qobject_cast<QSlider*>(spin->property(kRowSliderProperty).value<QObject*>());
    if (slider == nullptr) {
        return;
    }
    double value = 0.0;
    if (const auto* whole = qobject_cast<const QSpinBox*>(spin)) {
        value = whole->value();
    } else if (const auto* fractional = qobject_cast<const QDoubleSpinBox*>(spin)) {
        value = fractional->value();
    }
    // Blocking matters at the ends of a fractional range: with a minimum of 0.3 the slider starts
    // at 1, and its signal would push a spin box at 0.3 up to 1. The earlier block state is put
    // back, not simply cleared.
    const bool blocked = slider->blockSignals(true);
    slider->setValue(static_cast<int>(std::lround(value)));
    slider->blockSignals(blocked);
}

void collect_form_labels(const std::vector<QFormLayout*>& forms, std::vector<QWidget*>& labels) {
    for (QFormLayout* form : forms) {
        if (form != nullptr) {
            append_form_labels(form, labels);
        }
    }
}

// Gives the labels of separate forms one minimum width, that of the widest, so their fields line
// up.
void align_form_columns(const std::vector<QFormLayout*>& forms) {
    std::vector<QWidget*> labels;
    collect_form_labels(forms, labels);
    if (labels.empty()) {
        return;
    }
    const int width = widest_hint(labels);
    for (QWidget* label : labels) {
        label->setMinimumWidth(width);
    }
}

// Does the same across forms and grids. The forms take the grids' horizontal gap of 8 first, since
// equal label widths alone would not line the fields up.
void align_section_columns(const std::vector<QFormLayout*>& forms, const std::vector<QGridLayout*>& grids) {
    for (QFormLayout* form : forms) {
        if (form != nullptr) {
            form->setHorizontalSpacing(8);
        }
    }
    std::vector<QWidget*> labels;
    collect_form_labels(forms, labels);
    for (QGridLayout* grid : grids) {
        for (int row = 0; grid != nullptr && row < grid->rowCount(); ++row) {
            QLayoutItem* item = grid->itemAtPosition(row, 0);
            if (auto* label = item != nullptr ? qobject_cast<QLabel*>(item->widget()) : nullptr) {
                labels.push_back(label);
            }
        }
    }
    const int width = widest_hint(labels);
    for (QWidget* label : labels) {
        label->setMinimumWidth(width);
    }
    // The column minimum also covers a grid that has no label of its own in column 0, where label
    // widths alone would leave the fields further left.
    for (QGridLayout* grid : grids) {
        if (grid != nullptr) {
            grid->setColumnMinimumWidth(0, width);
        }
    }
}

// Margins are added after the minimum width, and the screen limit is applied last, so it wins over
// both. With content 400 × 900, a 1280 × 800 area, nothing reserved, a scroll bar 14 wide, minimum
// 380 and margins 20, the height is cut to 760 and the width becomes 414 + 20 = 434.
QSize appearance_size_within(QSize content, const QRect* available, int reserved, int scroll_bar_width,
                             int minimum_width, int margins) {
    int width = content.width();
    int height = content.height();
    int width_limit = INT_MAX;
    if (available != nullptr) {
        const int height_limit = std::max(320, available->height() - 40 - std::max(reserved, 0));
        width_limit = std::max(320, available->width() - 40);
        if (height > height_limit) {
            height = height_limit;
            width += scroll_bar_width;
        }
    }
    return {std::min(width_limit, std::max(minimum_width, width) + margins), height};
}

std::vector<RgbColor> load_shape_recent_colors() {
    std::vector<RgbColor> colors;
    const QStringList stored = app_settings().value(QLatin1String(kRecentColorsKey)).toStringList();
    for (const QString& entry : stored) {
        // Counts accepted colours, so bad or repeated entries do not use up a place.
        if (colors.size() >= kRecentColorCount) {
            break;
        }
        // QColor would also take names such as red, or an eight-digit form with alpha; the check
        // narrows that to #rrggbb.
        if (entry.size() != 7 || !entry.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const QColor parsed = QColor::fromString(entry);
        if (!parsed.isValid()) {
            continue;
        }
        const RgbColor color{static_cast<std::uint8_t>(parsed.red()), static_cast<std::uint8_t>(parsed.green()),
                             static_cast<std::uint8_t>(parsed.blue())};
        if (std::find(colors.begin(), colors.end(), color) == colors.end()) {
            colors.push_back(color);
        }
    }
    return colors;
}

std::vector<RgbColor> remember_shape_recent_color(RgbColor color) {
    std::vector<RgbColor> colors = load_shape_recent_colors();
    // Removing the colour first keeps the list free of repeats: with A, B, C stored, C gives C, A,
    // B. A new colour on a full list makes nine, and the oldest is dropped.
    colors.erase(std::remove(colors.begin(), colors.end(), color), colors.end());
    colors.insert(colors.begin(), color);
    if (colors.size() > kRecentColorCount) {
        colors.resize(kRecentColorCount);
    }
    store_recent_colors(colors);
    return colors;
}

std::vector<RgbColor> shape_recent_colors_beside(RgbColor first, RgbColor second, const std::vector<RgbColor>& recent) {
    std::vector<RgbColor> shown;
    for (const RgbColor& color : recent) {
        if (color != first && color != second) {
            shown.push_back(color);
        }
    }
    return shown;
}

QIcon color_swatch_icon(RgbColor color) {
    QPixmap pixmap(28, 14);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QPen(theme().swatch_border, 1.0));
    painter.setBrush(qcolor(color));
    // A one pixel outline reaches one past the rectangle's size, so 27 × 13 fills the 28 × 14
    // pixmap.
    painter.drawRect(0, 0, 27, 13);
    painter.end();
    return QIcon(pixmap);
}

ColorStripSwatch::ColorStripSwatch(QWidget* parent) : QAbstractButton(parent) {}

ColorStripSwatch::~ColorStripSwatch() = default;

void ColorStripSwatch::show_color(RgbColor color, const QString& text) {
    color_ = color;
    setProperty("velmor.swatchColor", qcolor(color));
    update();
    setToolTip(text);
    setAccessibleName(text);
}

void ColorStripSwatch::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    QPainter painter(this);
    if (!isEnabled()) {
        painter.setOpacity(0.35);
    }
    // underMouse changes without a repaint of its own; the WA_Hover set in add_swatch brings one
    // on entering and leaving.
    const bool lit = isEnabled() && (underMouse() || isDown());
    painter.setPen(QPen(lit ? theme().dlg_focus_border : theme().swatch_border, 1.0));
    painter.setBrush(qcolor(color_));
    painter.drawRect(0, 0, width() - 1, height() - 1);
}

ColorSwatchStrip::ColorSwatchStrip(const QString& name, std::function<void(RgbColor)> pick, QWidget* parent)
    : QWidget(parent), pick_(std::move(pick)) {
    // The layout must exist before the first add_swatch, which adds to layout().
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    setObjectName(name);
    foreground_ = add_swatch(name + QLatin1String("Foreground"));
    background_ = add_swatch(name + QLatin1String("Background"));
    layout->addSpacing(4);
    for (std::size_t i = 0; i < kRecentColorCount; ++i) {
        ColorStripSwatch* swatch = add_swatch(name + QStringLiteral("Recent%1").arg(i));
        swatch->hide();
        recent_.push_back(swatch);
    }
}

ColorSwatchStrip::~ColorSwatchStrip() = default;

ColorStripSwatch* ColorSwatchStrip::add_swatch(const QString& name) {
    auto* swatch = new ColorStripSwatch(this);
    swatch->setFixedSize(18, 18);
    swatch->setFocusPolicy(Qt::NoFocus);
    swatch->setAttribute(Qt::WA_Hover, true);
    swatch->setObjectName(name);
    layout()->addWidget(swatch);
    // The colour is read at the click, so a swatch recoloured by set_colors reports its new one.
    connect(swatch, &QAbstractButton::clicked, this, [this, swatch] {
        if (pick_) {
            pick_(swatch->color());
        }
    });
    return swatch;
}

void ColorSwatchStrip::set_colors(RgbColor foreground, RgbColor background, const std::vector<RgbColor>& recent) {
    foreground_->show_color(foreground, window_translated("Foreground color %1").arg(upper_name(foreground)));
    background_->show_color(background, window_translated("Background color %1").arg(upper_name(background)));
    const std::vector<RgbColor> shown = shape_recent_colors_beside(foreground, background, recent);
    for (std::size_t i = 0; i < recent_.size(); ++i) {
        if (i < shown.size()) {
            recent_[i]->show_color(shown[i], upper_name(shown[i]));
            recent_[i]->show();
        } else {
            recent_[i]->hide();
        }
    }
}

int ColorSwatchStrip::hidden_swatches() const {
    int hidden = 0;
    for (const ColorStripSwatch* swatch : {foreground_, background_}) {
        // isHidden tells a swatch's own state, so the count also works before the window opens,
        // when isVisible would be false for them all.
        hidden += swatch->isHidden() ? 1 : 0;
    }
    for (const ColorStripSwatch* swatch : recent_) {
        hidden += swatch->isHidden() ? 1 : 0;
    }
    return hidden;
}

ColorSwatchRow::ColorSwatchRow(const QString& name, ColorSwatchStrip* strip, QPushButton* button, QWidget* parent)
    : QWidget(parent), strip_(strip) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    setObjectName(name);
    strip->setParent(this);
    button->setParent(this);
    layout->addWidget(strip, 0);
    layout->addWidget(button, 1);
}

ColorSwatchRow::~ColorSwatchRow() = default;

// Reserves room for hidden swatches so the row does not widen as recent colours appear: each takes
// 20, its 18 plus the strip's spacing of 2, so five hidden ones add 100.
QSize ColorSwatchRow::sizeHint() const {
    const QSize plain = QWidget::sizeHint();
    const QSize minimum = QWidget::minimumSizeHint();
    const int spare = 20 * strip_->hidden_swatches();
    return {std::max(plain.width(), minimum.width() + spare), std::max(plain.height(), minimum.height())};
}

// The same reserve in the minimum keeps a layout from squeezing out the room of a full strip.
QSize ColorSwatchRow::minimumSizeHint() const {
    const QSize minimum = QWidget::minimumSizeHint();
    return {minimum.width() + 20 * strip_->hidden_swatches(), minimum.height()};
}

}  // namespace velmor::ui
