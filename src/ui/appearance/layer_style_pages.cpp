#include "ui/appearance/layer_style_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/layers/layer_content.h"
#include "ui/panels/blend_mode_combo.h"
#include "ui/panels/layer_menu_icons.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui::layer_style_detail {

namespace {

constexpr int kWholeRange = std::numeric_limits<int>::max();

struct PageBox {
    QGroupBox* box = nullptr;
    QFormLayout* form = nullptr;
};

PageBox make_page_box(LayerStylePageContext& context, const QString& title, std::optional<LayerStyleEffect> icon) {
    PageBox page;
    page.box = new QGroupBox(page_title(title), context.page_parent);
    if (icon) {
        set_page_title_icon(page.box, layer_style_effect_menu_icon(*icon));
    }
    page.form = new QFormLayout(page.box);
    return page;
}

void finish_plain_page(QVBoxLayout* page, QGroupBox* box) {
    page->addWidget(box);
    page->addStretch(1);
}

void select_data(QComboBox* combo, int data) {
    const int index = combo->findData(data);
    combo->setCurrentIndex(index < 0 ? 0 : index);
}

QComboBox* add_blend_combo(QFormLayout* form, QWidget* box, const QString& name, velmor::BlendMode mode) {
    auto* combo = new QComboBox(box);
    combo->setObjectName(name);
    add_blend_mode_items(combo, BlendModeMenu::LayerEffect);
    select_data(combo, static_cast<int>(mode));
    form->addRow(QObject::tr("Blend Mode:"), combo);
    return combo;
}

QComboBox* add_technique_combo(QFormLayout* form, QWidget* box, const QString& name,
                               velmor::LayerGlowTechnique technique) {
    auto* combo = new QComboBox(box);
    combo->setObjectName(name);
    combo->addItem(QObject::tr("Softer"), 0);
    combo->addItem(QObject::tr("Precise"), 1);
    select_data(combo, static_cast<int>(technique));
    form->addRow(QObject::tr("Technique:"), combo);
    return combo;
}

QSpinBox* add_percent_row(QFormLayout* form, QWidget* box, const QString& label, const QString& name, int minimum,
                          int value) {
    return add_slider_spin_row(form, box, label, name, minimum, 100, value, percent_suffix(), 72, kWholeRange);
}

QSpinBox* add_pixel_row(QFormLayout* form, QWidget* box, const QString& label, const QString& name, int maximum,
                        float value, int slider_maximum) {
    return add_size_slider_spin_row(form, box, label, name, 0, maximum, whole_value(value), slider_maximum);
}

std::pair<QPushButton*, QPushButton*> add_instance_buttons(QFormLayout* form, QWidget* box, const QString& kind_word,
                                                           const QString& add_tip, const QString& remove_tip) {
    auto* row = new QWidget(box);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* add = new QPushButton(QStringLiteral("+"), row);
    add->setObjectName(QStringLiteral("layerStyleAdd%1Button").arg(kind_word));
    add->setToolTip(add_tip);
    auto* remove = new QPushButton(QStringLiteral("-"), row);
    remove->setObjectName(QStringLiteral("layerStyleRemove%1Button").arg(kind_word));
    remove->setToolTip(remove_tip);
    configure_compact_symbol_button(add);
    configure_compact_symbol_button(remove);
    layout->addWidget(add);
    layout->addWidget(remove);
    layout->addStretch(1);
    form->addRow(QObject::tr("Instances:"), row);
    return {add, remove};
}

RgbSpinTriple triple_of(const RgbColorRowWidgets& rows) { return {rows.red, rows.green, rows.blue}; }

// The widget of `control` or of an ancestor that the form holds as a field.
QWidget* form_field_of(QFormLayout* form, QWidget* control) {
    for (QWidget* widget = control; widget != nullptr; widget = widget->parentWidget()) {
        int row = -1;
        QFormLayout::ItemRole role{};
        form->getWidgetPosition(widget, &row, &role);
        if (row >= 0) {
            return widget;
        }
    }
    return nullptr;
}

void require_contour_picker(const LayerStylePageContext& context) {
    if (!context.make_contour_picker) {
        throw std::bad_function_call();
    }
}

}  // namespace

int fraction_percent(float fraction) { return static_cast<int>(std::lround(static_cast<double>(fraction) * 100.0)); }

int whole_value(float value) { return static_cast<int>(std::lround(static_cast<double>(value))); }

