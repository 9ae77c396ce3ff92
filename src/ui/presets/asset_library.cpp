/*
 * Keeps a folder of assets, each a .psd file named by its id with an optional .png thumbnail
 * beside it, plus an index.json with the categories, names and order. An edit changes the list in
 * memory, then saves the whole index through commit(), which restores the old list if the write
 * fails. Loading, checking and adding can also run as jobs in one queue, drained by one worker at
 * a time; results are posted back to the GUI thread. A caller that cannot wait for the post blocks
 * until the job is done and takes its result, and the later post then does nothing.
 */
#include "ui/presets/asset_library.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <set>
#include <system_error>

#include <QBuffer>
#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMetaObject>
#include <QMimeData>
#include <QPointer>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include "formats/psd/document_reader.h"
#include "ui/export/image_sequence_import.h"
#include "ui/render/document_image.h"
#include "ui/shell/background_workers.h"
#include "ui/shell/localization.h"
#include "ui/shell/preferences.h"
#include "ui/shell/text_file_save.h"

namespace velmor::ui {

namespace {

// Written into the index and required when it is read; an index with another value counts as
// unreadable and leads to a rebuild from the files.
constexpr const char* kFormat = "velmor-assets";
constexpr const char* kDefaultCategory = "default";
// 16 MiB, or 16,777,216 bytes. The size is tested before the index is read into memory, and a
// larger one is treated like a damaged one.
constexpr qint64 kMaxIndexBytes = 16 * 1024 * 1024;
// Counted in UTF-16 units, as QString::size() does.
constexpr int kMaxNameLength = 120;
// Upper limit in pixels for both sides of a rendered thumbnail; smaller images are not enlarged.
constexpr int kThumbnailSide = 192;

// Plain tallies that order no other memory, so relaxed access is enough.
std::atomic<std::uint32_t> ui_thread_accesses{0};
std::atomic<std::uint32_t> worker_accesses{0};

QString text(const char* source) { return QCoreApplication::translate("velmor::ui::AssetLibrary", source); }

// Id128 gives 32 lowercase hex digits without braces or dashes, which is the form is_asset_id()
// demands. Another format would make every new asset unreachable through asset_path().
QString new_id() { return QUuid::createUuid().toString(QUuid::Id128); }

// Lets callers pass null when they do not want the reason.
void set_error(QString* error, const QString& message) {
    if (error != nullptr) {
        error->operator=(message);
    }
}

// The fixed id makes this the same category from one run to the next, while categories the user
// adds get random ids. Its name is empty until it is renamed.
AssetCategory default_category() { return AssetCategory{QString::fromLatin1(kDefaultCategory), QString(), {}}; }

// Reads only the four bytes that open every PSD file, so a whole library can be checked without
// parsing it. A missing, unopenable or shorter file gives false as well.
bool has_psd_signature(const QString& path) {
    count_asset_file_access();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4) == "8BPS";
}

// Written whole through a save file, or not at all.
bool write_atomically(const QString& path, const QByteArray& bytes, QString* error) {
    count_asset_file_access();
    QString reason;
    if (!save_text_file_atomically(path, bytes, &reason)) {
        set_error(error, text("Could not write %1: %2").arg(QDir::toNativeSeparators(path), reason));
        return false;
    }
    return true;
}

// Both levels are JSON arrays because their order is the order of the list: a sort or a move lasts
// only because it is written here. File paths are not stored, as they follow from the ids.
QJsonDocument index_document(const QList<AssetCategory>& categories) {
    QJsonArray list;
    for (const AssetCategory& category : categories) {
        QJsonArray assets;
        for (const AssetEntry& entry : category.assets) {
            assets.append(QJsonObject{{"id", entry.id}, {"name", entry.name}});
        }
        list.append(QJsonObject{{"assets", assets}, {"id", category.id}, {"name", category.name}});
    }
    return QJsonDocument(QJsonObject{{"categories", list}, {"format", kFormat}, {"version", 1}});
}

// Returns false with `out` empty when the index is missing, too large, not valid JSON or of
// another format; callers then rebuild the list. Damage inside single entries is repaired or
// skipped instead. True with an empty list is possible, so callers follow up with
// ensure_default_category().
bool read_index_of(const QString& folder, QList<AssetCategory>& out) {
    out.clear();
    if (folder.isEmpty()) {
        return false;
    }
    count_asset_file_access();
    QFile file(folder + QStringLiteral("/index.json"));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxIndexBytes) {
        return false;
    }
    QJsonParseError parse_error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse_error);
    if (parse_error.error != QJsonParseError::NoError || !document.isObject()) {
        return false;
    }
    const QJsonObject root = document.object();
    if (root.value("format").toString() != QLatin1String(kFormat) || !root.value("categories").isArray()) {
        return false;
    }
    std::set<QString> category_ids;
    std::set<QString> asset_ids;
    for (const QJsonValue& element : root.value("categories").toArray()) {
        const QJsonObject object = element.toObject();
        AssetCategory category;
        category.id = object.value("id").toString();
        // A missing or repeated category id gets a fresh one rather than dropping the category, so
        // its assets survive. The new id reaches the disk with the next save.
        if (category.id.isEmpty() || category_ids.contains(category.id)) {
            category.id = new_id();
        }
        category_ids.insert(category.id);
        category.name = AssetLibrary::cleaned_name(object.value("name").toString());
        for (const QJsonValue& asset : object.value("assets").toArray()) {
            const QJsonObject item = asset.toObject();
            const QString id = item.value("id").toString();
            // The first mention of an asset wins across all categories, so an id is in the list at
            // most once and the searches by id have a single answer. Malformed ids are dropped
            // here because file paths are built from them.
            if (!AssetLibrary::is_asset_id(id) || asset_ids.contains(id)) {
                continue;
            }
            asset_ids.insert(id);
            category.assets.append(AssetEntry{id, AssetLibrary::cleaned_name(item.value("name").toString())});
        }
        out.append(std::move(category));
    }
    return true;
}

