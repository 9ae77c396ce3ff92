// The window's document operations that scripts and automation reach:
// opening a file as a session, saving the active session to a path through
// the save coordinator, the save defaults, CMYK proof and recent files.

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QStatusBar>
#include <QSignalBlocker>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/color/cmyk_working_space.h"
#include "core/model/pixel_format.h"
#include "core/process/atomic_file.h"
#include "formats/builtin_formats.h"
#include "formats/file_bytes.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/export/image_save_defaults.h"
#include "ui/export/image_save_options.h"
#include "ui/open/document_loading.h"
#include "ui/render/image_conversion.h"
#include "ui/save/document_save_coordinator.h"
#include "ui/save/save_metadata_preferences.h"
#include "ui/session/document_session.h"
#include "ui/shell/color_preferences.h"
#include "ui/shell/image_file_reader.h"
#include "ui/shell/open_failure_messages.h"
#include "ui/shell/open_records.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

// A null pointer stands for "no document", so document() is not called while the window has no
// active one.
ImageSaveOptions MainWindow::image_save_defaults_for_document() const {
    return image_save_defaults_for(has_active_document() ? &document() : nullptr);
}

// Makes the same choice of document or null as the getter above, so that what is stored here is
// stored for the document the getter asks about.
void MainWindow::persist_image_save_defaults(const ImageSaveOptions& options) {
    persist_image_save_defaults_for(has_active_document() ? &document() : nullptr, options);
}

// Returns an empty string on success and the translated refusal otherwise; a refusal leaves the
// session unchanged. The checks apply to turning on alone, so the proof can be turned off for a
// palette document or without a profile.
QString MainWindow::set_session_cmyk_proof(DocumentSession& session, bool on) {
    if (on) {
        if (session.document.palette_editing().has_value()) {
            return tr("Convert the document to RGB Color before turning on CMYK Proof.");
        }
        if (!working_cmyk_space()->has_profile()) {
            return tr("CMYK Proof needs a CMYK profile. Choose one in Preferences.");
        }
    }
    // Nothing changes here, so the RGB save confirmation and the canvases' transforms are kept and
    // just the actions are brought up to date.
    if (session.cmyk_proof == on) {
        update_document_action_state();
        return QString();
    }
    // The flag has to be set before refresh_proof_display, which reads it back from the session
    // store to decide whether a session transform is needed. The confirmation belongs to the
    // previous proof state and is dropped with it.
    session.cmyk_proof = on;
    session.cmyk_rgb_save_confirmed = false;
    refresh_proof_display(false);
    return QString();
}

void MainWindow::set_document_cmyk_proof(bool on) {
    if (!has_active_document()) {
        return;
    }
    // Converting an indexed document to RGB first waits for the Image > Mode
    // conversion; until then the refusal below reports it.
    DocumentSession& active = session();
    // Read before the call below overwrites the flag. It separates a real change from a repeated
    // request, which shows no message.
    const bool was_on = active.cmyk_proof;
    const QString refusal = set_session_cmyk_proof(active, on);
    // The refusal paths return before the actions are updated, so it is done here; the action
    // state then follows the unchanged session flag.
    if (!refusal.isEmpty()) {
        update_document_action_state();
        show_status_error(refusal);
        return;
    }
    const QString profile = QString::fromStdString(working_cmyk_space()->profile_description());
    if (on && !was_on) {
        statusBar()->showMessage(
            tr("CMYK Proof: the canvas shows the CMYK profile %1. Saving as JPEG, TIFF or PDF writes CMYK.").arg(profile),
            6000);
    } else if (!on && was_on) {
        statusBar()->showMessage(tr("RGB Color: saves are written in RGB again."), 4000);
    }
}

