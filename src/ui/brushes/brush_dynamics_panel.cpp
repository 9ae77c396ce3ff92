/*
 * Builds the brush dynamics editor: a column of section tabs beside a stack of pages, with an
 * optional stroke preview on top. The widgets hold the values: set_values() loads them silently
 * and dynamics() rebuilds a value from them, so what comes back has whole percents and degrees. A
 * user's change reaches handle_edit(), which refreshes dependent rows, changed markers and preview
 * before it emits `edited`. Tables tie sections, percent boxes and control combos to the fields
 * they show, and their order must match the enums that index them. The last chosen section is kept
 * in the application settings.
 */
#include "ui/brushes/brush_dynamics_panel.h"

#include <algorithm>
#include <cmath>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ui/brushes/brush_stroke_preview.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/filters/angle_dial.h"
#include "ui/shell/preferences.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {

namespace {

using Section = BrushDynamicsPanel::Section;
using Control = BrushDynamicControl;

// Must stay the same text as the context inside the QT_TRANSLATE_NOOP marks below, or their
// translations are not found at run time.
constexpr const char* kContext = "velmor::ui::BrushDynamicsPanel";
constexpr const char* kSectionKey = "brushes/dynamicsSection";
// The last valid section index, used wherever a Section cast to int is checked or clamped.
constexpr int kMaxSection = BrushDynamicsPanel::kSectionCount - 1;

// Looks the text up at the time of the call. A label built with it keeps that wording until
// someone sets it again.
QString panel_text(const char* source) { return QCoreApplication::translate(kContext, source); }

// One tab with its page. The position in the table serves as the Section value, the tab button's
// id and the page's index in the stack. `switch_name` and `switch_field` are both set or both
// null: the constructor builds the check box by the first, while dynamics() and set_values() use
// it by the second.
struct SectionInfo {
    // Written to the settings as the remembered section, so changing one makes a stored choice
    // unknown.
    const char* id;
    // Inserted into the object names of the tab, its row, its marker and its page.
    const char* stem;
    const char* title;
    const char* switch_name;  // null: no switch
    bool BrushDynamics::*switch_field;
    int dynamics_section;  // -1: the base angle and roundness
};

// Keep the order of the Section enum. The last column is a separate numbering: Texture, for
// example, is entry 4 here but dynamics section 3, because the tip shape in entry 0 is not part of
// BrushDynamics.
constexpr std::array<SectionInfo, BrushDynamicsPanel::kSectionCount> kSections{{
    {"tipShape", "TipShape", QT_TRANSLATE_NOOP("velmor::ui::BrushDynamicsPanel", "Tip Shape"), nullptr, nullptr, -1},
    {"shapeDynamics", "ShapeDynamics", QT_TRANSLATE_NOOP("velmor::ui::BrushDynamicsPanel", "Shape Dynamics"),
     "dynamicsShapeDynamicsEnabledCheck", &BrushDynamics::shape_dynamics_enabled, 0},
    {"scattering", "Scattering", QT_TRANSLATE_NOOP("velmor::ui::BrushDynamicsPanel", "Scattering"),
     "dynamicsScatteringEnabledCheck", &BrushDynamics::scattering_enabled, 1},
    {"transfer", "Transfer", QT_TRANSLATE_NOOP("velmor::ui::BrushDynamicsPanel", "Transfer"),
     "dynamicsTransferEnabledCheck", &BrushDynamics::transfer_enabled, 2},
    {"texture", "Texture", QT_TRANSLATE_NOOP("velmor::ui::BrushDynamicsPanel", "Texture"),
     "dynamicsTextureEnabledCheck", &BrushDynamics::texture_enabled, 3},
    {"dualBrush", "DualBrush", QT_TRANSLATE_NOOP("velmor::ui::BrushDynamicsPanel", "Dual Brush"),
     "dynamicsDualBrushEnabledCheck", &BrushDynamics::dual_brush_enabled, 4},
    {"colorDynamics", "ColorDynamics", QT_TRANSLATE_NOOP("velmor::ui::BrushDynamicsPanel", "Color Dynamics"),
     "dynamicsColorEnabledCheck", &BrushDynamics::color_dynamics_enabled, 5},
    {"brushEffects", "BrushEffects", QT_TRANSLATE_NOOP("velmor::ui::BrushDynamicsPanel", "Brush Effects"), nullptr,
     nullptr, 6},
}};

// The fractions shown as percentages, in the order of `percent_spins_`.
struct PercentField {
    // A pointer to member lets one loop load or read the whole table instead of a line for each
    // field.
    double BrushDynamics::*field;
};
// Purity is a percentage too but is handled apart, since set_values() holds the values of this
// table to 0 or more and purity can be negative.
constexpr std::array<PercentField, 20> kPercentFields{{
    {&BrushDynamics::size_jitter},
    {&BrushDynamics::minimum_diameter},
    {&BrushDynamics::angle_jitter},
    {&BrushDynamics::roundness_jitter},
    {&BrushDynamics::minimum_roundness},
    {&BrushDynamics::scatter},
    {&BrushDynamics::count_jitter},
    {&BrushDynamics::opacity_jitter},
    {&BrushDynamics::minimum_opacity},
    {&BrushDynamics::flow_jitter},
    {&BrushDynamics::minimum_flow},
    {&BrushDynamics::texture_scale},
    {&BrushDynamics::texture_depth},
    {&BrushDynamics::dual_brush_size},
    {&BrushDynamics::dual_brush_hardness},
    {&BrushDynamics::dual_brush_spacing},
    {&BrushDynamics::foreground_background_jitter},
    {&BrushDynamics::hue_jitter},
    {&BrushDynamics::saturation_jitter},
    {&BrushDynamics::brightness_jitter},
}};
// Names the positions in `kPercentFields` and `percent_spins_`. A new entry goes into the table
// and this enum at the same place; `kScatter`, for example, is 5 and the table's entry 5 is
// `scatter`. A mismatch would tie a box to another field without any compile error.
enum PercentIndex {
    kSizeJitter = 0,
    kMinimumDiameter,
    kAngleJitter,
    kRoundnessJitter,
    kMinimumRoundness,
    kScatter,
    kCountJitter,
    kOpacityJitter,
    kMinimumOpacity,
    kFlowJitter,
    kMinimumFlow,
    kTextureScale,
    kTextureDepth,
    kDualSize,
    kDualHardness,
    kDualSpacing,
    kForegroundBackground,
    kHueJitter,
    kSaturationJitter,
    kBrightnessJitter,
};

// The control rows (all but the angle's), in the order of `control_combos_`.
struct ControlField {
    Control BrushDynamics::*control;
    std::int32_t BrushDynamics::*fade_steps;
    // Adds "Use Global Pen Setting" as the combo's first item. It is true for size, roundness and
    // opacity, the same three fields whose global source survives reading from JSON.
    bool offers_global;
};
// The angle's combo is left out because its items carry no data and it is read by index.
constexpr std::array<ControlField, 7> kControlFields{{
    {&BrushDynamics::size_control, &BrushDynamics::size_fade_steps, true},
    {&BrushDynamics::roundness_control, &BrushDynamics::roundness_fade_steps, true},
    {&BrushDynamics::scatter_control, &BrushDynamics::scatter_fade_steps, false},
    {&BrushDynamics::count_control, &BrushDynamics::count_fade_steps, false},
    {&BrushDynamics::opacity_control, &BrushDynamics::opacity_fade_steps, true},
    {&BrushDynamics::flow_control, &BrushDynamics::flow_fade_steps, false},
    {&BrushDynamics::color_control, &BrushDynamics::color_fade_steps, false},
}};
// Positions in `kControlFields`, `control_combos_` and `control_fades_`; the order has to match
// the table above.
enum ControlIndex {
    kSizeControl = 0,
    kRoundnessControl,
    kScatterControl,
    kCountControl,
    kOpacityControl,
    kFlowControl,
    kColorControl
};

// True for the sources that make a minimum worth editing. Off, global and the two stroke
// directions do not count, so with the global setting chosen for size, the minimum diameter row is
// enabled only while the size jitter is above 0.
[[nodiscard]] bool controlling(Control control) {
    return control == Control::fade || control == Control::pen_pressure || control == Control::pen_tilt ||
           control == Control::pen_rotation || control == Control::stylus_wheel;
}

// Reads the item's data, not its index, so it suits the combos filled by `control_row` and not the
// angle's. With nothing selected the data is invalid and converts to 0.
[[nodiscard]] Control combo_control(const QComboBox& combo) {
    return static_cast<Control>(combo.currentData().toInt());
}

// Halves away from zero.
[[nodiscard]] int rounded(double value) { return static_cast<int>(std::lround(value)); }

// A section's changed marker.
class SectionChangedDot : public QWidget {
public:
    explicit SectionChangedDot(QWidget* parent) : QWidget(parent) {
        setFixedSize(10, 10);
        // Mouse events pass through the dot to the row beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        QSizePolicy policy = sizePolicy();
        // Keeps the dot's 10 pixels reserved while it is hidden, so a tab does not change width
        // when its section becomes changed.
        policy.setRetainSizeWhenHidden(true);
        setSizePolicy(policy);
        hide();
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        // The colour is taken from the theme at each paint, so a repaint is enough to pick up
        // another theme.
        painter.setBrush(theme().brush_dynamics_changed_dot);
        // Inset by 1.5 on each side: in the 10 by 10 widget this gives a circle 7 across, with
        // room for its smoothed edge.
        painter.drawEllipse(QRectF(1.5, 1.5, width() - 3.0, height() - 3.0));
    }
};

// The stack may shrink below a page; the page then scrolls.
class SectionPageScroll : public QScrollArea {
public:
    // The page follows the width of the viewport. With the horizontal bar switched off, content
    // wider than that would be cut, which is why sizeHint() asks for the page's full width.
    explicit SectionPageScroll(QWidget* parent) : QScrollArea(parent) {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // Asks for the whole page plus the frame on both sides. QScrollArea's own hint is capped in
    // relation to the font size and could be smaller than a long page.
    [[nodiscard]] QSize sizeHint() const override {
        const int frame = 2 * frameWidth();
        return widget() != nullptr ? widget()->sizeHint() + QSize(frame, frame) : QSize(frame, frame);
    }
    // Small on purpose of the layout: the stack takes its minimum from its pages, so a larger
    // value here would stop the panel from shrinking.
    [[nodiscard]] QSize minimumSizeHint() const override { return {80, 80}; }
};

// The selectors match object names set in the constructor, so a renamed widget loses its rule
// without warning. The @ names are not Qt style sheet syntax; the text has to go through
// set_themed_style(). The transparent backgrounds let the stack's own background show through the
// scroll area, its viewport and the page.
const QString kStyle = QStringLiteral(
    "QFrame#dynamicsSectionTabs { background: @dialog_tab_bg; border: 1px solid @dialog_tab_border; }"
    "QFrame#dynamicsSectionTabs QWidget { background: transparent; }"
    "QFrame#dynamicsSectionTabs QPushButton { text-align: left; padding: 4px 4px; border: 0; border-radius: 0;"
    " color: @dialog_tab_text; background: transparent; }"
    "QFrame#dynamicsSectionTabs QPushButton:hover:!checked { background: @dialog_tab_hover_bg; }"
    "QFrame#dynamicsSectionTabs QPushButton:checked { background: @dialog_tab_selected_bg; color: @text_on_raised; }"
    "QStackedWidget#dynamicsSectionStack { border: 1px solid @dialog_tab_border; border-left: none;"
    " background: @dialog_tab_bg; }"
    "QStackedWidget#dynamicsSectionStack QScrollArea, QStackedWidget#dynamicsSectionStack "
    "QWidget#qt_scrollarea_viewport, QWidget#dynamicsSectionPage, QWidget#dynamicsSectionBody"
    " { background: transparent; }"
    "QLabel#dynamicsSectionTitle { font-weight: bold; }"
    "QLabel#dynamicsApplyHint { color: @hint_text; }");

}  // namespace

// Builds the widgets in a fixed order: the empty sections first, then their rows, then the signal
// connections, and last the remembered section and the first refresh. Start values are set before
// anything is connected to handle_edit(), so building the panel emits no `edited`.
BrushDynamicsPanel::BrushDynamicsPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("brushDynamicsPanel"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(6);

    preview_ = new BrushStrokePreview(this);
    preview_->setObjectName(QStringLiteral("dynamicsStrokePreview"));
    preview_->setMinimumSize(160, 64);
    preview_->setFixedHeight(64);
    preview_->setToolTip(panel_text("Preview of a pen stroke with these settings"));
    // Stays hidden until set_preview_tip() gets a tip.
    preview_->hide();
    outer->addWidget(preview_);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    outer->addLayout(middle, 1);
    auto* tabs = new QFrame(this);
    tabs->setObjectName(QStringLiteral("dynamicsSectionTabs"));
    auto* tab_layout = new QVBoxLayout(tabs);
    tab_layout->setContentsMargins(0, 4, 0, 4);
    tab_layout->setSpacing(0);
    middle->addWidget(tabs);
    stack_ = new QStackedWidget(this);
    stack_->setObjectName(QStringLiteral("dynamicsSectionStack"));
    middle->addWidget(stack_, 1);
    tab_group_ = new QButtonGroup(this);
    tab_group_->setExclusive(true);

    // `s` becomes the index in `sections_`, the button id and the stack index at once; the pages
    // and buttons must be added in this order for select_section() to work.
    for (int s = 0; s < kSectionCount; ++s) {
        const SectionInfo& info = kSections[static_cast<std::size_t>(s)];
        SectionWidgets& widgets = sections_[static_cast<std::size_t>(s)];
        const QString stem = QLatin1String(info.stem);
        auto* row = new QWidget(tabs);
        row->setObjectName(QStringLiteral("dynamicsTab%1Row").arg(stem));
        auto* row_layout = new QHBoxLayout(row);
        row_layout->setContentsMargins(6, 0, 4, 0);
        row_layout->setSpacing(2);
        auto* check = new QCheckBox(row);
        if (info.switch_name != nullptr) {
            // The name also matters for the wiring further down, which connects only check boxes
            // that have one.
            check->setObjectName(QLatin1String(info.switch_name));
            // Among the sections with a switch, 1 to 3 (shape dynamics, scattering, transfer)
            // start on; texture, dual brush and color dynamics start off.
            check->setChecked(s <= 3);
            widgets.enabled = check;
        } else {
            // Keeps the tab buttons in line.
            QSizePolicy policy = check->sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            check->setSizePolicy(policy);
            check->setFocusPolicy(Qt::NoFocus);
            // This placeholder gets no object name, so its signal is not treated as an edit, and
            // `enabled` is not set for the section.
            check->hide();
        }
        row_layout->addWidget(check);
        auto* tab = new QPushButton(row);
        tab->setObjectName(QStringLiteral("dynamicsTab%1").arg(stem));
        tab->setCheckable(true);
        tab->setFlat(true);
        // The tab can be reached with the Tab key, but a mouse click on it does not take the
        // keyboard focus.
        tab->setFocusPolicy(Qt::TabFocus);
        tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tab->setMinimumHeight(fontMetrics().height() + 10);
        row_layout->addWidget(tab, 1);
        // The id comes back through idClicked() and is cast straight to a Section.
        tab_group_->addButton(tab, s);
        widgets.tab = tab;
        auto* dot = new SectionChangedDot(row);
        dot->setObjectName(QStringLiteral("dynamicsTab%1Dot").arg(stem));
        row_layout->addWidget(dot);
        widgets.marker = dot;
        tab_layout->addWidget(row);

        auto* scroll = new SectionPageScroll(stack_);
        scroll->setObjectName(QStringLiteral("dynamics%1Page").arg(stem));
        // Created without a parent; setWidget() below hands it to the scroll area, which then owns
        // it.
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("dynamicsSectionPage"));
        auto* page_layout = new QVBoxLayout(page);
        page_layout->setContentsMargins(10, 6, 8, 6);
        page_layout->setSpacing(8);
        auto* header = new QHBoxLayout;
        auto* title = new QLabel(page);
        title->setObjectName(QStringLiteral("dynamicsSectionTitle"));
        header->addWidget(title);
        header->addStretch(1);
        auto* reset = new QPushButton(panel_text("Reset Section"), page);
        reset->setObjectName(QStringLiteral("dynamicsResetSectionButton"));
        reset->setToolTip(panel_text("Reset this section's settings to their defaults"));
        header->addWidget(reset);
        page_layout->addLayout(header);
        // The rows live in their own widget, apart from the header. Switching a section off
        // disables this body and leaves the Reset Section button usable.
        auto* body = new QWidget(page);
        body->setObjectName(QStringLiteral("dynamicsSectionBody"));
        auto* grid = new QGridLayout(body);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(6);
        // Column 1, which holds the sliders and combos, takes the spare width; labels and percent
        // boxes keep theirs.
        grid->setColumnStretch(1, 1);
        page_layout->addWidget(body);
        page_layout->addStretch(1);
        scroll->setWidget(page);
        stack_->addWidget(scroll);
        widgets.title = title;
        widgets.reset = reset;
        widgets.body = body;
    }
    tab_layout->addStretch(1);

