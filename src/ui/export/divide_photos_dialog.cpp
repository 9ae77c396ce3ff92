// The Divide Photos dialog: the scan in the region pane on the left, the
// detection, adjustment, region and output choices on the right.

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/dialogs/dialog_utils.h"
#include "ui/export/divide_photos.h"
#include "ui/export/divide_photos_pane_p.h"
#include "ui/export/export_file_names.h"
#include "ui/open/file_format_table.h"
#include "ui/shell/glyph_icons.h"
#include "ui/shell/preferences.h"
#include "ui/shell/ui_text_size.h"

namespace velmor::ui {

namespace {

// Looks the literal up in the "QObject" translation context, so a string passed here must be
// registered under that context; one without a translation comes back as written.
QString text(const char* source) { return QCoreApplication::translate("QObject", source); }

// Compares two axis-aligned rectangles by shared area over combined area: 0 when they are apart, 1
// when they are identical. Two 100 x 100 rectangles shifted sideways by 50 share 5000 of 15000
// pixels and give about 0.33.
[[nodiscard]] double overlap_over_union(const Rect& a, const Rect& b) {
    const std::int64_t left = std::max(a.x, b.x);
    const std::int64_t top = std::max(a.y, b.y);
    // Both operands are widened to 64 bits before the addition, so the far edges and the areas
    // below are not formed in a narrower type.
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{a.x} + a.width, std::int64_t{b.x} + b.width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{a.y} + a.height, std::int64_t{b.y} + b.height);
    // Rectangles that only touch count as apart. Leaving here also keeps the product below from
    // turning two negative extents into a positive area.
    if (right <= left || bottom <= top) {
        return 0.0;
    }
    const double intersection = static_cast<double>((right - left) * (bottom - top));
    const double united = static_cast<double>(std::int64_t{a.width} * a.height) +
                          static_cast<double>(std::int64_t{b.width} * b.height) - intersection;
    return united > 0.0 ? intersection / united : 0.0;
}

}  // namespace

// Walks the format table in its own order, which becomes the order of the dialog's format list.
// The labels are translated during the call, so the list reflects the language in use at that
// moment.
std::vector<DividePhotosFormatChoice> divide_photos_format_choices() {
    std::vector<DividePhotosFormatChoice> choices;
    for (const FileFormatEntry& entry : file_format_entries()) {
        if (!entry.offered_for_export || entry.save_extensions.isEmpty()) {
            continue;
        }
        // The first save extension stands for the whole format: it is what the exclusions test and
        // what the settings remember. The emptiness check above must come first, since front()
        // needs an element.
        const QString extension = entry.save_extensions.front();
        if (extension == QLatin1String("svg") || extension == QLatin1String("ico") ||
            extension == QLatin1String("cur")) {
            continue;
        }
        choices.push_back({text(entry.display_name), extension});
    }
    return choices;
}

// Pads with zeros on the left and does not cut longer numbers: prefix "photo_" with 7 and "png"
// gives "photo_007.png", while 1234 stays "photo_1234.png".
QString divide_photo_file_name(const QString& prefix, int number, const QString& extension) {
    return prefix + QString::number(number).rightJustified(3, QLatin1Char('0')) + QLatin1Char('.') + extension;
}

// Prefix and format are returned as stored. A format that is no longer offered is caught later,
// when the dialog looks it up in its list.
DividePhotosSettings stored_divide_photos_settings(const QString& fallback_folder) {
    const QSettings settings = app_settings();
    DividePhotosSettings stored;
    // The default of 50 serves only a missing key; a value that is not a number converts to 0.
    // Clamping then brings a value such as 250 back to 100.
    stored.sensitivity = std::clamp(settings.value(QStringLiteral("dividePhotos/sensitivity"), 50).toInt(), 0, 100);
    // Two flags hold three modes. Perspective wins whatever the straighten flag says, and with
    // both off the mode is plain bounds.
    const bool straighten = settings.value(QStringLiteral("dividePhotos/straighten"), true).toBool();
    const bool perspective = settings.value(QStringLiteral("dividePhotos/fixPerspective"), false).toBool();
    stored.extract_mode = perspective  ? PhotoExtractMode::perspective
                          : straighten ? PhotoExtractMode::straighten
                                       : PhotoExtractMode::bounds;
    stored.up_direction = std::clamp(settings.value(QStringLiteral("dividePhotos/upDirection"), 0).toInt(), 0, 3);
    stored.output = std::clamp(settings.value(QStringLiteral("dividePhotos/output"), 0).toInt(), 0, 2);
    stored.folder = settings.value(QStringLiteral("dividePhotos/folder")).toString();
    // Covers a folder stored as empty text as well as a missing key.
    if (stored.folder.isEmpty()) {
        stored.folder = fallback_folder;
    }
    stored.prefix = settings.value(QStringLiteral("dividePhotos/prefix"), QStringLiteral("photo_")).toString();
    stored.format = settings.value(QStringLiteral("dividePhotos/format"), QStringLiteral("png")).toString();
    // Any positive number reads as overwrite; zero, negative numbers and unreadable text read as
    // add, the choice that keeps existing files.
    stored.existing_files = settings.value(QStringLiteral("dividePhotos/existingFiles"), 0).toInt() > 0
                                ? DividePhotosExistingFiles::overwrite
                                : DividePhotosExistingFiles::add;
    return stored;
}

