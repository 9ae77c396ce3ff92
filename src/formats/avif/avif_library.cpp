/*
 * Small helpers around libavif: they set its thread budget, turn its results into exceptions with
 * readable text, and map the user's quality and speed onto encoder values. The failure functions
 * return the exception instead of throwing it, so the caller writes the throw.
 */
#include "formats/avif/avif_library_p.h"

#include "core/process/worker_threads.h"
#include "formats/animation_frames.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace velmor::avif::detail {
namespace {

std::string diagnostics_text(const avifDiagnostics& diagnostics) {
    const char* text = diagnostics.error;
    // The text sits in a fixed array, so the scan is bounded by the array's size.
    return std::string(text, strnlen(text, sizeof diagnostics.error));
}

std::runtime_error with_detail(std::string_view message, const std::string& detail) {
    std::string text(message);
    if (!detail.empty()) {
        text += ": ";
        text += detail;
    }
    return std::runtime_error(text);
}

std::string result_text(avifResult result) {
    if (result == AVIF_RESULT_OK) {
        return {};
    }
    const char* text = avifResultToString(result);
    return text == nullptr ? std::string() : std::string(text);
}

}  // namespace

int codec_thread_count() noexcept {
    const int wanted = std::min(16, std::max(1, hardware_worker_threads()));
    // The fan-out budget may differ from the number asked for, so its answer is held to 1..16
    // again.
    return std::min(16, std::max(1, max_blocking_fanout_workers(wanted)));
}

std::runtime_error failure(std::string_view message, const avifDecoder* decoder, avifResult result) {
    std::string detail = decoder != nullptr ? diagnostics_text(decoder->diag) : std::string();
    // Diagnostics describe the concrete problem, so the general result text is only the fallback.
    if (detail.empty()) {
        detail = result_text(result);
    }
    return with_detail(message, detail);
}

std::runtime_error encode_failure(const avifEncoder* encoder, avifResult result) {
    std::string detail = encoder != nullptr ? diagnostics_text(encoder->diag) : std::string();
    if (detail.empty()) {
        detail = result_text(result);
    }
    return with_detail(kWriteFailed, detail);
}

EncoderSettings encoder_settings(int quality, bool lossless, int speed) noexcept {
    EncoderSettings settings;
    settings.speed = std::clamp(speed, 0, 10);
    if (lossless) {
        settings.quality = 100;
        settings.alpha_quality = 100;
    } else {
        settings.quality = std::clamp(quality, 0, 100);
        // Alpha never drops below 90: quality 60 gives alpha 90, quality 95 gives 95.
        settings.alpha_quality = std::max(settings.quality, 90);
    }
    return settings;
}

int quantizer_for_quality(int quality) noexcept {
    const int clamped = std::clamp(quality, 0, 100);
    // The 50 rounds to nearest: quality 80 gives (20 * 63 + 50) / 100 = 13, and 100 gives 0.
    return ((100 - clamped) * AVIF_QUANTIZER_WORST_QUALITY + 50) / 100;
}

std::string default_frame_name(int index, std::uint32_t delay_ms) {
    char digits[16];
    const auto written = std::to_chars(digits, digits + sizeof digits, index);
    return "Frame " + std::string(digits, written.ptr) + " " + animation::format_delay_seconds_token(delay_ms);
}

}  // namespace velmor::avif::detail
