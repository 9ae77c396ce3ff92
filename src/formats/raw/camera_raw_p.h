#pragma once

// Pieces of camera raw development shared by the session and its tests.

#include "formats/raw/natural_profile.h"
#include "formats/raw/raw_develop_params.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::raw::detail {

// "Camera raw <stage> failed: <detail>" for a LibRaw error code.
[[nodiscard]] std::string libraw_error_message(int code, std::string_view stage);

// The process-wide natural profile tables: variant 2 (processing versions 1
// and 2) and variant 3 (version 3), each built once.
[[nodiscard]] const NaturalProfileLut& original_profile_lut();
[[nodiscard]] const NaturalProfileLut& current_profile_lut();

// What happens to each decoded pixel after the decoder.
struct ToneStage {
    std::vector<std::uint16_t> tone_lut;  // 65536 entries
    const NaturalProfileLut* profile_lut = nullptr;  // null: neutral profile
    int processing_version = 3;
    bool color = false;  // saturation or vibrance on a 3-colour image
    double saturation = 0.0;
    double vibrance = 0.0;
};

// Settings already normalized; `colors` is the decoded image's, 1 or 3.
[[nodiscard]] ToneStage prepare_tone_stage(const DevelopParams& params, int colors);

// Output size of a width × height image reduced by `factor`: rounded up.
[[nodiscard]] constexpr int reduced_size(int size, int factor) noexcept {
    return (size + factor - 1) / factor;
}

// 16-bit samples (1 or 3 per pixel, native byte order, rows packed) through
// the tone stage and averaged over factor × factor blocks (clipped at the
// right and bottom) into 8-bit RGB. `before_row` is called with each output
// row and the output row count before that row is made; it may throw.
[[nodiscard]] std::vector<std::uint8_t> render_tone_stage(std::span<const std::uint8_t> samples, int width,
                                                          int height, int colors, int factor,
                                                          const ToneStage& stage,
                                                          const std::function<void(int, int)>& before_row);

}  // namespace velmor::raw::detail
