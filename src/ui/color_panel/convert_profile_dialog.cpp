/*
 * Builds and runs two modal questions about RGB colour profiles, one for converting a document to
 * a chosen profile and one for a file that opens with a foreign profile. The first fills a combo
 * box whose item data are file paths, lets a file be picked from disk, and on OK reads the chosen
 * profile again and writes the answers to the settings. The second offers convert or keep and
 * stores that choice if the user ticks the box. Both take their intent list from the same helper
 * and cast its item data back to the enum. Widgets are children of a dialog on the stack, so
 * answers are read before the function returns.
 */
#include "ui/color_panel/convert_profile_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>
#include <string>

#include "core/color/installed_profiles.h"
#include "core/color/rgb_profile.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/color_preferences.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

// Stands in the combo's item data where other items hold a path, and marks the entry that opens
// the file dialog. An empty string there means sRGB, so the marker must not be empty.
constexpr const char* kChooseFile = "choose-file";

[[nodiscard]] QString tr_object(const char* text) { return QCoreApplication::translate("QObject", text); }

// Goes through UTF-16 so that characters outside the local 8-bit encoding survive on the way to
// the file system.
[[nodiscard]] std::filesystem::path native_path(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

// The text is the description, or the file's name without its last extension.
void insert_profile_item(QComboBox& box, int index, const QString& path, const QString& description) {
    const QString text = description.isEmpty() ? QFileInfo(path).completeBaseName() : description;
    box.insertItem(index, text, path);
    // The data keeps the path with the separators it came with, because findData compares it as
    // text. The native form is for the tooltip alone.
    box.setItemData(index, QDir::toNativeSeparators(path), Qt::ToolTipRole);
}

// Finds the path's item or adds a readable profile just before the separator; selects it, else sRGB.
void select_profile_path(QComboBox& box, const QString& path) {
    int index = box.findData(path);
    if (index < 0 && !path.isEmpty()) {
        // A path that is not listed yet, such as a remembered file outside the installed profiles,
        // gets an item if its bytes can be read. Otherwise index stays -1 and ends up as 0 below.
        const std::vector<std::uint8_t> bytes = read_rgb_profile(native_path(path));
        if (!bytes.empty()) {
            const int choose = box.findData(QString::fromLatin1(kChooseFile));
            // The separator sits directly above the Choose entry, so choose - 1 lands before it.
            // With sRGB, one profile, separator, Choose, the entry is at 3 and the new item goes
            // in at 2. The lower bound of 1 keeps sRGB at index 0.
            index = choose < 0 ? box.count() : std::max(1, choose - 1);
            insert_profile_item(box, index, path, QString::fromStdString(rgb_profile_description(bytes)));
        }
    }
    // The index handler in the convert dialog calls this function, so a signal from
    // setCurrentIndex would enter that handler again.
    const QSignalBlocker quiet(&box);
    box.setCurrentIndex(std::max(0, index));
}

[[nodiscard]] QString not_usable_text(const QString& path) {
    return tr_object("\"%1\" is not an RGB profile Velmor can use.").arg(path);
}

}  // namespace

void fill_rendering_intents(QComboBox& box, RenderingIntent selected) {
    // The numbers must equal the RenderingIntent values: the lookup below casts the enum to int,
    // and both dialogs cast the item data straight back. Translated texts play no part in the
    // match.
    box.addItem(tr_object("Perceptual"), 0);
    box.addItem(tr_object("Relative Colorimetric"), 1);
    box.addItem(tr_object("Saturation"), 2);
    box.addItem(tr_object("Absolute Colorimetric"), 3);
    const int index = box.findData(static_cast<int>(selected));
    box.setCurrentIndex(index < 0 ? 0 : index);
}

