/*
 * Records named, timed events of the program's start in a fixed array and prints them as a table
 * or as JSON. initialize sets the time origin, clears the count and switches recording on or off;
 * from then on scopes, marks and background spans go through record, and events() returns a sorted
 * copy that both formatters read. Times count from process creation when the system can tell it,
 * otherwise from initialize. Scopes and marks share the plain integer g_depth and so belong on one
 * thread, while record_background does not touch it.
 */
#include "core/process/startup_trace.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>

#if defined(__APPLE__)
#include <sys/sysctl.h>
#include <sys/time.h>
#include <unistd.h>
#elif defined(__linux__)
#include <ctime>
#include <fstream>
#include <sstream>
#include <unistd.h>
#endif

namespace velmor::startup_trace {

namespace detail {
bool g_enabled = false;
}  // namespace detail

namespace {

std::chrono::steady_clock::time_point g_origin = std::chrono::steady_clock::now();
bool g_start_known = false;
double g_pre_main_ms = 0.0;
int g_depth = 0;
// Counts the events offered, including those that found no room, so it can exceed kEventCapacity.
std::atomic<std::uint64_t> g_count{0};
std::array<Event, kEventCapacity> g_events{};

#if defined(__APPLE__)
// The kernel records the start as wall-clock time, so it is compared with gettimeofday and not
// with the steady clock. If the clock was set back meanwhile the result can be negative, which
// initialize treats as unknown.
std::optional<double> milliseconds_since_process_start() {
    int query[] = {CTL_KERN, KERN_PROC, KERN_PROC_PID, static_cast<int>(getpid())};
    kinfo_proc info{};
    size_t size = sizeof(info);
    if (sysctl(query, 4, &info, &size, nullptr, 0) != 0 || size == 0) {
        return std::nullopt;
    }
    timeval now{};
    gettimeofday(&now, nullptr);
    const timeval start = info.kp_proc.p_starttime;
    return static_cast<double>(now.tv_sec - start.tv_sec) * 1000.0 +
           static_cast<double>(now.tv_usec - start.tv_usec) / 1000.0;
}
#elif defined(__linux__)
// The kernel gives the start as clock ticks since boot in /proc/self/stat.
std::optional<double> milliseconds_since_process_start() {
    std::ifstream file("/proc/self/stat");
    std::string line;
    if (!file || !std::getline(file, line)) {
        return std::nullopt;
    }
    // The command name may hold spaces and brackets; fields resume after the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    // After the name come the state (field 3) and so on; the start time is field 22.
    for (int index = 3; index <= 22; ++index) {
        if (!(fields >> field)) {
            return std::nullopt;
        }
    }
    unsigned long long ticks = 0;
    const auto parsed = std::from_chars(field.data(), field.data() + field.size(), ticks);
    const long ticks_per_second = sysconf(_SC_CLK_TCK);
    timespec boot{};
    if (parsed.ec != std::errc() || ticks_per_second <= 0 || clock_gettime(CLOCK_BOOTTIME, &boot) != 0) {
        return std::nullopt;
    }
    const double now = static_cast<double>(boot.tv_sec) * 1000.0 + static_cast<double>(boot.tv_nsec) / 1000000.0;
    // Both times count from boot, suspended time included. At 100 ticks per second, 12345 ticks
    // are 123450 ms; with 123500 ms since boot the process is 50 ms old.
    return now - static_cast<double>(ticks) * 1000.0 / static_cast<double>(ticks_per_second);
}
#else
std::optional<double> milliseconds_since_process_start() {
    return std::nullopt;
}
#endif

// fetch_add gives each caller its own slot, so two threads do not write the same element. Events
// past the capacity are counted but dropped. Only the name's pointer is kept, so the text must
// live as long as the trace is read.
void record(const char* name, double start, double end, int depth, EventKind kind) noexcept {
    const std::uint64_t slot = g_count.fetch_add(1, std::memory_order_relaxed);
    if (slot < kEventCapacity) {
        g_events[slot] = Event{name, start, end, depth, kind};
    }
}

// A value whose text does not fit the buffer is printed as "0.000".
std::string number(double value) {
    char buffer[48];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    std::string text = result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0.000");
    std::replace(text.begin(), text.end(), ',', '.');
    return text;
}

// Right-aligns in a column of nine; longer text is kept whole and widens its row.
std::string padded(std::string text) {
    if (text.size() < 9) {
        text.insert(0, 9 - text.size(), ' ');
    }
    return text;
}

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // As a signed char, a byte of a UTF-8 sequence would be negative and be taken for a
        // control character.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

const char* kind_word(EventKind kind) {
    switch (kind) {
        case EventKind::mark:
            return "mark";
        case EventKind::background:
            return "background";
        case EventKind::phase:
            break;
    }
    return "phase";
}

}  // namespace

// Neither the origin nor the flag is synchronised, so this must run before other threads use the
// trace. Old events stay in the array, but with the count at zero they are no longer read.
void initialize(bool enabled) {
    g_origin = std::chrono::steady_clock::now();
    const std::optional<double> elapsed = milliseconds_since_process_start();
    g_start_known = elapsed.has_value() && *elapsed >= 0.0;
    g_pre_main_ms = g_start_known ? *elapsed : 0.0;
    g_count.store(0);
    g_depth = 0;
    detail::g_enabled = enabled;
}

void stop() noexcept {
    detail::g_enabled = false;
}

double now_ms() noexcept {
    const auto elapsed = std::chrono::steady_clock::now() - g_origin;
    // If 40 ms had passed before initialize and 10 ms since, the result is 50.
    return g_pre_main_ms +
           static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / 1000000.0;
}

bool process_start_known() noexcept {
    return g_start_known;
}

double pre_main_ms() noexcept {
    return g_pre_main_ms;
}

std::uint64_t recorded_event_count() noexcept {
    return g_count.load();
}

void mark(const char* name) noexcept {
    if (!detail::g_enabled) {
        return;
    }
    const double now = now_ms();
    record(name, now, now, g_depth, EventKind::mark);
}

void record_background(const char* name, double start_ms, double end_ms) noexcept {
    // A negative start, such as the -1.0 mark_time returns for a missing mark, is not a time on
    // this scale.
    if (!detail::g_enabled || start_ms < 0.0) {
        return;
    }
    // An end before the start is raised to the start, so the duration is never negative.
    record(name, start_ms, std::max(start_ms, end_ms), 0, EventKind::background);
}

Scope::Scope(const char* name) noexcept : name_(name) {
    if (!detail::g_enabled) {
        return;
    }
    active_ = true;
    // The outermost scope gets depth 0, and one opened inside it gets 1.
    depth_ = g_depth++;
    start_ms_ = now_ms();
}

Scope::~Scope() {
    end();
}

void Scope::end() noexcept {
    if (!active_) {
        return;
    }
    // Clearing the flag lets a scope be ended early; the destructor's call then does nothing.
    active_ = false;
    // The depth is restored even when stop() came in between, so the nesting level stays balanced.
    g_depth = depth_;
    if (!detail::g_enabled) {
        return;
    }
    record(name_, start_ms_, now_ms(), depth_, EventKind::phase);
}

std::vector<Event> events() {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(g_count.load(), kEventCapacity));
    std::vector<Event> list;
    list.reserve(count + 1);
    if (g_start_known) {
        list.push_back(Event{"process.pre_main", 0.0, g_pre_main_ms, 0, EventKind::phase});
    }
    list.insert(list.end(), g_events.begin(), g_events.begin() + static_cast<std::ptrdiff_t>(count));
    // A scope is recorded when it ends, so children stand before their parent in the array.
    // Sorting by start, then by depth, puts the parent first even when both began at the same
    // instant.
    std::stable_sort(list.begin(), list.end(), [](const Event& a, const Event& b) {
        if (a.start_ms != b.start_ms) {
            return a.start_ms < b.start_ms;
        }
        return a.depth < b.depth;
    });
    return list;
}

