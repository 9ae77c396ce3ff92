/*
 * Runs the dialogs that ask for save and export options, and turns the answers into an
 * ImageSaveOptions; an empty optional means the user cancelled. A prompt function resets or takes
 * over the options, builds a page, closes it with finish_options_dialog, and runs it. Controls are
 * preloaded from the application settings while the page is built, and settings are written only
 * after the dialog was accepted. The shared export section travels as an ExportSectionWidgets, a
 * bundle of pointers to controls that the dialog owns, so apply_export_section has to run while
 * that dialog still exists. Pointers left null there mark choices the format does not offer.
 */
#include "ui/export/save_options_dialogs.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "core/color/cmyk_working_space.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/dialogs/unit_spin_box.h"
#include "ui/export/save_option_widgets.h"
#include "ui/export/save_options_dialogs_p.h"
#include "ui/shell/preferences.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {

namespace save_options {

namespace {

// Upper bound of both side spin boxes. clamp_side uses it too, so a side worked out from a
// percentage always lies within the range of its box.
constexpr int kMaximumExportSide = 30000;

// Clamps while the value is still a double, so a huge product cannot overflow the conversion to
// int. The lower bound matters for tiny canvases: 10 pixels at 1% is 0.1, which rounds to 0 and
// becomes 1.
int clamp_side(double value) {
    const double rounded = std::round(value);  // halves away from zero
    return static_cast<int>(std::clamp(rounded, 1.0, static_cast<double>(kMaximumExportSide)));
}

// Decides whether the export section gets a metadata combo. For other formats the pointer stays
// null, and the policy remains what reset_export_fields set, which is to keep all.
bool has_metadata_choice(const QString& extension) {
    const QString normal = normalized_save_extension(extension);
    return is_jpeg_extension(normal) || is_webp_extension(normal) || normal == QLatin1String("tif") ||
           normal == QLatin1String("tiff") || normal == QLatin1String("png") || normal == QLatin1String("gif") ||
           is_jxl_extension(normal) || is_avif_extension(normal);
}

// The black ink box is usable only while the color combo is itself enabled and stands on CMYK.
// Both pointers are null for formats without a color choice, hence the early return.
void refresh_black_ink_check(const ExportSectionWidgets& widgets) {
    if (widgets.color_combo == nullptr || widgets.black_ink_only_check == nullptr) {
        return;
    }
    widgets.black_ink_only_check->setEnabled(widgets.color_combo->isEnabled() &&
                                             widgets.color_combo->currentData().toString() == QLatin1String("cmyk"));
}

}  // namespace

// Free functions have no class to supply a translation context, so the texts here are looked up
// under "QObject". A text filed under another context would show untranslated.
QString tr(const char* text) { return QCoreApplication::translate("QObject", text); }

QFormLayout* add_page_form(QVBoxLayout* content) {
    auto* form = new QFormLayout();
    form->setContentsMargins(0, 0, 0, 0);
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(8);
    content->addLayout(form);
    return form;
}

QLabel* add_export_hint(QVBoxLayout* layout, QWidget* parent, const QString& text, const QString& object_name) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(object_name);
    label->setWordWrap(true);
    set_themed_style(*label, QStringLiteral("color: @hint_text;"));
    layout->addWidget(label);
    return label;
}

