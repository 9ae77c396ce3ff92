#pragma once

// The options record of both PSD writers, flat and layered.

#include "core/model/pixel_buffer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {
// The CMYK working space of the colour management settings.
class CmykWorkingSpace;
}  // namespace velmor

namespace velmor::psd {

struct WriteOptions {
    // The PSB variant: version 2 and 8-byte lengths where the format has them.
    bool psb = false;
    // Lets a layered save use a colour mode other than RGB; the flat writer
    // ignores it.
    bool keep_source_color_mode = true;
    // The working space of a CMYK proof save; the flat writer ignores it.
    std::shared_ptr<const CmykWorkingSpace> cmyk_working_space;
    // Progress of a layered save: (done, total, stage).
    std::function<void(int, int, std::string_view)> progress;
    // Encodes an RGB 8-bit thumbnail as JPEG; no bytes means no thumbnail.
    std::function<std::vector<std::uint8_t>(PixelBuffer)> encode_thumbnail;
    // Sentences for the user about what a layered save changed (for example
    // smart objects written as pixels); null for none.
    std::vector<std::string>* notices = nullptr;
};

}  // namespace velmor::psd
