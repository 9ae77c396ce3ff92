/*
 * Saves modified sessions at intervals as layered PSB copies with sidecars in a folder of this
 * process, and reopens copies found in orphaned folders. A batch starts on the GUI thread, where
 * the host hands over document copies; a worker encodes and writes them, and a queued call returns
 * the outcome to the GUI thread, which records the state each copy holds. The in-flight flag is
 * touched on the GUI thread only; it admits one batch at a time and holds sidecar refreshes back
 * until the batch ends.
 */
#include "ui/recovery/document_recovery_coordinator.h"

#include "core/process/environment.h"
#include "core/process/path_text.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/write_options.h"
#include "ui/shell/background_workers.h"
#include "ui/shell/path_conversion.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QPointer>

#include <charconv>
#include <climits>
#include <stdexcept>

namespace velmor::ui {

namespace {

constexpr int wait_slice_ms = 15;
constexpr int ms_per_minute = 60000;

// The environment value is in milliseconds and wins over the preference only if the whole text is
// a number from 1 to INT_MAX: "250" gives 250, while "250ms" leaves characters unread and falls
// back. A preference of 5 minutes gives 300000.
int interval_from_environment(int interval_minutes) {
    const auto configured = environment_variable("VELMOR_RECOVERY_INTERVAL_MS");
    if (configured && !configured->empty()) {
        long long value = 0;
        const char* begin = configured->data();
        const char* end = begin + configured->size();
        const auto [stop, error] = std::from_chars(begin, end, value);
        if (error == std::errc() && stop == end && value >= 1 && value <= INT_MAX) {
            return static_cast<int>(value);
        }
    }
    return interval_minutes * ms_per_minute;
}

// Recovery copies are layered PSB files, without thumbnail or progress.
RecoveryDocumentEncoder layered_psb_encoder() {
    return [](const Document& document) {
        psd::WriteOptions options;
        options.psb = true;
        return psd::DocumentIo::write_layered_rgb8(document, std::move(options));
    };
}

QString native(const std::filesystem::path& path) {
    return QDir::toNativeSeparators(QString::fromStdString(path_to_utf8(path)));
}

// Returns failure instead of throwing, so recovery can count a failed move and go on to the next
// copy.
bool rename_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code error;
    std::filesystem::rename(from, to, error);
    return !error;
}

}  // namespace

DocumentRecoveryCoordinator::DocumentRecoveryCoordinator(RecoveryHost& host, const QString& recovery_root,
                                                         QObject* parent)
    : QObject(parent),
      host_(host),
      folder_(std::make_shared<RecoveryInstanceFolder>(recovery_root)),
      timer_(this),
      encoder_(layered_psb_encoder()) {
    // What killed writers left behind goes before this process writes its own copies.
    RecoveryInstanceFolder::remove_stale_temporaries(recovery_root);
    timer_.setObjectName("documentRecoveryTimer");
    timer_.setTimerType(Qt::VeryCoarseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { on_timer(); });
}

DocumentRecoveryCoordinator::~DocumentRecoveryCoordinator() = default;

// An empty function restores the default, because calling one would throw. A batch already running
// keeps the encoder it copied at its start.
void DocumentRecoveryCoordinator::set_document_encoder(RecoveryDocumentEncoder encoder) {
    encoder_ = encoder ? std::move(encoder) : layered_psb_encoder();
}

void DocumentRecoveryCoordinator::apply_preferences(bool enabled, int interval_minutes) {
    if (!enabled) {
        timer_.stop();
        return;
    }
    // Starting a running timer restarts it, so each call begins a full interval anew.
    timer_.start(interval_from_environment(interval_minutes));
}

void DocumentRecoveryCoordinator::stop_timer() {
    timer_.stop();
}

QString DocumentRecoveryCoordinator::directory() const {
    return folder_->directory_string();
}

std::vector<recovery::RecoveryEntry> DocumentRecoveryCoordinator::list_entries() const {
    if (!folder_->created()) {
        return {};
    }
    return recovery::scan_instance_dir(folder_->directory());
}

std::vector<OrphanedRecoveryFolder> DocumentRecoveryCoordinator::list_orphaned() {
    return RecoveryInstanceFolder::scan_orphaned(RecoveryInstanceFolder::recovery_root());
}

// Only timer ticks honour the suppression; a direct call of write_now does not ask for it.
void DocumentRecoveryCoordinator::on_timer() {
    if (host_.recovery_suppressed_for_automation()) {
        return;
    }
    (void)write_now(false);
}