// Returns the accepted choice with the profile's bytes loaded, or nullopt on cancel or if the
// chosen file can't be read at the end. Nothing is written to the settings on those two ways out.
std::optional<ConvertProfileChoice> request_convert_to_profile(QWidget* parent, const QString& current_profile_name) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("convertToProfileDialog"));
    dialog.setWindowTitle(tr_object("Convert to Color Profile"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    auto* source = new QLabel(current_profile_name, &dialog);
    source->setObjectName(QStringLiteral("convertToProfileSourceLabel"));
    source->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(tr_object("Current profile:"), source);

    auto* destination = new QComboBox(&dialog);
    destination->setObjectName(QStringLiteral("convertToProfileDestinationCombo"));
    destination->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    destination->setMinimumContentsLength(28);
    // sRGB has an empty path and must stay first, since select_profile_path falls back to index 0.
    destination->addItem(QStringLiteral("sRGB IEC61966-2.1"), QString());
    destination->setItemData(0, QString(), Qt::ToolTipRole);
    // Kept in a variable because the note further down also depends on whether the list is empty.
    const std::vector<InstalledProfile> installed = installed_rgb_profiles();
    for (const InstalledProfile& profile : installed) {
        insert_profile_item(*destination, destination->count(), QString::fromStdU16String(profile.path.u16string()),
                            QString::fromStdString(profile.description));
    }
    destination->insertSeparator(destination->count());
    destination->addItem(tr_object("Choose Profile File..."), QString::fromLatin1(kChooseFile));
    form->addRow(tr_object("Destination profile:"), destination);

    auto* sources_note = new QLabel(
        installed.empty()
            ? tr_object("sRGB is built into Velmor. No other RGB profiles are installed on this computer; use Choose "
                        "Profile File... to pick a profile file.")
            : tr_object("sRGB is built into Velmor. The other profiles are the RGB profiles installed on this "
                        "computer; use Choose Profile File... for one that is not listed."),
        &dialog);
    sources_note->setObjectName(QStringLiteral("convertToProfileSourcesNote"));
    sources_note->setWordWrap(true);
    form->addRow(sources_note);

    const QSettings settings = app_settings();
    auto* intent = new QComboBox(&dialog);
    intent->setObjectName(QStringLiteral("convertToProfileIntentCombo"));
    const std::string stored_intent =
        settings.value(QStringLiteral("color/convertProfileIntent")).toString().toStdString();
    // A missing or unknown token gives no intent, and relative colorimetric takes its place.
    fill_rendering_intents(*intent,
                           rendering_intent_from_token(stored_intent).value_or(RenderingIntent::relative_colorimetric));
    form->addRow(tr_object("Rendering intent:"), intent);

    auto* black_point = new QCheckBox(tr_object("Black point compensation"), &dialog);
    black_point->setObjectName(QStringLiteral("convertToProfileBlackPointCheck"));
    black_point->setChecked(settings.value(QStringLiteral("color/convertProfileBlackPoint"), true).toBool());
    form->addRow(black_point);

    auto* note = new QLabel(tr_object("Velmor shows RGB colors as sRGB. A document converted to another profile looks "
                                      "different on screen here, and its saves carry that profile."),
                            &dialog);
    note->setObjectName(QStringLiteral("convertToProfileNote"));
    note->setWordWrap(true);
    layout->addWidget(note);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);

    // Runs after the items exist, and before the handler is connected. A remembered file that is
    // gone or no longer a usable profile leaves sRGB selected.
    select_profile_path(*destination, settings.value(QStringLiteral("color/convertProfileDestination")).toString());
    // Holds the last real destination, read back from the combo because the stored path may have
    // been refused. The handlers below capture it by reference, so it must live until exec_dialog
    // returns.
    QString remembered = destination->currentData().toString();
    // A normal item just updates the remembered path. The Choose entry is an action rather than a
    // destination: the combo goes back to the remembered item first, then the file dialog opens.
    QObject::connect(destination, &QComboBox::currentIndexChanged, &dialog, [&dialog, destination, &remembered](int) {
        const QString data = destination->currentData().toString();
        if (data != QLatin1String(kChooseFile)) {
            remembered = data;
            return;
        }
        select_profile_path(*destination, remembered);
        // The zero timer lets the combo finish handling its own selection before another modal
        // dialog starts. With the dialog as context, the call is dropped if the dialog is
        // destroyed first.
        QTimer::singleShot(0, &dialog, [&dialog, destination, &remembered] {
            const QString path = get_open_file_name(&dialog, tr_object("Choose RGB Profile"), QString(),
                                                    tr_object("ICC profiles (*.icc *.icm)"));
            // An empty path means nothing was picked. The combo already shows the earlier
            // destination, so there is nothing to undo.
            if (path.isEmpty()) {
                return;
            }
            // Tested here because select_profile_path would switch to sRGB without a word for a
            // file it can't read.
            if (read_rgb_profile(native_path(path)).empty()) {
                show_critical_message(&dialog, tr_object("Convert to Color Profile"), not_usable_text(path),
                                      QStringLiteral("convertToProfileFailedMessageBox"));
                return;
            }
            select_profile_path(*destination, path);
            // The selection above was made with signals blocked, so the handler did not run and
            // the remembered path has to be updated by hand.
            remembered = destination->currentData().toString();
        });
    });

    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    ConvertProfileChoice choice;
    choice.path = destination->currentData().toString();
    // Should the marker still be current, it must not leave this function as a path; it is turned
    // into sRGB.
    if (choice.path == QLatin1String(kChooseFile)) {
        choice.path.clear();
    }
    if (!choice.path.isEmpty()) {
        // The file may have changed or vanished since it was listed, so the returned bytes come
        // from a read made now. For sRGB the bytes stay empty.
        choice.profile_bytes = read_rgb_profile(native_path(choice.path));
        if (choice.profile_bytes.empty()) {
            // The message hangs on parent, as the convert dialog has already closed.
            show_critical_message(parent, tr_object("Convert to Color Profile"), not_usable_text(choice.path),
                                  QStringLiteral("convertToProfileFailedMessageBox"));
            return std::nullopt;
        }
    }
    choice.intent = static_cast<RenderingIntent>(intent->currentData().toInt());
    choice.black_point_compensation = black_point->isChecked();
    // The object used for reading above is const, so a second one does the writing. This point is
    // reached after the profile was read, which keeps an unusable path from being remembered. An
    // empty destination stands for sRGB.
    QSettings stored = app_settings();
    stored.setValue(QStringLiteral("color/convertProfileDestination"), choice.path);
    const std::string_view token = rendering_intent_token(choice.intent);
    // A string_view need not end in a null, so its length is passed along. The token is what
    // rendering_intent_from_token reads back next time.
    stored.setValue(QStringLiteral("color/convertProfileIntent"),
                    QString::fromLatin1(token.data(), static_cast<qsizetype>(token.size())));
    stored.setValue(QStringLiteral("color/convertProfileBlackPoint"), choice.black_point_compensation);
    return choice;
}

