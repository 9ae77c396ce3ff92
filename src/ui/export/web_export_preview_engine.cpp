/*
 * Encodes web export jobs on background workers and hands back the bytes together with a decoded
 * preview and the matching original image. A request puts its first job in one lane and the others
 * in a second; each lane runs one job at a time. The worker prepares or reuses the shared source
 * documents, encodes, and posts its result to the application object's thread, where it is cached,
 * passed to the callback and followed by the lane's next job. Lanes, cache and callback have no
 * lock, so the engine must be used on that same thread.
 */
#include "ui/export/web_export_preview_engine.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include "core/color/rgb_profile.h"
#include "ui/export/animated_export.h"
#include "ui/export/export_images.h"
#include "ui/export/export_transforms.h"
#include "ui/export/flat_image_writer.h"
#include "ui/export/web_export_decode.h"
#include "ui/render/deep_display_image.h"
#include "ui/shell/background_workers.h"

namespace velmor::ui {

namespace {

// Counts successful results; beyond this the one that was inserted first is dropped, however
// recently it was read.
constexpr std::size_t kCachedResults = 12;
// Decoded preview frames are held to 384 MiB at 8 bytes a pixel.
constexpr std::uint64_t kAnimationPreviewBytes = 402653184ULL;
// Collecting stops at this many distinct colours, so a list of 257 means "at least 257", while a
// shorter one is complete.
constexpr std::size_t kPaletteLimit = 257;

QImage premultiplied(QImage image) {
    if (!image.isNull()) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return image;
}

// Changes the document in place, so callers pass a copy of their own and never the shared source.
void convert_to_srgb_when_needed(Document& document) {
    if (rgb_profile_needs_conversion(document.color_state().icc_profile)) {
        (void)convert_document_rgb_profile(document, {}, RenderingIntent::relative_colorimetric, true,
                                           TextRasters::convert_text_pixels);
    }
}

// Gives the number of decoded frames that fit the memory budget, with a minimum of one. A 1000 x
// 1000 still needs 8,000,000 bytes a frame, so 402653184 / 8000000 allows 50 frames. Clamping each
// side to 1 keeps the divisor above zero for a null image.
std::uint64_t animation_frame_limit(const QImage& still) {
    const std::uint64_t pixels_bytes = static_cast<std::uint64_t>(std::max(still.width(), 1)) *
                                       static_cast<std::uint64_t>(std::max(still.height(), 1)) * 8U;
    if (pixels_bytes > kAnimationPreviewBytes) {
        return 1;
    }
    return std::max<std::uint64_t>(kAnimationPreviewBytes / pixels_bytes, 1);
}

// Lists the distinct fully opaque colours in ascending order, since a set holds them. Pixels are
// read as 32-bit words with alpha in the top byte, so an image in another format, or a null one,
// gives an empty list.
std::vector<std::uint32_t> opaque_palette(const QImage& image) {
    std::set<std::uint32_t> colors;
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        return {};
    }
    for (int y = 0; y < image.height() && colors.size() < kPaletteLimit; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // At full alpha the premultiplied value equals the plain colour; partly transparent
            // pixels would add scaled colours, so they are left out.
            if ((row[x] >> 24) == 0xFFU) {
                colors.insert(row[x]);
                if (colors.size() == kPaletteLimit) {
                    break;
                }
            }
        }
    }
    return {colors.begin(), colors.end()};
}

}  // namespace

// Held by shared pointer in every worker and queued delivery, so it outlives the engine when a job
// is still under way at destruction.
struct WebExportPreviewEngine::State {
    struct Lane {
        std::deque<WebExportJob> queue;
        bool running = false;
    };

    explicit State(std::shared_ptr<const Document> document) : source(std::move(document)) {}

    const std::shared_ptr<const Document> source;
    // Guards the fields from document8 to preparation_warnings, which the workers of both lanes
    // read and fill.
    std::mutex mutex;
    std::shared_ptr<const Document> document8;
    QString prepared_signature;
    std::shared_ptr<const Document> prepared;
    QImage prepared_image;
    std::vector<std::string> preparation_warnings;
    std::array<Lane, 2> lanes;
    std::map<QString, WebExportResult> cache;
    // Keys in order of first insertion; it holds each cached key once, so its size matches that of
    // the cache.
    std::deque<QString> cache_order;
    bool closed = false;
    ResultCallback result_callback;
    // Raised by each request and by closing. A worker compares it with the number taken when its
    // job was started, and skips the encode if they differ.
    std::atomic<std::uint64_t> generation{0};
    std::atomic<std::uint32_t> encodes_started{0};
    Encoder encoder;  // set before any job starts; read by workers
};