    // The cast holds because the loop above gave each body a QGridLayout; a body with another
    // layout type would break it.
    const auto grid_of = [this](Section section) {
        return static_cast<QGridLayout*>(sections_[static_cast<std::size_t>(section)].body->layout());
    };
    const auto body_of = [this](Section section) { return sections_[static_cast<std::size_t>(section)].body; };
    const auto percent_row = [&](Section section, int row, const char* label_text, const char* name, int index,
                                 int maximum, int spin_minimum) {
        // Adds a label, a slider and a spin box for one percent field and returns the label, which
        // one caller needs for word wrap. dynamics() reads the spin box, so its minimum is the
        // real limit: the slider starts at 0, but position 3 on Secondary Size, whose minimum is
        // 5, gives 5.
        QWidget* body = body_of(section);
        QGridLayout* grid = grid_of(section);
        auto* label = new QLabel(panel_text(label_text), body);
        auto* slider = new QSlider(Qt::Horizontal, body);
        slider->setObjectName(QLatin1String(name) + QStringLiteral("Slider"));
        slider->setRange(0, maximum);
        slider->setMinimumWidth(60);
        auto* spin = new QSpinBox(body);
        spin->setObjectName(QLatin1String(name));
        spin->setRange(spin_minimum, maximum);
        spin->setSuffix(percent_suffix());
        label->setBuddy(spin);
        // Raising the spin box's minimum has already moved its value, to 5 for Secondary Size, so
        // the slider takes it over before the two are connected.
        slider->setValue(spin->value());
        // The two connections form a loop that ends by itself, since setValue() emits nothing when
        // the value stays the same.
        connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
        connect(spin, &QSpinBox::valueChanged, slider, &QSlider::setValue);
        grid->addWidget(label, row, 0);
        grid->addWidget(slider, row, 1);
        grid->addWidget(spin, row, 2);
        // Keyed by the spin box, so set_row_enabled() can find the label and slider that belong to
        // it.
        rows_.insert(spin, RowParts{label, slider});
        percent_spins_[static_cast<std::size_t>(index)] = spin;
        return label;
    };
    // A combo box with its fade-steps box, spanning columns 1 and 2.
    const auto control_cells = [&](Section section, int row, const char* label_text, QComboBox* combo,
                                   const char* fade_name) {
        QWidget* body = body_of(section);
        auto* label = new QLabel(panel_text(label_text), body);
        label->setIndent(12);
        label->setBuddy(combo);
        auto* cells = new QHBoxLayout;
        cells->setSpacing(6);
        cells->addWidget(combo, 1);
        auto* fade = new QSpinBox(body);
        fade->setObjectName(QLatin1String(fade_name));
        fade->setRange(1, 9999);
        fade->setValue(25);
        fade->setToolTip(panel_text("Spacing steps to fade over"));
        // Shown by refresh_control_dependent_widgets() while the combo stands on Fade.
        fade->hide();
        cells->addWidget(fade);
        grid_of(section)->addWidget(label, row, 0);
        grid_of(section)->addLayout(cells, row, 1, 1, 2);
        // The fade box is not recorded here, so code that disables the row has to disable that box
        // as well.
        rows_.insert(combo, RowParts{label, nullptr});
        return fade;
    };
    const auto control_row = [&](Section section, int row, const char* label_text, const char* name, int index,
                                 const char* fade_name) {
        auto* combo = new QComboBox(body_of(section));
        combo->setObjectName(QLatin1String(name));
        if (kControlFields[static_cast<std::size_t>(index)].offers_global) {
            // Added before the others, so it is item 0 in these rows. set_values() falls back to
            // item 0 for a source the combo does not list: a stroke direction shows as the global
            // setting here and as Off in rows without this item.
            combo->addItem(panel_text("Use Global Pen Setting"), static_cast<int>(Control::global));
        }
        // Each item stores its enum value as data, so the display order is free. The two stroke
        // directions are absent, as they are offered for the angle only.
        const std::pair<const char*, Control> items[] = {
            {QT_TRANSLATE_NOOP("velmor::ui::BrushDynamicsPanel", "Off"), Control::off},
            {QT_TRANSLATE_NOOP("velmor::ui::BrushDynamicsPanel", "Fade"), Control::fade},
            {QT_TRANSLATE_NOOP("velmor::ui::BrushDynamicsPanel", "Pen Pressure"), Control::pen_pressure},
            {QT_TRANSLATE_NOOP("velmor::ui::BrushDynamicsPanel", "Pen Tilt"), Control::pen_tilt},
            {QT_TRANSLATE_NOOP("velmor::ui::BrushDynamicsPanel", "Stylus Wheel"), Control::stylus_wheel},
            {QT_TRANSLATE_NOOP("velmor::ui::BrushDynamicsPanel", "Pen Rotation"), Control::pen_rotation},
        };
        for (const auto& [text, value] : items) {
            combo->addItem(panel_text(text), static_cast<int>(value));
        }
        control_combos_[static_cast<std::size_t>(index)] = combo;
        control_fades_[static_cast<std::size_t>(index)] = control_cells(section, row, label_text, combo, fade_name);
    };
    const auto check_row = [&](Section section, int row, const char* text, const char* name, int span) {
        auto* check = new QCheckBox(panel_text(text), body_of(section));
        check->setObjectName(QLatin1String(name));
        grid_of(section)->addWidget(check, row, 0, 1, span);
        return check;
    };
    // A whole-number row without a slider, for values outside the percent table; the caller adds a
    // suffix where one is needed.
    const auto plain_spin_row = [&](Section section, int row, const char* label_text, const char* name, int minimum,
                                    int maximum) {
        QWidget* body = body_of(section);
        auto* label = new QLabel(panel_text(label_text), body);
        auto* spin = new QSpinBox(body);
        spin->setObjectName(QLatin1String(name));
        spin->setRange(minimum, maximum);
        label->setBuddy(spin);
        grid_of(section)->addWidget(label, row, 0);
        grid_of(section)->addWidget(spin, row, 1, Qt::AlignLeft);
        rows_.insert(spin, RowParts{label, nullptr});
        return spin;
    };

