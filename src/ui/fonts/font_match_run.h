#pragma once

// Ranking the installed font faces by how closely they draw the text a
// selection shows. The calling thread draws every face (the font engine is
// used on that one thread) and feeds a bounded queue; worker threads of the
// run score the drawings against the selection's ink. Every worker is joined
// before run_font_match returns.

#include <QImage>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/fonts/font_match.h"

namespace velmor::ui {

struct FontMatchFace {
    QString family;
    QString style;  // empty when the family lists no styles
};

struct FontMatchRequest {
    QImage image;
    QString text;
    std::vector<FontMatchFace> faces;  // drawing order; ties in the ranking follow it
    std::int32_t max_candidates = 20;  // below 1 counts as 1
    FontMatchSettings settings;
};

struct FontMatchCandidate {
    QString family;
    QString style;
    double difference = 0.0;  // lower is closer
    double pixel_size = 0.0;
    double tracking = 0.0;
};

struct FontMatchOutcome {
    std::vector<FontMatchCandidate> candidates;  // best first
    std::int32_t fonts_tried = 0;
    std::int32_t fonts_skipped = 0;
    bool cancelled = false;
    QString error;  // set only when the run cannot start; then everything else is empty
};

// The installed scalable faces, family by family in the font database's order.
[[nodiscard]] std::vector<FontMatchFace> font_match_faces();
// 0, -0.03, 0.05, 0.12, 0.25: fractions of the pixel size added between glyphs.
[[nodiscard]] const std::vector<double>& font_match_tracking_values();

// One ink per tracking value; nothing when the face lacks a character of the
// text, lays out no line or a canvas would be out of range.
[[nodiscard]] std::optional<std::vector<FontMatchInk>> render_font_match_texts(const FontMatchFace& face,
                                                                               const QString& text,
                                                                               std::int32_t pixel_size,
                                                                               const std::vector<double>& trackings);
[[nodiscard]] std::optional<FontMatchInk> render_font_match_text(const FontMatchFace& face, const QString& text,
                                                                 std::int32_t pixel_size, double tracking);

// `progress` (finished, total) is called from workers and from the calling
// thread, `pump` only from the calling thread; either may be empty.
[[nodiscard]] FontMatchOutcome run_font_match(const FontMatchRequest& request, const std::atomic<bool>& cancel,
                                              const std::function<void(std::int32_t, std::int32_t)>& progress,
                                              const std::function<void()>& pump);

namespace detail {
// One less than the ideal thread count, 1 to 16.
[[nodiscard]] int font_match_worker_count(int ideal_threads) noexcept;
// run_font_match with a given number of scoring workers (at least 1).
[[nodiscard]] FontMatchOutcome run_font_match_with_workers(
    const FontMatchRequest& request, const std::atomic<bool>& cancel,
    const std::function<void(std::int32_t, std::int32_t)>& progress, const std::function<void()>& pump, int workers);
}  // namespace detail

}  // namespace velmor::ui