// Recovers a list from the .psd files alone, all in the default category since the files do not
// record one. Returns false only when `stop` ended it early, and `out` is then incomplete; a
// missing or empty folder is a success with just the default category.
bool rebuild_of(const QString& folder, const std::function<QString(const QString&)>& provider,
                QList<AssetCategory>& out, const std::function<bool()>& stop) {
    out.clear();
    out.append(default_category());
    if (folder.isEmpty()) {
        return true;
    }
    count_asset_file_access();
    const QDir files_folder(folder);
    if (!files_folder.exists()) {
        return true;
    }
    QFileInfoList files = files_folder.entryInfoList({QStringLiteral("*.psd")}, QDir::Files, QDir::NoSort);
    files.erase(
        std::remove_if(files.begin(), files.end(),
                       [](const QFileInfo& info) { return !info.fileName().endsWith(".psd", Qt::CaseInsensitive); }),
        files.end());
    // Oldest first, which comes close to the order of adding, because new assets are appended at
    // the end of a category.
    std::stable_sort(files.begin(), files.end(),
                     [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() < b.lastModified(); });
    for (const QFileInfo& info : files) {
        if (stop && stop()) {
            return false;
        }
        const QString id = info.completeBaseName();
        // The base name has to be an id, so other PSD files that lie in the folder are left out.
        if (!AssetLibrary::is_asset_id(id) || !has_psd_signature(info.absoluteFilePath())) {
            continue;
        }
        // Without a provider the recovered assets have empty names.
        const QString name = provider ? AssetLibrary::cleaned_name(provider(info.absoluteFilePath())) : QString();
        out.front().assets.append(AssetEntry{id, name});
    }
    return true;
}

// False when `stop` answered true before the end.
bool find_invalid_of(const QString& folder, const QList<QString>& ids, QList<QString>& invalid,
                     const std::function<bool()>& stop) {
    for (const QString& id : ids) {
        if (stop && stop()) {
            return false;
        }
        if (!has_psd_signature(folder + QLatin1Char('/') + id + QStringLiteral(".psd"))) {
            invalid.append(id);
        }
    }
    return true;
}

QList<QString> all_asset_ids(const QList<AssetCategory>& categories) {
    QList<QString> ids;
    for (const AssetCategory& category : categories) {
        for (const AssetEntry& entry : category.assets) {
            ids.append(entry.id);
        }
    }
    return ids;
}

}  // namespace

// Tries the assets variable first, then the folder beside the settings file, then the platform's
// data location. An empty result means there is no folder: paths come out empty and adding or
// saving fails with a message.
QString asset_library_directory() {
    const QString own = qEnvironmentVariable("VELMOR_ASSETS_DIR");
    if (!own.isEmpty()) {
        return QDir::cleanPath(own);
    }
    // A run with a settings root of its own keeps its assets there too.
    if (!qEnvironmentVariable("VELMOR_SETTINGS_DIR").isEmpty()) {
        return QDir::cleanPath(QFileInfo(app_settings_file_path()).absolutePath() + QStringLiteral("/assets"));
    }
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/assets");
}

// The payload is one id per line. Pieces that are not ids, such as the empty one after a final
// newline, and repeats are skipped; the order of first appearance is kept.
QList<QString> asset_ids_from_mime_data(const QMimeData* data) {
    QList<QString> ids;
    if (data == nullptr || !data->hasFormat(QLatin1String(kAssetIdsMimeType))) {
        return ids;
    }
    const QString payload = QString::fromUtf8(data->data(QLatin1String(kAssetIdsMimeType)));
    for (const QString& piece : payload.split(QLatin1Char('\n'))) {
        if (AssetLibrary::is_asset_id(piece) && !ids.contains(piece)) {
            ids.append(piece);
        }
    }
    return ids;
}

// The drag carries the process id as decimal text, so a drag from a second running instance
// compares unequal.
bool asset_drag_is_from_this_process(const QMimeData* data) {
    return data != nullptr && data->hasFormat(QLatin1String(kAssetSourceMimeType)) &&
           data->data(QLatin1String(kAssetSourceMimeType)) == QByteArray::number(QCoreApplication::applicationPid());
}

// Counts file work by the thread it happens on, so that asset_file_access_counts() can show
// whether the GUI thread touched the disk. Without an application object the access counts as a
// worker's.
void count_asset_file_access() {
    const QCoreApplication* application = QCoreApplication::instance();
    if (application != nullptr && QThread::currentThread() == application->thread()) {
        ui_thread_accesses.fetch_add(1, std::memory_order_relaxed);
    } else {
        worker_accesses.fetch_add(1, std::memory_order_relaxed);
    }
}

