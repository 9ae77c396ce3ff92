/*
 * Ranks font faces by how closely text drawn in them resembles the text in a selected image. The
 * calling thread reduces the selection to a target, then draws the text in one face after another
 * at one fixed size with several letter spacings, and queues the drawings. Worker threads score
 * them against the target and keep the best spacing of a face in that face's own result slot. The
 * bounded queue holds drawing back when scoring is slower, and the caller's pump runs between
 * steps. The slots are ranked only after the workers have been joined.
 */
#include "ui/fonts/font_match_run.h"

#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <limits>
#include <mutex>
#include <numeric>
#include <utility>

#include "core/process/worker_threads.h"
#include "ui/fonts/font_face_name_index.h"
#include "ui/fonts/text_font_substitutes.h"

namespace velmor::ui {

namespace {

// Size at which every face is drawn, whatever the size in the selection; the reported size is
// scaled from it by box heights.
constexpr std::int32_t kDrawPixelSize = 80;
// Counts faces, not images: each queued item holds one full-size float image per tracking, so this
// limit bounds the memory in use.
constexpr std::size_t kQueueLimit = 64;
// Serves both as the longest single wait before the pump gets a turn and as the least time between
// pumps while drawing.
constexpr std::chrono::milliseconds kSlice{15};
constexpr int kMaxCanvasWidth = 32768;

// White space needs no glyph in the face, so the coverage check skips what this accepts. Below
// 0x80 it takes the space and 0x09 to 0x0D only.
bool is_match_white_space(char32_t code) {
    if (code < 0x80) {
        return code == 0x20 || (code >= 0x09 && code <= 0x0D);
    }
    return QChar::isSpace(code);
}

struct FaceResult {
    bool rendered = false;
    // Stays infinite when no tracking got a score; the ranking leaves such a face out.
    double difference = std::numeric_limits<double>::infinity();
    double pixel_size = 0.0;
    double tracking = 0.0;
};

struct Drawn {
    std::int32_t face = 0;
    std::vector<std::pair<double, FontMatchInk>> inks;
};

// The queue between the drawing thread and the scoring workers.
struct DrawnQueue {
    // Guards `items` and `done`. The one condition variable signals new items, freed room and the
    // end, so waiters must recheck their condition after waking.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Drawn> items;
    bool done = false;
};

// Releases and joins the workers however the drawing loop ends, so that no
// worker outlives the run even when drawing throws.
class WorkerJoin {
public:
    WorkerJoin(DrawnQueue& queue, std::vector<std::future<void>>& workers, const std::function<void()>& pump)
        : queue_(queue), workers_(workers), pump_(pump) {}
    WorkerJoin(const WorkerJoin&) = delete;
    WorkerJoin& operator=(const WorkerJoin&) = delete;
    // Uses wait() rather than get(), because a worker's exception thrown from a destructor could
    // end the program. The valid() test matters when the pump throws halfway through join():
    // futures already read by get() are no longer valid.
    ~WorkerJoin() {
        if (!joined_) {
            release();
            for (std::future<void>& worker : workers_) {
                if (worker.valid()) {
                    worker.wait();
                }
            }
        }
    }

    // The flag changes under the mutex so that a worker between testing its condition and going to
    // sleep cannot miss the wake-up. Items still queued are taken out before the workers stop.
    void release() {
        {
            const std::lock_guard lock(queue_.mutex);
            queue_.done = true;
        }
        queue_.changed.notify_all();
    }

