/*
 * Builds the form pages for the layer effects, from shadows and glows to the pattern overlay. A
 * page builder takes an effect's stored values, converts them to whole spin box units, adds
 * labelled rows to a group box, puts that box into the caller's page layout and returns a struct
 * of pointers to the widgets. Rows appear in the order they are added, so the order of calls in a
 * builder is the order on screen. Nothing here connects a signal: the closures handed back, such
 * as sync_fill_rows, refit and sync_long_shadow, bring visibility and width up to date when the
 * holder calls them.
 */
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

#include "ui/dialogs/blend_mode_combo.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/layers/layer_content.h"
#include "ui/panels/layer_menu_icons.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui::layer_style_detail {

namespace {

// The largest int, given to add_slider_spin_row as its last argument. It lies above the row
// maximums it is used with here, the highest of which is 2000 for the pattern offsets.
constexpr int kWholeRange = std::numeric_limits<int>::max();

// A group box together with the form layout installed on it. Both are plain pointers to objects
// owned through Qt parents, so the struct can be copied freely and frees nothing.
struct PageBox {
    QGroupBox* box = nullptr;
    QFormLayout* form = nullptr;
};

// Pages for a full effect pass an icon; the bevel's Contour and Texture pages pass nullopt and get
// a title alone. The box starts under context.page_parent and moves to a new parent once a layout
// takes it in.
PageBox make_page_box(LayerStylePageContext& context, const QString& title, std::optional<LayerStyleEffect> icon) {
    PageBox page;
    page.box = new QGroupBox(page_title(title), context.page_parent);
    if (icon) {
        set_page_title_icon(page.box, layer_style_effect_menu_icon(*icon));
    }
    // Constructing the form with the box installs it as the box's layout. That makes
    // form->parentWidget() return the box, which add_contour_row relies on to find a parent for
    // its row.
    page.form = new QFormLayout(page.box);
    return page;
}

// The stretch below the box takes up spare height, so the rows stay together at the top instead of
// spreading over a tall page.
void finish_plain_page(QVBoxLayout* page, QGroupBox* box) {
    page->addWidget(box);
    page->addStretch(1);
}

// Selects by item data, not by position. findData gives -1 when no item carries the value, and
// passing that on would leave the combo with nothing selected and no current data. Index 0 is used
// instead: value 7 against items holding 0 and 1 selects the first item.
void select_data(QComboBox* combo, int data) {
    const int index = combo->findData(data);
    combo->setCurrentIndex(index < 0 ? 0 : index);
}

// The mode is looked up by its integer value, so this depends on add_blend_mode_items storing that
// integer as item data. A mode the LayerEffect menu doesn't offer shows as the first entry,
// through the fallback in select_data.
QComboBox* add_blend_combo(QFormLayout* form, QWidget* box, const QString& name, velmor::BlendMode mode) {
    auto* combo = new QComboBox(box);
    combo->setObjectName(name);
    add_blend_mode_items(combo, BlendModeMenu::LayerEffect);
    select_data(combo, static_cast<int>(mode));
    form->addRow(QObject::tr("Blend Mode:"), combo);
    return combo;
}

// The item data 0 and 1 have to equal the integer values of the LayerGlowTechnique enumerators,
// because the stored technique is cast to int and looked up among them.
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

// The upper end is fixed at 100, while the lower end is the caller's choice: opacity, spread and
// choke start at 0, the range rows at 1. The value must already be in percent, so fractions go
// through fraction_percent first.
QSpinBox* add_percent_row(QFormLayout* form, QWidget* box, const QString& label, const QString& name, int minimum,
                          int value) {
    return add_slider_spin_row(form, box, label, name, minimum, 100, value, percent_suffix(), 72, kWholeRange);
}

// Takes separate limits for the value and for the slider, so the slider can cover a shorter and
// finer span than the spin box accepts. The drop shadow distance, for example, passes 30000 and
// 2000.
QSpinBox* add_pixel_row(QFormLayout* form, QWidget* box, const QString& label, const QString& name, int maximum,
                        float value, int slider_maximum) {
    return add_size_slider_spin_row(form, box, label, name, 0, maximum, whole_value(value), slider_maximum);
}

// kind_word becomes part of the object names, so it has to stay an untranslated literal:
// "InnerShadow" gives layerStyleAddInnerShadowButton. The pair is ordered add, then remove. Both
// have the same type, so a caller that ties them the wrong way round would still compile.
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

// Hands out the same three spin boxes that the color row holds, not copies, so a change made
// through either struct is seen through the other.
RgbSpinTriple triple_of(const RgbColorRowWidgets& rows) {
    return {rows.red, rows.green, rows.blue};
}

// The widget of `control` or of an ancestor that the form holds as a field.
QWidget* form_field_of(QFormLayout* form, QWidget* control) {
    // Rows built by the slider helpers may nest the spin box inside a container, and the form
    // knows just that container. The walk starts at the control itself, which covers controls
    // added directly, and climbs through its parents until the form recognizes one. If none
    // belongs to the form, it runs off the top of the widget tree and the result is null.
    for (QWidget* widget = control; widget != nullptr; widget = widget->parentWidget()) {
        int row = -1;
        QFormLayout::ItemRole role{};
        form->getWidgetPosition(widget, &row, &role);
        // getWidgetPosition sets the row to -1 for a widget the form doesn't hold, so zero or
        // above means a match. The role is filled in because the call asks for it, but it plays no
        // part in the decision.
        if (row >= 0) {
            return widget;
        }
    }
    return nullptr;
}

// Raises the same exception that calling an empty std::function would, but up front. Builders call
// this before they create a widget, so a missing picker factory leaves no half-built group box
// behind under the page parent.
void require_contour_picker(const LayerStylePageContext& context) {
    if (!context.make_contour_picker) {
        throw std::bad_function_call();
    }
}

// The same early check for the two pages with a pattern row. add_pattern_row calls the factory
// without testing it, so a builder that uses that row has to come through here first.
void require_pattern_picker(const LayerStylePageContext& context) {
    if (!context.make_pattern_picker) {
        throw std::bad_function_call();
    }
}

// Items get the data 0, 1, 2 and so on in list order, so the order of the labels must follow the
// integer values of the enum being shown. With Outside, Inside, Center, a value of 2 selects
// Center. Inserting or reordering a label shifts the meaning of the ones after it.
QComboBox* add_choice_combo(QFormLayout* form, QWidget* box, const QString& label, const QString& name,
                            std::initializer_list<QString> items, int value) {
    auto* combo = new QComboBox(box);
    combo->setObjectName(name);
    int data = 0;
    for (const QString& item : items) {
        combo->addItem(item, data++);
    }
    select_data(combo, value);
    form->addRow(label, combo);
    return combo;
}

// Picker, save-pattern button and "Manage..." button in one row.
struct PatternRow {
    QComboBox* picker = nullptr;
    QPushButton* save = nullptr;
    QPushButton* manage = nullptr;
};

// The prefix names the three widgets, for example layerStyleBevelTexturePatternCombo,
// layerStyleBevelTextureSavePatternButton and layerStyleBevelTextureManageButton. The row is
// returned so that the page can copy the pointers into its own controls.
PatternRow add_pattern_row(LayerStylePageContext& context, QFormLayout* form, QWidget* box, const QString& prefix,
                           const std::string& pattern_id, const std::string& pattern_name) {
    PatternRow row;
    auto* widget = new QWidget(box);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    row.picker = context.make_pattern_picker(widget, prefix + QStringLiteral("PatternCombo"), pattern_id, pattern_name);
    // Stretch 1 here against 0 for both buttons gives the picker the spare width while the buttons
    // keep their own size.
    layout->addWidget(row.picker, 1);
    row.save = add_save_pattern_button(layout, widget, prefix + QStringLiteral("SavePatternButton"));
    row.manage = new QPushButton(QObject::tr("Manage\u2026"), widget);
    row.manage->setObjectName(prefix + QStringLiteral("ManageButton"));
    row.manage->setToolTip(QObject::tr("Open Pattern Manager"));
    layout->addWidget(row.manage, 0);
    form->addRow(QObject::tr("Pattern:"), widget);
    return row;
}

// Rounds first and clamps afterwards, so a stored phase of 2500.4 becomes 2500 and is then shown
// as 2000. The clamp bounds are the same as the row's limits and must be changed together with
// them.
QSpinBox* add_phase_row(QFormLayout* form, QWidget* box, const QString& label, const QString& name, float phase) {
    return add_slider_spin_row(form, box, label, name, -2000, 2000, std::clamp(whole_value(phase), -2000, 2000),
                               QString(), 72, kWholeRange);
}

// The empty label keeps the check box in the field column, lined up with the fields above and
// below, since the box carries its own text.
QCheckBox* add_check_row(QFormLayout* form, QWidget* box, const QString& text, const QString& name, bool checked) {
    auto* check = new QCheckBox(text, box);
    check->setObjectName(name);
    check->setChecked(checked);
    form->addRow(QString(), check);
    return check;
}

// The button is returned without a color applied. The bevel page hands the matching color back
// beside it, in highlight_color or shadow_color, so the holder of the controls has both.
QPushButton* add_color_button(QFormLayout* form, QWidget* box, const QString& name) {
    auto* button = new QPushButton(box);
    button->setObjectName(name);
    button->setFixedSize(34, 24);
    button->setToolTip(QObject::tr("Choose Color..."));
    form->addRow(QObject::tr("Color:"), button);
    return button;
}

// The general form of add_contour_row: the label and both object names are given in full, and the
// custom contour may differ from the current one. The drop shadow and bevel pages need this
// because their custom contour arrives as a separate argument.
std::pair<QComboBox*, QCheckBox*> add_named_contour_row(LayerStylePageContext& context, QFormLayout* form, QWidget* box,
                                                        const QString& label, const QString& combo_name,
                                                        const QString& check_name, const velmor::StyleContour& current,
                                                        const velmor::StyleContour& custom, bool anti_aliased) {
    auto* row = new QWidget(box);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QComboBox* picker = context.make_contour_picker(row, combo_name, current, custom);
    layout->addWidget(picker, 1);
    auto* check = new QCheckBox(QObject::tr("Anti-aliased"), row);
    check->setObjectName(check_name);
    check->setChecked(anti_aliased);
    layout->addWidget(check, 0);
    form->addRow(label, row);
    return {picker, check};
}

// Link with Layer, the two offsets and Snap to Origin of the texture and the pattern overlay.
template <typename Controls, typename Pattern>
void add_pattern_placement_rows(Controls& c, const PageBox& p, const QString& prefix, const Pattern& pattern) {
    // The template works on member names alone: Controls must have link_check, offset_x_spin,
    // offset_y_spin and snap_origin_button, and Pattern must have link_with_layer, phase_x and
    // phase_y. Renaming one of these in either the bevel texture or the pattern overlay breaks the
    // build here.
    c.link_check = add_check_row(p.form, p.box, QObject::tr("Link with Layer"), prefix + QStringLiteral("LinkCheck"),
                                 pattern.link_with_layer);
    c.link_check->setToolTip(QObject::tr("Anchor the pattern to the layer so it follows when the layer moves"));
    c.offset_x_spin = add_phase_row(p.form, p.box, QObject::tr("Horizontal Offset:"),
                                    prefix + QStringLiteral("OffsetXSpin"), pattern.phase_x);
    c.offset_y_spin = add_phase_row(p.form, p.box, QObject::tr("Vertical Offset:"),
                                    prefix + QStringLiteral("OffsetYSpin"), pattern.phase_y);
    c.snap_origin_button = new QPushButton(QObject::tr("Snap to Origin"), p.box);
    c.snap_origin_button->setObjectName(prefix + QStringLiteral("SnapOriginButton"));
    p.form->addRow(QString(), c.snap_origin_button);
}

// The blend mode and opacity rows most pages open with.
template <typename Controls, typename Effect>
void add_blend_opacity_rows(Controls& c, const PageBox& p, const QString& prefix, const Effect& effect) {
    // Opacity is stored as a fraction and shown in percent, so 0.75 appears as 75. The glows don't
    // use this helper because their Technique row sits between these two rows, and the bevel has
    // two blend and opacity pairs under other member names.
    c.blend_combo = add_blend_combo(p.form, p.box, prefix + QStringLiteral("BlendModeCombo"), effect.blend_mode);
    c.opacity_spin = add_percent_row(p.form, p.box, QObject::tr("Opacity:"), prefix + QStringLiteral("OpacitySpin"), 0,
                                     fraction_percent(effect.opacity));
}

// Angle, distance and size of the shadows and the satin.
template <typename Controls, typename Effect>
void add_angle_distance_size_rows(Controls& c, const PageBox& p, const QString& prefix, const Effect& effect,
                                  int distance_maximum, int distance_slider_maximum) {
    c.angle_spin = add_angle_spin_row(p.form, p.box, QObject::tr("Angle:"), prefix + QStringLiteral("AngleSpin"), -180,
                                      180, whole_value(effect.angle_degrees));
    // The distance limits come from the caller because they differ: value and slider go to 30000
    // and 2000 for the drop shadow, 30000 and 1000 for the inner shadow, and 1000 and 1000 for the
    // satin. Size ends at 1000 for the three of them.
    c.distance_spin = add_pixel_row(p.form, p.box, QObject::tr("Distance:"), prefix + QStringLiteral("DistanceSpin"),
                                    distance_maximum, effect.distance, distance_slider_maximum);
    c.size_spin = add_pixel_row(p.form, p.box, QObject::tr("Size:"), prefix + QStringLiteral("SizeSpin"), 1000,
                                effect.size, 1000);
}

}  // namespace