namespace {

// Builds the shared export controls and fills them from the settings without writing any; storing
// is left to apply_export_section. The returned pointers stay valid only as long as the dialog,
// which owns the widgets through their parents.
ExportSectionWidgets add_export_options_section(QVBoxLayout* content, QDialog& dialog, const QString& extension,
                                                QSize canvas_size) {
    const QSettings settings = app_settings();
    ExportSectionWidgets widgets;
    widgets.resize_available = canvas_size.isValid() && canvas_size.width() > 0 && canvas_size.height() > 0;
    // JPEG has no alpha channel, so its fill is forced. Clearing this flag keeps that forced
    // answer from replacing the fill choice remembered for other formats.
    widgets.remember_fill = !is_jpeg_extension(extension);
    // The handlers below divide by these sides. An invalid QSize holds -1, so the floor of 1 keeps
    // the divisions defined even when resizing is not offered.
    const int canvas_width = std::max(canvas_size.width(), 1);
    const int canvas_height = std::max(canvas_size.height(), 1);

    // Size and transparency share one parent widget, so both can be switched off together.
    // apply_export_section checks whether this widget is enabled before it reads anything inside.
    auto* transform = new QWidget(&dialog);
    transform->setObjectName(QStringLiteral("exportTransformSection"));
    auto* transform_layout = new QVBoxLayout(transform);
    transform_layout->setContentsMargins(0, 0, 0, 0);
    transform_layout->setSpacing(8);
    widgets.transform_section = transform;

    auto* size_group = new QGroupBox(tr("Size"), transform);
    size_group->setObjectName(QStringLiteral("exportSizeGroup"));
    auto* size_layout = new QVBoxLayout(size_group);
    size_layout->setContentsMargins(10, 8, 10, 8);
    size_layout->setSpacing(4);

    auto* resize_row_widget = new QWidget(size_group);
    resize_row_widget->setObjectName(QStringLiteral("exportResizeRow"));
    auto* resize_row = new QHBoxLayout(resize_row_widget);
    resize_row->setContentsMargins(0, 0, 0, 0);
    resize_row->setSpacing(6);
    widgets.resize_check = new QCheckBox(tr("Resize to:"), resize_row_widget);
    widgets.resize_check->setObjectName(QStringLiteral("exportResizeCheck"));
    const auto make_side_spin = [&](const QString& name, int reference) {
        auto* spin = new UnitIntSpinBox(SpinUnit::Pixels, resize_row_widget);
        spin->setObjectName(name);
        spin->setRange(1, kMaximumExportSide);
        configure_dialog_spinbox(spin, 88);
        // The provider is stored in the spin box and outlives this function, so it holds its own
        // copy of the reference side.
        spin->set_context_provider([reference] { return UnitConversionContext{300.0, double(reference)}; });
        return spin;
    };
    widgets.resize_width_spin = make_side_spin(QStringLiteral("exportResizeWidthSpin"), canvas_width);
    widgets.resize_height_spin = make_side_spin(QStringLiteral("exportResizeHeightSpin"), canvas_height);
    widgets.resize_percent_spin = new QDoubleSpinBox(resize_row_widget);
    widgets.resize_percent_spin->setObjectName(QStringLiteral("exportResizePercentSpin"));
    widgets.resize_percent_spin->setDecimals(2);
    widgets.resize_percent_spin->setSuffix(percent_suffix());
    configure_dialog_spinbox(widgets.resize_percent_spin, 96);
    const int percent_limit = export_resize_percent_limit(canvas_size);
    widgets.resize_percent_spin->setRange(1.0, percent_limit);
    resize_row->addWidget(widgets.resize_check);
    resize_row->addWidget(widgets.resize_width_spin);
    resize_row->addWidget(new QLabel(QStringLiteral("\u00d7"), resize_row_widget));
    resize_row->addWidget(widgets.resize_height_spin);
    resize_row->addWidget(widgets.resize_percent_spin);
    resize_row->addStretch();
    size_layout->addWidget(resize_row_widget);
    QLabel* resize_hint = add_export_hint(
        size_layout, size_group, tr("Smooth resampling. Use the pixel art scale below for crisp enlargements."),
        QStringLiteral("exportResizeHint"));

    // Plain local pointers let the handlers below capture just these three instead of a copy of
    // the whole widgets struct.
    UnitIntSpinBox* width_spin = widgets.resize_width_spin;
    UnitIntSpinBox* height_spin = widgets.resize_height_spin;
    QDoubleSpinBox* percent_spin = widgets.resize_percent_spin;
    // Both sides are worked out from the canvas, not from their current values, so rounding does
    // not build up. 33.33% of 1920 x 1080 gives 639.936 and 359.964, shown as 640 x 360. The
    // blockers keep the side handlers from firing back and rewriting the percentage that is being
    // typed.
    const auto set_sides_from_percent = [=](double percent) {
        const QSignalBlocker block_width(width_spin);
        const QSignalBlocker block_height(height_spin);
        width_spin->setValue(clamp_side(canvas_width * percent / 100.0));
        height_spin->setValue(clamp_side(canvas_height * percent / 100.0));
    };
    QObject::connect(percent_spin, &QDoubleSpinBox::valueChanged, &dialog, set_sides_from_percent);
    // The height follows from the unrounded percentage, not from the two decimals in the percent
    // box. On a 3000 x 20000 canvas a width of 1000 is 33.333...%, which gives a height of 6667;
    // the 33.33 shown in the box would give 6666. The blockers stop the two updates from
    // triggering their own handlers and changing the width again.
    QObject::connect(width_spin, &QSpinBox::valueChanged, &dialog, [=](int width) {
        const double percent = width * 100.0 / canvas_width;
        const QSignalBlocker block_percent(percent_spin);
        const QSignalBlocker block_height(height_spin);
        percent_spin->setValue(percent);
        height_spin->setValue(clamp_side(percent * canvas_height / 100.0));
    });
    // Mirror of the width handler: the typed height stays as entered, and the percentage and width
    // follow from it.
    QObject::connect(height_spin, &QSpinBox::valueChanged, &dialog, [=](int height) {
        const double percent = height * 100.0 / canvas_height;
        const QSignalBlocker block_percent(percent_spin);
        const QSignalBlocker block_width(width_spin);
        percent_spin->setValue(percent);
        width_spin->setValue(clamp_side(percent * canvas_width / 100.0));
    });
    {
        const QSignalBlocker block_percent(percent_spin);
        // std::clamp passes NaN through, so a stored value that is not finite is replaced by 100
        // first. The clamp is needed because the limit depends on the canvas: a stored 1000% comes
        // down to 500% on a canvas 6000 pixels wide.
        const double stored = settings.value(QStringLiteral("saveOptions/exportResizePercent"), 100.0).toDouble();
        percent_spin->setValue(std::clamp(std::isfinite(stored) ? stored : 100.0, 1.0, double(percent_limit)));
    }
    // Called directly because the percent box was set with its signals blocked, and so the sides
    // have not been filled yet.
    set_sides_from_percent(percent_spin->value());
    widgets.resize_check->setChecked(widgets.resize_available &&
                                     settings.value(QStringLiteral("saveOptions/exportResize"), false).toBool());
    const auto follow_check = [=](bool on) {
        width_spin->setEnabled(on);
        height_spin->setEnabled(on);
        percent_spin->setEnabled(on);
    };
    // toggled fires only on a change, so the starting state of the spin boxes has to be set by
    // hand.
    follow_check(widgets.resize_check->isChecked());
    QObject::connect(widgets.resize_check, &QCheckBox::toggled, &dialog, follow_check);
    if (!widgets.resize_available) {
        resize_row_widget->hide();
        resize_hint->hide();
    }

    auto* scale_row = new QHBoxLayout();
    scale_row->setContentsMargins(0, 0, 0, 0);
    scale_row->setSpacing(10);
    scale_row->addWidget(new QLabel(tr("Pixel art scale:"), size_group));
    widgets.scale_combo = new QComboBox(size_group);
    widgets.scale_combo->setObjectName(QStringLiteral("exportScaleCombo"));
    widgets.scale_combo->addItem(tr("1x (off)"), 1);
    for (const int scale : {2, 4, 8}) {
        widgets.scale_combo->addItem(tr("%1x").arg(scale), scale);
    }
    const int stored_scale = settings.value(QStringLiteral("saveOptions/exportScale"), 1).toInt();
    // findData returns -1 for a stored scale that is not in the list; the floor of 0 turns that
    // into the first entry, 1x. The metadata combo below uses the same fallback.
    widgets.scale_combo->setCurrentIndex(std::max(widgets.scale_combo->findData(stored_scale), 0));
    scale_row->addWidget(widgets.scale_combo, 1);
    size_layout->addLayout(scale_row);
    add_export_hint(size_layout, size_group,
                    tr("Enlarges by whole pixels with no smoothing, so pixel art and sprites stay crisp. Leave at "
                       "1x for photos and paintings."),
                    QStringLiteral("exportScaleHint"));
    transform_layout->addWidget(size_group);

    auto* transparency_group = new QGroupBox(tr("Transparency"), transform);
    transparency_group->setObjectName(QStringLiteral("exportTransparencyGroup"));
    auto* transparency_layout = new QVBoxLayout(transparency_group);
    transparency_layout->setContentsMargins(10, 8, 10, 8);
    transparency_layout->setSpacing(4);
    QColor background(settings.value(QStringLiteral("saveOptions/exportBackgroundColor")).toString());
    // A missing or unreadable setting gives an invalid color, and white takes its place.
    if (!background.isValid()) {
        background = QColor(Qt::white);
    }
    const TransparencyChoiceWidgets choice = add_transparency_choice(
        transparency_layout, transparency_group, dialog, QStringLiteral("export"), background,
        settings.value(QStringLiteral("saveOptions/exportFillTransparent"), false).toBool(),
        is_jpeg_extension(extension), {}, false);
    // These radio pointers may be null when the fill is forced, so later code tests them before
    // use.
    widgets.keep_transparent_radio = choice.keep_radio;
    widgets.fill_transparent_radio = choice.fill_radio;
    widgets.background_swatch = choice.color_swatch;
    widgets.trim_check = new QCheckBox(tr("Trim transparent edges"), transparency_group);
    widgets.trim_check->setObjectName(QStringLiteral("exportTrimCheck"));
    widgets.trim_check->setChecked(settings.value(QStringLiteral("saveOptions/exportTrim"), false).toBool());
    transparency_layout->addWidget(widgets.trim_check);
    transform_layout->addWidget(transparency_group);
    content->addWidget(transform);

    if (has_metadata_choice(extension)) {
        auto* row_widget = new QWidget(&dialog);
        auto* row = new QHBoxLayout(row_widget);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new QLabel(tr("Metadata:"), row_widget));
        widgets.metadata_combo = new QComboBox(row_widget);
        widgets.metadata_combo->setObjectName(QStringLiteral("exportMetadataCombo"));
        add_export_metadata_choices(*widgets.metadata_combo);
        widgets.metadata_combo->setToolTip(
            tr("File Info metadata to include. The color profile and resolution are always kept."));
        const QString stored = settings.value(QStringLiteral("saveOptions/exportMetadata"), QStringLiteral("none"))
                                   .toString();
        widgets.metadata_combo->setCurrentIndex(std::max(widgets.metadata_combo->findData(stored), 0));
        row->addWidget(widgets.metadata_combo);
        row->addStretch();
        content->addWidget(row_widget);
    }

