#pragma once

// The profiling stress test's plain records: the size presets, a run's
// options, one result per timed step and the run's report; the built-in
// step baselines with the rating computed from them; and the report's JSON
// and text forms with the four report files. Values only, no window: every
// function here may run on any thread.

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "ui/canvas/canvas_change.h"
#include "ui/shell/display_hdr_info.h"

namespace velmor::ui {

enum class StressPreset : std::uint32_t { smoke = 0, quick = 1, small = 2, standard = 3, huge = 4 };

// Case-insensitive, untrimmed: "" is quick; anything but the five tokens is none.
[[nodiscard]] std::optional<StressPreset> stress_preset_from_string(QStringView text);
// A value outside the five behaves as quick.
[[nodiscard]] QString stress_preset_token(StressPreset preset);
[[nodiscard]] std::int32_t stress_preset_canvas_size(StressPreset preset);

struct StressTestOptions {
    StressPreset preset = StressPreset::quick;
    QString report_dir;  // empty: default_stress_report_dir()
    bool interactive = false;
    std::int32_t bit_depth = 8;  // 8, 16 or 32
};

struct StressStepResult {
    QString id;
    QString label;
    QString category;
    double ms = 0.0;
    double megapixels = -1.0;  // negative: the step has none
    double fps = -1.0;         // negative: not measured
    std::int32_t frames = 0;
    std::int32_t inputs = 0;
    bool timed_out = false;
    RenderCacheDiagnostics diag;  // only the 17 reported counters are filled
    double baseline_ms = -1.0;    // negative: no baseline
};

struct StressReport {
    QString app_version;
    QString build_type;
    QString preset;
    std::int32_t bit_depth = 8;
    QString os;
    QString cpu_name;
    QString qt_version;
    std::int32_t logical_cores = 0;
    std::int64_t ram_mb = -1;
    std::pair<std::int32_t, std::int32_t> screen_size{-1, -1};
    double device_pixel_ratio = 1.0;
    ScreenHdrQuery hdr;
    std::int32_t canvas_px = 0;
    std::pair<std::int32_t, std::int32_t> window_size{-1, -1};
    std::pair<std::int32_t, std::int32_t> canvas_viewport{-1, -1};
    bool offscreen = false;
    bool interactive = false;
    QDateTime timestamp_utc;  // null until the run starts
    double total_ms = 0.0;
    std::vector<StressStepResult> steps;
    double score = -1.0;
    double geomean_ratio = -1.0;
    QString baseline_tag;
    std::int64_t peak_working_set_mb = -1;
    std::int64_t working_set_end_mb = -1;
    std::uint64_t composite_checksum_fnv1a64 = 0;
    std::int32_t final_layer_count = 0;
    QStringList warnings;
    bool success = false;
    bool cancelled = false;
    QString json_path;
    QString text_path;
};

struct StressStepBaseline {
    const char* id;
    double ms;
};

inline constexpr int kTotalStepCount = 60;
inline constexpr const char* kBaselineTag = "quick@i9-12900KS-2026-07-19c";
inline constexpr int kSettleTimeoutMs = 30000;
extern const StressStepBaseline kStepBaselines[kTotalStepCount];

// Case-sensitive; -1 when no row has the id.
[[nodiscard]] double stress_step_baseline(QStringView id);
// baseline ÷ max(0.1, ms).
[[nodiscard]] double stress_step_ratio(const StressStepResult& step);

struct StressRating {
    double geomean_ratio = -1.0;
    double score = -1.0;
};
// Over the steps with a baseline that did not time out; -1 and -1 when none.
[[nodiscard]] StressRating stress_rating(const std::vector<StressStepResult>& steps);
// Milliseconds per category, in order of first appearance.
[[nodiscard]] std::vector<std::pair<QString, double>> stress_category_totals(const std::vector<StressStepResult>& steps);

[[nodiscard]] QJsonDocument report_to_json(const StressReport& report);
[[nodiscard]] QString report_to_text(const StressReport& report);
// The application's local data folder + "/stress-reports".
[[nodiscard]] QString default_stress_report_dir();
// "stress-<stamp>.json", ".txt" and the two "stress-latest" copies; failures
// become warnings and clear `success` in the report (not in the files).
void write_stress_report_files(StressReport& report, const QString& folder);
[[nodiscard]] bool write_text_file(const QString& path, const QByteArray& utf8);

// The first "model name" value of a /proc/cpuinfo text, trimmed; empty when absent.
[[nodiscard]] QString cpu_name_from_cpuinfo(const QByteArray& text);
// The processor's name on this machine, else the architecture's.
[[nodiscard]] QString stress_cpu_name();

// What a run of the preset at the depth needs at most, in MiB: the scene's
// full-canvas layers, the composite caches and the trimmed undo states.
[[nodiscard]] std::int64_t stress_memory_need_mb(StressPreset preset, std::int32_t bit_depth);
// The refusal for a machine of `total_mb` (negative: unknown, never refused); empty when the run fits.
[[nodiscard]] QString stress_memory_refusal(StressPreset preset, std::int32_t bit_depth, std::int64_t total_mb);

}  // namespace velmor::ui

namespace velmor::ui {

// The machine's memory as the stress test's refusal sees it: the faked value
// when tests set one, else total_physical_ram_mb().
[[nodiscard]] std::int64_t stress_total_memory_mb();
void set_stress_total_memory_mb_for_testing(std::optional<std::int64_t> total_mb);

}  // namespace velmor::ui