// Rounds to the nearest percent, with halves going away from zero: 0.125 gives 13 and -0.125 gives
// -13. Rounding matters because a float such as 0.29 is held slightly below its written value;
// cutting off the decimals would show 28 instead of 29. Nothing is clamped, so 1.5 gives 150, as
// the depth and scale rows need.
int fraction_percent(float fraction) {
    return static_cast<int>(std::lround(static_cast<double>(fraction) * 100.0));
}

// For values already in the unit shown, such as pixels, degrees, and percentages stored as 0 to
// 100. Choose between this and fraction_percent by how the field is stored: a choke of 40 stays 40
// here but would turn into 4000 there. Halves round away from zero, so 2.5 gives 3.
int whole_value(float value) {
    return static_cast<int>(std::lround(static_cast<double>(value)));
}

// The contour is passed twice, as the current and as the custom one, so the picker starts with the
// effect's own curve in both roles. The row's parent is taken from the form, which must therefore
// already be installed on a widget.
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

// Noise is stored in percent, not as a fraction, so it is rounded and then held to 0 to 100: a
// stored 130 shows as 100.
QSpinBox* add_noise_row(QFormLayout* form, QWidget* parent, const QString& prefix, float noise) {
    QSpinBox* spin =
        add_slider_spin_row(form, parent, QObject::tr("Noise:"), prefix + QStringLiteral("NoiseSpin"), 0, 100,
                            std::clamp(whole_value(noise), 0, 100), percent_suffix(), 72, kWholeRange);
    spin->setToolTip(QObject::tr("Break the effect up into grain"));
    return spin;
}

