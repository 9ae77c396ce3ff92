/*
 * Serves thumbnails from a map in memory while background threads do the disk and decoding work. A
 * request marks its entry pending and becomes a job; run_worker takes jobs from a queue in Shared,
 * makes the picture and posts a Result that finish writes into the map. A load from a network
 * location gets an interim answer, then moves to a second worker that probes the server first. The
 * map and counters are used without a lock on the cache's own thread, while the state in Shared is
 * guarded by its mutex. Workers co-own Shared, so they can outlive the cache.
 */
#include "ui/recent/recent_thumbnail_cache.h"

#include "core/process/path_location.h"
#include "core/process/startup_trace.h"
#include "ui/shell/background_workers.h"
#include "ui/shell/network_locations.h"
#include "ui/shell/path_conversion.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <system_error>
#include <utility>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velmor::ui {

namespace {

constexpr int kBoxStep = 48;
constexpr int kHoldMs = 500;
constexpr qsizetype kKeptImages = 64;
// 48 MiB. trim_loaded drops pictures only while this is exceeded and more than kKeptImages are
// loaded.
constexpr qsizetype kLoadedBytes = qsizetype{48} << 20;

std::mutex maker_mutex;
// Callers hold maker_mutex for as long as they use the returned reference.
RecentThumbnailCache::Maker& maker_override() {
    static RecentThumbnailCache::Maker maker;
    return maker;
}

constexpr int kDefaultProbeWaitMs = 2000;
constexpr int kDefaultBackoffMs = 300000;
constexpr int kDefaultRecheckMs = 30000;
// Atomic because the network worker reads them while another thread may set them.
std::atomic<int> g_network_probe_wait_ms{kDefaultProbeWaitMs};
std::atomic<int> g_network_backoff_ms{kDefaultBackoffMs};
std::atomic<int> g_network_recheck_ms{kDefaultRecheckMs};

// The steady clock keeps the back-off and recheck times right when the system time is changed.
std::int64_t steady_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Widened before the multiplication: the default back-off of 300000 ms is 3e11 ns, far beyond a
// 32-bit int.
std::int64_t ms_to_ns(int ms) { return std::int64_t{ms} * 1000000; }

// A queued call on the application object that does nothing once the cache is gone.
template <typename Call>
void post_to_cache(const QPointer<RecentThumbnailCache>& cache, Call call) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        return;
    }
    // The pointer is tested on the application object's thread when the call runs, not when it is
    // posted, so a cache destroyed in between is noticed. Calls posted to this one receiver run in
    // the order they were posted, which the network hand-over relies on.
    QMetaObject::invokeMethod(
        application,
        [cache, call = std::move(call)] {
            if (cache) {
                call(*cache);
            }
        },
        Qt::QueuedConnection);
}

// 96 stays 96 and 97 becomes 144. The coarse steps keep small changes of the cell size from making
// request ask for reduced pictures again.
int rounded_up(int side) { return (side + kBoxStep - 1) / kBoxStep * kBoxStep; }

// Disk and decoding work yields to the interface: the thread's own nice value.
void lower_thread_priority() {
    // Linux keeps a nice value per thread and accepts a thread id here, so the GUI thread is not
    // slowed. Nice 0 becomes 10, and 12 becomes 19, the highest value.
    const auto thread_id = static_cast<id_t>(::syscall(SYS_gettid));
    (void)::setpriority(PRIO_PROCESS, thread_id, std::min(19, ::getpriority(PRIO_PROCESS, thread_id) + 10));
}

}  // namespace

// A value of zero or less puts the default back.
void set_recent_thumbnail_network_timing_for_testing(int probe_wait_ms, int backoff_ms, int recheck_ms) {
    g_network_probe_wait_ms = probe_wait_ms > 0 ? probe_wait_ms : kDefaultProbeWaitMs;
    g_network_backoff_ms = backoff_ms > 0 ? backoff_ms : kDefaultBackoffMs;
    g_network_recheck_ms = recheck_ms > 0 ? recheck_ms : kDefaultRecheckMs;
}

