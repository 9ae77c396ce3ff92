/*
 * Turns the results of a stress run into a score, category totals, a JSON document and a plain
 * text table, and writes them to disk. write_stress_report_files drives the output: it renders
 * both formats in memory, then saves each under a stamped and a fixed name, noting failures in the
 * report it was given. Both renderers take ratios and totals from the same helpers, so their
 * figures agree, and a negative baseline, frame rate or megapixel count means there is no value.
 * Rendering reads the score from the report without computing it, so it must be filled in
 * beforehand. Preset lookup, the CPU name and the memory estimate are independent helpers.
 */
#include "ui/window/stress/stress_report.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QSysInfo>

#include <algorithm>
#include <cmath>
#include <span>

#include "core/process/atomic_file.h"
#include "ui/shell/path_conversion.h"

namespace velmor::ui {

namespace {

// This table and the next are indexed by the numeric value of StressPreset. A new preset needs an
// entry at the same position in both, and the bound in preset_index raised.
constexpr const char* kPresetTokens[] = {"smoke", "quick", "small", "standard", "huge"};
constexpr std::int32_t kPresetSides[] = {512, 1024, 2048, 4096, 8192};

// A value outside the tables falls back to index 1, the quick preset, so a wrongly cast enum
// cannot read past the arrays. The unsigned cast turns negative values into large ones, which take
// the same fallback.
[[nodiscard]] std::size_t preset_index(StressPreset preset) {
    const auto value = static_cast<std::uint32_t>(preset);
    return value <= 4 ? value : 1;
}

// Pads to 16 digits so that checksums line up and compare as text. Upper-casing covers the prefix
// too: 255 becomes 0X00000000000000FF.
[[nodiscard]] QString checksum_text(std::uint64_t checksum) {
    return (QStringLiteral("0x") + QString::number(checksum, 16).rightJustified(16, QLatin1Char('0'))).toUpper();
}

// The pair holds width first and height second.
[[nodiscard]] QJsonObject size_object(std::pair<std::int32_t, std::int32_t> size) {
    return QJsonObject{{QStringLiteral("height"), size.second}, {QStringLiteral("width"), size.first}};
}

// An unknown value is written as an explicit null, so the key is still present. The optional
// fields of a step work differently: their keys are left out.
[[nodiscard]] QJsonValue optional_number(const std::optional<double>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

[[nodiscard]] QJsonObject diag_object(const RenderCacheDiagnostics& d) {
    return QJsonObject{
        {QStringLiteral("dirty_region_batches"), d.dirty_region_batches},
        {QStringLiteral("dirty_region_pixels"), static_cast<double>(d.dirty_region_pixels)},
        {QStringLiteral("dirty_region_rects"), d.dirty_region_rects},
        {QStringLiteral("forced_refreshes"), d.forced_refreshes},
        {QStringLiteral("full_refreshes"), d.full_refreshes},
        {QStringLiteral("move_deferred_commits"), d.move_deferred_commits},
        {QStringLiteral("move_outline_previews"), d.move_outline_previews},
        {QStringLiteral("move_precommit_patches"), d.move_precommit_patches},
        {QStringLiteral("move_preview_cache_reuses"), d.move_preview_cache_reuses},
        {QStringLiteral("move_preview_patch_reuses"), d.move_preview_patch_reuses},
        {QStringLiteral("move_proxy_previews"), d.move_proxy_previews},
        {QStringLiteral("move_scaled_previews"), d.move_scaled_previews},
        {QStringLiteral("partial_patches"), d.partial_patches},
        {QStringLiteral("processing_overlay_frames"), d.processing_overlay_frames},
        {QStringLiteral("processing_overlays_shown"), d.processing_overlays_shown},
        {QStringLiteral("transform_proxy_previews"), d.transform_proxy_previews},
        {QStringLiteral("transform_scaled_bases"), d.transform_scaled_bases},
    };
}

// QString::number ignores the user's locale and writes a point as decimal separator, which the
// baseline rows printed by report_to_text need in order to compile as C++.
[[nodiscard]] QString fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }

}  // namespace

// Reference times in milliseconds, looked up by id, so the rows need not be in numeric order: 61
// sits between 34 and 35, and 42 and 43 come last. An id must match the step's begin_step id
// exactly, or that step goes unrated. More rows than kTotalStepCount will not compile.
const StressStepBaseline kStepBaselines[kTotalStepCount] = {
    {"01_create_document", 131.7},
    {"02_wall_gradient", 102.2},
    {"03_wall_texture", 176.1},
    {"04_desk_surface", 269.8},
    {"05_monitor_body", 236.2},
    {"06_monitor_screen", 222.0},
    {"07_c64_body", 177.8},
    {"08_c64_keys", 141.4},
    {"09_c64_badge", 259.6},
    {"10_mug_steam", 655.6},
    {"11_desk_props", 1378.0},
    {"12_boot_text", 743.9},
    {"13_boot_text_glow", 196.4},
    {"14_game_parody_pixels", 216.9},
    {"15_game_title_text", 616.8},
    {"16_sticky_notes", 1202.1},
    {"17_title_text", 265.0},
    {"18_text_reedit", 193.0},
    {"19_scanlines", 223.1},
    {"20_screen_glow", 477.3},
    {"21_screen_mask", 369.1},
    {"22_selection_blur", 180.4},
    {"23_vignette", 319.2},
    {"24_grain", 329.3},
    {"25_adjust_levels", 259.5},
    {"26_adjust_curves", 264.2},
    {"27_adjust_hue_sat", 338.1},
    {"28_adjust_color_balance", 379.2},
    {"29_move_small_live", 369.9},
    {"30_move_styled_outline", 1469.3},
    {"31_move_large_outline", 3653.8},
    {"32_move_multi_layer", 212.3},
    {"33_move_nudges", 473.8},
    {"34_free_transform", 431.4},
    {"61_transform_drag_proxy", 400.0},
    {"35_zoom_pan", 139.5},
    {"36_history_build", 103.5},
    {"37_undo_redo", 4040.9},
    {"38_merge_visible", 1466.3},
    {"39_psd_save", 585.7},
    {"40_psd_reload", 892.7},
    {"41_multi_document", 507.7},
    {"44_canvas_expand", 921.5},
    {"45_arcade_shapes", 7452.2},
    {"46_shape_boolean", 3784.1},
    {"47_neon_pen_glow", 1353.6},
    {"48_custom_shapes", 3051.1},
    {"49_shape_restyle", 658.0},
    {"50_paths_roundtrip", 149.4},
    {"51_new_blurs", 2257.1},
    {"57_arcade_screen_game", 2250.1},
    {"58_marquee_text", 2735.4},
    {"52_sharpen_motion", 1518.4},
    {"53_plastic_wrap", 1054.8},
    {"59_poster_age_coin", 1204.6},
    {"54_smart_object_filter", 2349.1},
    {"55_warp_banner", 4166.7},
    {"56_psd_roundtrip_full", 3581.2},
    {"42_final_composite", 697.2},
    {"43_vector_shapes", 4519.8},
};

// Empty text selects the quick preset, while an unknown word gives nullopt, so callers can tell a
// missing choice from a wrong one. Case is ignored but spaces are not trimmed: HUGE is accepted,
// and the same word with a leading space is not.
std::optional<StressPreset> stress_preset_from_string(QStringView text) {
    const QString lower = text.toString().toLower();
    if (lower.isEmpty()) {
        return StressPreset::quick;
    }
    for (std::size_t i = 0; i < std::size(kPresetTokens); ++i) {
        if (lower == QLatin1String(kPresetTokens[i])) {
            // The position in the token table is the enum value, which is why the table must keep
            // the enum's order.
            return static_cast<StressPreset>(i);
        }
    }
    return std::nullopt;
}

QString stress_preset_token(StressPreset preset) { return QString::fromLatin1(kPresetTokens[preset_index(preset)]); }

std::int32_t stress_preset_canvas_size(StressPreset preset) { return kPresetSides[preset_index(preset)]; }

// Returns -1 for an id without a row. The rating and both renderers test for a baseline of at
// least 0, so such a step is listed but not rated.
double stress_step_baseline(QStringView id) {
    for (const StressStepBaseline& row : kStepBaselines) {
        if (id == QLatin1String(row.id)) {
            return row.ms;
        }
    }
    return -1.0;
}

// Above 1 means faster than the baseline: a baseline of 131.7 ms finished in 65.85 ms gives 2.0.
// Times below 0.1 ms count as 0.1, which avoids dividing by zero. Call it only with a baseline of
// at least 0, since a missing one is stored as a negative number.
double stress_step_ratio(const StressStepResult& step) { return step.baseline_ms / std::max(0.1, step.ms); }

// Takes the geometric mean by averaging logarithms, so one long step weighs no more than a short
// one and opposite changes cancel. Ratios of 2 and 0.5 have logs that sum to 0, giving a mean of 1
// and a score of 1000. Steps without a baseline and steps that timed out do not count.
StressRating stress_rating(const std::vector<StressStepResult>& steps) {
    double sum = 0.0;
    int n = 0;
    for (const StressStepResult& step : steps) {
        if (step.baseline_ms >= 0.0 && !step.timed_out) {
            sum += std::log(stress_step_ratio(step));
            ++n;
        }
    }
    // With nothing to rate, the mean would divide by zero, so the default rating is returned
    // instead.
    if (n == 0) {
        return {};
    }
    StressRating rating;
    rating.geomean_ratio = std::exp(sum / n);
    rating.score = std::round(1000.0 * rating.geomean_ratio);
    return rating;
}

// Categories keep the order in which they first appear, which a sorted map would lose: steps in
// text, styles, text give two entries, text then styles, with the first and third times added.
// Steps that timed out count here, although the rating skips them.
std::vector<std::pair<QString, double>> stress_category_totals(const std::vector<StressStepResult>& steps) {
    std::vector<std::pair<QString, double>> totals;
    for (const StressStepResult& step : steps) {
        auto found = std::find_if(totals.begin(), totals.end(),
                                  [&](const auto& entry) { return entry.first == step.category; });
        if (found == totals.end()) {
            totals.emplace_back(step.category, step.ms);
        } else {
            found->second += step.ms;
        }
    }
    return totals;
}

// Steps stay in run order because they form an array. QJsonObject sorts its keys by itself, so the
// order in which keys are inserted below has no effect on the output.
QJsonDocument report_to_json(const StressReport& report) {
    QJsonArray steps;
    QJsonArray unrated;
    for (const StressStepResult& step : report.steps) {
        QJsonObject object{
            {QStringLiteral("category"), step.category},
            {QStringLiteral("diag"), diag_object(step.diag)},
            {QStringLiteral("frames"), step.frames},
            {QStringLiteral("id"), step.id},
            {QStringLiteral("inputs"), step.inputs},
            {QStringLiteral("label"), step.label},
            {QStringLiteral("ms"), step.ms},
            {QStringLiteral("timed_out"), step.timed_out},
        };
        // Baseline and ratio appear together or not at all. Steps without them are collected by
        // id, and that list also gives the count of rated steps in the totals.
        if (step.baseline_ms >= 0.0) {
            object.insert(QStringLiteral("baseline_ms"), step.baseline_ms);
            object.insert(QStringLiteral("ratio"), stress_step_ratio(step));
        } else {
            unrated.append(step.id);
        }
        // A negative rate means none was measured; the key is then absent, so a reader must not
        // expect it on each step.
        if (step.fps >= 0.0) {
            object.insert(QStringLiteral("fps"), step.fps);
        }
        if (step.megapixels >= 0.0) {
            object.insert(QStringLiteral("megapixels"), step.megapixels);
            // Milliseconds are turned into seconds first: 16 megapixels in 250 ms are 16 / 0.25 =
            // 64 per second. A time of zero is written as a rate of 0, where the text report shows
            // a dash.
            object.insert(QStringLiteral("mp_per_s"), step.ms > 0.0 ? step.megapixels / (step.ms / 1000.0) : 0.0);
        }
        steps.append(object);
    }
    QJsonArray categories;
    for (const auto& [name, ms] : stress_category_totals(report.steps)) {
        categories.append(QJsonObject{{QStringLiteral("ms"), ms}, {QStringLiteral("name"), name}});
    }
    QJsonArray warnings;
    for (const QString& warning : report.warnings) {
        warnings.append(warning);
    }
    const QJsonObject screen{
        {QStringLiteral("device_pixel_ratio"), report.device_pixel_ratio},
        {QStringLiteral("hdr_enabled"), report.hdr.hdr_enabled},
        {QStringLiteral("hdr_headroom"), report.hdr.headroom},
        {QStringLiteral("hdr_queried"), report.hdr.queried},
        {QStringLiteral("height"), report.screen_size.second},
        {QStringLiteral("peak_nits"), optional_number(report.hdr.peak_nits)},
        {QStringLiteral("sdr_white_nits"), optional_number(report.hdr.sdr_white_nits)},
        {QStringLiteral("width"), report.screen_size.first},
    };
    // An invalid time becomes an empty string. The Z is a quoted literal and not computed, so the
    // conversion to UTC before formatting is what makes it true.
    const QString timestamp = report.timestamp_utc.isValid()
                                  ? report.timestamp_utc.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"))
                                  : QString();
    const QJsonObject root{
        {QStringLiteral("app_version"), report.app_version},
        {QStringLiteral("build_type"), report.build_type},
        {QStringLiteral("cancelled"), report.cancelled},
        {QStringLiteral("categories"), categories},
        {QStringLiteral("document"),
         QJsonObject{{QStringLiteral("checksum_note"),
                      QStringLiteral("comparable on this machine only (text AA varies)")},
                     {QStringLiteral("composite_checksum_fnv1a64"), checksum_text(report.composite_checksum_fnv1a64)},
                     {QStringLiteral("final_layer_count"), report.final_layer_count}}},
        {QStringLiteral("memory"),
         QJsonObject{{QStringLiteral("peak_working_set_mb"), static_cast<double>(report.peak_working_set_mb)},
                     {QStringLiteral("working_set_end_mb"), static_cast<double>(report.working_set_end_mb)}}},
        {QStringLiteral("platform"),
         QJsonObject{{QStringLiteral("cpu_name"), report.cpu_name},
                     {QStringLiteral("logical_cores"), report.logical_cores},
                     {QStringLiteral("os"), report.os},
                     {QStringLiteral("ram_mb"), static_cast<double>(report.ram_mb)},
                     {QStringLiteral("screen"), screen}}},
        {QStringLiteral("qt_version"), report.qt_version},
        {QStringLiteral("rating"),
         QJsonObject{{QStringLiteral("baseline_tag"), report.baseline_tag},
                     {QStringLiteral("geomean_ratio"), report.geomean_ratio},
                     {QStringLiteral("score"), report.score}}},
        {QStringLiteral("run"),
         QJsonObject{{QStringLiteral("bit_depth"), report.bit_depth},
                     {QStringLiteral("canvas_px"), report.canvas_px},
                     {QStringLiteral("canvas_viewport"), size_object(report.canvas_viewport)},
                     {QStringLiteral("interactive"), report.interactive},
                     {QStringLiteral("offscreen"), report.offscreen},
                     {QStringLiteral("preset"), report.preset},
                     {QStringLiteral("settle_timeout_ms"), kSettleTimeoutMs},
                     {QStringLiteral("window"), size_object(report.window_size)}}},
        {QStringLiteral("schema_version"), 1},
        {QStringLiteral("steps"), steps},
        {QStringLiteral("success"), report.success},
        {QStringLiteral("timestamp_utc"), timestamp},
        {QStringLiteral("totals"),
         QJsonObject{{QStringLiteral("ms"), report.total_ms},
                     {QStringLiteral("rated_steps"), static_cast<int>(report.steps.size()) - unrated.size()},
                     {QStringLiteral("unrated_steps"), unrated}}},
        {QStringLiteral("warnings"), warnings},
    };
    return QJsonDocument(root);
}

QString report_to_text(const StressReport& report) {
    QString out;
    // Ends each piece of text with a newline, so the report also closes with one, and an empty
    // string makes a blank line.
    const auto line = [&out](const QString& text) {
        out += text;
        out += QLatin1Char('\n');
    };
    line(QStringLiteral("Velmor Stress Test Report"));
    // 25 is the length of the heading above; change both together.
    line(QString(25, QLatin1Char('=')));
    // The time is printed as stored with UTC written after it, so timestamp_utc must already be in
    // UTC. The JSON side converts it, this side does not.
    line(QStringLiteral("Velmor ") + report.app_version + QStringLiteral(" (") + report.build_type +
         QStringLiteral(")  Qt ") + report.qt_version + QStringLiteral("  |  ") +
         report.timestamp_utc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" UTC"));
    // Adding 512 before the division rounds to the nearest whole GB: 15900 MB becomes 16412 /
    // 1024, which is 16, where plain division would give 15. A negative size means it is unknown.
    const QString ram = report.ram_mb < 0 ? QStringLiteral("RAM unknown")
                                          : QStringLiteral("%1 GB RAM").arg((report.ram_mb + 512) / 1024);
    line(report.cpu_name + QStringLiteral(", ") + QString::number(report.logical_cores) + QStringLiteral(" threads, ") +
         ram + QStringLiteral("  |  ") + report.os);
    // The depth is mentioned only when it differs from 8 bits, so an ordinary run has a shorter
    // line.
    const QString depth = report.bit_depth == 8 ? QString() : QStringLiteral(", %1-bit").arg(report.bit_depth);
    const QString offscreen = report.offscreen
                                  ? QStringLiteral("  |  OFFSCREEN (numbers not comparable to real-screen runs)")
                                  : QString();
    line(QStringLiteral("Preset: ") + report.preset + QStringLiteral(" (") + QString::number(report.canvas_px) +
         QStringLiteral(" px") + depth + QStringLiteral(")  |  window ") + QString::number(report.window_size.first) +
         QLatin1Char('x') + QString::number(report.window_size.second) + QStringLiteral(", viewport ") +
         QString::number(report.canvas_viewport.first) + QLatin1Char('x') +
         QString::number(report.canvas_viewport.second) + offscreen);
    line(QString());
    // A negative field width aligns to the left and a positive one to the right. The widths 32,
    // 12, 9, 7, 7 and 7 are repeated by the row code below, and the columns line up only while
    // both lists agree.
    line(QStringLiteral("%1 %2 %3 %4 %5 %6")
             .arg(QStringLiteral("STEP"), -32)
             .arg(QStringLiteral("CATEGORY"), -12)
             .arg(QStringLiteral("MS"), 9)
             .arg(QStringLiteral("FPS"), 7)
             .arg(QStringLiteral("MP/S"), 7)
             .arg(QStringLiteral("RATIO"), 7));
    line(QString(88, QLatin1Char('-')));
    // Padding never cuts text, so an id longer than 32 characters pushes the rest of its row to
    // the right. A dash marks a value that does not exist, which keeps it apart from a real 0.
    for (const StressStepResult& step : report.steps) {
        const QString fps = step.fps >= 0.0 ? fixed(step.fps, 1) : QStringLiteral("-");
        const QString mps = step.megapixels >= 0.0 && step.ms > 0.0 ? fixed(step.megapixels / (step.ms / 1000.0), 1)
                                                                    : QStringLiteral("-");
        const QString ratio = step.baseline_ms >= 0.0 ? fixed(stress_step_ratio(step), 2) : QStringLiteral("-");
        // Concatenated, so a "%" in a step's text is never substituted again.
        line(step.id.leftJustified(32) + QLatin1Char(' ') + step.category.leftJustified(12) + QLatin1Char(' ') +
             fixed(step.ms, 1).rightJustified(9) + QLatin1Char(' ') + fps.rightJustified(7) + QLatin1Char(' ') +
             mps.rightJustified(7) + QLatin1Char(' ') + ratio.rightJustified(7) +
             (step.timed_out ? QStringLiteral("  [TIMED OUT]") : QString()));
    }
    line(QString(88, QLatin1Char('-')));
    QStringList categories;
    for (const auto& [name, ms] : stress_category_totals(report.steps)) {
        categories.append(name + QLatin1Char(' ') + fixed(ms / 1000.0, 1) + QLatin1Char('s'));
    }
    line(QStringLiteral("Category subtotals: ") + categories.join(QStringLiteral(" | ")));
    line(QString());
    // A negative score stands for no rating and prints as n/a. The tag names the set of baselines
    // behind the 1000, since scores from different sets cannot be compared.
    const QString rating = report.score >= 0.0 ? fixed(report.score, 0) + QStringLiteral("   (1000 = baseline ") +
                                                     report.baseline_tag + QLatin1Char(')')
                                               : QStringLiteral("n/a");
    line(QStringLiteral("TOTAL: ") + fixed(report.total_ms / 1000.0, 1) + QStringLiteral(" s        RATING: ") + rating);
    // As with the RAM size, a negative number means the figure could not be had, so a word is
    // printed in its place.
    line(QStringLiteral("Peak working set: ") +
         (report.peak_working_set_mb < 0 ? QStringLiteral("unknown")
                                         : QString::number(report.peak_working_set_mb) + QStringLiteral(" MB")) +
         QStringLiteral("   Final composite checksum: ") + checksum_text(report.composite_checksum_fnv1a64) +
         QStringLiteral(" (") + QString::number(report.final_layer_count) + QStringLiteral(" layers)"));
    if (report.warnings.isEmpty()) {
        line(QStringLiteral("Warnings: (none)"));
    } else {
        line(QStringLiteral("Warnings:"));
        for (const QString& warning : report.warnings) {
            line(QStringLiteral("  - ") + warning);
        }
    }
    line(QString());
    line(QStringLiteral("Suggested baseline table (paste over kStepBaselines in main_window_stress_test"));
    line(QStringLiteral("after verifying this run, and bump kBaselineTag):"));
    // Prints this run's times in the same form as the rows of kStepBaselines, rounded to one
    // decimal. Just the steps in the report are listed, so the result of a partial run is shorter
    // than the full table and cannot replace it.
    for (const StressStepResult& step : report.steps) {
        line(QStringLiteral("    {\"") + step.id + QStringLiteral("\", ") + fixed(step.ms, 1) + QStringLiteral("},"));
    }
    return out;
}