// Both the convert and the keep button accept the dialog, and a flag tells them apart. Cancel
// gives nullopt, which the caller must treat as neither answer.
std::optional<RgbProfileOpenAnswer> ask_rgb_profile_on_open(QWidget* parent, const QString& file_name,
                                                            const QString& profile_name, bool keeps_stored_colors) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("rgbProfileOpenDialog"));
    dialog.setWindowTitle(tr_object("Color Profile"));
    dialog.setMinimumWidth(460);
    auto* layout = new QVBoxLayout(&dialog);
    const QString convert_text = tr_object("Convert to sRGB");
    const QString keep_text = tr_object("Keep Profile");
    // Adds each text to the layout at once, so the order of the calls is the order on screen.
    const auto add_label = [&](const char* name, const QString& text) {
        auto* label = new QLabel(text, &dialog);
        label->setObjectName(QString::fromLatin1(name));
        label->setWordWrap(true);
        layout->addWidget(label);
    };
    // Both names go into one arg call, which replaces the markers in a single pass. With two
    // chained calls, a file name containing %2 would be filled in as well.
    add_label("rgbProfileOpenSummary",
              tr_object("'%1' uses the color profile '%2'. Velmor shows and edits RGB colors as sRGB.")
                  .arg(file_name, profile_name));
    add_label("rgbProfileOpenDetails",
              tr_object("Click '%1' to make the colors look right here; saves then write sRGB. Click '%2' to leave "
                        "the file's color values and profile as they are; the colors can then look dull or shifted "
                        "in Velmor.")
                  .arg(convert_text, keep_text));
    if (keeps_stored_colors) {
        add_label("rgbProfileOpenStoredColorsNote",
                  tr_object("This file has text, shape, fill or adjustment layers or layer styles. Their stored "
                            "colors keep the file's values: '%1' converts only the pixels.")
                      .arg(convert_text));
    }
    auto* form = new QFormLayout;
    auto* intent = new QComboBox(&dialog);
    intent->setObjectName(QStringLiteral("rgbProfileOpenIntentCombo"));
    // Intent and black point start from fixed values at each question. Of the answers given here,
    // only convert or keep can be remembered.
    fill_rendering_intents(*intent, RenderingIntent::relative_colorimetric);
    form->addRow(tr_object("Rendering intent:"), intent);
    auto* black_point = new QCheckBox(tr_object("Black point compensation"), &dialog);
    black_point->setObjectName(QStringLiteral("rgbProfileOpenBlackPointCheck"));
    black_point->setChecked(true);
    form->addRow(black_point);
    layout->addLayout(form);
    auto* dont_ask = new QCheckBox(tr_object("Don't ask again (change this in Preferences > Application)"), &dialog);
    dont_ask->setObjectName(QStringLiteral("rgbProfileOpenDontAskCheck"));
    dont_ask->setToolTip(tr_object("Open files in another RGB profile this way from now on."));
    layout->addWidget(dont_ask);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, &dialog);
    buttons->setObjectName(QStringLiteral("rgbProfileOpenButtons"));
    // Buttons with the action role do not make the button box emit accepted, so convert and keep
    // are each connected by their own clicked signal.
    QPushButton* convert = buttons->addButton(convert_text, QDialogButtonBox::ActionRole);
    convert->setObjectName(QStringLiteral("rgbProfileOpenConvertButton"));
    // Enter therefore converts.
    convert->setDefault(true);
    convert->setAutoDefault(true);
    QPushButton* keep = buttons->addButton(keep_text, QDialogButtonBox::ActionRole);
    keep->setObjectName(QStringLiteral("rgbProfileOpenKeepButton"));
    equalize_button_widths({convert, keep, buttons->button(QDialogButtonBox::Cancel)});
    bool keep_chosen = false;
    QObject::connect(convert, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(keep, &QPushButton::clicked, &dialog, [&dialog, &keep_chosen] {
        // Set before accept, because the result is read as soon as the dialog's loop ends.
        keep_chosen = true;
        dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);

    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    // Reached after an accepted answer, so ticking the box and then cancelling stores nothing.
    if (dont_ask->isChecked()) {
        set_stored_rgb_profile_open_choice(keep_chosen ? RgbProfileOpenChoice::KeepProfile
                                                       : RgbProfileOpenChoice::ConvertToSrgb);
    }
    // Intent and black point are filled in even when the profile is kept; they matter to a
    // conversion.
    return RgbProfileOpenAnswer{!keep_chosen, static_cast<RenderingIntent>(intent->currentData().toInt()),
                                black_point->isChecked()};
}

}  // namespace velmor::ui