RecentThumbnailCache::RecentThumbnailCache(QObject* parent) : QObject(parent), shared_(std::make_shared<Shared>()) {}

// Does not wait for the workers. They see the closing flag at their next look at the queues, and
// results already posted are dropped because the QPointer is null by then.
RecentThumbnailCache::~RecentThumbnailCache() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->closing = true;
    }
    QObject::disconnect(idle_connection_);
    held_.clear();
}

void RecentThumbnailCache::set_maker_for_testing(Maker maker) {
    std::lock_guard lock(maker_mutex);
    maker_override() = std::move(maker);
}

RecentThumbnailCache::State RecentThumbnailCache::state(const QString& path) const {
    const auto found = entries_.constFind(thumbnail_key(path));
    return found == entries_.cend() ? State::unrequested : found->state;
}

// A reason is given only for an unavailable entry, so one left from an earlier failure does not
// show while a new attempt is pending.
RecentThumbnailReason RecentThumbnailCache::reason(const QString& path) const {
    const auto found = entries_.constFind(thumbnail_key(path));
    return found == entries_.cend() || found->state != State::unavailable ? RecentThumbnailReason::none
                                                                          : found->reason;
}

QString RecentThumbnailCache::reason_text(const QString& path) const {
    switch (reason(path)) {
    case RecentThumbnailReason::network_location:
        return tr("No thumbnail: the file is on a network location. One is made when you open the file in Velmor.");
    case RecentThumbnailReason::not_found: return tr("No thumbnail: the file was not found.");
    case RecentThumbnailReason::unreadable_now: return tr("No thumbnail: the file could not be read just now.");
    case RecentThumbnailReason::cannot_preview:
        return tr("No thumbnail: the file is too large, damaged or not a kind that can be previewed.");
    case RecentThumbnailReason::network_unreachable: return tr("No thumbnail: the network location is not reachable.");
    case RecentThumbnailReason::none: break;
    }
    return QString();
}

// The pointer reaches into the map, so it must not be kept across calls that can change entries,
// nor across a return to the event loop, where finish may replace or drop the picture.
const QImage* RecentThumbnailCache::image(const QString& path) const {
    const auto found = entries_.constFind(thumbnail_key(path));
    return found == entries_.cend() || found->image.isNull() ? nullptr : &found->image;
}

void RecentThumbnailCache::request(const QString& path) {
    const QString key = thumbnail_key(path);
    if (key.isEmpty()) {
        return;
    }
    Entry& entry = entries_[key];
    // Counted before the early return, so that asking again for a loaded picture marks it as
    // recently used for trim_loaded.
    entry.last_request = ++request_counter_;
    // A picture that was reduced for a smaller box is made again: one made for 96 x 96 is
    // requested anew once the box is 144 x 144. The old picture stays in the entry and can be
    // drawn until the new one arrives.
    const bool grown = entry.state == State::ready && entry.reduced &&
                       (entry.made_for.width() < display_box_.width() || entry.made_for.height() < display_box_.height());
    // An unavailable entry also returns here, so a failed file is not tried again on every
    // request; refresh_all makes it eligible again.
    if (entry.state != State::unrequested && !grown) {
        return;
    }
    entry.state = State::pending;
    // Each load counted here must reach load_answered exactly once: through finish, through
    // handed_to_network, or when send_to_worker removes it from the queue.
    ++pending_answers_;
    if (requests_made_++ == 0 && startup_trace::detail::g_enabled) {
        first_cells_start_ms_ = startup_trace::now_ms();
    }
    Job job;
    job.kind = JobKind::load;
    job.key = key;
    job.display_box = display_box_;
    enqueue(std::move(job));
}

void RecentThumbnailCache::set_display_box(QSize box) {
    if (box.width() > 0 && box.height() > 0) {
        display_box_ = QSize(rounded_up(box.width()), rounded_up(box.height()));
    }
}

