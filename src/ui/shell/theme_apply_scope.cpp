/*
 * Times one theme application through a single process-wide record that nested scopes share by a
 * depth counter. The outermost constructor sets the wait cursor and, when tracing is on, starts
 * the timer and installs an event counter; the outermost destructor restores the cursor and prints
 * the report. A valid timer means a traced application is running, and both the phase marks and
 * the report go by it. After the report, a one-shot handler on the event dispatcher prints the
 * events that came later and normally deletes the counter.
 */
#include "ui/shell/theme_apply_scope.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleHints>

#include <array>
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "core/process/environment.h"

namespace velmor::ui {

namespace {

// Counts the re-style events every object receives, never consuming one.
class EventCounter final : public QObject {
public:
    // One index runs through kTypes, kNames and counts, so an entry added to one needs its partner
    // at the same place in the others.
    static constexpr std::array<QEvent::Type, 6> kTypes{QEvent::Polish,      QEvent::StyleChange, QEvent::PaletteChange,
                                                       QEvent::ThemeChange, QEvent::FontChange,  QEvent::Paint};
    static constexpr std::array<const char*, 6> kNames{"Polish",      "StyleChange", "PaletteChange",
                                                       "ThemeChange", "FontChange",  "Paint"};

    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        for (std::size_t i = 0; i < kTypes.size(); ++i) {
            if (event->type() == kTypes[i]) {
                ++counts[i];
            }
        }
        return false;
    }

    std::array<std::int32_t, 6> counts{};
};

struct TraceState {
    int depth = 0;
    // Tells one outermost application from the next, so that a late idle report can see whether a
    // newer one has begun.
    int sequence = 0;
    const char* label = nullptr;
    QElapsedTimer timer;
    // The timer reading in milliseconds at the latest mark.
    double last_mark = 0.0;
    QList<ThemeApplyPhase> phases;
    // A copy that outlives phases, which is cleared when the next traced application starts.
    QList<ThemeApplyPhase> last_phases;
    // Turns null when the idle handler deletes the counter, which lets the next traced scope
    // create a new one.
    QPointer<EventCounter> counter;
    std::optional<bool> trace_override;
};

TraceState& state() {
    static TraceState instance;
    return instance;
}

[[nodiscard]] double elapsed_ms(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1'000'000.0;
}

void print_counts(const char* title, const EventCounter& counter) {
    std::fprintf(stderr, "  %s:", title);
    for (std::size_t i = 0; i < counter.counts.size(); ++i) {
        std::fprintf(stderr, " %s %d", EventCounter::kNames[i], counter.counts[i]);
    }
    std::fputc('\n', stderr);
}

// Records the time since the previous mark, not since the start: marks at 12 ms and 20 ms store 12
// and 8.
void mark(const char* name) {
    TraceState& trace = state();
    const double now = elapsed_ms(trace.timer);
    trace.phases.append({QString::fromLatin1(name), now - trace.last_mark});
    trace.last_mark = now;
}

// Qt 6.4 keeps no colour scheme in its style hints; the trace reports 0 (unknown).
[[nodiscard]] int reported_qt_scheme() {
    return 0;
}

void report_when_idle() {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher == nullptr) {
        return;
    }
    const int sequence = state().sequence;
    auto idle = std::make_shared<QElapsedTimer>();
    idle->start();
    // The counts of the application itself are already printed; from zero, the counter now gathers
    // only what follows.
    if (state().counter) {
        state().counter->counts.fill(0);
    }
    // The handler has to disconnect itself, but the connection exists only once connect() has
    // returned. The shared holder lets the lambda capture it beforehand.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [connection, idle, sequence] {
        // The dispatcher signals this before every block, so the handler leaves at once to report
        // a single time.
        QObject::disconnect(*connection);
        TraceState& trace = state();
        std::fprintf(stderr, "[theme-trace] back to idle after %.1f ms\n", elapsed_ms(*idle));
        if (trace.counter) {
            print_counts("events after apply", *trace.counter);
            // A scope opened in the meantime still uses the counter, so it is then left for that
            // scope's own idle report. Deleting it also removes it as an event filter.
            if (trace.sequence == sequence && trace.depth == 0) {
                delete trace.counter.data();
            }
        }
        std::fflush(stderr);
    });
}

}  // namespace

