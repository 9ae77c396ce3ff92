#pragma once

// Two image resources handled outside the document model: the JPEG
// thumbnail (1036) that the layered writer builds from the merged image, and
// the audio clip links of the timeline (1075) that the smart-object commands
// list when their files are missing. The links are file paths as the file
// states them: nothing here opens, resolves or runs them.

#include "core/model/pixel_buffer.h"

#include <compare>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmor::psd {

// The image scaled so that its longer side is at most `max_side`, every
// target pixel the average of its source pixels composited over white. When
// `coverage` holds exactly one byte per pixel it scales each alpha first.
// An empty RGB 8-bit buffer when `max_side` or a side of the image is not
// positive. Source rows are loaded through the sample access functions, so
// any depth and 3 or 4 channels are accepted.
[[nodiscard]] PixelBuffer thumbnail_pixels(const PixelBuffer& image, std::span<const std::uint8_t> coverage,
                                           int max_side);

// The 1036 payload: the 28-byte header (format 1, size, row bytes of 24-bit
// rows padded to 4 bytes, total size, JPEG size, 24 bits, 1 plane) and the
// JPEG bytes. Throws "PSD field is too large: thumbnail size" when a field
// does not fit 32 bits.
[[nodiscard]] std::vector<std::uint8_t> thumbnail_resource(int width, int height,
                                                           std::span<const std::uint8_t> jpeg);

// One audio clip of the timeline. Compared string by string, bytes only.
struct TimelineAudioLink {
    std::string name;
    std::string relative_path;
    std::string full_path;
    std::string original_path;

    friend auto operator<=>(const TimelineAudioLink&, const TimelineAudioLink&) = default;
};

// The links of the timeline resource of a whole image resource section, in
// document order, each once. A missing, damaged or unknown (version other
// than 16) timeline gives an empty list; never throws for bad data.
[[nodiscard]] std::vector<TimelineAudioLink> timeline_audio_links(std::span<const std::uint8_t> section);

}  // namespace velmor::psd