    // Tip shape.
    base_angle_ = new QSpinBox(body_of(Section::TipShape));
    base_angle_->setObjectName(QStringLiteral("dynamicsBaseAngleSpin"));
    // Both ends are allowed, so -180 and 180 can each be shown although they mean the same
    // direction.
    base_angle_->setRange(-180, 180);
    base_angle_->setSuffix(degree_suffix());
    {
        auto* label = new QLabel(panel_text("Angle:"), body_of(Section::TipShape));
        label->setBuddy(base_angle_);
        grid_of(Section::TipShape)->addWidget(label, 0, 0);
        grid_of(Section::TipShape)
            ->addWidget(wrap_angle_field_with_dial(base_angle_, body_of(Section::TipShape)), 0, 1, 1, 2);
    }
    base_roundness_ = plain_spin_row(Section::TipShape, 1, "Roundness:", "dynamicsBaseRoundnessSpin", 1, 100);
    base_roundness_->setSuffix(percent_suffix());
    // The box would otherwise start at its minimum of 1, and the marker compares it with 100.
    base_roundness_->setValue(100);

    // Shape dynamics.
    percent_row(Section::ShapeDynamics, 0, "Size Jitter:", "dynamicsSizeJitterSpin", kSizeJitter, 100, 0);
    control_row(Section::ShapeDynamics, 1, "Size Control:", "dynamicsSizeControlCombo", kSizeControl,
                "dynamicsSizeFadeStepsSpin");
    percent_row(Section::ShapeDynamics, 2, "Minimum Diameter:", "dynamicsMinimumDiameterSpin", kMinimumDiameter, 100,
                0);
    percent_row(Section::ShapeDynamics, 3, "Angle Jitter:", "dynamicsAngleJitterSpin", kAngleJitter, 100, 0);
    angle_control_ = new QComboBox(body_of(Section::ShapeDynamics));
    angle_control_->setObjectName(QStringLiteral("dynamicsAngleControlCombo"));
    // The items carry no data: dynamics() casts the index to the enum and set_values() does the
    // reverse. The order must therefore follow the enum's values, and differs from the other
    // control combos, where Stylus Wheel comes before Pen Rotation.
    for (const char* text : {QT_TRANSLATE_NOOP("velmor::ui::BrushDynamicsPanel", "Off"),
                             QT_TRANSLATE_NOOP("velmor::ui::BrushDynamicsPanel", "Fade"),
                             QT_TRANSLATE_NOOP("velmor::ui::BrushDynamicsPanel", "Pen Pressure"),
                             QT_TRANSLATE_NOOP("velmor::ui::BrushDynamicsPanel", "Pen Tilt"),
                             QT_TRANSLATE_NOOP("velmor::ui::BrushDynamicsPanel", "Pen Rotation"),
                             QT_TRANSLATE_NOOP("velmor::ui::BrushDynamicsPanel", "Initial Direction"),
                             QT_TRANSLATE_NOOP("velmor::ui::BrushDynamicsPanel", "Direction"),
                             QT_TRANSLATE_NOOP("velmor::ui::BrushDynamicsPanel", "Stylus Wheel")}) {
        angle_control_->addItem(panel_text(text));
    }
    angle_fade_ = control_cells(Section::ShapeDynamics, 4, "Angle Control:", angle_control_, "dynamicsFadeStepsSpin");
    percent_row(Section::ShapeDynamics, 5, "Roundness Jitter:", "dynamicsRoundnessJitterSpin", kRoundnessJitter, 100,
                0);
    control_row(Section::ShapeDynamics, 6, "Roundness Control:", "dynamicsRoundnessControlCombo", kRoundnessControl,
                "dynamicsRoundnessFadeStepsSpin");
    percent_row(Section::ShapeDynamics, 7, "Minimum Roundness:", "dynamicsMinimumRoundnessSpin", kMinimumRoundness, 100,
                0);
    // Done through the array, as `percent_row` has just stored the box there; its slider follows
    // through the connection.
    percent_spins_[kMinimumRoundness]->setValue(25);
    {
        auto* flips = new QHBoxLayout;
        flip_x_ = new QCheckBox(panel_text("Flip X Jitter"), body_of(Section::ShapeDynamics));
        flip_x_->setObjectName(QStringLiteral("dynamicsFlipXCheck"));
        flip_y_ = new QCheckBox(panel_text("Flip Y Jitter"), body_of(Section::ShapeDynamics));
        flip_y_->setObjectName(QStringLiteral("dynamicsFlipYCheck"));
        flips->addWidget(flip_x_);
        flips->addWidget(flip_y_);
        flips->addStretch(1);
        grid_of(Section::ShapeDynamics)->addLayout(flips, 8, 0, 1, 3);
    }

