/*
 * Turns develop settings and file facts into noise reduction values, and wraps developed RGB
 * pixels in a document. Raw bytes go from read_camera_raw through a temporary DevelopSession to
 * document_from_developed; develop_document takes the same last step for a session that already
 * exists. The noise reduction function depends on its arguments alone, so a session can call it
 * both to set up the decoder and to describe the result, and get equal values.
 */
#include "formats/raw/camera_raw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace velmor::raw {

const std::vector<std::string>& camera_raw_extensions() {
    static const std::vector<std::string> extensions = {
        "dng", "cr2", "cr3", "crw", "nef", "nrw", "arw", "sr2", "srf", "orf", "raf", "rw2",
        "pef", "srw", "mrw", "3fr", "fff", "iiq", "erf", "kdc", "dcr", "mos", "rwl", "x3f",
    };
    return extensions;
}

bool is_camera_raw_extension(std::string_view extension) {
    const std::vector<std::string>& extensions = camera_raw_extensions();
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

EffectiveNoiseReduction effective_noise_reduction(const DevelopParams& params, const RawFileInfo& info) noexcept {
    EffectiveNoiseReduction result;
    // A NaN, infinite, zero or negative ISO counts as unknown, and automatic mode then leaves the
    // values at 0.
    const bool iso_usable = std::isfinite(info.iso) && info.iso > 0.0;
    result.iso_known = info.regular_bayer && iso_usable;
    if (params.noise_reduction == NoiseReductionMode::manual) {
        result.wavelet_threshold = std::clamp(params.wavelet_denoise, 0, 1000);
        result.fbdd = static_cast<int>(params.fbdd);
        result.color_passes = info.regular_bayer && params.processing_version >= 2
                                  ? std::clamp(params.color_denoise_passes, 0, 4)
                                  : 0;
    } else if (params.noise_reduction == NoiseReductionMode::automatic && result.iso_known) {
        const double f = params.processing_version == 1 ? 50.0 : 100.0;
        // Each doubling of the ISO above 400 adds f, up to five doublings: ISO 1600 gives 200 with
        // f = 100 and 100 with f = 50; from ISO 12800 on it stays at 5 × f.
        const double threshold = std::clamp(f * std::log2(std::max(info.iso, 400.0) / 400.0), 0.0, 5.0 * f);
        result.wavelet_threshold = static_cast<int>(std::lround(threshold));
        const int level = info.iso >= 1600.0 ? 2 : info.iso >= 800.0 ? 1 : 0;
        result.fbdd = level;
        result.color_passes = params.processing_version >= 2 ? level : 0;
    }
    return result;
}

const char* DevelopCancelled::what() const noexcept {
    return "RAW development cancelled";
}

FormatReadResult document_from_developed(const DevelopSession::DevelopedImage& image) {
    // Negative sizes are refused first, because the cast to std::size_t would turn them into huge
    // numbers; casting before multiplying keeps the product from overflowing int.
    if (image.width < 0 || image.height < 0 ||
        image.rgb.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3) {
        throw std::invalid_argument("Developed camera raw image does not match its size");
    }
    FormatReadResult result;
    result.document = Document(image.width, image.height, PixelFormat::rgb8());
    PixelBuffer pixels(image.width, image.height, PixelFormat::rgb8());
    if (!image.rgb.empty()) {
        std::vector<std::uint8_t>& bytes = pixels.mutable_bytes();
        std::memcpy(bytes.data(), image.rgb.data(), std::min(bytes.size(), image.rgb.size()));
    }
    result.document.add_pixel_layer("Background", std::move(pixels));
    return result;
}

FormatReadResult read_camera_raw(std::span<const std::uint8_t> bytes, const DevelopParams& params) {
    DevelopSession session(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    return document_from_developed(session.develop(params, DevelopOptions{}));
}

FormatReadResult DevelopSession::develop_document(const DevelopParams& params, const DevelopOptions& options) {
    return document_from_developed(develop(params, options));
}

}  // namespace velmor::raw
