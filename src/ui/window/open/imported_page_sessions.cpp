// Documents beyond the first of one load (further TIFF pages opened as
// documents, further PDF pages) and the images taken from a PDF, each
// opened as a session of its own behind an open progress.

#include <QFileInfo>
#include <QStatusBar>

#include <optional>
#include <utility>
#include <vector>

#include "core/model/bit_depth.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/open/open_file_filter.h"
#include "ui/open/open_finishing.h"
#include "ui/session/document_session.h"
#include "ui/shell/open_records.h"
#include "ui/shell/theme_events.h"
#include "ui/window/color_panel/palette_adoption.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Compares whole text, so pages that fail in the same way add one line to the list instead of one
// each. Empty notes are dropped, which lets callers pass on a result without checking it.
void add_note_once(QList<QString>& notes, const QString& note) {
    if (!note.isEmpty() && !notes.contains(note)) {
        notes.append(note);
    }
}

// The window's running open progress, or one made for this call.
class ProgressScope {
public:
    // Title, name, object name and delay matter only when no progress is running; otherwise the
    // running one keeps its own. The pointer is read after the emplace, so a progress made here is
    // reached through the window just like one that was already there.
    ProgressScope(MainWindow& window, const QString& title, const QString& name, const char* object_name,
                  int delay_ms) {
        if (window.current_open_progress() == nullptr) {
            own_.emplace(window, title, name, QString::fromLatin1(object_name), delay_ms);
        }
        progress_ = window.current_open_progress();
    }
    MainWindow::OpenProgress& operator*() const { return *progress_; }
    MainWindow::OpenProgress* operator->() const { return progress_; }

private:
    // Filled only when this scope made the progress, so leaving the scope ends that one, while a
    // borrowed progress stays with whoever opened it.
    std::optional<MainWindow::OpenProgress> own_;
    MainWindow::OpenProgress* progress_ = nullptr;
};

}  // namespace

// Mode 3 returns before the depth step, so `depth` has no effect on it; if the palette conversion
// fails, the document stays as it is and a note says so. Other modes convert only when the depth
// differs from the one asked for.
void MainWindow::finish_imported_pdf_document(Document& document, PdfImportColorMode color_mode, BitDepth depth,
                                              QList<QString>& notes) {
    if (color_mode == 3) {
        if (!convert_imported_document_to_palette(*this, document)) {
            add_note_once(notes, tr("The pages stayed RGB: Indexed color needs flattened 8-bit pages."));
        }
        return;
    }
    if (document.color_state().depth != depth) {
        // The window may have no open progress here, so the step text is optional while the
        // conversion is not. This step replaces the page count the caller had set.
        if (OpenProgress* progress = current_open_progress()) {
            progress->set_step(tr("Converting the bit depth..."), 0, 0);
            progress->pump();
        }
        convert_document_depth(document, depth);
    }
}

// Opens every page behind the current document and leaves the document that was active at the
// start in front. An empty `depth` means the pages are opened without the palette or depth step.
void MainWindow::open_extra_imported_page_sessions(const QString& file_name, std::vector<PdfImportedDocument> pages,
                                                   PdfImportColorMode color_mode, std::optional<BitDepth> depth,
                                                   QList<QString>& notes) {
    if (pages.empty()) {
        return;
    }
    // Each pump runs queued events, which may close the window or begin its teardown. The guard is
    // therefore tested after every pump and add, and before `tearing_down_`, which is itself a
    // member of the window.
    const QPointer<MainWindow> self(this);
    const DocumentSession* active = has_active_document() ? &session() : nullptr;
    // The id is kept instead of the pointer because the session may be gone once events have run;
    // it stays 0 when no document was active.
    const std::int64_t active_id = active != nullptr ? active->id : 0;
    ProgressScope progress(*this, tr("Opening %1"), file_name, "pdfPagesProgressDialog", 0);
    // The first page is already open, so it counts in the total but not in `pages`. With three
    // extra pages the total is 4, the texts run from page 2 to page 4, and the bar stands at 1, 2
    // and 3 before the closing step sets it to 4.
    const int total = static_cast<int>(pages.size()) + 1;
    int page_number = 2;
    for (PdfImportedDocument& page : pages) {
        const QString step = tr("Opening page %1 of %2...").arg(page_number).arg(total);
        progress->set_step(step, page_number - 1, total);
        progress->pump();
        if (self == nullptr || tearing_down_) {
            return;
        }
        if (depth) {
            finish_imported_pdf_document(page.document, color_mode, *depth, notes);
            // Finishing may have put its own text and a 0 of 0 range in the progress, so the page
            // step is set again.
            progress->set_step(step, page_number - 1, total);
        }
        // Must be read before the add, as it is the id the new session is later looked up by.
        const std::int64_t new_id = next_session_id_;
        add_document_session(std::move(page.document), tr("%1 - %2").arg(file_name, page.name), QString(),
                             tr("Open"), SessionActivation::background, {});
        if (self == nullptr || tearing_down_) {
            return;
        }
        if (color_mode == 2) {
            if (DocumentSession* added = session_with_id(new_id)) {
                add_note_once(notes, set_session_cmyk_proof(*added, true));
            }
        }
        progress->pump();
        if (self == nullptr || tearing_down_) {
            return;
        }
        ++page_number;
    }
    const QString last = tr("Opening page %1 of %2...").arg(total).arg(total);
    progress->set_step(last, total, total);
    // Events handled during the loop may have changed the active document. Activation is skipped
    // when the earlier document is still in front or has been closed.
    if (DocumentSession* earlier = session_with_id(active_id);
        earlier != nullptr && (!has_active_document() || session().id != active_id)) {
        activate_document_session(*earlier);
    }
}