    // Waits for each worker in the order they were started, pumping between
    // slices; a worker's exception is thrown again once all have ended.
    void join() {
        release();
        std::exception_ptr first_error;
        for (std::future<void>& worker : workers_) {
            while (worker.wait_for(kSlice) != std::future_status::ready) {
                if (pump_) {
                    pump_();
                }
            }
            // The error is kept instead of leaving the loop, since the remaining workers still use
            // the caller's locals and have to end first.
            try {
                worker.get();
            } catch (...) {
                if (!first_error) {
                    first_error = std::current_exception();
                }
            }
        }
        joined_ = true;
        if (first_error) {
            std::rethrow_exception(first_error);
        }
    }

private:
    DrawnQueue& queue_;
    std::vector<std::future<void>>& workers_;
    const std::function<void()>& pump_;
    bool joined_ = false;
};

}  // namespace

// Lists one entry per scalable style of each family. A scalable family that reports no styles gets
// a single entry with an empty style name.
std::vector<FontMatchFace> font_match_faces() {
    ensure_headless_system_fonts_loaded();
    const QStringList families = font_families_without_foundries(QFontDatabase::families());
    std::vector<FontMatchFace> faces;
    for (const QString& family : families) {
        if (QFontDatabase::isPrivateFamily(family)) {
            continue;
        }
        const QStringList styles = QFontDatabase::styles(family);
        if (styles.isEmpty()) {
            if (QFontDatabase::isScalable(family, QString())) {
                faces.push_back(FontMatchFace{family, QString()});
            }
            continue;
        }
        for (const QString& style : styles) {
            if (QFontDatabase::isScalable(family, style)) {
                faces.push_back(FontMatchFace{family, style});
            }
        }
    }
    return faces;
}

// Fractions of the pixel size: 0.05 at 80 pixels adds 4 pixels per gap. Zero comes first on
// purpose: a later value must score strictly better to replace it, so ties go to untracked text.
const std::vector<double>& font_match_tracking_values() {
    static const std::vector<double> values{0.0, -0.03, 0.05, 0.12, 0.25};
    return values;
}

// Gives one image per tracking, in the order given, or nothing at all: a missing glyph or a single
// oversized canvas rejects the face. The text is laid out once, and only the glyph positions
// change between trackings.
std::optional<std::vector<FontMatchInk>> render_font_match_texts(const FontMatchFace& face, const QString& text,
                                                                 std::int32_t pixel_size,
                                                                 const std::vector<double>& trackings) {
    QFont font = QFontDatabase::font(face.family, face.style, 12);
    font.setPixelSize(std::max(1, pixel_size));
    // No glyph may come from another font: a face that lacks one is not a match.
    font.setStyleStrategy(static_cast<QFont::StyleStrategy>(QFont::PreferAntialias | QFont::NoFontMerging));
    // Hinting would bend the outlines to the pixel grid of this size, while the size estimate
    // relies on shapes that scale evenly.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);

    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid()) {
        return std::nullopt;
    }
    // Goes by whole code points, so a character stored as a surrogate pair is looked up once and
    // not as two halves.
    for (const char32_t code : text.toUcs4()) {
        if (!is_match_white_space(code) && !raw.supportsCharacter(static_cast<uint>(code))) {
            return std::nullopt;
        }
    }

    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return std::nullopt;
    }
    line.setLineWidth(1000000.0);
    line.setPosition(QPointF(0.0, 0.0));
    layout.endLayout();

    const QList<QGlyphRun> runs = line.glyphRuns();
    qsizetype glyphs = 0;
    for (const QGlyphRun& run : runs) {
        glyphs += run.glyphIndexes().size();
    }
    const double natural_width = std::max(1.0, line.naturalTextWidth());
    const double gaps = glyphs > 0 ? static_cast<double>(glyphs - 1) : 0.0;
    const double margin = static_cast<double>(pixel_size);

    std::vector<FontMatchInk> inks;
    inks.reserve(trackings.size());
    for (const double tracking : trackings) {
        // With 11 glyphs at 80 pixels, tracking 0.05 gives a spacing of 4 and an extra of 40. A
        // natural width of 300 then needs 40 + 300 + 160 = 500 pixels, the 160 being a margin of
        // one pixel size on both sides.
        const double spacing = tracking * margin;
        const double extra = spacing * gaps;
        const double width_f = std::ceil(std::abs(extra) + natural_width + 2.0 * margin);
        const double height_f = std::ceil(line.height() + 2.0 * margin);
        // The comparisons are negated so that a NaN size fails them too, before the conversion to
        // int.
        if (!(width_f >= 1.0 && width_f <= kMaxCanvasWidth) || !(height_f >= 1.0) || height_f > kMaxCanvasWidth) {
            return std::nullopt;
        }
        const int width = static_cast<int>(width_f);
        const int height = static_cast<int>(height_f);
        QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
        if (canvas.isNull()) {
            return std::nullopt;
        }
        canvas.fill(Qt::transparent);
        {
            QPainter painter(&canvas);
            painter.setRenderHint(QPainter::TextAntialiasing, true);
            painter.setPen(Qt::black);
            // Negative tracking pulls later glyphs left, so the origin moves right by the whole
            // shrinkage: at -0.03 with 11 glyphs it is 80 + 24 = 104, and the last glyph stays
            // where it would be untracked.
            const QPointF origin(margin + std::max(0.0, -extra), margin);
            // Counts on across runs, so the spacing does not start again where a new run begins.
            // Each run is copied in the loop, which keeps the shifts of one tracking out of the
            // next.
            qsizetype index = 0;
            for (QGlyphRun run : runs) {
                QList<QPointF> positions = run.positions();
                for (QPointF& position : positions) {
                    position.rx() += static_cast<double>(index) * spacing;
                    ++index;
                }
                run.setPositions(positions);
                painter.drawGlyphRun(origin, run);
            }
        }
        FontMatchInk ink;
        ink.width = width;
        ink.height = height;
        ink.values.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
            float* out = ink.values.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
            for (int x = 0; x < width; ++x) {
                // The pen is black on a transparent canvas, so the alpha alone tells the coverage,
                // stored row by row from 0 to 1.
                out[x] = static_cast<float>(qAlpha(row[x])) / 255.0F;
            }
        }
        inks.push_back(std::move(ink));
    }
    return inks;
}