std::pair<QComboBox*, QCheckBox*> add_contour_row(LayerStylePageContext& context, QFormLayout* form,
                                                  const QString& prefix, const velmor::StyleContour& contour,
                                                  bool anti_aliased) {
    auto* row = new QWidget(form->parentWidget());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QComboBox* picker = context.make_contour_picker(row, prefix + QStringLiteral("ContourCombo"), contour, contour);
    layout->addWidget(picker, 1);
    auto* check = new QCheckBox(QObject::tr("Anti-aliased"), row);
    check->setObjectName(prefix + QStringLiteral("AntiAliasedCheck"));
    check->setChecked(anti_aliased);
    layout->addWidget(check, 0);
    form->addRow(QObject::tr("Contour:"), row);
    return {picker, check};
}

QSpinBox* add_noise_row(QFormLayout* form, QWidget* parent, const QString& prefix, float noise) {
    QSpinBox* spin = add_slider_spin_row(form, parent, QObject::tr("Noise:"), prefix + QStringLiteral("NoiseSpin"), 0,
                                         100, std::clamp(whole_value(noise), 0, 100), percent_suffix(), 72,
                                         kWholeRange);
    spin->setToolTip(QObject::tr("Break the effect up into grain"));
    return spin;
}

QPushButton* add_save_pattern_button(QHBoxLayout* row, QWidget* parent, const QString& object_name) {
    auto* button = new QPushButton(QStringLiteral("+"), parent);
    button->setObjectName(object_name);
    button->setToolTip(QObject::tr("Save this pattern as a preset"));
    configure_compact_symbol_button(button);
    row->addWidget(button, 0);
    return button;
}

velmor::LayerStyleGradient glow_gradient_from_color(velmor::RgbColor color) {
    velmor::LayerStyleGradient gradient = default_layer_style_gradient();
    gradient.definition.color_stops = {{0.0f, color, 0.5f, velmor::GradientColorStopKind::color, 0.0f},
                                       {1.0f, color, 0.5f, velmor::GradientColorStopKind::color, 0.0f}};
    gradient.definition.alpha_stops = {{0.0f, 1.0f, 0.5f}, {1.0f, 0.0f, 0.5f}};
    return gradient;
}

GlowFillRows add_glow_fill_rows(LayerStylePageContext& context, QFormLayout* form, QGroupBox* box,
                                const QString& prefix, velmor::RgbColor color,
                                const std::optional<velmor::LayerStyleGradient>& gradient) {
    GlowFillRows rows;
    rows.fill_combo = new QComboBox(box);
    rows.fill_combo->setObjectName(prefix + QStringLiteral("FillCombo"));
    rows.fill_combo->addItem(QObject::tr("Color"), false);
    rows.fill_combo->addItem(QObject::tr("Gradient"), true);
    rows.fill_combo->setCurrentIndex(gradient ? 1 : 0);
    form->addRow(QObject::tr("Fill:"), rows.fill_combo);
    rows.color_rows = make_color_rows(form, box, prefix, color);
    rows.gradient_group = new QGroupBox(QObject::tr("Gradient"), box);
    rows.gradient_group->setObjectName(prefix + QStringLiteral("GradientGroup"));
    auto* gradient_form = new QFormLayout(rows.gradient_group);
    rows.gradient_controls = make_gradient_controls(
        *context.gradient_context, gradient_form, rows.gradient_group, prefix + QStringLiteral("Gradient"),
        gradient ? *gradient : glow_gradient_from_color(color), QObject::tr("Choose Gradient Stop Color"), false);
    const LayerStyleGradientControls& controls = *rows.gradient_controls;
    for (QWidget* control :
         {static_cast<QWidget*>(controls.style_combo), static_cast<QWidget*>(controls.angle_spin),
          static_cast<QWidget*>(controls.scale_spin), static_cast<QWidget*>(controls.offset_x_spin),
          static_cast<QWidget*>(controls.offset_y_spin), static_cast<QWidget*>(controls.reset_alignment_button),
          static_cast<QWidget*>(controls.reverse_check)}) {
        if (QWidget* field = form_field_of(gradient_form, control)) {
            gradient_form->setRowVisible(field, false);
        }
    }
    form->addRow(rows.gradient_group);
    QComboBox* combo = rows.fill_combo;
    QWidget* color_row = rows.color_rows.row;
    QGroupBox* group = rows.gradient_group;
    rows.sync_fill_rows = [combo, form, color_row, group] {
        const bool use_gradient = combo->currentData().toBool();
        form->setRowVisible(color_row, !use_gradient);
        form->setRowVisible(group, use_gradient);
    };
    return rows;
}

