// The controls column of the Export for Web dialog: presets, the format
// list, one settings group per format, then animation, transparency, image
// size and metadata. Values come from the starting settings; apply_settings
// writes every bound field once more after the wiring.

#include <QBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QSlider>

#include <algorithm>

#include "core/color/rgb_profile.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/dialogs/unit_spin_box.h"
#include "ui/shell/simple_icons.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/themed_style.h"
#include "ui/shell/ui_text_size.h"
#include "ui/web_export/web_export_dialog_p.h"

namespace velmor::ui {

namespace {

// Holds a theme token instead of a fixed colour, so it has to be applied through set_themed_style,
// not setStyleSheet.
const QString kHintStyle = QStringLiteral("color: @hint_text;");

// Wraps because the column has a fixed width and no horizontal scroll bar, so a long translation
// has to grow downwards. Without hint_style the label keeps the ordinary text colour.
QLabel* hint_label(const QString& text, QWidget* parent, bool hint_style = true) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    if (hint_style) {
        set_themed_style(*label, kHintStyle);
    }
    return label;
}

// The property marks the spin box for style rules. Qt evaluates a property selector when a widget
// is polished, so the mark is set while the column is being built, before anything is shown.
void step_spin(QAbstractSpinBox* spin) {
    show_dialog_spin_step_buttons(spin);
    spin->setProperty("webExportStepSpin", true);
}

// The name becomes the object name and stays untranslated; only the title goes through the
// catalogue. Callers pass the dialog as parent, and adding the group to the column later moves it
// under `controls`.
QGroupBox* settings_group(QWidget* parent, const char* name, const char* title) {
    auto* group = new QGroupBox(web_export_text(title), parent);
    group->setObjectName(QLatin1String(name));
    return group;
}

// Call this after the entries are added, since the popup is fitted to them. The closed combo asks
// for room for 10 characters rather than its longest entry, so a long translation cannot widen the
// column, while the popup still shows entries in full.
void fitted_combo(QComboBox* combo) {
    combo->setMaximumWidth(ui_text_length(300));
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(10);
    fit_combo_popup_to_entries(*combo);
}

// Drawn for a 16 by 16 square, the size the icon is requested at. The ring runs from 1.5 to 14.5,
// so its centre is 8; the dot (7.1 plus half of 1.8) and the stem (7.2 plus half of 1.6) are
// centred on 8 as well.
void paint_info_glyph(QPainter& painter, const QColor& color) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.4));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(1.5, 1.5, 13.0, 13.0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(7.1, 4.0, 1.8, 1.8));
    painter.drawRoundedRect(QRectF(7.2, 6.8, 1.6, 5.4), 0.6, 0.6);
}

}  // namespace

void WebExportDialogRun::add_quality_presets(QSpinBox* spin, const QString& name) {
    step_spin(spin);
    add_quality_presets_button(spin, name);
}

// Builds the slider and spin box pair and hands back only the spin box, which is what callers keep
// as the field. The limits come from the caller because they differ: JPEG and JPEG XL start at 1,
// WebP and AVIF at 0.
QSpinBox* WebExportDialogRun::add_quality_row(QFormLayout* form, QWidget* parent, const QString& slider,
                                              const QString& spin, int minimum, int maximum, int value,
                                              const QString& presets) {
    QSpinBox* box = add_dialog_slider_spin_row(form, parent, web_export_text("Quality:"), slider, spin, minimum,
                                               maximum, value, QString(), ui_text_length(56));
    add_quality_presets(box, presets);
    return box;
}

// For the AVIF and JPEG XL groups. The empty label puts the note in the field column, under the
// controls it refers to.
void WebExportDialogRun::add_slow_format_note(QFormLayout* form, QGroupBox* group) {
    form->addRow(QString(), hint_label(web_export_text("Encoding takes longer than the other formats; the preview "
                                                       "updates when it is done."),
                                       group));
}

