#include "core/model/pixel_format.h"

#include <stdexcept>

namespace velmor::detail {

void throw_unsupported_bit_depth() {
    throw std::invalid_argument("Unsupported bit depth");
}

void throw_format_without_channels() {
    throw std::invalid_argument("Pixel format must have at least one channel");
}

}  // namespace velmor::detail