std::function<void()> add_glow_scroll_page(QDialog* dialog, QVBoxLayout* page, QGroupBox* box, QFormLayout* form,
                                           const QString& prefix, const GlowFillRows& fill) {
    auto* scroll = new QScrollArea(dialog);
    scroll->setObjectName(prefix + QStringLiteral("Scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    set_themed_style(*scroll, QStringLiteral("QScrollArea#%1 { background: transparent; }"
                                             "QScrollArea#%1 > QWidget > QWidget { background: transparent; }")
                                  .arg(scroll->objectName()));
    auto* content = new QWidget(scroll);
    content->setObjectName(prefix + QStringLiteral("ScrollPage"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 6, 0);
    layout->addWidget(box);
    layout->addStretch(1);
    scroll->setWidget(content);
    QWidget* color_row = fill.color_rows.row;
    QGroupBox* group = fill.gradient_group;
    std::function<void()> sync = fill.sync_fill_rows;
    std::function<void()> refit = [scroll, content, form, color_row, group, sync] {
        form->setRowVisible(color_row, true);
        form->setRowVisible(group, true);
        scroll->setMinimumWidth(content->minimumSizeHint().width() +
                                scroll->verticalScrollBar()->sizeHint().width());
        if (sync) {
            sync();
        }
    };
    refit();
    page->addWidget(scroll, 1);
    return refit;
}

InnerShadowPageControls build_inner_shadow_page(LayerStylePageContext& context, QVBoxLayout* page,
                                                const velmor::LayerInnerShadow& effect) {
    require_contour_picker(context);
    InnerShadowPageControls c;
    const QString prefix = QStringLiteral("layerStyleInnerShadow");
    const PageBox p = make_page_box(context, QObject::tr("Inner Shadow"), LayerStyleEffect::inner_shadow);
    c.blend_combo = add_blend_combo(p.form, p.box, prefix + QStringLiteral("BlendModeCombo"), effect.blend_mode);
    c.opacity_spin = add_percent_row(p.form, p.box, QObject::tr("Opacity:"), prefix + QStringLiteral("OpacitySpin"),
                                     0, fraction_percent(effect.opacity));
    c.angle_spin = add_angle_spin_row(p.form, p.box, QObject::tr("Angle:"), prefix + QStringLiteral("AngleSpin"),
                                      -180, 180, whole_value(effect.angle_degrees));
    c.distance_spin = add_pixel_row(p.form, p.box, QObject::tr("Distance:"), prefix + QStringLiteral("DistanceSpin"),
                                    30000, effect.distance, 1000);
    c.size_spin =
        add_pixel_row(p.form, p.box, QObject::tr("Size:"), prefix + QStringLiteral("SizeSpin"), 1000, effect.size, 1000);
    c.choke_spin = add_percent_row(p.form, p.box, QObject::tr("Choke:"), prefix + QStringLiteral("ChokeSpin"), 0,
                                   whole_value(effect.choke));
    std::tie(c.contour_combo, c.anti_aliased_check) =
        add_contour_row(context, p.form, prefix, effect.contour, effect.anti_aliased);
    c.noise_spin = add_noise_row(p.form, p.box, prefix, effect.noise);
    c.color_rows = make_color_rows(p.form, p.box, prefix, effect.color);
    c.color = triple_of(c.color_rows);
    std::tie(c.add_button, c.remove_button) = add_instance_buttons(
        p.form, p.box, QStringLiteral("InnerShadow"), QObject::tr("Add Inner Shadow"), QObject::tr("Remove Inner Shadow"));
    finish_plain_page(page, p.box);
    return c;
}

InnerGlowPageControls build_inner_glow_page(LayerStylePageContext& context, QVBoxLayout* page,
                                            const velmor::LayerInnerGlow& effect) {
    require_contour_picker(context);
    InnerGlowPageControls c;
    const QString prefix = QStringLiteral("layerStyleInnerGlow");
    const PageBox p = make_page_box(context, QObject::tr("Inner Glow"), LayerStyleEffect::inner_glow);
    c.blend_combo = add_blend_combo(p.form, p.box, prefix + QStringLiteral("BlendModeCombo"), effect.blend_mode);
    c.technique_combo = add_technique_combo(p.form, p.box, prefix + QStringLiteral("TechniqueCombo"), effect.technique);
    c.opacity_spin = add_percent_row(p.form, p.box, QObject::tr("Opacity:"), prefix + QStringLiteral("OpacitySpin"),
                                     0, fraction_percent(effect.opacity));
    c.size_spin =
        add_pixel_row(p.form, p.box, QObject::tr("Size:"), prefix + QStringLiteral("SizeSpin"), 1000, effect.size, 1000);
    c.choke_spin = add_percent_row(p.form, p.box, QObject::tr("Choke:"), prefix + QStringLiteral("ChokeSpin"), 0,
                                   whole_value(effect.choke));
    c.range_spin = add_percent_row(p.form, p.box, QObject::tr("Range:"), prefix + QStringLiteral("RangeSpin"), 1,
                                   whole_value(effect.range));
    c.source_radios = make_two_choice_radios(p.box, QObject::tr("Center"), prefix + QStringLiteral("SourceCenterRadio"),
                                             QObject::tr("Edge"), prefix + QStringLiteral("SourceEdgeRadio"),
                                             effect.source == velmor::LayerInnerGlowSource::center);
    p.form->addRow(QObject::tr("Source:"), c.source_radios.row);
    std::tie(c.contour_combo, c.anti_aliased_check) =
        add_contour_row(context, p.form, prefix, effect.contour, effect.anti_aliased);
    c.noise_spin = add_noise_row(p.form, p.box, prefix, effect.noise);
    GlowFillRows fill = add_glow_fill_rows(context, p.form, p.box, prefix, effect.color, effect.gradient);
    std::tie(c.add_button, c.remove_button) = add_instance_buttons(
        p.form, p.box, QStringLiteral("InnerGlow"), QObject::tr("Add Inner Glow"), QObject::tr("Remove Inner Glow"));
    c.refit = add_glow_scroll_page(context.dialog, page, p.box, p.form, prefix, fill);
    c.color_rows = fill.color_rows;
    c.color = triple_of(c.color_rows);
    c.fill_combo = fill.fill_combo;
    c.gradient_controls = std::move(fill.gradient_controls);
    c.sync_fill_rows = fill.sync_fill_rows;
    return c;
}

OuterGlowPageControls build_outer_glow_page(LayerStylePageContext& context, QVBoxLayout* page,
                                            const velmor::LayerOuterGlow& effect) {
    require_contour_picker(context);
    OuterGlowPageControls c;
    const QString prefix = QStringLiteral("layerStyleOuterGlow");
    const PageBox p = make_page_box(context, QObject::tr("Outer Glow"), LayerStyleEffect::outer_glow);
    c.blend_combo = add_blend_combo(p.form, p.box, prefix + QStringLiteral("BlendModeCombo"), effect.blend_mode);
    c.technique_combo = add_technique_combo(p.form, p.box, prefix + QStringLiteral("TechniqueCombo"), effect.technique);
    c.opacity_spin = add_percent_row(p.form, p.box, QObject::tr("Opacity:"), prefix + QStringLiteral("OpacitySpin"),
                                     0, fraction_percent(effect.opacity));
    c.size_spin =
        add_pixel_row(p.form, p.box, QObject::tr("Size:"), prefix + QStringLiteral("SizeSpin"), 1000, effect.size, 1000);
    c.spread_spin = add_percent_row(p.form, p.box, QObject::tr("Spread:"), prefix + QStringLiteral("SpreadSpin"), 0,
                                    whole_value(effect.spread));
    c.range_spin = add_percent_row(p.form, p.box, QObject::tr("Range:"), prefix + QStringLiteral("RangeSpin"), 1,
                                   whole_value(effect.range));
    std::tie(c.contour_combo, c.anti_aliased_check) =
        add_contour_row(context, p.form, prefix, effect.contour, effect.anti_aliased);
    c.noise_spin = add_noise_row(p.form, p.box, prefix, effect.noise);
    GlowFillRows fill = add_glow_fill_rows(context, p.form, p.box, prefix, effect.color, effect.gradient);
    c.refit = add_glow_scroll_page(context.dialog, page, p.box, p.form, prefix, fill);
    c.color_rows = fill.color_rows;
    c.color = triple_of(c.color_rows);
    c.fill_combo = fill.fill_combo;
    c.gradient_controls = std::move(fill.gradient_controls);
    c.sync_fill_rows = fill.sync_fill_rows;
    return c;
}

DropShadowPageControls build_shadow_page(LayerStylePageContext& context, QVBoxLayout* page,
                                         const velmor::LayerDropShadow& effect,
                                         const velmor::StyleContour& custom_contour) {
    require_contour_picker(context);
    DropShadowPageControls c;
    const QString prefix = QStringLiteral("layerStyleDropShadow");
    const PageBox p = make_page_box(context, QObject::tr("Drop Shadow"), LayerStyleEffect::drop_shadow);
    c.blend_combo = add_blend_combo(p.form, p.box, prefix + QStringLiteral("BlendModeCombo"), effect.blend_mode);
    c.opacity_spin = add_percent_row(p.form, p.box, QObject::tr("Opacity:"), prefix + QStringLiteral("OpacitySpin"),
                                     0, fraction_percent(effect.opacity));
    c.angle_spin = add_angle_spin_row(p.form, p.box, QObject::tr("Angle:"), prefix + QStringLiteral("AngleSpin"),
                                      -180, 180, whole_value(effect.angle_degrees));
    c.distance_spin = add_pixel_row(p.form, p.box, QObject::tr("Distance:"), prefix + QStringLiteral("DistanceSpin"),
                                    30000, effect.distance, 2000);
    c.size_spin =
        add_pixel_row(p.form, p.box, QObject::tr("Size:"), prefix + QStringLiteral("SizeSpin"), 1000, effect.size, 1000);
    c.spread_spin = add_percent_row(p.form, p.box, QObject::tr("Spread:"), prefix + QStringLiteral("SpreadSpin"), 0,
                                    whole_value(effect.spread));
    auto* long_shadow = new QWidget(p.box);
    auto* long_layout = new QHBoxLayout(long_shadow);
    long_layout->setContentsMargins(0, 0, 0, 0);
    long_layout->setSpacing(8);
    c.continuous_check = new QCheckBox(QObject::tr("Continuous (long shadow)"), long_shadow);
    c.continuous_check->setObjectName(prefix + QStringLiteral("ContinuousCheck"));
    c.continuous_check->setChecked(effect.continuous);
    c.continuous_check->setToolTip(
        QObject::tr("Extend the shadow from the layer all the way out to Distance, the flat long-shadow look") +
        QStringLiteral("\n\n") + context.program_only_note);
    long_layout->addWidget(c.continuous_check);
    long_layout->addWidget(make_velmor_only_badge(long_shadow, context.program_only_note));
    long_layout->addStretch(1);
    p.form->addRow(QString(), long_shadow);
    c.fade_spin = add_percent_row(p.form, p.box, QObject::tr("Fade:"), prefix + QStringLiteral("FadeSpin"), 0,
                                  whole_value(effect.fade));
    c.fade_spin->setToolTip(QObject::tr("How much the long shadow fades out by its far end"));
    QWidget* fade_field = form_field_of(p.form, c.fade_spin);
    QCheckBox* continuous = c.continuous_check;
    QWidget* banner = context.program_only_banner;
    c.sync_long_shadow = [continuous, fade_field, banner] {
        const bool on = continuous->isChecked();
        if (fade_field != nullptr) {
            fade_field->setEnabled(on);
        }
        if (banner != nullptr) {
            banner->setVisible(on);
        }
    };
    c.sync_long_shadow();
    c.conceals_check = new QCheckBox(QObject::tr("Layer Knocks Out Drop Shadow"), p.box);
    c.conceals_check->setObjectName(prefix + QStringLiteral("ConcealsCheck"));
    c.conceals_check->setChecked(effect.layer_conceals);
    c.conceals_check->setToolTip(
        QObject::tr("Hide the shadow under the layer's own shape so it never shows through knocked-out or "
                    "semi-transparent content, as PSD files expect"));
    p.form->addRow(QString(), c.conceals_check);
    auto* contour_row = new QWidget(p.box);
    auto* contour_layout = new QHBoxLayout(contour_row);
    contour_layout->setContentsMargins(0, 0, 0, 0);
    contour_layout->setSpacing(8);
    c.contour_combo = context.make_contour_picker(contour_row, prefix + QStringLiteral("ContourCombo"), effect.contour,
                                                  custom_contour);
    contour_layout->addWidget(c.contour_combo, 1);
    c.anti_aliased_check = new QCheckBox(QObject::tr("Anti-aliased"), contour_row);
    c.anti_aliased_check->setObjectName(prefix + QStringLiteral("AntiAliasedCheck"));
    c.anti_aliased_check->setChecked(effect.anti_aliased);
    contour_layout->addWidget(c.anti_aliased_check, 0);
    p.form->addRow(QObject::tr("Contour:"), contour_row);
    c.noise_spin = add_noise_row(p.form, p.box, prefix, effect.noise);
    c.color_rows = make_color_rows(p.form, p.box, prefix, effect.color);
    c.color = triple_of(c.color_rows);
    finish_plain_page(page, p.box);
    return c;
}

}  // namespace velmor::ui::layer_style_detail