ThemeApplyScope::ThemeApplyScope(const char* label) {
    TraceState& trace = state();
    if (++trace.depth > 1) {
        return;
    }
    ++trace.sequence;
    // The cursor calls need a GUI application. The destructor makes the same test, so that each
    // override set here is restored there.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
            // The compositor shows the cursor only once the loop has run.
            --trace.depth;
            // Depth is back at its outer value here, so a scope opened by an event handled in this
            // call counts as outermost itself. User input stays queued.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            ++trace.depth;
        }
    }
    // Comes after the cursor work, so the event pass above is not part of the measured time.
    if (theme_apply_trace_enabled()) {
        trace.label = label;
        trace.phases.clear();
        trace.timer.start();
        trace.last_mark = 0.0;
        // A counter still waiting for its idle report is used again, which keeps a single filter
        // installed.
        if (!trace.counter) {
            trace.counter = new EventCounter;
            if (QCoreApplication* application = QCoreApplication::instance()) {
                application->installEventFilter(trace.counter);
            }
        }
    }
}

ThemeApplyScope::~ThemeApplyScope() {
    TraceState& trace = state();
    if (--trace.depth > 0) {
        return;
    }
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        QGuiApplication::restoreOverrideCursor();
    }
    // The timer decides, not the trace switch: switching it while the scope is open neither cuts
    // off a running report nor starts one without data.
    if (!trace.timer.isValid()) {
        return;
    }
    // Covers the time since the last named phase, so the phases add up to the total read from
    // last_mark below.
    mark("rest");
    trace.timer.invalidate();
    const double total = trace.last_mark;
    const QStyle* style = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr
                              ? QApplication::style()
                              : nullptr;
    QString style_name = style != nullptr ? style->name() : QStringLiteral("none");
    // The application style is a proxy: the style it draws with names it.
    if (const auto* proxy = qobject_cast<const QProxyStyle*>(style); proxy != nullptr && style_name.isEmpty()) {
        style_name = proxy->baseStyle()->name();
    }
    std::fprintf(stderr, "[theme-trace] %s: %.1f ms (platform %s, style %s, Qt scheme %d)\n",
                 trace.label != nullptr ? trace.label : "", total, qUtf8Printable(QGuiApplication::platformName()),
                 qUtf8Printable(style_name), reported_qt_scheme());
    for (const ThemeApplyPhase& phase : trace.phases) {
        std::fprintf(stderr, "  %-28s %8.1f ms\n", qUtf8Printable(phase.name), phase.milliseconds);
    }
    if (trace.counter) {
        print_counts("events during apply", *trace.counter);
    }
    std::fflush(stderr);
    trace.last_phases = trace.phases;
    // Must follow the printing above, because it sets the counts back to zero.
    report_when_idle();
}

void theme_apply_phase(const char* name) {
    TraceState& trace = state();
    if (trace.depth > 0 && trace.timer.isValid()) {
        mark(name);
    }
}

bool theme_apply_trace_enabled() {
    // Looked at on every call, ahead of the cached environment value, so a test can switch tracing
    // at any time.
    if (state().trace_override.has_value()) {
        return *state().trace_override;
    }
    static const bool from_environment = [] {
        const std::optional<std::string> value = environment_variable("VELMOR_THEME_TRACE");
        if (!value.has_value()) {
            return false;
        }
        long long number = 0;
        const char* first = value->data();
        const char* last = first + value->size();
        // The whole text must be one number: "1" and "-2" turn tracing on, while "0", "1x" and an
        // empty value do not.
        const auto [end, error] = std::from_chars(first, last, number);
        return error == std::errc() && end == last && number != 0;
    }();
    return from_environment;
}

void set_theme_apply_trace_enabled_for_testing(bool enabled) {
    state().trace_override = enabled;
}

QList<ThemeApplyPhase> last_theme_apply_phases() {
    return state().last_phases;
}

}  // namespace velmor::ui