AssetFileAccessCounts asset_file_access_counts() {
    return {ui_thread_accesses.load(std::memory_order_relaxed), worker_accesses.load(std::memory_order_relaxed)};
}

// Turns empty input and any standard exception from the reader into nullopt, so one damaged file
// cannot end the caller. The span only borrows `bytes`, which must stay alive during the call.
std::optional<Document> read_asset_document(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        return std::nullopt;
    }
    try {
        psd::ReadOptions options;
        options.keep_native_colors = true;
        return psd::DocumentIo::read(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())),
            options);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QImage render_asset_thumbnail(const Document& document) {
    if (document.width() <= 0 || document.height() <= 0 || document.layers().empty()) {
        return {};
    }
    // Works on a copy because the layers are changed for the picture: each one in the top list is
    // made visible and unclipped, so an asset saved with a hidden layer still shows something.
    Document copy = document;
    for (Layer& layer : copy.layers()) {
        layer.set_visible(true);
        layer.set_clipped(false);
    }
    const QImage image = qimage_from_document(copy, true);
    if (image.isNull() || (image.width() <= kThumbnailSide && image.height() <= kThumbnailSide)) {
        return image;
    }
    // The longer side becomes 192 and the other follows: 384 x 96 is halved to 192 x 48. An image
    // of 100 x 50 has already been returned unscaled.
    return image.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Reads and parses the whole file, which is far slower than the signature test. The name is that
// of the last layer in the document's list, empty when the file cannot be read or has no layers.
QString asset_file_layer_name(const QString& path) {
    count_asset_file_access();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const std::optional<Document> document = read_asset_document(file.readAll());
    if (!document.has_value() || document->layers().empty()) {
        return {};
    }
    const std::string& name = document->layers().back().name();
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// State that must outlive the library, so both the library and the worker hold it by shared_ptr.
// The mutex guards the queue, `running` and the results in the jobs. The condition is notified
// when a job is done and when the worker ends. `stop` is atomic because running jobs poll it
// without the lock.
struct AssetLibrary::Shared {
    std::mutex mutex;
    std::condition_variable condition;
    std::deque<std::function<void()>> queue;
    bool running = false;
    std::atomic<bool> stop{false};
};

// Filled by the worker under the mutex, with `done` telling waiters that the rest is final.
// `adopted` belongs to the library's side and ensures the result is used once, whether it arrives
// by waiting or by the posted call.
struct AssetLibrary::LoadJob {
    QList<AssetCategory> categories;
    bool rebuilt = false;
    bool ok = false;
    bool done = false;
    bool adopted = false;
};

// `asset_ids` is a snapshot from the moment of queueing, so assets added later are not judged by
// this job.
struct AssetLibrary::VerifyJob {
    QList<QString> asset_ids;
    QList<QString> invalid_ids;
    bool ok = false;
    bool done = false;
};

// The id is chosen before the job is queued and stays reserved while the job is pending. `done`
// means the worker has finished with the files; `completed` means the library has entered the
// result in its list.
struct AssetLibrary::AddJob {
    QString asset_id;
    QString category_id;
    QString name;
    std::function<EncodedAsset()> encoder;
    QImage thumbnail;
    QString error;
    bool ok = false;
    bool done = false;
    bool completed = false;
};

namespace {

// Runs `call` on the GUI thread later, unless the library has gone by then.
// Without an application object at queueing time nothing is posted; the
// waiting entry points take the result over instead.
class PostBack {
public:
    explicit PostBack(AssetLibrary* library) : application_(QCoreApplication::instance()), library_(library) {}
    void operator()(std::function<void(AssetLibrary&)> call) const {
        QCoreApplication* application = application_.data();
        if (application == nullptr) {
            return;
        }
        // The application is the context object, so the call runs on its thread. The library
        // pointer is examined only when the call runs, not when it is posted, because the library
        // may be destroyed in between.
        QMetaObject::invokeMethod(
            application,
            [library = library_, call = std::move(call)] {
                if (AssetLibrary* alive = library.data()) {
                    call(*alive);
                }
            },
            Qt::QueuedConnection);
    }

private:
    QPointer<QCoreApplication> application_;
    QPointer<AssetLibrary> library_;
};

// Body of the worker: takes jobs in the order they were queued and ends when there are none left.
// A set `stop` discards what is still queued, and the `done` of those jobs never becomes true.
void drain_queue(const std::shared_ptr<AssetLibrary::Shared>& shared) {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(shared->mutex);
            if (shared->stop.load()) {
                shared->queue.clear();
            }
            if (shared->queue.empty()) {
                // Cleared under the same lock that found the queue empty. A job pushed afterwards
                // therefore sees no worker running and starts one, so it cannot be stranded
                // between the two.
                shared->running = false;
                shared->condition.notify_all();
                return;
            }
            job = std::move(shared->queue.front());
            shared->queue.pop_front();
        }
        // Runs without the lock, since the jobs take the same mutex to store their results.
        job();
    }
}

// The predicate holds the shared state itself, so it stays valid after the library is gone. It
// also answers true when background workers as a whole are asked to stop.
std::function<bool()> stop_predicate(const std::shared_ptr<AssetLibrary::Shared>& shared) {
    return [shared] { return shared->stop.load() || background_workers_stop_requested(); };
}

// Gives an empty array for a null image or a failed encoding; the caller then writes no thumbnail.
QByteArray png_bytes(const QImage& image) {
    QByteArray png;
    if (image.isNull()) {
        return png;
    }
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        return {};
    }
    return png;
}

}  // namespace

