// The photo formats' pages of the per-format prompt: JPEG, WebP, JPEG XL,
// JPEG 2000, AVIF and JPEG XR, with the animation choice and timing of
// WebP and JPEG XL.

#include <QBoxLayout>
#include <QCoreApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>

#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/export/save_option_widgets.h"
#include "ui/export/save_options_dialogs_p.h"
#include "ui/shell/preferences.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui::save_options {

namespace {

// Builds and runs one options dialog for six photo formats, driven by a table of names, ranges and
// sizes instead of a class per format. The extension picks the format, the format picks the table
// row and the record's quality and lossless fields, and run_photo_page assembles the controls
// around them. WebP and JPEG XL also get an animation choice, whose last answer is kept in the
// application settings. The record and the settings are written only after OK. The order of these
// values is also the order of the rows in page_of.
enum class PhotoFormat { jpeg, webp, jxl, jp2, avif, jxr };

// One table row per format. The strings are literals, so the plain pointers stay valid for the
// whole run. The quality maximum is not stored because it is 100 for each format; only the minimum
// differs, 0 or 1.
struct PhotoPage {
    const char* dialog_name;
    const char* title;
    QSize size;  // invalid: stays at the chrome's size
    const char* slider_name;
    const char* spin_name;
    int minimum;
    int spin_width;
    const char* presets;  // null: no step buttons and no presets
    const char* lossless_name;  // null: no lossless choice
};

// The format's numeric value is the index, so rows must stay in the order of PhotoFormat, and a
// new format needs a row at the matching place. Titles are only marked for translation here and
// are translated when the dialog is built, since the table is initialised once.
const PhotoPage& page_of(PhotoFormat format) {
    static const PhotoPage pages[] = {
        {"jpegSaveOptionsDialog", QT_TRANSLATE_NOOP("QObject", "JPEG Options"), QSize(), "jpegQualitySlider",
         "jpegQualitySpin", 0, 112, "jpegQualityPresets", nullptr},
        {"webpSaveOptionsDialog", QT_TRANSLATE_NOOP("QObject", "WebP Options"), QSize(380, 170), "webpQualitySlider",
         "webpQualitySpin", 0, 88, nullptr, "webpLosslessCheck"},
        {"jxlSaveOptionsDialog", QT_TRANSLATE_NOOP("QObject", "JPEG XL Options"), QSize(400, 230), "jxlQualitySlider",
         "jxlQualitySpin", 1, 112, "jxlQualityPresets", "jxlLosslessCheck"},
        {"jp2SaveOptionsDialog", QT_TRANSLATE_NOOP("QObject", "JPEG 2000 Options"), QSize(400, 150),
         "jp2QualitySlider", "jp2QualitySpin", 1, 112, "jp2QualityPresets", "jp2LosslessCheck"},
        {"avifSaveOptionsDialog", QT_TRANSLATE_NOOP("QObject", "AVIF Options"), QSize(400, 230), "avifQualitySlider",
         "avifQualitySpin", 0, 88, nullptr, "avifLosslessCheck"},
        {"jxrSaveOptionsDialog", QT_TRANSLATE_NOOP("QObject", "JPEG XR Options"), QSize(380, 210), "jxrQualitySlider",
         "jxrQualitySpin", 1, 88, nullptr, "jxrLosslessCheck"},
    };
    return pages[static_cast<int>(format)];
}

// An empty result tells run_photo_page that the extension belongs to some other page.
std::optional<PhotoFormat> photo_format_of(const QString& extension) {
    if (is_jpeg_extension(extension)) {
        return PhotoFormat::jpeg;
    }
    if (is_webp_extension(extension)) {
        return PhotoFormat::webp;
    }
    if (is_jxl_extension(extension)) {
        return PhotoFormat::jxl;
    }
    if (is_jp2_extension(extension)) {
        return PhotoFormat::jp2;
    }
    if (is_avif_extension(extension)) {
        return PhotoFormat::avif;
    }
    if (is_jxr_extension(extension)) {
        return PhotoFormat::jxr;
    }
    return std::nullopt;
}

// Returns a reference into the record, so the same function serves to read the starting value and
// to store the answer. The return after the switch is there for a value outside the enum; each
// named format returns earlier.
int& quality_field(ImageSaveOptions& options, PhotoFormat format) {
    switch (format) {
    case PhotoFormat::jpeg: return options.jpeg_quality;
    case PhotoFormat::webp: return options.webp_quality;
    case PhotoFormat::jxl: return options.jxl_quality;
    case PhotoFormat::jp2: return options.jp2_quality;
    case PhotoFormat::avif: return options.avif_quality;
    case PhotoFormat::jxr: return options.jxr_quality;
    }
    return options.jpeg_quality;
}

// A pointer where quality_field gives a reference, because JPEG has no such field. Null here must
// go with a null lossless_name in the table, as the page uses that name whenever this pointer is
// set.
bool* lossless_field(ImageSaveOptions& options, PhotoFormat format) {
    switch (format) {
    case PhotoFormat::jpeg: return nullptr;
    case PhotoFormat::webp: return &options.webp_lossless;
    case PhotoFormat::jxl: return &options.jxl_lossless;
    case PhotoFormat::jp2: return &options.jp2_lossless;
    case PhotoFormat::avif: return &options.avif_lossless;
    case PhotoFormat::jxr: return &options.jxr_lossless;
    }
    return nullptr;
}

// JPEG and JPEG XR lay out their own row; the others use the kit's slider row.
QSpinBox* add_quality_row(QFormLayout* form, QDialog& dialog, const PhotoPage& page, PhotoFormat format, int value) {
    // A stored value outside the format's range is pulled to the nearest end: 0 for JPEG XL shows
    // as 1, and 120 shows as 100. The shown value is what OK writes back.
    const int shown = std::clamp(value, page.minimum, 100);
    QSpinBox* spin = nullptr;
    if (format == PhotoFormat::jpeg || format == PhotoFormat::jxr) {
        auto* row = new QWidget(&dialog);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto* slider = new QSlider(Qt::Horizontal, row);
        slider->setObjectName(QString::fromLatin1(page.slider_name));
        slider->setRange(page.minimum, 100);
        slider->setMinimumWidth(160);
        spin = new QSpinBox(row);
        spin->setObjectName(QString::fromLatin1(page.spin_name));
        spin->setRange(page.minimum, 100);
        spin->setSuffix(percent_suffix());
        configure_dialog_spinbox(spin, page.spin_width);
        slider->setValue(shown);
        spin->setValue(shown);
        // Each control drives the other without looping, because setValue with an unchanged value
        // emits nothing. Dragging the slider to 80 sets the spin box to 80, which sets the slider
        // to 80 again, and there it stops.
        QObject::connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
        QObject::connect(spin, &QSpinBox::valueChanged, slider, &QSlider::setValue);
        layout->addWidget(slider, 1);
        layout->addWidget(spin, 0);
        form->addRow(tr("Quality:"), row);
    } else {
        spin = add_dialog_slider_spin_row(form, &dialog, tr("Quality:"), QString::fromLatin1(page.slider_name),
                                          QString::fromLatin1(page.spin_name), page.minimum, 100, shown,
                                          percent_suffix(), page.spin_width, 8);
    }
    // The presets button and the step buttons come together: the JPEG, JPEG XL and JPEG 2000 rows
    // name presets, the other three do not.
    if (page.presets != nullptr) {
        show_dialog_spin_step_buttons(spin);
        add_quality_presets_button(spin, QString::fromLatin1(page.presets));
    }
    return spin;
}

// Three states are possible. With no timing there is no animation part at all; timing without a
// radio button means animation is already decided; with both, the user chooses.
struct AnimationChoice {
    QRadioButton* animation_radio = nullptr;
    std::optional<AnimationTimingControls> timing;
};

// Anything but WebP gets the JPEG XL key, so call this for those two formats only. Each remembers
// its own last mode.
QString save_mode_key(PhotoFormat format) {
    return format == PhotoFormat::webp ? QStringLiteral("saveOptions/webpSaveMode")
                                       : QStringLiteral("saveOptions/jxlSaveMode");
}

AnimationChoice add_animation_choice(QVBoxLayout* content, QDialog& dialog, PhotoFormat format,
                                     const ImageSaveOptions& options) {
    const bool webp = format == PhotoFormat::webp;
    const QString prefix = webp ? QStringLiteral("webp") : QStringLiteral("jxl");
    AnimationChoice choice;
    if (options.offer_animation_choice) {
        auto* group = new QButtonGroup(&dialog);
        group->setExclusive(true);
        choice.animation_radio = new QRadioButton(tr("Animation from visible layers"), &dialog);
        choice.animation_radio->setObjectName(prefix + QStringLiteral("AnimationRadio"));
        auto* flatten_radio = new QRadioButton(tr("Single flattened image"), &dialog);
        flatten_radio->setObjectName(prefix + QStringLiteral("FlattenRadio"));
        group->addButton(choice.animation_radio);
        group->addButton(flatten_radio);
        // When animation is unavailable, the flattened image is selected and the remembered mode
        // is not consulted. Otherwise anything but a stored "flatten" selects animation, including
        // a setting that was never written.
        bool animate = false;
        if (options.animation_available) {
            animate = app_settings().value(save_mode_key(format), QStringLiteral("animation")).toString() !=
                      QLatin1String("flatten");
        }
        (animate ? choice.animation_radio : flatten_radio)->setChecked(true);
        choice.animation_radio->setEnabled(options.animation_available);
        content->addWidget(choice.animation_radio);
        content->addWidget(flatten_radio);
    }
    const bool animate_field = webp ? options.webp_animate : options.jxl_animate;
    // If no choice is offered but the record already asks for animation, the timing controls
    // appear alone, without radio buttons.
    if (options.offer_animation_choice || animate_field) {
        choice.timing = create_animation_timing_controls(
            &dialog, webp ? AnimationTimingKind::webp : AnimationTimingKind::jxl, prefix,
            options.animation_frame_delay_ms, webp ? options.webp_loop_count : options.jxl_loop_count,
            options.animation_keep_earlier_frames);
        content->addWidget(choice.timing->container);
        content->addWidget(choice.timing->explanation_label);
    }
    return choice;
}

// Counterpart of add_animation_choice, to be called after OK and while the dialog's widgets still
// exist. Without timing controls it leaves the record and the settings untouched.
void read_animation_choice(const AnimationChoice& choice, PhotoFormat format, ImageSaveOptions& options) {
    if (!choice.timing.has_value()) {
        return;
    }
    const bool webp = format == PhotoFormat::webp;
    // No radio button means the record already had animation on, so it stays on.
    const bool animate = choice.animation_radio == nullptr || choice.animation_radio->isChecked();
    (webp ? options.webp_animate : options.jxl_animate) = animate;
    options.animation_frame_delay_ms = animation_timing_delay_ms(*choice.timing);
    // The GIF delay is kept in step, in hundredths of a second rounded to the nearest: 124 ms
    // gives 129 / 10 = 12, and 125 ms gives 130 / 10 = 13. The cap is the largest value a 16-bit
    // GIF delay can hold.
    options.gif_frame_delay_cs = std::min((options.animation_frame_delay_ms + 5) / 10, 65535);
    (webp ? options.webp_loop_count : options.jxl_loop_count) = animation_timing_loop_count(*choice.timing);
    options.animation_keep_earlier_frames = choice.timing->keep_earlier_frames_check->isChecked();
    // The mode is remembered only when the user really had a choice. Saving the forced flatten of
    // a document that cannot animate would overwrite the preference for those that can.
    if (choice.animation_radio != nullptr && options.animation_available) {
        app_settings().setValue(save_mode_key(format),
                                animate ? QStringLiteral("animation") : QStringLiteral("flatten"));
    }
}


}  // namespace

