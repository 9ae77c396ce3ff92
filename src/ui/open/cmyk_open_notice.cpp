/*
 * Decides what a user is told after a CMYK file opens in CMYK Proof, and shows the notice dialog.
 * A stored on/off preference drives both halves: it picks which CMYK notes survive in the notes
 * list, and it lets the dialog appear or not. The notice content is built first, as plain data,
 * from the open's profile record and the color mode a PSD save would get. The dialog then only
 * picks texts and rows from that data, and its checkbox writes the preference that later calls
 * read.
 */
#include "ui/open/cmyk_open_notice.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/color/cmyk_working_space.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/write_options.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("QObject", text); }

constexpr const char* kNoticeKey = "imports/cmykProofOpenNotice";

// A key that was never stored counts as on, so the notice shows until the checkbox stores false.
bool notice_on() { return app_settings().value(QLatin1String(kNoticeKey), true).toBool(); }

QLabel* wrapped_label(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setObjectName(QLatin1String(name));
    return label;
}

// Selectable by mouse so that a file or profile name can be copied out of the dialog.
QLabel* value_label(const QString& text, const char* name, QWidget* parent) {
    QLabel* label = wrapped_label(text, name, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

// Removes by equality with the whole text, so the profile record must hold the notes exactly as
// they stand in the list. Each empty note is skipped, since removeAll with an empty string would
// take out unrelated empty entries.
void keep_cmyk_open_notes(QList<QString>& notes, const CmykOpenProfile& profile, CmykOpenNotes which) {
    if (which == CmykOpenNotes::keep_all) {
        return;
    }
    if (!profile.converted_note.isEmpty()) {
        notes.removeAll(profile.converted_note);
    }
    if (which == CmykOpenNotes::drop_converted_and_differs && !profile.differs_note.isEmpty()) {
        notes.removeAll(profile.differs_note);
    }
}

// The preference is tested before automation: with the notice off, an automated open still drops
// both notes. With it on, an automated open keeps them all, because no dialog will say the same
// thing. An interactive open drops the conversion note, and the profile-differs note too when the
// dialog names the profile.
CmykOpenNotes cmyk_open_notes_kept(bool automated, bool notice_names_profile) {
    if (!notice_on()) {
        return CmykOpenNotes::drop_converted_and_differs;
    }
    if (automated) {
        return CmykOpenNotes::keep_all;
    }
    return notice_names_profile ? CmykOpenNotes::drop_converted_and_differs : CmykOpenNotes::drop_converted;
}

// Asks the PSD writer's own planning which mode a save would use, with the current working CMYK
// space, so the notice's promise follows the same decision.
psd::LayeredSaveColorMode cmyk_proof_psd_save_color_mode(const Document& document) {
    psd::WriteOptions options;
    options.cmyk_working_space = working_cmyk_space();
    options.keep_source_color_mode = true;
    return psd::DocumentIo::layered_save_color_mode(document, options);
}

CmykProofOpenNotice cmyk_proof_open_notice_for(const QString& file_name, const CmykOpenProfile& profile,
                                               const psd::LayeredSaveColorMode& mode) {
    CmykProofOpenNotice notice;
    notice.file_name = file_name;
    notice.profile_name = profile.profile_name;
    notice.embedded_profile_used = profile.embedded_profile_used;
    notice.from_photoshop_data = profile.from_photoshop_data;
    // 4 is the CMYK color mode number of the PSD format.
    notice.psd_saves_cmyk = mode.color_mode == 4;
    // The reason is an untranslated C string that may be null. It is translated here, so the
    // dialog can insert it as it stands.
    if (!notice.psd_saves_cmyk && mode.rgb_reason != nullptr) {
        notice.psd_rgb_reason = tr(mode.rgb_reason);
    }
    return notice;
}

// Blocks in exec_dialog until the user closes the dialog. Automated opens return before any widget
// is built.
void show_cmyk_proof_open_notice(QWidget* parent, const CmykProofOpenNotice& notice, bool automated) {
    if (automated || !notice_on()) {
        return;
    }
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("cmykProofOpenNoticeDialog"));
    dialog.setWindowTitle(tr("CMYK Proof"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(wrapped_label(
        tr("Velmor edits in RGB, so it opens a CMYK file in an emulation of a CMYK mode: Image > Mode > CMYK Proof. "
           "Colors and ink numbers can differ slightly from those of an editor that works in CMYK."),
        "cmykProofOpenNoticeEmulation", &dialog));
    layout->addWidget(wrapped_label(
        tr("Opening converts the file's inks to RGB through the file's own CMYK profile, or through an assumed "
           "profile when the file has none. The canvas then shows the colors through the working CMYK profile."),
        "cmykProofOpenNoticeOpening", &dialog));
    QString saves;
    // From most to least specific: a PSD that keeps its own profile, a PSD converted to the
    // working profile, a PSD that falls back to RGB with a known reason, and last the same without
    // a reason, where PSD is not mentioned.
    if (notice.psd_saves_cmyk && notice.from_photoshop_data) {
        saves = tr("Saved as PSD, a CMYK PSD keeps its own CMYK profile, and the layers you have not changed keep "
                   "their original inks. Saving as JPEG, TIFF or PDF converts to CMYK through the working CMYK "
                   "profile. Other formats are saved in RGB.");
    } else if (notice.psd_saves_cmyk) {
        saves = tr("Saving as PSD, JPEG, TIFF or PDF converts to CMYK through the working CMYK profile. Other formats "
                   "are saved in RGB.");
    } else if (!notice.psd_rgb_reason.isEmpty()) {
        saves = tr("Saving as JPEG, TIFF or PDF converts to CMYK through the working CMYK profile. Other formats are "
                   "saved in RGB, and so is a PSD of this file. %1")
                    .arg(notice.psd_rgb_reason);
    } else {
        saves = tr("Saving as JPEG, TIFF or PDF converts to CMYK through the working CMYK profile. Other formats are "
                   "saved in RGB.");
    }
    layout->addWidget(wrapped_label(saves, "cmykProofOpenNoticeSaves", &dialog));
    const int line = QFontMetrics(dialog.font()).lineSpacing();
    layout->addSpacing(line);
    // An empty file name marks a folder summary: the count sentence replaces the file and profile
    // rows. The count goes in as %n, so translations can pick the plural form.
    if (notice.file_name.isEmpty()) {
        layout->addWidget(wrapped_label(
            QCoreApplication::translate("QObject", "%n CMYK file(s) from this folder opened in Image > Mode > CMYK Proof.",
                                        nullptr, notice.file_count),
            "cmykProofOpenNoticeSummary", &dialog));
    }
    auto* form = new QFormLayout();
    if (!notice.file_name.isEmpty()) {
        form->addRow(tr("File:"), value_label(notice.file_name, "cmykProofOpenNoticeFileName", &dialog));
        // An empty name means no usable profile was found, so the row is left out rather than
        // shown blank. A name without an embedded profile is the assumed one and is worded so.
        if (!notice.profile_name.isEmpty()) {
            const QString profile = notice.embedded_profile_used
                                        ? notice.profile_name
                                        : tr("None (converted through '%1')").arg(notice.profile_name);
            form->addRow(tr("File's CMYK profile:"), value_label(profile, "cmykProofOpenNoticeFileProfile", &dialog));
        }
    }
    form->addRow(tr("Working CMYK profile:"),
                 value_label(QString::fromStdString(working_cmyk_space()->profile_description()),
                             "cmykProofOpenNoticeWorkingProfile", &dialog));
    layout->addLayout(form);
    layout->addSpacing(line);
    auto* dont_show =
        new QCheckBox(tr("Don't show this again (turn it back on in Preferences > Application > CMYK)"), &dialog);
    dont_show->setObjectName(QStringLiteral("cmykProofOpenNoticeDontShowCheck"));
    layout->addWidget(dont_show);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog.setMinimumWidth(520);
    exec_dialog(dialog);
    // Read after the dialog closes, whichever way it was closed. Only false is ever written here;
    // turning the notice on again is left to the preferences.
    if (dont_show->isChecked()) {
        app_settings().setValue(QLatin1String(kNoticeKey), false);
    }
}

}  // namespace velmor::ui