AssetLibrary::AssetLibrary(const QString& directory, QObject* parent)
    : QObject(parent), directory_(directory), categories_{default_category()}, shared_(std::make_shared<Shared>()) {}

AssetLibrary::~AssetLibrary() {
    blockSignals(true);
    // Must come before `stop` is set. Setting it first would let the worker drop queued adds, and
    // the wait for their `done` would never end.
    finish_pending_adds();
    std::unique_lock lock(shared_->mutex);
    shared_->stop.store(true);
    shared_->queue.clear();
    // One deadline for the whole wait; a worker still running after it keeps
    // the shared state alive and its posted calls find the library gone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    (void)shared_->condition.wait_until(lock, deadline, [this] { return !shared_->running; });
}

// ---- Background work.

void AssetLibrary::start_worker() {
    {
        // The test and the setting of `running` share one lock, so two workers never drain the
        // queue together. Jobs rely on this to run one after another.
        const std::lock_guard lock(shared_->mutex);
        if (shared_->running || shared_->queue.empty()) {
            return;
        }
        shared_->running = true;
    }
    try {
        // The thread gets the shared state and not `this`, because it may still be running after
        // the library is destroyed.
        run_tracked_background_worker([shared = shared_] { drain_queue(shared); });
    } catch (const std::system_error&) {
        // No thread to be had: run the queue here rather than leave waiters
        // blocked on jobs that would never run.
        drain_queue(shared_);
    }
}

// The lock is released before start_worker(), which locks the same mutex again.
void AssetLibrary::queue_job(std::function<void()> job) {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->queue.push_back(std::move(job));
    }
    start_worker();
}

// Needs no lock: the worker's jobs do not touch these members, which change only when the library
// starts, adopts or drops a job.
bool AssetLibrary::busy() const noexcept {
    return pending_load_ != nullptr || pending_verification_ != nullptr || !pending_adds_.isEmpty();
}

// Does nothing when the list is loaded or a load is already on its way. The result arrives through
// adopt_load(), unless a caller in a hurry waits for it first.
void AssetLibrary::load_in_background() {
    if (loaded_ || pending_load_ != nullptr) {
        return;
    }
    auto job = std::make_shared<LoadJob>();
    pending_load_ = job;
    const PostBack post(this);
    // Captures copies of the folder and the name provider, so the provider is called on the
    // worker's thread when a rebuild is needed.
    queue_job([folder = directory_, provider = recovered_name_provider_, shared = shared_, job, post] {
        QList<AssetCategory> list;
        const bool rebuilt = !read_index_of(folder, list);
        // Only a rebuild that was stopped early fails. An unreadable index alone does not, since
        // the rebuild replaces it.
        const bool ok = !rebuilt || rebuild_of(folder, provider, list, stop_predicate(shared));
        {
            const std::lock_guard lock(shared->mutex);
            job->categories = std::move(list);
            job->rebuilt = rebuilt;
            job->ok = ok;
            job->done = true;
        }
        shared->condition.notify_all();
        post([job](AssetLibrary& library) { library.adopt_load(job, true); });
    });
}

// Blocks until the worker has finished the load and returns its job, or null when none was
// pending. The member is emptied first, so the load no longer counts as pending; the caller has to
// adopt the result.
std::shared_ptr<AssetLibrary::LoadJob> AssetLibrary::wait_for_pending_load() {
    std::shared_ptr<LoadJob> job = std::move(pending_load_);
    pending_load_.reset();
    if (job != nullptr) {
        std::unique_lock lock(shared_->mutex);
        shared_->condition.wait(lock, [&job] { return job->done; });
    }
    return job;
}

// Reached from the posted call and from callers that waited. If ensure_loaded() waited, it adopts
// first and the post that arrives later returns at the test of `adopted`. The fields are read
// without the lock because the worker stops writing them once `done` is set.
void AssetLibrary::adopt_load(const std::shared_ptr<LoadJob>& job, bool verify) {
    if (job == nullptr || job->adopted) {
        return;
    }
    job->adopted = true;
    if (job == pending_load_) {
        pending_load_.reset();
    }
    // A stopped load leaves `loaded_` false, so the next ensure_loaded() reads the folder itself.
    if (!job->ok) {
        return;
    }
    categories_ = job->categories;
    ensure_default_category();
    loaded_ = true;
    // A rebuilt list needs no check, because the rebuild tested the signature of each file it took
    // in.
    if (verify && !job->rebuilt) {
        queue_verification();
    }
    emit changed();
}

// The list is shown before its files are checked, and entries that prove invalid are taken out
// later. A new check replaces the pending one, whose result is then ignored.
void AssetLibrary::queue_verification() {
    auto job = std::make_shared<VerifyJob>();
    job->asset_ids = all_asset_ids(categories_);
    if (job->asset_ids.isEmpty()) {
        pending_verification_.reset();
        return;
    }
    pending_verification_ = job;
    const PostBack post(this);
    queue_job([folder = directory_, shared = shared_, job, post] {
        QList<QString> invalid;
        const bool ok = find_invalid_of(folder, job->asset_ids, invalid, stop_predicate(shared));
        {
            const std::lock_guard lock(shared->mutex);
            job->invalid_ids = std::move(invalid);
            job->ok = ok;
            job->done = true;
        }
        shared->condition.notify_all();
        post([job](AssetLibrary& library) { library.apply_verification(job); });
    });
}

