// Interactive loading: the TIFF pages question, the worker read behind the
// Opening dialog and the page-note fix-ups.

#include "ui/window/open/interactive_loading.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QElapsedTimer>

#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "core/color/rgb_profile.h"
#include "core/process/work_cancel.h"
#include "formats/psd/layered_tiff.h"
#include "formats/psd/tiff_pages.h"
#include "formats/raw/camera_raw.h"
#include "ui/color_panel/convert_profile_dialog.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/open/document_loading.h"
#include "ui/open/network_link_servers.h"
#include "ui/open/open_finishing.h"
#include "ui/save/document_save_coordinator.h"
#include "ui/raw/raw_develop_dialog.h"
#include "ui/shell/color_preferences.h"
#include "ui/shell/open_records.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Used twice in each round of the wait, so a finished worker is noticed within about 30 ms unless
// an event handler or the tick takes longer.
constexpr int kWaitSliceMs = 15;

// Guards the replaceable loader below.
std::mutex& loader_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Call with loader_mutex() held; the reference gives direct access to the shared function object.
WorkerDocumentLoader& worker_loader() {
    static WorkerDocumentLoader loader;
    return loader;
}

// Returns a copy, so the lock is released before the read starts and a loader replaced during a
// read takes effect from the next one. An empty stored function falls back to
// load_document_from_path.
WorkerDocumentLoader current_worker_loader() {
    const std::lock_guard lock(loader_mutex());
    if (worker_loader()) {
        return worker_loader();
    }
    return [](const QString& path, TiffPagesChoice pages, bool ask) {
        return load_document_from_path(path, pages, ask);
    };
}

// Remembers how the page choice was made, because the notes shown after the read depend on it: a
// stored choice is explained to the user, an answer just given is not.
enum class PagesQuestion { none, stored, asked };

// Whether the file has two or more pages, found on a mapping so that a large
// TIFF is not read twice; any failure counts as no pages.
std::size_t probed_tiff_page_count(const QString& path) {
    QFile file(path);
    // An empty file is turned away here, before a mapping of zero bytes is tried.
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0) {
        return 0;
    }
    uchar* mapped = file.map(0, file.size());
    if (mapped == nullptr) {
        return 0;
    }
    // The span points into the mapping and is valid only until the unmap below, so nothing but the
    // count may leave this function.
    const std::span<const std::uint8_t> bytes(mapped, static_cast<std::size_t>(file.size()));
    std::size_t count = 0;
    try {
        // A TIFF with Photoshop layers counts as 0 pages, so it raises no pages question and is
        // read with the First choice.
        count = psd::tiff_has_photoshop_layers(bytes) ? 0 : psd::tiff_pages(bytes).size();
    } catch (const std::exception&) {
        count = 0;
    }
    file.unmap(mapped);
    return count;
}

// True when the person allows every listed server.
bool ask_network_file_layers(QWidget* parent, const QString& file_name, const QList<QString>& servers) {
    QStringList names;
    for (const QString& server : servers) {
        names.append(network_link_server_display_name(server));
    }
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("networkFileLayersPrompt"));
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(QObject::tr("Network Files"));
    box.setText(QObject::tr("%1 has file layers stored on %n network server(s): %2", nullptr, int(servers.size()))
                    .arg(file_name, names.join(QStringLiteral(", "))));
    box.setInformativeText(
        QObject::tr("Loading them connects Velmor to the server. Allow Velmor to open linked files there from now on?"));
    QPushButton* allow = box.addButton(QObject::tr("Allow Server"), QMessageBox::AcceptRole);
    allow->setObjectName(QStringLiteral("networkFileLayersAllowButton"));
    QPushButton* not_now = box.addButton(QObject::tr("Not Now"), QMessageBox::RejectRole);
    not_now->setObjectName(QStringLiteral("networkFileLayersNotNowButton"));
    // Enter picks Not Now, so a server is allowed only by a deliberate click.
    box.setDefaultButton(not_now);
    (void)exec_dialog(box);
    // Closing the box counts as Not Now. One answer covers all the servers listed.
    return box.clickedButton() == allow;
}