// Shared by PNG and GIF. The prefix keeps the object names apart: "webExportPng" gives
// webExportPngColorsSlider, webExportPngDitherCombo and so on, so changing a prefix or an ending
// renames widgets that may be looked up by name. The rows go into the caller's form in the order
// colors, dither, palette.
PaletteRows WebExportDialogRun::add_palette_rows(QFormLayout* form, QWidget* parent, const QString& prefix,
                                                 int colors, bool diffusion, int amount) {
    PaletteRows rows;
    rows.colors_spin = add_dialog_slider_spin_row(form, parent, web_export_text("Colors:"),
                                                  prefix + QStringLiteral("ColorsSlider"),
                                                  prefix + QStringLiteral("ColorsSpin"), 2, 256, colors, QString(),
                                                  ui_text_length(72));
    // The tooltip sits on the widget around the spin box because Qt passes a tooltip request up to
    // the parent when a child has none, so slider and spin box both show it.
    if (QWidget* row = rows.colors_spin->parentWidget()) {
        row->setToolTip(
            web_export_text("The most colors the palette may hold. An image with fewer colors keeps them exactly."));
    }
    auto* dither_row = new QWidget(parent);
    auto* dither_layout = new QHBoxLayout(dither_row);
    dither_layout->setContentsMargins(0, 0, 0, 0);
    dither_layout->setSpacing(8);
    rows.dither_combo = new QComboBox(dither_row);
    rows.dither_combo->setObjectName(prefix + QStringLiteral("DitherCombo"));
    rows.dither_combo->addItem(web_export_text("None"), QStringLiteral("none"));
    rows.dither_combo->addItem(web_export_text("Diffusion"), QStringLiteral("diffusion"));
    // Relies on the order above: index 0 is None and index 1 is Diffusion. Code reading the choice
    // should use the item data, which stays the same in every language.
    rows.dither_combo->setCurrentIndex(diffusion ? 1 : 0);
    rows.dither_combo->setToolTip(web_export_text(
        "Diffusion mixes neighboring palette colors so gradients band less. It usually makes the file larger."));
    dither_layout->addWidget(rows.dither_combo, 1);
    dither_layout->addWidget(new QLabel(web_export_text("Amount:"), dither_row));
    rows.amount_spin = new UnitIntSpinBox(SpinUnit::Percent, dither_row);
    rows.amount_spin->setObjectName(prefix + QStringLiteral("DitherAmountSpin"));
    // The range comes before the value, because a spin box clamps a value to the range it has at
    // that moment; an amount of 100 would be cut by a smaller starting range.
    rows.amount_spin->setRange(0, 100);
    rows.amount_spin->setValue(amount);
    configure_dialog_spinbox(rows.amount_spin, 76);
    dither_layout->addWidget(rows.amount_spin);
    form->addRow(web_export_text("Dither:"), dither_row);
    rows.swatches = new PaletteSwatches(parent);
    rows.swatches->setObjectName(prefix + QStringLiteral("PaletteSwatches"));
    rows.swatches->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    rows.swatches->setToolTip(web_export_text("The colors the file uses"));
    form->addRow(web_export_text("Palette:"), rows.swatches);
    step_spin(rows.colors_spin);
    step_spin(rows.amount_spin);
    return rows;
}

// Adds one format's animation check box with its timing controls to the shared Animation group.
// Frame delay and keeping earlier frames start from the same base settings for every format, while
// the loop count is passed in per format. The returned check box is also kept in animation_rows.
QCheckBox* WebExportDialogRun::add_animation_row(QGroupBox* group, QVBoxLayout* layout, WebExportFormat format,
                                                 const QString& check_name, AnimationTimingKind kind,
                                                 const QString& prefix, int loop_count) {
    auto* check = new QCheckBox(web_export_text("Animation from visible layers"), group);
    check->setObjectName(check_name);
    check->setToolTip(web_export_text(
        "Each visible top-level layer becomes one frame, with the top layer first. A layer named \"all\" is drawn "
        "in every frame instead of being one, and each layer inside a group named \"all\" is its own frame."));
    layout->addWidget(check);
    AnimationTimingControls timing = create_animation_timing_controls(
        group, kind, prefix, base_settings.frame_delay_ms, loop_count, base_settings.keep_earlier_frames);
    // Lets a long translated label stand above its field instead of squeezing it in the narrow
    // column.
    timing.form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    layout->addWidget(timing.container);
    layout->addWidget(timing.explanation_label);
    // The record ties the format to its check box and timing controls, so code that shows, hides
    // or reads them can loop over animation_rows instead of naming each format.
    animation_rows.push_back({format, check, timing});
    return check;
}

