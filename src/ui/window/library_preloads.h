#pragma once

// The brush tip and pattern libraries read on two tracked background workers
// while the window is built; the first request on the GUI thread adopts the
// loaded data instead of reading the folder again. A worker that cannot
// start, or a load that throws, leaves its library to be loaded on first use.

#include <functional>
#include <future>
#include <memory>
#include <optional>

#include "ui/brushes/brush_tip_library.h"
#include "ui/presets/pattern_library.h"

namespace velmor::ui {

class MainWindow;

struct PatternPreloadHold;

struct StartupLibraryPreloads {
    std::future<BrushTipLibraryLoad> brush_tip_future;
    std::future<PatternLibraryLoad> pattern_future;
    std::shared_ptr<PatternPreloadHold> pattern_hold;

    StartupLibraryPreloads() = default;
    StartupLibraryPreloads(const StartupLibraryPreloads&) = delete;
    StartupLibraryPreloads& operator=(const StartupLibraryPreloads&) = delete;
    // Waits for a load not yet adopted, so no worker outlives its promise's reader.
    ~StartupLibraryPreloads();
};

// Once, from the window's constructor.
void start_library_preloads(MainWindow& window);
// The window's holder; null before the start or when none was made.
[[nodiscard]] StartupLibraryPreloads* library_preloads_of(const MainWindow& window);
// The load moved out of the holder, waiting for the worker; none when no
// preload ran or it failed.
[[nodiscard]] std::optional<BrushTipLibraryLoad> take_preloaded_brush_tips(MainWindow& window);
// Releases the test hold first, so that a held preload can finish.
[[nodiscard]] std::optional<PatternLibraryLoad> take_preloaded_patterns(MainWindow& window);
// The folder of that kind beside the user's own preference file (a connector
// runs on a private preference root but keeps the user's libraries).
[[nodiscard]] QString user_preset_folder(const char* kind);
// The stored number, 0 when the key is missing or not a number; not clamped.
[[nodiscard]] int stored_default_asset_version(const QSettings& settings, const QString& key);

// The stored "patterns/defaultPatternsVersion"; factory patterns are restored
// at start-up while it is at most kDefaultPatternsVersion.
[[nodiscard]] int stored_default_pattern_version();
// Removes duplicate factory files, then restores the factory patterns newer
// than `version`, stopping between files at shutdown; the number restored.
int seed_default_patterns(PatternLibrary& library, int version);
// Stores kDefaultPatternsVersion + 1 only when no newer factory pattern is missing, so
// that a tile that could not be written is tried again at the next start.
void record_default_patterns_version(const PatternLibrary& library, int version);

// Test hooks. The hold stops pattern preloads started after it just before
// they hand over their result; false (or true again) releases it.
void hold_pattern_preload_for_tests(bool hold);
// Replaces the call that starts a worker (empty puts the tracked worker back).
void set_library_preload_starter_for_testing(std::function<void(std::function<void()>)> starter);

}  // namespace velmor::ui