// Works in a fixed order: sessions lose their proof if there is no profile, then the view
// transform, the session transform and finally the canvases are set. `announce` governs just the
// success message; errors are shown either way.
void MainWindow::refresh_proof_display(bool announce) {
    const bool proof_colors = proof_colors_action_ != nullptr && proof_colors_action_->isChecked();
    const bool gamut_warning = gamut_warning_action_ != nullptr && gamut_warning_action_->isChecked();
    // One space is used for the whole pass, so that the checks and both transforms agree on the
    // profile.
    const std::shared_ptr<const CmykWorkingSpace> space = working_cmyk_space();
    const std::vector<std::int64_t> ids = session_store().ids();

    bool any_proof = false;
    if (!space->has_profile()) {
        bool cleared = false;
        for (const std::int64_t id : ids) {
            if (DocumentSession* each = session_store().find_by_id(id); each != nullptr && each->cmyk_proof) {
                each->cmyk_proof = false;
                each->cmyk_rgb_save_confirmed = false;
                cleared = true;
            }
        }
        if (cleared) {
            show_status_error(tr("CMYK Proof needs a CMYK profile and was turned off. Choose a profile in Preferences."));
        }
    }
    for (const std::int64_t id : ids) {
        if (const DocumentSession* each = session_store().find_by_id(id); each != nullptr && each->cmyk_proof) {
            any_proof = true;
        }
    }

    // Rebuilt on each call, unlike the session transform below, which is kept while its inputs are
    // the same.
    view_proof_transform_.reset();
    if (proof_colors || gamut_warning) {
        view_proof_transform_ = CmykProofTransform::create(space, proof_colors, gamut_warning);
        if (view_proof_transform_ == nullptr) {
            // Signals are blocked so that unchecking the toggles does not run their handlers in
            // the middle of this pass.
            for (QAction* toggle : {proof_colors_action_, gamut_warning_action_}) {
                if (toggle != nullptr) {
                    const QSignalBlocker blocker(toggle);
                    toggle->setChecked(false);
                }
            }
            show_status_error(tr("Proof Colors and Gamut Warning need a CMYK profile. Choose one in Preferences."));
        } else if (announce) {
            statusBar()->showMessage(tr("Canvas view uses the CMYK profile %1. Documents and exports are unchanged.")
                                         .arg(QString::fromStdString(space->profile_description())),
                                     6000);
        }
    }

    // The local flag keeps the value read at the top even when the toggle has just been unchecked,
    // so the transform is tested too.
    const bool session_gamut = gamut_warning && view_proof_transform_ != nullptr;
    if (!any_proof) {
        session_proof_transform_.reset();
        session_proof_space_.reset();
    } else if (proof_colors && view_proof_transform_ != nullptr) {
        // Proof Colors already gives the view a proofing transform with the same gamut setting, so
        // the sessions share it. Clearing the space makes the next unshared pass build a new one,
        // because null differs from the current space.
        session_proof_transform_ = view_proof_transform_;
        session_proof_space_.reset();
    } else if (session_proof_transform_ == nullptr || session_proof_space_ != space ||
               session_proof_gamut_warning_ != session_gamut) {
        // Reached when there is no transform yet, or when the space or the gamut setting has
        // changed. Spaces are compared by pointer, not by content.
        session_proof_transform_ = CmykProofTransform::create(space, true, session_gamut);
        session_proof_space_ = space;
        session_proof_gamut_warning_ = session_gamut;
    }

    for (const std::int64_t id : ids) {
        if (const DocumentSession* each = session_store().find_by_id(id); each != nullptr && each->canvas != nullptr) {
            each->canvas->set_proof_display_transform(proof_transform_for(each->canvas));
        }
    }
    update_document_action_state();
}

// A null canvas, or one that belongs to no session, gets the view transform, which is itself null
// while both toggles are off.
std::shared_ptr<const CmykProofTransform> MainWindow::proof_transform_for(const CanvasWidget* canvas) const {
    const DocumentSession* owner = canvas == nullptr ? nullptr : session_store().find_by_canvas(canvas);
    return owner != nullptr && owner->cmyk_proof ? session_proof_transform_ : view_proof_transform_;
}

}  // namespace velmor::ui