void RecentThumbnailCache::store(const QString& path, const QImage& image, const std::optional<FileStamp>& stamp) {
    const QString key = thumbnail_key(path);
    if (key.isEmpty() || image.isNull()) {
        return;
    }
    // Creates the entry if there is none, since finish ignores results without one.
    // pending_answers_ stays as it is, because the result of a store is not marked as answered.
    entries_[key].state = State::pending;
    Job job;
    job.kind = JobKind::store;
    job.key = key;
    job.image = image;
    job.stamp = stamp;
    job.display_box = display_box_;
    enqueue(std::move(job));
}

void RecentThumbnailCache::forget(const QStringList& paths) {
    QStringList keys;
    for (const QString& path : paths) {
        const QString key = thumbnail_key(path);
        if (!key.isEmpty()) {
            // With the entry gone, a result still on its way for this file is ignored by finish.
            entries_.remove(key);
            keys.append(key);
        }
    }
    if (!keys.isEmpty()) {
        Job job;
        job.kind = JobKind::forget;
        job.keys = std::move(keys);
        enqueue(std::move(job));
    }
}

// Drops queued work and cache files of all other paths but leaves the entries in memory alone;
// clear and keep_loaded_only take care of those.
void RecentThumbnailCache::retain_only(const QStringList& paths) {
    Job job;
    job.kind = JobKind::retain_only;
    for (const QString& path : paths) {
        const QString key = thumbnail_key(path);
        if (!key.isEmpty()) {
            job.keys.append(key);
        }
    }
    enqueue(std::move(job));
}

void RecentThumbnailCache::clear() {
    entries_.clear();
    // An empty list of paths to keep makes every file count as dropped.
    retain_only({});
}

// Touches memory only. The files on disk stay, so a later request can start from them.
void RecentThumbnailCache::keep_loaded_only(const QStringList& paths) {
    QSet<QString> keep;
    for (const QString& path : paths) {
        keep.insert(thumbnail_key(path));
    }
    entries_.removeIf([&keep](const auto& item) { return !keep.contains(item.key()); });
}

void RecentThumbnailCache::refresh_all() {
    for (Entry& entry : entries_) {
        // Pending entries are left alone: their answer is still to come, and finish would throw it
        // away if they were set to unrequested. Pictures stay in place until the new answer.
        if (entry.state == State::ready || entry.state == State::unavailable) {
            entry.state = State::unrequested;
        }
    }
}

void RecentThumbnailCache::set_network_reads_enabled(bool enabled) {
    std::lock_guard lock(shared_->mutex);
    shared_->network_reads_enabled = enabled;
}

bool RecentThumbnailCache::network_reads_enabled() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->network_reads_enabled;
}

// Tells whether jobs are held, queued or running. It can be false while a finished result still
// waits in the event loop.
bool RecentThumbnailCache::busy() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->worker_running || !shared_->incoming.empty() || !shared_->document_pass.empty() ||
           shared_->network_worker_running || !shared_->network_incoming.empty() ||
           !shared_->network_document_pass.empty() || !held_.empty();
}

// Times the first batch: with 12 loads requested, the twelfth answer brings the count to 0 and
// records the span. The start time is then set to -1 so that later batches record nothing.
void RecentThumbnailCache::load_answered() {
    if (pending_answers_ <= 0) {
        return;
    }
    if (--pending_answers_ == 0 && first_cells_start_ms_ >= 0.0) {
        startup_trace::record_background("recent_thumbnails.first_cells", first_cells_start_ms_,
                                         startup_trace::now_ms());
        first_cells_start_ms_ = -1.0;
    }
}

void RecentThumbnailCache::enqueue(Job job) {
    if (released_ || job.kind != JobKind::load) {
        // Jobs held so far go first, so that a forget or retain never overtakes a load requested
        // before it.
        release_held();
        std::vector<Job> batch;
        batch.push_back(std::move(job));
        send_to_worker(std::move(batch));
        return;
    }
    held_.push_back(std::move(job));
    // Only the first held job sets up the two triggers; later ones join the same batch.
    if (held_.size() == 1) {
        // The first paints after start-up collect their requests until the
        // event loop first runs dry, or half a second passes.
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread())) {
            idle_connection_ = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                                       &RecentThumbnailCache::release_held);
        }
        QTimer::singleShot(kHoldMs, this, &RecentThumbnailCache::release_held);
    }
}

