// The open road in the window: the File > Open command, the one path by
// which a file becomes a session, open batches that hold the opened files'
// questions until every file is in, and the delayed open progress.
//
// A load processes events while its worker reads, so a queued call may
// close a session or the window meanwhile: the road holds the window by a
// guarded pointer and sessions by id, and a gone target ends it quietly.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMetaObject>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>

#include <atomic>
#include <cstdio>
#include <exception>
#include <optional>
#include <utility>

#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/ui_profile.h"
#include "ui/open/cmyk_open_notice.h"
#include "ui/open/open_file_filter.h"
#include "ui/open/open_finishing.h"
#include "ui/open/psd_compatibility_report.h"
#include "ui/save/document_save_coordinator.h"
#include "ui/session/document_session.h"
#include "ui/shell/open_failure_messages.h"
#include "ui/shell/open_records.h"
#include "ui/shell/preferences.h"
#include "ui/shell/theme_events.h"
#include "ui/window/color_panel/palette_adoption.h"
#include "ui/window/main_window.h"
#include "ui/window/watermarks/watermark_commands.h"
#include "ui/window/ocr/imported_pdf_page_recognition.h"
#include "ui/window/open/af_image_layers.h"
#include "ui/window/open/interactive_loading.h"
#include "ui/window/open/painted_gimp_text.h"
#include "ui/window/pdf/pdf_page_image_layers.h"
#include "ui/window/pdf/pdf_page_merge.h"
#include "ui/window/script_run_control.h"
#include "ui/text/imported_psd_text.h"
#include "ui/text/imported_text_layers.h"

