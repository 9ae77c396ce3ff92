#pragma once

// Small images of assets for the Assets panel, read from the thumbnail files
// (or rendered from the PSD files when those are missing) on one worker at a
// time, scaled to the panel's side and kept under a byte budget, least
// recently shown dropped first. Everything but the worker belongs to the GUI
// thread.

#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

namespace velmor::ui {

class AssetThumbnailCache : public QObject {
    Q_OBJECT

public:
    enum class State { none = 0, loading = 1, ready = 2, failed = 3 };

    struct Shared {
        struct Job {
            QString asset_id;
            int side = 0;
        };
        std::mutex mutex;
        std::condition_variable condition;
        std::deque<Job> queue;
        bool running = false;
        bool stop = false;
        QString folder;
    };

    static constexpr int kMaxQueuedJobs = 256;
    static constexpr qsizetype kMaxBytes = 32 * 1024 * 1024;

    AssetThumbnailCache(const QString& folder, QObject* parent);
    // Drops queued jobs and waits at most 10 s for the worker.
    ~AssetThumbnailCache() override;

    [[nodiscard]] State state(const QString& asset_id) const;
    // Null when none is kept; valid until the cache next changes.
    [[nodiscard]] const QImage* image(const QString& asset_id);
    void set_display_side(int side);
    [[nodiscard]] int display_side() const noexcept { return display_side_; }
    void request(const QString& asset_id);
    void insert(const QString& asset_id, const QImage& image);
    void forget(const QList<QString>& asset_ids);
    [[nodiscard]] bool busy() const;
    [[nodiscard]] qsizetype kept_bytes() const noexcept { return total_; }

signals:
    void thumbnail_changed(const QString& asset_id);

private:
    struct Entry {
        State state = State::none;
        QImage image;
    };

    void keep(const QString& asset_id, Entry& entry, const QImage& image);
    void drop_image(const QString& asset_id, Entry& entry);
    void trim_memory(const QString& protected_id);
    void finish(const QString& asset_id, const QImage& image, bool ok);

    QString folder_;
    QHash<QString, Entry> entries_;
    std::list<QString> recency_;  // ids holding an image, most recent first
    qsizetype total_ = 0;
    int display_side_ = 64;
    std::shared_ptr<Shared> shared_;
};

}  // namespace velmor::ui