    // Scattering.
    percent_row(Section::Scattering, 0, "Scatter:", "dynamicsScatterSpin", kScatter, 1000, 0);
    control_row(Section::Scattering, 1, "Scatter Control:", "dynamicsScatterControlCombo", kScatterControl,
                "dynamicsScatterFadeStepsSpin");
    both_axes_ = check_row(Section::Scattering, 2, "Both Axes", "dynamicsBothAxesCheck", 2);
    // The range 1 to 16 is the one the JSON reader clamps to. At 1 the count's jitter and control
    // rows are disabled.
    count_ = plain_spin_row(Section::Scattering, 3, "Count:", "dynamicsCountSpin", 1, 16);
    percent_row(Section::Scattering, 4, "Count Jitter:", "dynamicsCountJitterSpin", kCountJitter, 100, 0);
    control_row(Section::Scattering, 5, "Count Control:", "dynamicsCountControlCombo", kCountControl,
                "dynamicsCountFadeStepsSpin");

    // Transfer.
    percent_row(Section::Transfer, 0, "Opacity Jitter:", "dynamicsOpacityJitterSpin", kOpacityJitter, 100, 0);
    control_row(Section::Transfer, 1, "Opacity Control:", "dynamicsOpacityControlCombo", kOpacityControl,
                "dynamicsOpacityFadeStepsSpin");
    percent_row(Section::Transfer, 2, "Minimum Opacity:", "dynamicsMinimumOpacitySpin", kMinimumOpacity, 100, 0);
    percent_row(Section::Transfer, 3, "Flow Jitter:", "dynamicsFlowJitterSpin", kFlowJitter, 100, 0);
    control_row(Section::Transfer, 4, "Flow Control:", "dynamicsFlowControlCombo", kFlowControl,
                "dynamicsFlowFadeStepsSpin");
    percent_row(Section::Transfer, 5, "Minimum Flow:", "dynamicsMinimumFlowSpin", kMinimumFlow, 100, 0);

