#pragma once

// Stage timings of the interface. With the environment variable
// "VELMOR_UI_PROFILE" set (to any value, empty included; read once, at the
// first call) every stage writes one line to standard error:
//   VELMOR_UI_PROFILE stage=<stage> elapsed_ms=<ms>[ detail="<detail>"]
// with the time in general notation, six significant digits. Unset, nothing
// is written. Any thread; each line is written in one piece.

#include <chrono>
#include <string>
#include <string_view>

namespace velmor::ui {

[[nodiscard]] bool ui_profile_enabled();

void log_ui_profile(std::string_view stage, double elapsed_ms, std::string_view detail = {});

// The line log_ui_profile writes, without the trailing line feed.
[[nodiscard]] std::string ui_profile_line(std::string_view stage, double elapsed_ms, std::string_view detail);

// "%g" of the value, in the C locale: the form the profile lines use.
[[nodiscard]] std::string ui_profile_number(double value);

// Milliseconds of the steady clock since `start` (nanoseconds / 1,000,000).
[[nodiscard]] double elapsed_ms_since(std::chrono::steady_clock::time_point start) noexcept;

// Logs the stage with the time from construction to destruction, also when
// an exception leaves the block. The views must outlive the scope.
class UiProfileScope {
public:
    explicit UiProfileScope(std::string_view stage, std::string_view detail = {}) noexcept
        : stage_(stage), detail_(detail), start_(std::chrono::steady_clock::now()) {}
    ~UiProfileScope();
    UiProfileScope(const UiProfileScope&) = delete;
    UiProfileScope& operator=(const UiProfileScope&) = delete;

private:
    std::string_view stage_;
    std::string_view detail_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace velmor::ui
