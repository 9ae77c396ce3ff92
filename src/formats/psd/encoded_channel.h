#pragma once

#include <cstdint>
#include <vector>

namespace velmor::psd {

// One compressed channel of a layer record or of the merged image: `bytes` is
// the channel image data exactly as it follows the 2-byte compression code.
struct EncodedChannel {
    std::uint16_t id = 0;  // PSD channel id (65535 transparency, 65534 user mask)
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t compression = 0;  // 0 raw, 1 RLE, 2 ZIP, 3 ZIP with prediction
    std::vector<std::uint8_t> bytes;

    friend bool operator==(const EncodedChannel&, const EncodedChannel&) = default;
};

}  // namespace velmor::psd