// The two optional layers mean different things: an empty outer one says the extension is not a
// photo format and no dialog was shown, while an empty inner one says the dialog was cancelled. On
// OK the caller's record is changed in place and a copy of it is returned as well.
std::optional<std::optional<ImageSaveOptions>> run_photo_page(const PageRequest& request,
                                                              ImageSaveOptions& options) {
    const std::optional<PhotoFormat> found = photo_format_of(request.extension);
    if (!found.has_value()) {
        return std::nullopt;
    }
    const PhotoFormat format = *found;
    const PhotoPage& page = page_of(format);
    QDialog dialog(request.parent);
    dialog.setObjectName(QString::fromLatin1(page.dialog_name));
    QVBoxLayout* content = create_options_dialog_chrome(dialog, tr(page.title));
    // A default QSize is -1 by -1 and so not valid, which leaves the JPEG page at the size the
    // chrome gave it.
    if (page.size.isValid()) {
        dialog.resize(page.size);
    }

    // Stays empty for the other four formats, and read_animation_choice then returns at once, so
    // it can be called for each format.
    AnimationChoice animation;
    if (format == PhotoFormat::webp || format == PhotoFormat::jxl) {
        animation = add_animation_choice(content, dialog, format, options);
    }
    QFormLayout* form = add_page_form(content);
    QSpinBox* quality = add_quality_row(form, dialog, page, format, quality_field(options, format));
    // These stay null unless the format has the control, and the code after OK uses that null to
    // decide which fields to write.
    QSpinBox* effort = nullptr;
    QSpinBox* speed = nullptr;
    QCheckBox* progressive = nullptr;
    QCheckBox* optimize = nullptr;
    if (format == PhotoFormat::jxl) {
        const QString effort_tip = tr("Higher effort makes smaller files and takes longer to save.");
        auto* row = new QWidget(&dialog);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        effort = new QSpinBox(row);
        effort->setObjectName(QStringLiteral("jxlEffortSpin"));
        effort->setRange(1, 9);
        // Clamped by hand to the same limits as the range, so a stored 0 starts at 1 and a 12 at
        // 9.
        effort->setValue(std::clamp(options.jxl_effort, 1, 9));
        effort->setToolTip(effort_tip);
        configure_dialog_spinbox(effort, 96);
        show_dialog_spin_step_buttons(effort);
        layout->addWidget(effort);
        layout->addStretch();
        row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        form->addRow(tr("Effort:"), row);
        auto* hint = new QLabel(effort_tip, &dialog);
        hint->setObjectName(QStringLiteral("jxlEffortHint"));
        hint->setWordWrap(true);
        set_themed_style(*hint, QStringLiteral("color: @hint_text;"));
        form->addRow(QString(), hint);
    } else if (format == PhotoFormat::avif) {
        speed = new QSpinBox(&dialog);
        speed->setObjectName(QStringLiteral("avifSpeedSpin"));
        speed->setRange(0, 10);
        speed->setValue(std::clamp(options.avif_speed, 0, 10));
        speed->setToolTip(tr("Lower speed makes smaller files and takes longer to save."));
        configure_dialog_spinbox(speed, 72);
        form->addRow(tr("Speed:"), speed);
    }
    if (format == PhotoFormat::jpeg) {
        progressive = add_check(content, dialog, tr("Progressive"), "jpegProgressiveCheck", options.jpeg_progressive,
                                tr("Shows a rough image first while the file loads."));
        optimize = add_check(content, dialog, tr("Optimize coding"), "jpegOptimizeCheck", options.jpeg_optimize,
                             tr("Makes the file smaller without changing the image."));
    }
    // Points into the caller's record. It is read now for the starting tick and written only after
    // OK, so Cancel leaves the field as it was.
    bool* lossless_value = lossless_field(options, format);
    QCheckBox* lossless = lossless_value == nullptr
                              ? nullptr
                              : add_check(content, dialog, tr("Lossless (larger file)"), page.lossless_name,
                                          *lossless_value);
    if (format == PhotoFormat::jxl) {
        add_note(content, dialog,
                 tr("Velmor does not use JPEG XL's patch and dot coding tools, so images with repeated text or small "
                    "dots can be somewhat larger than with other encoders."),
                 "jxlSaveNote");
    } else if (format == PhotoFormat::avif) {
        add_note(content, dialog,
                 tr("AVIF stores at most 12 bits per channel, so a 16-bit document is written with 12-bit samples. "
                    "Saving a large image can take a while."),
                 "avifSaveNote");
    } else if (format == PhotoFormat::jxr) {
        add_note(content, dialog,
                 tr("JPEG XR is written by the Windows codec. Velmor saves 8 bits per channel, so a file opened from "
                    "an HDR capture is written back as the tone mapped image."),
                 "jxrSaveNote");
    }

    const std::optional<ExportSectionWidgets> section = finish_options_dialog(
        content, dialog, request.show_export_section, request.extension, request.canvas_size, nullptr);
    // Timing controls without an export section still need the dialog sized to them, as the fixed
    // sizes in the table are set before any control is added.
    if (!section.has_value() && animation.timing.has_value()) {
        finish_export_dialog_size(dialog);
    }
    if (lossless != nullptr) {
        QWidget* row = quality->parentWidget();
        // The signal reports changes only, so the starting state is set by hand; a page that opens
        // with lossless ticked must already have its quality row disabled. Using the row as the
        // connection's context ends the connection when the row is destroyed.
        row->setEnabled(!lossless->isChecked());
        QObject::connect(lossless, &QCheckBox::toggled, row, [row](bool on) { row->setEnabled(!on); });
    }
    if (animation.animation_radio != nullptr && animation.timing.has_value()) {
        // A copy, captured by value, because this block ends before the dialog runs and the slot
        // is called later. The widget pointers inside it stay valid as long as the dialog does.
        const AnimationTimingControls timing = *animation.timing;
        const auto follow = [timing](bool animate) {
            timing.container->setEnabled(animate);
            timing.explanation_label->setEnabled(animate);
        };
        // Applied once by hand, since toggled is not emitted for the state the radio button
        // already has.
        follow(animation.animation_radio->isChecked());
        QObject::connect(animation.animation_radio, &QRadioButton::toggled, &dialog, follow);
    }
    if (exec_dialog(dialog) != QDialog::Accepted) {
        // An engaged outer value around an empty inner one, so the caller sees a cancelled page
        // and not an unknown extension. Nothing has been written to the record by this point.
        return std::optional<ImageSaveOptions>();
    }
    // This also writes the application settings, so it must stay behind the Cancel check.
    read_animation_choice(animation, format, options);
    // Stored even when lossless is ticked: the disabled spin box keeps its number, so the quality
    // is still there when lossless is turned off later.
    quality_field(options, format) = quality->value();
    if (lossless != nullptr) {
        *lossless_value = lossless->isChecked();
    }
    // The two JPEG boxes are created together, so testing one pointer covers both.
    if (progressive != nullptr) {
        options.jpeg_progressive = progressive->isChecked();
        options.jpeg_optimize = optimize->isChecked();
    }
    if (effort != nullptr) {
        options.jxl_effort = effort->value();
    }
    if (speed != nullptr) {
        options.avif_speed = speed->value();
    }
    if (section.has_value()) {
        apply_export_section(options, *section);
    }
    return std::optional<ImageSaveOptions>(options);
}

}  // namespace velmor::ui::save_options