// Writes the same keys that stored_divide_photos_settings reads; a key renamed in one place has to
// be renamed in the other, or the choice falls back to its default.
void store_divide_photos_settings(const DividePhotosSettings& stored) {
    QSettings settings = app_settings();
    settings.setValue(QStringLiteral("dividePhotos/sensitivity"), stored.sensitivity);
    // Perspective is written with both flags on, straighten with the first only, bounds with
    // neither, so each mode comes back unchanged when read.
    settings.setValue(QStringLiteral("dividePhotos/straighten"), stored.extract_mode != PhotoExtractMode::bounds);
    settings.setValue(QStringLiteral("dividePhotos/fixPerspective"),
                      stored.extract_mode == PhotoExtractMode::perspective);
    settings.setValue(QStringLiteral("dividePhotos/upDirection"), stored.up_direction);
    settings.setValue(QStringLiteral("dividePhotos/output"), stored.output);
    settings.setValue(QStringLiteral("dividePhotos/folder"), stored.folder);
    settings.setValue(QStringLiteral("dividePhotos/prefix"), stored.prefix);
    settings.setValue(QStringLiteral("dividePhotos/format"), stored.format);
    settings.setValue(QStringLiteral("dividePhotos/existingFiles"),
                      stored.existing_files == DividePhotosExistingFiles::overwrite ? 1 : 0);
}