void AssetLibrary::apply_verification(const std::shared_ptr<VerifyJob>& job) {
    // A result from a check that was replaced, or dropped by load(), no longer matches the pending
    // one and must not alter the newer list.
    if (job == nullptr || job != pending_verification_) {
        return;
    }
    pending_verification_.reset();
    bool ok = false;
    QList<QString> invalid;
    {
        const std::lock_guard lock(shared_->mutex);
        ok = job->ok && job->done;
        invalid = job->invalid_ids;
    }
    // An interrupted check has seen only some of the files, so its findings are discarded.
    if (ok) {
        remove_entries(invalid);
    }
}

// Returns at once, or after a pending load. The worker encodes and writes the files, then
// complete_add() enters the asset in the list. The outcome is told by signals only, also when
// there is no folder.
void AssetLibrary::add_asset_in_background(const QString& category_id, const QString& name,
                                           std::function<EncodedAsset()> encoder) {
    ensure_loaded();
    if (directory_.isEmpty() || !encoder) {
        batch_failure_ = text("There is no folder to keep assets in");
        report_batch_when_idle();
        return;
    }
    auto job = std::make_shared<AddJob>();
    job->asset_id = unused_id();
    job->category_id = category_id;
    job->name = cleaned_name(name);
    job->encoder = std::move(encoder);
    // Added before the job is queued, which reserves the id against other adds and keeps the batch
    // open until this job completes.
    pending_adds_.append(job);
    const PostBack post(this);
    queue_job([folder = directory_, shared = shared_, job, post] {
        // The encoder is only touched here until it is released under the lock.
        EncodedAsset encoded = job->encoder();
        QString error = encoded.error;
        bool ok = false;
        // An error from the encoder skips the writing and is passed on unchanged.
        if (error.isEmpty()) {
            if (!encoded.bytes.empty() && QDir().mkpath(folder)) {
                const QString base = folder + QLatin1Char('/') + job->asset_id;
                const QByteArray bytes(reinterpret_cast<const char*>(encoded.bytes.data()),
                                       static_cast<qsizetype>(encoded.bytes.size()));
                // The document is written before the index mentions it, so a failure here leaves
                // no entry without a file. The thumbnail is optional and its failure does not fail
                // the add.
                ok = write_atomically(base + QStringLiteral(".psd"), bytes, &error);
                if (ok) {
                    const QByteArray png = png_bytes(encoded.thumbnail);
                    if (!png.isEmpty()) {
                        (void)write_atomically(base + QStringLiteral(".png"), png, nullptr);
                    }
                }
            } else {
                error = text("Could not create %1").arg(QDir::toNativeSeparators(folder));
            }
        }
        {
            const std::lock_guard lock(shared->mutex);
            // Frees whatever the encoder captured as soon as it has run, instead of keeping it
            // until the posted call lets go of the job.
            job->encoder = nullptr;
            job->thumbnail = std::move(encoded.thumbnail);
            job->error = std::move(error);
            job->ok = ok;
            job->done = true;
        }
        shared->condition.notify_all();
        post([job](AssetLibrary& library) { library.complete_add(job); });
    });
}

// Second half of a background add, reached from the posted call or from finish_pending_adds();
// `completed` makes the later of the two return at once.
void AssetLibrary::complete_add(const std::shared_ptr<AddJob>& job) {
    if (job == nullptr || job->completed) {
        return;
    }
    job->completed = true;
    // Removed before the report at the end, so the last job of a batch finds the list empty and
    // sends the signal.
    pending_adds_.removeOne(job);
    bool ok = false;
    QString error;
    QImage thumbnail;
    {
        const std::lock_guard lock(shared_->mutex);
        ok = job->ok;
        error = job->error;
        thumbnail = job->thumbnail;
    }
    if (ok) {
        const QList<AssetCategory> before = categories_;
        ensure_default_category();
        // The category may have been removed while the job ran. The asset then goes to the first
        // category, which the call above guarantees to exist.
        AssetCategory* target = category(job->category_id);
        (target != nullptr ? *target : categories_.front()).assets.append(AssetEntry{job->asset_id, job->name});
        QString save_error;
        if (commit(before, &save_error)) {
            ++batch_added_;
            emit asset_added(job->asset_id, thumbnail);
            emit changed();
        } else {
            // The asset is not in the index, so its files would be left over without an entry.
            delete_asset_files(job->asset_id);
            batch_failure_ = save_error;
        }
    } else if (!error.isEmpty()) {
        batch_failure_ = error;
    }
    report_batch_when_idle();
}

// Sums up a run of adds in one signal. With three adds of which the second fails, the first two
// calls return early and the third reports 2 added together with the error. When several fail, the
// last message is kept.
void AssetLibrary::report_batch_when_idle() {
    if (!pending_adds_.isEmpty()) {
        return;
    }
    const int added = static_cast<int>(batch_added_);
    const QString failure = batch_failure_;
    // Cleared before the signal, so a slot that starts another add begins a new batch with its own
    // count.
    batch_added_ = 0;
    batch_failure_.clear();
    emit background_adds_finished(added, failure);
}