// The list is sorted by start, so the earliest mark of that name is found. Each call copies and
// sorts all stored events.
double mark_time(std::string_view name) {
    for (const Event& event : events()) {
        if (event.kind == EventKind::mark && event.name != nullptr && name == event.name) {
            return event.start_ms;
        }
    }
    return -1.0;
}

std::string format_table() {
    const std::vector<Event> list = events();
    std::string out = g_start_known ? "Velmor startup trace (ms since process creation)\n"
                                    : "Velmor startup trace (ms since main(); process start unknown)\n";
    out += "    start       ms  phase\n";
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Event& event = list[i];
        if (event.kind != EventKind::phase) {
            continue;
        }
        const double duration = event.end_ms - event.start_ms;
        const std::string indent(2 + 2 * static_cast<std::size_t>(std::max(event.depth, 0)), ' ');
        out += padded(number(event.start_ms)) + padded(number(duration)) + indent + event.name + "\n";
        double children = 0.0;
        bool has_children = false;
        // The list is ordered by start, so the search can stop at the first event that begins
        // after this phase's end. Only direct children are added, because their times already
        // include deeper ones: a phase of 100 ms with children of 30 and 50 shows a rest of 20.
        for (std::size_t j = i + 1; j < list.size() && list[j].start_ms <= event.end_ms; ++j) {
            if (list[j].kind == EventKind::phase && list[j].depth == event.depth + 1) {
                children += list[j].end_ms - list[j].start_ms;
                has_children = true;
            }
        }
        if (has_children) {
            out += std::string(9, ' ') + padded(number(duration - children)) + indent + "  (rest of " +
                   event.name + ")\n";
        }
    }
    out += "marks:\n";
    for (const Event& event : list) {
        if (event.kind == EventKind::mark) {
            out += padded(number(event.start_ms)) + std::string(9, ' ') + "  " + event.name + "\n";
        }
    }
    bool background_seen = false;
    for (const Event& event : list) {
        if (event.kind != EventKind::background) {
            continue;
        }
        if (!background_seen) {
            out += "background (off the startup path):\n";
            background_seen = true;
        }
        out += padded(number(event.start_ms)) + padded(number(event.end_ms - event.start_ms)) + "  " + event.name +
               "\n";
    }
    return out;
}