// Only builds the path; the folder is created later by write_stress_report_files.
QString default_stress_report_dir() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/stress-reports");
}

bool write_text_file(const QString& path, const QByteArray& utf8) {
    // Replaced whole or not at all: a reader never sees half a report.
    try {
        // The span borrows the bytes of utf8 without copying them, which is fine because the array
        // outlives this call. Failures arrive as exceptions and leave as false, so callers can go
        // on to their next file.
        write_file_bytes_atomically(to_filesystem_path(path),
                                    std::as_bytes(std::span(utf8.constData(), static_cast<std::size_t>(utf8.size()))),
                                    "Could not create the report file", "Could not write the report file");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The report is both input and output: the chosen paths, new warnings and a cleared success flag
// are stored back into it for the caller to show.
void write_stress_report_files(StressReport& report, const QString& folder) {
    QDir dir(folder);
    // mkpath also creates missing parent folders. If that fails, the function returns before the
    // paths are set, so json_path and text_path keep their earlier values.
    if (!dir.exists() && !QDir().mkpath(folder)) {
        report.warnings.append(QStringLiteral("Could not create report directory %1").arg(folder));
        report.success = false;
        return;
    }
    // File names use local time while the contents are in UTC, so the two can differ by hours. The
    // stamp is precise to a second: two reports from the same second share a name, and the later
    // one replaces the earlier.
    const QString stamp = report.timestamp_utc.isValid()
                              ? report.timestamp_utc.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))
                              : QString();
    // Both formats are rendered before anything is written, so the files hold the same state of
    // the report. It also means that a write failure found below shows up in the report object but
    // not in the files that did get saved.
    const QByteArray json = report_to_json(report).toJson(QJsonDocument::Indented);
    const QByteArray text = report_to_text(report).toUtf8();
    report.json_path = dir.filePath(QStringLiteral("stress-%1.json").arg(stamp));
    report.text_path = dir.filePath(QStringLiteral("stress-%1.txt").arg(stamp));
    bool ok = write_text_file(report.json_path, json);
    // The write stands to the left of the && on purpose: with ok first, one failure would
    // short-circuit the remaining writes.
    ok = write_text_file(report.text_path, text) && ok;
    // Copies under fixed names, so a script can find the newest report without searching for its
    // stamp.
    ok = write_text_file(dir.filePath(QStringLiteral("stress-latest.json")), json) && ok;
    ok = write_text_file(dir.filePath(QStringLiteral("stress-latest.txt")), text) && ok;
    // One warning covers any number of failed files. The paths stay set even then, so they do not
    // prove that the files exist.
    if (!ok) {
        report.warnings.append(QStringLiteral("One or more report files could not be written to %1").arg(folder));
        report.success = false;
    }
}

