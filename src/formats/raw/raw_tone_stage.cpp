/*
 * Renders 16-bit raw samples, grey or RGB, to 8-bit RGB and can shrink them by a whole factor on
 * the way. Preparation turns the develop settings into lookup tables and flags once, and rendering
 * then only reads that stage for every pixel. Each source pixel passes through the profile, the
 * tone table and the colour step before its block is averaged. The two profile tables are shared
 * by all stages.
 */
#include "formats/raw/camera_raw_p.h"

#include "core/retouch/tone_curve.h"

#include <algorithm>
#include <cstring>

namespace velmor::raw::detail {

// The table is built on the first call, which C++ makes thread-safe for a local static. It lives
// until the program ends, so a stage can keep a plain pointer to it.
const NaturalProfileLut& original_profile_lut() {
    static const NaturalProfileLut table = build_natural_profile_lut(2);
    return table;
}

const NaturalProfileLut& current_profile_lut() {
    static const NaturalProfileLut table = build_natural_profile_lut(3);
    return table;
}

ToneStage prepare_tone_stage(const DevelopParams& params, int colors) {
    ToneStage stage;
    stage.tone_lut = build_tone_lut(ToneParams{params.contrast, params.highlights, params.shadows});
    stage.processing_version = params.processing_version;
    // Grey data has no colour to change, and with both settings at 0 the colour step is skipped
    // for every pixel.
    stage.color = colors == 3 && (params.saturation != 0.0 || params.vibrance != 0.0);
    stage.saturation = params.saturation;
    stage.vibrance = params.vibrance;
    if (params.profile == RenderingProfile::natural) {
        // The version picks the curve here and is also kept in the stage, since
        // apply_natural_profile reads it again for the strength of the colour boost.
        stage.profile_lut = params.processing_version >= 3 ? &current_profile_lut() : &original_profile_lut();
    }
    return stage;
}

std::vector<std::uint8_t> render_tone_stage(std::span<const std::uint8_t> samples, int width, int height,
                                            int colors, int factor, const ToneStage& stage,
                                            const std::function<void(int, int)>& before_row) {
    factor = std::max(factor, 1);
    const int out_width = reduced_size(width, factor);
    const int out_height = reduced_size(height, factor);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(out_width) * static_cast<std::size_t>(out_height) * 3);
    const std::size_t pixel_bytes = static_cast<std::size_t>(colors) * 2;
    // Samples take two bytes each and rows follow one another without padding, so the input must
    // hold height × row_bytes bytes.
    const std::size_t row_bytes = static_cast<std::size_t>(width) * pixel_bytes;
    const std::uint16_t* lut = stage.tone_lut.data();

    for (int oy = 0; oy < out_height; ++oy) {
        // Calling an empty std::function would throw, so the callback is optional.
        if (before_row) {
            before_row(oy, out_height);
        }
        const int y0 = oy * factor;
        // A block at the lower edge is cut to the rows that exist: with height 10 and factor 4,
        // the block starting at 8 has two rows.
        const int y1 = std::min(height, y0 + factor);
        std::uint8_t* out = rgb.data() + static_cast<std::size_t>(oy) * static_cast<std::size_t>(out_width) * 3;
        for (int ox = 0; ox < out_width; ++ox) {
            const int x0 = ox * factor;
            const int x1 = std::min(width, x0 + factor);
            std::uint64_t sum[3] = {0, 0, 0};
            for (int y = y0; y < y1; ++y) {
                const std::uint8_t* row = samples.data() + static_cast<std::size_t>(y) * row_bytes;
                for (int x = x0; x < x1; ++x) {
                    const std::uint8_t* at = row + static_cast<std::size_t>(x) * pixel_bytes;
                    std::uint16_t px[3];
                    if (colors == 3) {
                        // Copied because the byte buffer need not be aligned for 16-bit reads; the
                        // samples are taken in the machine's byte order.
                        std::memcpy(px, at, 6);
                    } else {
                        std::memcpy(px, at, 2);
                        px[1] = px[0];
                        px[2] = px[0];
                    }
                    if (stage.profile_lut != nullptr) {
                        apply_natural_profile(std::span<std::uint16_t, 3>(px), *stage.profile_lut,
                                              stage.processing_version);
                    }
                    // The tone table is indexed by the profile's output, so this order matters.
                    // The curves are not linear, so averaging the block first would give other
                    // values.
                    px[0] = lut[px[0]];
                    px[1] = lut[px[1]];
                    px[2] = lut[px[2]];
                    if (stage.color) {
                        apply_color(std::span<std::uint16_t>(px, 3), stage.saturation, stage.vibrance);
                    }
                    sum[0] += px[0];
                    sum[1] += px[1];
                    sum[2] += px[2];
                }
            }
            const auto n = static_cast<std::uint64_t>(y1 - y0) * static_cast<std::uint64_t>(x1 - x0);
            for (int c = 0; c < 3; ++c) {
                // Adding half the divisor rounds to nearest: a sum of 10 over 4 pixels gives 3.
                // The next line scales 0..65535 to 0..255 in the same way, so 32768 becomes 128.
                const std::uint64_t average = (sum[c] + n / 2) / n;
                out[c] = static_cast<std::uint8_t>((average * 255 + 32767) / 65535);
            }
            out += 3;
        }
    }
    return rgb;
}

}  // namespace velmor::raw::detail