std::optional<FontMatchInk> render_font_match_text(const FontMatchFace& face, const QString& text,
                                                   std::int32_t pixel_size, double tracking) {
    std::optional<std::vector<FontMatchInk>> inks =
        render_font_match_texts(face, text, pixel_size, std::vector<double>{tracking});
    if (!inks || inks->empty()) {
        return std::nullopt;
    }
    return std::move(inks->front());
}

namespace detail {

// Leaves one thread for drawing: 8 gives 7, 32 gives 16, and 0 or 1 still gives one worker.
int font_match_worker_count(int ideal_threads) noexcept { return std::clamp(ideal_threads - 1, 1, 16); }

// Unusable text or image returns only an error, before a thread starts. A cancelled run returns no
// candidates, even if some faces were already scored.
FontMatchOutcome run_font_match_with_workers(const FontMatchRequest& request, const std::atomic<bool>& cancel,
                                             const std::function<void(std::int32_t, std::int32_t)>& progress,
                                             const std::function<void()>& pump, int worker_count) {
    FontMatchOutcome outcome;
    // Line breaks and repeated spaces become single spaces, as the drawing lays out just one line.
    const QString text = request.text.simplified();
    if (text.isEmpty()) {
        outcome.error = QStringLiteral("Type the text the selection shows.");
        return outcome;
    }
    const QImage image = request.image.convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull()) {
        outcome.error = QStringLiteral("There is nothing in the selection to compare.");
        return outcome;
    }
    const FontMatchInk selection_ink = font_match_ink_from_rgba(image.constBits(), image.width(), image.height(),
                                                                static_cast<std::uint64_t>(image.bytesPerLine()));
    const std::optional<FontMatchTarget> target = font_match_prepare_target(selection_ink, request.settings);
    if (!target) {
        outcome.error = QStringLiteral("The selection holds no text to compare: select one line of text.");
        return outcome;
    }

    const auto total = static_cast<std::int32_t>(request.faces.size());
    // Sized before the workers start and never resized, so slots can be written without a lock: a
    // face is queued once and thus scored by one worker.
    std::vector<FaceResult> results(request.faces.size());
    DrawnQueue queue;
    std::atomic<std::int32_t> completed{0};
    // Runs on the drawing thread for faces that could not be drawn and on workers for the others,
    // so `progress` must cope with concurrent calls and with counts arriving out of order.
    const auto report = [&] {
        const std::int32_t finished = completed.fetch_add(1) + 1;
        if (progress) {
            progress(finished, total);
        }
    };
    const double target_height = static_cast<double>(target->box.height());

    const auto worker_loop = [&] {
        for (;;) {
            Drawn item;
            {
                std::unique_lock lock(queue.mutex);
                queue.changed.wait(lock, [&] { return !queue.items.empty() || queue.done; });
                if (queue.items.empty()) {
                    return;
                }
                item = std::move(queue.items.front());
                queue.items.pop_front();
            }
            // Wakes the drawing thread if it is waiting for room in a full queue.
            queue.changed.notify_all();
            // After a cancel the workers keep emptying the queue without scoring, which lets a
            // drawing thread blocked on a full queue go on and see the flag.
            if (cancel.load()) {
                continue;
            }
            FaceResult& result = results[static_cast<std::size_t>(item.face)];
            for (const auto& [tracking, ink] : item.inks) {
                const std::optional<FontMatchScore> scored = font_match_score(*target, ink, request.settings);
                if (scored && scored->score < result.difference) {
                    result.difference = scored->score;
                    result.tracking = tracking;
                    // Scales the drawing size by the ratio of box heights: a target 40 high
                    // against a scored box 64 high gives 80 * 40 / 64 = 50 pixels.
                    result.pixel_size = kDrawPixelSize * target_height / static_cast<double>(scored->box.height());
                }
            }
            report();
        }
    };