void RecentThumbnailCache::release_held() {
    // Both the idle signal and the timer end up here, and whichever comes second finds nothing to
    // do. Once released, loads are sent directly for the rest of the cache's life.
    if (released_) {
        return;
    }
    released_ = true;
    QObject::disconnect(idle_connection_);
    std::vector<Job> batch = std::move(held_);
    held_.clear();
    if (!batch.empty()) {
        send_to_worker(std::move(batch));
    }
}

void RecentThumbnailCache::send_to_worker(std::vector<Job> jobs) {
    int removed_loads = 0;
    bool was_running = false;
    {
        std::lock_guard lock(shared_->mutex);
        for (Job& job : jobs) {
            if (job.kind == JobKind::forget || job.kind == JobKind::retain_only) {
                // Work for files that are dropped never runs.
                const QSet<QString> keys(job.keys.cbegin(), job.keys.cend());
                const bool forgetting = job.kind == JobKind::forget;
                // Loads still in incoming are not removed: they run and answer ahead of this job,
                // which then deletes the files they leave.
                auto& waiting = shared_->document_pass;
                // Forget drops the listed keys and retain drops the unlisted ones, so comparing
                // with the flag serves both.
                const auto matches = [&](const Job& queued) { return keys.contains(queued.key) == forgetting; };
                removed_loads += static_cast<int>(std::count_if(waiting.begin(), waiting.end(), [&](const Job& queued) {
                    return matches(queued) && queued.kind == JobKind::load;
                }));
                waiting.erase(std::remove_if(waiting.begin(), waiting.end(), matches), waiting.end());
                // Network jobs had their first answer at the hand-over.
                for (auto* network : {&shared_->network_incoming, &shared_->network_document_pass}) {
                    network->erase(std::remove_if(network->begin(), network->end(), matches), network->end());
                }
                // The job the network worker is busy with is in no queue, so it can only be
                // marked; the worker looks at the mark when the picture is made.
                if (!shared_->network_key.isEmpty() && keys.contains(shared_->network_key) == forgetting) {
                    shared_->network_cancel = true;
                }
            }
            shared_->incoming.push_back(std::move(job));
        }
        // Read and set in the same locked section that queues the jobs, so at most one worker of
        // this kind runs at a time.
        was_running = shared_->worker_running;
        shared_->worker_running = true;
    }
    // Removed loads will never post a result, so they are counted as answered here. This waits
    // until the mutex is free because only state of the cache's own thread is involved.
    for (int i = 0; i < removed_loads; ++i) {
        load_answered();
    }
    if (!was_running) {
        try {
            // The thread shares ownership of Shared but has only a guarded pointer to the cache,
            // which may be destroyed while it runs.
            run_tracked_background_worker(
                [shared = shared_, cache = QPointer<RecentThumbnailCache>(this)] { run_worker(shared, cache); });
        } catch (const std::system_error&) {
            // No thread: the jobs wait for the next request to try again.
            std::lock_guard lock(shared_->mutex);
            shared_->worker_running = false;
        }
    }
}