    // Texture.
    {
        auto* label = new QLabel(panel_text("Grain:"), body_of(Section::Texture));
        texture_style_ = new QComboBox(body_of(Section::Texture));
        texture_style_->setObjectName(QStringLiteral("dynamicsTextureStyleCombo"));
        // The numbers are the stored style values: dynamics() casts the item data to the field and
        // set_values() searches for it, so the order of the items could change but not the data.
        texture_style_->addItem(panel_text("Fine Grain"), 0);
        texture_style_->addItem(panel_text("Canvas"), 1);
        texture_style_->addItem(panel_text("Speckle"), 2);
        label->setBuddy(texture_style_);
        grid_of(Section::Texture)->addWidget(label, 0, 0);
        grid_of(Section::Texture)->addWidget(texture_style_, 0, 1, 1, 2);
    }
    // 1 to 1000 percent is 0.01 to 10.0 in the field, so a scale of zero cannot be entered.
    percent_row(Section::Texture, 1, "Scale:", "dynamicsTextureScaleSpin", kTextureScale, 1000, 1);
    percent_row(Section::Texture, 2, "Depth:", "dynamicsTextureDepthSpin", kTextureDepth, 100, 0);
    texture_invert_ = check_row(Section::Texture, 3, "Invert Texture", "dynamicsTextureInvertCheck", 2);

    // Dual brush.
    percent_row(Section::DualBrush, 0, "Secondary Size:", "dynamicsDualBrushSizeSpin", kDualSize, 400, 5);
    percent_row(Section::DualBrush, 1, "Secondary Hardness:", "dynamicsDualBrushHardnessSpin", kDualHardness, 100, 0);
    percent_row(Section::DualBrush, 2, "Secondary Spacing:", "dynamicsDualBrushSpacingSpin", kDualSpacing, 1000, 10);