std::string format_json(const std::vector<std::pair<std::string, std::string>>& extra_fields) {
    const std::vector<Event> list = events();
    // Stays -1.0 in the report when no "startup.idle" mark was recorded.
    double ready = -1.0;
    for (const Event& event : list) {
        if (event.kind == EventKind::mark && std::string_view(event.name) == "startup.idle") {
            ready = event.start_ms;
            break;
        }
    }
    std::string out = "{\n";
    out += "  \"format\": \"velmor-startup-report\",\n";
    out += "  \"version\": 1,\n";
    for (const auto& [key, value] : extra_fields) {
        // Extra values are written as JSON strings, even if they look like numbers. The trailing
        // comma is valid because fixed fields follow.
        out += "  " + json_string(key) + ": " + json_string(value) + ",\n";
    }
    out += std::string("  \"process_start_known\": ") + (g_start_known ? "true" : "false") + ",\n";
    out += "  \"pre_main_ms\": " + number(g_pre_main_ms) + ",\n";
    out += "  \"ready_ms\": " + number(ready) + ",\n";
    out += "  \"events\": [";
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Event& event = list[i];
        // The separator goes before each event, so none is left dangling after the last.
        out += i == 0 ? "\n" : ",\n";
        out += "    {\"name\": " + json_string(event.name) + ", \"kind\": \"" + kind_word(event.kind) +
               "\", \"start_ms\": " + number(event.start_ms) +
               ", \"duration_ms\": " + number(event.end_ms - event.start_ms) +
               ", \"depth\": " + std::to_string(event.depth) + "}";
    }
    out += "\n  ]\n}\n";
    return out;
}

}  // namespace velmor::startup_trace
