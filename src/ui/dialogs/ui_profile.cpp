/*
 * Times interface stages and prints them when profiling is on. UiProfileScope notes the start when
 * built; its destructor hands the elapsed time to log_ui_profile, which tests the switch before it
 * builds and writes the line.
 */
#include "ui/dialogs/ui_profile.h"

#include <cstdio>
#include <cstdlib>
#include <locale>
#include <sstream>

namespace velmor::ui {

bool ui_profile_enabled() {
    static const bool enabled = std::getenv("VELMOR_UI_PROFILE") != nullptr;
    return enabled;
}

std::string ui_profile_number(double value) {
    std::ostringstream stream;
    // A global locale could otherwise bring in a decimal comma or digit grouping. 12.5 gives
    // "12.5", and 1234567 gives "1.23457e+06".
    stream.imbue(std::locale::classic());
    stream << value;
    return stream.str();
}

std::string ui_profile_line(std::string_view stage, double elapsed_ms, std::string_view detail) {
    std::string line = "VELMOR_UI_PROFILE stage=";
    line += stage;
    line += " elapsed_ms=";
    line += ui_profile_number(elapsed_ms);
    if (!detail.empty()) {
        line += " detail=\"";
        line += detail;
        line += '"';
    }
    return line;
}

void log_ui_profile(std::string_view stage, double elapsed_ms, std::string_view detail) {
    if (!ui_profile_enabled()) {
        return;
    }
    const std::string line = ui_profile_line(stage, elapsed_ms, detail) + '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

double elapsed_ms_since(std::chrono::steady_clock::time_point start) noexcept {
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    // Dividing as a double keeps the fraction: 1,500,000 ns gives 1.5, where a cast to whole
    // milliseconds would give 1.
    return static_cast<double>(nanoseconds) / 1'000'000.0;
}

UiProfileScope::~UiProfileScope() {
    try {
        log_ui_profile(stage_, elapsed_ms_since(start_), detail_);
    } catch (...) {
        // A timing line is never worth an exception out of a destructor.
    }
}

}  // namespace velmor::ui