namespace velmor::ui {

namespace {

// The delay keeps quick opens free of a flashing dialog. The other two limit the cost of pumping:
// events get about 15 ms at a time and a throttled pump waits 32 ms after the last one, so event
// handling takes roughly a third of the time at most.
constexpr int kDefaultOpenProgressDelayMs = 400;
constexpr int kPumpSliceMs = 15;
constexpr int kPumpThrottleMs = 32;

// One value for the whole process, shared by all windows; -1 means that no override is set. Being
// a local static, it is initialised on first use.
std::atomic<int>& open_progress_delay_override() {
    static std::atomic<int> delay{-1};
    return delay;
}

}  // namespace

// ---- Open progress.

int MainWindow::open_progress_delay_ms() {
    // Zero is a real override and shows the dialog at the first chance; only a negative value
    // falls back to the default.
    const int delay = open_progress_delay_override().load();
    return delay >= 0 ? delay : kDefaultOpenProgressDelayMs;
}

// Any negative argument is stored as -1 and so removes the override.
void MainWindow::set_open_progress_delay_ms(int delay_ms) {
    open_progress_delay_override().store(delay_ms < 0 ? -1 : delay_ms);
}

// Progress objects nest. The constructor notes the window's current one in previous_ and takes its
// place, and the destructor puts it back, so they must end in the reverse order of their creation.
// A negative delay takes the window-wide one. No dialog is made here; that waits for
// synchronise_dialog.
MainWindow::OpenProgress::OpenProgress(MainWindow& window, QString title_pattern, QString name, QString object_name,
                                       int delay_ms)
    : window_(window),
      title_pattern_(std::move(title_pattern)),
      name_(std::move(name)),
      object_name_(std::move(object_name)),
      delay_ms_(delay_ms < 0 ? open_progress_delay_ms() : delay_ms),
      previous_(window.current_open_progress_) {
    shown_timer_.start();
    pump_timer_.start();
    window_.current_open_progress_ = this;
}

MainWindow::OpenProgress::~OpenProgress() {
    if (dialog_ != nullptr) {
        dialog_->close();
    }
    // Gives the place back to the enclosing progress, or to none if this was the outermost.
    window_.current_open_progress_ = previous_;
    delete dialog_.data();
}

// Records the step and lets the dialog follow. Negative numbers become 0, and a count of 0 gives
// the dialog an empty range, which Qt draws as a busy indicator.
void MainWindow::OpenProgress::set_step(const QString& text, int index, int count) {
    step_text_ = text;
    step_index_ = std::max(index, 0);
    step_count_ = std::max(count, 0);
    // Repeated calls for one step are logged once: texts A, A, B leave A, B. A text that returns
    // after another is logged again.
    QList<QString>& steps = window_.open_progress_stats_.steps;
    if (steps.isEmpty() || steps.last() != text) {
        steps.append(text);
    }
    synchronise_dialog();
}

// Creates the dialog once it is due and then brings button, label and range in line with the
// fields. set_step, pump and set_cancellable all come through here, so the dialog can appear at
// any of these calls but never by itself: work that makes none of them shows nothing, however long
// it takes.
void MainWindow::OpenProgress::synchronise_dialog() {
    if (dialog_ == nullptr && !step_text_.isEmpty() && shown_timer_.elapsed() >= delay_ms_ &&
        !window_.unattended_automation()) {
        auto* dialog = new QProgressDialog(step_text_, QString(), 0, step_count_, &window_);
        dialog->setObjectName(object_name_);
        set_progress_dialog_title(*dialog, title_pattern_, name_);
        dialog->setWindowModality(Qt::WindowModal);
        // The waiting time has already passed by delay_ms_, so Qt's own delay before showing is
        // switched off.
        dialog->setMinimumDuration(0);
        dialog->setCancelButton(nullptr);
        // Without these two, reaching the maximum would reset and hide the dialog, although
        // further steps may follow.
        dialog->setAutoClose(false);
        dialog->setAutoReset(false);
        // Cancel only raises the flag; the dialog's own cancel would hide and reset it.
        QObject::disconnect(dialog, &QProgressDialog::canceled, dialog, &QProgressDialog::cancel);
        // The dialog is the context object, so the connection ends with it, and the destructor
        // deletes the dialog before this object goes. Closing the dialog also emits canceled;
        // assigning cancellable_ makes that count only while cancelling is allowed.
        QObject::connect(dialog, &QProgressDialog::canceled, dialog, [this] { cancelled_ = cancellable_; });
        remember_dialog_position(*dialog);
        dialog->show();
        dialog_ = dialog;
        window_.open_progress_stats_.dialogs.append(object_name_);
    }
    if (dialog_ == nullptr) {
        return;
    }
    // The dialog itself is asked whether it has a button, so no extra flag can drift from what is
    // shown. The button is changed only when that differs from cancellable_.
    const bool has_button = dialog_->findChild<QPushButton*>() != nullptr;
    if (cancellable_ != has_button) {
        if (cancellable_) {
            dialog_->setCancelButtonText(QObject::tr("Cancel"));
        } else {
            dialog_->setCancelButton(nullptr);
        }
    }
    if (dialog_->labelText() != step_text_) {
        dialog_->setLabelText(step_text_);
    }
    if (dialog_->maximum() != step_count_) {
        dialog_->setRange(0, step_count_);
    }
}

// Updates the dialog and lets waiting events run for a short slice. Queued calls can run here too,
// so after a pump the caller must expect that sessions or the window may have gone.
void MainWindow::OpenProgress::pump() {
    synchronise_dialog();
    if (dialog_ != nullptr && step_count_ > 0) {
        const int value = std::min(step_index_, step_count_);
        // setValue on a modal progress dialog processes events by itself, so it is called only
        // when the value really changes.
        if (dialog_->value() != value) {
            dialog_->setValue(value);
        }
    }
    // User input is let in only when there is a visible Cancel button to press. Otherwise clicks
    // and keys stay queued and cannot start another command in the middle of the open.
    const QEventLoop::ProcessEventsFlags flags =
        cancellable_ && visible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
    QCoreApplication::processEvents(flags, kPumpSliceMs);
    // Restarted after the events have run, so their own duration does not count towards the pause
    // before the next throttled pump.
    pump_timer_.restart();
}

void MainWindow::OpenProgress::pump_throttled() {
    if (pump_timer_.elapsed() >= kPumpThrottleMs) {
        pump();
    }
}

void MainWindow::OpenProgress::set_cancellable(bool cancellable) {
    cancellable_ = cancellable;
    // Allowing cancel starts with a clean flag, so a press from an earlier stage does not stop
    // this one. Disallowing it keeps the flag, and the caller can still read that a cancel was
    // requested.
    if (cancellable) {
        cancelled_ = false;
    }
    synchronise_dialog();
}

bool MainWindow::OpenProgress::visible() const {
    return dialog_ != nullptr && dialog_->isVisible();
}

// ---- Open command and batches.

void MainWindow::open_document() {
    if (preview_dialog_edit_locked()) {
        (void)show_preview_dialog_edit_lock_message();
        return;
    }
    QString filter = remembered_open_filter();
    QString folder;
    const QStringList paths = get_open_file_names(this, tr("Open"), last_open_directory(), open_file_filter(), &filter,
                                                  QStringLiteral("openFileDialog"), FilterNameDetails::Hide, &folder);
    // After a choice only the filter is stored here, because open_document_path stores the folder
    // for files that opened. After a cancelled dialog the folder browsed to is kept instead.
    if (!paths.isEmpty()) {
        remember_open_filter(filter);
    } else {
        remember_open_directory(folder);
    }
    // Opening a file processes events and may destroy the window, so the loop tests this guarded
    // pointer before it touches a member again.
    const QPointer<MainWindow> self(this);
    // Holds back the questions of the individual files until all chosen files are in. The depth
    // raised here has to be lowered on the normal way out and when an exception passes.
    begin_open_batch();
    try {
        for (const QString& path : paths) {
            open_document_path(path, OpenExisting::Activate, PdfOpen::AllowViewer, TemplateOpen::AsUntitled);
            // With the window gone there is no batch left to end, and calling end_open_batch would
            // reach into a destroyed object.
            if (self == nullptr || tearing_down_) {
                return;
            }
        }
    } catch (...) {
        end_open_batch();
        throw;
    }
    end_open_batch();
}

// Batches nest, and only the end of the outermost one has an effect. If questions are held, the
// import note waits: the questions run in a batch of their own, and its end comes back here with
// the list empty and shows the note.
void MainWindow::end_open_batch() {
    if (open_batch_depth_ > 0) {
        --open_batch_depth_;
        if (open_batch_depth_ > 0) {
            return;
        }
    }
    if (held_open_prompts_.empty()) {
        show_open_batch_import_note();
        return;
    }
    // The member is emptied before the call is queued, so questions that arrive later form a new
    // list. The shared pointer lets the lambda, whose captures are constant, still move the list
    // out. Queuing makes the questions start after the callers have returned, and the call is
    // dropped if the window is destroyed first.
    auto held = std::make_shared<HeldOpenPrompts>(std::exchange(held_open_prompts_, {}));
    QMetaObject::invokeMethod(
        this, [this, held] { run_held_open_prompts(std::move(*held)); }, Qt::QueuedConnection);
}

// Outside a batch the question is queued and its session id is not used; inside one it is held
// with the id, so that the right document can be brought forward before it is asked.
void MainWindow::run_or_hold_open_prompts(std::int64_t session_id, std::function<void()> prompt) {
    if (open_batch_depth_ < 1) {
        QMetaObject::invokeMethod(this, std::move(prompt), Qt::QueuedConnection);
        return;
    }
    held_open_prompts_.emplace_back(session_id, std::move(prompt));
}

// Asks the held questions in the order they came, each with its own document active, and then
// returns to the document that was active before. A batch is open meanwhile, so questions raised
// by these questions are held for another round instead of cutting in.
void MainWindow::run_held_open_prompts(HeldOpenPrompts prompts) {
    if (tearing_down_) {
        return;
    }
    begin_open_batch();
    // The destructor ends the batch on a normal exit and also when a prompt throws, so the depth
    // cannot stay raised and hold back later questions.
    struct BatchEnd {
        MainWindow& window;
        ~BatchEnd() { window.end_open_batch(); }
    } batch_end{*this};
    const std::int64_t active_before = has_active_document() ? session().id : 0;
    bool switched = false;
    for (auto& [id, prompt] : prompts) {
        DocumentSession* target = session_with_id(id);
        // An earlier question or a user action may have closed this session; its question then has
        // no subject and is dropped.
        if (target == nullptr) {
            continue;
        }
        if (!has_active_document() || session().id != id) {
            activate_document_session(*target);
            switched = true;
        }
        prompt();
    }
    // Skipped when no switch was made. With files 1, 2 and 3 opened and 3 active, questions for
    // all three end on 3 and nothing more is needed; if only 1 had a question, 3 is activated
    // again here.
    if (switched) {
        DocumentSession* before = session_with_id(active_before);
        if (before != nullptr && (!has_active_document() || session().id != active_before)) {
            activate_document_session(*before);
        }
    }
}

bool MainWindow::open_pdf_viewer(const QString& path) {
    (void)path;
    return false;
}

// ---- Import status notes.

void MainWindow::set_session_import_status_note(DocumentSession& session, const QList<QString>& notes) {
    // An empty list removes the stored note, so a session does not keep showing one that no longer
    // holds.
    if (notes.isEmpty()) {
        session.import_status_note.clear();
        return;
    }
    // The status bar has room for one line, so the first note stands for all: three notes give the
    // first followed by "(+2 more import note(s))".
    session.import_status_note = notes.size() == 1
                                     ? notes.first()
                                     : notes.first() + tr(" (+%n more import note(s))", nullptr,
                                                          static_cast<int>(notes.size() - 1));
    // During a batch the session id is noted, once, and the text stays in the session. Showing it
    // now would let each file's note replace the one before.
    if (open_batch_depth_ > 0) {
        if (std::find(open_batch_import_notes_.begin(), open_batch_import_notes_.end(), session.id) ==
            open_batch_import_notes_.end()) {
            open_batch_import_notes_.push_back(session.id);
        }
        return;
    }
    // The parameter hides the member function of the same name, hence this->session(). A session
    // in the background keeps its note without touching the status bar.
    if (has_active_document() && this->session().id == session.id) {
        statusBar()->showMessage(session.import_status_note);
    }
}

void MainWindow::forget_open_batch_import_note(std::int64_t session_id) {
    std::erase(open_batch_import_notes_, session_id);
}

// Sums up the notes of a finished batch in one status line. The ids are taken out first, so a note
// is not shown again by the next batch; sessions closed since, or whose note was cleared, are
// passed over.
void MainWindow::show_open_batch_import_note() {
    const std::vector<std::int64_t> ids = std::exchange(open_batch_import_notes_, {});
    std::vector<DocumentSession*> noted;
    for (const std::int64_t id : ids) {
        DocumentSession* each = session_with_id(id);
        if (each != nullptr && !each->import_status_note.isEmpty()) {
            noted.push_back(each);
        }
    }
    if (noted.empty()) {
        return;
    }
    // The active document shows a note that did not come from this batch, and a message about
    // other files would cover it.
    if (has_active_document() && !session().import_status_note.isEmpty() &&
        std::find(noted.begin(), noted.end(), &session()) == noted.end()) {
        return;
    }
    // A message already in the status bar goes first; the notes remain stored in their sessions.
    if (!statusBar()->currentMessage().isEmpty()) {
        return;
    }
    const DocumentSession& first = *noted.front();
    // Both values go into one arg() call, so a percent sign with a digit in a file title is not
    // replaced by the note. With three noted files the text names the first and adds "(+2 more
    // file(s) with import notes)".
    QString text = tr("%1: %2").arg(first.title.isEmpty() ? tr("Untitled") : first.title, first.import_status_note);
    if (noted.size() > 1) {
        text += tr(" (+%n more file(s) with import notes)", nullptr, static_cast<int>(noted.size() - 1));
    }
    statusBar()->showMessage(text);
}

// ---- Opening one path.

void MainWindow::open_document_path(const QString& path, OpenExisting existing, PdfOpen pdf,
                                    TemplateOpen templates) {
    (void)pdf;  // no PDF viewer exists, so no file is ever routed to one
    if (preview_dialog_edit_locked()) {
        (void)show_preview_dialog_edit_lock_message();
        return;
    }
    // Cleared at the start, so that after a successful open no reason from an earlier failure
    // remains.
    last_open_failure_.clear();
    const QFileInfo info(path);
    // Both must hold: the caller wants templates as untitled documents, and the extension is a
    // template's. With another TemplateOpen value a template file is opened under its own path
    // like any document.
    const bool is_template =
        templates == TemplateOpen::AsUntitled && is_photoshop_template_extension(info.suffix().toLower());

    // A file that is already open is brought forward instead of being read twice. Templates are
    // exempt, because each open makes a new untitled document.
    if (existing == OpenExisting::Activate && !is_template) {
        if (DocumentSession* open = session_for_file_path(session_store(), path); open != nullptr) {
            bool ask = changed_file_prompt_allowed() && session_file_changed_on_disk(*open);
            if (ask) {
                // Another session may already show what the file holds now.
                if (DocumentSession* matching = session_matching_disk(*open); matching != nullptr) {
                    open = matching;
                    ask = false;
                }
            }
            // Only the id goes into the question, since by the time it is asked the session may
            // have been closed. The name is copied before the activation for the same reason of
            // not leaning on the pointer later.
            const std::int64_t open_id = open->id;
            const QString shown_name = QFileInfo(open->file_path).fileName();
            activate_document_session(*open);
            add_recent_file(path);
            statusBar()->showMessage(tr("%1 is already open").arg(shown_name));
            if (ask) {
                const QPointer<MainWindow> self(this);
                run_or_hold_open_prompts(open_id, [self, open_id] {
                    if (self != nullptr && !self->tearing_down_) {
                        self->ask_to_reload_changed_file(open_id);
                    }
                });
            }
            return;
        }
    }

    const bool unattended = unattended_automation();
    const bool photoshop_file = is_photoshop_document_extension(info.suffix().toLower());
    // Off unless switched on in the settings, and limited to Photoshop documents opened with
    // someone present.
    const bool compatibility_report =
        !unattended && photoshop_file &&
        app_settings().value(QStringLiteral("imports/showPsdWarningsAndInfo"), false).toBool();
    const ScriptRunControl* run = existing_script_run_control();
    const bool script_active = run != nullptr && run->run_active();
    // A running script suppresses questions during the load, except while it pauses for manual
    // edits.
    const bool prompts_allowed = !script_active || run->manual_edit_pause();
    const QPointer<MainWindow> self(this);
    // A window that was never shown is not visible after the load either, so being hidden counts
    // as closed only if it was visible before.
    const bool was_visible = isVisible();
    // Stays 0 until the session exists. The catch block reads it to tell a failed open from a
    // problem that came after a successful one.
    std::int64_t added_id = 0;

    try {
        const PdfImportDialogStart start;
        // Taken before the file is read: a change made during the read then leaves the session
        // with the older stamp, and the difference can still be noticed. A template has no stamp
        // because its session has no file.
        const std::optional<FileStamp> stamp = is_template ? std::nullopt : file_stamp(path);
        std::optional<OpenDocumentResult> loaded =
            load_document_interactive(this, path, !unattended, prompts_allowed, &start);
        // Events ran during the read: a window closed or going meanwhile
        // is no target any more.
        if (self == nullptr || tearing_down_ || (was_visible && !isVisible())) {
            return;
        }
        // No result and no exception means there is nothing to add; the open ends without a
        // message from here.
        if (!loaded) {
            return;
        }
        OpenDocumentResult& result = *loaded;
        // Reset after the read, so the statistics cover the progress shown for the steps below.
        open_progress_stats_ = OpenProgressStats{};
        // PDF images take a separate road, and nothing below applies to them.
        if (!result.pdf_images.empty()) {
            open_imported_pdf_images(path, std::move(result.pdf_images), result.notes);
            return;
        }
        // Held in an optional so that it can be ended by hand once the pages are in, before any
        // question appears.
        std::optional<OpenProgress> import_progress;
        // The time already waited counts. With the default of 400 ms, a wait of 650 ms gives a
        // delay of 0 and the dialog comes at once; after 120 ms a fresh 400 ms begins.
        if (result.is_pdf_import) {
            import_progress.emplace(*this, QObject::tr("Import PDF - %1"), result.file_name,
                                    QStringLiteral("pdfPageImagesProgressDialog"),
                                    result.pdf_wait_ms >= open_progress_delay_ms() ? 0 : open_progress_delay_ms());
        }
        render_pending_imported_text_layers(result.document);
        render_imported_pdf_pages(*this, result.document, result.extra_documents, result.pdf_pages_merge,
                                  &result.notes);
        // Recognition runs before the merge, while the pages are still given as separate
        // documents.
        if (result.text_recognition) {
            recognize_imported_pdf_pages(*this, result.document, result.extra_documents, *result.text_recognition,
                                         result.notes);
        }
        if (result.pdf_pages_merge != 0) {
            QElapsedTimer merge_timer;
            merge_timer.start();
            merge_imported_pdf_pages(*this, result.document, result.first_page_name, result.extra_documents,
                                     result.pdf_pages_merge, result.pdf_merge_flag);
            log_ui_profile("pdf_merge.total", static_cast<double>(merge_timer.nsecsElapsed()) / 1e6);
        }

        // Three cases. A template "card.v2.psdt" is titled "card.v2" and gets no path, so the
        // session is not tied to the template file. A file with further documents left at this
        // point is titled by file and first page, such as "plan.pdf - Page 1". Anything else
        // carries its file name.
        QString title = result.file_name;
        QString session_path = path;
        if (is_template) {
            title = info.completeBaseName();
            session_path.clear();
        } else if (!result.extra_documents.empty() && !result.first_page_name.isEmpty()) {
            title = tr("%1 - %2").arg(result.file_name, result.first_page_name);
        }
        // Placed images of an Affinity file may become pixel layers before
        // the session exists; the question runs events, so look again after.
        if (!unattended && prompts_allowed && is_affinity_document_path(path)) {
            maybe_convert_af_image_layers(result.document);
            if (self == nullptr || tearing_down_) {
                return;
            }
        }
        finish_read_document_text(result.document);
        // The id is read ahead because the pointer to the new session is found by it afterwards.
        // Nothing that could add another session may come between this line and the call. The call
        // also moves the document away, so later code must use opened->document.
        const std::int64_t new_id = next_session_id_;
        add_document_session(std::move(result.document), title, session_path, tr("Open"),
                             SessionActivation::activate, {});
        DocumentSession* opened = session_with_id(new_id);
        if (opened == nullptr) {
            return;
        }
        added_id = new_id;
        opened->file_stamp = stamp;
        opened->save_as_extension = result.suggested_extension;
        apply_opening_view(*opened);
        // The offer may run events, so the window and the session are tested again and the pointer
        // is fetched anew below; the old one could point to a closed session.
        maybe_offer_indexed_palette_adoption(*this, false);
        if (self == nullptr || tearing_down_ || session_with_id(new_id) == nullptr) {
            return;
        }
        opened = session_with_id(new_id);
        // From here there are two lists: `notes` feeds the status bar and the popup, while
        // opened->import_notes stays with the session and may hold more.
        QList<QString> notes = result.notes;
        opened->import_notes = notes;
        // Asking waits until the document is shown; a fixed choice applies now.
        const bool ask_painted_text = painted_gimp_text_question_pending(*this, *opened);
        if (!ask_painted_text) {
            (void)offer_painted_gimp_text_conversion(*this, *opened, opened->import_notes);
            // The conversion writes its lines into the session's list, so the working list is
            // copied again to include them.
            notes = opened->import_notes;
        }
        // Scripts read where a Photoshop document may differ among its import
        // notes; the report itself shows them to a person.
        if (photoshop_file) {
            for (const QString& warning : compatibility_warnings_for_document(opened->document)) {
                if (!opened->import_notes.contains(warning)) {
                    opened->import_notes.append(warning);
                }
            }
        }
        qsizetype remembered_count = notes.size();

        const bool automated = unattended || script_active;
        std::optional<CmykProofOpenNotice> cmyk_notice;
        // For a PDF the proof is switched on without a notice, and just a refusal is worth a note.
        // The setter returns an empty text on success and the reason otherwise.
        if (result.pdf_color_mode == 2) {
            const QString refusal = set_session_cmyk_proof(*opened, true);
            if (!refusal.isEmpty()) {
                notes.append(refusal);
            }
        } else if (result.source_was_cmyk) {
            const QString refusal = set_session_cmyk_proof(*opened, true);
            if (refusal.isEmpty()) {
                const psd::LayeredSaveColorMode mode = cmyk_proof_psd_save_color_mode(opened->document);
                // The same filter is applied to both lists, so what a person sees and what scripts
                // read do not contradict each other about the profile.
                const CmykOpenNotes kept = cmyk_open_notes_kept(automated, true);
                keep_cmyk_open_notes(notes, result.cmyk_open_profile, kept);
                keep_cmyk_open_notes(opened->import_notes, result.cmyk_open_profile, kept);
                // Counted again because the filter may have shortened the list.
                remembered_count = notes.size();
                if (kept == CmykOpenNotes::keep_all) {
                    // The longer explanation is added only when all notes are kept. PSD is named
                    // among the formats only if the save mode worked out for this document
                    // confirms it.
                    notes.append(mode.color_mode == 4
                                     ? tr("Opened in Image > Mode > CMYK Proof, so saving as PSD, JPEG, TIFF or PDF "
                                          "writes CMYK again")
                                     : tr("Opened in Image > Mode > CMYK Proof, so saving as JPEG, TIFF or PDF writes "
                                          "CMYK again"));
                    notes.append(tr("CMYK Proof is an emulation: Velmor edits in RGB and converts to CMYK through "
                                    "the color profile, so colors and ink numbers can differ slightly from a true "
                                    "CMYK editor"));
                }
                // Built now, while the profile and save mode are at hand, and shown later by the
                // prompts.
                cmyk_notice = cmyk_proof_open_notice_for(result.file_name, result.cmyk_open_profile, mode);
            } else if (result.cmyk_open_profile.from_photoshop_data) {
                notes.append(refusal);
            }
        }

        // Further pages or documents of the file open as sessions of their own.
        const std::optional<BitDepth> page_depth =
            result.is_pdf_import && (result.pdf_bit_depth == 8 || result.pdf_bit_depth == 16 ||
                                     result.pdf_bit_depth == 32)
                ? std::optional<BitDepth>(static_cast<BitDepth>(result.pdf_bit_depth))
                : std::nullopt;
        // Moves the further documents out of the result. A PDF depth other than 8, 16 or 32 is
        // passed on as no depth at all. The progress is still alive here, so it covers this work
        // as well.
        open_extra_imported_page_sessions(result.file_name, std::move(result.extra_documents), result.pdf_color_mode,
                                          page_depth, notes);
        import_progress.reset();
        if (self == nullptr || tearing_down_) {
            return;
        }

        update_undo_redo_actions();
        if (has_active_document()) {
            fire_theme_event(ThemeSoundEvent::DocumentOpened,
                             {{QStringLiteral("width"), document().width()},
                              {QStringLiteral("height"), document().height()}});
        }
        add_recent_file(path);
        // An unattended run must not change the folder in which a person's next Open dialog
        // starts.
        if (!unattended) {
            remember_open_directory_for_path(path);
        }
        start_open_watermark_check(*this, new_id);
        // Without notes the bar is cleared, which removes a message left from loading. With notes
        // the session is looked up again, because it may have been closed since.
        if (notes.isEmpty()) {
            statusBar()->clearMessage();
        } else if (DocumentSession* still = session_with_id(new_id)) {
            set_session_import_status_note(*still, notes);
        }

        const QList<QString> late_notes = remembered_count <= 0 ? notes
                                          : remembered_count >= notes.size()
                                              ? QList<QString>()
                                              : notes.mid(remembered_count);
        (void)late_notes;  // read by the questions that join the prompts later
        // With a person present the questions wait until the open has returned, or until the batch
        // ends. In unattended and script runs they are worked through at once, so that nothing is
        // left over when this function returns.
        const bool deferred = !unattended && !script_active;
        // Everything is captured by value because the lambda can run long after `result` and the
        // locals are gone. Window and session are held by guarded pointer and id and looked up
        // again after steps that may run events.
        auto prompts = [self, new_id, notes, file_name = result.file_name,
                        warning = result.photoshop_import_flag, page_notes = result.page_notes, cmyk_notice,
                        compatibility_report, ask_painted_text] {
            if (self == nullptr || self->tearing_down_) {
                return;
            }
            MainWindow& window = *self;
            if (window.session_with_id(new_id) == nullptr) {
                return;
            }
            QList<QString> painted_text_lines;
            if (ask_painted_text) {
                DocumentSession& shown = *window.session_with_id(new_id);
                painted_text_lines = offer_painted_gimp_text_conversion(window, shown, shown.import_notes);
                if (self == nullptr || self->tearing_down_ || window.session_with_id(new_id) == nullptr) {
                    return;
                }
            }
            const bool attended = !window.unattended_automation();
            // The popup shows the notes plus the new painted-text lines, without repeats and
            // without the page notes. Notes a, b with painted lines b, c and page note a give b,
            // c.
            if (attended) {
                QList<QString> popup = notes;
                for (const QString& line : painted_text_lines) {
                    if (!popup.contains(line)) {
                        popup.append(line);
                    }
                }
                for (const QString& excluded : page_notes) {
                    popup.removeAll(excluded);
                }
                // Once a popup has shown the notes, the batch summary in the status bar no longer
                // needs to mention this file.
                if (show_import_notices_popup(&window, file_name, popup, warning)) {
                    window.forget_open_batch_import_note(new_id);
                }
            }
            // The popup ran events, so the session may be gone by now. The last argument tells the
            // notice whether a person is present.
            if (cmyk_notice && window.session_with_id(new_id) != nullptr) {
                show_cmyk_proof_open_notice(&window, *cmyk_notice, !attended);
            }
            if (compatibility_report) {
                if (const DocumentSession* session = window.session_with_id(new_id)) {
                    show_compatibility_report(&window, session->document, file_name);
                }
            }
            // Both dialogs work on the active document, so each is tied to this session being
            // active. The test is repeated for the second because the first may have led to
            // another document or closed this one.
            if (window.has_active_document() && window.session().id == new_id) {
                window.show_missing_linked_files_dialog(true);
            }
            if (window.has_active_document() && window.session().id == new_id) {
                window.show_resolve_missing_fonts_dialog(true);
            }
        };
        if (deferred) {
            run_or_hold_open_prompts(new_id, std::move(prompts));
        } else {
            prompts();
        }
    } catch (const std::exception& error) {
        // Comes before anything else in the handler, since the exception may arrive after the
        // window was closed during the load.
        if (self == nullptr || tearing_down_) {
            return;
        }
        const QString reason = translated_file_message(error.what());
        // Checked before last_open_failure_ is set, so a caller that reads this field does not
        // take a document that did open for a failed one.
        if (added_id != 0) {
            // The session is in: the open succeeded, and what failed after is a warning.
            show_status_error(tr("Opened \"%1\" with a problem: %2").arg(info.fileName(), reason));
            return;
        }
        last_open_failure_ = reason;
        const QString native = QDir::toNativeSeparators(info.absoluteFilePath());
        // A message box would wait for an answer nobody gives, so automated runs get the reason on
        // the error stream instead.
        if (unattended || script_active) {
            std::fprintf(stderr, "Open failed: %s (%s)\n", reason.toUtf8().constData(), path.toUtf8().constData());
        } else {
            show_open_failed_message_box(this, reason, native);
        }
    }
}

}  // namespace velmor::ui