// Appends to the end of the given row, so its place depends on when it is called. add_pattern_row
// calls it after adding the picker and before adding the Manage button, which puts it between
// them.
QPushButton* add_save_pattern_button(QHBoxLayout* row, QWidget* parent, const QString& object_name) {
    auto* button = new QPushButton(QStringLiteral("+"), parent);
    button->setObjectName(object_name);
    button->setToolTip(QObject::tr("Save this pattern as a preset"));
    configure_compact_symbol_button(button);
    row->addWidget(button, 0);
    return button;
}

// Gives a glow that has no gradient yet one that matches its color: both color stops hold the same
// color, while the alpha stops run from 1 at position 0 down to 0 at position 1. The remaining
// settings come from the default gradient. Switching the fill to Gradient thus starts from a fade
// of the current color.
velmor::LayerStyleGradient glow_gradient_from_color(velmor::RgbColor color) {
    velmor::LayerStyleGradient gradient = default_layer_style_gradient();
    gradient.definition.color_stops = {{0.0f, color, 0.5f, velmor::GradientColorStopKind::color, 0.0f},
                                       {1.0f, color, 0.5f, velmor::GradientColorStopKind::color, 0.0f}};
    gradient.definition.alpha_stops = {{0.0f, 1.0f, 0.5f}, {1.0f, 0.0f, 0.5f}};
    return gradient;
}

// Creates the color row and the gradient group whichever fill is in use, so that switching later
// is just a matter of visibility. Both are still visible on return; the first run of refit in
// add_glow_scroll_page hides the one not in use.
GlowFillRows add_glow_fill_rows(LayerStylePageContext& context, QFormLayout* form, QGroupBox* box,
                                const QString& prefix, velmor::RgbColor color,
                                const std::optional<velmor::LayerStyleGradient>& gradient) {
    GlowFillRows rows;
    rows.fill_combo = new QComboBox(box);
    rows.fill_combo->setObjectName(prefix + QStringLiteral("FillCombo"));
    // The item data is a bool that answers "use the gradient?", and sync_fill_rows reads that
    // rather than the index. The initial selection below does use the index, so Color must stay
    // first and Gradient second.
    rows.fill_combo->addItem(QObject::tr("Color"), false);
    rows.fill_combo->addItem(QObject::tr("Gradient"), true);
    rows.fill_combo->setCurrentIndex(gradient ? 1 : 0);
    form->addRow(QObject::tr("Fill:"), rows.fill_combo);
    rows.color_rows = make_color_rows(form, box, prefix, color);
    rows.gradient_group = new QGroupBox(QObject::tr("Gradient"), box);
    rows.gradient_group->setObjectName(prefix + QStringLiteral("GradientGroup"));
    auto* gradient_form = new QFormLayout(rows.gradient_group);
    // gradient_context is dereferenced without a test, so the caller must have set it. An effect
    // without a gradient gets one derived from its color, which means the controls have stops to
    // show even while the fill is Color.
    rows.gradient_controls = make_gradient_controls(
        *context.gradient_context, gradient_form, rows.gradient_group, prefix + QStringLiteral("Gradient"),
        gradient ? *gradient : glow_gradient_from_color(color), QObject::tr("Choose Gradient Stop Color"), false);
    const LayerStyleGradientControls& controls = *rows.gradient_controls;
    // A glow keeps the shared gradient controls but hides the rows for style, angle, scale,
    // offsets, alignment reset and reverse. The widgets still exist and their pointers stay valid,
    // so code that reads them through gradient_controls keeps working.
    for (QWidget* control :
         {static_cast<QWidget*>(controls.style_combo), static_cast<QWidget*>(controls.angle_spin),
          static_cast<QWidget*>(controls.scale_spin), static_cast<QWidget*>(controls.offset_x_spin),
          static_cast<QWidget*>(controls.offset_y_spin), static_cast<QWidget*>(controls.reset_alignment_button),
          static_cast<QWidget*>(controls.reverse_check)}) {
        // setRowVisible needs the widget the form itself holds, which may be a container around
        // the control, hence the lookup. A control outside this form gives null and is skipped.
        // Controls that share a row lead to the same field, and hiding it twice changes nothing.
        if (QWidget* field = form_field_of(gradient_form, control)) {
            gradient_form->setRowVisible(field, false);
        }
    }
    form->addRow(rows.gradient_group);
    QComboBox* combo = rows.fill_combo;
    QWidget* color_row = rows.color_rows.row;
    QGroupBox* group = rows.gradient_group;
    // Captures widget pointers by value, because rows is a local whose contents are later moved
    // into the page's controls. The closure may be called only while the page's widgets are alive.
    rows.sync_fill_rows = [combo, form, color_row, group] {
        const bool use_gradient = combo->currentData().toBool();
        form->setRowVisible(color_row, !use_gradient);
        form->setRowVisible(group, use_gradient);
    };
    return rows;
}

