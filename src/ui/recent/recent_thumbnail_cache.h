#pragma once

// Thumbnails of recent files for the interface: one entry per file with its
// state, its picture fitted to the display box or the reason it has none.
// Requests become jobs for one low-priority background worker that reads
// the files and the store on disk; results come back to the GUI thread as
// queued calls that do nothing once the cache is gone. Files on network
// locations first show what the store holds for them and are then read by a
// second worker under the network caps, only while network reads are on and
// only from servers that answer a probe.
//
// GUI thread only; the worker shares nothing with the cache but `Shared`.

#include "ui/recent/recent_thumbnail_store.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace velmor::ui {

// The network worker's longest wait for one probe, its rest after a server
// did not answer, and how long an answer holds; 0 or less restores a default
// (2000, 300000 and 30000 ms).
void set_recent_thumbnail_network_timing_for_testing(int probe_wait_ms, int backoff_ms, int recheck_ms);

class RecentThumbnailCache final : public QObject {
    Q_OBJECT

public:
    enum class State : int { unrequested = 0, pending = 1, ready = 2, unavailable = 3 };

    explicit RecentThumbnailCache(QObject* parent = nullptr);
    ~RecentThumbnailCache() override;
    RecentThumbnailCache(const RecentThumbnailCache&) = delete;
    RecentThumbnailCache& operator=(const RecentThumbnailCache&) = delete;

    [[nodiscard]] State state(const QString& path) const;
    [[nodiscard]] RecentThumbnailReason reason(const QString& path) const;
    [[nodiscard]] QString reason_text(const QString& path) const;
    // The entry's picture, of whatever state; null when there is none.
    [[nodiscard]] const QImage* image(const QString& path) const;

    void request(const QString& path);
    // Ignored unless both sides are positive; each side is rounded up to a multiple of 48.
    void set_display_box(QSize box);
    [[nodiscard]] QSize display_box() const noexcept { return display_box_; }
    // An image of at most 1024 pixels a side (recent_thumbnail_source) with
    // the stamp of the file as the document was last loaded or saved.
    void store(const QString& path, const QImage& image, const std::optional<FileStamp>& stamp);
    void forget(const QStringList& paths);
    // Deletes every cache file that belongs to none of the paths.
    void retain_only(const QStringList& paths);
    void clear();
    // Drops the pictures in memory of every other path; the disk is untouched.
    void keep_loaded_only(const QStringList& paths);
    // Answered entries are asked again at their next paint; pictures stay.
    void refresh_all();
    void set_network_reads_enabled(bool enabled);
    [[nodiscard]] bool network_reads_enabled() const;
    [[nodiscard]] bool busy() const;
    // Whether any picture was asked for since the cache was made.
    [[nodiscard]] bool had_requests() const noexcept { return request_counter_ > 0; }
    void load_answered();

    // The procedure behind every load and store job, for tests (a reader that
    // blocks, say); an empty one restores make_thumbnail. Any thread.
    using Maker = std::function<ThumbnailResult(const QString& folder, const QString& key, const QImage& image,
                                                const std::optional<FileStamp>& stamp, QSize box,
                                                RecentThumbnailPass pass)>;
    static void set_maker_for_testing(Maker maker);

signals:
    // After the entry of this key (the absolute cleaned path) received a result.
    void thumbnail_changed(const QString& key);

private:
    struct Entry {
        State state = State::unrequested;
        QImage image;
        QSize made_for;
        bool reduced = false;
        std::int64_t last_request = 0;
        RecentThumbnailReason reason = RecentThumbnailReason::none;
    };

    enum class JobKind : int { load = 0, store = 1, forget = 2, retain_only = 3 };

    struct Job {
        JobKind kind = JobKind::load;
        RecentThumbnailPass pass = RecentThumbnailPass::preview;
        QString key;
        QImage image;
        std::optional<FileStamp> stamp;
        QStringList keys;
        QSize display_box{-1, -1};
        QString server;  // the network root, once handed to the network worker
    };

    struct Shared {
        std::mutex mutex;
        std::deque<Job> incoming;
        std::deque<Job> document_pass;
        bool worker_running = false;
        bool closing = false;
        QString cache_folder;
        bool network_reads_enabled = true;

        // Steady-clock nanoseconds; a root without a record has never answered.
        struct ServerHealth {
            bool reachable = false;
            std::int64_t probed_at = 0;
            std::int64_t retry_after = 0;  // neither probed nor read before this; 0 once answered
        };
        std::deque<Job> network_incoming;
        std::deque<Job> network_document_pass;
        bool network_worker_running = false;
        QString network_key;
        bool network_cancel = false;
        QHash<QString, ServerHealth> server_health;
    };

    struct Result {
        QString key;
        bool answered = false;
        QImage image;
        bool ok = false;
        bool reduced = false;
        QSize box;
        RecentThumbnailReason reason = RecentThumbnailReason::none;
    };

    void enqueue(Job job);
    void release_held();
    void send_to_worker(std::vector<Job> jobs);
    void finish(const Result& result);
    void handed_to_network(const Result& result);
    void trim_loaded();

    static void run_worker(const std::shared_ptr<Shared>& shared, const QPointer<RecentThumbnailCache>& cache);
    static void start_network_worker(const std::shared_ptr<Shared>& shared,
                                     const QPointer<RecentThumbnailCache>& cache);
    static void run_network_worker(const std::shared_ptr<Shared>& shared,
                                   const QPointer<RecentThumbnailCache>& cache);
    // Whether the root may be read now; probes the file when the root's answer is old.
    static bool network_server_reachable(Shared& shared, const QString& root, const QString& path);

    QHash<QString, Entry> entries_;
    QSize display_box_{192, 144};
    std::int64_t request_counter_ = 0;
    int pending_answers_ = 0;
    int requests_made_ = 0;
    double first_cells_start_ms_ = -1.0;
    std::shared_ptr<Shared> shared_;
    std::vector<Job> held_;
    bool released_ = false;
    QMetaObject::Connection idle_connection_;
};

}  // namespace velmor::ui
