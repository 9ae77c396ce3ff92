#pragma once

// A path turned into a loaded document while the window stays live: the
// questions asked before the read (the multi-page TIFF question), the read
// itself on a worker thread behind a window-modal Opening dialog, and the
// page-note fix-ups after it. The GUI thread waits in short slices so that
// input and queued calls keep running; callers must therefore re-check the
// window and sessions they hold once a load returns.
//
// GUI thread only, except the worker loader, which runs on the worker.

#include <QString>

#include <functional>
#include <optional>

#include "ui/shell/open_records.h"

class QWidget;

namespace velmor::ui {

// Empty means the user cancelled a question, never that the read failed.
// Throws the reader's failure again on the GUI thread, and std::system_error
// "thread constructor failed" when no worker can start.
[[nodiscard]] std::optional<OpenDocumentResult> load_document_interactive(QWidget* parent, const QString& path,
                                                                          bool interactive, bool prompts_allowed,
                                                                          const PdfImportDialogStart* start);
// One attempt, without the questions that follow a read. The window-modal
// "openProgressDialog" appears once the read has taken the open-progress
// delay (MainWindow::open_progress_delay_ms), never for an unattended open.
[[nodiscard]] std::optional<OpenDocumentResult> load_document_interactive_once(QWidget* parent, const QString& path,
                                                                               bool interactive, bool prompts_allowed,
                                                                               const PdfImportDialogStart* start);

// What the worker runs; load_document_from_path unless replaced. Replacing it
// is how a slow read is staged (an empty function restores the reader).
using WorkerDocumentLoader = std::function<OpenDocumentResult(const QString& path, TiffPagesChoice pages,
                                                              bool ask_rgb_profile_conversion)>;
void set_worker_document_loader(WorkerDocumentLoader loader);

// Runs `work` on a new detached thread and waits for it: at most 15 ms on the
// result, then at most 15 ms of event processing, again until it is done.
// `tick` runs on the GUI thread after every slice. The worker's exception is
// thrown again here.
void run_on_worker_and_wait(std::function<void()> work, const std::function<void()>& tick = {});

}  // namespace velmor::ui