    // Colour dynamics.
    percent_row(Section::ColorDynamics, 0,
                "Foreground/Background Jitter:", "dynamicsColorForegroundBackgroundJitterSpin", kForegroundBackground,
                100, 0)
        ->setWordWrap(true);
    control_row(Section::ColorDynamics, 1, "Color Control:", "dynamicsColorControlCombo", kColorControl,
                "dynamicsColorFadeStepsSpin");
    percent_row(Section::ColorDynamics, 2, "Hue Jitter:", "dynamicsColorHueJitterSpin", kHueJitter, 100, 0);
    percent_row(Section::ColorDynamics, 3, "Saturation Jitter:", "dynamicsColorSaturationJitterSpin", kSaturationJitter,
                100, 0);
    percent_row(Section::ColorDynamics, 4, "Brightness Jitter:", "dynamicsColorBrightnessJitterSpin", kBrightnessJitter,
                100, 0);
    // Built without a slider: `percent_row` starts its sliders at 0, and this value runs from -100
    // to 100.
    purity_ = plain_spin_row(Section::ColorDynamics, 5, "Purity:", "dynamicsColorPuritySpin", -100, 100);
    purity_->setSuffix(percent_suffix());
    color_per_tip_ = check_row(Section::ColorDynamics, 6, "Apply Per Tip", "dynamicsColorPerTipCheck", 2);
    color_per_tip_->setChecked(true);

    // Brush effects.
    wet_edges_ = check_row(Section::BrushEffects, 0, "Wet Edges", "dynamicsWetEdgesCheck", 3);
    wet_edges_->setToolTip(
        panel_text("Builds paint along stroke edges for a watercolor wash. It does not smear "
                   "canvas colors; use Smudge for that."));

    auto* bottom = new QHBoxLayout;
    auto* reset_all = new QPushButton(panel_text("Reset All"), this);
    reset_all->setObjectName(QStringLiteral("dynamicsResetButton"));
    reset_all->setToolTip(panel_text("Reset the tip shape and all dynamics to defaults"));
    bottom->addWidget(reset_all);
    bottom->addStretch(1);
    auto* hint = new QLabel(panel_text("Changes apply as you edit."), this);
    hint->setObjectName(QStringLiteral("dynamicsApplyHint"));
    bottom->addWidget(hint);
    outer->addLayout(bottom);

    // The loop left the tabs and page titles without text; this fills them in.
    retitle_tabs();

    // One handler serves every edit.
    const auto edit = [this] { handle_edit(); };
    // The search finds the boxes that exist now, at any depth, so it has to come after the last
    // row is built; a box added later would not report its edits. The sliders are not connected,
    // as a slider's move already arrives through its spin box.
    for (QSpinBox* spin : findChildren<QSpinBox*>()) {
        connect(spin, &QSpinBox::valueChanged, this, edit);
    }
    for (QComboBox* combo : findChildren<QComboBox*>()) {
        connect(combo, &QComboBox::currentIndexChanged, this, edit);
    }
    for (QCheckBox* check : findChildren<QCheckBox*>()) {
        // Skips the hidden placeholders of the sections without a switch.
        if (!check->objectName().isEmpty()) {
            connect(check, &QCheckBox::toggled, this, edit);
        }
    }
    // idClicked() comes from the user's click and not from setChecked(), so select_section() can
    // check a tab without being called again.
    connect(tab_group_, &QButtonGroup::idClicked, this, [this](int id) { select_section(static_cast<Section>(id)); });
    for (int s = 0; s < kSectionCount; ++s) {
        // `s` is captured by value, as the loop variable is gone by the time the button is
        // clicked.
        connect(sections_[static_cast<std::size_t>(s)].reset, &QPushButton::clicked, this,
                [this, s] { reset_section(static_cast<Section>(s)); });
    }
    connect(reset_all, &QPushButton::clicked, this, [this] { reset_to_defaults(); });

    // The remembered section, shown without writing it back.
    const QString remembered = app_settings().value(QLatin1String(kSectionKey)).toString();
    // An empty or unknown id matches no entry and leaves the first section, Tip Shape.
    int shown = 0;
    for (int s = 0; s < kSectionCount; ++s) {
        if (remembered == QLatin1String(kSections[static_cast<std::size_t>(s)].id)) {
            shown = s;
        }
    }
    stack_->setCurrentIndex(shown);
    // The group is exclusive, so this one check is enough to settle the state of the tabs.
    sections_[static_cast<std::size_t>(shown)].tab->setChecked(true);

    // Nothing was connected while the start values were set, so the fade boxes, enabled rows and
    // markers are brought in line here once.
    refresh_control_dependent_widgets();
    refresh_section_markers();

    set_themed_style(*this, kStyle);
    append_themed_style(*this, dialog_spinbox_button_style());
    install_scrub_labels_in(this);
}

BrushDynamicsPanel::~BrushDynamicsPanel() = default;

// Returns the text stored in the settings, or a null string for a value outside the table.
QString BrushDynamicsPanel::section_id(Section section) {
    const int s = static_cast<int>(section);
    return s >= 0 && s <= kMaxSection ? QLatin1String(kSections[static_cast<std::size_t>(s)].id) : QString();
}

// Sets the tab texts, page titles, tool tips and accessible names from the current translation.
// The row labels, combo items and buttons made in the constructor are not touched.
void BrushDynamicsPanel::retitle_tabs() {
    for (int s = 0; s < kSectionCount; ++s) {
        const SectionInfo& info = kSections[static_cast<std::size_t>(s)];
        SectionWidgets& widgets = sections_[static_cast<std::size_t>(s)];
        const QString title = panel_text(info.title);
        widgets.tab->setText(title);
        widgets.title->setText(title);
        widgets.marker->setToolTip(panel_text("Changed from the defaults"));
        if (widgets.enabled != nullptr) {
            widgets.enabled->setToolTip(
                panel_text("Turn %1 on or off. Its settings are kept while it is off.").arg(title));
            // The check box has no text of its own, so a screen reader depends on this name.
            widgets.enabled->setAccessibleName(panel_text("Use %1").arg(title));
        }
    }
}

// Shows the page, checks its tab and remembers the choice. A value outside the table is ignored
// and leaves the stored one alone.
void BrushDynamicsPanel::select_section(Section section) {
    const int s = static_cast<int>(section);
    if (s < 0 || s > kMaxSection) {
        return;
    }
    stack_->setCurrentIndex(s);
    QPushButton* tab = sections_[static_cast<std::size_t>(s)].tab;
    // After a click the tab is already checked; this is for calls made from code.
    if (!tab->isChecked()) {
        tab->setChecked(true);
    }
    QSettings settings = app_settings();
    // Stores the id and not the index, so a remembered section survives a change in the table's
    // order.
    settings.setValue(QLatin1String(kSectionKey), section_id(section));
}