void RecentThumbnailCache::run_worker(const std::shared_ptr<Shared>& shared,
                                      const QPointer<RecentThumbnailCache>& cache) {
    lower_thread_priority();
    QString folder;
    {
        std::lock_guard lock(shared->mutex);
        // Found once and kept. The network worker reads the folder without this step, which works
        // because only this worker starts it.
        if (shared->cache_folder.isEmpty()) {
            shared->cache_folder = recent_thumbnails_directory();
        }
        folder = shared->cache_folder;
    }
    const auto mounts = read_mount_table();
    const auto post = [&cache](Result result) {
        post_to_cache(cache, [result = std::move(result)](RecentThumbnailCache& target) { target.finish(result); });
    };
    // True when a forget or retain job waiting in `incoming` drops this key.
    const auto dropped_later = [&shared](const QString& key) {
        // Walks the queue without locking, so callers must hold the mutex of Shared.
        return std::any_of(shared->incoming.begin(), shared->incoming.end(), [&key](const Job& queued) {
            return (queued.kind == JobKind::forget && queued.keys.contains(key)) ||
                   (queued.kind == JobKind::retain_only && !queued.keys.contains(key));
        });
    };
    for (;;) {
        Job job;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->closing || background_workers_stop_requested()) {
                auto& incoming = shared->incoming;
                // On shutdown loads and stores are thrown away but deletions still run. With load
                // A, forget B, load C waiting, A is dropped, B runs, and C is dropped on the next
                // round.
                while (!incoming.empty() &&
                       (incoming.front().kind == JobKind::load || incoming.front().kind == JobKind::store)) {
                    incoming.pop_front();
                }
                shared->document_pass.clear();
            }
            if (!shared->incoming.empty()) {
                job = std::move(shared->incoming.front());
                shared->incoming.pop_front();
            } else if (!shared->document_pass.empty()) {
                job = std::move(shared->document_pass.front());
                shared->document_pass.pop_front();
            } else {
                // Cleared under the same lock that found the queues empty. A job queued later
                // therefore sees the flag down and starts a new worker, and none is stranded.
                shared->worker_running = false;
                return;
            }
        }
        switch (job.kind) {
        case JobKind::load:
        case JobKind::store: {
            Maker maker;
            {
                std::lock_guard lock(maker_mutex);
                // Copied under the lock and called outside it, so a long run does not block
                // set_maker_for_testing.
                maker = maker_override();
            }
            ThumbnailResult made =
                maker ? maker(folder, job.key, job.image, job.stamp, job.display_box, job.pass)
                      : make_thumbnail(folder, job.key, job.image, job.stamp, job.display_box, mounts, job.pass,
                                       false);
            QString root;
            // A store already brings its picture, so only loads need the network worker.
            if (job.kind == JobKind::load && source_location(job.key, mounts, &root) == SourceLocation::network) {
                bool start = false;
                bool handed = false;
                {
                    std::lock_guard lock(shared->mutex);
                    if (shared->network_reads_enabled && !shared->closing && !background_workers_stop_requested() &&
                        !dropped_later(job.key)) {
                        // What the store holds shows now; the network worker gives the final answer.
                        post_to_cache(cache, [result = Result{job.key, true, made.image, made.ok, made.reduced,
                                                              job.display_box, made.reason}](
                                                 RecentThumbnailCache& target) { target.handed_to_network(result); });
                        job.server = root;
                        job.pass = RecentThumbnailPass::preview;
                        shared->network_incoming.push_back(std::move(job));
                        start = !shared->network_worker_running;
                        shared->network_worker_running = true;
                        handed = true;
                    }
                }
                // Started after the lock is released, because the error path in
                // start_network_worker takes the same mutex.
                if (start) {
                    start_network_worker(shared, cache);
                }
                if (handed) {
                    break;
                }
            }
            if (made.deferred) {
                std::lock_guard lock(shared->mutex);
                // While the first pass ran the job was in no queue, so send_to_worker could not
                // remove it; a forget or retain that came meanwhile is looked for here.
                if (!shared->closing && !background_workers_stop_requested() && !dropped_later(job.key)) {
                    job.pass = RecentThumbnailPass::document;
                    shared->document_pass.push_back(std::move(job));
                    break;
                }
                // No second pass will follow. The emptied result is still posted, since it carries
                // the answer that load_answered counts.
                made = ThumbnailResult{};
            }
            post(Result{job.key, job.kind == JobKind::load, std::move(made.image), made.ok, made.reduced,
                        job.display_box, made.reason});
            break;
        }
        // Deletions run in queue order on this thread, so they also catch files written by the
        // jobs before them.
        case JobKind::retain_only: sweep_cache_files(folder, job.keys); break;
        case JobKind::forget: delete_cache_files(folder, job.keys); break;
        }
    }
}