QStringList DocumentRecoveryCoordinator::write_now(bool wait) {
    if (write_in_flight_ || host_.recovery_busy()) {
        return {};
    }
    auto jobs = std::make_shared<std::vector<RecoveryJob>>(host_.collect_recovery_jobs(written_marks_));
    if (jobs->empty()) {
        return {};
    }
    // The folder is created only once there is a job, so a process with nothing to save makes none
    // here.
    if (!folder_->ensure_created()) {
        host_.report_recovery_folder_unavailable(folder_->directory_string());
        return {};
    }
    QStringList paths;
    for (const auto& job : *jobs) {
        paths << native(recovery::document_path(folder_->directory(), job.mark.session_id));
    }
    write_in_flight_ = true;
    // The worker gets its own share of the folder and never uses this object directly, which may
    // be destroyed while it writes. The QPointer is tested only in the queued call on the GUI
    // thread.
    std::shared_ptr<RecoveryInstanceFolder> folder = folder_;
    QPointer<DocumentRecoveryCoordinator> self(this);
    QCoreApplication* application = QCoreApplication::instance();
    RecoveryDocumentEncoder encoder = encoder_;
    try {
        run_tracked_background_worker([jobs, folder, self, application, encoder]() mutable {
            std::vector<RecoveryMark> written;
            QStringList errors;
            for (auto& job : *jobs) {
                // Each job has its own try block, so one document that fails does not stop the
                // rest. Its mark stays out of the written list, and the host is not told that its
                // new state was saved.
                try {
                    job.entry.saved_at = QDateTime::currentMSecsSinceEpoch();
                    const std::vector<std::uint8_t> bytes = encoder(job.document);
                    recovery::write_entry(folder->directory(), job.mark.session_id, bytes, job.entry);
                    written.push_back(job.mark);
                } catch (const std::exception& error) {
                    errors << QString::fromUtf8(error.what());
                }
            }
            // Gives up the worker's hold on the document copies before the result is posted;
            // write_now keeps its own until it returns.
            jobs.reset();
            // The application object is the context because the coordinator may be gone by now.
            QMetaObject::invokeMethod(
                application,
                [self, written = std::move(written), errors = std::move(errors)] {
                    if (self) {
                        self->finish_write(written, errors);
                    }
                },
                Qt::QueuedConnection);
        });
    } catch (const std::system_error& error) {
        // No worker was started, so finish_write will not run; with the flag left set, every later
        // batch would be refused.
        write_in_flight_ = false;
        host_.report_recovery_write_error(QString::fromUtf8(error.what()));
        return {};
    }
    if (wait) {
        // finish_write arrives as an event on this thread, so blocking here would never end. A
        // timer tick handled inside the loop starts no second batch, because the flag is still
        // set.
        while (write_in_flight_) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, wait_slice_ms);
        }
    }
    return paths;
}

void DocumentRecoveryCoordinator::finish_write(const std::vector<RecoveryMark>& written, const QStringList& errors) {
    // Must be cleared before the refreshes below, or refresh_sidecar would only queue them again.
    write_in_flight_ = false;
    for (const RecoveryMark& mark : written) {
        // The session may have lost its modified state during the write; without a mark from the
        // host, the new copy is removed. Otherwise the written mark is stored, not the current
        // one: if revision 7 was written and the session is now at 9, the host sees 7 next time
        // and can tell that the copy is behind.
        if (host_.modified_session_mark(mark.session_id)) {
            written_marks_[mark.session_id] = mark;
        } else {
            recovery::remove_entry(folder_->directory(), mark.session_id);
            written_marks_.erase(mark.session_id);
        }
    }
    if (!errors.isEmpty()) {
        host_.report_recovery_write_error(errors.front());
    }
    const std::vector<long long> refreshes = std::move(pending_sidecar_refreshes_);
    pending_sidecar_refreshes_.clear();
    for (const long long id : refreshes) {
        refresh_sidecar(id);
    }
}

// Rewrites the sidecar alone, without encoding the document, and only for a session with a
// recorded copy. During a batch the request waits, since the worker may be writing the same
// sidecar.
void DocumentRecoveryCoordinator::refresh_sidecar(long long session_id) {
    if (write_in_flight_) {
        pending_sidecar_refreshes_.push_back(session_id);
        return;
    }
    if (!folder_->created() || written_marks_.count(session_id) == 0) {
        return;
    }
    std::optional<recovery::RecoveryEntry> entry = host_.session_recovery_entry(session_id);
    if (!entry) {
        return;
    }
    // The sidecar keeps the time at which its PSB was saved, as a refresh does not renew the
    // document; it is 0 if the scan finds no such copy.
    entry->saved_at = 0;
    const std::string id = std::to_string(session_id);
    for (const auto& listed : recovery::scan_instance_dir(folder_->directory())) {
        if (listed.id == id) {
            entry->saved_at = listed.saved_at;
            break;
        }
    }
    try {
        recovery::write_sidecar(folder_->directory(), session_id, *entry);
    } catch (const std::exception& error) {
        host_.report_recovery_write_error(QString::fromUtf8(error.what()));
    }
}