    // An empty key means the format has no CMYK choice. The combo pointer then stays null, which
    // is what refresh_black_ink_check and apply_export_section test for.
    widgets.color_settings_key = cmyk_color_settings_key(extension);
    if (!widgets.color_settings_key.isEmpty()) {
        widgets.black_ink_only_settings_key = cmyk_black_ink_only_settings_key(extension);
        // Holding the shared pointer keeps this working space alive while its description is read
        // below, even if the current one is replaced.
        const std::shared_ptr<const CmykWorkingSpace> space = working_cmyk_space();
        const bool has_profile = space != nullptr && space->has_profile();
        auto* row_widget = new QWidget(&dialog);
        auto* row = new QHBoxLayout(row_widget);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new QLabel(tr("Color:"), row_widget));
        widgets.color_combo = new QComboBox(row_widget);
        widgets.color_combo->setObjectName(QStringLiteral("exportColorCombo"));
        widgets.color_combo->addItem(tr("RGB"), QStringLiteral("rgb"));
        const QString description =
            has_profile ? QString::fromStdString(space->profile_description()) : QString();
        widgets.color_combo->addItem(description.isEmpty() ? tr("CMYK") : tr("CMYK (%1)").arg(description),
                                     QStringLiteral("cmyk"));
        // The CMYK separation needs a profile. Without one the entry stays in the list but cannot
        // be picked. Index 1 is the CMYK entry because RGB was added first, and the index used for
        // the preselection below relies on the same order.
        if (!has_profile) {
            if (auto* model = qobject_cast<QStandardItemModel*>(widgets.color_combo->model())) {
                model->item(1)->setEnabled(false);
            }
        }
        widgets.color_combo->setToolTip(
            tr("CMYK separates the image through the CMYK profile chosen in Preferences and embeds that profile. "
               "Transparent areas print as paper white. Velmor opens CMYK files as RGB again."));
        // A remembered CMYK choice counts only while a profile is present; otherwise the combo
        // would start on its disabled entry.
        const bool cmyk =
            has_profile && settings.value(widgets.color_settings_key).toString() == QLatin1String("cmyk");
        widgets.color_combo->setCurrentIndex(cmyk ? 1 : 0);
        row->addWidget(widgets.color_combo);
        widgets.black_ink_only_check = new QCheckBox(tr("Black and grays in black ink only"), row_widget);
        widgets.black_ink_only_check->setObjectName(QStringLiteral("exportBlackInkOnlyCheck"));
        widgets.black_ink_only_check->setToolTip(
            tr("Prints black text and gray areas with black ink alone instead of a mix of all four inks, so small "
               "type stays sharp even when the press is slightly out of register. Colored areas are separated "
               "through the profile as usual."));
        widgets.black_ink_only_check->setChecked(
            settings.value(widgets.black_ink_only_settings_key, false).toBool());
        row->addWidget(widgets.black_ink_only_check);
        row->addStretch();
        content->addWidget(row_widget);
        refresh_black_ink_check(widgets);
        // Captures the struct by copy, since the local one is gone once this function returns. The
        // copied pointers still lead to the same controls.
        QObject::connect(widgets.color_combo, &QComboBox::currentIndexChanged, &dialog,
                         [widgets](int) { refresh_black_ink_check(widgets); });
    }

    widgets.reveal_check = new QCheckBox(export_reveal_check_label(), &dialog);
    widgets.reveal_check->setObjectName(QStringLiteral("exportRevealCheck"));
    widgets.reveal_check->setChecked(
        settings.value(QStringLiteral("saveOptions/exportRevealInFileExplorer"), false).toBool());
    content->addWidget(widgets.reveal_check);
    return widgets;
}

}  // namespace