namespace {

using State = WebExportPreviewEngine::State;

// One job's own hold on the shared sources, so the other lane can prepare a different geometry
// while this job is still encoding.
struct PreparedSources {
    std::shared_ptr<const Document> document8;
    std::shared_ptr<const Document> prepared;
    QImage prepared_image;
    std::vector<std::string> warnings;
};

void start_next_web_export_job(const std::shared_ptr<State>& state, std::size_t lane);

// Runs on the application object's thread. An empty result means the job was outdated before its
// encode began: nothing is cached or reported, but the lane still moves on. A finished encode is
// cached and reported even if a newer request has come in, so the callback has to tell by the job
// whether it still matters.
void deliver_web_export_result(const std::shared_ptr<State>& state, const WebExportJob& job, const std::optional<WebExportResult>& result,
             std::size_t lane) {
    // Cleared before the closed check and the callback, so that a callback which makes a new
    // request can start this lane at once.
    state->lanes[lane].running = false;
    if (state->closed) {
        return;
    }
    if (result.has_value()) {
        // Failures are reported but not cached, so asking for the same key again runs the encode
        // again.
        if (result->error.isEmpty()) {
            if (!state->cache.contains(job.key)) {
                state->cache_order.push_back(job.key);
            }
            state->cache.insert_or_assign(job.key, *result);
            while (state->cache_order.size() > kCachedResults) {
                state->cache.erase(state->cache_order.front());
                state->cache_order.pop_front();
            }
        }
        // A copy: the callback may replace itself or close the engine.
        const WebExportPreviewEngine::ResultCallback callback = state->result_callback;
        if (callback) {
            callback(job, *result);
        }
    }
    // If the callback has already started this lane through a new request, this call finds it
    // running and does nothing.
    start_next_web_export_job(state, lane);
}

// Queues the delivery on the application object, whose thread then runs it. With the application
// gone there is no such thread, and the result is dropped.
void post_delivery(QPointer<QCoreApplication> application, std::shared_ptr<State> state, WebExportJob job,
                   std::optional<WebExportResult> result, std::size_t lane) {
    if (application.isNull()) {
        return;
    }
    QMetaObject::invokeMethod(
        application.data(),
        [state = std::move(state), job = std::move(job), result = std::move(result), lane] {
            deliver_web_export_result(state, job, result, lane);
        },
        Qt::QueuedConnection);
}

// Builds the 8-bit document once and the transformed one once per geometry signature. The lock is
// held throughout, so when both lanes need the same geometry the second waits and reuses the first
// one's work. Only the latest geometry is kept: signatures A, B, A prepare three times.
PreparedSources prepared_sources(State& state, const WebExportJob& job) {
    const std::lock_guard lock(state.mutex);
    if (!state.document8) {
        std::optional<Document> holder;
        (void)document_for_8bit_writer(*state.source, holder);
        // An empty holder means that no converted document was made, and the source itself is
        // shared instead of copied.
        state.document8 =
            holder.has_value() ? std::make_shared<const Document>(std::move(*holder)) : state.source;
    }
    const QString signature = web_export_geometry_signature(job.geometry, job.convert_to_srgb);
    if (!state.prepared || state.prepared_signature != signature) {
        // Cleared first, so a failed preparation is never taken for this geometry.
        state.prepared_signature.clear();
        state.prepared.reset();
        state.prepared_image = QImage();
        state.preparation_warnings.clear();
        std::vector<std::string> warnings;
        std::shared_ptr<const Document> transformed = WebExportPreviewEngine::prepare(
            *state.document8, job.geometry, job.convert_to_srgb, &warnings);
        // The image is made while the transformed document is still held locally. If this throws,
        // state.prepared stays null and the next job prepares again.
        state.prepared_image = premultiplied(flat_export_qimage(*transformed, true));
        state.prepared = std::move(transformed);
        state.preparation_warnings = std::move(warnings);
        state.prepared_signature = signature;
    }
    return {state.document8, state.prepared, state.prepared_image, state.preparation_warnings};
}

void run_web_export_job(const std::shared_ptr<State>& state, const WebExportJob& job, std::uint64_t generation,
             const QPointer<QCoreApplication>& application, std::size_t lane) {
    std::optional<WebExportResult> result;
    // Checked only once, before the work: an encode that has begun is not interrupted by a newer
    // request.
    if (state->generation.load() == generation) {
        state->encodes_started.fetch_add(1);
        // Declared outside the try block so that the error path can still show the prepared image
        // when only the encoding failed. If the preparation itself failed, that image is null.
        PreparedSources sources;
        try {
            sources = prepared_sources(*state, job);
            result = state->encoder ? state->encoder(*sources.document8, job, sources.prepared)
                                    : WebExportPreviewEngine::encode(*sources.document8, job,
                                                                     sources.prepared);
            result->original =
                result->original_frames.empty() ? sources.prepared_image : result->original_frames.front();
            // Preparation warnings are stored with the shared sources, so each job that reuses
            // them reports them too, ahead of its own.
            result->warnings.insert(result->warnings.begin(), sources.warnings.begin(), sources.warnings.end());
        } catch (const std::exception& error) {
            result = WebExportResult{};
            result->error = QString::fromUtf8(error.what());
            result->original = sources.prepared_image;
        }
    }
    post_delivery(application, state, job, std::move(result), lane);
}

// Starts at most one job, and none while the lane is busy; the delivery of that job calls this
// again.
void start_next_web_export_job(const std::shared_ptr<State>& state, std::size_t lane) {
    State::Lane& slot = state->lanes[lane];
    if (state->closed || slot.running) {
        return;
    }
    // Cached jobs are dropped without a callback, so the caller has to fetch those through
    // cached(). Testing here and not at request time also catches keys that were finished while
    // the job waited.
    while (!slot.queue.empty() && state->cache.contains(slot.queue.front().key)) {
        slot.queue.pop_front();
    }
    if (slot.queue.empty()) {
        return;
    }
    WebExportJob job = std::move(slot.queue.front());
    slot.queue.pop_front();
    slot.running = true;
    const std::uint64_t generation = state->generation.load();
    const QPointer<QCoreApplication> application(QCoreApplication::instance());
    try {
        // The lambda copies the job, because the catch block still needs it when no thread could
        // be started.
        run_tracked_background_worker([state, job, generation, application, lane] {
            run_web_export_job(state, job, generation, application, lane);
        });
    } catch (const std::system_error& error) {
        // Without a thread the job fails like any encode, and the lane goes on.
        WebExportResult failed;
        failed.error = QString::fromUtf8(error.what());
        post_delivery(application, state, std::move(job), std::move(failed), lane);
    }
}

}  // namespace

