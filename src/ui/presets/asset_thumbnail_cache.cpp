/*
 * Turns asset ids into small images held in memory, loading them off the GUI thread. A request
 * marks its entry loading and queues a job. The worker reads the PNG, or renders the PSD when that
 * gives no image, then posts the result back to the GUI thread, where it is stored, older images
 * are trimmed and a signal is emitted. Entries, recency list and byte total are touched without a
 * lock, on the GUI thread; the queue and the running and stop flags are shared with the worker
 * under the mutex.
 */
#include "ui/presets/asset_thumbnail_cache.h"

#include <chrono>
#include <system_error>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

#include "ui/presets/asset_library.h"
#include "ui/shell/background_workers.h"
#include "ui/shell/text_file_save.h"

namespace velmor::ui {

namespace {

// Shrinks but does not enlarge: with side 64, a 400 × 200 image becomes 64 × 32 and a 40 × 40 one
// keeps its size. The common format costs four bytes a pixel, so a full 64 × 64 image adds 16384
// bytes to the total.
QImage fitted(const QImage& image, int side) {
    QImage result = image;
    if (side >= 1 && (image.width() > side || image.height() > side)) {
        result = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return result.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Rendered from the PSD file, whose thumbnail file is written again on the way.
QImage rendered_thumbnail(const QString& base) {
    count_asset_file_access();
    QByteArray bytes;
    QFile file(base + QStringLiteral(".psd"));
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
    }
    // A file that could not be opened leaves the bytes empty, which gives no document and so a
    // null image here.
    const std::optional<Document> document = read_asset_document(bytes);
    if (!document) {
        return {};
    }
    QImage image = render_asset_thumbnail(*document);
    if (image.isNull()) {
        return image;
    }
    QByteArray png;
    QBuffer buffer(&png);
    if (buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG")) {
        (void)save_text_file_atomically(base + QStringLiteral(".png"), png);
    }
    return image;
}

// The cache's finish method is private, so the caller passes it in as a callable. The shared state
// is held by shared pointer and stays valid even if the cache is destroyed while a job runs.
void run_worker(const std::shared_ptr<AssetThumbnailCache::Shared>& shared, QPointer<QCoreApplication> application,
                QPointer<AssetThumbnailCache> cache,
                const std::function<void(AssetThumbnailCache&, const QString&, const QImage&, bool)>& finish) {
    for (;;) {
        AssetThumbnailCache::Shared::Job job;
        QString folder;
        {
            std::unique_lock lock(shared->mutex);
            if (shared->stop || background_workers_stop_requested()) {
                shared->queue.clear();
            }
            // The empty check and the clearing of the running flag share one lock. A request
            // therefore either queues its job while this worker will still look, or sees the flag
            // cleared and starts another worker.
            if (shared->queue.empty()) {
                shared->running = false;
                shared->condition.notify_all();
                return;
            }
            job = std::move(shared->queue.front());
            shared->queue.pop_front();
            folder = shared->folder;
        }
        const QString base = folder + QLatin1Char('/') + job.asset_id;
        count_asset_file_access();
        QImage image;
        if (QFileInfo::exists(base + QStringLiteral(".png"))) {
            image.load(base + QStringLiteral(".png"), "PNG");
        }
        if (image.isNull()) {
            image = rendered_thumbnail(base);
        }
        const bool ok = !image.isNull();
        if (ok) {
            image = fitted(image, job.side);
        }
        // The call is posted to the application object, and the cache pointer is tested only
        // inside the lambda, on the GUI thread. A cache destroyed in the meantime is then simply
        // skipped.
        if (QCoreApplication* target = application.data()) {
            QMetaObject::invokeMethod(
                target,
                [cache, finish, id = job.asset_id, image, ok] {
                    if (AssetThumbnailCache* alive = cache.data()) {
                        finish(*alive, id, image, ok);
                    }
                },
                Qt::QueuedConnection);
        }
    }
}

}  // namespace

AssetThumbnailCache::AssetThumbnailCache(const QString& folder, QObject* parent)
    : QObject(parent), folder_(folder), shared_(std::make_shared<Shared>()) {
    shared_->folder = folder;
}

AssetThumbnailCache::~AssetThumbnailCache() {
    std::unique_lock lock(shared_->mutex);
    shared_->stop = true;
    shared_->queue.clear();
    // With the queue cleared, the wait covers at most the job already in hand.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    (void)shared_->condition.wait_until(lock, deadline, [this] { return !shared_->running; });
}

AssetThumbnailCache::State AssetThumbnailCache::state(const QString& asset_id) const {
    const auto found = entries_.constFind(asset_id);
    return found == entries_.constEnd() ? State::none : found->state;
}

const QImage* AssetThumbnailCache::image(const QString& asset_id) {
    const auto found = entries_.find(asset_id);
    if (found == entries_.end() || found->image.isNull()) {
        return nullptr;
    }
    // Removing the id before pushing it keeps it in the list once, now as the last to be trimmed.
    recency_.remove(asset_id);
    recency_.push_front(asset_id);
    return &found->image;
}

void AssetThumbnailCache::set_display_side(int side) {
    if (side >= 1) {
        display_side_ = side;
    }
}

void AssetThumbnailCache::request(const QString& asset_id) {
    if (!AssetLibrary::is_asset_id(asset_id) || folder_.isEmpty()) {
        return;
    }
    Entry& entry = entries_[asset_id];
    // Failed counts as settled too: such an asset is not tried again until its entry is forgotten
    // or an image is inserted.
    if (entry.state != State::none) {
        return;
    }
    entry.state = State::loading;
    QList<QString> dropped;
    bool start = false;
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->queue.push_back(Shared::Job{asset_id, display_side_});
        // The new job sits at the back, so the 257th waiting job pushes out the oldest and not
        // itself.
        while (shared_->queue.size() > static_cast<std::size_t>(kMaxQueuedJobs)) {
            dropped.append(shared_->queue.front().asset_id);
            shared_->queue.pop_front();
        }
        // The flag is set before the thread exists, so a second request arriving meanwhile only
        // queues its job.
        start = !shared_->running;
        shared_->running = true;
    }
    // Dropped jobs leave their entries free to be asked for again.
    for (const QString& id : dropped) {
        const auto found = entries_.find(id);
        if (found != entries_.end() && found->state == State::loading) {
            found->state = State::none;
        }
    }
    if (!start) {
        return;
    }
    auto finish = [](AssetThumbnailCache& cache, const QString& id, const QImage& image, bool ok) {
        cache.finish(id, image, ok);
    };
    try {
        run_tracked_background_worker(
            [shared = shared_, application = QPointer<QCoreApplication>(QCoreApplication::instance()),
             cache = QPointer<AssetThumbnailCache>(this), finish] { run_worker(shared, application, cache, finish); });
    } catch (const std::system_error&) {
        // No thread to be had: the request fails now rather than wait for ever.
        {
            const std::lock_guard lock(shared_->mutex);
            shared_->queue.clear();
            shared_->running = false;
            shared_->condition.notify_all();
        }
        entries_[asset_id].state = State::failed;
        emit thumbnail_changed(asset_id);
    }
}

void AssetThumbnailCache::insert(const QString& asset_id, const QImage& image) {
    if (!AssetLibrary::is_asset_id(asset_id) || image.isNull()) {
        return;
    }
    // This works from any state. If a load is still pending, its late result finds the entry ready
    // and is ignored.
    Entry& entry = entries_[asset_id];
    entry.state = State::ready;
    keep(asset_id, entry, fitted(image, display_side_));
    trim_memory(asset_id);
    emit thumbnail_changed(asset_id);
}

void AssetThumbnailCache::forget(const QList<QString>& asset_ids) {
    for (const QString& id : asset_ids) {
        const auto found = entries_.find(id);
        if (found != entries_.end()) {
            drop_image(id, *found);
            entries_.erase(found);
        }
    }
}

bool AssetThumbnailCache::busy() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->running || !shared_->queue.empty();
}