// Empty when the person cancelled.
std::optional<TiffPagesChoice> ask_tiff_pages(QWidget* parent, const QString& file_name, std::size_t pages) {
    // Two settings take part: "imports/tiffPagesTarget" holds the last answer and only preselects
    // a button, while "imports/tiffPagesOpen" makes later opens skip the question and is written
    // only when the check box is ticked.
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("tiffPagesMessageBox"));
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(QObject::tr("Multi-Page TIFF"));
    box.setText(QObject::tr("%1 holds %2 pages. How should Velmor open them?").arg(file_name).arg(pages));
    box.setInformativeText(
        QObject::tr("Pages as Layers puts every page on its own layer in one document, page 1 on top. Separate "
                    "Documents opens every page in its own tab."));
    QPushButton* layers = box.addButton(QObject::tr("Pages as Layers"), QMessageBox::AcceptRole);
    layers->setObjectName(QStringLiteral("tiffPagesLayersButton"));
    QPushButton* documents = box.addButton(QObject::tr("Separate Documents"), QMessageBox::AcceptRole);
    documents->setObjectName(QStringLiteral("tiffPagesDocumentsButton"));
    QPushButton* first = box.addButton(QObject::tr("First Page Only"), QMessageBox::AcceptRole);
    first->setObjectName(QStringLiteral("tiffPagesFirstButton"));
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    cancel->setObjectName(QStringLiteral("tiffPagesCancelButton"));
    box.setEscapeButton(cancel);
    QSettings settings = app_settings();
    const QString target = settings.value(QStringLiteral("imports/tiffPagesTarget"), QStringLiteral("layers")).toString();
    box.setDefaultButton(target == QLatin1String("first")       ? first
                         : target == QLatin1String("documents") ? documents
                                                                 : layers);
    auto* dont_ask = new QCheckBox(QObject::tr("Don't ask again"), &box);
    dont_ask->setObjectName(QStringLiteral("tiffPagesDontAskCheck"));
    dont_ask->setToolTip(
        QObject::tr("Open multi-page TIFFs this way from now on. Preferences can turn the question back on."));
    box.setCheckBox(dont_ask);
    (void)exec_dialog(box);

    const QAbstractButton* clicked = box.clickedButton();
    QString word;
    // Already the value for First Page Only, so that branch sets just the word to store.
    TiffPagesChoice choice = TiffPagesChoice::First;
    if (clicked == layers) {
        word = QStringLiteral("layers");
        choice = TiffPagesChoice::Layers;
    } else if (clicked == documents) {
        word = QStringLiteral("documents");
        choice = TiffPagesChoice::Documents;
    } else if (clicked == first) {
        word = QStringLiteral("first");
    } else {
        // Returns before either setting is written, so a ticked "Don't ask again" has no effect
        // together with Cancel.
        return std::nullopt;
    }
    settings.setValue(QStringLiteral("imports/tiffPagesTarget"), word);
    if (dont_ask->isChecked()) {
        settings.setValue(QStringLiteral("imports/tiffPagesOpen"), word);
    }
    return choice;
}

// The window-modal busy dialog of a read: shown only once the read has taken
// the delay, so that short reads never flash it; closed on every way out.
class OpeningDialog {
public:
    // The clock starts here, so the object should be made right before the read. With `shown`
    // false, tick() does nothing.
    OpeningDialog(QWidget* parent, QString file_name, bool shown)
        : parent_(parent), file_name_(std::move(file_name)), shown_(shown) {
        clock_.start();
    }
    ~OpeningDialog() {
        // The parent may have taken the dialog with it during the wait.
        if (dialog_ != nullptr) {
            dialog_->close();
            delete dialog_.data();
            // Handles pending events so that the closing takes effect before the next step.
            // Handlers can run here just as they do during the wait.
            QCoreApplication::processEvents();
        }
    }
    OpeningDialog(const OpeningDialog&) = delete;
    OpeningDialog& operator=(const OpeningDialog&) = delete;

    void tick() {
        // `created_` is tested instead of `dialog_`, because the guarded pointer turns null if the
        // parent deletes the dialog, and a second one would then be made on the next tick.
        if (!shown_ || created_ || parent_ == nullptr || clock_.elapsed() < MainWindow::open_progress_delay_ms()) {
            return;
        }
        created_ = true;
        dialog_ = new QProgressDialog(parent_);
        dialog_->setLabelText(QObject::tr("Opening %1...").arg(file_name_));
        // The dialog offers no Cancel, as nothing here listens for one.
        dialog_->setCancelButton(nullptr);
        // Equal minimum and maximum make Qt show a busy bar without a percentage.
        dialog_->setRange(0, 0);
        dialog_->setObjectName(QStringLiteral("openProgressDialog"));
        set_progress_dialog_title(*dialog_, QObject::tr("Opening %1"), file_name_);
        dialog_->setWindowModality(Qt::WindowModal);
        // The delay has already been waited out in this class, so Qt's own one is switched off.
        dialog_->setMinimumDuration(0);
        // With automatic closing and resetting off, the destructor decides when the dialog goes.
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        remember_dialog_position(*dialog_);
        dialog_->show();
        dialog_->raise();
        dialog_->activateWindow();
    }

private:
    QPointer<QWidget> parent_;
    QString file_name_;
    bool shown_ = false;
    bool created_ = false;
    QElapsedTimer clock_;
    QPointer<QProgressDialog> dialog_;
};

}  // namespace