WebExportPreviewEngine::WebExportPreviewEngine(std::shared_ptr<const Document> document)
    : state_(std::make_shared<State>(std::move(document))) {}

WebExportPreviewEngine::~WebExportPreviewEngine() { close(); }

void WebExportPreviewEngine::set_result_callback(ResultCallback callback) {
    state_->result_callback = std::move(callback);
}

void WebExportPreviewEngine::set_encoder_for_testing(Encoder encoder) { state_->encoder = std::move(encoder); }

// Replaces whatever is still queued. Jobs already running go on, and their lane takes up the new
// queue after their delivery. With four jobs, the first goes to lane 0 and the other three run one
// after another in lane 1, so the first never waits for its companions.
void WebExportPreviewEngine::request(std::vector<WebExportJob> jobs) {
    if (state_->closed) {
        return;
    }
    // Raised before the new jobs start, because each job takes the current number as its own when
    // it starts.
    state_->generation.fetch_add(1);
    for (State::Lane& lane : state_->lanes) {
        lane.queue.clear();
    }
    for (std::size_t index = 0; index < jobs.size(); ++index) {
        state_->lanes[index == 0 ? 0 : 1].queue.push_back(std::move(jobs[index]));
    }
    start_next();
}

void WebExportPreviewEngine::start_next() {
    start_next_web_export_job(state_, 0);
    start_next_web_export_job(state_, 1);
}

std::optional<WebExportResult> WebExportPreviewEngine::cached(const QString& key) const {
    const auto found = state_->cache.find(key);
    if (found == state_->cache.end()) {
        return std::nullopt;
    }
    return found->second;
}

// A running job counts until its delivery has been handled, not just until its worker has finished
// encoding.
bool WebExportPreviewEngine::busy() const {
    return std::any_of(state_->lanes.begin(), state_->lanes.end(),
                       [](const State::Lane& lane) { return lane.running || !lane.queue.empty(); });
}

std::uint64_t WebExportPreviewEngine::generation() const { return state_->generation.load(); }

