// The start-up preloads of the brush tip and pattern libraries.

#include "ui/window/library_preloads.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QSettings>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <utility>

#include "ui/brushes/default_brush_tips.h"
#include "ui/shell/background_workers.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

// A one-way gate for a pattern worker: `released` goes from false to true and is not set back, so
// a wait() that comes after release() returns at once. Holding workers again takes a new object,
// which is why the test hook makes a fresh one each time.
struct PatternPreloadHold {
    std::mutex mutex;
    std::condition_variable released_changed;
    bool released = false;

    void release() {
        {
            const std::lock_guard lock(mutex);
            released = true;
        }
        // Notified after the lock is gone, so a woken waiter does not run straight into a mutex
        // still held here.
        released_changed.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        // The predicate covers both a spurious wake-up and a release that happened before the
        // worker got here.
        released_changed.wait(lock, [this] { return released; });
    }
};

namespace {

constexpr const char* kDefaultTipsVersionKey = "brushes/defaultTipsVersion";
constexpr const char* kDefaultPatternsVersionKey = "patterns/defaultPatternsVersion";

// Guards the two hooks below, which tests set while a preload may be starting.
std::mutex g_test_hooks_mutex;
std::shared_ptr<PatternPreloadHold> g_pattern_hold;
std::function<void(std::function<void()>)> g_starter;

[[nodiscard]] std::shared_ptr<PatternPreloadHold> current_pattern_hold() {
    const std::lock_guard lock(g_test_hooks_mutex);
    return g_pattern_hold;
}

void start_worker(std::function<void()> work) {
    std::function<void(std::function<void()>)> starter;
    {
        const std::lock_guard lock(g_test_hooks_mutex);
        // Copied under the lock but called outside it: a starter may run the work inline, or call
        // a hook setter that takes this same non-recursive mutex.
        starter = g_starter;
    }
    if (starter) {
        starter(std::move(work));
    } else {
        run_tracked_background_worker(std::move(work));
    }
}

// The holder lives as a child of the window, so it goes with it.
class PreloadOwner : public QObject {
public:
    explicit PreloadOwner(QObject* parent) : QObject(parent) {
        setObjectName(QStringLiteral("velmorLibraryPreloads"));
    }
    std::shared_ptr<StartupLibraryPreloads> preloads = std::make_shared<StartupLibraryPreloads>();
};

// By name, then by its type: the class has no meta-object of its own.
[[nodiscard]] PreloadOwner* owner_of(const MainWindow& window) {
    for (QObject* child : window.children()) {
        if (child->objectName() == u"velmorLibraryPreloads") {
            if (auto* owner = dynamic_cast<PreloadOwner*>(child)) {
                return owner;
            }
        }
    }
    return nullptr;
}

// Loads on a tracked worker; the result or the exception goes into the
// promise, then `finished` runs. Throws std::system_error when the worker
// cannot start.
template <typename Load>
[[nodiscard]] std::future<Load> start_preload(std::function<Load()> load, std::shared_ptr<PatternPreloadHold> hold,
                                              std::function<void()> finished) {
    // Shared because std::function needs a copyable callable and std::promise can only be moved.
    auto promise = std::make_shared<std::promise<Load>>();
    std::future<Load> future = promise->get_future();
    start_worker([promise, load = std::move(load), hold = std::move(hold), finished = std::move(finished)] {
        try {
            Load value = load();
            if (hold != nullptr) {
                // The load is already done here; only its delivery is held back. A load that
                // throws skips the hold and reports at once.
                hold->wait();
            }
            promise->set_value(std::move(value));
        } catch (...) {
            try {
                promise->set_exception(std::current_exception());
            } catch (...) {
                // The promise already holds a value.
            }
        }
        // Runs after the promise is settled, for a failed load too, so a reader called from here
        // does not wait for this worker.
        if (finished) {
            finished();
        }
    });
    return future;
}

// The value, or none for a load that threw.
template <typename Load>
[[nodiscard]] std::optional<Load> take(std::future<Load>& future) {
    // Not valid when no worker started or when the result was taken before; get() must not be
    // called on such a future.
    if (!future.valid()) {
        return std::nullopt;
    }
    // Moving it out leaves the holder's future invalid, so a second take gives none and the
    // holder's destructor does not wait for it.
    std::future<Load> taken = std::move(future);
    try {
        return taken.get();
    } catch (...) {
        return std::nullopt;
    }
}

// Brings a tip library from the stored version up to the current one, on the worker. Versions 0
// and 1 also get the tip dynamics; a stored 2 that is still out of date only gets the missing
// tips.
void seed_default_brush_tips(BrushTipLibrary& library, int version) {
    if (version >= kDefaultBrushTipsVersion) {
        return;
    }
    library.remove_duplicate_default_tips();
    library.restore_default_tips(version);
    if (version < 2) {
        library.apply_default_tip_dynamics();
    }
}

}  // namespace

// A future that comes from a promise does not block when destroyed, so the waits are explicit. The
// hold must be released before the pattern wait, or a held worker would keep this destructor
// waiting forever.
StartupLibraryPreloads::~StartupLibraryPreloads() {
    if (brush_tip_future.valid()) {
        brush_tip_future.wait();
    }
    if (pattern_hold != nullptr) {
        pattern_hold->release();
    }
    if (pattern_future.valid()) {
        pattern_future.wait();
    }
}

int stored_default_asset_version(const QSettings& settings, const QString& key) {
    bool ok = false;
    const int value = settings.value(key).toInt(&ok);
    return ok ? value : 0;
}