// Returns the value of the first line whose key is exactly model name; the file repeats that line
// for each logical processor. Splitting at the first colon keeps later colons in the name, and
// trimming removes the tab before the colon and the space after it. Without a match the result is
// empty.
QString cpu_name_from_cpuinfo(const QByteArray& text) {
    for (const QByteArray& raw : text.split('\n')) {
        const int colon = raw.indexOf(':');
        if (colon < 0 || raw.left(colon).trimmed() != "model name") {
            continue;
        }
        return QString::fromUtf8(raw.mid(colon + 1)).trimmed();
    }
    return {};
}

QString stress_cpu_name() {
    QFile file(QStringLiteral("/proc/cpuinfo"));
    QString name;
    if (file.open(QIODevice::ReadOnly)) {
        name = cpu_name_from_cpuinfo(file.readAll());
    }
    // The CPU architecture, such as x86_64, stands in when the file cannot be opened, as on
    // systems without /proc, or when it has no model name line.
    return name.isEmpty() ? QSysInfo::currentCpuArchitecture() : name;
}

std::int64_t stress_memory_need_mb(StressPreset preset, std::int32_t bit_depth) {
    // About as many canvas-sized RGBA buffers as the scene keeps at its
    // fullest: its full-canvas layers, the composite and display caches and
    // the two undo states the step frame keeps.
    constexpr std::int64_t kCanvasBuffers = 24;
    // Held in 64 bits so that the product below cannot overflow: the huge preset at 32 bits comes
    // to 25769803776 bytes, far beyond a 32-bit integer.
    const std::int64_t side = stress_preset_canvas_size(preset);
    // Any depth other than 16 or 32 is counted as one byte per sample.
    const std::int64_t bytes_per_sample = bit_depth == 32 ? 4 : bit_depth == 16 ? 2 : 1;
    const std::int64_t bytes = side * side * 4 * bytes_per_sample * kCanvasBuffers;
    // Adding one less than a megabyte before the shift rounds up. For the huge preset, one 8-bit
    // RGBA buffer takes 256 MB, so 24 of them need 6144 MB; at 32 bits per sample the need is four
    // times that, 24576 MB.
    return (bytes + (1 << 20) - 1) >> 20;
}

// An empty string means the run may go ahead, so callers test for emptiness. The huge preset at 32
// bits needs 24576 MB: a machine with 16384 is refused, and one with exactly 24576 is accepted.
QString stress_memory_refusal(StressPreset preset, std::int32_t bit_depth, std::int64_t total_mb) {
    const std::int64_t need = stress_memory_need_mb(preset, bit_depth);
    // A negative total means the machine's memory is unknown; the run is then allowed, not refused
    // on a guess.
    if (total_mb < 0 || need <= total_mb) {
        return {};
    }
    return QStringLiteral("Not enough memory: the %1 preset at %2 bits needs about %3 MB, this machine has %4 MB")
        .arg(stress_preset_token(preset))
        .arg(bit_depth)
        .arg(need)
        .arg(total_mb);
}

}  // namespace velmor::ui