    std::vector<std::future<void>> workers;
    // Declared after everything the workers refer to, so it is destroyed first and waits for them
    // while those objects still exist. This also covers a failure to start a later worker.
    WorkerJoin join(queue, workers, pump);
    for (int i = 0; i < std::max(1, worker_count); ++i) {
        workers.push_back(std::async(std::launch::async, worker_loop));
    }

    auto stopwatch = std::chrono::steady_clock::now();
    const std::vector<double>& trackings = font_match_tracking_values();
    for (std::int32_t index = 0; index < total; ++index) {
        if (cancel.load()) {
            break;
        }
        std::optional<std::vector<FontMatchInk>> inks =
            render_font_match_texts(request.faces[static_cast<std::size_t>(index)], text, kDrawPixelSize, trackings);
        if (!inks) {
            report();
            continue;
        }
        // Set before the item is queued; from then on the slot belongs to the worker that takes
        // the item.
        results[static_cast<std::size_t>(index)].rendered = true;
        Drawn item;
        item.face = index;
        item.inks.reserve(inks->size());
        for (std::size_t i = 0; i < inks->size(); ++i) {
            item.inks.emplace_back(trackings[i], std::move((*inks)[i]));
        }
        {
            std::unique_lock lock(queue.mutex);
            // The wait is timed so that the pump runs even when no worker finishes, and the lock
            // is released meanwhile so that workers can take items.
            while (queue.items.size() >= kQueueLimit) {
                queue.changed.wait_for(lock, kSlice);
                if (pump) {
                    lock.unlock();
                    pump();
                    lock.lock();
                }
            }
            queue.items.push_back(std::move(item));
        }
        queue.changed.notify_all();
        if (pump && std::chrono::steady_clock::now() - stopwatch >= kSlice) {
            pump();
            stopwatch = std::chrono::steady_clock::now();
        }
    }
    join.join();

    if (cancel.load()) {
        outcome.cancelled = true;
        return outcome;
    }
    std::vector<std::int32_t> ranked;
    for (std::int32_t index = 0; index < total; ++index) {
        const FaceResult& result = results[static_cast<std::size_t>(index)];
        if (result.rendered) {
            ++outcome.fonts_tried;
        } else {
            ++outcome.fonts_skipped;
        }
        // A face that was drawn but got no score counts as tried, yet is not ranked.
        if (std::isfinite(result.difference)) {
            ranked.push_back(index);
        }
    }
    // Stable, so faces with equal differences keep the order of the request.
    std::stable_sort(ranked.begin(), ranked.end(), [&](std::int32_t a, std::int32_t b) {
        return results[static_cast<std::size_t>(a)].difference < results[static_cast<std::size_t>(b)].difference;
    });
    const auto limit = static_cast<std::size_t>(std::max(1, request.max_candidates));
    const FaceResult* last = nullptr;
    for (const std::int32_t index : ranked) {
        if (outcome.candidates.size() >= limit) {
            break;
        }
        const FaceResult& result = results[static_cast<std::size_t>(index)];
        // Drops a face whose three values exactly equal those of the last one kept, as when one
        // design is installed under two names. A dropped face does not use up a place in the
        // limit.
        if (last && result.difference == last->difference && result.pixel_size == last->pixel_size &&
            result.tracking == last->tracking) {
            continue;
        }
        const FontMatchFace& face = request.faces[static_cast<std::size_t>(index)];
        outcome.candidates.push_back(
            FontMatchCandidate{face.family, face.style, result.difference, result.pixel_size, result.tracking});
        last = &result;
    }
    return outcome;
}

}  // namespace detail

FontMatchOutcome run_font_match(const FontMatchRequest& request, const std::atomic<bool>& cancel,
                                const std::function<void(std::int32_t, std::int32_t)>& progress,
                                const std::function<void()>& pump) {
    return detail::run_font_match_with_workers(request, cancel, progress, pump,
                                               detail::font_match_worker_count(hardware_worker_threads()));
}

}  // namespace velmor::ui