// Makes the width or height field. `pixels` is the document's own length on that side, copied into
// the provider as the reference for unit conversion, so it stays fixed even when the field's value
// changes. No value is set here or in build_controls_column.
UnitIntSpinBox* WebExportDialogRun::make_size_spin(const QString& name, int pixels, QWidget* parent) {
    auto* spin = new UnitIntSpinBox(SpinUnit::Pixels, parent);
    spin->set_context_provider([pixels] { return UnitConversionContext{72.0, static_cast<double>(pixels)}; });
    spin->setObjectName(name);
    spin->setRange(1, 100000);
    configure_dialog_spinbox(spin, 80);
    // Cleared after the general setup, because one unit label behind the height field serves both
    // fields; a suffix in each would cost width the row does not have to spare.
    spin->setSuffix(QString());
    step_spin(spin);
    return spin;
}

// Builds the column from top to bottom, so the order of the blocks is the order on screen. It
// reads base_settings, document_size, document and needs_srgb_conversion, which must be set before
// the call, and `dialog` must exist as the first parent. The member pointers do not own their
// widgets: Qt's parent tree does, and they dangle once the dialog is gone.
void WebExportDialogRun::build_controls_column(QHBoxLayout* row) {
    const WebExportSettings& s = base_settings;
    controls_scroll = new QScrollArea(dialog);
    controls_scroll->setObjectName(QStringLiteral("webExportControlsScroll"));
    controls_scroll->setFrameShape(QFrame::NoFrame);
    controls_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content follows the fixed width of the scroll area and can only grow in height. With the
    // horizontal bar off, anything wider would be cut off, which is why labels wrap and combos are
    // limited further down.
    controls_scroll->setWidgetResizable(true);
    controls_scroll->setFixedWidth(ui_text_length(328));
    controls = new QWidget;
    controls->setObjectName(QStringLiteral("webExportControls"));
    auto* column = new QVBoxLayout(controls);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Comes after the layout is installed: a scroll area does not show a widget that gets its
    // layout only later. The call also takes ownership of `controls`, which was made without a
    // parent.
    controls_scroll->setWidget(controls);
    row->addWidget(controls_scroll, 0);

    // Presets.
    column->addWidget(new QLabel(web_export_text("Preset"), controls));
    preset_row = new QHBoxLayout;
    preset_row->setSpacing(4);
    preset_combo = new QComboBox(controls);
    preset_combo->setObjectName(QStringLiteral("webExportPresetCombo"));
    // The placeholder shows while no entry is selected (index -1), so Custom is a state and not an
    // item. Code that counts or searches the presets need not skip it.
    preset_combo->setPlaceholderText(web_export_text("Custom"));
    preset_combo->setToolTip(
        web_export_text("A saved format with its settings. Custom shows when the settings match no preset."));
    preset_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // A small minimum lets the combo give way to the two buttons; the stretch of 1 in the row then
    // hands it whatever width is left.
    preset_combo->setMinimumContentsLength(4);
    preset_save_button = new QPushButton(web_export_text("Save..."), controls);
    preset_save_button->setObjectName(QStringLiteral("webExportPresetSaveButton"));
    preset_save_button->setToolTip(web_export_text("Save the format and its settings as a preset"));
    // Push buttons in a dialog are auto-default, so without this Enter could open the save step
    // instead of triggering the dialog's own default button. The Delete button below needs it for
    // the same reason.
    preset_save_button->setAutoDefault(false);
    preset_delete_button = new QPushButton(web_export_text("Delete"), controls);
    preset_delete_button->setObjectName(QStringLiteral("webExportPresetDeleteButton"));
    preset_delete_button->setToolTip(web_export_text("Delete the selected preset"));
    preset_delete_button->setAutoDefault(false);
    preset_row->addWidget(preset_combo, 1);
    preset_row->addWidget(preset_save_button);
    preset_row->addWidget(preset_delete_button);
    // The row is made without a parent and gets one only here, so it must not be left out of the
    // column.
    column->addLayout(preset_row);

    // Formats.
    column->addWidget(new QLabel(web_export_text("Format"), controls));
    format_list = new QTreeWidget(controls);
    format_list->setObjectName(QStringLiteral("webExportFormatList"));
    format_list->setColumnCount(3);
    format_list->setHeaderHidden(true);
    format_list->setRootIsDecorated(false);
    format_list->setItemsExpandable(false);
    // Lets the view take the first row's height for all rows, which fits the height computed below
    // from row 0 alone.
    format_list->setUniformRowHeights(true);
    format_list->setSelectionMode(QAbstractItemView::SingleSelection);
    format_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    format_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QHeaderView* header = format_list->header();
    // By default the last section takes the spare width. Turned off, the middle column takes it,
    // and the outer ones keep their 70 and 104 pixels.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(2, QHeaderView::Fixed);
    header->resizeSection(0, 70);
    header->resizeSection(2, 104);
    for (const WebExportFormat format : web_export_formats()) {
        auto* item = new QTreeWidgetItem(format_list);
        item->setText(0, web_export_format_name(format));
        // The key identifies the row whatever name is displayed, so selection code should read
        // this and not the text.
        item->setData(0, Qt::UserRole, web_export_format_key(format));
        // Only column 0 gets its text here; column 2 is just prepared, right-aligned so that
        // numbers line up.
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        // Only the height matters, since the column widths are set on the header.
        item->setSizeHint(0, QSize(0, 26));
        QFont bold = item->font(0);
        bold.setWeight(QFont::Bold);
        item->setFont(0, bold);
    }
    // With both scroll bars off, a row that does not fit could not be reached, so the list is made
    // exactly tall enough. Six rows of 26 with a frame of 1 give 6 * 26 + 2 + 2 = 160. A larger
    // font raises the row height above 26; an empty list falls back to 26 and has no row to
    // measure.
    const int rows = format_list->topLevelItemCount();
    const int row_height =
        rows > 0 ? std::max(26, format_list->sizeHintForRow(0)) : 26;
    format_list->setFixedHeight(row_height * rows + 2 * format_list->frameWidth() + 2);
    column->addWidget(format_list);
    auto* format_hint = hint_label(
        web_export_text("Sizes are the real encoded files at each format's own settings and update as you change them."),
        controls);
    format_hint->setObjectName(QStringLiteral("webExportFormatHint"));
    column->addWidget(format_hint);

    // JPEG.
    jpeg_group = settings_group(dialog, "webExportJpegGroup", "JPEG settings");
    QFormLayout* jpeg_form = make_form(jpeg_group);
    jpeg_quality = add_quality_row(jpeg_form, jpeg_group, QStringLiteral("webExportJpegQualitySlider"),
                                   QStringLiteral("webExportJpegQualitySpin"), 1, 100, s.jpeg_quality,
                                   QStringLiteral("webExportJpegQualityPresets"));
    // Neither JPEG check box gets its state here, unlike the quality field, which starts from the
    // settings at once.
    jpeg_progressive = new QCheckBox(web_export_text("Progressive"), jpeg_group);
    jpeg_progressive->setObjectName(QStringLiteral("webExportJpegProgressiveCheck"));
    jpeg_progressive->setToolTip(web_export_text("Shows a rough image first while the file loads."));
    jpeg_form->addRow(QString(), jpeg_progressive);
    jpeg_optimize = new QCheckBox(web_export_text("Optimize coding"), jpeg_group);
    jpeg_optimize->setObjectName(QStringLiteral("webExportJpegOptimizeCheck"));
    jpeg_optimize->setToolTip(web_export_text("Makes the file smaller without changing the image."));
    jpeg_form->addRow(QString(), jpeg_optimize);

    // WebP.
    webp_group = settings_group(dialog, "webExportWebpGroup", "WebP settings");
    QFormLayout* webp_form = make_form(webp_group);
    webp_quality = add_quality_row(webp_form, webp_group, QStringLiteral("webExportWebpQualitySlider"),
                                   QStringLiteral("webExportWebpQualitySpin"), 0, 100, s.webp_quality,
                                   QStringLiteral("webExportWebpQualityPresets"));
    webp_lossless = new QCheckBox(web_export_text("Lossless (larger file)"), webp_group);
    webp_lossless->setObjectName(QStringLiteral("webExportWebpLosslessCheck"));
    webp_form->addRow(QString(), webp_lossless);

    // AVIF.
    avif_group = settings_group(dialog, "webExportAvifGroup", "AVIF settings");
    QFormLayout* avif_form = make_form(avif_group);
    avif_quality = add_quality_row(avif_form, avif_group, QStringLiteral("webExportAvifQualitySlider"),
                                   QStringLiteral("webExportAvifQualitySpin"), 0, 100, s.avif_quality,
                                   QStringLiteral("webExportAvifQualityPresets"));
    // Speed and the JPEG XL effort run in opposite directions: a low speed, but a high effort,
    // gives the smaller file and the longer wait. Code that treats both alike has to turn one of
    // them round.
    avif_speed = new QSpinBox(avif_group);
    avif_speed->setObjectName(QStringLiteral("webExportAvifSpeedSpin"));
    avif_speed->setRange(0, 10);
    avif_speed->setValue(s.avif_speed);
    avif_speed->setToolTip(web_export_text("Lower speed makes smaller files and takes longer to save."));
    configure_dialog_spinbox(avif_speed, 76);
    step_spin(avif_speed);
    avif_form->addRow(web_export_text("Speed:"), avif_speed);
    avif_lossless = new QCheckBox(web_export_text("Lossless (larger file)"), avif_group);
    avif_lossless->setObjectName(QStringLiteral("webExportAvifLosslessCheck"));
    avif_form->addRow(QString(), avif_lossless);
    add_slow_format_note(avif_form, avif_group);
    // An explicit hide survives the dialog being shown, where children otherwise appear with their
    // parent. The group stays out of sight until it is shown by a call of its own.
    avif_group->hide();

    // JPEG XL.
    jxl_group = settings_group(dialog, "webExportJxlGroup", "JPEG XL settings");
    QFormLayout* jxl_form = make_form(jxl_group);
    jxl_quality = add_quality_row(jxl_form, jxl_group, QStringLiteral("webExportJxlQualitySlider"),
                                  QStringLiteral("webExportJxlQualitySpin"), 1, 100, s.jxl_quality,
                                  QStringLiteral("webExportJxlQualityPresets"));
    jxl_effort = new QSpinBox(jxl_group);
    jxl_effort->setObjectName(QStringLiteral("webExportJxlEffortSpin"));
    jxl_effort->setRange(1, 9);
    jxl_effort->setValue(s.jxl_effort);
    jxl_effort->setToolTip(web_export_text("Higher effort makes smaller files and takes longer to save."));
    configure_dialog_spinbox(jxl_effort, 76);
    step_spin(jxl_effort);
    jxl_form->addRow(web_export_text("Effort:"), jxl_effort);
    jxl_lossless = new QCheckBox(web_export_text("Lossless (larger file)"), jxl_group);
    jxl_lossless->setObjectName(QStringLiteral("webExportJxlLosslessCheck"));
    jxl_form->addRow(QString(), jxl_lossless);
    add_slow_format_note(jxl_form, jxl_group);
    jxl_group->hide();

    // PNG.
    png_group = settings_group(dialog, "webExportPngGroup", "PNG settings");
    QFormLayout* png_form = make_form(png_group);
    png_colors = new QComboBox(png_group);
    png_colors->setObjectName(QStringLiteral("webExportPngColorsCombo"));
    png_colors->addItem(web_export_text("Full color"), QStringLiteral("full"));
    png_colors->addItem(web_export_text("Palette"), QStringLiteral("palette"));
    png_colors->setToolTip(web_export_text(
        "Palette writes up to 256 colors, much smaller for flat graphics, logos and screenshots."));
    // Comes after both entries are in, as the popup is fitted to them.
    fitted_combo(png_colors);
    png_form->addRow(web_export_text("Type:"), png_colors);
    png_note = hint_label(web_export_text("Full color, lossless. Transparency is kept."), png_group, false);
    png_note->setObjectName(QStringLiteral("webExportPngNote"));
    png_form->addRow(QString(), png_note);
    // A widget of its own around the three palette rows, so one visibility change covers them all.
    // The GIF group has no such box: its rows sit directly in the group's form.
    png_palette_box = new QWidget(png_group);
    png_palette_box->setObjectName(QStringLiteral("webExportPngPaletteBox"));
    auto* palette_form = new QFormLayout(png_palette_box);
    // Without margins the inner rows start at the same left edge as the outer form, which the
    // shared label column at the end depends on.
    palette_form->setContentsMargins(0, 0, 0, 0);
    palette_form->setHorizontalSpacing(8);
    palette_form->setVerticalSpacing(6);
    palette_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    palette_form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    png_palette = add_palette_rows(palette_form, png_palette_box, QStringLiteral("webExportPng"),
                                   s.png_palette_colors, s.png_dither, s.png_dither_amount);
    // Added without a label, so the box spans both columns and its inner form brings its own
    // labels.
    png_form->addRow(png_palette_box);
    png_animation_note = hint_label(
        web_export_text("An animated PNG is written in full color; the palette applies to still images."), png_group);
    png_animation_note->setObjectName(QStringLiteral("webExportPngAnimationNote"));
    png_form->addRow(QString(), png_animation_note);

    // GIF.
    gif_group = settings_group(dialog, "webExportGifGroup", "GIF settings");
    QFormLayout* gif_form = make_form(gif_group);
    gif_palette = add_palette_rows(gif_form, gif_group, QStringLiteral("webExportGif"), s.gif_colors, s.gif_dither,
                                   s.gif_dither_amount);

    // The groups were created under the dialog; adding them to the layout moves them under
    // `controls`, so they scroll with the column. The list order is the order on screen.
    for (QGroupBox* group : {jpeg_group, webp_group, avif_group, jxl_group, png_group, gif_group}) {
        column->addWidget(group);
    }

    // Animation.
    animation_group = settings_group(dialog, "webExportAnimationGroup", "Animation");
    auto* animation_layout = new QVBoxLayout(animation_group);
    animation_layout->setContentsMargins(10, 10, 10, 8);
    animation_layout->setSpacing(6);
    // GIF, WebP, JPEG XL and PNG get an animation row; JPEG and AVIF do not, so a search of
    // animation_rows for those two finds nothing. GIF passes a literal 0 as loop count, the others
    // their own setting.
    gif_animate = add_animation_row(animation_group, animation_layout, WebExportFormat::gif,
                                    QStringLiteral("webExportGifAnimateCheck"), AnimationTimingKind::gif,
                                    QStringLiteral("webExportGif"), 0);
    webp_animate = add_animation_row(animation_group, animation_layout, WebExportFormat::webp,
                                     QStringLiteral("webExportWebpAnimateCheck"), AnimationTimingKind::webp,
                                     QStringLiteral("webExportWebp"), s.webp_loop_count);
    jxl_animate = add_animation_row(animation_group, animation_layout, WebExportFormat::jxl,
                                    QStringLiteral("webExportJxlAnimateCheck"), AnimationTimingKind::jxl,
                                    QStringLiteral("webExportJxl"), s.jxl_loop_count);
    png_animate = add_animation_row(animation_group, animation_layout, WebExportFormat::png,
                                    QStringLiteral("webExportPngAnimateCheck"), AnimationTimingKind::png,
                                    QStringLiteral("webExportPng"), s.png_loop_count);
    column->addWidget(animation_group);

    // Transparency.
    transparency_group = settings_group(dialog, "webExportTransparencyGroup", "Transparency");
    auto* transparency_layout = new QVBoxLayout(transparency_group);
    transparency_layout->setContentsMargins(10, 10, 10, 8);
    transparency_layout->setSpacing(4);
    // The callback looks at on_transparency_changed when it fires, not now. The handler can
    // therefore be assigned after this column is built, and a change before that is ignored. It
    // captures `this`, so the run object has to outlive these controls.
    transparency = add_transparency_choice(
        transparency_layout, transparency_group, *dialog, QStringLiteral("webExport"), s.jpeg_background,
        s.fill_transparent, false,
        [this] {
            if (on_transparency_changed) {
                on_transparency_changed();
            }
        },
        true);
    jpeg_background_info = new QToolButton(transparency.fill_row);
    jpeg_background_info->setObjectName(QStringLiteral("webExportJpegBackgroundInfo"));
    jpeg_background_info->setIcon(
        themed_glyph_icon(QStringLiteral("web-export-info"), 16, &ThemePalette::hint_text, paint_info_glyph));
    jpeg_background_info->setIconSize(QSize(16, 16));
    jpeg_background_info->setAutoRaise(true);
    // Keeps the button out of the tab order, as it offers a tooltip and no action. Having only an
    // icon, it takes the tooltip as its accessible name.
    jpeg_background_info->setFocusPolicy(Qt::NoFocus);
    jpeg_background_info->setToolTip(web_export_text("Fills transparent areas (JPEG has no transparency)"));
    jpeg_background_info->setAccessibleName(jpeg_background_info->toolTip());
    if (auto* fill_layout = qobject_cast<QBoxLayout*>(transparency.fill_row->layout())) {
        // Goes in front of the row's last item: with four items the index is 3. With none or one
        // it goes to the front, where count - 1 would give -1 for an empty row.
        fill_layout->insertWidget(fill_layout->count() < 2 ? 0 : fill_layout->count() - 1, jpeg_background_info);
    }
    {
        // Decides whether the keep choice and the fill row fit side by side, which depends on the
        // translation and the text size. The room is the column width less the layout margins, the
        // group's own margins and a vertical scroll bar, counted even if it is not showing. With
        // 328, margins of 10, a bar of 14 and group margins of 3, that is 328 - 10 - 14 - 10 - 6 =
        // 288.
        const QMargins margins = transparency_layout->contentsMargins();
        const int available = ui_text_length(328) - margins.left() -
                              controls_scroll->verticalScrollBar()->sizeHint().width() - margins.right() -
                              2 * transparency_group->contentsMargins().left();
        int shared_spacing = 0;
        QBoxLayout* shared = nullptr;
        // Finds the horizontal line that holds the fill row. Only layouts placed directly in the
        // group are looked at; plain widgets give null and are skipped. If no line matches,
        // `shared` stays null and nothing is moved.
        for (int i = 0; i < transparency_layout->count(); ++i) {
            if (auto* box = qobject_cast<QBoxLayout*>(transparency_layout->itemAt(i)->layout());
                box != nullptr && box->indexOf(transparency.fill_row) >= 0) {
                shared = box;
                shared_spacing = box->spacing();
            }
        }
        const int needed = transparency.keep_radio->sizeHint().width() + shared_spacing +
                           transparency.fill_row->sizeHint().width() - jpeg_background_info->sizeHint().width() - 4;
        // Too wide for one line: the fill row moves to a line of its own directly below, so a
        // shared line at index 1 puts it at 2. It is taken out of the old layout first, so that
        // two layouts never manage the same widget.
        if (shared != nullptr && needed > available) {
            const int at = transparency_layout->indexOf(shared);
            shared->removeWidget(transparency.fill_row);
            transparency.fill_row->setParent(transparency_group);
            transparency_layout->insertWidget(at + 1, transparency.fill_row);
        }
    }
    transparency_cut_note = hint_label(web_export_text("Pixels under 50% opacity become transparent."),
                                       transparency_group);
    transparency_cut_note->setObjectName(QStringLiteral("webExportTransparencyCutNote"));
    // Added after the possible move, so the note stays last in the group in both arrangements.
    transparency_layout->addWidget(transparency_cut_note);
    column->addWidget(transparency_group);

    // Size.
    auto* size_group = settings_group(dialog, "webExportSizeGroup", "Image size");
    QFormLayout* size_form = make_form(size_group);
    auto* size_row = new QWidget(size_group);
    size_row->setObjectName(QStringLiteral("webExportSizeRow"));
    auto* size_layout = new QHBoxLayout(size_row);
    size_layout->setContentsMargins(0, 0, 0, 0);
    size_layout->setSpacing(4);
    // Each field gets its own side of the document as reference, so a conversion relative to the
    // document uses the width here and the height below.
    width_spin = make_size_spin(QStringLiteral("webExportWidthSpin"), document_size.width(), size_row);
    width_spin->setToolTip(web_export_text("Width"));
    // The form has one label, "Size:", for both fields, so a screen reader needs these names to
    // tell them apart.
    width_spin->setAccessibleName(web_export_text("Width"));
    link_button = new QToolButton(size_row);
    link_button->setObjectName(QStringLiteral("webExportLinkButton"));
    link_button->setCheckable(true);
    // Proportions start out linked. This is set before any handler is connected here, so it
    // triggers no recalculation.
    link_button->setChecked(true);
    link_button->setAutoRaise(true);
    link_button->setIcon(simple_icon(QStringLiteral("link")));
    link_button->setIconSize(QSize(18, 18));
    link_button->setToolTip(web_export_text("Constrain proportions"));
    height_spin = make_size_spin(QStringLiteral("webExportHeightSpin"), document_size.height(), size_row);
    height_spin->setToolTip(web_export_text("Height"));
    height_spin->setAccessibleName(web_export_text("Height"));
    auto* unit_label = new QLabel(spin_unit_suffix(SpinUnit::Pixels).trimmed(), size_row);
    unit_label->setObjectName(QStringLiteral("webExportSizeUnitLabel"));
    size_layout->addWidget(width_spin);
    size_layout->addWidget(link_button, 0, Qt::AlignCenter);
    size_layout->addWidget(height_spin);
    size_layout->addWidget(unit_label);
    // Takes the spare width, so the fields, the link button and the unit stay together at the
    // left.
    size_layout->addStretch();
    size_form->addRow(web_export_text("Size:"), size_row);
    auto* scale_row = new QWidget(size_group);
    auto* scale_layout = new QHBoxLayout(scale_row);
    scale_layout->setContentsMargins(0, 0, 0, 0);
    scale_layout->setSpacing(8);
    // Gets its look here but neither range nor value. A QDoubleSpinBox starts with 0 to 99.99, so
    // a range reaching 100 has to be in place before 100 percent is written, or the value is
    // clamped.
    scale_spin = new QDoubleSpinBox(scale_row);
    scale_spin->setObjectName(QStringLiteral("webExportScaleSpin"));
    scale_spin->setSuffix(percent_suffix());
    configure_dialog_spinbox(scale_spin, 80);
    step_spin(scale_spin);
    // Filled in once, as it shows the document's size and not the chosen one: a 1920 by 1080
    // document reads "of 1920 x 1080" at every scale.
    auto* original_size = new QLabel(
        web_export_text("of %1 x %2").arg(document_size.width()).arg(document_size.height()), scale_row);
    original_size->setObjectName(QStringLiteral("webExportOriginalSizeLabel"));
    set_themed_style(*original_size, kHintStyle);
    scale_layout->addWidget(scale_spin);
    scale_layout->addWidget(original_size, 1);
    size_form->addRow(web_export_text("Scale:"), scale_row);
    resample_combo = new QComboBox(size_group);
    resample_combo->setObjectName(QStringLiteral("webExportResampleCombo"));
    // The data keys, not the translated labels, tell the two methods apart.
    resample_combo->addItem(web_export_text("Smooth"), QStringLiteral("smooth"));
    resample_combo->addItem(web_export_text("Pixel art (whole pixels)"), QStringLiteral("pixelArt"));
    resample_combo->setToolTip(
        web_export_text("Pixel art enlarges by whole pixels with no smoothing, so sprites stay crisp."));
    fitted_combo(resample_combo);
    size_form->addRow(web_export_text("Resample:"), resample_combo);
    trim_check = new QCheckBox(web_export_text("Trim transparent edges"), size_group);
    trim_check->setObjectName(QStringLiteral("webExportTrimCheck"));
    size_form->addRow(QString(), trim_check);
    column->addWidget(size_group);

    // Metadata and colour.
    auto* metadata_group = settings_group(dialog, "webExportMetadataGroup", "Metadata and color");
    QFormLayout* metadata_form = make_form(metadata_group);
    metadata_combo = new QComboBox(metadata_group);
    metadata_combo->setObjectName(QStringLiteral("webExportMetadataCombo"));
    add_export_metadata_choices(*metadata_combo);
    metadata_combo->setToolTip(web_export_text("File Info metadata to include. None writes the smallest file."));
    // Has to follow add_export_metadata_choices, which supplies the entries the popup is fitted
    // to.
    fitted_combo(metadata_combo);
    metadata_form->addRow(web_export_text("Metadata:"), metadata_combo);
    thumbnail_check = new QCheckBox(web_export_text("Include thumbnail"), metadata_group);
    thumbnail_check->setObjectName(QStringLiteral("webExportThumbnailCheck"));
    thumbnail_check->setToolTip(web_export_text(
        "Adds a small preview image (about 5 to 10 KB) that some viewers and file browsers show. Works with every "
        "Metadata choice: with None the file holds only the thumbnail."));
    metadata_form->addRow(QString(), thumbnail_check);
    // The check box is created only in this branch; otherwise a plain label takes its place and
    // convert_to_srgb_check is not assigned. Code that reads or writes the box must allow for its
    // absence.
    if (needs_srgb_conversion) {
        const std::string name = document_rgb_profile_name(document->color_state().icc_profile);
        convert_to_srgb_check = new QCheckBox(
            web_export_text("Convert to sRGB (from %1)").arg(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))),
            metadata_group);
        convert_to_srgb_check->setObjectName(QStringLiteral("webExportConvertToSrgbCheck"));
        convert_to_srgb_check->setToolTip(web_export_text(
            "Browsers show untagged images as sRGB. Unchecked, the file keeps its color profile."));
        metadata_form->addRow(web_export_text("Color:"), convert_to_srgb_check);
    } else {
        auto* color_label = new QLabel(web_export_text("sRGB, no profile needed"), metadata_group);
        color_label->setObjectName(QStringLiteral("webExportColorLabel"));
        metadata_form->addRow(web_export_text("Color:"), color_label);
    }
    column->addWidget(metadata_group);
    // Takes the leftover height, so the groups stay at the top at their natural size when only a
    // few are visible.
    column->addStretch();
    // Runs last, when every form has its rows, so the label widths can be compared across groups.
    // palette_form is listed separately because it is nested inside the PNG form. A new settings
    // form has to be added here, or its fields start at a different offset; the animation timing
    // forms are not part of the list.
    align_form_label_columns({jpeg_form, webp_form, avif_form, jxl_form, png_form, palette_form, gif_form, size_form,
                              metadata_form});
}

}  // namespace velmor::ui
