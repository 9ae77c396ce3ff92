/*
 * Reads and writes animated WebP with libwebp. decode_animation takes the canvas size and counts
 * from the demuxer, applies the limits, walks all frames for completeness and duration, and only
 * then reports the info and hands over each composed canvas. AnimationEncoder works the other way
 * round: it keeps a running timestamp, adds each frame at its start time, and finish passes the
 * end time that gives the last frame its duration. The decoder speaks in timestamps and the
 * callers in delays, so both directions convert between the two.
 */
#include "formats/webp/webp_animation.h"

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace velmor::webp {

namespace {

// Counted over all frames: a 1920 x 1080 canvas has 2073600 pixels, so 517 frames pass and 518 are
// refused.
constexpr std::uint64_t kMaxTotalPixels = std::uint64_t{1} << 30;
// 2^24 - 1, the largest duration the container's 24-bit frame field can hold.
constexpr std::uint32_t kMaxDelayMs = 16777215;

[[noreturn]] void fail_damaged() { throw std::runtime_error("Invalid or damaged animated WebP."); }
[[noreturn]] void fail_limit() { throw std::runtime_error("Animated WebP exceeds the image allocation limit."); }
[[noreturn]] void refuse_frame() { throw std::runtime_error("Invalid animated WebP frame or duration."); }

// The three deleters let unique_ptr release the library's handles through their own functions,
// also when a check below throws.
struct DemuxDeleter {
    void operator()(WebPDemuxer* demuxer) const noexcept { WebPDemuxDelete(demuxer); }
};
struct DecoderDeleter {
    void operator()(WebPAnimDecoder* decoder) const noexcept { WebPAnimDecoderDelete(decoder); }
};
struct EncoderDeleter {
    void operator()(WebPAnimEncoder* encoder) const noexcept { WebPAnimEncoderDelete(encoder); }
};

}  // namespace

// The limits, the completeness walk and the creation of the decoder all come before on_info, so a
// file they refuse reaches no callback. Failures in the final loop can follow frames already
// delivered.
bool decode_animation(std::span<const std::uint8_t> bytes, std::uint64_t max_frame_bytes,
                      const std::function<void(const AnimationInfo&)>& on_info,
                      const std::function<void(PixelBuffer, std::uint32_t)>& on_frame) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) {
        fail_damaged();
    }
    if (features.has_animation == 0) {
        return false;
    }
    // Points at the caller's bytes without copying them. The demuxer and the decoder read from it,
    // so the span must stay valid for the whole call.
    const WebPData data{bytes.data(), bytes.size()};
    const std::unique_ptr<WebPDemuxer, DemuxDeleter> demuxer(WebPDemux(&data));
    if (!demuxer) {
        fail_damaged();
    }
    AnimationInfo info;
    info.width = static_cast<std::int32_t>(WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH));
    info.height = static_cast<std::int32_t>(WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT));
    info.frame_count = WebPDemuxGetI(demuxer.get(), WEBP_FF_FRAME_COUNT);
    info.loop_count = static_cast<std::uint16_t>(WebPDemuxGetI(demuxer.get(), WEBP_FF_LOOP_COUNT));
    if (info.width <= 0 || info.height <= 0 || info.frame_count == 0) {
        fail_limit();
    }
    // Widened before multiplying: 50000 x 50000 is 2500000000, more than a 32-bit int holds.
    const std::uint64_t canvas_pixels = std::uint64_t(info.width) * std::uint64_t(info.height);
    const std::uint64_t canvas_bytes = canvas_pixels * 4;
    if (max_frame_bytes != 0 && max_frame_bytes < canvas_bytes) {
        fail_limit();
    }
    // Every frame is kept whole by the caller.
    if (canvas_pixels * info.frame_count > kMaxTotalPixels) {
        throw std::runtime_error("The animated WebP is too large to open: its frames would hold more than "
                                 "1073741824 pixels.");
    }

    WebPIterator iterator;
    // The demuxer numbers frames from 1.
    if (WebPDemuxGetFrame(demuxer.get(), 1, &iterator) == 0) {
        fail_damaged();
    }
    std::uint64_t total_duration = 0;
    bool complete = true;
    do {
        // One truncated frame refuses the whole file, rather than failing halfway through
        // delivery.
        complete = complete && iterator.complete != 0;
        total_duration += static_cast<std::uint64_t>(std::max(iterator.duration, 0));
    } while (WebPDemuxNextFrame(&iterator) != 0);
    WebPDemuxReleaseIterator(&iterator);
    // The decoder's timestamps are int, so the summed durations must stay below 2^31 milliseconds.
    if (!complete || total_duration >= 2147483648ull) {
        fail_damaged();
    }

    WebPAnimDecoderOptions options;
    if (WebPAnimDecoderOptionsInit(&options) == 0) {
        fail_damaged();
    }
    // Straight RGBA, not the premultiplied mode, to match the buffers handed to on_frame.
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const std::unique_ptr<WebPAnimDecoder, DecoderDeleter> decoder(WebPAnimDecoderNew(&data, &options));
    if (!decoder) {
        fail_damaged();
    }
    on_info(info);
    int previous_timestamp = 0;
    for (std::uint32_t index = 0; index < info.frame_count; ++index) {
        std::uint8_t* canvas = nullptr;
        int timestamp = 0;
        // Timestamps must not run backwards, or the unsigned delay below would wrap to a huge
        // value.
        if (WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) == 0 || timestamp < previous_timestamp) {
            fail_damaged();
        }
        PixelBuffer frame(info.width, info.height, PixelFormat::rgba8());
        // The canvas belongs to the decoder, which reuses it for the next frame, hence the copy.
        // It takes the rows of the buffer as packed, 4 bytes a pixel.
        std::memcpy(frame.mutable_bytes().data(), canvas, canvas_bytes);
        // The decoder reports when a frame ends, so the delay is the difference: timestamps 100
        // and 250 give delays 100 and 150.
        const auto delay = static_cast<std::uint32_t>(index == 0 ? timestamp : timestamp - previous_timestamp);
        previous_timestamp = timestamp;
        on_frame(std::move(frame), delay);
    }
    return true;
}