QString user_preset_folder(const char* kind) {
    const QSettings settings = brush_library_settings();
    // With settings in /a/b/prefs.ini, the kind "patterns" gives /a/b/patterns.
    return QFileInfo(settings.fileName()).absolutePath() + QLatin1Char('/') + QLatin1String(kind);
}

void start_library_preloads(MainWindow& window) {
    PreloadOwner* owner = owner_of(window);
    if (owner == nullptr) {
        owner = new PreloadOwner(&window);
    } else {
        // A repeated start drops the old holder, whose destructor blocks this thread until loads
        // not yet taken have finished.
        owner->preloads = std::make_shared<StartupLibraryPreloads>();
    }
    StartupLibraryPreloads& preloads = *owner->preloads;

    // Settings and folders are read here, before the worker starts; its lambda captures only the
    // resulting values, not the window.
    const int tips_version =
        stored_default_asset_version(brush_library_settings(), QLatin1String(kDefaultTipsVersionKey));
    const QString tips_folder = BrushTipLibrary::resolved_storage_dir(QString());
    // A worker that cannot start leaves its library to its first use.
    try {
        preloads.brush_tip_future = start_preload<BrushTipLibraryLoad>(
            [tips_folder, tips_version] {
                return BrushTipLibrary::load_off_gui_thread(
                    tips_folder, [tips_version](BrushTipLibrary& library) {
                        seed_default_brush_tips(library, tips_version);
                    });
            },
            nullptr, {});
    } catch (const std::system_error&) {
        // An invalid future makes take_preloaded_brush_tips() return none. Only a failed thread
        // start is handled here; other exceptions go on to the caller.
        preloads.brush_tip_future = {};
    }

    const int patterns_version = stored_default_pattern_version();
    // Fixed at the start: a hold set later does not affect this preload. The holder and the worker
    // share it, so it outlives its replacement in the test hook.
    preloads.pattern_hold = current_pattern_hold();
    const QString patterns_folder = PatternLibrary::resolved_storage_dir(user_preset_folder("patterns"));
    QPointer<MainWindow> target(&window);
    const auto adopt = [target] {
        // The worker must not touch the window, so the request is queued to the application
        // object's thread. The window may be gone by then, hence the check inside the queued call.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [target] {
                if (target != nullptr) {
                    (void)target->pattern_library();
                }
            },
            Qt::QueuedConnection);
    };
    try {
        preloads.pattern_future = start_preload<PatternLibraryLoad>(
            [patterns_folder, patterns_version] {
                return PatternLibrary::load_off_gui_thread(
                    patterns_folder,
                    [patterns_version](PatternLibrary& library) {
                        // Strictly greater, unlike the tips: a stored version equal to the
                        // constant still seeds, and only the constant plus one, written by
                        // record_default_patterns_version(), skips it.
                        if (patterns_version > kDefaultPatternsVersion) {
                            return 0;
                        }
                        return seed_default_patterns(library, patterns_version);
                    });
            },
            preloads.pattern_hold, adopt);
    } catch (const std::system_error&) {
        preloads.pattern_future = {};
    }
}

int stored_default_pattern_version() {
    return stored_default_asset_version(brush_library_settings(), QLatin1String(kDefaultPatternsVersionKey));
}

int seed_default_patterns(PatternLibrary& library, int version) {
    library.remove_duplicate_default_pattern_files();
    return library.restore_default_patterns(version, [] { return background_workers_stop_requested(); });
}

void record_default_patterns_version(const PatternLibrary& library, int version) {
    // If the constant were 3, a stored 3 would become 4 once the patterns are complete, while a
    // stored 4 or higher is left as it is and never lowered.
    if (version <= kDefaultPatternsVersion && library.has_all_default_patterns_introduced_after(version)) {
        QSettings settings = brush_library_settings();
        settings.setValue(QLatin1String(kDefaultPatternsVersionKey), kDefaultPatternsVersion + 1);
    }
}

StartupLibraryPreloads* library_preloads_of(const MainWindow& window) {
    PreloadOwner* owner = owner_of(window);
    // The pointer is borrowed: it ends with the window or with the next start_library_preloads().
    return owner != nullptr ? owner->preloads.get() : nullptr;
}

std::optional<BrushTipLibraryLoad> take_preloaded_brush_tips(MainWindow& window) {
    StartupLibraryPreloads* preloads = library_preloads_of(window);
    return preloads != nullptr ? take(preloads->brush_tip_future) : std::nullopt;
}

std::optional<PatternLibraryLoad> take_preloaded_patterns(MainWindow& window) {
    StartupLibraryPreloads* preloads = library_preloads_of(window);
    if (preloads == nullptr) {
        return std::nullopt;
    }
    // Otherwise the GUI thread would wait for a worker that waits for it.
    if (preloads->pattern_hold != nullptr) {
        preloads->pattern_hold->release();
    }
    return take(preloads->pattern_future);
}

void hold_pattern_preload_for_tests(bool hold) {
    const std::lock_guard lock(g_test_hooks_mutex);
    if (g_pattern_hold != nullptr) {
        // A worker waiting on the old hold keeps its own reference to it, so replacing the global
        // alone would leave that worker blocked.
        g_pattern_hold->release();
    }
    g_pattern_hold = hold ? std::make_shared<PatternPreloadHold>() : nullptr;
}

void set_library_preload_starter_for_testing(std::function<void(std::function<void()>)> starter) {
    const std::lock_guard lock(g_test_hooks_mutex);
    g_starter = std::move(starter);
}

}  // namespace velmor::ui