std::uint32_t WebExportPreviewEngine::encodes_started() const { return state_->encodes_started.load(); }

// Does not wait for running workers. Their late deliveries find the closed flag, mark the lane as
// idle and stop there. Calling it again is harmless, as the destructor does after an explicit
// close.
void WebExportPreviewEngine::close() {
    if (!state_) {
        return;
    }
    state_->closed = true;
    state_->generation.fetch_add(1);
    for (State::Lane& lane : state_->lanes) {
        lane.queue.clear();
    }
    state_->result_callback = nullptr;
}

// Applies the geometry first and then converts the resulting copy, so the document passed in is
// left unchanged.
std::shared_ptr<const Document> WebExportPreviewEngine::prepare(const Document& document,
                                                                const ImageSaveOptions& geometry_options,
                                                                bool convert_to_srgb,
                                                                std::vector<std::string>* warnings) {
    auto prepared = std::make_shared<Document>(export_transformed_document(document, geometry_options, warnings));
    if (convert_to_srgb) {
        convert_to_srgb_when_needed(*prepared);
    }
    return prepared;
}

// Takes the geometry either from the ready-made transformed document or, without one, from the
// job's options. Colour conversion is not done here; it has to be in the document already.
std::vector<std::uint8_t> WebExportPreviewEngine::encode_still(const Document& document, const WebExportJob& job,
                                                               const std::shared_ptr<const Document>& transformed,
                                                               std::vector<std::string>& warnings) {
    const QString extension = web_export_extension(job.format);
    if (transformed) {
        // The transformed document already has the geometry applied, so it is taken out of the
        // options to keep it from being applied twice. The fill settings are then set again from
        // the job, as they still matter for the encoding.
        ImageSaveOptions options = without_export_transforms(job.options);
        options.export_fill_transparent = job.options.export_fill_transparent;
        options.export_background_color = job.options.export_background_color;
        return encode_flat_image_bytes(*transformed, extension, options, &warnings);
    }
    return encode_flat_image_bytes(document, extension, job.options, &warnings);
}

// Encodes the job and decodes the bytes again, so the preview shows what the format made of the
// image. Animated jobs ignore the transformed document and let the options apply the geometry.
// Exceptions pass through to the worker, which turns them into an error result.
WebExportResult WebExportPreviewEngine::encode(const Document& document, const WebExportJob& job,
                                               const std::shared_ptr<const Document>& transformed) {
    WebExportResult result;
    const QString extension = web_export_extension(job.format);
    std::vector<std::uint8_t> bytes;
    if (job.animated) {
        std::optional<Document> converted;
        // The full document is copied only when its profile really needs converting; otherwise the
        // shared one is used directly.
        if (job.convert_to_srgb && rgb_profile_needs_conversion(document.color_state().icc_profile)) {
            converted.emplace(document);
            convert_to_srgb_when_needed(*converted);
        }
        const Document& source = converted.has_value() ? *converted : document;
        bytes = encode_flat_image_bytes(source, extension, job.options, &result.warnings);
        // Decoded first as a single image, because its size decides how many animation frames may
        // be decoded.
        const QImage still = decode_web_export_bytes(job.format, bytes);
        WebExportAnimation animation =
            decode_web_export_animation(job.format, bytes, animation_frame_limit(still));
        result.frames = std::move(animation.frames);
        result.frame_delays_ms = std::move(animation.delays_ms);
        result.frame_count = animation.frame_count;
        std::vector<std::string> discarded;
        // Walks the source frames again for the comparison images and keeps no more than were
        // decoded, so both lists pair up by index. With 80 source frames and 50 decoded, 50
        // originals are kept. Warnings from this second walk go to a separate list and do not
        // reach the result.
        for_each_animation_export_frame(source, job.options, &discarded, [&result](PixelBuffer pixels, const Layer&) {
            if (result.original_frames.size() < result.frames.size()) {
                result.original_frames.push_back(premultiplied(display_qimage_from_pixel_buffer(pixels)));
            }
        });
        result.preview = result.frames.empty() ? still : result.frames.front();
    } else {
        bytes = encode_still(document, job, transformed, result.warnings);
        result.preview = decode_web_export_bytes(job.format, bytes);
    }
    result.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    // Taken from the decoded preview, so for an animation it covers the first frame only.
    if (job.format == WebExportFormat::gif || (job.format == WebExportFormat::png && job.options.png_palette)) {
        result.palette = opaque_palette(result.preview);
    }
    return result;
}

}  // namespace velmor::ui
