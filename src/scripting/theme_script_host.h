#pragma once

// Runs the scripts of the active theme package, once the person allowed them,
// in a locked-down engine: no editor object, no engine extension, and none of
// Promise (whose reactions run from the event loop, outside any time limit),
// nor ArrayBuffer, SharedArrayBuffer, the typed arrays, DataView or Atomics
// (whose buffers grow the heap without bound). Every call into script code is
// timed by a watchdog thread, stopped past a resident-memory growth, and
// counted against a processor budget; side effects are rate-limited. The one
// host lives on the GUI thread; only the watchdog's callbacks run elsewhere.

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "ui/shell/theme_events.h"
#include "ui/shell/theme_script_service.h"

class QJSEngine;
class QTimer;

namespace velmor::ui {

struct ThemeAssets;
class ScriptWatchdog;
class ThemeScriptBridge;

class ThemeScriptHost : public ThemeScriptService {
    Q_OBJECT

public:
    struct RateLimit {
        int max_calls = 0;
        std::int64_t window_ms = 1000;
        std::deque<std::int64_t> times;
    };

    static constexpr int kCallLimitMs = 250;
    // Resident growth over one call that stops it like a time-out.
    static constexpr std::int64_t kCallMemoryGrowthBytes = 256LL << 20;

    static ThemeScriptHost& instance();
    [[nodiscard]] static ThemeScriptHost* existing();
    // Makes instance the factory of the interface's theme script host.
    static void register_factory();
    ~ThemeScriptHost() override;

    void theme_changed(const QString& theme_id, std::shared_ptr<const ThemeAssets> package) override;
    void restart();
    void set_trust(const QString& theme_id, bool allow) override;
    void dispatch(ThemeSoundEvent event, const QVariantMap& details) override;
    [[nodiscard]] bool listens(ThemeSoundEvent event) const;
    void run_command(const QString& id) override;
    [[nodiscard]] QString menu_title() const override;
    [[nodiscard]] QString theme_name() const override;
    [[nodiscard]] bool running() const { return engine_ != nullptr; }
    void stop(const QString& reason);

    // Used by the bridge.
    [[nodiscard]] bool allow(RateLimit& limit);
    void note(const QString& text);
    [[nodiscard]] RateLimit& status_limit() { return status_limit_; }
    void listen(const QString& event_id);
    [[nodiscard]] int start_timer(int ms, bool repeat);
    void stop_timer(int id);
    void emit_status(const QString& text, int ms) { emit status_requested(text, ms); }

    [[nodiscard]] QString evaluate_for_testing(const QString& source);
    [[nodiscard]] const QStringList& log_lines_for_testing() const { return log_lines_; }
    [[nodiscard]] int live_timers_for_testing() const { return static_cast<int>(timers_.size()); }
    // Runs the watchdog's time-out routine now, as a deadline passing just
    // after a call ended would.
    void interrupt_for_testing() { interrupt_engine(); }
    void set_call_memory_growth_for_testing(std::int64_t bytes) { memory_growth_limit_ = bytes; }

private:
    friend class ThemeScriptBridge;
    explicit ThemeScriptHost(QObject* parent);
    void start();
    void stop_loop();
    void dispatch_to_scripts(ThemeSoundEvent event, const QVariantMap& details);
    void begin_call(int limit_ms);
    QJSValue guarded_evaluate(const QString& source, const QString& file_name);
    QJSValue guarded_call(QJSValue function, const QJSValueList& arguments);
    void after_call(const QJSValue& result);
    [[nodiscard]] bool over_busy_budget(std::int64_t duration_ms);
    void queue_turn_off(const char* reason);
    void interrupt_engine();
    [[nodiscard]] std::int64_t now_ms() const { return clock_.elapsed(); }

    QJSEngine* engine_ = nullptr;
    std::unique_ptr<ScriptWatchdog> watchdog_;
    std::unique_ptr<ThemeScriptBridge> bridge_;
    QJSValue dispatch_function_;
    QJSValue command_function_;
    QJSValue timer_function_;
    QStringList listened_events_;
    QHash<int, QTimer*> timers_;
    int next_timer_id_ = 1;
    QStringList log_lines_;
    int timeout_count_ = 0;
    int call_limit_ms_ = kCallLimitMs;
    bool in_call_ = false;
    std::int64_t last_error_status_ms_ = -100000;
    std::int64_t last_splash_ms_ = -100000;
    QElapsedTimer clock_;
    QElapsedTimer call_clock_;
    std::deque<std::pair<std::int64_t, std::int64_t>> busy_calls_;
    std::int64_t busy_total_ms_ = 0;
    RateLimit sound_limit_{4, 1000, {}};
    RateLimit loop_limit_{8, 1000, {}};
    RateLimit effect_limit_{4, 1000, {}};
    RateLimit status_limit_{4, 1000, {}};
    RateLimit cursor_limit_{8, 1000, {}};
    RateLimit panel_limit_{4, 1000, {}};
    bool loop_playing_ = false;
    QTimer* loop_timer_ = nullptr;
    std::mutex engine_mutex_;
    std::atomic<bool> interrupted_{false};
    std::atomic<bool> memory_stopped_{false};
    // Resident bytes when the running call began; read by the watchdog thread.
    std::atomic<std::int64_t> call_start_resident_{-1};
    std::atomic<std::int64_t> memory_growth_limit_{kCallMemoryGrowthBytes};
};

}  // namespace velmor::ui
