/*
 * Writes diagnostic lines to standard error, each stamped with the milliseconds since the first
 * one. The environment switch is tested before anything else, so a disabled call neither starts
 * the clock nor converts the text.
 */
#include "ui/canvas/quick_mask_trace.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "core/process/environment.h"

namespace velmor::ui {

namespace {

[[nodiscard]] bool quick_mask_trace_enabled() {
    static const bool enabled = [] {
        const std::optional<std::string> value = environment_variable("VELMOR_QUICK_MASK_TRACE");
        if (!value) {
            return false;
        }
        long long number = 0;
        const char* first = value->data();
        const char* last = first + value->size();
        const auto [end, error] = std::from_chars(first, last, number);
        // The whole value must parse as a number equal to 1: "01" passes, while "1 ", "+1" and an
        // empty value do not.
        return error == std::errc{} && end == last && number == 1;
    }();
    return enabled;
}

}  // namespace

void quick_mask_trace(const QString& text) {
    if (!quick_mask_trace_enabled()) {
        return;
    }
    using Clock = std::chrono::steady_clock;
    static std::once_flag started;
    static Clock::time_point start;
    // Threads that trace for the first time together wait here, so they all measure from one start
    // time.
    std::call_once(started, [] { start = Clock::now(); });
    const long long elapsed_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    const QByteArray utf8 = text.toUtf8();
    std::fprintf(stderr, "[quick-mask %7lld ms] %s\n", elapsed_ms, utf8.constData());
    std::fflush(stderr);
}

}  // namespace velmor::ui