// The first image becomes the active document and carries the import notes; the others open in the
// background. A window going away during the loop ends the call before the recent-file entry and
// the notices.
void MainWindow::open_imported_pdf_images(const QString& path, std::vector<PdfImportedImage> images,
                                          QList<QString> notes) {
    if (images.empty()) {
        return;
    }
    const QPointer<MainWindow> self(this);
    const QString file_name = QFileInfo(path).fileName();
    std::int64_t first_id = 0;
    {
        // The enclosing block ends a progress made here before the sound event and the notices
        // popup, so the popup does not appear over it.
        ProgressScope progress(*this, tr("Opening %1"), file_name, "pdfImagesProgressDialog", -1);
        const int count = static_cast<int>(images.size());
        for (int index = 0; index < count; ++index) {
            PdfImportedImage& image = images[static_cast<std::size_t>(index)];
            progress->set_step(tr("Opening image %1 of %2...").arg(index + 1).arg(count), index, count);
            const std::int64_t new_id = next_session_id_;
            // Copied so that the callback holds its own value and does not refer to the image
            // being moved from.
            const QString extension = image.extension;
            add_document_session(std::move(image.document), image.name, QString(), tr("Open"),
                                 index == 0 ? SessionActivation::activate : SessionActivation::background,
                                 [extension](DocumentSession& added) {
                                     added.save_as_extension = extension;
                                     added.saved_revision = -1;
                                 });
            if (self == nullptr || tearing_down_) {
                return;
            }
            if (index == 0) {
                if (DocumentSession* first = session_with_id(new_id)) {
                    first->import_notes = notes;
                    if (first->canvas != nullptr) {
                        first->canvas->fit_to_view_without_enlarging();
                    }
                    first_id = new_id;
                }
            }
            progress->pump();
            if (self == nullptr || tearing_down_) {
                return;
            }
        }
        if (DocumentSession* first = session_with_id(first_id);
            first != nullptr && (!has_active_document() || session().id != first_id)) {
            activate_document_session(*first);
        }
    }
    update_undo_redo_actions();
    if (has_active_document()) {
        fire_theme_event(ThemeSoundEvent::DocumentOpened, {{QStringLiteral("width"), document().width()},
                                                           {QStringLiteral("height"), document().height()}});
    }
    // The recent entry is the PDF itself; the image sessions are added with an empty path.
    add_recent_file(path);
    const bool unattended = unattended_automation();
    if (!unattended) {
        remember_open_directory_for_path(path);
    }
    if (notes.isEmpty()) {
        statusBar()->clearMessage();
        return;
    }
    // Looked up again because the first session may have been closed while events ran.
    if (DocumentSession* first = session_with_id(first_id)) {
        set_session_import_status_note(*first, notes);
    }
    // An unattended run stops at the first test and shows no popup. The batch note is dropped only
    // when the popup call returns true, and otherwise stays.
    if (!unattended && show_import_notices_popup(this, file_name, notes, false)) {
        forget_open_batch_import_note(first_id);
    }
}

}  // namespace velmor::ui
