#pragma once

// Camera raw files through LibRaw (the thread-safe build): a develop session
// opens a file once and develops it as often as asked, quickly at reduced
// size while settings change, fully at the end, into 8-bit sRGB.
//
// Errors are std::runtime_error "Camera raw <stage> failed: <detail>" with
// the stage "open", "decode" or "develop"; cancellation is DevelopCancelled;
// an unsupported processing version is std::invalid_argument. A session is
// used by one thread at a time and its callbacks run on that thread;
// different sessions may run on different threads at once.

#include "formats/format_registry.h"
#include "formats/raw/raw_develop_params.h"

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::raw {

enum class DevelopQuality : int { full = 0, draft = 1 };

struct DevelopOptions {
    DevelopQuality quality = DevelopQuality::full;
    std::function<bool()> cancelled;        // empty: never cancelled
    std::function<void(int percent)> progress;  // 0..100, rising; may be empty
};

// Facts about the file, gathered once when a session opens it.
struct RawFileInfo {
    std::string make;   // normalized maker name, else the maker name
    std::string model;  // normalized model name, else the model name
    std::string lens;
    double iso = 0.0;
    double shutter = 0.0;  // seconds
    double aperture = 0.0;  // f-number
    double focal_length = 0.0;  // mm
    std::int64_t timestamp = 0;  // seconds since 1970
    int width = 0;   // as displayed: swapped for flip codes 5 and 6
    int height = 0;
    int flip = 0;  // LibRaw's flip code
    bool xtrans = false;
    bool foveon = false;
    // A 2 × 2 RGGB-like mosaic (one red, two greens, one blue) repeated
    // over the whole sensor.
    bool regular_bayer = false;
    std::optional<WhiteBalance> as_shot;  // from the camera's multipliers
    std::vector<std::uint8_t> embedded_jpeg;  // the preview, when it is a JPEG
};

// The noise reduction a develop applies.
struct EffectiveNoiseReduction {
    int wavelet_threshold = 0;
    int fbdd = 0;
    bool iso_known = false;  // a regular Bayer raw with a finite ISO above 0
    int color_passes = 0;
};

// Manual settings are clamped; automatic ones follow the ISO of a regular
// Bayer raw (stronger from ISO 800 and 1600); otherwise nothing.
[[nodiscard]] EffectiveNoiseReduction effective_noise_reduction(const DevelopParams& params,
                                                                const RawFileInfo& info) noexcept;

// "dng", "cr2", … "x3f": the 24 extensions, built once.
[[nodiscard]] const std::vector<std::string>& camera_raw_extensions();
// Exactly one of the list: case-sensitive, without a dot.
[[nodiscard]] bool is_camera_raw_extension(std::string_view extension);

class DevelopCancelled : public std::exception {
public:
    [[nodiscard]] const char* what() const noexcept override;
};

class DevelopSession {
public:
    struct DevelopedImage {
        int width = 0;  // size of rgb
        int height = 0;
        int full_width = 0;  // size of this session's full develop
        int full_height = 0;
        DevelopQuality quality = DevelopQuality::full;
        int processing_version = 3;
        RenderingProfile profile = RenderingProfile::natural;
        bool draft = false;
        bool reused = false;  // the decoder output came from the draft cache
        std::optional<DemosaicMethod> demosaic;  // full develops of regular Bayer raws
        EffectiveNoiseReduction noise_reduction;
        std::optional<ChannelMultipliers> multipliers;  // as applied, green = 1
        std::optional<WhiteBalance> white_balance;     // of `multipliers`
        std::vector<std::uint8_t> rgb;  // width × height × 3, top row first
    };

    // Opens the file and gathers its facts; throws std::runtime_error
    // "Camera raw open failed: …" for an empty or unsupported file.
    explicit DevelopSession(std::vector<std::uint8_t> file_bytes);
    // Several sessions may share one immutable buffer (null counts as empty).
    explicit DevelopSession(std::shared_ptr<const std::vector<std::uint8_t>> file_bytes);
    ~DevelopSession();
    DevelopSession(const DevelopSession&) = delete;
    DevelopSession& operator=(const DevelopSession&) = delete;

    [[nodiscard]] const RawFileInfo& info() const noexcept;

    // Develops with the settings (normalized first). Drafts decode at half
    // size without noise reduction, reduced to at most 1280 pixels a side,
    // and reuse the previous draft's decoder output when only settings after
    // the decoder (tone, colour, profile, demosaic, noise) changed. A failed
    // develop leaves the session usable; the next one reopens the file.
    [[nodiscard]] DevelopedImage develop(const DevelopParams& params, const DevelopOptions& options);
    [[nodiscard]] FormatReadResult develop_document(const DevelopParams& params, const DevelopOptions& options);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A new 8-bit RGB document of the image's size with one pixel layer
// "Background"; std::invalid_argument when rgb does not hold
// width × height × 3 bytes.
[[nodiscard]] FormatReadResult document_from_developed(const DevelopSession::DevelopedImage& image);

// Opens a session on a copy of the bytes and develops it fully without
// callbacks.
[[nodiscard]] FormatReadResult read_camera_raw(std::span<const std::uint8_t> bytes, const DevelopParams& params);

}  // namespace velmor::raw