// Moves the answers from the controls into the options and remembers them in the settings. Call it
// only after the dialog was accepted and before it is destroyed. Fields it skips keep the values
// they came in with, so the prompts run reset_export_fields first.
void apply_export_section(ImageSaveOptions& options, const ExportSectionWidgets& widgets) {
    QSettings settings = app_settings();
    // When the section is disabled, scale, resize, fill and trim keep their reset values, and the
    // remembered settings stay untouched for the next export.
    if (widgets.transform_section->isEnabled()) {
        options.export_scale = widgets.scale_combo->currentData().toInt();
        settings.setValue(QStringLiteral("saveOptions/exportScale"), options.export_scale);
        if (widgets.resize_available) {
            // The check and the percentage are remembered even when resizing is off. A percentage
            // is stored rather than the sides because it carries over to other canvases: 50% means
            // 2000 pixels on a 4000 wide canvas and 500 on a 1000 wide one.
            settings.setValue(QStringLiteral("saveOptions/exportResize"), widgets.resize_check->isChecked());
            settings.setValue(QStringLiteral("saveOptions/exportResizePercent"),
                              widgets.resize_percent_spin->value());
            // The exact sides go into the options, so a typed width is not recalculated from the
            // rounded percentage. When the box is unchecked, both sides keep the 0 from the reset.
            if (widgets.resize_check->isChecked()) {
                options.export_width = widgets.resize_width_spin->value();
                options.export_height = widgets.resize_height_spin->value();
            }
        }
        // A forced fill hides the radios; it fills all the same.
        options.export_fill_transparent =
            !widgets.remember_fill ||
            (widgets.fill_transparent_radio != nullptr && widgets.fill_transparent_radio->isChecked());
        options.export_background_color = export_background_color(*widgets.background_swatch);
        if (widgets.remember_fill) {
            settings.setValue(QStringLiteral("saveOptions/exportFillTransparent"), options.export_fill_transparent);
        }
        settings.setValue(QStringLiteral("saveOptions/exportBackgroundColor"),
                          options.export_background_color.name(QColor::HexRgb));
        options.export_trim = widgets.trim_check->isChecked();
        settings.setValue(QStringLiteral("saveOptions/exportTrim"), options.export_trim);
    }
    if (widgets.color_combo != nullptr) {
        // Set for RGB as well as CMYK, which keeps a deliberate RGB answer apart from a format
        // that never asked.
        options.export_color_chosen = true;
        // A disabled combo forces RGB for this export only; the remembered color choice is not
        // overwritten.
        if (!widgets.color_combo->isEnabled()) {
            options.export_cmyk = false;
        } else {
            const QString data = widgets.color_combo->currentData().toString();
            options.export_cmyk = data == QLatin1String("cmyk");
            settings.setValue(widgets.color_settings_key, data);
        }
        // The black ink setting is stored only along with CMYK, so an RGB export leaves the
        // earlier answer in place for next time.
        if (options.export_cmyk) {
            options.export_black_ink_only = widgets.black_ink_only_check->isChecked();
            settings.setValue(widgets.black_ink_only_settings_key, options.export_black_ink_only);
        } else {
            options.export_black_ink_only = false;
        }
    }
    if (widgets.metadata_combo != nullptr) {
        const QString data = widgets.metadata_combo->currentData().toString();
        // An unknown key falls back to including no metadata.
        options.export_metadata = metadata_policy_from_key(data).value_or(metadata::MetadataPolicy::none);
        settings.setValue(QStringLiteral("saveOptions/exportMetadata"), data);
    }
    options.export_reveal_in_file_explorer = widgets.reveal_check->isChecked();
    settings.setValue(QStringLiteral("saveOptions/exportRevealInFileExplorer"),
                      options.export_reveal_in_file_explorer);
}