// timestamp_ms is the start of the next frame and, once all are added, the end of the animation.
struct AnimationEncoder::Impl {
    std::unique_ptr<WebPAnimEncoder, EncoderDeleter> encoder;
    WebPConfig config{};
    int width = 0;
    int height = 0;
    std::int32_t timestamp_ms = 0;
    bool has_frames = false;
    bool finished = false;
};

AnimationEncoder::AnimationEncoder(int width, int height, std::uint16_t loop_count, int quality, bool lossless)
    : impl_(std::make_unique<Impl>()) {
    if (width < 1 || width > 16383 || height < 1 || height > 16383 || quality < 0 || quality > 100) {
        throw std::runtime_error("Invalid animated WebP dimensions or quality.");
    }
    WebPAnimEncoderOptions options;
    if (WebPAnimEncoderOptionsInit(&options) == 0) {
        throw std::runtime_error("Could not create animated WebP encoder.");
    }
    options.anim_params.bgcolor = 0;
    options.anim_params.loop_count = loop_count;
    // Keeps the library from choosing lossy or lossless frame by frame; the config decides for the
    // whole file.
    options.allow_mixed = 0;
    if (WebPConfigInit(&impl_->config) == 0) {
        throw std::runtime_error("Could not create animated WebP encoder.");
    }
    impl_->config.lossless = (lossless || quality == 100) ? 1 : 0;
    // In lossless mode the library takes quality as compression effort, so 70 costs no detail.
    impl_->config.quality = impl_->config.lossless ? 70.0f : static_cast<float>(quality);
    impl_->config.alpha_quality = 100;
    // Keeps the colour values under fully transparent pixels, which the library may otherwise
    // change.
    impl_->config.exact = 1;
    impl_->encoder.reset(WebPAnimEncoderNew(width, height, &options));
    if (!impl_->encoder) {
        throw std::runtime_error("Could not create animated WebP encoder.");
    }
    impl_->width = width;
    impl_->height = height;
}

AnimationEncoder::~AnimationEncoder() = default;

void AnimationEncoder::add(const PixelBuffer& frame, std::uint32_t delay_ms) {
    Impl& impl = *impl_;
    // All checks precede any change of state. The sum is taken in 64 bits so it cannot overflow:
    // 128 frames of 16777215 ms reach 2147483520 and pass, a 129th of that length is refused.
    if (impl.finished || frame.width() != impl.width || frame.height() != impl.height ||
        frame.format() != PixelFormat::rgba8() || delay_ms > kMaxDelayMs ||
        std::int64_t{impl.timestamp_ms} + delay_ms > std::numeric_limits<std::int32_t>::max()) {
        refuse_frame();
    }
    WebPPicture picture;
    if (WebPPictureInit(&picture) == 0) {
        throw std::runtime_error("Could not encode animated WebP frame.");
    }
    picture.use_argb = 1;
    picture.width = impl.width;
    picture.height = impl.height;
    const bool imported = WebPPictureImportRGBA(&picture, frame.const_bytes().data(), impl.width * 4) != 0;
    const bool added = imported && WebPAnimEncoderAdd(impl.encoder.get(), &picture, impl.timestamp_ms, &impl.config) != 0;
    // Freed before the result is tested, so a failed import or add releases the picture too.
    WebPPictureFree(&picture);
    if (!added) {
        throw std::runtime_error("Could not encode animated WebP frame.");
    }
    // Moves on only after success, so a failed frame leaves no gap. Delays of 100 and 150 start
    // the frames at 0 and 100, and finish then closes at 250.
    impl.timestamp_ms += static_cast<std::int32_t>(delay_ms);
    impl.has_frames = true;
}

std::vector<std::uint8_t> AnimationEncoder::finish() {
    Impl& impl = *impl_;
    if (!impl.has_frames || impl.finished) {
        throw std::runtime_error("Animated WebP needs at least one frame.");
    }
    // Set before the library calls, so that add and finish refuse further use even if assembling
    // fails.
    impl.finished = true;
    WebPData assembled;
    WebPDataInit(&assembled);
    // The null frame marks the end at the running time and must come before the assembly; without
    // it the last frame's delay would not reach the library.
    if (WebPAnimEncoderAdd(impl.encoder.get(), nullptr, impl.timestamp_ms, nullptr) == 0 ||
        WebPAnimEncoderAssemble(impl.encoder.get(), &assembled) == 0) {
        throw std::runtime_error("Could not finish animated WebP.");
    }
    std::vector<std::uint8_t> bytes(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    return bytes;
}

}  // namespace velmor::webp
