#pragma once

// A CMYK file opened in CMYK Proof: which CMYK notes stay in the notes list,
// the content of the CMYK Proof notice and the dialog that shows it once,
// until the user turns it off.

#include <QList>
#include <QString>

#include "core/model/document.h"
#include "formats/psd/layered_save_plan.h"
#include "ui/shell/open_records.h"

class QWidget;

namespace velmor::ui {

// Which CMYK notes to take out: 0 none, 1 the conversion note, 2 the
// conversion and the profile-differs notes.
enum class CmykOpenNotes : int { keep_all = 0, drop_converted = 1, drop_converted_and_differs = 2 };

struct CmykProofOpenNotice {
    QString file_name;  // empty for a notice that sums up several files of a folder
    int file_count = 1;
    QString profile_name;
    bool embedded_profile_used = false;
    bool from_photoshop_data = false;
    bool psd_saves_cmyk = true;
    QString psd_rgb_reason;  // translated
};

void keep_cmyk_open_notes(QList<QString>& notes, const CmykOpenProfile& profile, CmykOpenNotes which);
// Reads "imports/cmykProofOpenNotice".
[[nodiscard]] CmykOpenNotes cmyk_open_notes_kept(bool automated, bool notice_names_profile);

[[nodiscard]] psd::LayeredSaveColorMode cmyk_proof_psd_save_color_mode(const Document& document);
[[nodiscard]] CmykProofOpenNotice cmyk_proof_open_notice_for(const QString& file_name, const CmykOpenProfile& profile,
                                                             const psd::LayeredSaveColorMode& mode);

// The "cmykProofOpenNoticeDialog"; nothing when `automated` or the notice is
// turned off. GUI thread.
void show_cmyk_proof_open_notice(QWidget* parent, const CmykProofOpenNotice& notice, bool automated);

}  // namespace velmor::ui