// Gives the dialog its title bar and returns the layout that a page adds its controls to. The size
// set here is just a start; a page that wants its own has to call resize after this function.
QVBoxLayout* create_options_dialog_chrome(QDialog& dialog, const QString& title) {
    auto* outer = new QVBoxLayout(&dialog);
    QVBoxLayout* content = install_dark_dialog_chrome(dialog, outer, title, DialogChromeCloseMode::Close);
    content->setSpacing(10);
    dialog.resize(320, 150);
    return content;
}

QDialogButtonBox* add_dialog_buttons(QVBoxLayout* content, QDialog& dialog) {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    content->addWidget(box);
    return box;
}

// Fits the dialog to its content. Word-wrapped hints change height with width, so the width is
// settled first and the height is then asked for at that width. If the layout hints 420 x 500 but
// needs 490 at the minimum width of 460, the result is 460 x 500; if it needs 530, the height
// becomes 530.
void finish_export_dialog_size(QDialog& dialog) {
    // Has to come before the width is worked out below, which reads this minimum back.
    dialog.setMinimumWidth(460);
    QLayout* layout = dialog.layout();
    if (layout == nullptr) {
        dialog.adjustSize();
        return;
    }
    const QSize hint = layout->totalSizeHint();
    const int width = std::max(hint.width(), dialog.minimumWidth());
    int height = hint.height();
    if (layout->hasHeightForWidth()) {
        height = std::max(height, layout->totalHeightForWidth(width));
    }
    dialog.resize(width, height);
}

