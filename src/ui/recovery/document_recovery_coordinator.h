#pragma once

#include "core/model/document.h"
#include "core/process/recovery_store.h"
#include "ui/recovery/recovery_instance_folder.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace velmor::ui {

// One state of one document session.
struct RecoveryMark {
    std::int64_t session_id = 0;   // also the number of its copy
    std::int64_t revision = 0;     // edit revision
    std::int64_t history_state_id = 0;  // changes on undo and redo too
};

[[nodiscard]] inline bool same_state(const RecoveryMark& a, const RecoveryMark& b) noexcept {
    return a.revision == b.revision && a.history_state_id == b.history_state_id;
}

struct RecoveryJob {
    RecoveryMark mark;
    Document document;  // copy taken on the GUI thread
    recovery::RecoveryEntry entry;
};

// What the coordinator needs of the editor; the main window implements it.
class RecoveryHost {
public:
    virtual ~RecoveryHost() = default;
    [[nodiscard]] virtual bool recovery_busy() const = 0;
    [[nodiscard]] virtual bool recovery_suppressed_for_automation() const = 0;
    virtual std::vector<RecoveryJob> collect_recovery_jobs(
        const std::unordered_map<long long, RecoveryMark>& written_marks) = 0;
    virtual std::optional<RecoveryMark> modified_session_mark(long long session_id) = 0;
    virtual std::optional<recovery::RecoveryEntry> session_recovery_entry(long long session_id) = 0;
    virtual bool open_recovered_document(const QString& psb_path, const QString& title,
                                         const QString& document_path, long long* new_session_id) = 0;
    virtual QString recovered_document_title(const std::string& stored_title) = 0;
    virtual void report_recovery_folder_unavailable(const QString& folder) = 0;
    virtual void report_recovery_write_error(const QString& message) = 0;
    virtual void report_recovery_result(int opened, int failed_to_open, int failed_to_move) = 0;
};

// Encodes a document as the layered PSB bytes of a recovery copy.
using RecoveryDocumentEncoder = std::function<std::vector<std::uint8_t>(const Document&)>;

// Writes recovery copies of modified sessions on a tracked background worker
// (one batch at a time), removes them when no longer needed, keeps sidecars up
// to date and brings back copies that other processes left behind. Every
// operation runs on the GUI thread.
class DocumentRecoveryCoordinator : public QObject {
public:
    DocumentRecoveryCoordinator(RecoveryHost& host, const QString& recovery_root, QObject* parent = nullptr);
    ~DocumentRecoveryCoordinator() override;

    // The PSB encoder of the recovery copies; the layered PSB writer until
    // another is set, and again after an empty one.
    void set_document_encoder(RecoveryDocumentEncoder encoder);

    void apply_preferences(bool enabled, int interval_minutes);
    void stop_timer();
    [[nodiscard]] QString directory() const;
    [[nodiscard]] std::vector<recovery::RecoveryEntry> list_entries() const;
    [[nodiscard]] static std::vector<OrphanedRecoveryFolder> list_orphaned();

    // Starts a batch; the paths of the copies it writes, or empty when it
    // started nothing. With `wait`, processes events until the batch is done.
    QStringList write_now(bool wait);
    void refresh_sidecar(long long session_id);
    void discard_for_session(long long session_id);
    void discard_folder_on_release();
    void discard_folder_for_forced_exit();
    std::vector<long long> recover_orphaned_documents();
    static int discard_orphaned();

    [[nodiscard]] const QTimer& timer() const noexcept { return timer_; }
    [[nodiscard]] bool write_in_flight() const noexcept { return write_in_flight_; }

private:
    void on_timer();
    void finish_write(const std::vector<RecoveryMark>& written, const QStringList& errors);

    RecoveryHost& host_;
    std::shared_ptr<RecoveryInstanceFolder> folder_;
    QTimer timer_;
    bool write_in_flight_ = false;
    std::unordered_map<long long, RecoveryMark> written_marks_;
    std::vector<long long> pending_sidecar_refreshes_;
    RecoveryDocumentEncoder encoder_;
};

}  // namespace velmor::ui