// Waits for each pending add without a time limit and completes it here. The list is tested anew
// in each round because complete_add() removes the job and its signals may lead to further adds.
void AssetLibrary::finish_pending_adds() {
    while (!pending_adds_.isEmpty()) {
        // A copy of the pointer, since complete_add() takes the job out of the list while it is
        // still in use.
        const std::shared_ptr<AddJob> job = pending_adds_.front();
        {
            std::unique_lock lock(shared_->mutex);
            shared_->condition.wait(lock, [&job] { return job->done; });
        }
        complete_add(job);
    }
}

// ---- The library.

bool AssetLibrary::is_asset_id(const QString& id) {
    if (id.size() != 32) {
        return false;
    }
    return std::all_of(id.begin(), id.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}

QString AssetLibrary::cleaned_name(const QString& name) {
    QString cleaned = without_direction_isolates(name);
    for (QChar& c : cleaned) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t')) {
            c = QLatin1Char(' ');
        }
    }
    // Trims the ends and reduces each run of white space to one space: " a\n b " becomes "a b".
    cleaned = cleaned.simplified();
    if (cleaned.size() > kMaxNameLength) {
        // The cut can fall just after a space. If the 120th unit is one, trimming leaves 119.
        cleaned = cleaned.left(kMaxNameLength).trimmed();
    }
    return cleaned;
}

// Empty without a folder or for a malformed id; callers take that as "no such file". A path
// returned here does not mean that the file exists.
QString AssetLibrary::asset_path(const QString& id) const {
    return directory_.isEmpty() || !is_asset_id(id) ? QString() : directory_ + QLatin1Char('/') + id + ".psd";
}

QString AssetLibrary::thumbnail_path(const QString& id) const {
    return directory_.isEmpty() || !is_asset_id(id) ? QString() : directory_ + QLatin1Char('/') + id + ".png";
}

QString AssetLibrary::index_path() const {
    return directory_.isEmpty() ? QString() : directory_ + QStringLiteral("/index.json");
}

bool AssetLibrary::read_index(QList<AssetCategory>& out) const { return read_index_of(directory_, out); }

bool AssetLibrary::rebuild_from_files(QList<AssetCategory>& out, const std::function<bool()>& stop) const {
    return rebuild_of(directory_, recovered_name_provider_, out, stop);
}

// Called first by the operations that change the list, since editing the initial list would save
// an index without the assets already on disk. A pending background load is waited for rather than
// repeated.
void AssetLibrary::ensure_loaded() {
    if (loaded_) {
        return;
    }
    if (pending_load_ != nullptr) {
        adopt_load(wait_for_pending_load(), true);
        if (loaded_) {
            return;
        }
    }
    load();
}

// Loads in the foreground and checks the files before returning, even when a list is loaded
// already. The result of a pending background load is used if it succeeded; otherwise the folder
// is read here.
void AssetLibrary::load() {
    bool adopted = false;
    bool rebuilt = false;
    if (pending_load_ != nullptr) {
        const std::shared_ptr<LoadJob> job = wait_for_pending_load();
        // Adopting and removing would each send signals; they are held back so that listeners get
        // a single changed() at the end.
        const QSignalBlocker blocker(this);
        adopt_load(job, false);
        adopted = job->ok;
        rebuilt = job->rebuilt;
    }
    if (!adopted) {
        QList<AssetCategory> list;
        rebuilt = !read_index(list);
        if (rebuilt) {
            rebuild_from_files(list, {});
        }
        categories_ = std::move(list);
        ensure_default_category();
        loaded_ = true;
    }
    // This load does its own check below, so the result of an older one must be ignored when it
    // arrives.
    pending_verification_.reset();
    if (!rebuilt) {
        QList<QString> invalid;
        (void)find_invalid_of(directory_, all_asset_ids(categories_), invalid, {});
        const QSignalBlocker blocker(this);
        remove_entries(invalid);
    }
    emit changed();
}

// The pointer leads into the list and is good only until the list changes. The same holds for
// category() and find_asset().
const AssetCategory* AssetLibrary::find_category(const QString& id) const {
    const auto found = std::find_if(categories_.begin(), categories_.end(),
                                    [&id](const AssetCategory& category) { return category.id == id; });
    return found == categories_.end() ? nullptr : &*found;
}

AssetCategory* AssetLibrary::category(const QString& id) {
    const auto found = std::find_if(categories_.begin(), categories_.end(),
                                    [&id](const AssetCategory& category) { return category.id == id; });
    return found == categories_.end() ? nullptr : &*found;
}

const AssetEntry* AssetLibrary::find_asset(const QString& id) const {
    for (const AssetCategory& category : categories_) {
        for (const AssetEntry& entry : category.assets) {
            if (entry.id == id) {
                return &entry;
            }
        }
    }
    return nullptr;
}

QString AssetLibrary::category_of(const QString& id) const {
    for (const AssetCategory& category : categories_) {
        for (const AssetEntry& entry : category.assets) {
            if (entry.id == id) {
                return category.id;
            }
        }
    }
    return {};
}