// Ends a page: adds the export section if wanted, then the buttons, then sizes the dialog. Call it
// after the page's own controls are in the layout, because these parts go below them and the size
// is measured from everything added so far. The result is empty when no export section was asked
// for, and button_box may be null if the caller does not need the buttons.
std::optional<ExportSectionWidgets> finish_options_dialog(QVBoxLayout* content, QDialog& dialog,
                                                          bool show_export_section, const QString& extension,
                                                          QSize canvas_size, QDialogButtonBox** button_box) {
    std::optional<ExportSectionWidgets> section;
    if (show_export_section) {
        section = add_export_options_section(content, dialog, extension, canvas_size);
    }
    QDialogButtonBox* box = add_dialog_buttons(content, dialog);
    if (button_box != nullptr) {
        *button_box = box;
    }
    if (section.has_value()) {
        finish_export_dialog_size(dialog);
    } else if (QLayout* layout = dialog.layout(); layout != nullptr && layout->hasHeightForWidth()) {
        // Without an export section the width chosen by the page stays and the height can only
        // grow. A 420 x 170 page whose wrapped text needs 210 becomes 420 x 210.
        dialog.resize(dialog.width(), std::max(dialog.height(), layout->totalHeightForWidth(dialog.width())));
    }
    return section;
}

namespace {

// Clears whatever an earlier export left in the options, so choices the current page does not show
// cannot carry over. Options that are not export fields, such as the GIF delay, are left alone and
// serve as the starting values of the pages.
void reset_export_fields(ImageSaveOptions& options) {
    options.export_scale = 1;
    options.export_trim = false;
    options.export_width = 0;
    options.export_height = 0;
    options.export_fill_transparent = false;
    options.export_metadata = metadata::MetadataPolicy::all;
    options.export_cmyk = false;
    options.export_black_ink_only = false;
    options.export_color_chosen = false;
    options.export_reveal_in_file_explorer = false;
}

}  // namespace
QCheckBox* add_check(QVBoxLayout* content, QDialog& dialog, const QString& text, const char* name, bool checked,
                     const QString& tooltip) {
    auto* check = new QCheckBox(text, &dialog);
    check->setObjectName(QString::fromLatin1(name));
    check->setChecked(checked);
    if (!tooltip.isEmpty()) {
        check->setToolTip(tooltip);
    }
    content->addWidget(check);
    return check;
}