// The old image is dropped first, so its bytes leave the total and its id leaves the list before
// the new ones enter.
void AssetThumbnailCache::keep(const QString& asset_id, Entry& entry, const QImage& image) {
    drop_image(asset_id, entry);
    if (image.isNull()) {
        return;
    }
    entry.image = image;
    total_ += image.sizeInBytes();
    recency_.push_front(asset_id);
}

// The size must be subtracted before the image is cleared. The state is left as it is for the
// caller to set.
void AssetThumbnailCache::drop_image(const QString& asset_id, Entry& entry) {
    if (entry.image.isNull()) {
        return;
    }
    total_ -= entry.image.sizeInBytes();
    recency_.remove(asset_id);
    entry.image = QImage();
}

// Stops at the protected id, so the image just stored survives even if it alone exceeds the
// budget. Trimmed entries return to the state none without a signal, and a later request loads
// them again.
void AssetThumbnailCache::trim_memory(const QString& protected_id) {
    while (total_ > kMaxBytes && !recency_.empty() && recency_.back() != protected_id) {
        const QString id = recency_.back();
        const auto found = entries_.find(id);
        if (found == entries_.end()) {
            recency_.pop_back();
            continue;
        }
        drop_image(id, *found);
        found->state = State::none;
    }
}

// Accepts a result only for an entry that is still loading, so one that was forgotten or filled by
// an insert meanwhile is not overwritten.
void AssetThumbnailCache::finish(const QString& asset_id, const QImage& image, bool ok) {
    const auto found = entries_.find(asset_id);
    if (found == entries_.end() || found->state != State::loading) {
        return;
    }
    found->state = ok ? State::ready : State::failed;
    if (ok) {
        keep(asset_id, *found, image);
        trim_memory(asset_id);
    }
    emit thumbnail_changed(asset_id);
}

}  // namespace velmor::ui