int AssetLibrary::asset_count() const {
    int count = 0;
    for (const AssetCategory& category : categories_) {
        count += static_cast<int>(category.assets.size());
    }
    return count;
}

// Rewrites the whole index each time and creates the folder if needed, so nothing exists on disk
// until the first save.
bool AssetLibrary::save_index(QString* error) {
    if (directory_.isEmpty()) {
        set_error(error, text("There is no folder to keep assets in"));
        return false;
    }
    if (!QDir().mkpath(directory_)) {
        set_error(error, text("Could not create %1").arg(QDir::toNativeSeparators(directory_)));
        return false;
    }
    return write_atomically(index_path(), index_document(categories_).toJson(QJsonDocument::Indented), error);
}

// Checks the three places where an id can be taken: adds still running, the list, and files in the
// folder that no entry mentions.
QString AssetLibrary::unused_id() const {
    for (;;) {
        const QString id = new_id();
        const bool pending = std::any_of(pending_adds_.begin(), pending_adds_.end(),
                                         [&id](const std::shared_ptr<AddJob>& job) { return job->asset_id == id; });
        if (!pending && find_asset(id) == nullptr && !QFileInfo::exists(asset_path(id))) {
            return id;
        }
    }
}

// Ends each edit. `before` must be copied before the first change; if the save fails, it becomes
// the list again and matches the index still on disk. Callers send signals and delete files only
// after a true result.
bool AssetLibrary::commit(const QList<AssetCategory>& before, QString* error) {
    if (save_index(error)) {
        return true;
    }
    categories_ = before;
    return false;
}

// Used once the saved index no longer names the asset. The other order could leave an entry whose
// file is gone if the save failed.
void AssetLibrary::delete_asset_files(const QString& id) const {
    count_asset_file_access();
    QFile::remove(asset_path(id));
    QFile::remove(thumbnail_path(id));
}

// Foreground version of the add: document, thumbnail, then index. Returns the new id, or nullopt
// with the list as it was. An unknown category id puts the asset into the first category.
std::optional<QString> AssetLibrary::add_asset(const QString& category_id, const QString& name,
                                               std::span<const std::uint8_t> psd_bytes, const QImage& thumbnail,
                                               QString* error) {
    ensure_loaded();
    if (directory_.isEmpty() || psd_bytes.empty()) {
        set_error(error, text("There is no folder to keep assets in"));
        return std::nullopt;
    }
    if (!QDir().mkpath(directory_)) {
        set_error(error, text("Could not create %1").arg(QDir::toNativeSeparators(directory_)));
        return std::nullopt;
    }
    const QString id = unused_id();
    const QByteArray bytes(reinterpret_cast<const char*>(psd_bytes.data()), static_cast<qsizetype>(psd_bytes.size()));
    if (!write_atomically(asset_path(id), bytes, error)) {
        return std::nullopt;
    }
    if (!thumbnail.isNull()) {
        (void)store_thumbnail(id, thumbnail);
    }
    // A cheap copy, because QList shares its data until one side is modified. The edit that
    // follows detaches `categories_`, so `before` keeps the old state.
    const QList<AssetCategory> before = categories_;
    AssetCategory* target = category(category_id);
    (target != nullptr ? *target : categories_.front()).assets.append(AssetEntry{id, cleaned_name(name)});
    if (!commit(before, error)) {
        delete_asset_files(id);
        return std::nullopt;
    }
    emit changed();
    return id;
}

// Replaces an existing thumbnail. It does not look the id up, so it can also be called before the
// asset is in the list, as add_asset() does.
bool AssetLibrary::store_thumbnail(const QString& id, const QImage& image) {
    if (directory_.isEmpty() || !is_asset_id(id) || image.isNull() || !QDir().mkpath(directory_)) {
        return false;
    }
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || png.isEmpty()) {
        return false;
    }
    return write_atomically(thumbnail_path(id), png, nullptr);
}

// An empty name is accepted here, unlike for categories. An unknown id gives false and leaves
// `error` untouched.
bool AssetLibrary::rename_asset(const QString& id, const QString& name, QString* error) {
    ensure_loaded();
    const QList<AssetCategory> before = categories_;
    for (AssetCategory& category : categories_) {
        for (AssetEntry& entry : category.assets) {
            if (entry.id == id) {
                entry.name = cleaned_name(name);
                if (!commit(before, error)) {
                    return false;
                }
                emit changed();
                return true;
            }
        }
    }
    return false;
}

// The order matters: the index is saved without the entry, then the files are deleted, then the
// signals go out. If the save fails, the entry returns and its files are still there.
bool AssetLibrary::remove_asset(const QString& id, QString* error) {
    ensure_loaded();
    const QList<AssetCategory> before = categories_;
    for (AssetCategory& category : categories_) {
        const auto found = std::find_if(category.assets.begin(), category.assets.end(),
                                        [&id](const AssetEntry& entry) { return entry.id == id; });
        if (found == category.assets.end()) {
            continue;
        }
        category.assets.erase(found);
        if (!commit(before, error)) {
            return false;
        }
        delete_asset_files(id);
        emit assets_removed({id});
        emit changed();
        return true;
    }
    return false;
}