// The stack index is the section number; the clamp turns the -1 of an empty stack into 0.
BrushDynamicsPanel::Section BrushDynamicsPanel::current_section() const {
    return static_cast<Section>(std::clamp(stack_->currentIndex(), 0, kMaxSection));
}

bool BrushDynamicsPanel::section_marked_changed(Section section) const {
    const int s = static_cast<int>(section);
    // Asks isHidden(), not isVisible(): a marker inside a panel that is not on screen is never
    // visible, but it counts as hidden only if it was hidden itself.
    return s >= 0 && s <= kMaxSection && !sections_[static_cast<std::size_t>(s)].marker->isHidden();
}

BrushDynamics BrushDynamicsPanel::dynamics() const {
    BrushDynamics dynamics;
    for (int s = 0; s < kSectionCount; ++s) {
        const SectionInfo& info = kSections[static_cast<std::size_t>(s)];
        if (info.switch_field != nullptr) {
            dynamics.*info.switch_field = sections_[static_cast<std::size_t>(s)].enabled->isChecked();
        }
    }
    dynamics.flip_x_jitter = flip_x_->isChecked();
    dynamics.flip_y_jitter = flip_y_->isChecked();
    dynamics.scatter_both_axes = both_axes_->isChecked();
    dynamics.texture_invert = texture_invert_->isChecked();
    dynamics.color_per_tip = color_per_tip_->isChecked();
    dynamics.wet_edges = wet_edges_->isChecked();
    for (std::size_t i = 0; i < kPercentFields.size(); ++i) {
        // Percent back to fraction: 250 in the box gives 2.5.
        dynamics.*kPercentFields[i].field = percent_spins_[i]->value() / 100.0;
    }
    dynamics.purity = purity_->value() / 100.0;
    for (std::size_t i = 0; i < kControlFields.size(); ++i) {
        dynamics.*kControlFields[i].control = combo_control(*control_combos_[i]);
        dynamics.*kControlFields[i].fade_steps = control_fades_[i]->value();
    }
    // No selection is index -1, which the clamp turns into 0, the Off item.
    dynamics.angle_control = static_cast<Control>(std::clamp(angle_control_->currentIndex(), 0, 7));
    dynamics.angle_fade_steps = angle_fade_->value();
    dynamics.count = count_->value();
    dynamics.texture_style = static_cast<std::uint8_t>(texture_style_->currentData().toInt());
    // The seed has no widget; it is carried from the last set_values() so that an edit does not
    // lose it.
    dynamics.texture_seed = texture_seed_;
    return dynamics;
}

double BrushDynamicsPanel::base_angle_degrees() const { return base_angle_->value(); }
double BrushDynamicsPanel::base_roundness() const { return base_roundness_->value(); }

// Loads a value without emitting `edited`. Each setter may fire its widget's signal, but
// `loading_` makes handle_edit() return at once, so the refresh runs one time at the end and not
// for each field.
void BrushDynamicsPanel::set_values(const BrushDynamics& dynamics, double base_angle_degrees, double base_roundness) {
    loading_ = true;
    // Folds the angle into -180 to 180: 270 becomes -90, -270 becomes 90, and 540 leaves 180,
    // which stays. An infinite or NaN angle gives NaN, fails both comparisons and shows as 0.
    double angle = std::fmod(base_angle_degrees, 360.0);
    if (angle > 180.0) {
        angle -= 360.0;
    } else if (angle < -180.0) {
        angle += 360.0;
    }
    base_angle_->setValue(std::isfinite(angle) ? rounded(angle) : 0);
    // Rounded first, then clamped: 37.5 shows as 38, and 0.2 rounds to 0 and shows as 1. A value
    // that is not finite shows as 100.
    base_roundness_->setValue(std::isfinite(base_roundness) ? std::clamp(rounded(base_roundness), 1, 100) : 100);
    for (int s = 0; s < kSectionCount; ++s) {
        const SectionInfo& info = kSections[static_cast<std::size_t>(s)];
        if (info.switch_field != nullptr) {
            sections_[static_cast<std::size_t>(s)].enabled->setChecked(dynamics.*info.switch_field);
        }
    }
    flip_x_->setChecked(dynamics.flip_x_jitter);
    flip_y_->setChecked(dynamics.flip_y_jitter);
    both_axes_->setChecked(dynamics.scatter_both_axes);
    texture_invert_->setChecked(dynamics.texture_invert);
    color_per_tip_->setChecked(dynamics.color_per_tip);
    wet_edges_->setChecked(dynamics.wet_edges);
    for (std::size_t i = 0; i < kPercentFields.size(); ++i) {
        const double shown = dynamics.*kPercentFields[i].field * 100.0;
        // The limits 0 to 1000 span the widest boxes; each box then applies its own range. A dual
        // brush size of 6.0 is 600 here and ends at that box's maximum of 400.
        percent_spins_[i]->setValue(std::isfinite(shown) ? std::clamp(rounded(shown), 0, 1000) : 0);
    }
    const double purity = dynamics.purity * 100.0;
    // Clamped before the cast, so the number fits an int; the box then narrows it to -100 to 100.
    purity_->setValue(std::isfinite(purity) ? static_cast<int>(std::clamp(std::round(purity), -1000.0, 1000.0)) : 0);
    for (std::size_t i = 0; i < kControlFields.size(); ++i) {
        QComboBox* combo = control_combos_[i];
        // findData() returns -1 for a source the combo does not list, and the maximum turns that
        // into item 0: the global setting where it is offered, otherwise Off.
        combo->setCurrentIndex(std::max(combo->findData(static_cast<int>(dynamics.*kControlFields[i].control)), 0));
        control_fades_[i]->setValue(std::clamp(dynamics.*kControlFields[i].fade_steps, 1, 9999));
    }
    const int angle_control = static_cast<int>(dynamics.angle_control);
    // A value past the last item clears the selection; dynamics() would then read it back as index
    // 0.
    angle_control_->setCurrentIndex(angle_control < angle_control_->count() ? angle_control : -1);
    angle_fade_->setValue(std::clamp(dynamics.angle_fade_steps, 1, 9999));
    count_->setValue(std::clamp(dynamics.count, 1, 16));
    // An unknown style falls back to the first item, Fine Grain.
    texture_style_->setCurrentIndex(std::max(texture_style_->findData(static_cast<int>(dynamics.texture_style)), 0));
    texture_seed_ = dynamics.texture_seed;
    // Called directly, because handle_edit() is still blocked by `loading_`.
    after_values_changed();
    loading_ = false;
}