void RecentThumbnailCache::start_network_worker(const std::shared_ptr<Shared>& shared,
                                                const QPointer<RecentThumbnailCache>& cache) {
    try {
        run_tracked_background_worker([shared, cache] { run_network_worker(shared, cache); });
    } catch (const std::system_error&) {
        // No thread: the queued jobs wait for the next hand-over to try again.
        std::lock_guard lock(shared->mutex);
        shared->network_worker_running = false;
    }
}

// Decides from the remembered state of the server where possible. With the defaults, a failed
// probe makes every job for that root return false at once for five minutes, and a successful one
// is trusted for 30 seconds before the next job probes again. The caller must not hold the mutex.
bool RecentThumbnailCache::network_server_reachable(Shared& shared, const QString& root, const QString& path) {
    {
        std::lock_guard lock(shared.mutex);
        const Shared::ServerHealth health = shared.server_health.value(root);
        const std::int64_t now = steady_now_ns();
        if (now < health.retry_after) {
            return false;
        }
        if (health.reachable && now - health.probed_at < ms_to_ns(g_network_recheck_ms.load())) {
            return true;
        }
    }
    // Runs unlocked because it can wait, and the cache's own thread needs the same mutex to queue
    // jobs.
    const NetworkProbeAnswer answer =
        probe_network_path(to_filesystem_path(path), std::chrono::milliseconds(g_network_probe_wait_ms.load()),
                           [] { return background_workers_stop_requested(); });
    const bool reachable = answer == NetworkProbeAnswer::reachable;
    std::lock_guard lock(shared.mutex);
    Shared::ServerHealth& health = shared.server_health[root];
    health.reachable = reachable;
    health.probed_at = steady_now_ns();
    health.retry_after = reachable ? 0 : health.probed_at + ms_to_ns(g_network_backoff_ms.load());
    return reachable;
}

void RecentThumbnailCache::run_network_worker(const std::shared_ptr<Shared>& shared,
                                              const QPointer<RecentThumbnailCache>& cache) {
    lower_thread_priority();
    QString folder;
    {
        std::lock_guard lock(shared->mutex);
        folder = shared->cache_folder;
    }
    const auto mounts = read_mount_table();
    for (;;) {
        Job job;
        bool enabled = false;
        {
            std::lock_guard lock(shared->mutex);
            // From here until the next job is taken, a forget or retain has nothing to cancel, and
            // a mark meant for the previous job must not hit the next one.
            shared->network_key.clear();
            shared->network_cancel = false;
            if (shared->closing || background_workers_stop_requested()) {
                shared->network_incoming.clear();
                shared->network_document_pass.clear();
            }
            if (!shared->network_incoming.empty()) {
                job = std::move(shared->network_incoming.front());
                shared->network_incoming.pop_front();
            } else if (!shared->network_document_pass.empty()) {
                job = std::move(shared->network_document_pass.front());
                shared->network_document_pass.pop_front();
            } else {
                shared->network_worker_running = false;
                return;
            }
            // Read once per job, so switching network reads off takes effect from the next job on.
            enabled = shared->network_reads_enabled;
            shared->network_key = job.key;
        }
        ThumbnailResult made;
        if (enabled && network_server_reachable(*shared, job.server, job.key)) {
            made = make_thumbnail(folder, job.key, QImage(), std::nullopt, job.display_box, mounts, job.pass, true);
        } else {
            made = network_thumbnail(folder, job.key, QImage(), std::nullopt, job.display_box);
            // The unreachable reason is set only when reads are on and there is no picture to
            // show; with reads off the reason from network_thumbnail stands.
            if (enabled && made.image.isNull()) {
                made.reason = RecentThumbnailReason::network_unreachable;
            }
        }
        bool cancelled = false;
        bool closed = false;
        {
            std::lock_guard lock(shared->mutex);
            cancelled = shared->network_cancel;
            closed = shared->closing;
            if (!cancelled && made.deferred) {
                const bool dropped = std::any_of(
                    shared->incoming.begin(), shared->incoming.end(), [&job](const Job& queued) {
                        return (queued.kind == JobKind::forget && queued.keys.contains(job.key)) ||
                               (queued.kind == JobKind::retain_only && !queued.keys.contains(job.key));
                    });
                if (!closed && !background_workers_stop_requested() && !dropped) {
                    job.pass = RecentThumbnailPass::document;
                    shared->network_document_pass.push_back(std::move(job));
                    // Goes on without posting: the entry stays pending with its interim picture
                    // until the document pass has run.
                    continue;
                }
                made = ThumbnailResult{};
            }
        }
        if (cancelled) {
            // A forget or retain made this work void: what it wrote meanwhile goes too.
            delete_cache_files(folder, {job.key});
            continue;
        }
        if (!closed) {
            // Not marked as answered, because handed_to_network has already counted this load.
            post_to_cache(cache, [result = Result{job.key, false, std::move(made.image), made.ok, made.reduced,
                                                  job.display_box, made.reason}](RecentThumbnailCache& target) {
                target.finish(result);
            });
        }
    }
}

