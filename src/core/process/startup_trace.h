#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Process-wide start-up timing: nested phases, instant marks and background
// intervals in a fixed table of 256 events, times in milliseconds since the
// process was created (or since initialize() when that is unknown).
// Recording allocates nothing and costs a test when the trace is off. Names
// are kept as pointers and must have static lifetime.
namespace velmor::startup_trace {

namespace detail {
// Callers test this before taking their own time stamps.
extern bool g_enabled;
}  // namespace detail

enum class EventKind : std::int32_t { phase = 0, mark = 1, background = 2 };

struct Event {
    const char* name = nullptr;
    double start_ms = 0.0;
    double end_ms = 0.0;
    std::int32_t depth = 0;
    EventKind kind = EventKind::phase;
};

inline constexpr std::size_t kEventCapacity = 256;

// Forgets every earlier event and starts the trace; called once, first.
void initialize(bool enabled);
// Turns recording off; recorded events stay.
void stop() noexcept;

[[nodiscard]] double now_ms() noexcept;
[[nodiscard]] bool process_start_known() noexcept;
[[nodiscard]] double pre_main_ms() noexcept;
// Events recorded so far, including those dropped beyond the capacity.
[[nodiscard]] std::uint64_t recorded_event_count() noexcept;

// Safe from any thread.
void mark(const char* name) noexcept;
// Nothing is recorded for a negative start; an end before the start gives a zero duration.
void record_background(const char* name, double start_ms, double end_ms) noexcept;

// A timed phase of the thread that runs start-up; nests by construction order.
class Scope {
public:
    explicit Scope(const char* name) noexcept;
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    // Only the first call acts; the destructor calls it.
    void end() noexcept;

private:
    const char* name_;
    double start_ms_ = 0.0;
    int depth_ = 0;
    bool active_ = false;
};

// Recorded events sorted by start then depth, led by a synthetic
// "process.pre_main" phase when the process start time is known.
[[nodiscard]] std::vector<Event> events();
// Start of the first mark of that name; -1.0 when there is none.
[[nodiscard]] double mark_time(std::string_view name);
[[nodiscard]] std::string format_table();
[[nodiscard]] std::string format_json(const std::vector<std::pair<std::string, std::string>>& extra_fields);

}  // namespace velmor::startup_trace