QLabel* add_note(QVBoxLayout* content, QDialog& dialog, const QString& text, const char* name) {
    auto* note = new QLabel(text, &dialog);
    note->setObjectName(QString::fromLatin1(name));
    note->setWordWrap(true);
    content->addWidget(note);
    return note;
}

}  // namespace save_options

using namespace save_options;

// Highest percentage that keeps the longer side within 30000 pixels, since 3000000 is 30000 times
// 100. A side of 6000 allows 500%. A side of 100 would allow 30000% and is capped at 1000, and a
// side above 3000000 would divide to 0 and is raised to 1. The extra 1 in the list prevents a
// division by zero or a negative side when the size is empty or invalid.
int export_resize_percent_limit(QSize canvas_size) {
    const std::int64_t largest = std::max<std::int64_t>({canvas_size.width(), canvas_size.height(), 1});
    return static_cast<int>(std::clamp<std::int64_t>(3000000 / largest, 1, 1000));
}

// Picks the page by extension and returns its answer. The export fields are reset before any page
// runs, so a format without its own page still returns neutral values when no export section is
// wanted.
std::optional<ImageSaveOptions> prompt_image_save_options(QWidget* parent, const QString& extension,
                                                          ImageSaveOptions options, bool show_export_section,
                                                          QSize canvas_size, const Document* document) {
    reset_export_fields(options);
    const PageRequest request{parent, extension, show_export_section, canvas_size, document};
    // The outer optional says whether the photo page handled this extension, the inner one whether
    // the user accepted. Flattening the two would make a cancelled photo dialog fall through to
    // the checks below. The options are not moved here because the later pages still need them.
    if (std::optional<std::optional<ImageSaveOptions>> answer = run_photo_page(request, options)) {
        return std::move(*answer);
    }
    if (is_vntex_extension(extension)) {
        return run_vntex_page(request, std::move(options));
    }
    if (is_dds_extension(extension)) {
        return run_dds_page(request, std::move(options));
    }
    if (is_ico_extension(extension) || is_cur_extension(extension)) {
        return run_icon_page(request, std::move(options));
    }
    if (is_bmp_extension(extension)) {
        return run_bmp_page(request, std::move(options));
    }
    if (is_pdf_extension(extension)) {
        return run_pdf_page(request, std::move(options));
    }
    // Nothing is left to ask for this format, so the options go back without a dialog.
    if (!show_export_section) {
        return options;
    }
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("exportScaleOptionsDialog"));
    QVBoxLayout* content = create_options_dialog_chrome(dialog, tr("Export Options"));
    const std::optional<ExportSectionWidgets> section =
        finish_options_dialog(content, dialog, true, extension, canvas_size, nullptr);
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    // The section was requested with true above, so the optional holds a value here.
    apply_export_section(options, *section);
    return options;
}

// Asks only about layers and shows no export section. Unlike the other two prompts it does not
// reset the export fields; they pass through as the caller set them.
std::optional<ImageSaveOptions> prompt_tiff_save_options(QWidget* parent, ImageSaveOptions options) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("tiffSaveOptionsDialog"));
    QVBoxLayout* content = create_options_dialog_chrome(dialog, tr("TIFF Options"));
    // Comes after the chrome call, which sets a smaller size of its own.
    dialog.resize(420, 170);
    auto* layers = new QCheckBox(tr("Keep layers"), &dialog);
    layers->setObjectName(QStringLiteral("tiffLayersCheck"));
    // With no earlier answer the box starts checked, so layers are kept unless the user decides
    // otherwise.
    layers->setChecked(options.tiff_keep_layers.value_or(true));
    content->addWidget(layers);
    add_export_hint(content, &dialog,
                    tr("Photoshop and Velmor open the layers; other apps show the flattened image. Without layers, "
                       "Velmor saves a flattened copy and this document keeps its layers."),
                    QStringLiteral("tiffLayersHint"));
    (void)finish_options_dialog(content, dialog, false, QStringLiteral("tif"), QSize(), nullptr);
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    options.tiff_keep_layers = layers->isChecked();
    return options;
}