void set_worker_document_loader(WorkerDocumentLoader loader) {
    const std::lock_guard lock(loader_mutex());
    worker_loader() = std::move(loader);
}

// Event handlers run while this waits, so code that calls it can be entered again before it
// returns, and objects held across the call may have changed.
void run_on_worker_and_wait(std::function<void()> work, const std::function<void()>& tick) {
    // Shared because a packaged_task cannot be copied and the detached thread must keep it alive
    // by itself, even if this function is left early by an exception from an event handler or the
    // tick. The future of a packaged_task does not block when destroyed.
    auto task = std::make_shared<std::packaged_task<void()>>(std::move(work));
    std::future<void> done = task->get_future();
    try {
        // The capture is evaluated on the calling thread, so the worker runs under the caller's
        // cancel check and not under whatever its own new thread would have.
        std::thread([task, cancelled = current_cancel_check()] {
            const ScopedCancelCheck cancel_scope(cancelled);
            (*task)();
        }).detach();
    } catch (const std::system_error& error) {
        // Keeps the error code but fixes the text, so callers see the same message whatever the
        // standard library words it as.
        throw std::system_error(error.code(), "thread constructor failed");
    }
    while (done.wait_for(std::chrono::milliseconds(kWaitSliceMs)) != std::future_status::ready) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, kWaitSliceMs);
        if (tick) {
            tick();
        }
    }
    // Returns nothing, but throws again whatever the work threw.
    done.get();
}

std::optional<OpenDocumentResult> load_document_interactive_once(QWidget* parent, const QString& path,
                                                                 bool interactive, bool prompts_allowed,
                                                                 const PdfImportDialogStart* start) {
    (void)start;  // only the PDF import dialog reads it, and PDF import is unavailable here
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    const QString file_name = info.fileName();
    // Gates the raw dialog, the pages question and leaving the profile to the caller. The Opening
    // dialog depends on `interactive` alone.
    const bool may_ask = interactive && prompts_allowed;

    // Camera raw photos develop through the Develop Raw dialog; its document
    // is the open's, and Cancel ends the open without a message. The PDF
    // import dialog is not part of this build.
    if (may_ask && raw::is_camera_raw_extension(suffix.toStdString()) &&
        app_settings().value(QStringLiteral("imports/showRawDevelopDialog"), true).toBool()) {
        // This road returns its own result without the worker read, so the TIFF and profile steps
        // further down do not apply to it.
        std::optional<RawDevelopResult> developed = run_raw_develop_dialog(parent, path);
        if (!developed) {
            return std::nullopt;
        }
        OpenDocumentResult result;
        result.document = std::move(developed->document);
        // The developed photo keeps what the file says about itself, as the plain open road's does.
        std::vector<std::uint8_t> bytes;
        try {
            // On failure `bytes` stays empty and the developed photo still opens.
            bytes = read_all_file_bytes(path);
        } catch (const std::exception&) {
            // A file gone since the dialog read it opens with only its format.
        }
        capture_file_info(result.document, path, bytes, false, true);
        // front() on an empty list would be undefined, so the active layer is set only when there
        // is one.
        if (!result.document.layers().empty()) {
            result.document.set_active_layer(result.document.layers().front().id());
        }
        result.file_name = file_name;
        result.extension = suffix;
        return result;
    }

    PagesQuestion question = PagesQuestion::none;
    TiffPagesChoice pages = TiffPagesChoice::First;
    if (may_ask && is_tiff_extension(suffix)) {
        const std::size_t count = probed_tiff_page_count(path);
        // Files with one page, or whose probe failed, skip the question and keep the First choice
        // with PagesQuestion::none.
        if (count >= 2) {
            const QString stored =
                app_settings().value(QStringLiteral("imports/tiffPagesOpen"), QStringLiteral("ask")).toString();
            // Only these three words count as a stored choice; "ask", or any other value, leads to
            // the question.
            if (stored == QLatin1String("first") || stored == QLatin1String("layers") ||
                stored == QLatin1String("documents")) {
                question = PagesQuestion::stored;
                pages = stored == QLatin1String("first")    ? TiffPagesChoice::First
                        : stored == QLatin1String("layers") ? TiffPagesChoice::Layers
                                                            : TiffPagesChoice::Documents;
            } else {
                question = PagesQuestion::asked;
                const std::optional<TiffPagesChoice> answer = ask_tiff_pages(parent, file_name, count);
                if (!answer) {
                    return std::nullopt;
                }
                pages = *answer;
            }
        }
    }

    // With this set, the loader is asked to leave the conversion open, and
    // load_document_interactive puts the question once the read is over.
    const bool leave_profile_to_caller = may_ask && stored_rgb_profile_open_choice() == RgbProfileOpenChoice::Ask;

    std::optional<OpenDocumentResult> loaded;
    {
        // The block closes the Opening dialog before this function goes on, so a question the
        // caller then asks does not compete with it.
        OpeningDialog opening(parent, file_name, interactive);
        const WorkerDocumentLoader loader = current_worker_loader();
        // Shared with the worker, which writes through its own reference; if the wait is left
        // early by an exception, the detached thread still has valid storage.
        auto record = std::make_shared<std::optional<OpenDocumentResult>>();
        run_on_worker_and_wait(
            [loader, record, path_copy = QString(path), pages, leave_profile_to_caller] {
                *record = loader(path_copy, pages, leave_profile_to_caller);
            },
            [&opening] { opening.tick(); });
        // Reached only when the loader returned, since its exception is thrown again by the wait.
        // The optional therefore holds a value and may be dereferenced below.
        loaded = std::move(*record);
    }

    OpenDocumentResult& result = *loaded;
    // Example: notes are A and P, with P also in page_notes. Without a question the result keeps A
    // and P; after an asked question it keeps A; with a stored choice of layers that was applied
    // it becomes the "opened as layers" note followed by A, and page_notes holds that new note
    // alone.
    if (question == PagesQuestion::none) {
        result.page_notes.clear();
    } else {
        for (const QString& page_note : result.page_notes) {
            result.notes.removeAll(page_note);
        }
        result.page_notes.clear();
        if (question == PagesQuestion::stored && result.tiff_pages_applied) {
            const QString note =
                result.tiff_pages_choice == TiffPagesChoice::Layers
                    ? QObject::tr("Multi-page TIFF opened as layers (change this in Preferences)")
                : result.tiff_pages_choice == TiffPagesChoice::Documents
                    ? QObject::tr("Multi-page TIFF opened as separate documents (change this in Preferences)")
                    : QObject::tr("Multi-page TIFF opened at its first page only (change this in Preferences)");
            result.notes.prepend(note);
            result.page_notes.append(note);
        }
    }
    return loaded;
}