// Brings the display in line with the widgets' values. It changes visibility, enabled state and
// the preview but no value, so it cannot set off another edit.
void BrushDynamicsPanel::after_values_changed() {
    refresh_control_dependent_widgets();
    refresh_section_markers();
    push_preview();
}

void BrushDynamicsPanel::push_preview() {
    // Without a tip the preview is hidden and the work is skipped; set_preview_tip() sends the
    // current values itself when a tip arrives.
    if (preview_->tip() != nullptr) {
        preview_->set_dynamics(dynamics(), base_angle_degrees(), base_roundness());
    }
}

// Connected to the spin boxes, combos and named check boxes. The refresh comes before the signal,
// so a listener finds the markers and the preview already up to date.
void BrushDynamicsPanel::handle_edit() {
    if (loading_) {
        return;
    }
    after_values_changed();
    emit edited();
}

// Enables or disables a field together with its label and, where it has one, its slider. A widget
// that is not in `rows_` is changed alone.
void BrushDynamicsPanel::set_row_enabled(QWidget* widget, bool enabled) {
    widget->setEnabled(enabled);
    const auto found = rows_.constFind(widget);
    if (found == rows_.constEnd()) {
        return;
    }
    if (found->label != nullptr) {
        found->label->setEnabled(enabled);
    }
    if (found->slider != nullptr) {
        found->slider->setEnabled(enabled);
    }
}

void BrushDynamicsPanel::refresh_control_dependent_widgets() {
    for (std::size_t i = 0; i < kControlFields.size(); ++i) {
        // A fade box takes part in its row only while the source is Fade; hidden, it keeps its
        // number and dynamics() still reads it.
        control_fades_[i]->setVisible(combo_control(*control_combos_[i]) == Control::fade);
    }
    // Compares the index, as the angle's items stand in enum order and hold no data.
    angle_fade_->setVisible(angle_control_->currentIndex() == static_cast<int>(Control::fade));
    const auto control_of = [this](int index) {
        return combo_control(*control_combos_[static_cast<std::size_t>(index)]);
    };
    // A minimum has an effect only if something varies the size: with jitter 0 and control Off the
    // row is disabled, and a jitter of 20 or pen pressure enables it. Roundness below follows the
    // same rule.
    set_row_enabled(percent_spins_[kMinimumDiameter],
                    percent_spins_[kSizeJitter]->value() > 0 || controlling(control_of(kSizeControl)));
    set_row_enabled(percent_spins_[kMinimumRoundness],
                    percent_spins_[kRoundnessJitter]->value() > 0 || controlling(control_of(kRoundnessControl)));
    // For opacity and flow the jitter does not count; their minimum is enabled by the control
    // alone.
    set_row_enabled(percent_spins_[kMinimumOpacity], controlling(control_of(kOpacityControl)));
    set_row_enabled(percent_spins_[kMinimumFlow], controlling(control_of(kFlowControl)));
    // With a count of 1 the jitter and control rows are disabled; from 2 on they can be edited.
    const bool counted = count_->value() >= 2;
    set_row_enabled(percent_spins_[kCountJitter], counted);
    set_row_enabled(control_combos_[kCountControl], counted);
    // The fade box is not part of the combo's entry in `rows_`, so it needs its own call.
    control_fades_[kCountControl]->setEnabled(counted);
    for (const SectionWidgets& widgets : sections_) {
        if (widgets.enabled != nullptr) {
            // Disabling the body disables the rows inside it, yet Qt keeps each child's own
            // setting. Once the section is on again, rows disabled above stay disabled and the
            // others return.
            widgets.body->setEnabled(widgets.enabled->isChecked());
        }
    }
}

// Compares what the widgets show, so a loaded difference too small to survive the rounding to
// whole percents leaves no mark. The marker and the section's reset button always change together.
void BrushDynamicsPanel::refresh_section_markers() {
    const BrushDynamics current = dynamics();
    for (int s = 0; s < kSectionCount; ++s) {
        const SectionInfo& info = kSections[static_cast<std::size_t>(s)];
        // A negative number marks the tip shape, whose two values lie outside BrushDynamics and
        // are compared with 0 degrees and 100 percent here.
        const bool changed =
            info.dynamics_section < 0
                ? base_angle_->value() != 0 || base_roundness_->value() != 100
                : !brush_dynamics_section_is_default(current, static_cast<BrushDynamicsSection>(info.dynamics_section));
        SectionWidgets& widgets = sections_[static_cast<std::size_t>(s)];
        widgets.marker->setVisible(changed);
        widgets.reset->setEnabled(changed);
    }
}

// Takes the current value, resets one part and loads the whole again, so the other sections return
// as they were shown.
void BrushDynamicsPanel::reset_section(Section section) {
    const int s = static_cast<int>(section);
    if (s == 0) {
        set_values(dynamics(), 0.0, 100.0);
    } else {
        BrushDynamics reset = dynamics();
        // Keeps the index off entry 0, whose dynamics section of -1 must not reach the cast below,
        // and within the table.
        const int index = std::clamp(s, 1, kMaxSection);
        reset_brush_dynamics_section(
            reset, static_cast<BrushDynamicsSection>(kSections[static_cast<std::size_t>(index)].dynamics_section));
        set_values(reset, base_angle_degrees(), base_roundness());
    }
    // set_values() is silent, so the reset is reported here, once, however many fields it changed.
    emit edited();
}

void BrushDynamicsPanel::reset_to_defaults() {
    // A fresh value resets the texture seed as well, although no widget shows it.
    set_values(BrushDynamics{}, 0.0, 100.0);
    emit edited();
}

void BrushDynamicsPanel::set_preview_tip(std::shared_ptr<const BrushTip> tip, double spacing) {
    // Has to come before the next line, which moves the pointer away and leaves `tip` empty.
    preview_->setVisible(tip != nullptr);
    preview_->set_tip(std::move(tip));
    preview_->set_spacing(spacing);
    // Sent without the check in push_preview(), because edits made while there was no tip were not
    // passed on.
    preview_->set_dynamics(dynamics(), base_angle_degrees(), base_roundness());
}

}  // namespace velmor::ui