// A batch in flight can still write this copy afterwards; finish_write then removes it if the host
// reports no modified session.
void DocumentRecoveryCoordinator::discard_for_session(long long session_id) {
    written_marks_.erase(session_id);
    if (folder_->created()) {
        recovery::remove_entry(folder_->directory(), session_id);
    }
}

void DocumentRecoveryCoordinator::discard_folder_on_release() {
    timer_.stop();
    folder_->remove_on_release = true;
}

// Deletes the folder at once, where discard_folder_on_release only sets the flag.
void DocumentRecoveryCoordinator::discard_folder_for_forced_exit() {
    timer_.stop();
    if (folder_->created()) {
        folder_->remove_on_release = true;
        RecoveryInstanceFolder::remove_folder(folder_->directory());
    }
}

// Opens each orphaned copy, then moves it into this process's folder under the new session number,
// so that the reopened document still has a copy. A folder is removed only if all its copies
// moved. A copy that opens but fails to move counts twice: of three copies, one failing to open
// and one failing to move report 2 opened, 1 and 1.
std::vector<long long> DocumentRecoveryCoordinator::recover_orphaned_documents() {
    std::vector<long long> opened;
    int failed_to_open = 0;
    int failed_to_move = 0;
    for (const OrphanedRecoveryFolder& orphan : RecoveryInstanceFolder::scan_orphaned(RecoveryInstanceFolder::recovery_root())) {
        if (orphan.entries.empty()) {
            RecoveryInstanceFolder::remove_folder(orphan.directory);
            continue;
        }
        bool all_moved = true;
        for (const recovery::RecoveryEntry& copy : orphan.entries) {
            const long long number = std::stoll(copy.id);
            const std::filesystem::path psb = recovery::document_path(orphan.directory, number);
            const std::filesystem::path sidecar = recovery::sidecar_path(orphan.directory, number);
            const QString title = host_.recovered_document_title(copy.title);
            // The host shows this path but must not save to it unasked: a stale
            // or crafted sidecar could otherwise aim a plain Save at another file.
            const QString document_path =
                copy.path.empty() ? QString() : QString::fromStdString(path_to_utf8(std::filesystem::path(copy.path)));
            long long new_id = 0;
            if (!host_.open_recovered_document(native(psb), title, document_path, &new_id)) {
                ++failed_to_open;
                all_moved = false;
                continue;
            }
            opened.push_back(new_id);
            const std::optional<RecoveryMark> mark = host_.modified_session_mark(new_id);
            if (!mark || !folder_->ensure_created()) {
                ++failed_to_move;
                all_moved = false;
                continue;
            }
            if (!rename_file(psb, recovery::document_path(folder_->directory(), new_id))) {
                ++failed_to_move;
                all_moved = false;
                continue;
            }
            // The PSB has already moved, so a failure here does not undo the recovery; the sidecar
            // is written anew from the scanned entry.
            if (!rename_file(sidecar, recovery::sidecar_path(folder_->directory(), new_id))) {
                try {
                    recovery::write_sidecar(folder_->directory(), new_id, copy);
                } catch (const std::exception&) {
                }
            }
            // Records the moved copy as this session's written state, which refresh_sidecar
            // requires.
            written_marks_[new_id] = *mark;
            recovery::remove_entry(orphan.directory, number);
        }
        if (all_moved) {
            RecoveryInstanceFolder::remove_folder(orphan.directory);
        }
    }
    host_.report_recovery_result(static_cast<int>(opened.size()), failed_to_open, failed_to_move);
    return opened;
}

// Counts the copies found before each folder is removed; folders without copies go too and add 0.
int DocumentRecoveryCoordinator::discard_orphaned() {
    int copies = 0;
    for (const OrphanedRecoveryFolder& orphan : list_orphaned()) {
        copies += static_cast<int>(orphan.entries.size());
        RecoveryInstanceFolder::remove_folder(orphan.directory);
    }
    return copies;
}

}  // namespace velmor::ui