// Runs one attempt, then the questions that depend on what was read: network servers first, as
// they may cause a second read, and the colour profile last, on the document that is kept.
std::optional<OpenDocumentResult> load_document_interactive(QWidget* parent, const QString& path, bool interactive,
                                                            bool prompts_allowed, const PdfImportDialogStart* start) {
    std::optional<OpenDocumentResult> result =
        load_document_interactive_once(parent, path, interactive, prompts_allowed, start);
    if (interactive && result && !result->blocked_network_servers.isEmpty() &&
        ask_network_file_layers(parent, result->file_name, result->blocked_network_servers)) {
        for (const QString& server : result->blocked_network_servers) {
            allow_network_link_server(server);
        }
        // The whole attempt runs again, so a TIFF pages question without a stored answer can come
        // up a second time. Servers still blocked after it are not asked about again.
        result = load_document_interactive_once(parent, path, true, prompts_allowed, start);
    }
    if (result && result->rgb_profile_conversion_pending) {
        // Cleared before the question, so the returned result does not report a conversion as
        // pending, even when the user keeps the colours unconverted.
        result->rgb_profile_conversion_pending = false;
        const std::optional<RgbProfileOpenAnswer> answer = ask_rgb_profile_on_open(
            parent, result->file_name,
            QString::fromStdString(document_rgb_profile_name(result->document.color_state().icc_profile)),
            document_keeps_stored_colors(result->document));
        if (!answer) {
            // Cancelling here discards a document that was already loaded.
            return std::nullopt;
        }
        if (answer->convert) {
            convert_opened_rgb_profile(result->document, result->notes, result->source_was_cmyk, answer->intent,
                                       answer->black_point_compensation, true);
            for (PdfImportedDocument& extra : result->extra_documents) {
                // The further pages get the same answer as the first document. Their notes go into
                // this throwaway list, so the user does not read the same conversion note once per
                // page.
                QList<QString> dropped;
                convert_opened_rgb_profile(extra.document, dropped, result->source_was_cmyk, answer->intent,
                                           answer->black_point_compensation, true);
            }
        }
    }
    return result;
}

}  // namespace velmor::ui