// Serves two cases. With offer_animation_choice the user picks between an animation and a
// flattened image; without it there are no radios and the result is always an animation.
// animation_available matters only in the first case, where false locks the animation radio and
// preselects the flattened image.
std::optional<ImageSaveOptions> prompt_gif_save_options(QWidget* parent, ImageSaveOptions options,
                                                        bool offer_animation_choice, bool show_export_section,
                                                        bool animation_available, QSize canvas_size) {
    reset_export_fields(options);
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("gifSaveOptionsDialog"));
    QVBoxLayout* content =
        create_options_dialog_chrome(dialog, offer_animation_choice ? tr("GIF Options") : tr("Animated GIF Options"));
    dialog.resize(380, offer_animation_choice ? 280 : 230);
    QRadioButton* animation_radio = nullptr;
    QRadioButton* flatten_radio = nullptr;
    if (offer_animation_choice) {
        auto* group = new QButtonGroup(&dialog);
        group->setExclusive(true);
        animation_radio = new QRadioButton(tr("Animation from visible layers"), &dialog);
        animation_radio->setObjectName(QStringLiteral("gifAnimationRadio"));
        flatten_radio = new QRadioButton(tr("Single flattened image"), &dialog);
        flatten_radio->setObjectName(QStringLiteral("gifFlattenRadio"));
        group->addButton(animation_radio);
        group->addButton(flatten_radio);
        const bool stored_flatten =
            app_settings().value(QStringLiteral("saveOptions/gifSaveMode"), QStringLiteral("animation")).toString() ==
            QLatin1String("flatten");
        (animation_available && !stored_flatten ? animation_radio : flatten_radio)->setChecked(true);
        animation_radio->setEnabled(animation_available);
        content->addWidget(animation_radio);
        content->addWidget(flatten_radio);
    }
    // GIF stores a frame delay as an unsigned 16-bit count of hundredths of a second, hence the
    // range. The timing controls take milliseconds, so 7 is passed on as 70.
    const int delay_cs = std::clamp(options.gif_frame_delay_cs, 0, 65535);
    const AnimationTimingControls timing =
        create_animation_timing_controls(&dialog, AnimationTimingKind::gif, QStringLiteral("gif"), delay_cs * 10, 0,
                                         options.animation_keep_earlier_frames);
    content->addWidget(timing.container);
    content->addWidget(timing.explanation_label);
    const std::optional<ExportSectionWidgets> section = finish_options_dialog(
        content, dialog, show_export_section, QStringLiteral("gif"), canvas_size, nullptr);
    if (animation_radio != nullptr) {
        const auto follow = [timing](bool animate) {
            timing.container->setEnabled(animate);
            timing.explanation_label->setEnabled(animate);
        };
        // The radio was set before the connection exists, so the timing controls need this first
        // call to match it. Disabling them does not clear them: the delay is still read and stored
        // when a flattened image is chosen.
        follow(animation_radio->isChecked());
        QObject::connect(animation_radio, &QRadioButton::toggled, &dialog, follow);
    }
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    QSettings settings = app_settings();
    options.gif_animate = animation_radio == nullptr || animation_radio->isChecked();
    // The box holds seconds. Rounding is needed because 0.29 * 100 comes out just below 29 in
    // floating point, and a plain cast would give 28. The long bounds match the return type of
    // std::lround, as std::clamp needs one type for all its arguments.
    options.gif_frame_delay_cs =
        static_cast<int>(std::clamp(std::lround(timing.delay_spin->value() * 100.0), 0L, 65535L));
    settings.setValue(QStringLiteral("saveOptions/gifFrameDelayCs"), options.gif_frame_delay_cs);
    // Taken from the rounded hundredths rather than from the box, so both fields describe the same
    // delay: 29 hundredths become 290 ms.
    options.animation_frame_delay_ms = options.gif_frame_delay_cs * 10;
    settings.setValue(QStringLiteral("saveOptions/animationFrameDelayMs"), options.animation_frame_delay_ms);
    options.animation_keep_earlier_frames = timing.keep_earlier_frames_check->isChecked();
    settings.setValue(QStringLiteral("saveOptions/animationKeepEarlierFrames"), options.animation_keep_earlier_frames);
    // The mode is remembered only when both answers were open. Otherwise a flattened image forced
    // by a document without animation would replace the user's own preference.
    if (offer_animation_choice && animation_available) {
        settings.setValue(QStringLiteral("saveOptions/gifSaveMode"),
                          options.gif_animate ? QStringLiteral("animation") : QStringLiteral("flatten"));
    }
    if (section.has_value()) {
        apply_export_section(options, *section);
    }
    return options;
}

}  // namespace velmor::ui