// Builds the widgets, wires them to a few local lambdas, runs detection once and then the dialog,
// and reads the choices back from the widgets only after acceptance. The lambdas capture locals of
// this function by reference, which holds because the dialog and its connections end with the
// function. Nothing is stored here; saving the returned settings is left to the caller.
std::optional<DividePhotosDialogResult> request_divide_photos(QWidget* parent,
                                                              std::shared_ptr<const PixelBuffer> source,
                                                              double resolution_dpi,
                                                              const DividePhotosSettings& settings,
                                                              const std::vector<DividePhotosFormatChoice>& formats) {
    if (!source || source->empty()) {
        return std::nullopt;
    }
    // Declared before the dialog so that it is destroyed after it: the pane keeps a raw pointer to
    // this vector, and the lambdas below edit the same one.
    std::vector<PhotoRegion> regions;
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("dividePhotosDialog"));
    dialog.setWindowTitle(text("Divide Scanned Photos"));
    dialog.resize(880, 640);
    auto* layout = new QHBoxLayout(&dialog);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(14);

    // The vector is still empty at this point; the detect() call near the end fills it.
    auto* pane = new DividePhotosPreviewPane(source, &regions, &dialog);
    pane->setObjectName(QStringLiteral("dividePhotosPreviewPane"));
    pane->setMinimumSize(360, 300);
    pane->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Without tracking, move events arrive only while a button is held, and the pane could not
    // change its cursor on hover.
    pane->setMouseTracking(true);
    // Lets the pane take the keyboard focus by click or Tab, which its Delete and Backspace
    // handling needs.
    pane->setFocusPolicy(Qt::StrongFocus);
    pane->set_extract_mode(settings.extract_mode);
    layout->addWidget(pane, 1);

    auto* column = new QWidget(&dialog);
    column->setFixedWidth(ui_text_length(250));
    auto* column_layout = new QVBoxLayout(column);
    column_layout->setContentsMargins(0, 0, 0, 0);
    column_layout->setSpacing(10);
    layout->addWidget(column);

    // Detection.
    auto* detection = new QGroupBox(text("Detection"), column);
    auto* detection_form = new QFormLayout(detection);
    auto* slider = new QSlider(Qt::Horizontal, detection);
    slider->setObjectName(QStringLiteral("dividePhotosSensitivitySlider"));
    slider->setRange(0, 100);
    auto* sensitivity = new QSpinBox(detection);
    sensitivity->setObjectName(QStringLiteral("dividePhotosSensitivitySpin"));
    sensitivity->setRange(0, 100);
    sensitivity->setSuffix(QStringLiteral("%"));
    configure_dialog_spinbox(sensitivity, 72);
    // Initial values are set before any signal is connected, so they start no delayed detection.
    sensitivity->setValue(std::clamp(settings.sensitivity, 0, 100));
    slider->setValue(sensitivity->value());
    // The two controls drive each other without looping, because each emits valueChanged only on a
    // real change: the slider moved to 70 sets the box to 70, which sets the slider to the 70 it
    // already has, and the chain ends.
    QObject::connect(slider, &QSlider::valueChanged, sensitivity, &QSpinBox::setValue);
    QObject::connect(sensitivity, &QSpinBox::valueChanged, slider, &QSlider::setValue);
    auto* sensitivity_row = new QHBoxLayout;
    sensitivity_row->addWidget(slider, 1);
    sensitivity_row->addWidget(sensitivity);
    detection_form->addRow(text("Sensitivity"), sensitivity_row);
    auto* count = new QLabel(detection);
    count->setObjectName(QStringLiteral("dividePhotosCountLabel"));
    detection_form->addRow(count);
    column_layout->addWidget(detection);

    // Adjustments.
    auto* adjustments = new QGroupBox(text("Adjustments"), column);
    auto* adjustments_layout = new QVBoxLayout(adjustments);
    auto* straighten = new QCheckBox(text("Straighten photos"), adjustments);
    straighten->setObjectName(QStringLiteral("dividePhotosStraightenCheck"));
    // Ticked in perspective mode too, matching how the mode is stored; it is then locked, since
    // perspective overrides it.
    straighten->setChecked(settings.extract_mode != PhotoExtractMode::bounds);
    auto* perspective = new QCheckBox(text("Fix perspective"), adjustments);
    perspective->setObjectName(QStringLiteral("dividePhotosPerspectiveCheck"));
    perspective->setChecked(settings.extract_mode == PhotoExtractMode::perspective);
    straighten->setEnabled(!perspective->isChecked());
    auto* up_label = new QLabel(text("Top edge of the photos points:"), adjustments);
    up_label->setObjectName(QStringLiteral("dividePhotosUpDirectionLabel"));
    up_label->setWordWrap(true);
    auto* up_row = new QHBoxLayout;
    up_row->setSpacing(4);
    // A button group is exclusive by default, so checking one arrow releases the others. The ids
    // are the up_direction values themselves, so checkedId() can be returned as the setting.
    auto* up_group = new QButtonGroup(&dialog);
    up_group->setObjectName(QStringLiteral("dividePhotosUpDirectionGroup"));
    struct UpButton {
        const char* name;
        const char* tip;
    };
    // The order is part of the meaning: the index becomes both the button id and the direction
    // code, 0 up, 1 right, 2 down, 3 left.
    const UpButton up_buttons[] = {
        {"dividePhotosUpDirectionUpButton", "Top edge points up (no rotation)"},
        {"dividePhotosUpDirectionRightButton", "Top edge points right"},
        {"dividePhotosUpDirectionDownButton", "Top edge points down"},
        {"dividePhotosUpDirectionLeftButton", "Top edge points left"},
    };
    for (int id = 0; id < 4; ++id) {
        auto* button = new QToolButton(adjustments);
        button->setObjectName(QString::fromLatin1(up_buttons[id].name));
        button->setToolTip(text(up_buttons[id].tip));
        button->setIcon(up_direction_arrow_icon(id));
        button->setIconSize(QSize(18, 18));
        button->setCheckable(true);
        up_group->addButton(button, id);
        up_row->addWidget(button);
    }
    up_row->addStretch(1);
    // One arrow is checked from the start, so the group has a checked id when the result is read.
    up_group->button(std::clamp(settings.up_direction, 0, 3))->setChecked(true);
    adjustments_layout->addWidget(straighten);
    adjustments_layout->addWidget(perspective);
    adjustments_layout->addWidget(up_label);
    adjustments_layout->addLayout(up_row);
    column_layout->addWidget(adjustments);

    // Regions.
    auto* regions_box = new QGroupBox(text("Regions"), column);
    auto* regions_layout = new QVBoxLayout(regions_box);
    auto* region_buttons = new QHBoxLayout;
    auto* add = new QPushButton(text("Add Region"), regions_box);
    add->setObjectName(QStringLiteral("dividePhotosAddRegionButton"));
    auto* remove = new QPushButton(text("Remove"), regions_box);
    remove->setObjectName(QStringLiteral("dividePhotosRemoveRegionButton"));
    region_buttons->addWidget(add);
    region_buttons->addWidget(remove);
    auto* hint = new QLabel(text("Drag on the image to add a photo by hand; drag corners to adjust."), regions_box);
    hint->setObjectName(QStringLiteral("dividePhotosRegionHintLabel"));
    hint->setWordWrap(true);
    regions_layout->addLayout(region_buttons);
    regions_layout->addWidget(hint);
    column_layout->addWidget(regions_box);

    // Output.
    auto* output = new QGroupBox(text("Output"), column);
    auto* output_layout = new QVBoxLayout(output);
    auto* open_radio = new QRadioButton(text("Open each photo as a new image"), output);
    open_radio->setObjectName(QStringLiteral("dividePhotosOpenDocumentsRadio"));
    auto* save_radio = new QRadioButton(text("Save photos to a folder"), output);
    save_radio->setObjectName(QStringLiteral("dividePhotosSaveFolderRadio"));
    auto* save_open_radio = new QRadioButton(text("Save to a folder and open"), output);
    save_open_radio->setObjectName(QStringLiteral("dividePhotosSaveAndOpenRadio"));
    const int chosen_output = std::clamp(settings.output, 0, 2);
    (chosen_output == 1 ? save_radio : chosen_output == 2 ? save_open_radio : open_radio)->setChecked(true);
    auto* output_form = new QFormLayout;
    output_form->setContentsMargins(0, 4, 0, 0);
    // Shown with the platform's separators. They are turned back only for creating the folder; the
    // result carries the text as it stands in the field.
    auto* folder = new QLineEdit(QDir::toNativeSeparators(settings.folder), output);
    folder->setObjectName(QStringLiteral("dividePhotosFolderEdit"));
    auto* browse = new QPushButton(QStringLiteral("..."), output);
    browse->setObjectName(QStringLiteral("dividePhotosFolderBrowseButton"));
    browse->setToolTip(text("Choose Folder..."));
    auto* folder_row = new QHBoxLayout;
    folder_row->setContentsMargins(0, 0, 0, 0);
    folder_row->setSpacing(4);
    folder_row->addWidget(folder, 1);
    folder_row->addWidget(browse);
    auto* prefix = new QLineEdit(settings.prefix, output);
    prefix->setObjectName(QStringLiteral("dividePhotosPrefixEdit"));
    auto* format = new QComboBox(output);
    format->setObjectName(QStringLiteral("dividePhotosFormatCombo"));
    // The extension travels as item data, so reading the choice back does not depend on the
    // translated label.
    for (const DividePhotosFormatChoice& choice : formats) {
        format->addItem(choice.label, choice.extension);
    }
    // An extension that is not in the list falls back to PNG, and to the first entry if PNG is not
    // offered either.
    int format_index = format->findData(settings.format);
    if (format_index < 0) {
        format_index = std::max(0, format->findData(QStringLiteral("png")));
    }
    format->setCurrentIndex(format_index);
    auto* existing = new QComboBox(output);
    existing->setObjectName(QStringLiteral("dividePhotosExistingCombo"));
    existing->addItem(text("Add"), 0);
    existing->addItem(text("Overwrite"), 1);
    existing->setToolTip(text("Add continues numbering after the files already in the folder; Overwrite starts at "
                              "001 and asks before replacing anything."));
    // Index and item data agree, 0 for Add and 1 for Overwrite. The index is set here and the data
    // read at the end, so both must change together if an entry is inserted.
    existing->setCurrentIndex(settings.existing_files == DividePhotosExistingFiles::overwrite ? 1 : 0);
    auto* folder_label = new QLabel(text("Folder"), output);
    auto* prefix_label = new QLabel(text("Prefix"), output);
    auto* format_label = new QLabel(text("Format"), output);
    auto* existing_label = new QLabel(text("If files exist"), output);
    output_form->addRow(folder_label, folder_row);
    output_form->addRow(prefix_label, prefix);
    output_form->addRow(format_label, format);
    output_form->addRow(existing_label, existing);
    output_layout->addWidget(open_radio);
    output_layout->addWidget(save_radio);
    output_layout->addWidget(save_open_radio);
    output_layout->addLayout(output_form);
    column_layout->addWidget(output);

    column_layout->addStretch(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, column);
    buttons->setObjectName(QStringLiteral("dividePhotosButtonBox"));
    QPushButton* divide = buttons->button(QDialogButtonBox::Ok);
    divide->setText(text("Divide Photos"));
    column_layout->addWidget(buttons);

    const auto saving = [save_radio, save_open_radio] { return save_radio->isChecked() || save_open_radio->isChecked(); };
    // The one place that derives the count label and the state of the Divide and Remove buttons.
    // Dividing needs at least one region and, when saving, a folder that is not just blanks.
    // Whatever changes the regions, the selection, the folder or the output choice has to end up
    // here.
    const auto refresh = [&] {
        count->setText(text("Photos found: %1").arg(regions.size()));
        divide->setEnabled(!regions.empty() && (!saving() || !folder->text().trimmed().isEmpty()));
        remove->setEnabled(pane->selected_index() >= 0);
    };
    // Runs detection on the GUI thread, hence the wait cursor, and merges its result with the
    // regions the user has touched. Untouched regions from the previous run are dropped, so a new
    // sensitivity replaces them.
    const auto detect = [&] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        std::vector<PhotoRegion> kept;
        for (const PhotoRegion& region : regions) {
            if (region.user_edited) {
                kept.push_back(region);
            }
        }
        const PhotoDetectResult detected =
            detect_photo_regions(*source, PhotoDetectOptions{sensitivity->value(), resolution_dpi}, {});
        // A detected region is skipped when it overlaps a kept one by more than half. A 100 x 100
        // photo the user moved by 20 pixels scores 8000 / 12000, about 0.67, and is not added
        // again; moved by 50 it scores 0.33 and both stay. Since kept grows in this loop,
        // detections are also compared with the ones accepted before them.
        for (const PhotoRegion& found : detected.regions) {
            const bool covered = std::any_of(kept.begin(), kept.end(), [&found](const PhotoRegion& region) {
                return overlap_over_union(region.bounds, found.bounds) > 0.5;
            });
            if (!covered) {
                kept.push_back(found);
            }
        }
        order_photo_regions_reading_order(kept);
        // Assigns into the same vector object, so the pane's pointer to it stays valid.
        regions = std::move(kept);
        // The pane's selected index referred to the old list and could now name another region.
        // reset() clears it without calling the change callback, which is why refresh() follows
        // explicitly.
        pane->reset();
        refresh();
        QApplication::restoreOverrideCursor();
    };
    // Uses the same precedence as the stored flags: perspective first, then straighten, then
    // bounds.
    const auto current_mode = [straighten, perspective] {
        return perspective->isChecked()  ? PhotoExtractMode::perspective
               : straighten->isChecked() ? PhotoExtractMode::straighten
                                         : PhotoExtractMode::bounds;
    };
    // Greys out the folder, prefix, format and numbering fields while photos are only opened. It
    // ends in refresh() because the folder matters to the Divide button only when saving.
    const auto output_enabled = [&] {
        const bool on = saving();
        for (QWidget* widget : std::initializer_list<QWidget*>{folder_label, folder, browse, prefix_label, prefix,
                                                               format_label, format, existing_label, existing}) {
            widget->setEnabled(on);
        }
        refresh();
    };

    // Holds detection back until the sensitivity has rested for 250 ms: each change restarts the
    // single-shot timer, so dragging the slider through many values leads to one run.
    auto* detection_timer = new QTimer(&dialog);
    detection_timer->setSingleShot(true);
    detection_timer->setInterval(250);
    QObject::connect(detection_timer, &QTimer::timeout, &dialog, detect);
    // Picks the start() overload without arguments; the one taking an int would use the
    // sensitivity as the interval in milliseconds.
    QObject::connect(sensitivity, &QSpinBox::valueChanged, detection_timer, qOverload<>(&QTimer::start));
    QObject::connect(straighten, &QCheckBox::toggled, &dialog, [&] { pane->set_extract_mode(current_mode()); });
    // Ticks straighten before locking it, so unticking perspective later leaves the mode at
    // straighten, not bounds. The nested toggled signal does no harm, as current_mode() already
    // reports perspective.
    QObject::connect(perspective, &QCheckBox::toggled, &dialog, [&](bool checked) {
        if (checked) {
            straighten->setChecked(true);
        }
        straighten->setEnabled(!checked);
        pane->set_extract_mode(current_mode());
    });
    // A switch emits toggled from the radio turned off as well as the one turned on. The handler
    // works from the current state, so running twice gives the same result.
    for (QRadioButton* radio : {open_radio, save_radio, save_open_radio}) {
        QObject::connect(radio, &QRadioButton::toggled, &dialog, output_enabled);
    }
    QObject::connect(folder, &QLineEdit::textChanged, &dialog, refresh);
    QObject::connect(browse, &QPushButton::clicked, &dialog, [&] {
        const QString chosen = QFileDialog::getExistingDirectory(&dialog, text("Choose Folder"), folder->text(),
                                                                 QFileDialog::ShowDirsOnly);
        // The picker returns an empty string when cancelled, and the field then keeps its text.
        // Otherwise setText leads to refresh() through textChanged.
        if (!chosen.isEmpty()) {
            folder->setText(QDir::toNativeSeparators(chosen));
        }
    });
    QObject::connect(add, &QPushButton::clicked, pane, &DividePhotosPreviewPane::add_region);
    QObject::connect(remove, &QPushButton::clicked, pane, &DividePhotosPreviewPane::remove_selected_region);
    pane->set_regions_changed(refresh);
    // Creates the folder, with missing parents, while the dialog is still open. If that fails, the
    // handler returns after the warning without accepting, so the regions and choices are still
    // there to correct. A folder that already exists counts as success.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        if (saving()) {
            const QString trimmed = folder->text().trimmed();
            if (trimmed.isEmpty() || !QDir().mkpath(QDir::fromNativeSeparators(trimmed))) {
                show_warning_message(&dialog, text("Divide Scanned Photos"),
                                     text("The folder \"%1\" could not be created.").arg(trimmed), QMessageBox::Ok,
                                     QMessageBox::Ok, QStringLiteral("dividePhotosFolderCreateFailedMessageBox"));
                return;
            }
        }
        dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // The radios were set before their signals were connected, so the enabled states have to be
    // brought in line once by hand. Detection then fills the regions before the dialog is shown.
    output_enabled();
    detect();

    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    DividePhotosDialogResult result;
    // Regions drawn or moved since the last detection are not yet in reading order: new ones sit
    // at the end of the list.
    order_photo_regions_reading_order(regions);
    // Copied rather than moved, as the pane still points at this vector until the dialog is
    // destroyed.
    result.regions = regions;
    result.settings.sensitivity = sensitivity->value();
    result.settings.extract_mode = current_mode();
    result.settings.up_direction = std::clamp(up_group->checkedId(), 0, 3);
    result.settings.output = save_radio->isChecked() ? 1 : save_open_radio->isChecked() ? 2 : 0;
    result.settings.folder = folder->text().trimmed();
    result.settings.prefix = sanitized_file_name(prefix->text());
    // Replaces a prefix with nothing left after sanitizing, so that file names do not consist of
    // the number alone.
    if (result.settings.prefix.isEmpty()) {
        result.settings.prefix = QStringLiteral("photo_");
    }
    result.settings.format = format->currentData().toString();
    // Reached when the format list was empty and the combo box therefore has no current data.
    if (result.settings.format.isEmpty()) {
        result.settings.format = QStringLiteral("png");
    }
    result.settings.existing_files =
        existing->currentData().toInt() == 1 ? DividePhotosExistingFiles::overwrite : DividePhotosExistingFiles::add;
    return result;
}

}  // namespace velmor::ui