// The asset goes to the end of the target category: moving a from [a, b] to [c] gives [b] and [c,
// a]. Moving to its own category succeeds without a save or a signal. No files are moved, as paths
// do not depend on the category.
bool AssetLibrary::move_asset(const QString& id, const QString& category_id, QString* error) {
    ensure_loaded();
    const QString from = category_of(id);
    if (find_category(category_id) == nullptr || from.isEmpty()) {
        return false;
    }
    if (from == category_id) {
        return true;
    }
    const QList<AssetCategory> before = categories_;
    AssetCategory* source = category(from);
    const auto found = std::find_if(source->assets.begin(), source->assets.end(),
                                    [&id](const AssetEntry& entry) { return entry.id == id; });
    // Copied because erase() ends the life of the element that `found` points to.
    const AssetEntry entry = *found;
    source->assets.erase(found);
    category(category_id)->assets.append(entry);
    if (!commit(before, error)) {
        return false;
    }
    emit changed();
    return true;
}

// A name that is empty after cleaning gives nullopt without a message in `error`; a failed save
// does set one.
std::optional<QString> AssetLibrary::add_category(const QString& name, QString* error) {
    ensure_loaded();
    const QString cleaned = cleaned_name(name);
    if (cleaned.isEmpty()) {
        return std::nullopt;
    }
    const QList<AssetCategory> before = categories_;
    const QString id = new_id();
    categories_.append(AssetCategory{id, cleaned, {}});
    if (!commit(before, error)) {
        return std::nullopt;
    }
    emit changed();
    return id;
}

bool AssetLibrary::rename_category(const QString& id, const QString& name, QString* error) {
    ensure_loaded();
    const QString cleaned = cleaned_name(name);
    if (category(id) == nullptr || cleaned.isEmpty()) {
        return false;
    }
    const QList<AssetCategory> before = categories_;
    // Looked up only after `before` is copied. The change then detaches the list instead of
    // writing into the shared copy.
    category(id)->name = cleaned;
    if (!commit(before, error)) {
        return false;
    }
    emit changed();
    return true;
}

// Removes the category together with its assets and their files. The last category cannot be
// removed, because adds fall back to the first one; the default category can go like any other
// while another exists.
bool AssetLibrary::remove_category(const QString& id, QString* error) {
    ensure_loaded();
    if (category(id) == nullptr || categories_.size() < 2) {
        return false;
    }
    const QList<AssetCategory> before = categories_;
    const auto found = std::find_if(categories_.begin(), categories_.end(),
                                    [&id](const AssetCategory& category) { return category.id == id; });
    // Kept past the erase, because the files may be deleted only after the index has been saved
    // without them.
    const QList<AssetEntry> removed = found->assets;
    categories_.erase(found);
    if (!commit(before, error)) {
        return false;
    }
    QList<QString> ids;
    for (const AssetEntry& entry : removed) {
        delete_asset_files(entry.id);
        ids.append(entry.id);
    }
    if (!ids.isEmpty()) {
        emit assets_removed(ids);
    }
    emit changed();
    return true;
}

// Sorts once and saves that order; assets added later are appended and not sorted in. Equal names
// keep their order because the sort is stable.
bool AssetLibrary::sort_category_by_name(const QString& id, QString* error) {
    ensure_loaded();
    if (category(id) == nullptr) {
        return false;
    }
    const QList<AssetCategory> before = categories_;
    const QCollator collator = natural_name_collator();
    QList<AssetEntry>& assets = category(id)->assets;
    std::stable_sort(assets.begin(), assets.end(), [&collator](const AssetEntry& a, const AssetEntry& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    if (!commit(before, error)) {
        return false;
    }
    emit changed();
    return true;
}

// Reads from disk on each call and keeps nothing. The image is null for a malformed id or when the
// file is missing or unreadable, which is normal because thumbnails are optional.
QImage AssetLibrary::thumbnail(const QString& id) const {
    const QString path = thumbnail_path(id);
    if (path.isEmpty()) {
        return {};
    }
    count_asset_file_access();
    QImage image;
    if (QFileInfo::exists(path)) {
        image.load(path, "PNG");
    }
    return image;
}

// Failure gives an empty array, which read_asset_document() turns into nullopt, so the two can be
// chained without a test in between.
QByteArray AssetLibrary::read_asset_bytes(const QString& id) const {
    const QString path = asset_path(id);
    if (path.isEmpty()) {
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    count_asset_file_access();
    return file.readAll();
}

// Upholds the rule that the list has at least one category, which the uses of front() depend on.
// It is needed after an index whose category array is empty.
void AssetLibrary::ensure_default_category() {
    if (categories_.isEmpty()) {
        categories_.append(default_category());
    }
}

// Takes entries out of the list in memory only; neither the index nor the files are touched, so
// the index keeps them until the next save. Ids no longer in the list are ignored, and without a
// match no signal is sent.
void AssetLibrary::remove_entries(const QList<QString>& ids) {
    const std::set<QString> wanted(ids.begin(), ids.end());
    QList<QString> removed;
    for (AssetCategory& category : categories_) {
        QList<AssetEntry> kept;
        for (const AssetEntry& entry : category.assets) {
            if (wanted.contains(entry.id)) {
                removed.append(entry.id);
            } else {
                kept.append(entry);
            }
        }
        category.assets = std::move(kept);
    }
    if (!removed.isEmpty()) {
        emit assets_removed(removed);
        emit changed();
    }
}

}  // namespace velmor::ui
