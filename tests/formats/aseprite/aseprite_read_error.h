#pragma once

// The sentence the reader refuses bytes with, or "(no error)".

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/aseprite/aseprite_document.h"

namespace velmor::aseprite::test {

inline std::string read_error(const std::vector<std::uint8_t>& bytes,
                              std::uint64_t allowance = kDefaultDecodeAllowance) {
    try {
        (void)DocumentIo::read(bytes, nullptr, nullptr, {}, allowance);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace velmor::aseprite::test