// Moves the finished box into a vertical scroll area and returns the closure that fits its width.
// Of fill it reads the color row, the gradient group and sync_fill_rows, so these three must be
// set beforehand, and both widgets must be rows of form. The stroke page uses it too, with a fill
// it puts together itself.
std::function<void()> add_glow_scroll_page(QDialog* dialog, QVBoxLayout* page, QGroupBox* box, QFormLayout* form,
                                           const QString& prefix, const GlowFillRows& fill) {
    auto* scroll = new QScrollArea(dialog);
    scroll->setObjectName(prefix + QStringLiteral("Scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With no horizontal bar, content wider than the viewport would be cut off and out of reach.
    // The minimum width set in refit is what prevents that.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The selectors match on the object name, so the name has to be set before this line. Both %1
    // markers are filled by the one arg call. The second rule reaches through the viewport to the
    // content widget, letting the dialog's background show behind the rows.
    set_themed_style(*scroll, QStringLiteral("QScrollArea#%1 { background: transparent; }"
                                             "QScrollArea#%1 > QWidget > QWidget { background: transparent; }")
                                  .arg(scroll->objectName()));
    auto* content = new QWidget(scroll);
    content->setObjectName(prefix + QStringLiteral("ScrollPage"));
    auto* layout = new QVBoxLayout(content);
    // The margin of 6 on the right keeps the group box from touching the vertical scroll bar.
    layout->setContentsMargins(0, 0, 6, 0);
    layout->addWidget(box);
    layout->addStretch(1);
    scroll->setWidget(content);
    QWidget* color_row = fill.color_rows.row;
    QGroupBox* group = fill.gradient_group;
    std::function<void()> sync = fill.sync_fill_rows;
    // Holds copies of the pointers and of the sync closure, since the fill passed in may be gone
    // by the time the holder calls refit again. Like sync, it depends on the page's widgets still
    // existing.
    std::function<void()> refit = [scroll, content, form, color_row, group, sync] {
        // Hidden rows don't count towards the size hint, so both are shown before measuring. The
        // width then fits either fill and the page doesn't change width when the user switches. If
        // the content needs 420 and the scroll bar 16, the minimum becomes 436.
        form->setRowVisible(color_row, true);
        form->setRowVisible(group, true);
        scroll->setMinimumWidth(content->minimumSizeHint().width() + scroll->verticalScrollBar()->sizeHint().width());
        // Hides the row not in use again after measuring. With an empty sync closure, the color
        // row and the gradient group would both stay visible.
        if (sync) {
            sync();
        }
    };
    // This first run sets the starting width and also the starting visibility of the fill rows,
    // which is why the builders don't call sync_fill_rows themselves.
    refit();
    page->addWidget(scroll, 1);
    return refit;
}

// Adds blend and geometry rows first, then choke, contour, noise, color and the instance buttons.
// Choke goes through whole_value because it is stored in percent, while opacity, in the shared
// helper, is a fraction.
InnerShadowPageControls build_inner_shadow_page(LayerStylePageContext& context, QVBoxLayout* page,
                                                const velmor::LayerInnerShadow& effect) {
    require_contour_picker(context);
    InnerShadowPageControls c;
    const QString prefix = QStringLiteral("layerStyleInnerShadow");
    const PageBox p = make_page_box(context, QObject::tr("Inner Shadow"), LayerStyleEffect::inner_shadow);
    add_blend_opacity_rows(c, p, prefix, effect);
    add_angle_distance_size_rows(c, p, prefix, effect, 30000, 1000);
    c.choke_spin = add_percent_row(p.form, p.box, QObject::tr("Choke:"), prefix + QStringLiteral("ChokeSpin"), 0,
                                   whole_value(effect.choke));
    // The pair comes back as picker, then check box, and the tie has to follow that order. The
    // same holds for the other contour rows in these builders.
    std::tie(c.contour_combo, c.anti_aliased_check) =
        add_contour_row(context, p.form, prefix, effect.contour, effect.anti_aliased);
    c.noise_spin = add_noise_row(p.form, p.box, prefix, effect.noise);
    c.color_rows = make_color_rows(p.form, p.box, prefix, effect.color);
    c.color = triple_of(c.color_rows);
    std::tie(c.add_button, c.remove_button) =
        add_instance_buttons(p.form, p.box, QStringLiteral("InnerShadow"), QObject::tr("Add Inner Shadow"),
                             QObject::tr("Remove Inner Shadow"));
    finish_plain_page(page, p.box);
    return c;
}

namespace {

// Blend mode, technique, opacity and size: the first rows of both glows.
template <typename Controls, typename Glow>
void add_glow_head_rows(Controls& c, const PageBox& p, const QString& prefix, const Glow& effect) {
    // Works for both glows through matching member names: blend_mode, technique, opacity and size
    // on the effect, and the combos and spins of the same names on the controls.
    c.blend_combo = add_blend_combo(p.form, p.box, prefix + QStringLiteral("BlendModeCombo"), effect.blend_mode);
    c.technique_combo = add_technique_combo(p.form, p.box, prefix + QStringLiteral("TechniqueCombo"), effect.technique);
    c.opacity_spin = add_percent_row(p.form, p.box, QObject::tr("Opacity:"), prefix + QStringLiteral("OpacitySpin"), 0,
                                     fraction_percent(effect.opacity));
    c.size_spin = add_pixel_row(p.form, p.box, QObject::tr("Size:"), prefix + QStringLiteral("SizeSpin"), 1000,
                                effect.size, 1000);
}

// The spread or choke row (`middle`) and the range row.
template <typename Controls, typename Glow>
void add_glow_range_rows(Controls& c, const PageBox& p, const QString& prefix, const Glow& effect, QSpinBox*& middle,
                         const QString& middle_label, const QString& middle_suffix, float middle_value) {
    // middle refers to the caller's own pointer member, so one function can fill choke_spin for
    // the inner glow and spread_spin for the outer glow. The label, the name suffix and the value
    // have to be passed to match that member.
    middle = add_percent_row(p.form, p.box, middle_label, prefix + middle_suffix, 0, whole_value(middle_value));
    // Range starts at 1 rather than 0. For the glows it is stored in percent, whereas the bevel
    // contour stores its range as a fraction and converts it.
    c.range_spin = add_percent_row(p.form, p.box, QObject::tr("Range:"), prefix + QStringLiteral("RangeSpin"), 1,
                                   whole_value(effect.range));
}

// Contour, noise and the fill rows.
template <typename Controls, typename Glow>
GlowFillRows add_glow_tail_rows(LayerStylePageContext& context, Controls& c, const PageBox& p, const QString& prefix,
                                const Glow& effect) {
    std::tie(c.contour_combo, c.anti_aliased_check) =
        add_contour_row(context, p.form, prefix, effect.contour, effect.anti_aliased);
    c.noise_spin = add_noise_row(p.form, p.box, prefix, effect.noise);
    // The fill rows are returned rather than copied into c, because finish_glow_page still needs
    // them to build the scroll page before it takes them over.
    return add_glow_fill_rows(context, p.form, p.box, prefix, effect.color, effect.gradient);
}

// Wraps the box in its scroll page and takes over the fill rows.
template <typename Controls>
void finish_glow_page(LayerStylePageContext& context, Controls& c, QVBoxLayout* page, const PageBox& p,
                      const QString& prefix, GlowFillRows& fill) {
    // Must come after the last row has been added, since refit measures the content at once and a
    // row added later would be missing from the minimum width. It also has to run while fill is
    // still complete, before the move below.
    c.refit = add_glow_scroll_page(context.dialog, page, p.box, p.form, prefix, fill);
    c.color_rows = fill.color_rows;
    c.color = triple_of(c.color_rows);
    c.fill_combo = fill.fill_combo;
    // Hands the gradient controls to the page's struct, so fill must not be used for them
    // afterwards. The closures made earlier are unaffected: they hold widget pointers, not this
    // object.
    c.gradient_controls = std::move(fill.gradient_controls);
    c.sync_fill_rows = fill.sync_fill_rows;
}

}  // namespace

// Follows the outer glow's order of rows but adds a Source row after Range and the instance
// buttons at the end. Both additions happen before finish_glow_page, so they are part of the
// measured width.
InnerGlowPageControls build_inner_glow_page(LayerStylePageContext& context, QVBoxLayout* page,
                                            const velmor::LayerInnerGlow& effect) {
    require_contour_picker(context);
    InnerGlowPageControls c;
    const QString prefix = QStringLiteral("layerStyleInnerGlow");
    const PageBox p = make_page_box(context, QObject::tr("Inner Glow"), LayerStyleEffect::inner_glow);
    add_glow_head_rows(c, p, prefix, effect);
    add_glow_range_rows(c, p, prefix, effect, c.choke_spin, QObject::tr("Choke:"), QStringLiteral("ChokeSpin"),
                        effect.choke);
    // The comparison yields true for a center source, which is the first of the two choices; a
    // source with another value comes out as Edge.
    c.source_radios = make_two_choice_radios(p.box, QObject::tr("Center"), prefix + QStringLiteral("SourceCenterRadio"),
                                             QObject::tr("Edge"), prefix + QStringLiteral("SourceEdgeRadio"),
                                             effect.source == velmor::LayerInnerGlowSource::center);
    p.form->addRow(QObject::tr("Source:"), c.source_radios.row);
    GlowFillRows fill = add_glow_tail_rows(context, c, p, prefix, effect);
    std::tie(c.add_button, c.remove_button) = add_instance_buttons(
        p.form, p.box, QStringLiteral("InnerGlow"), QObject::tr("Add Inner Glow"), QObject::tr("Remove Inner Glow"));
    finish_glow_page(context, c, page, p, prefix, fill);
    return c;
}

// Uses the same three glow helpers as the inner glow, with spread in the place of choke. It has no
// source choice and no instance buttons, so those fields exist just on the inner glow's controls.
OuterGlowPageControls build_outer_glow_page(LayerStylePageContext& context, QVBoxLayout* page,
                                            const velmor::LayerOuterGlow& effect) {
    require_contour_picker(context);
    OuterGlowPageControls c;
    const QString prefix = QStringLiteral("layerStyleOuterGlow");
    const PageBox p = make_page_box(context, QObject::tr("Outer Glow"), LayerStyleEffect::outer_glow);
    add_glow_head_rows(c, p, prefix, effect);
    add_glow_range_rows(c, p, prefix, effect, c.spread_spin, QObject::tr("Spread:"), QStringLiteral("SpreadSpin"),
                        effect.spread);
    GlowFillRows fill = add_glow_tail_rows(context, c, p, prefix, effect);
    finish_glow_page(context, c, page, p, prefix, fill);
    return c;
}

// custom_contour is passed apart from the effect so that the picker can offer a custom curve even
// while the effect uses a different one. The long-shadow rows in the middle are the one part whose
// state depends on another control.
DropShadowPageControls build_shadow_page(LayerStylePageContext& context, QVBoxLayout* page,
                                         const velmor::LayerDropShadow& effect,
                                         const velmor::StyleContour& custom_contour) {
    require_contour_picker(context);
    DropShadowPageControls c;
    const QString prefix = QStringLiteral("layerStyleDropShadow");
    const PageBox p = make_page_box(context, QObject::tr("Drop Shadow"), LayerStyleEffect::drop_shadow);
    add_blend_opacity_rows(c, p, prefix, effect);
    add_angle_distance_size_rows(c, p, prefix, effect, 30000, 2000);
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
    // The whole row widget is looked up, so that disabling it also disables the controls inside
    // it. Turning off the spin box alone would leave the rest of the row active.
    QWidget* fade_field = form_field_of(p.form, c.fade_spin);
    // Copied into locals because the closure outlives this function: capturing c by reference
    // would leave it pointing at a struct that has since been returned.
    QCheckBox* continuous = c.continuous_check;
    QWidget* banner = context.program_only_banner;
    // Makes the fade row and the banner follow the Continuous check box: checked enables the fade
    // and shows the banner, unchecked does the reverse. Both pointers are tested, so the page also
    // works in a context without a banner. The banner comes from the context, not from this page,
    // and must live as long as the closure is called.
    c.sync_long_shadow = [continuous, fade_field, banner] {
        const bool on = continuous->isChecked();
        if (fade_field != nullptr) {
            fade_field->setEnabled(on);
        }
        if (banner != nullptr) {
            banner->setVisible(on);
        }
    };
    // Run once so that the fade row and the banner match the stored value from the start;
    // setChecked above changes just the box itself.
    c.sync_long_shadow();
    c.conceals_check = new QCheckBox(QObject::tr("Layer Knocks Out Drop Shadow"), p.box);
    c.conceals_check->setObjectName(prefix + QStringLiteral("ConcealsCheck"));
    c.conceals_check->setChecked(effect.layer_conceals);
    c.conceals_check->setToolTip(
        QObject::tr("Hide the shadow under the layer's own shape so it never shows through knocked-out or "
                    "semi-transparent content, as PSD files expect"));
    p.form->addRow(QString(), c.conceals_check);
    // The object names follow the pattern add_contour_row would produce. The longer helper is used
    // here to pass custom_contour separately.
    std::tie(c.contour_combo, c.anti_aliased_check) = add_named_contour_row(
        context, p.form, p.box, QObject::tr("Contour:"), prefix + QStringLiteral("ContourCombo"),
        prefix + QStringLiteral("AntiAliasedCheck"), effect.contour, custom_contour, effect.anti_aliased);
    c.noise_spin = add_noise_row(p.form, p.box, prefix, effect.noise);
    c.color_rows = make_color_rows(p.form, p.box, prefix, effect.color);
    c.color = triple_of(c.color_rows);
    finish_plain_page(page, p.box);
    return c;
}

// One page holds the shape rows, then the Shading, Highlight and Shadow sections. A section
// heading is itself added to the form, so rows must be added directly after the heading they
// belong to.
BevelPageControls build_bevel_page(LayerStylePageContext& context, QVBoxLayout* page,
                                   const velmor::LayerBevelEmboss& effect,
                                   const velmor::StyleContour& custom_gloss_contour) {
    require_contour_picker(context);
    BevelPageControls c;
    const QString prefix = QStringLiteral("layerStyleBevel");
    const PageBox p = make_page_box(context, QObject::tr("Bevel & Emboss"), LayerStyleEffect::bevel_emboss);
    // The five labels stand for the style values 0 to 4 in this order, and the three techniques
    // below for 0 to 2.
    c.style_combo = add_choice_combo(p.form, p.box, QObject::tr("Style:"), prefix + QStringLiteral("StyleCombo"),
                                     {QObject::tr("Inner Bevel"), QObject::tr("Outer Bevel"), QObject::tr("Emboss"),
                                      QObject::tr("Pillow Emboss"), QObject::tr("Stroke Emboss")},
                                     static_cast<int>(effect.style));
    c.technique_combo =
        add_choice_combo(p.form, p.box, QObject::tr("Technique:"), prefix + QStringLiteral("TechniqueCombo"),
                         {QObject::tr("Smooth"), QObject::tr("Chisel Hard"), QObject::tr("Chisel Soft")},
                         static_cast<int>(effect.technique));
    // Depth is a fraction that may go well above one: 1.0 shows as 100 and 10.0 reaches the upper
    // limit of 1000. The lowest depth offered is 1 percent.
    c.depth_spin = add_slider_spin_row(p.form, p.box, QObject::tr("Depth:"), prefix + QStringLiteral("DepthSpin"), 1,
                                       1000, fraction_percent(effect.depth), percent_suffix(), 72, kWholeRange);
    c.direction_radios =
        make_two_choice_radios(p.box, QObject::tr("Up"), prefix + QStringLiteral("DirectionUpRadio"),
                               QObject::tr("Down"), prefix + QStringLiteral("DirectionDownRadio"), effect.direction_up);
    p.form->addRow(QObject::tr("Direction:"), c.direction_radios.row);
    // Starts at 1, so it calls the slider helper directly; add_pixel_row would begin at 0. The
    // value is in pixels and is rounded, not scaled.
    c.size_spin = add_slider_spin_row(p.form, p.box, QObject::tr("Size:"), prefix + QStringLiteral("SizeSpin"), 1, 250,
                                      whole_value(effect.size), QString(), 72, kWholeRange);
    c.soften_spin = add_slider_spin_row(p.form, p.box, QObject::tr("Soften:"), prefix + QStringLiteral("SoftenSpin"), 0,
                                        16, whole_value(effect.soften), QString(), 72, kWholeRange);
    (void)add_form_section(p.form, p.box, QObject::tr("Shading"), prefix + QStringLiteral("ShadingSection"));
    std::tie(c.angle_spin, c.altitude_spin) =
        add_angle_altitude_rows(p.form, p.box, prefix + QStringLiteral("AngleSpin"), whole_value(effect.angle_degrees),
                                prefix + QStringLiteral("AltitudeSpin"), whole_value(effect.altitude_degrees));
    std::tie(c.gloss_contour_combo, c.gloss_anti_aliased_check) = add_named_contour_row(
        context, p.form, p.box, QObject::tr("Gloss Contour:"), prefix + QStringLiteral("GlossContourCombo"),
        prefix + QStringLiteral("GlossAntiAliasedCheck"), effect.gloss_contour, custom_gloss_contour,
        effect.gloss_anti_aliased);
    (void)add_form_section(p.form, p.box, QObject::tr("Highlight"), prefix + QStringLiteral("HighlightSection"));
    // The colors travel in the controls struct as plain values, because this page uses a button
    // for each color instead of the three spin boxes found on other pages.
    c.highlight_color = effect.highlight_color;
    c.highlight_blend_combo =
        add_blend_combo(p.form, p.box, prefix + QStringLiteral("HighlightBlendModeCombo"), effect.highlight_blend_mode);
    c.highlight_opacity_spin =
        add_percent_row(p.form, p.box, QObject::tr("Opacity:"), prefix + QStringLiteral("HighlightOpacitySpin"), 0,
                        fraction_percent(effect.highlight_opacity));
    c.highlight_color_button = add_color_button(p.form, p.box, prefix + QStringLiteral("HighlightColorButton"));
    (void)add_form_section(p.form, p.box, QObject::tr("Shadow"), prefix + QStringLiteral("ShadowSection"));
    c.shadow_color = effect.shadow_color;
    c.shadow_blend_combo =
        add_blend_combo(p.form, p.box, prefix + QStringLiteral("ShadowBlendModeCombo"), effect.shadow_blend_mode);
    c.shadow_opacity_spin =
        add_percent_row(p.form, p.box, QObject::tr("Opacity:"), prefix + QStringLiteral("ShadowOpacitySpin"), 0,
                        fraction_percent(effect.shadow_opacity));
    c.shadow_color_button = add_color_button(p.form, p.box, prefix + QStringLiteral("ShadowColorButton"));
    finish_plain_page(page, p.box);
    return c;
}

// Edits the contour nested inside the bevel effect, reached as effect.contour.contour, along with
// its own anti-aliasing flag and range. It takes the whole bevel effect but reads nothing outside
// that nested part.
BevelContourPageControls build_bevel_contour_page(LayerStylePageContext& context, QVBoxLayout* page,
                                                  const velmor::LayerBevelEmboss& effect,
                                                  const velmor::StyleContour& custom_contour) {
    require_contour_picker(context);
    BevelContourPageControls c;
    const QString prefix = QStringLiteral("layerStyleBevelContour");
    const PageBox p = make_page_box(context, QObject::tr("Contour"), std::nullopt);
    // The combo name is written out in full, since prefix plus "ContourCombo" would repeat the
    // word and give layerStyleBevelContourContourCombo. Code that finds the widget by name depends
    // on the shorter form.
    std::tie(c.contour_combo, c.anti_aliased_check) = add_named_contour_row(
        context, p.form, p.box, QObject::tr("Contour:"), QStringLiteral("layerStyleBevelContourCombo"),
        prefix + QStringLiteral("AntiAliasedCheck"), effect.contour.contour, custom_contour,
        effect.contour.anti_aliased);
    // The range is a fraction here, so 0.5 shows as 50. Using whole_value, as the glow range does,
    // would round it to 1.
    c.range_spin = add_percent_row(p.form, p.box, QObject::tr("Range:"), prefix + QStringLiteral("RangeSpin"), 1,
                                   fraction_percent(effect.contour.range));
    finish_plain_page(page, p.box);
    return c;
}

// Reads just the texture part of the bevel effect. It is guarded by the pattern picker check
// rather than the contour one, because it has a pattern row and no contour row.
BevelTexturePageControls build_bevel_texture_page(LayerStylePageContext& context, QVBoxLayout* page,
                                                  const velmor::LayerBevelEmboss& effect) {
    require_pattern_picker(context);
    BevelTexturePageControls c;
    const QString prefix = QStringLiteral("layerStyleBevelTexture");
    const velmor::LayerBevelTexture& texture = effect.texture;
    const PageBox p = make_page_box(context, QObject::tr("Texture"), std::nullopt);
    const PatternRow pattern =
        add_pattern_row(context, p.form, p.box, prefix, texture.pattern_id, texture.pattern_name);
    c.pattern_combo = pattern.picker;
    c.save_pattern_button = pattern.save;
    c.manage_button = pattern.manage;
    c.scale_spin = add_slider_spin_row(p.form, p.box, QObject::tr("Scale:"), prefix + QStringLiteral("ScaleSpin"), 1,
                                       1000, fraction_percent(texture.scale), percent_suffix(), 72, kWholeRange);
    // The one percent row here that goes below zero: a depth of -0.5 shows as -50. Scale, just
    // above, starts at 1, so it can't be set to zero or to a negative size.
    c.depth_spin = add_slider_spin_row(p.form, p.box, QObject::tr("Depth:"), prefix + QStringLiteral("DepthSpin"),
                                       -1000, 1000, fraction_percent(texture.depth), percent_suffix(), 72, kWholeRange);
    c.invert_check =
        add_check_row(p.form, p.box, QObject::tr("Invert"), prefix + QStringLiteral("InvertCheck"), texture.invert);
    add_pattern_placement_rows(c, p, prefix, texture);
    finish_plain_page(page, p.box);
    return c;
}

// Needs no picker check, as it has neither a contour nor a pattern row. Like the glows it switches
// between a color row and a gradient group, but it builds them itself: whether the gradient is
// used is a separate flag, and the gradient rows stay visible instead of being partly hidden.
StrokePageControls build_stroke_page(LayerStylePageContext& context, QVBoxLayout* page,
                                     const velmor::LayerStroke& effect) {
    StrokePageControls c;
    const QString prefix = QStringLiteral("layerStyleStroke");
    const PageBox p = make_page_box(context, QObject::tr("Stroke"), LayerStyleEffect::stroke);
    c.size_spin = add_slider_spin_row(p.form, p.box, QObject::tr("Size:"), prefix + QStringLiteral("SizeSpin"), 1, 250,
                                      whole_value(effect.size), QString(), 72, kWholeRange);
    c.position_combo = add_choice_combo(
        p.form, p.box, QObject::tr("Position:"), prefix + QStringLiteral("PositionCombo"),
        {QObject::tr("Outside"), QObject::tr("Inside"), QObject::tr("Center")}, static_cast<int>(effect.position));
    add_blend_opacity_rows(c, p, prefix, effect);
    c.overprint_check = add_check_row(p.form, p.box, QObject::tr("Overprint"),
                                      prefix + QStringLiteral("OverprintCheck"), effect.overprint);
    c.overprint_check->setToolTip(
        QObject::tr("Blend the stroke against the layer's own content. When off, the stroke knocks the content out "
                    "of its band and blends with the layers below, as PSD files expect"));
    c.fill_combo = new QComboBox(p.box);
    c.fill_combo->setObjectName(prefix + QStringLiteral("FillCombo"));
    c.fill_combo->addItem(QObject::tr("Color"), false);
    c.fill_combo->addItem(QObject::tr("Gradient"), true);
    // The stroke keeps its gradient even when uses_gradient is false, so the flag sets the
    // selection and the controls below are filled from effect.gradient in either case.
    c.fill_combo->setCurrentIndex(effect.uses_gradient ? 1 : 0);
    p.form->addRow(QObject::tr("Fill:"), c.fill_combo);
    c.color_rows = make_color_rows(p.form, p.box, prefix, effect.color);
    c.color = triple_of(c.color_rows);
    auto* group = new QGroupBox(QObject::tr("Gradient"), p.box);
    group->setObjectName(prefix + QStringLiteral("GradientGroup"));
    auto* group_form = new QFormLayout(group);
    c.gradient_controls =
        make_gradient_controls(*context.gradient_context, group_form, group, prefix + QStringLiteral("Gradient"),
                               effect.gradient, QObject::tr("Choose Gradient Stop Color"), true);
    p.form->addRow(group);
    // A temporary carrier for add_glow_scroll_page, which reads the color row, the group and the
    // sync closure from it. Its gradient_controls stay unset because the real ones already sit in
    // c.
    GlowFillRows fill;
    fill.fill_combo = c.fill_combo;
    fill.color_rows = c.color_rows;
    fill.gradient_group = group;
    QComboBox* combo = c.fill_combo;
    QFormLayout* form = p.form;
    QWidget* color_row = c.color_rows.row;
    c.sync_fill_rows = [combo, form, color_row, group] {
        const bool use_gradient = combo->currentData().toBool();
        form->setRowVisible(color_row, !use_gradient);
        form->setRowVisible(group, use_gradient);
    };
    // Has to be set before the call below, which copies the closure into refit. Left empty, the
    // color row and the gradient group would both remain on screen.
    fill.sync_fill_rows = c.sync_fill_rows;
    c.refit = add_glow_scroll_page(context.dialog, page, p.box, p.form, prefix, fill);
    return c;
}

// Shares the angle, distance and size rows with the shadows, though its distance ends at 1000 for
// both the value and the slider. It has an Invert check box but no noise, spread or choke row.
SatinPageControls build_satin_page(LayerStylePageContext& context, QVBoxLayout* page,
                                   const velmor::LayerSatin& effect) {
    require_contour_picker(context);
    SatinPageControls c;
    const QString prefix = QStringLiteral("layerStyleSatin");
    const PageBox p = make_page_box(context, QObject::tr("Satin"), LayerStyleEffect::satin);
    add_blend_opacity_rows(c, p, prefix, effect);
    add_angle_distance_size_rows(c, p, prefix, effect, 1000, 1000);
    c.invert_check =
        add_check_row(p.form, p.box, QObject::tr("Invert"), prefix + QStringLiteral("InvertCheck"), effect.invert);
    std::tie(c.contour_combo, c.anti_aliased_check) =
        add_contour_row(context, p.form, prefix, effect.contour, effect.anti_aliased);
    c.color_rows = make_color_rows(p.form, p.box, prefix, effect.color);
    c.color = triple_of(c.color_rows);
    finish_plain_page(page, p.box);
    return c;
}

// The shortest page: blend mode, opacity and a color. It calls no picker factory and no gradient
// helper, so from the context it needs just the page parent.
ColorOverlayPageControls build_color_overlay_page(LayerStylePageContext& context, QVBoxLayout* page,
                                                  const velmor::LayerColorOverlay& effect) {
    ColorOverlayPageControls c;
    const QString prefix = QStringLiteral("layerStyleColorOverlay");
    const PageBox p = make_page_box(context, QObject::tr("Color Overlay"), LayerStyleEffect::color_overlay);
    add_blend_opacity_rows(c, p, prefix, effect);
    c.color_rows = make_color_rows(p.form, p.box, prefix, effect.color);
    c.color = triple_of(c.color_rows);
    finish_plain_page(page, p.box);
    return c;
}

GradientPageControls build_gradient_page(LayerStylePageContext& context, QVBoxLayout* page,
                                         const velmor::LayerGradientFill& effect) {
    GradientPageControls c;
    const QString prefix = QStringLiteral("layerStyleGradient");
    const PageBox p = make_page_box(context, QObject::tr("Gradient Overlay"), LayerStyleEffect::gradient_overlay);
    add_blend_opacity_rows(c, p, prefix, effect);
    // The gradient controls go straight into the page's own form, without a nested group, since
    // there is no color fill to switch to. For the same reason the page has no sync or refit
    // closure. gradient_context must be set here too.
    c.gradient_controls = make_gradient_controls(*context.gradient_context, p.form, p.box, prefix, effect.gradient,
                                                 QObject::tr("Choose Gradient Stop Color"), false);
    finish_plain_page(page, p.box);
    return c;
}

// Combines the pattern row and the placement rows used by the bevel texture with blend, opacity
// and angle rows. The pattern picker is checked before the box is created, because add_pattern_row
// calls the factory directly.
PatternOverlayPageControls build_pattern_overlay_page(LayerStylePageContext& context, QVBoxLayout* page,
                                                      const velmor::LayerPatternOverlay& effect) {
    require_pattern_picker(context);
    PatternOverlayPageControls c;
    const QString prefix = QStringLiteral("layerStylePatternOverlay");
    const PageBox p = make_page_box(context, QObject::tr("Pattern Overlay"), LayerStyleEffect::pattern_overlay);
    add_blend_opacity_rows(c, p, prefix, effect);
    const PatternRow pattern = add_pattern_row(context, p.form, p.box, prefix, effect.pattern_id, effect.pattern_name);
    c.pattern_combo = pattern.picker;
    c.save_pattern_button = pattern.save;
    c.manage_button = pattern.manage;
    c.angle_spin = add_angle_spin_row(p.form, p.box, QObject::tr("Angle:"), prefix + QStringLiteral("AngleSpin"), -180,
                                      180, whole_value(effect.angle_degrees));
    // Scale is a fraction shown in percent, from 1 to 1000, so 2.5 appears as 250. The bevel
    // texture uses the same limits.
    c.scale_spin = add_slider_spin_row(p.form, p.box, QObject::tr("Scale:"), prefix + QStringLiteral("ScaleSpin"), 1,
                                       1000, fraction_percent(effect.scale), percent_suffix(), 72, kWholeRange);
    add_pattern_placement_rows(c, p, prefix, effect);
    finish_plain_page(page, p.box);
    return c;
}

}  // namespace velmor::ui::layer_style_detail