void RecentThumbnailCache::handed_to_network(const Result& result) {
    load_answered();
    const auto found = entries_.find(result.key);
    // Without a usable picture nothing changes for the viewer, so no signal is sent. The state is
    // left as it is, normally pending, because the network worker still has to answer.
    if (!result.ok || found == entries_.end() || found->state == State::unrequested) {
        return;
    }
    found->image = result.image;
    found->reduced = result.reduced;
    found->made_for = result.box;
    trim_loaded();
    emit thumbnail_changed(result.key);
}

void RecentThumbnailCache::finish(const Result& result) {
    if (result.answered) {
        load_answered();
    }
    const auto found = entries_.find(result.key);
    // The entry was forgotten or reset while the work ran, so the late result must not bring it
    // back.
    if (found == entries_.end() || found->state == State::unrequested) {
        return;
    }
    Entry& entry = *found;
    entry.state = result.ok ? State::ready : State::unavailable;
    entry.image = result.ok ? result.image : QImage();
    entry.reason = result.ok ? RecentThumbnailReason::none : result.reason;
    entry.reduced = result.ok && result.reduced;
    entry.made_for = result.box;
    // Trimmed before the signal, so that receivers see the map as it will stay.
    trim_loaded();
    emit thumbnail_changed(result.key);
}

void RecentThumbnailCache::trim_loaded() {
    struct Loaded {
        std::int64_t last_request;
        QString key;
    };
    std::vector<Loaded> loaded;
    qsizetype bytes = 0;
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
        if (!it->image.isNull()) {
            bytes += it->image.sizeInBytes();
            loaded.push_back({it->last_request, it.key()});
        }
    }
    // Both limits must be exceeded: 60 large pictures stay whatever their size, and so do 500
    // small ones within 48 MiB.
    if (bytes <= kLoadedBytes || static_cast<qsizetype>(loaded.size()) <= kKeptImages) {
        return;
    }
    std::sort(loaded.begin(), loaded.end(), [](const Loaded& a, const Loaded& b) {
        // The key breaks ties, so the order does not depend on how the map is walked.
        return a.last_request != b.last_request ? a.last_request < b.last_request : a.key < b.key;
    });
    const std::size_t droppable = loaded.size() - static_cast<std::size_t>(kKeptImages);
    // Drops the longest unrequested first and stops as soon as the total fits. With 70 pictures of
    // 0.7 MiB, 49 MiB in all, six could go, but after two the total is 47.6 MiB and the rest stay.
    for (std::size_t i = 0; i < droppable && bytes > kLoadedBytes; ++i) {
        Entry& entry = entries_[loaded[i].key];
        bytes -= entry.image.sizeInBytes();
        entry.image = QImage();
        // A ready entry goes back to unrequested so that the next request loads it again. A
        // pending one keeps its state, because its answer is still on the way.
        if (entry.state == State::ready) {
            entry.state = State::unrequested;
        }
    }
}

}  // namespace velmor::ui
